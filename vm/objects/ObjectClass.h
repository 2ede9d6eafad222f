// The class object of Object, with the natives behind the methods of
// Object.prototype, and the class object of Namespace.
//
// Object's class object stores itself as the toplevel's Object class and
// makes Object.prototype, a plain object without delegate. Calling or
// constructing Object gives back a defined argument unchanged and otherwise
// a new empty object.
#pragma once

#include "vm/objects/ClassClosure.h"

namespace tolvane {

class Namespace;

class ObjectClass final : public ClassClosure {
public:
    // The class VTable's instance VTable must be set.
    explicit ObjectClass(VTable* cvtable);

    static ObjectClass* create(VTable* cvtable);

    // A defined argument (neither undefined nor null) itself, else a new
    // empty object.
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives of Object.prototype's methods. A null name stands for
    // "null"; other names are interned first.

    // An object's typeTagString; "[object " + the Traits' name + "]" for
    // other values (TypeError 1009 for null, 1010 for undefined).
    String* _toString(Atom value);
    // A declared binding of the name in the value's Traits under the public
    // namespace of the running code, or for objects a dynamic property of
    // their own.
    bool _hasOwnProperty(Atom value, String* name);
    // Objects answer for their dynamic properties; namespaces for "uri" and
    // "prefix".
    bool _propertyIsEnumerable(Atom value, String* name);
    // ReferenceError 1056 for anything but an object.
    void _setPropertyIsEnumerable(Atom value, String* name, bool enumerable);
    // Whether value is on the prototype chain of candidate (not candidate
    // itself); a primitive's chain starts at its class's prototype.
    bool _isPrototypeOf(Atom value, Atom candidate);

    // ---- The class's declared variables, in slot-layout order: the slots of
    // the core block's record end the object (the layout cross-check holds it).
    alignas(8) int32_t length = 0;

private:
    String* internedName(String* name);
};

class NamespaceClass final : public ClassClosure {
public:
    explicit NamespaceClass(VTable* cvtable);
    ~NamespaceClass() override;

    static NamespaceClass* create(VTable* cvtable);

    // A non-null namespace argument itself, else construct.
    Atom call(int32_t argc, Atom* argv) override;
    // No argument: the public namespace of the empty string; one: the
    // namespace of the value; two or more: prefix and URI, TypeError 1098
    // for a non-empty prefix without URI.
    Atom construct(int32_t argc, Atom* argv) override;

    // Set to null by the creator; not read.
    Atom reserved = kNullObjectAtom;
};

}  // namespace tolvane
