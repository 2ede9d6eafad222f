/*
 * Gives class objects their behaviour when called, constructed or printed. Most of it goes through
 * the instance VTable: a call coerces to that table's traits, while construction runs its creation
 * hook and then its initialiser. The prototype held here is the delegate that
 * newScriptObjectInstance passes on, so replacing it affects only objects made that way
 * afterwards.
 */
#include "vm/objects/ClassClosure.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"

#include <cinttypes>
#include <cstdio>

namespace tolvane {

ClassClosure::ClassClosure(VTable* cvtable) : ScriptObject(cvtable, nullptr) {}

ClassClosure::~ClassClosure()
{
    prototype = nullptr;
}

ClassClosure* ClassClosure::create(VTable* cvtable)
{
    return createSized<ClassClosure>(cvtable);
}

void ClassClosure::setPrototype(ScriptObject* object)
{
    prototype = object;
    // The instance VTable can be absent here, and then there is no hook to reset.
    if (!object && ivtable())
        ivtable()->createInstanceHook = defaultCreateInstanceHook;
}

ScriptObject* ClassClosure::newScriptObjectInstance()
{
    return ScriptObject::create(ivtable(), prototype);
}

void ClassClosure::installPlainPrototype()
{
    ClassClosure* objectClass = toplevel()->objectClass;
    setPrototype(ScriptObject::create(objectClass->ivtable(), objectClass->prototypePtr()));
}

uint64_t ClassClosure::bytesUsed() const
{
    return ScriptObject::bytesUsed() + vtable->bytesUsed();
}

Atom ClassClosure::call(int32_t argc, Atom* argv)
{
    // argc leaves out the receiver in argv[0], so with argc 1 the value to convert is argv[1].
    if (argc != 1)
        toplevel()->throwArgumentErrorArgs1(kClassCoercionArgumentCountError, core()->intToStringDirect(argc));
    Traits* type = ivtable() ? ivtable()->traits.value() : nullptr;
    if (!type)
        return argv[1];
    // Toplevel::coerce answers a value already of the type unchanged.
    return toplevel()->coerce(argv[1], type);
}

Atom ClassClosure::construct(int32_t argc, Atom* argv)
{
    VTable* instances = ivtable();
    ScriptObject* object = instances->createInstanceHook(this, instances);
    const Atom result = object->toAtom();
    // The new object takes the receiver's place before the initialiser runs, so the initialiser
    // works on it.
    argv[0] = result;
    instances->initEnvironment->invoke(argc, argv);
    return result;
}

String* ClassClosure::typeTagString()
{
    AvmCore* c = core();
    const Traits* instanceTraits = ivtable() ? ivtable()->traits.value() : nullptr;
    String* className = instanceTraits ? instanceTraits->name() : nullptr;
    // A null name prints as "null".
    String* text = c->concatStringsOrNull(c->newStringFromConstantCString("[class "), className);
    return c->concatStringsOrNull(text, c->charStrings[']']);
}

PrintWriter& ClassClosure::printDiagnostic(PrintWriter& out) const
{
    const Traits* own = vtable->traits;
    if (own->name())
        return Traits::print(out, own);
    // Two hexadecimal digits per byte and the terminator: 17 characters for an 8-byte Atom.
    char hex[2 * sizeof(Atom) + 1];
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, toAtom());
    return out.writeCString("CC{}@").writeCString(hex);
}

}  // namespace tolvane
