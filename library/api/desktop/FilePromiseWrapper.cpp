// The compiled members of the file-promise wrapper: the wrapper keeps the
// promise it wraps, opens and closes its data source through it, and while
// the source is open relays the source's events to the natives (open and
// complete by type, progress, I/O and security errors, HTTP status). The
// promise's own members are called late-bound, as content implements them.
// Nothing is assumed of a missing promise or source: a null promise opens
// no source and answers null, "" and false, and a source that is no event
// dispatcher is returned without listeners. The natives do nothing on this
// device, so the relayed events end there.
#include "library/api/events/EventPattern.h"

#include "api/desktop/FilePromiseWrapperObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodClosure.h"

namespace tolvane::aot::api {

namespace {

struct SourceListener {
    const char* type;
    uint32_t method;
};

// The data source's events the wrapper relays, in the order of the
// wrapper's listener fields.
constexpr SourceListener kSourceListeners[::tolvane::FilePromiseWrapperObject::kSourceListenerCount] = {
        {"open", FilePromiseWrapper::method::onDataSourceEvent},
        {"complete", FilePromiseWrapper::method::onDataSourceEvent},
        {"progress", FilePromiseWrapper::method::onDataSourceProgress},
        {"ioError", FilePromiseWrapper::method::onDataSourceIOError},
        {"securityError", FilePromiseWrapper::method::onDataSourceSecurityError},
        {"httpStatus", FilePromiseWrapper::method::onHTTPStatus},
};

// The wrapper's listener for the index, bound to it (made on first use and
// kept, so that removing finds the closure that was added).
ScriptObject* sourceListenerOf(::tolvane::FilePromiseWrapperObject* self, MethodEnv* env, int index)
{
    if (ScriptObject* kept = self->sourceListener(index))
        return kept;
    auto* closures = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    MethodEnv* handlerEnv = env->abcEnv()->getMethod(kSourceListeners[index].method);
    if (!closures || !handlerEnv)
        return nullptr;
    MethodClosure* made = closures->createBound(handlerEnv, self->toAtom());
    self->setSourceListener(index, made);
    return made;
}

// Adds (or removes) the wrapper's listeners on a source that dispatches
// events; any other source is left alone.
void listenToSource(::tolvane::FilePromiseWrapperObject* self, MethodEnv* env, ScriptObject* source, bool add)
{
    auto* dispatcher = dynamic_cast<EventDispatcherObject*>(source);
    if (!dispatcher)
        return;
    for (int i = 0; i < ::tolvane::FilePromiseWrapperObject::kSourceListenerCount; ++i) {
        String* type = nameOf(env, kSourceListeners[i].type);
        if (!add) {
            if (ScriptObject* listener = self->sourceListener(i))
                dispatcher->removeEventListener(type, listener, false);
        } else if (ScriptObject* listener = sourceListenerOf(self, env, i)) {
            dispatcher->addEventListener(type, listener, false, 0, false);
        }
    }
}

ScriptObject* promiseOf(::tolvane::FilePromiseWrapperObject* self, MethodEnv* env)
{
    return readSlotAs<ScriptObject*>(env, self, FilePromiseWrapper::slot::_filePromise);
}

// The event's property as an int (0 when it has none).
int32_t intPropertyOf(MethodEnv* env, ScriptObject* event, const char* name)
{
    return event ? coreOf(env)->atomToInt32(propertyOf(env, event, name)) : 0;
}

String* stringPropertyOf(MethodEnv* env, ScriptObject* event, const char* name)
{
    if (!event)
        return nullptr;
    const Atom value = propertyOf(env, event, name);
    return atomIsNullOrUndefined(value) ? nullptr : coreOf(env)->atomToString(value);
}

}  // namespace

Atom FilePromiseWrapper::iinit(::tolvane::FilePromiseWrapperObject* self, ::tolvane::ScriptObject* promise,
                               MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, FilePromiseWrapper::slot::_filePromise, promise ? promise->toAtom() : kNullObjectAtom);
    return kUndefinedAtom;
}

::tolvane::ScriptObject* FilePromiseWrapper::get_filePromise(::tolvane::FilePromiseWrapperObject* self,
                                                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return promiseOf(self, env);
}

