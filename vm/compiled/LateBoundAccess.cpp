#include "vm/compiled/LateBoundAccess.h"

#include "vm/compiled/CompiledConversions.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

#include <cmath>

namespace tolvane {

namespace {

// RangeError "The index %1 is out of range %2."
constexpr int32_t kOutOfRangeError = 1125;
// Unsigned indices take the fast path below this.
constexpr uint32_t kFastUintLimit = 0x80000000u;

Atom stringAtom(String* s)
{
    return s ? s->toAtom() : kNullStringAtom;
}

Atom objectAtom(ScriptObject* object)
{
    return object ? object->toAtom() : kNullObjectAtom;
}

ScriptObject* objectOf(Atom value)
{
    return isNonNullObject(value) ? atomToObject(value) : nullptr;
}

// TypeError 1010 for undefined, 1009 for the null Atoms.
void lateBoundCheckReceiver(Toplevel* toplevel, Atom receiver)
{
    if (receiver > kUndefinedAtom)
        return;
    toplevel->throwTypeError(receiver == kUndefinedAtom ? kConvertUndefinedToObjectError
                                                        : kConvertNullToObjectError);
}

void checkTyped(MethodEnv* env, const void* receiver)
{
    if (!receiver)
        throwNullReceiverError(env->toplevel());
}

Atom readNamed(Toplevel* toplevel, Atom receiver, const Multiname* name)
{
    lateBoundCheckReceiver(toplevel, receiver);
    return toplevel->getProperty(receiver, name, toplevel->vtableOfAtom(receiver));
}

void writeNamed(Toplevel* toplevel, Atom receiver, const Multiname* name, Atom value)
{
    lateBoundCheckReceiver(toplevel, receiver);
    const uint32_t binding = toplevel->getBinding(toplevel->traitsOfAtom(receiver), name);
    toplevel->setPropertyWithBinding(receiver, name, value, toplevel->vtableOfAtom(receiver), binding);
}

Multiname withName(const Multiname* templ, String* name)
{
    Multiname named = *templ;
    named.setName(name);
    named.setFlag(Multiname::kRuntimeName, false);
    return named;
}

// The fixed template of the indexed and late-named members: a public name
// given at run time.
Multiname publicRuntimeName(MethodEnv* env)
{
    Multiname name(coreOf(env)->publicNamespaceForCurrentApi(), nullptr);
    name.setFlag(Multiname::kRuntimeName, true);
    return name;
}

// The index name path: the index's interned text as the name.
Atom readIndexName(MethodEnv* env, const Multiname* templ, Atom index, Atom receiver)
{
    const Multiname named = withName(templ, coreOf(env)->atomToInternedString(index));
    return readNamed(env->toplevel(), receiver, &named);
}

void writeIndexName(MethodEnv* env, const Multiname* templ, Atom index, Atom receiver, Atom value)
{
    const Multiname named = withName(templ, coreOf(env)->atomToInternedString(index));
    writeNamed(env->toplevel(), receiver, &named, value);
}

Atom readUint(MethodEnv* env, const Multiname* templ, uint32_t index, Atom receiver)
{
    if (index < kFastUintLimit) {
        if (ScriptObject* object = objectOf(receiver))
            return object->getUintProperty(index);
    }
    return readIndexName(env, templ, coreOf(env)->uintToAtom(index), receiver);
}

Atom readInt(MethodEnv* env, const Multiname* templ, int32_t index, Atom receiver)
{
    if (index >= 0) {
        if (ScriptObject* object = objectOf(receiver))
            return object->getUintProperty(static_cast<uint32_t>(index));
    }
    return readIndexName(env, templ, coreOf(env)->intToAtom(index), receiver);
}

// Whether a Number index is integral and non-negative within 32 bits.
bool uintIndexOf(double index, uint32_t& out)
{
    if (!(index >= 0 && index < 4294967296.0) || std::trunc(index) != index)
        return false;
    out = static_cast<uint32_t>(index);
    return out < kFastUintLimit;
}

String* internName(MethodEnv* env, String* name)
{
    return name->isInterned() ? name : coreOf(env)->internString(name);
}

Atom readLate(MethodEnv* env, const Multiname* templ, String* name, Atom receiver)
{
    Toplevel* toplevel = env->toplevel();
    if (!name) {
        lateBoundCheckReceiver(toplevel, receiver);
        return env->getPropertyWithRuntimeName(receiver, templ, toplevel->vtableOfAtom(receiver), kNullStringAtom);
    }
    const Multiname named = withName(templ, internName(env, name));
    return readNamed(toplevel, receiver, &named);
}

void writeLate(MethodEnv* env, const Multiname* templ, String* name, Atom receiver, Atom value)
{
    Toplevel* toplevel = env->toplevel();
    if (!name) {
        lateBoundCheckReceiver(toplevel, receiver);
        env->setPropertyWithRuntimeName(receiver, templ, value, toplevel->vtableOfAtom(receiver), kNullStringAtom);
        return;
    }
    const Multiname named = withName(templ, internName(env, name));
    writeNamed(toplevel, receiver, &named, value);
}

// Run-time keys: the environment's run-time-name operations take integral
// non-negative keys to the indexed operations, object keys of objects
// whose dynamic properties live in a heap table to that table, and any
// other key as its interned text.
Atom readByKey(MethodEnv* env, const Multiname* templ, Atom key, Atom receiver)
{
    Toplevel* toplevel = env->toplevel();
    lateBoundCheckReceiver(toplevel, receiver);
    return env->getPropertyWithRuntimeName(receiver, templ, toplevel->vtableOfAtom(receiver), key);
}

void writeByKey(MethodEnv* env, const Multiname* templ, Atom key, Atom receiver, Atom value)
{
    Toplevel* toplevel = env->toplevel();
    lateBoundCheckReceiver(toplevel, receiver);
    env->setPropertyWithRuntimeName(receiver, templ, value, toplevel->vtableOfAtom(receiver), key);
}

bool isVectorType(const Traits* traits)
{
    switch (traits->builtinCode()) {
    case kBuiltinVectorDouble:
    case kBuiltinVectorInt:
    case kBuiltinVectorUint:
    case kBuiltinVectorObject:
        return true;
    default:
        return false;
    }
}

// The element of a vector after the length check; indexText names the
// index in the RangeError.
Atom readVectorElement(MethodEnv* env, uint32_t index, ScriptObject* vector, String* (*indexText)(AvmCore*, uint32_t))
{
    AvmCore* core = coreOf(env);
    Toplevel* toplevel = env->toplevel();
    const Multiname lengthName(core->publicNamespaceForCurrentApi(), core->klength);
    const uint32_t length =
        static_cast<uint32_t>(core->atomToInt32(toplevel->getProperty(vector->toAtom(), &lengthName, vector->vtable)));
    if (index >= length)
        toplevel->throwRangeErrorArgs2(kOutOfRangeError, indexText(core, index), core->uintToString(length));
    return vector->getUintProperty(index);
}

}  // namespace

// ---- Reads

Atom aotGetPropertyOfAtom(Toplevel* toplevel, const Multiname* name, Atom receiver)
{
    return readNamed(toplevel, receiver, name);
}

int32_t aotGetPropertyAsInt(Toplevel* toplevel, const Multiname* name, Atom receiver)
{
    const Atom value = readNamed(toplevel, receiver, name);
    return isIntegerAtom(value) ? integerAtomValue(value) : toplevel->core()->atomToInt32(value);
}

Atom aotGetIndexedProperty(MethodEnv* env, const Multiname* templ, int32_t index, Atom receiver)
{
    return readInt(env, templ, index, receiver);
}

Atom aotGetIndexedPropertyUint(MethodEnv* env, const Multiname* templ, uint32_t index, Atom receiver)
{
    return readUint(env, templ, index, receiver);
}

Atom aotGetIndexedPropertyUintOnObject(MethodEnv* env, const Multiname* templ, uint32_t index,
                                       ArrayObject* receiver)
{
    checkTyped(env, receiver);
    if (index < kFastUintLimit)
        return receiver->getUintPropertyFast(index);
    return readIndexName(env, templ, coreOf(env)->uintToAtom(index), receiver->toAtom());
}

Atom aotGetIndexedPropertyUintOnObjectNoCheck(MethodEnv* env, const Multiname* templ, uint32_t index,
                                              ArrayObject* receiver)
{
    // The caller's promise is not trusted with a null pointer.
    return aotGetIndexedPropertyUintOnObject(env, templ, index, receiver);
}

Atom aotGetIndexedPropertyNumberOnObject(MethodEnv* env, const Multiname* templ, double index,
                                         ArrayObject* receiver)
{
    checkTyped(env, receiver);
    if (uint32_t fast; uintIndexOf(index, fast))
        return receiver->getUintPropertyFast(fast);
    return readIndexName(env, templ, coreOf(env)->doubleToAtom(index), receiver->toAtom());
}

ScriptObject* aotGetIndexedObjectProperty(MethodEnv* env, const Multiname* templ, int32_t index,
                                          ScriptObject* receiver)
{
    checkTyped(env, receiver);
    return static_cast<ScriptObject*>(atomPointer(readInt(env, templ, index, receiver->toAtom())));
}

ScriptObject* aotGetIndexedObjectPropertyFixed(MethodEnv* env, uint32_t index, ScriptObject* receiver)
{
    checkTyped(env, receiver);
    const Multiname templ = publicRuntimeName(env);
    return static_cast<ScriptObject*>(atomPointer(readUint(env, &templ, index, receiver->toAtom())));
}

Atom aotGetVectorElement(MethodEnv* env, const Multiname* templ, int32_t index, ScriptObject* receiver)
{
    checkTyped(env, receiver);
    if (isVectorType(receiver->traits())) {
        return readVectorElement(env, static_cast<uint32_t>(index), receiver, [](AvmCore* core, uint32_t i) {
            return core->internIntString(static_cast<int32_t>(i));
        });
    }
    return readInt(env, templ, index, receiver->toAtom());
}

Atom aotGetVectorElementUint(MethodEnv* env, const Multiname* templ, uint32_t index, ScriptObject* receiver)
{
    checkTyped(env, receiver);
    if (isVectorType(receiver->traits()))
        return readVectorElement(env, index, receiver, [](AvmCore* core, uint32_t i) { return core->uintToString(i); });
    return readUint(env, templ, index, receiver->toAtom());
}

Atom aotGetPropertyLate(MethodEnv* env, const Multiname* templ, String* name, Atom receiver)
{
    return readLate(env, templ, name, receiver);
}

Atom aotGetPropertyLateFixed(MethodEnv* env, String* name, Atom receiver)
{
    const Multiname templ = publicRuntimeName(env);
    return readLate(env, &templ, name, receiver);
}

Atom aotGetPropertyLateOnObject(MethodEnv* env, const Multiname* templ, String* name, ScriptObject* receiver)
{
    return readLate(env, templ, name, objectAtom(receiver));
}

Atom aotGetPropertyLateOnObjectChecked(MethodEnv* env, const Multiname* templ, String* name,
                                       ScriptObject* receiver)
{
    checkTyped(env, receiver);
    return readLate(env, templ, name, receiver->toAtom());
}

Atom aotGetPropertyByAtomKey(MethodEnv* env, const Multiname* templ, Atom key, Atom receiver)
{
    return readByKey(env, templ, key, receiver);
}

Atom aotGetPropertyWithNamespace(MethodEnv* env, const Multiname* templ, Namespace* ns, ScriptObject* receiver)
{
    Toplevel* toplevel = env->toplevel();
    if (!ns)
        toplevel->throwTypeError(kIllegalNamespaceError);
    Multiname named = *templ;
    named.setNamespace(coreOf(env)->internNamespace(ns));
    named.setFlag(Multiname::kRuntimeNamespace, false);
    named.setFlag(Multiname::kQualified, true);
    return readNamed(toplevel, objectAtom(receiver), &named);
}

Atom aotGetPropertyWithNamespaceFixed(MethodEnv* env, Namespace* ns, ScriptObject* receiver)
{
    checkTyped(env, receiver);
    Multiname templ(static_cast<Namespace*>(nullptr), coreOf(env)->internConstantCString("extension"));
    templ.setFlag(Multiname::kRuntimeNamespace, true);
    return aotGetPropertyWithNamespace(env, &templ, ns, receiver);
}

// ---- Writes

void aotSetPropertyOfAtomToAtom(Toplevel* toplevel, const Multiname* name, Atom receiver, Atom value)
{
    writeNamed(toplevel, receiver, name, value);
}

void aotSetPropertyOfAtom(Toplevel* toplevel, const Multiname* name, Atom receiver, String* value)
{
    writeNamed(toplevel, receiver, name, stringAtom(value));
}

void aotSetPropertyOfAtomToObject(Toplevel* toplevel, const Multiname* name, Atom receiver, ScriptObject* value)
{
    writeNamed(toplevel, receiver, name, objectAtom(value));
}

void aotSetIndexedPropertyUint(MethodEnv* env, const Multiname* templ, uint32_t index, Atom receiver, Atom value)
{
    if (index < kFastUintLimit) {
        if (ScriptObject* object = objectOf(receiver)) {
            object->setUintProperty(index, value);
            return;
        }
    }
    writeIndexName(env, templ, coreOf(env)->uintToAtom(index), receiver, value);
}

void aotSetIndexedPropertyNumberFixed(MethodEnv* env, double index, Atom receiver, Atom value)
{
    if (uint32_t fast; uintIndexOf(index, fast)) {
        if (ScriptObject* object = objectOf(receiver)) {
            object->setUintProperty(fast, value);
            return;
        }
    }
    const Multiname templ = publicRuntimeName(env);
    writeIndexName(env, &templ, coreOf(env)->doubleToAtom(index), receiver, value);
}

void aotSetIndexedObjectPropertyFixed(MethodEnv* env, int32_t index, ScriptObject* receiver, ScriptObject* value)
{
    checkTyped(env, receiver);
    if (index >= 0) {
        receiver->setUintProperty(static_cast<uint32_t>(index), objectAtom(value));
        return;
    }
    const Multiname templ = publicRuntimeName(env);
    writeIndexName(env, &templ, coreOf(env)->intToAtom(index), receiver->toAtom(), objectAtom(value));
}

void aotSetPropertyByAtomKey(MethodEnv* env, const Multiname* templ, Atom key, Atom receiver, Atom value)
{
    writeByKey(env, templ, key, receiver, value);
}

void aotSetPropertyByObjectKeyFixed(MethodEnv* env, ScriptObject* key, Atom receiver, ScriptObject* value)
{
    const Multiname templ = publicRuntimeName(env);
    writeByKey(env, &templ, objectAtom(key), receiver, objectAtom(value));
}

void aotSetPropertyLate(MethodEnv* env, const Multiname* templ, String* name, Atom receiver, Atom value)
{
    writeLate(env, templ, name, receiver, value);
}

void aotSetPropertyLateToObject(MethodEnv* env, const Multiname* templ, String* name, Atom receiver,
                                ScriptObject* value)
{
    writeLate(env, templ, name, receiver, objectAtom(value));
}

void aotSetPropertyLateFixed(MethodEnv* env, String* name, Atom receiver, String* value)
{
    const Multiname templ = publicRuntimeName(env);
    writeLate(env, &templ, name, receiver, stringAtom(value));
}

void aotSetPropertyLateOnObject(MethodEnv* env, const Multiname* templ, String* name, ScriptObject* receiver,
                                String* value)
{
    writeLate(env, templ, name, objectAtom(receiver), stringAtom(value));
}

void aotSetPropertyLateOnObjectFixed(MethodEnv* env, String* name, ScriptObject* receiver, ScriptObject* value)
{
    checkTyped(env, receiver);
    const Multiname templ = publicRuntimeName(env);
    writeLate(env, &templ, name, receiver->toAtom(), objectAtom(value));
}

void setPropertyChecked(MethodEnv* env, const Multiname* name, ScriptObject* receiver, Atom value)
{
    checkTyped(env, receiver);
    env->initProperty(receiver->toAtom(), name, value, receiver->vtable);
}

}  // namespace tolvane
