// The compiled members of URLLoader and URLStream. A loader drives one
// internal URLStream for its whole life: it forwards the stream's events as
// its own, keeps the progress counters, and when the load ends reads every
// available byte and converts them by dataFormat ("binary" bytes,
// "variables" a URLVariables, anything else text). The stream's members are
// all native but its constructor.
#include "library/api/net/MethodListeners.h"

#include "api/net/URLStreamObject.h"
#include "library/api/net/NetLoadClasses.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

namespace tolvane::aot::api {

namespace {

::tolvane::URLStreamObject* loaderStream(::tolvane::URLLoaderObject* self, MethodEnv* env)
{
    auto* stream = objectSlot<::tolvane::URLStreamObject>(self, URLLoader::slot::stream);
    if (!stream)
        throwNullReceiverError(env->toplevel());
    return stream;
}

bool isText(::tolvane::String* value, const char* text)
{
    return value && value->equalsLatin1(text);
}

}  // namespace

// ---- URLStream

Atom URLStream::iinit(::tolvane::URLStreamObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

// ---- URLLoader

Atom URLLoader::iinit(::tolvane::URLLoaderObject* self, ::tolvane::URLRequestObject* request, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::data, kUndefinedAtom);
    storeSlot(self, slot::dataFormat, coreOf(env)->internConstantCString("text")->toAtom());
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ScriptObject* made = top->constructWithSignature(top->resolveClassById(int32_t(URLStream::kClassIndex)), "");
    storeSlot(self, slot::stream, referenceAtom(made));
    auto* stream = static_cast<::tolvane::URLStreamObject*>(made);
    addMethodListener(self, env, stream, "open", method::redirectEvent);
    addMethodListener(self, env, stream, "ioError", method::onComplete);
    addMethodListener(self, env, stream, "securityError", method::redirectEvent);
    addMethodListener(self, env, stream, "httpStatus", method::redirectEvent);
    addMethodListener(self, env, stream, "progress", method::onProgress);
    addMethodListener(self, env, stream, "complete", method::onComplete);
    if (request)
        load(self, request, apiDirectEnv(method::load));
    return kUndefinedAtom;
}

// "httpResponseStatus" reaches the loader only once somebody listens for it
// there; a listener added before load also makes the stream deliver the
// body of an unsuccessful status.
void URLLoader::addEventListener(::tolvane::URLLoaderObject* self, ::tolvane::String* type,
                                 ::tolvane::FunctionObject* listener, bool useCapture, int32_t priority,
                                 bool useWeakReference, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->::tolvane::EventDispatcherObject::addEventListener(type, listener, useCapture, priority, useWeakReference);
    if (isText(type, "httpResponseStatus"))
        addMethodListener(self, env, loaderStream(self, env), "httpResponseStatus", method::redirectEvent);
}

void URLLoader::load(::tolvane::URLLoaderObject* self, ::tolvane::URLRequestObject* request, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    loaderStream(self, env)->load(request);
}

// IOError 2029 from the stream when it holds no open load.
void URLLoader::close(::tolvane::URLLoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    loaderStream(self, env)->close();
}

void URLLoader::redirectEvent(::tolvane::URLLoaderObject* self, ::tolvane::EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::dispatchEvent(self, event, apiDirectEnv(EventDispatcher::method::dispatchEvent));
}

// The end of a load, good ("complete") or failed ("ioError"): data holds
// what was received and is readable, then the event goes on. A variables
// response that is not a query raises 2101 here, and nothing is dispatched.
void URLLoader::onComplete(::tolvane::URLLoaderObject* self, ::tolvane::EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    auto* bytes = static_cast<::tolvane::ByteArrayObject*>(top->constructWithSignature(top->byteArrayClass(), ""));
    loaderStream(self, env)->readBytes(bytes, 0, 0);
    ::tolvane::String* format = stringSlot(self, slot::dataFormat);
    Atom data;
    if (isText(format, "binary")) {
        data = bytes->toAtom();
    } else if (isText(format, "variables")) {
        if (bytes->byteArray().length() > 0) {
            ::tolvane::String* text = bytes->_toString();
            data = referenceAtom(top->constructWithSignature(top->resolveClassById(int32_t(URLVariables::kClassIndex)),
                                                             "S", text));
        } else {
            data = coreOf(env)->kEmptyString->toAtom();
        }
    } else {
        data = bytes->_toString()->toAtom();
    }
    storeSlot(self, slot::data, data);
    EventDispatcher::dispatchEvent(self, event, apiDirectEnv(EventDispatcher::method::dispatchEvent));
}

void URLLoader::onProgress(::tolvane::URLLoaderObject* self, ::tolvane::EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    // ToUint32: the same 32 bits as ToInt32.
    const auto counter = [&](const char* name) {
        return atomOfUint(env, static_cast<uint32_t>(intOf(env, top->getPublicProperty(event, name))));
    };
    storeSlot(self, slot::bytesLoaded, counter("bytesLoaded"));
    storeSlot(self, slot::bytesTotal, counter("bytesTotal"));
    EventDispatcher::dispatchEvent(self, event, apiDirectEnv(EventDispatcher::method::dispatchEvent));
}

}  // namespace tolvane::aot::api
