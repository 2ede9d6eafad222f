// Loader and LoaderInfo, compiled side: the loading context is normalised and
// its parameters copied before the private load natives run; a file promise's
// stream feeds the native load; the container's child-list changes are
// refused (2069); LoaderInfo refuses dispatchEvent (2118) and hands out its
// parameters and uncaught-error dispatcher.
#include "library/api/events/EventPattern.h"
#include "library/api/display/LateBoundMembers.h"

#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/system/ApplicationDomainObject.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/Traits.h"
#include "vm/values/errors/ErrorClass.h"

#include <initializer_list>
#include <vector>

namespace tolvane::aot::api {

namespace {

// Turns script-level load calls into native ones for Loader and LoaderInfo. The load methods
// complete the context, read the deblocking filter, copy the parameters, take one snapshot of the
// context and hand it all to a native call, in that order. A file promise goes further: its stream
// is opened and its bytes are pumped into the native load through one byte array, at once or from
// event handlers bound to the loader. The slots _ba, _stream, _iED and _isPromiseLoading carry
// that state between calls, and clearing _isPromiseLoading is what stops a pump under way.
constexpr uint32_t kLoaderStreamError = 2032;
// Serves twice: cinit publishes it as a class constant and loadFilePromise throws it for a null
// promise. It is declared unsigned, so the throw casts it to int32_t.
constexpr uint32_t kLoaderNullPointerError = 2007;
constexpr int32_t kLoaderNotImplemented = 2069;
constexpr int32_t kLoaderInfoNotImplemented = 2118;
constexpr int32_t kLoaderNullObject = 1009;
// The class ids here go to resolveClassById, while the kClassIndex values further down go to
// PoolObject::classAt through isOfApiClass. Keep the two kinds apart.
constexpr int32_t kLoaderIllegalOperationClassId = 0;
constexpr int32_t kLoaderUncaughtErrorEventsClassId = 351;
constexpr int32_t kLoaderApplicationDomainClassId = 32;

// Must not return: the child-list methods with a pointer result end in this call and have no
// return statement after it.
[[noreturn]] void refuseChildChange(MethodEnv* env)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    ::tolvane::ErrorClass::throwError(toplevel->resolveClassById(kLoaderIllegalOperationClassId),
                                      kLoaderNotImplemented);
}

// The context is handled as a plain ScriptObject and read by property name, so each value arrives
// as an untyped Atom that the caller has to test or convert.
Atom contextField(MethodEnv* env, ScriptObject* context, const char* name)
{
    return ::tolvane::PlayerToplevel::of(env->toplevel())->getPublicProperty(context, name);
}

// The loading context's values in the order the load natives take them.
struct LoaderContextValues {
    // readContext assigns all seven fields, so these initial values do not reach a native load
    // that is fed from its result.
    bool checkPolicyFile = false;
    ::tolvane::ApplicationDomainObject* applicationDomain = nullptr;
    ScriptObject* securityDomain = nullptr;
    ::tolvane::ContainerObject* requestedContentParent = nullptr;
    // Kept as an Atom because it may be null or undefined. When the context has parameters this is
    // the copy, since the load methods call copyLoaderParameters before readContext.
    Atom parameters = kNullObjectAtom;
    bool allowCodeImport = true;
    // Null when the context names no policy. load refuses that case beforehand, loadBytes passes
    // the null on, and the file-promise start does not take the value at all.
    String* imageDecodingPolicy = nullptr;
};

// Anything that is not a non-null object gives nullptr. The static_cast does not test the class,
// so T has to match what the property read really holds.
template <class T>
T* objectOrNull(Atom value)
{
    return isNonNullObject(value) ? static_cast<T*>(atomToObject(value)) : nullptr;
}

// Takes a snapshot: a change made to the context afterwards does not reach the native call. The
// context must not be null, which _buildLoaderContext sees to before the load methods come here.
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
    // Tested before the conversion so that an absent policy stays a null String* instead of being
    // converted to text.
    values.imageDecodingPolicy = atomIsNullOrUndefined(policy) ? nullptr : core->atomToString(policy);
    return values;
}

