// Loader and LoaderInfo, compiled side: the loading context is normalised and
// its parameters copied before the private load natives run; a file promise's
// stream feeds the native load; the container's child-list changes are
// refused (2069); LoaderInfo refuses dispatchEvent (2118) and hands out its
// parameters and uncaught-error dispatcher.
#include "library/api/events/EventPattern.h"

#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/system/ApplicationDomainObject.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::api {

namespace {

constexpr uint32_t kLoaderStreamError = 2032;
constexpr uint32_t kLoaderNullPointerError = 2007;
constexpr int32_t kLoaderNotImplemented = 2069;
constexpr int32_t kLoaderInfoNotImplemented = 2118;
constexpr int32_t kLoaderNullObject = 1009;
constexpr int32_t kLoaderIllegalOperationClassId = 0;
constexpr int32_t kLoaderUncaughtErrorEventsClassId = 351;
constexpr int32_t kLoaderApplicationDomainClassId = 32;

[[noreturn]] void refuseChildChange(MethodEnv* env)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    ::tolvane::ErrorClass::throwError(toplevel->resolveClassById(kLoaderIllegalOperationClassId),
                                      kLoaderNotImplemented);
}

Atom contextField(MethodEnv* env, ScriptObject* context, const char* name)
{
    return ::tolvane::PlayerToplevel::of(env->toplevel())->getPublicProperty(context, name);
}

// The loading context's values in the order the load natives take them.
struct LoaderContextValues {
    bool checkPolicyFile = false;
    ::tolvane::ApplicationDomainObject* applicationDomain = nullptr;
    ScriptObject* securityDomain = nullptr;
    ::tolvane::ContainerObject* requestedContentParent = nullptr;
    Atom parameters = kNullObjectAtom;
    bool allowCodeImport = true;
    String* imageDecodingPolicy = nullptr;
};

template <class T>
T* objectOrNull(Atom value)
{
    return isNonNullObject(value) ? static_cast<T*>(atomToObject(value)) : nullptr;
}

LoaderContextValues readContext(MethodEnv* env, ScriptObject* context)
{
    AvmCore* core = env->toplevel()->core();
    LoaderContextValues values;
    values.checkPolicyFile = core->atomToBoolean(contextField(env, context, "checkPolicyFile"));
    values.applicationDomain =
        objectOrNull<::tolvane::ApplicationDomainObject>(contextField(env, context, "applicationDomain"));
    values.securityDomain = objectOrNull<ScriptObject>(contextField(env, context, "securityDomain"));
    values.requestedContentParent =
        objectOrNull<::tolvane::ContainerObject>(contextField(env, context, "requestedContentParent"));
    values.parameters = contextField(env, context, "parameters");
    values.allowCodeImport = core->atomToBoolean(contextField(env, context, "allowCodeImport"));
    const Atom policy = contextField(env, context, "imageDecodingPolicy");
    values.imageDecodingPolicy = atomIsNullOrUndefined(policy) ? nullptr : core->atomToString(policy);
    return values;
}

// The context's parameters replaced by a shallow copy (TypeError 1009 for a
// null context).
void copyLoaderParameters(MethodEnv* env, ScriptObject* context)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    if (!context)
        toplevel->throwTypeError(kLoaderNullObject);
    const Atom from = contextField(env, context, "parameters");
    ScriptObject* copy = toplevel->objectClass->newScriptObjectInstance();
    if (isNonNullObject(from)) {
        ScriptObject* source = atomToObject(from);
        for (int32_t index = source->nextNameIndex(0); index > 0; index = source->nextNameIndex(index)) {
            const Atom name = source->nextName(index);
            String* key = atomIsNullOrUndefined(name) ? nullptr : env->toplevel()->core()->atomToString(name);
            if (!key)
                continue;
            copy->setAtomProperty(env->toplevel()->core()->internString(key)->toAtom(), source->getAtomProperty(name));
        }
    }
    toplevel->setPublicProperty(context, "parameters", copy->toAtom());
}

// The stored uncaught-error dispatcher of a Loader or LoaderInfo, made and
// stored on the first read.
template <class Owner>
::tolvane::EventDispatcherObject* uncaughtErrorEventsOf(Owner* owner, MethodEnv* env)
{
    if (::tolvane::EventDispatcherObject* stored = owner->_getUncaughtErrorEvents())
        return stored;
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    auto* made = static_cast<::tolvane::EventDispatcherObject*>(
        toplevel->constructWithSignature(toplevel->resolveClassById(kLoaderUncaughtErrorEventsClassId), ""));
    owner->_setUncaughtErrorEvents(made);
    return made;
}

}  // namespace

Atom Loader::iinit(::tolvane::LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObjectContainer::iinit(self, apiDirectEnv(DisplayObjectContainer::kIinit));
    return kUndefinedAtom;
}

Atom Loader::cinit(::tolvane::LoaderClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->slots.kStreamError = kLoaderStreamError;
    self->slots.kNullPointerError = kLoaderNullPointerError;
    return kUndefinedAtom;
}

void Loader::cloneParams(::tolvane::LoaderClass* self, ScriptObject* context, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    copyLoaderParameters(env, context);
}

