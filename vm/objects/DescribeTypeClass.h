// The reflection natives of the core block's package functions: the
// description object that describeType turns into XML, and the qualified
// names of a value's class and of its superclass. Each receives the
// script's global object and works under its toplevel.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class ScriptObject;
class String;

class DescribeTypeClass {
public:
    // The type object of a value under the flag word (TypeDescriber's
    // flags), or the null object.
    static Atom describeTypeJSON(ScriptObject* self, Atom value, uint32_t flags);
    // The qualified name of the value's type, or null.
    static String* getQualifiedClassName(ScriptObject* self, Atom value);
    // The qualified name of the base of the value's (instance) type; null at
    // the root and for a base that is Class.
    static String* getQualifiedSuperclassName(ScriptObject* self, Atom value);
};

}  // namespace tolvane
