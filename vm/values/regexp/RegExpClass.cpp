/*
 * Decides what calling or constructing the RegExp class yields, and builds its prototype. Both
 * entry points look at argv[1] and argv[2], as argv[0] holds the receiver; call hands on to
 * construct whatever it does not answer itself.
 */
#include "vm/values/regexp/RegExpClass.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/regexp/RegExpObject.h"
#include "vm/values/strings/String.h"

namespace tolvane {

namespace {

constexpr int32_t kRegExpFlagsArgumentError = 1100;

bool isRegExp(AvmCore* core, Atom value)
{
    // A null type would accept every value.
    const TraitsBase* regExpTraits = core->builtinTraits[kBuiltinRegExp - 1];
    return regExpTraits && atomIsOfType(value, regExpTraits);
}

}  // namespace

RegExpClass::RegExpClass(VTable* cvtable) : ClassClosure(cvtable)
{
    AvmCore* c = core();
    ClassClosure* objectClass = toplevel()->objectClass;
    // Without an Object class the prototype is built with a null delegate.
    ScriptObject* objectPrototype = objectClass ? objectClass->prototypePtr() : nullptr;
    setPrototype(RegExpObject::create(ivtable(), objectPrototype, c->internConstantCString("(?:)"), c->kEmptyString));
}

RegExpClass* RegExpClass::create(VTable* cvtable)
{
    return createSized<RegExpClass>(cvtable);
}

Atom RegExpClass::call(int32_t argc, Atom* argv)
{
    if (argc >= 1 && isRegExp(core(), argv[1]) && (argc == 1 || argv[2] == kUndefinedAtom))
        return argv[1];
    return construct(argc, argv);
}

Atom RegExpClass::construct(int32_t argc, Atom* argv)
{
    AvmCore* c = core();
    const Atom pattern = argc >= 1 ? argv[1] : kUndefinedAtom;
    const Atom flags = argc >= 2 ? argv[2] : kUndefinedAtom;
    if (isRegExp(c, pattern)) {
        // A copy takes over the options of the other object, so flags given here would have
        // nothing to act on; they raise the error even when they are an empty String.
        if (flags != kUndefinedAtom)
            toplevel()->throwTypeError(kRegExpFlagsArgumentError);
        auto* other = static_cast<RegExpObject*>(atomToObject(pattern));
        return RegExpObject::createCopy(ivtable(), prototypePtr(), other)->toAtom();
    }
    String* source = pattern == kUndefinedAtom ? c->kEmptyString : c->atomToString(pattern);
    // Null stands for absent flags and differs from an empty String: RegExpObject's constructor
    // looks for flags inside the pattern when it gets null.
    String* flagText = flags == kUndefinedAtom ? nullptr : c->atomToString(flags);
    return c->newRegExp(this, source, flagText)->toAtom();
}

ScriptObject* RegExpClass::createInstance(VTable* instances, ScriptObject* proto)
{
    AvmCore* c = core();
    return RegExpObject::create(instances, proto, c->kEmptyString, c->kEmptyString);
}

}  // namespace tolvane