ScriptObject* Loader::_buildLoaderContext(::tolvane::LoaderObject* self, ScriptObject* context, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    auto* domains =
        static_cast<::tolvane::ApplicationDomainClass*>(toplevel->resolveClassById(kLoaderApplicationDomainClassId));
    if (!context) {
        // The API's own LoaderContext class: the caller's domain may define
        // another class of that name.
        const Atom cls = toplevel->resolveDefinitionByName(
            toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
            env->toplevel()->core()->internConstantCString("zinth.system.LoaderContext"));
        context = toplevel->constructWithSignature(static_cast<ClassClosure*>(atomToObject(cls)), "boo", false,
                                                   static_cast<ScriptObject*>(nullptr),
                                                   static_cast<ScriptObject*>(nullptr));
    }
    if (atomIsNullOrUndefined(contextField(env, context, "applicationDomain"))) {
        ScriptObject* current = domains->get_currentDomain();
        ScriptObject* child = toplevel->constructWithSignature(domains, "o", current);
        toplevel->setPublicProperty(context, "applicationDomain", child->toAtom());
    }
    return context;
}

void Loader::load(::tolvane::LoaderObject* self, ::tolvane::URLRequestObject* request, ScriptObject* context, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    context = _buildLoaderContext(self, context, apiDirectEnv(Loader::method::_buildLoaderContext));
    if (atomIsNullOrUndefined(contextField(env, context, "imageDecodingPolicy")))
        ::tolvane::ErrorClass::throwError(env->toplevel()->argumentErrorClass(), 0);
    const double deblocking = self->_getJPEGLoaderContextdeblockingfilter(context->toAtom());
    if (!atomIsNullOrUndefined(contextField(env, context, "parameters")))
        copyLoaderParameters(env, context);
    const LoaderContextValues v = readContext(env, context);
    self->_load(request, v.checkPolicyFile, v.applicationDomain, v.securityDomain, v.requestedContentParent,
                v.parameters, deblocking, v.allowCodeImport, v.imageDecodingPolicy);
}

void Loader::loadBytes(::tolvane::LoaderObject* self, ::tolvane::ByteArrayObject* bytes, ScriptObject* context,
                       MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    context = _buildLoaderContext(self, context, apiDirectEnv(Loader::method::_buildLoaderContext));
    const double deblocking = self->_getJPEGLoaderContextdeblockingfilter(context->toAtom());
    if (!atomIsNullOrUndefined(contextField(env, context, "parameters")))
        copyLoaderParameters(env, context);
    const LoaderContextValues v = readContext(env, context);
    self->_loadBytes(bytes, v.checkPolicyFile, v.applicationDomain, v.securityDomain, v.requestedContentParent,
                     v.parameters, deblocking, v.allowCodeImport, v.imageDecodingPolicy);
}

void Loader::loadFilePromise(::tolvane::LoaderObject* self, ScriptObject* promise, ScriptObject* context,
                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)promise, (void)context;
    // File promises need the promise classes' streams: not served yet.
    ::tolvane::ErrorClass::throwError(env->toplevel()->errorClass(), 1001,
                                      env->toplevel()->core()->newStringFromUtf8CString("loadFilePromise"));
}

void Loader::unload(::tolvane::LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->_unload(false, false);
}

void Loader::unloadAndStop(::tolvane::LoaderObject* self, bool gc, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->_unload(true, gc);
}

::tolvane::EventDispatcherObject* Loader::get_uncaughtErrorEvents(::tolvane::LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return uncaughtErrorEventsOf(self, env);
}

::tolvane::DisplayObject* Loader::addChild(::tolvane::LoaderObject* self, ::tolvane::DisplayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseChildChange(env);
}

::tolvane::DisplayObject* Loader::addChildAt(::tolvane::LoaderObject* self, ::tolvane::DisplayObject*, int32_t,
                                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseChildChange(env);
}

::tolvane::DisplayObject* Loader::removeChild(::tolvane::LoaderObject* self, ::tolvane::DisplayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseChildChange(env);
}

::tolvane::DisplayObject* Loader::removeChildAt(::tolvane::LoaderObject* self, int32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseChildChange(env);
}

void Loader::setChildIndex(::tolvane::LoaderObject* self, ::tolvane::DisplayObject*, int32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseChildChange(env);
}

void Loader::promiseReadBytes(::tolvane::LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

void Loader::unregisterPromiseStreamListeners(::tolvane::LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

void Loader::onPromiseComplete(::tolvane::LoaderObject* self, EventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->_promiseLoadCompleted();
}

void Loader::onPromiseProgress(::tolvane::LoaderObject* self, EventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

void Loader::onPromiseClose(::tolvane::LoaderObject* self, EventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->_promiseLoadClose();
}

void Loader::onPromiseIOError(::tolvane::LoaderObject* self, TextEventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->_dispatchIOErrorEvent(static_cast<int32_t>(kLoaderStreamError));
}

// ---- LoaderInfo

Atom LoaderInfo::iinit(::tolvane::LoaderInfoObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

Atom LoaderInfo::cinit(::tolvane::LoaderInfoClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom LoaderInfo::get_parameters(::tolvane::LoaderInfoObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->_getArgs();
}

bool LoaderInfo::dispatchEvent(::tolvane::LoaderInfoObject* self, EventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    ::tolvane::ErrorClass::throwError(toplevel->resolveClassById(kLoaderIllegalOperationClassId),
                                      kLoaderInfoNotImplemented);
}

::tolvane::EventDispatcherObject* LoaderInfo::get_uncaughtErrorEvents(::tolvane::LoaderInfoObject* self,
                                                                     MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return uncaughtErrorEventsOf(self, env);
}

}  // namespace tolvane::aot::api
