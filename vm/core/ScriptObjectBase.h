// What the runtime core asks of the object an object Atom points to: its
// type, its primitive value under the number and string hints, construction
// (for the error classes of the raise path), the stack trace an Error keeps,
// and the E4X services of XML, XMLList and QName values.
//
// The object model's ScriptObject derives from this class and the E4X
// classes override the E4X operations; until they exist, tests supply their
// own objects. The class adds no fields, so the object header keeps its
// layout.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/TraitsBase.h"
#include "vm/core/TolvaneScriptableObject.h"

#include <cstdint>

namespace tolvane {

class E4XNodeBase;
class Multiname;
class StackTrace;
class String;

class ScriptObjectBase : public TolvaneScriptableObject {
public:
    using TolvaneScriptableObject::TolvaneScriptableObject;
    // The Traits of the object's class (through its VTable), or null.
    virtual const TraitsBase* traits() const = 0;
    // The primitive value under the number hint ("valueOf" first) and the
    // string of the value under the string hint ("toString" first). Both
    // raise TypeError 1050 when neither method gives a primitive.
    virtual Atom defaultValueNumberHint() = 0;
    virtual String* defaultValueStringHint() = 0;
    // Creates an instance of a class object: argv[0] is the receiver slot,
    // argv[1..argc] the arguments.
    virtual Atom construct(int32_t argc, Atom* argv) = 0;

    // An Error instance: the trace stored when it was created.
    virtual StackTrace* errorStackTrace() const { return nullptr; }

    // E4X, asked only of objects whose builtin type says what they are.
    // XML: the tree node it wraps.
    virtual const E4XNodeBase* xmlNode() const { return nullptr; }
    // XMLList: loose equality with another value (true 13, false 5).
    virtual Atom xmlListEquals(Atom) { return kFalseAtom; }
    // XML and XMLList: the XML text of the value.
    virtual String* toXMLString() { return nullptr; }
    // QName: the name it holds.
    virtual const Multiname* qname() const { return nullptr; }

    // The builtin type code of the object's class; kBuiltinNone without
    // Traits.
    BuiltinType builtinType() const
    {
        const TraitsBase* t = traits();
        return t ? t->builtinType() : kBuiltinNone;
    }

    Atom toAtom() const override { return pointerToAtom(this, kObjectType); }
};

// The object of a non-null object Atom.
inline ScriptObjectBase* atomToScriptObject(Atom a)
{
    return static_cast<ScriptObjectBase*>(reinterpret_cast<TolvaneScriptableObject*>(atomPointer(a)));
}

}  // namespace tolvane
