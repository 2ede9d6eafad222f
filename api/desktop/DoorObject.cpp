// The sandbox bridge's copies.
#include "api/desktop/DoorObject.h"

#include "api.ids.h"

#include "api/display/RunningContext.h"
#include "api/display/SandboxDoors.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvane {

namespace {

constexpr uint32_t kObjectEncodingAmf3 = 3;
constexpr int32_t kSecurityClassId = 90;

// Builtin ids count from 1 and the table from 0, so id 1 reads entry 0. Subclasses match too: a
// TypeError counts as kBuiltinError. A value that is no object, or an id without traits, answers
// false.
bool isOfBuiltin(Atom value, int32_t builtin)
{
    if (!isNonNullObject(value))
        return false;
    ScriptObject* object = atomToObject(value);
    const TraitsBase* traits = object->core()->builtinTraits[builtin - 1];
    return traits && object->traits()->isSubtypeOf(traits);
}

ByteArrayObject* newBytes(Toplevel* toplevel)
{
    ByteArrayObject* bytes = static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray();
    // Writer and reader must use the same encoding, or the bytes written in one sandbox would not
    // read back in the other.
    bytes->set_objectEncoding(kObjectEncodingAmf3);
    return bytes;
}

// A new Error or RegExp of the destination carrying every enumerable
// property of the copy read back.
Atom rebuiltInstance(Atom read, ClassClosure* cls, Toplevel* destination)
{
    Atom argv[] = {cls->toAtom()};
    const Atom made = cls->construct(0, argv);
    if (!isNonNullObject(read) || !isNonNullObject(made))
        return made;
    ScriptObject* from = atomToObject(read);
    ScriptObject* to = atomToObject(made);
    PlayerToplevel* top = PlayerToplevel::of(destination);
    // nextNameIndex() starts from 0 and answers 0 when no property is left, which ends the loop.
    // The values were made by the destination's reader, so they are set without a further copy.
    for (int32_t index = from->nextNameIndex(0); index > 0; index = from->nextNameIndex(index)) {
        const Atom name = from->nextName(index);
        const Atom value = from->nextValue(index);
        StringUtf8Buffer text(from->core()->atomToString(name));
        top->setPublicProperty(to, text.c_str(), value);
    }
    return made;
}

ScriptObject* makeDoor(Toplevel* calling, ScriptObject* target)
{
    return DoorObject::create(calling, target);
}

// LoaderInfo's bridges hand out doors whenever the door class is linked in.
const SandboxDoors kSandboxDoors = {makeDoor};
// The variable exists for its initializer, which stores the table's address during static
// initialization; the comma expression then yields true.
const bool kSandboxDoorsInstalled = (SandboxDoors::installed() = &kSandboxDoors, true);

}  // namespace

// ---- The door

DoorObject* DoorObject::create(Toplevel* calling, ScriptObject* target)
{
    // Each door gets fresh traits and a vtable on the calling toplevel, so its own toplevel is the
    // caller's and not the target's; callingToplevel() falls back on that.
    AvmCore* core = calling->core();
    // Traits of their own: no base, no description, no slots; the instance
    // is the object part and the target field.
    constexpr uint16_t kSize = sizeof(DoorObject);
    Traits* traits = Traits::newTraits(core->builtinPool, nullptr, kSize, kSize, nullptr, Traits::kInstance);
    traits->checkOverridesInHierarchy(calling);
    VTable* vtable = core->newVTable(traits, nullptr, calling);
    return ClassClosure::createSized<DoorObject>(vtable, target);
}

DoorObject::DoorObject(VTable* vtable, ScriptObject* target) : ScriptObject(vtable, nullptr)
{
    // Reads by atom name come to the door too.
    useClassReads();
    m_target = target;
}

Toplevel* DoorObject::callingToplevel() const
{
    // The running code decides which sandbox receives the copies, even if the door was made for
    // another one; the door's own toplevel serves when runningToplevel() finds none.
    Toplevel* found = runningToplevel(core());
    return found ? found : toplevel();
}

Multiname DoorObject::publicNameOf(Atom name) const
{
    // A bare atom name carries no namespace, so it is interned and paired with the public one; the
    // accessors by atom can then share the multiname path.
    AvmCore* c = core();
    Namespace* ns = c->internNamespace(c->newNamespace(c->kEmptyString, Namespace::kPublic, 0));
    return Multiname(c->namespaceForApi(ns, c->apiVersionOf(nullptr)), c->internString(c->atomToString(name)));
}

