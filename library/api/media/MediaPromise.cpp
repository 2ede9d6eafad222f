// The compiled members of MediaPromise and InputMediaStream. A promise opens
// its media as a file stream when it has a URI, else as the InputMediaStream
// the runtime recorded, and listens to that stream: its "complete",
// "progress" and "close" events are dispatched again on the promise (the
// close also ends the listening), an "ioError" is reported through
// reportError and the listening goes on. close closes the stream it opened
// and leaves the listeners to the stream's own close event.
#include "library/api/events/EventPattern.h"

#include "api/media/MediaPromiseObjects.h"
#include "library/api/display/LateBoundMembers.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/objects/VTable.h"

namespace tolvane::aot::api {

namespace {

// The stream events a promise passes on, in the order it listens to them.
constexpr const char* kPromiseStreamEvents[] = {"complete", "progress", "ioError", "close"};

// A URI counts as present when it is true as a String: not null, not empty.
String* presentUri(::tolvane::MediaPromiseObject* self)
{
    String* uri = self->getURI();
    return uri && uri->length() > 0 ? uri : nullptr;
}

// A new File for the path, through the API's own class so its constructor
// runs (its errors propagate).
Atom newFileForPath(MethodEnv* env, String* path)
{
    ClassClosure* cls = PlayerToplevel::of(env->toplevel())->getApiClass(File::kClassIndex);
    if (!cls)
        throwNullReceiverError(env->toplevel());
    return construct(env, cls->toAtom(), path->toAtom());
}

// Adds (or removes) the promise's four listeners on _stream, taken as an
// IEventDispatcher: a stream that is none raises TypeError 1009 at the first.
void changeStreamListeners(::tolvane::MediaPromiseObject* self, MethodEnv* env, bool add)
{
    const Atom stream = slotValue(self, MediaPromise::slot::_stream);
    if (!isNonNullObject(stream))
        return;
    const Atom dispatcher = asApiClass(env, stream, IEventDispatcher::kClassIndex);
    AvmCore* core = env->toplevel()->core();
    const Atom listener = boundBlockMethod(env, MediaPromise::method::reflectURLStreamEvent, self);
    for (const char* type : kPromiseStreamEvents) {
        const Atom name = core->internConstantCString(type)->toAtom();
        if (add)
            callPublicMember(env, dispatcher, "addEventListener",
                             {name, listener, kFalseAtom, core->intToAtom(0), kFalseAtom});
        else
            callPublicMember(env, dispatcher, "removeEventListener", {name, listener, kFalseAtom});
    }
}

}  // namespace

Atom MediaPromise::iinit(::tolvane::MediaPromiseObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

Atom MediaPromise::cinit(::tolvane::MediaPromiseClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

bool MediaPromise::get_isAsync(::tolvane::MediaPromiseObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return true;
}

ScriptObject* MediaPromise::open(::tolvane::MediaPromiseObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (String* uri = presentUri(self)) {
        ClassClosure* streams = PlayerToplevel::of(env->toplevel())->getApiClass(FileStream::kClassIndex);
        if (!streams)
            throwNullReceiverError(env->toplevel());
        const Atom made = construct(env, streams->toAtom());
        const bool dataInput = isOfBuiltinClass(env, made, ::tolvane::aot::builtin::IDataInput::kClassIndex);
        storeSlot(self, slot::_stream, dataInput ? made : kNullObjectAtom);
        callOwnMember(self, disp::registerEventHandlers);
        const Atom fileStream =
            asApiClass(env, slotValue(self, slot::_stream), FileStream::kClassIndex);
        const Atom file = newFileForPath(env, uri);
        callPublicMember(env, fileStream, "openAsync",
                         {file, env->toplevel()->core()->internConstantCString("read")->toAtom()});
        return objectSlot<ScriptObject>(self, slot::_stream);
    }
    ::tolvane::InputMediaStreamObject* media = self->getMediaStreamObject();
    if (!media)
        return nullptr;
    storeSlot(self, slot::_stream, media->toAtom());
    callOwnMember(self, disp::registerEventHandlers);
    media->open();
    return objectSlot<ScriptObject>(self, slot::_stream);
}

void MediaPromise::close(::tolvane::MediaPromiseObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom stream = slotValue(self, slot::_stream);
    if (isOfApiClass(env, stream, InputMediaStream::kClassIndex))
        static_cast<::tolvane::InputMediaStreamObject*>(atomToObject(stream))->close();
    else if (isOfApiClass(env, stream, FileStream::kClassIndex))
        callPublicMember(env, stream, "close", {});
}

void MediaPromise::reportError(::tolvane::MediaPromiseObject* self, ::tolvane::TextEventObject* e, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    callOwnMember(self, EventDispatcher::disp::dispatchEvent, static_cast<ScriptObject*>(e));
}

::tolvane::FileObject* MediaPromise::get_file(::tolvane::MediaPromiseObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    String* uri = presentUri(self);
    if (!uri)
        return nullptr;
    return static_cast<::tolvane::FileObject*>(atomToObject(newFileForPath(env, uri)));
}

void MediaPromise::registerEventHandlers(::tolvane::MediaPromiseObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    changeStreamListeners(self, env, true);
}

void MediaPromise::unregisterEventHandlers(::tolvane::MediaPromiseObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    changeStreamListeners(self, env, false);
}

void MediaPromise::reflectURLStreamEvent(::tolvane::MediaPromiseObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom value = event ? event->toAtom() : kNullObjectAtom;
    if (isOfApiClass(env, value, IOErrorEvent::kClassIndex)) {
        callOwnMember(self, disp::reportError, static_cast<ScriptObject*>(event));
        return;
    }
    callOwnMember(self, EventDispatcher::disp::dispatchEvent, static_cast<ScriptObject*>(event));
    AvmCore* core = env->toplevel()->core();
    const Atom type = readPublicMember(env, value, "type");
    if (core->looseEquals(type, core->internConstantCString("close")->toAtom()) == kTrueAtom)
        callOwnMember(self, disp::unregisterEventHandlers);
}

Atom InputMediaStream::iinit(::tolvane::InputMediaStreamObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

Atom InputMediaStream::cinit(::tolvane::InputMediaStreamClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