// A new plain object holding, under each enumerable name of the source (in
// its enumeration order, the name as a String), the source's value: a
// shallow copy; empty for a source that is no object.
ScriptObject* shallowParameterCopy(MethodEnv* env, Atom from)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    ScriptObject* copy = toplevel->objectClass->newScriptObjectInstance();
    if (isNonNullObject(from)) {
        ScriptObject* source = atomToObject(from);
        // Passing 0 starts the enumeration and a result of 0 ends it, so valid indexes begin at 1.
        // Only the copy is written inside the loop; the source is not changed while it is being
        // walked.
        for (int32_t index = source->nextNameIndex(0); index > 0; index = source->nextNameIndex(index)) {
            const Atom name = source->nextName(index);
            // The original name atom reads the source, and its String form becomes the key in the
            // copy. If the enumeration yields the number 7, the value is read with 7 and stored
            // under "7".
            String* key = atomIsNullOrUndefined(name) ? nullptr : env->toplevel()->core()->atomToString(name);
            if (!key)
                continue;
            // Only the value's atom is carried over, so an object nested in the parameters is
            // shared by the source and the copy.
            copy->setAtomProperty(env->toplevel()->core()->internString(key)->toAtom(), source->getAtomProperty(name));
        }
    }
    return copy;
}

// The context's parameters replaced by a shallow copy (TypeError 1009 for a
// null context).
void copyLoaderParameters(MethodEnv* env, ScriptObject* context)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    // Has to precede the contextField call, which needs an object. cloneParams passes its script
    // argument straight here, while the load methods arrive with a context already built.
    if (!context)
        toplevel->throwTypeError(kLoaderNullObject);
    ScriptObject* copy = shallowParameterCopy(env, contextField(env, context, "parameters"));
    // Writes into the caller's own context object: after a load the caller finds the copy there,
    // and a second load with the same context copies that copy again.
    toplevel->setPublicProperty(context, "parameters", copy->toAtom());
}

// The stored uncaught-error dispatcher of a Loader or LoaderInfo, made and
// stored on the first read.
template <class Owner>
::tolvane::EventDispatcherObject* uncaughtErrorEventsOf(Owner* owner, MethodEnv* env)
{
    // The stored dispatcher is returned as it is, so listeners added through one read are still
    // there on the next. Owner can be any class with this getter and the matching setter.
    if (::tolvane::EventDispatcherObject* stored = owner->_getUncaughtErrorEvents())
        return stored;
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    auto* made = static_cast<::tolvane::EventDispatcherObject*>(
        toplevel->constructWithSignature(toplevel->resolveClassById(kLoaderUncaughtErrorEventsClassId), ""));
    // Without this store each read would construct another dispatcher, and listeners put on an
    // earlier one would not be found on the later one.
    owner->_setUncaughtErrorEvents(made);
    return made;
}

}  // namespace

Atom Loader::iinit(::tolvane::LoaderObject* self, MethodEnv* env)
{
    // The compiled members here open with this pair: the frame lives until the body ends, and self
    // is checked before anything uses it.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObjectContainer::iinit(self, apiDirectEnv(DisplayObjectContainer::kIinit));
    return kUndefinedAtom;
}

// Fills the class's constant slots from the same values that the error paths use, so the numbers
// content compares against match the ones it is sent.
Atom Loader::cinit(::tolvane::LoaderClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->slots.kStreamError = kLoaderStreamError;
    self->slots.kNullPointerError = kLoaderNullPointerError;
    return kUndefinedAtom;
}

// Changes the given context in place and returns nothing. Null parameters become an empty object
// here, whereas the load methods test first and leave null as null.
void Loader::cloneParams(::tolvane::LoaderClass* self, ScriptObject* context, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    copyLoaderParameters(env, context);
}

// Returns the given context, or a new one when it is null, with applicationDomain filled in. A
// context from the caller is completed in place, so the domain chosen here stays on that object.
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
        // The signature has one letter for each argument: b for the false and o for each object.
        // The null pointers are cast to give them the type that o stands for.
        context = toplevel->constructWithSignature(static_cast<ClassClosure*>(atomToObject(cls)), "boo", false,
                                                   static_cast<ScriptObject*>(nullptr),
                                                   static_cast<ScriptObject*>(nullptr));
    }
    // Applies to new and caller-supplied contexts alike; a domain the caller has set is kept.
    if (atomIsNullOrUndefined(contextField(env, context, "applicationDomain"))) {
        ScriptObject* current = domains->get_currentDomain();
        // The default is a fresh domain constructed from the current one. Two loads that both pass
        // a null context get two domains, while two loads sharing one context object share the
        // domain stored by the first.
        ScriptObject* child = toplevel->constructWithSignature(domains, "o", current);
        toplevel->setPublicProperty(context, "applicationDomain", child->toAtom());
    }
    return context;
}