Atom DoorObject::inHomeSandbox(Toplevel* home, Toplevel* calling, const std::function<Atom()>& work)
{
    AvmCore* core = calling->core();
    Atom result = kUndefinedAtom;
    Exception* thrown = nullptr;
    // The catch only records the error; copying and rethrowing wait until this frame has ended,
    // since they may throw themselves.
    ExceptionFrame frame;
    frame.run(
        core,
        [&] {
            frame.catchAction = ExceptionFrame::kCatch;
            result = work();
        },
        [&](Exception* record) { thrown = record; });
    if (thrown) {
        // The home sandbox's error, a failure of the copy included, reaches
        // the caller as a value of its own sandbox.
        Exception* crossed = nullptr;
        // Copying the error can throw as well, so it gets a frame of its own; a failure there
        // leaves crossed null and leads to the plain Error below.
        ExceptionFrame copying;
        copying.run(
            core,
            [&] {
                copying.catchAction = ExceptionFrame::kCatch;
                crossed = duplicateException(thrown, home, calling);
            },
            [&](Exception*) { crossed = nullptr; });
        if (!crossed) {
            // The thrown value cannot be copied either: the caller gets a
            // plain Error of its own (nothing of the home sandbox runs again
            // to describe it).
            ClassClosure* errors = calling->errorClass();
            Atom argv[] = {errors->toAtom()};
            crossed = Exception::create(core, errors->construct(0, argv));
        }
        // Thrown with both frames finished, so it reaches the caller's handlers instead of the
        // catches above.
        core->throwException(crossed);
    }
    return result;
}

Atom DoorObject::getAtomPropertyVirtual(Atom name)
{
    const Multiname multiname = publicNameOf(name);
    return getMultinameProperty(&multiname);
}

Atom DoorObject::getMultinameProperty(const Multiname* name)
{
    ScriptObject* target = m_target;
    Toplevel* home = target->toplevel();
    Toplevel* calling = callingToplevel();
    return inHomeSandbox(home, calling, [&] {
        const Atom value = home->getProperty(target->toAtom(), name, target->vtable);
        // Functions are taken out before duplicateValue(), which would make their proxy with a
        // null receiver; here the proxy is given the target as receiver.
        if (isOfBuiltin(value, kBuiltinFunction))
            return createSandboxBridgeProxyFunction(value, target->toAtom(), home, calling);
        return duplicateValue(value, home, calling);
    });
}

Atom DoorObject::callProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    ScriptObject* target = m_target;
    Toplevel* home = target->toplevel();
    Toplevel* calling = callingToplevel();
    // The copies are made before the frame: a failure here is the caller's.
    std::vector<Atom> copies(static_cast<size_t>(argc) + 1);
    // argv[0] is the receiver, so an argc of 2 means three values. The copy made of slot 0 is
    // replaced by the target itself before the call.
    duplicateValues(static_cast<uint32_t>(argc) + 1, argv, calling, home, copies.data());
    // The vector's memory is not the collector's, so an Array of the home sandbox keeps the copies
    // counted while the call is made.
    ArrayObject* held = static_cast<ArrayClass*>(home->arrayClass.value())->newArray(static_cast<uint32_t>(argc) + 1);
    for (size_t i = 0; i < copies.size(); ++i)
        held->setUintProperty(static_cast<uint32_t>(i), copies[i]);
    return inHomeSandbox(home, calling, [&] {
        copies[0] = target->toAtom();
        const uint32_t binding = core()->findBinding(target->traits(), name, home);
        const Atom result = home->callPropertyWithBinding(target->toAtom(), name, argc, copies.data(), target->vtable,
                                                          binding);
        return duplicateValue(result, home, calling);
    });
}

// Assignments through a door are dropped without an error, and the deletes below answer false, so
// a caller cannot set or remove the target's properties directly; a method reached through
// callProperty() may still change them.
void DoorObject::setAtomProperty(Atom, Atom) {}

void DoorObject::setMultinameProperty(const Multiname*, Atom) {}

bool DoorObject::deleteAtomProperty(Atom)
{
    return false;
}

bool DoorObject::deleteMultinameProperty(const Multiname*)
{
    return false;
}

bool DoorObject::hasAtomProperty(Atom name)
{
    const Multiname multiname = publicNameOf(name);
    return hasMultinameProperty(&multiname);
}

bool DoorObject::hasMultinameProperty(const Multiname* name)
{
    ScriptObject* target = m_target;
    return target->toplevel()->hasProperty(target->toAtom(), name, target->vtable);
}

int32_t DoorObject::nextNameIndex(int32_t index)
{
    return m_target->nextNameIndex(index);
}

Atom DoorObject::nextName(int32_t index)
{
    return m_target->nextName(index);
}

Atom DoorObject::nextValue(int32_t index)
{
    return m_target->nextValue(index);
}

// ---- The copies

Toplevel* DoorObject::homeToplevel(Atom value)
{
    return isNonNullObject(value) ? atomToObject(value)->vtable->toplevel.value() : nullptr;
}

