// The compiled members of SharedObject and the natives of its class object.
// Every instance operation goes to the shared-object core through the
// bridge's numbered invoke, the number read from the class's constants; the
// methods check nothing themselves and turn the core's answers into
// SharedObject's results and errors.
#include "library/api/events/EventPattern.h"

#include "api/net/NetConnectionObject.h"
#include "library/api/net/SharedObjectClass.h"
#include "vm/core/AtomConversions.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

// ---- The class object's natives

SharedObjectObject* SharedObjectClass::makeInstance()
{
    // The single element is the class itself as receiver; the count of 0 passed to construct
    // covers only the arguments after it.
    Atom argv[] = {toAtom()};
    const Atom made = construct(0, argv);
    // Gives null when construction yields no object or one of another type, so the factories below
    // can hand back null.
    return isNonNullObject(made) ? dynamic_cast<SharedObjectObject*>(atomToObject(made)) : nullptr;
}

SharedObjectObject* SharedObjectClass::getLocal(String* name, String* localPath, bool secure)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    // A factory is passed instead of a finished instance, so the compiled constructor runs only if
    // no open object matches the name and path.
    return SharedObjectObject::getLocal(top, name, localPath, secure, [this] { return makeInstance(); });
}

SharedObjectObject* SharedObjectClass::getRemote(String* name, String* remotePath, Atom persistence, bool secure)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    return SharedObjectObject::getRemote(top, name, remotePath, persistence, secure, [this] { return makeInstance(); });
}

int32_t SharedObjectClass::deleteAll(String* url)
{
    // The last argument separates deleting from measuring: true here, false in getDiskUsage.
    // Flipping it there would turn a size query into a deletion.
    return SharedObjectObject::folderOperation(PlayerToplevel::of(toplevel()), url, true);
}

int32_t SharedObjectClass::getDiskUsage(String* url)
{
    return SharedObjectObject::folderOperation(PlayerToplevel::of(toplevel()), url, false);
}

}  // namespace tolvane

namespace tolvane::aot::api {

namespace {

constexpr int32_t kSharedObjectCannotConnect = 2139;
constexpr int32_t kSharedObjectCannotFlush = 2130;

::tolvane::SharedObjectClass* sharedObjectClass(MethodEnv* env)
{
    // The cast is unchecked and relies on kClassIndex resolving to the SharedObjectClass closure.
    return static_cast<::tolvane::SharedObjectClass*>(
        PlayerToplevel::of(env->toplevel())->resolveClassById(int32_t(SharedObject::kClassIndex)));
}

// The class's operation constants.
const aot::api::SharedObjectClassSlots& operations(MethodEnv* env)
{
    // Returned by reference, so callers read the constants in the class object itself and not a
    // copy.
    return sharedObjectClass(env)->slots;
}

}  // namespace

Atom SharedObject::iinit(::tolvane::SharedObjectObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Only the dispatcher part is set up here; the instance is bound to a shared object
    // afterwards, by getLocal or getRemote.
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

// An answer false by the truth rules (an unbound object answers undefined)
// raises 2139.
void SharedObject::connect(::tolvane::SharedObjectObject* self, ::tolvane::NetConnectionObject* myConnection,
                           ::tolvane::String* params, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A null pointer cannot be asked for its atom, so missing arguments are replaced by the null
    // atom, and the core receives two entries in either case.
    const Atom args[] = {myConnection ? myConnection->toAtom() : kNullObjectAtom,
                         params ? params->toAtom() : kNullObjectAtom};
    const Atom answer = self->invoke(operations(env).kConnect, args, 2);
    if (!booleanOf(env, answer))
        ::tolvane::ErrorClass::throwError(env->toplevel()->errorClass(), kSharedObjectCannotConnect);
}

void SharedObject::close(::tolvane::SharedObjectObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The core's answer is dropped, so close reports nothing through it.
    self->invoke(operations(env).kClose, nullptr, 0);
}

// An answer == true is "flushed", one == "pending" is "pending"; anything
// else (undefined taken as null) raises 2130.
::tolvane::String* SharedObject::flush(::tolvane::SharedObjectObject* self, int32_t minDiskSpace, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    const Atom args[] = {atomOf(env, minDiskSpace)};
    Atom answer = self->invoke(operations(env).kFlush, args, 1);
    if (isUndefinedAtom(answer))
        answer = kNullObjectAtom;
    // looseEquals answers an atom, so it is compared with kTrueAtom and not used as a condition.
    // Loose equality also lets the number 1 count as true. The string "pending" does not: it
    // converts to NaN, which differs from 1, so it reaches the second test.
    if (core->looseEquals(answer, kTrueAtom) == kTrueAtom)
        return core->internConstantCString("flushed");
    ::tolvane::String* pending = core->internConstantCString("pending");
    if (core->looseEquals(answer, pending->toAtom()) == kTrueAtom)
        return pending;
    ::tolvane::ErrorClass::throwError(env->toplevel()->errorClass(), kSharedObjectCannotFlush);
}

uint32_t SharedObject::get_size(::tolvane::SharedObjectObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The cast keeps the bit pattern, so sizes above the signed range survive: -1294967296 from
    // intOf is returned as 3000000000.
    return static_cast<uint32_t>(intOf(env, self->invoke(operations(env).kGetSize, nullptr, 0)));
}

void SharedObject::set_fps(::tolvane::SharedObjectObject* self, double updatesPerSecond, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom args[] = {atomOf(env, updatesPerSecond)};
    self->invoke(operations(env).kSetFps, args, 1);
}

void SharedObject::send(::tolvane::SharedObjectObject* self, const Atom* restAtoms, uint32_t restCount,
                        ::tolvane::ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The rest arguments arrive as raw atoms with a count, and the ready-made array parameter is
    // unused. A fresh array is filled in call order; with restCount 0 it stays empty and is still
    // sent.
    auto* args = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
    for (uint32_t i = 0; i < restCount; ++i)
        args->push(&restAtoms[i], 1);
    self->invokeWithArgsArray(operations(env).kSend, args);
}

void SharedObject::clear(::tolvane::SharedObjectObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->invoke(operations(env).kClear, nullptr, 0);
}

// A value == to the held one changes nothing and marks nothing.
void SharedObject::setProperty(::tolvane::SharedObjectObject* self, ::tolvane::String* propertyName, Atom value,
                               MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    // Fetched before anything is compared or written, so a missing data object raises with nothing
    // changed.
    ScriptObject* data = self->get_data();
    if (!data)
        throwNullReceiverError(env->toplevel());
    ::tolvane::String* name = propertyName ? propertyName : core->knull;
    // The comparison is loose: setting "1" over a held 1 keeps the number. An object equals itself
    // even after its contents changed, so setting it again returns here without marking it. NaN
    // never equals NaN, so it is written and marked each time.
    if (core->looseEquals(::tolvane::getProperty(env, data->toAtom(), name), value) == kTrueAtom)
        return;
    ::tolvane::setProperty(env, data->toAtom(), name, value);
    // Marked only after the write, so a write that throws leaves no mark.
    self->setDirty(propertyName);
}

}  // namespace tolvane::aot::api