void Loader::load(::tolvane::LoaderObject* self, ::tolvane::URLRequestObject* request, ScriptObject* context, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The callee opens a CompiledFrame on the env it receives, so it is given its own from
    // apiDirectEnv and not this method's env.
    context = _buildLoaderContext(self, context, apiDirectEnv(Loader::method::_buildLoaderContext));
    // Stands before the parameter copy, so a refused load leaves the caller's parameters as they
    // were, although applicationDomain may already have been filled in.
    if (atomIsNullOrUndefined(contextField(env, context, "imageDecodingPolicy")))
        ::tolvane::ErrorClass::throwError(env->toplevel()->argumentErrorClass(), 0);
    const double deblocking = self->_getJPEGLoaderContextdeblockingfilter(context->toAtom());
    // Without this test null parameters would turn into an empty object. The copy must come before
    // readContext, or the native load would receive the caller's own parameters object.
    if (!atomIsNullOrUndefined(contextField(env, context, "parameters")))
        copyLoaderParameters(env, context);
    const LoaderContextValues v = readContext(env, context);
    self->_load(request, v.checkPolicyFile, v.applicationDomain, v.securityDomain, v.requestedContentParent,
                v.parameters, deblocking, v.allowCodeImport, v.imageDecodingPolicy);
}

// Follows the same steps as load for data already in memory, but without the imageDecodingPolicy
// test: a null policy reaches the native call as a null String*.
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

namespace {

// A promise's data reaches the load in steps of this many bytes.
constexpr uint32_t kPromiseChunkBytes = 200000;
constexpr uint32_t kLoaderIEventDispatcherIndex = IEventDispatcher::kClassIndex;
constexpr uint32_t kLoaderIFilePromiseIndex = IFilePromise::kClassIndex;

// The five listeners a Loader puts on an asynchronous promise, in order.
struct PromiseListener {
    const char* type;
    // A method index and not a function pointer, because boundBlockMethod finds the method through
    // AbcEnv::getMethod.
    uint32_t method;
};
// progress and socketData share one handler. Adding and removing both walk this table, so an entry
// changed here stays matched on both sides.
constexpr PromiseListener kPromiseListeners[] = {
    {"complete", Loader::method::onPromiseComplete}, {"progress", Loader::method::onPromiseProgress},
    {"socketData", Loader::method::onPromiseProgress}, {"close", Loader::method::onPromiseClose},
    {"ioError", Loader::method::onPromiseIOError},
};

// Adds (or removes) the five promise listeners, each bound to the loader,
// on the dispatcher: a null one raises TypeError 1009 at the first.
void changePromiseListeners(::tolvane::LoaderObject* self, MethodEnv* env, Atom dispatcher, bool add)
{
    AvmCore* core = env->toplevel()->core();
    for (const PromiseListener& listener : kPromiseListeners) {
        // A new closure is made on every call. Removal still works because closures of the same
        // method and receiver count as one listener.
        const Atom bound = boundBlockMethod(env, listener.method, self);
        const Atom type = core->internConstantCString(listener.type)->toAtom();
        // The capture flag is false in both calls and must stay equal, or the removal would not
        // match. The last argument of the add asks for a strong reference, so the listeners stay
        // until they are removed.
        if (add)
            callPublicMember(env, dispatcher, "addEventListener",
                             {type, bound, kFalseAtom, core->intToAtom(0), kFalseAtom});
        else
            callPublicMember(env, dispatcher, "removeEventListener", {type, bound, kFalseAtom});
    }
}

// Read afresh from the slot at each test, because script run between two chunks can call unload
// and clear it.
bool promiseLoading(::tolvane::LoaderObject* self, MethodEnv* env)
{
    return booleanSlot(env, self, Loader::slot::_isPromiseLoading);
}

void setPromiseLoading(::tolvane::LoaderObject* self, bool loading)
{
    storeSlot(self, Loader::slot::_isPromiseLoading, loading ? kTrueAtom : kFalseAtom);
}

}  // namespace