void FilePromiseWrapper::registerEventHandlers(::tolvane::FilePromiseWrapperObject* self,
                                               ::tolvane::ScriptObject* source, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    listenToSource(self, env, source, true);
}

void FilePromiseWrapper::unregisterEventHandlers(::tolvane::FilePromiseWrapperObject* self,
                                                 ::tolvane::ScriptObject* source, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    listenToSource(self, env, source, false);
}

void FilePromiseWrapper::onDataSourceEvent(::tolvane::FilePromiseWrapperObject* self, ::tolvane::EventObject* event,
                                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    callOwnMember(self, disp::nativeOnDataSourceEvent, stringPropertyOf(env, event, "type"));
}

void FilePromiseWrapper::onDataSourceProgress(::tolvane::FilePromiseWrapperObject* self,
                                              ::tolvane::EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    callOwnMember(self, disp::nativeOnDataSourceProgress, intPropertyOf(env, event, "bytesLoaded"),
                  intPropertyOf(env, event, "bytesTotal"));
}

void FilePromiseWrapper::onDataSourceIOError(::tolvane::FilePromiseWrapperObject* self,
                                             ::tolvane::TextEventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ScriptObject* e = reinterpret_cast<ScriptObject*>(event);
    callOwnMember(self, disp::nativeOnDataSourceIOError, stringPropertyOf(env, e, "text"),
                  intPropertyOf(env, e, "errorID"), reinterpret_cast<::tolvane::EventObject*>(event));
}

void FilePromiseWrapper::onDataSourceSecurityError(::tolvane::FilePromiseWrapperObject* self,
                                                   ::tolvane::TextEventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ScriptObject* e = reinterpret_cast<ScriptObject*>(event);
    callOwnMember(self, disp::nativeOnDataSourceSecurityError, stringPropertyOf(env, e, "text"),
                  intPropertyOf(env, e, "errorID"), reinterpret_cast<::tolvane::EventObject*>(event));
}

void FilePromiseWrapper::onHTTPStatus(::tolvane::FilePromiseWrapperObject* self, ::tolvane::EventObject* event,
                                      MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    callOwnMember(self, disp::nativeOnHTTPStatus, intPropertyOf(env, event, "status"), event);
}

::tolvane::ScriptObject* FilePromiseWrapper::open(::tolvane::FilePromiseWrapperObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ScriptObject* promise = promiseOf(self, env);
    if (!promise)
        return nullptr;
    const Atom opened = PlayerToplevel::of(env->toplevel())->callMethodWithSignature(promise, "open", "");
    ScriptObject* source = isNonNullObject(opened) ? atomToObject(opened) : nullptr;
    storeSlot(self, slot::_dataSource, source ? source->toAtom() : kNullObjectAtom);
    if (source)
        callOwnMember(self, disp::registerEventHandlers, source);
    return source;
}

void FilePromiseWrapper::close(::tolvane::FilePromiseWrapperObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (ScriptObject* source = readSlotAs<ScriptObject*>(env, self, slot::_dataSource))
        callOwnMember(self, disp::unregisterEventHandlers, source);
    storeSlot(self, slot::_dataSource, kNullObjectAtom);
    if (ScriptObject* promise = promiseOf(self, env))
        PlayerToplevel::of(env->toplevel())->callMethodWithSignature(promise, "close", "");
}

void FilePromiseWrapper::reportError(::tolvane::FilePromiseWrapperObject* self, ::tolvane::TextEventObject* e,
                                     MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (ScriptObject* promise = promiseOf(self, env))
        PlayerToplevel::of(env->toplevel())
                ->callMethodWithSignature(promise, "reportError", "o", reinterpret_cast<ScriptObject*>(e));
}

::tolvane::String* FilePromiseWrapper::relativePath(::tolvane::FilePromiseWrapperObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ScriptObject* promise = promiseOf(self, env);
    return promise ? stringPropertyOf(env, promise, "relativePath") : nullptr;
}

bool FilePromiseWrapper::isAsync(::tolvane::FilePromiseWrapperObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ScriptObject* promise = promiseOf(self, env);
    return promise && coreOf(env)->atomToBoolean(propertyOf(env, promise, "isAsync"));
}

}  // namespace tolvane::aot::api