ArrayObject* DoorObject::duplicateIntoArray(uint32_t count, const Atom* values, Toplevel* source,
                                           Toplevel* destination)
{
    // Functions are skipped on both passes, so the reads stay aligned with
    // the writes. Each copy goes into an Array of the destination at once:
    // the Array holds it counted while the next ones are read.
    ByteArrayObject* written = newBytes(source);
    // For the values 5, f, "a" with f a function, this pass writes 5 and "a"; the second reads 5,
    // makes a proxy for f without reading, then reads "a". Each written value must be read exactly
    // once, or the later ones shift.
    for (uint32_t i = 0; i < count; ++i) {
        if (!isOfBuiltin(values[i], kBuiltinFunction))
            written->writeObject(values[i]);
    }
    ByteArrayObject* reading = newBytes(destination);
    reading->writeBytes(written, 0, written->get_length());
    // writeBytes() leaves the position behind the copied bytes, so it goes back to 0 before the
    // first read.
    reading->set_position(0);
    ArrayObject* copies = static_cast<ArrayClass*>(destination->arrayClass.value())->newArray(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The kind is judged from the original, not from what is read back. An Error or RegExp is
        // rebuilt with the destination's base class, so a TypeError arrives as a plain Error with
        // its enumerable properties.
        const Atom value = values[i];
        Atom copy;
        if (isOfBuiltin(value, kBuiltinFunction))
            copy = createSandboxBridgeProxyFunction(value, kNullObjectAtom, source, destination);
        else if (isOfBuiltin(value, kBuiltinError))
            copy = rebuiltInstance(reading->readObject(), destination->errorClass(), destination);
        else if (isOfBuiltin(value, kBuiltinRegExp))
            copy = rebuiltInstance(reading->readObject(), destination->regExpClass(), destination);
        else
            copy = reading->readObject();
        copies->setUintProperty(i, copy);
    }
    return copies;
}

void DoorObject::duplicateValues(uint32_t count, const Atom* values, Toplevel* source, Toplevel* destination,
                                 Atom* out)
{
    // The atoms put in out hold no count of their own once this Array is gone; a caller that keeps
    // them for longer must hold them itself, as callProperty() does with its Array.
    ArrayObject* copies = duplicateIntoArray(count, values, source, destination);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = copies->getUintProperty(i);
}

Atom DoorObject::duplicateValue(Atom value, Toplevel* source, Toplevel* destination)
{
    Atom copy = kUndefinedAtom;
    duplicateValues(1, &value, source, destination, &copy);
    return copy;
}

ArrayObject* DoorObject::duplicateInputArguments(Atom target, ArrayObject* arguments, Toplevel* calling)
{
    // Arguments go from the calling sandbox into the target's home, so calling is the source here;
    // duplicateOutputArgument() goes the other way. A target that is no object, or a missing array
    // or toplevel, gives null.
    Toplevel* home = homeToplevel(target);
    if (!home || !arguments || !calling)
        return nullptr;
    const uint32_t count = arguments->getLength();
    std::vector<Atom> values(count);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = arguments->getUintProperty(i);
    return duplicateIntoArray(count, values.data(), calling, home);
}

Atom DoorObject::duplicateOutputArgument(Atom target, Atom value, Toplevel* calling)
{
    Toplevel* home = homeToplevel(target);
    if (!home || !calling)
        return kNullObjectAtom;
    return duplicateValue(value, home, calling);
}

Exception* DoorObject::duplicateException(Exception* record, Toplevel* source, Toplevel* destination)
{
    // Only the thrown value is taken into the new record. The copy can throw, so inHomeSandbox()
    // calls this within a frame.
    return Exception::create(destination->core(), duplicateValue(record->atom, source, destination));
}

ScriptObject* DoorObject::proxyMaker(Toplevel* toplevel)
{
    // Looked up in the given toplevel, so proxies made through the returned closure come from that
    // sandbox's own Security class; null when either class is missing.
    ClassClosure* security = PlayerToplevel::of(toplevel)->resolveClassById(kSecurityClassId);
    auto* closures = static_cast<MethodClosureClass*>(toplevel->methodClosureClass.value());
    if (!security || !closures)
        return nullptr;
    // The method is private: found by its dispatch id in the class's table.
    MethodEnv* env =
        security->vtable->methodEnv(aot::api::Security::staticDisp::createSandboxBridgeProxyFunction - 1);
    return closures->createBound(env, security->toAtom());
}

Atom DoorObject::createSandboxBridgeProxyFunction(Atom value, Atom receiver, Toplevel* source,
                                                  Toplevel* destination)
{
    if (!isOfBuiltin(value, kBuiltinFunction))
        return kNullObjectAtom;
    AvmCore* core = destination->core();
    ClassClosure* sourceSecurity = PlayerToplevel::of(source)->resolveClassById(kSecurityClassId);
    ClassClosure* destinationSecurity = PlayerToplevel::of(destination)->resolveClassById(kSecurityClassId);
    if (!sourceSecurity || !destinationSecurity)
        return kNullObjectAtom;
    Atom result = kNullObjectAtom;
    // Any failure of the script side answers null.
    ExceptionFrame frame;
    frame.run(
        core,
        [&] {
            frame.catchAction = ExceptionFrame::kCatch;
            ScriptObject* method = proxyMaker(destination);
            if (!method)
                return;
            // Each side is represented by an object of its own toplevel.
            Atom argv[] = {destinationSecurity->toAtom(), value, receiver, sourceSecurity->toAtom(),
                           destinationSecurity->toAtom()};
            // argv[0] is the receiver and is not counted: the 4 covers the function, its receiver
            // and the two Security classes.
            result = method->call(4, argv);
        },
        [&](Exception*) { result = kNullObjectAtom; });
    return result;
}

}  // namespace tolvane