// The native load is started before the promise is opened, so a stream that does not open is
// reported as an event on a load already begun. The null test comes after the context is
// completed, so even a refused call may have set the context's applicationDomain.
void Loader::loadFilePromise(::tolvane::LoaderObject* self, ScriptObject* promise, ScriptObject* context,
                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = env->toplevel()->core();
    // The loader context completed with its defaults; the JPEG deblocking
    // filter read from it.
    context = _buildLoaderContext(self, context, apiDirectEnv(Loader::method::_buildLoaderContext));
    const double deblocking = self->_getJPEGLoaderContextdeblockingfilter(context->toAtom());
    // A null promise is refused.
    if (!promise)
        ::tolvane::ErrorClass::throwError(env->toplevel()->argumentErrorClass(),
                                          static_cast<int32_t>(kLoaderNullPointerError),
                                          core->newStringFromUtf8CString("promise"));
    // The context's parameters, when it has any, are copied.
    if (!atomIsNullOrUndefined(contextField(env, context, "parameters")))
        copyLoaderParameters(env, context);
    // The load starts with the context's settings.
    const LoaderContextValues v = readContext(env, context);
    self->_loadFilePromiseStart(v.checkPolicyFile, v.applicationDomain, v.securityDomain, v.requestedContentParent,
                                v.parameters, deblocking, v.allowCodeImport);
    // A fresh byte array collects what the promise delivers.
    ClassClosure* byteArrays = env->toplevel()->byteArrayClass();
    // Element 0 is the receiver's place, here the class itself. The count of 0 passed to construct
    // leaves it out.
    Atom none[1] = {byteArrays->toAtom()};
    // Stored before the listeners go on, because promiseReadBytes takes its buffer from this slot.
    storeSlot(self, Loader::slot::_ba, byteArrays->construct(0, none));
    // An asynchronous promise is listened to when it dispatches events.
    if (core->atomToBoolean(readPublicMember(env, promise->toAtom(), "isAsync"))) {
        // An asynchronous promise that is no IEventDispatcher gives a null dispatcher, and adding
        // the first listener then raises the TypeError.
        const Atom dispatcher = isOfApiClass(env, promise->toAtom(), kLoaderIEventDispatcherIndex)
                                    ? promise->toAtom()
                                    : kNullObjectAtom;
        storeSlot(self, Loader::slot::_iED, dispatcher);
        // Listeners go on before open is called, so events the promise sends while opening are
        // heard.
        changePromiseListeners(self, env, dispatcher, true);
    }
    // The promise's stream; one that does not open ends the load with an
    // IO error.
    storeSlot(self, Loader::slot::_stream, callPublicMember(env, promise->toAtom(), "open", {}));
    if (!self->slots._stream) {
        // Done before the error is reported, so that later events of the promise no longer reach
        // this loader.
        unregisterPromiseStreamListeners(self, apiDirectEnv(Loader::method::unregisterPromiseStreamListeners));
        self->_dispatchIOErrorEvent(static_cast<int32_t>(kLoaderStreamError));
        return;
    }
    // The load is in progress.
    setPromiseLoading(self, true);
    // A synchronous promise is read whole at once, and the load completes.
    if (!core->atomToBoolean(readPublicMember(env, promise->toAtom(), "isAsync"))) {
        // Needs the loading flag set just before, as promiseReadBytes moves nothing while it is
        // false. The flag is tested again afterwards because the stream's own code runs in between
        // and may have unloaded the loader.
        promiseReadBytes(self, apiDirectEnv(Loader::method::promiseReadBytes));
        if (promiseLoading(self, env))
            self->_promiseLoadCompleted();
    }
}

void Loader::unload(::tolvane::LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Cleared first: a read loop still on the stack stops before its next chunk, and a late
    // progress event moves no bytes.
    setPromiseLoading(self, false);
    if (ScriptObject* dispatcher = self->slots._iED) {
        // The promise keeps being asked to close, by every later unload too.
        const Atom promise = isOfApiClass(env, dispatcher->toAtom(), kLoaderIFilePromiseIndex)
                                 ? dispatcher->toAtom()
                                 : kNullObjectAtom;
        // Listeners come off before close is called, so a close event sent in answer does not run
        // onPromiseClose during the unload.
        unregisterPromiseStreamListeners(self, apiDirectEnv(Loader::method::unregisterPromiseStreamListeners));
        callPublicMember(env, promise, "close", {});
    }
    self->_unload(false, false);
}

// Uses the same native as unload, with true and the caller's gc flag in place of two false values.
// The promise handling belongs to unload alone.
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
    // The receiver check comes before the refusal, so a null receiver gets its own error and not
    // 2069. The child is unnamed because it is not looked at.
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

// Moves what the stream holds into the native load, chunk by chunk. With 450000 bytes available
// and a stream that counts down as it is read, the loop hands over 200000 twice and the last step
// hands over 50000.
void Loader::promiseReadBytes(::tolvane::LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ScriptObject* stream = self->slots._stream;
    // A listener can fire before open has returned a stream; there is nothing to read then.
    if (!stream)
        return;
    AvmCore* core = env->toplevel()->core();
    const auto available = [&] {
        // Asked of the stream again at each use, since a read lowers the number and an
        // asynchronous stream may have received more.
        return static_cast<uint32_t>(core->atomToNumber(readPublicMember(env, stream->toAtom(), "bytesAvailable")));
    };
    // Each read starts at offset 0 of the buffer that the native load has
    // just emptied.
    const auto handOver = [&](uint32_t count) {
        ::tolvane::ByteArrayObject* buffer = self->slots._ba;
        callPublicMember(env, stream->toAtom(), "readBytes",
                         {buffer ? buffer->toAtom() : kNullObjectAtom, core->uintToAtom(0), core->uintToAtom(count)});
        self->_promiseLoadProgress(self->slots._ba);
    };
    while (available() > kPromiseChunkBytes && promiseLoading(self, env))
        handOver(kPromiseChunkBytes);
    // Also the only hand-over when 200000 bytes or fewer are waiting. The flag is tested again
    // because the loop ends as well when it is cleared.
    if (promiseLoading(self, env))
        handOver(available());
}

// Leaves _iED in place, so unload can still find the promise afterwards. Does nothing when no
// dispatcher was stored.
void Loader::unregisterPromiseStreamListeners(::tolvane::LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (ScriptObject* dispatcher = self->slots._iED)
        changePromiseListeners(self, env, dispatcher->toAtom(), false);
}

void Loader::onPromiseComplete(::tolvane::LoaderObject* self, EventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    unregisterPromiseStreamListeners(self, apiDirectEnv(Loader::method::unregisterPromiseStreamListeners));
    if (promiseLoading(self, env)) {
        // Takes the bytes that arrived since the last progress event, before the native load is
        // told that it is complete.
        promiseReadBytes(self, apiDirectEnv(Loader::method::promiseReadBytes));
        self->_promiseLoadCompleted();
    }
    // Cleared last, because promiseReadBytes would move nothing if the flag were already false.
    setPromiseLoading(self, false);
}

// Handles both progress and socketData. The event's own numbers are ignored; the stream is asked
// how much there is.
void Loader::onPromiseProgress(::tolvane::LoaderObject* self, EventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    promiseReadBytes(self, apiDirectEnv(Loader::method::promiseReadBytes));
}

// Unlike onPromiseComplete, does not read what the stream still holds: the flag is cleared and the
// native load is told of the close.
void Loader::onPromiseClose(::tolvane::LoaderObject* self, EventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    unregisterPromiseStreamListeners(self, apiDirectEnv(Loader::method::unregisterPromiseStreamListeners));
    setPromiseLoading(self, false);
    self->_promiseLoadClose();
}

void Loader::onPromiseIOError(::tolvane::LoaderObject* self, TextEventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    unregisterPromiseStreamListeners(self, apiDirectEnv(Loader::method::unregisterPromiseStreamListeners));
    setPromiseLoading(self, false);
    // A null event raises TypeError 1009 here, by which time the listeners are off and the flag is
    // cleared.
    const Atom errorId = readPublicMember(env, event ? event->toAtom() : kNullObjectAtom, "errorID");
    self->_dispatchIOErrorEvent(env->toplevel()->core()->atomToInt32(errorId));
}

// ---- LoaderInfo

Atom LoaderInfo::iinit(::tolvane::LoaderInfoObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The null argument is the dispatch target: the LoaderInfo dispatches on its own behalf.
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

Atom LoaderInfo::cinit(::tolvane::LoaderInfoClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// Gives an empty object and not null when there are no arguments, because shallowParameterCopy
// creates its result before looking at the source.
Atom LoaderInfo::get_parameters(::tolvane::LoaderInfoObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Each read is a copy of its own: changing it changes neither another
    // read nor the loader's arguments.
    return shallowParameterCopy(env, self->_getArgs())->toAtom();
}

// Refuses whatever the event is, without looking at it. There is no return statement because
// throwError does not come back.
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
    // The helper holds no state of its own, so whether a Loader and its LoaderInfo share one
    // dispatcher is decided by their native accessors.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return uncaughtErrorEventsOf(self, env);
}

}  // namespace tolvane::aot::api
