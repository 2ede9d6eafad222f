/*
 * Carries calls and values between a script object and its classic core object. Until
 * createCoreObject or setCoreRCObject supplies that object, invoke and setCoreProperty do nothing.
 * An invoke converts the script arguments, pushes them on the player's argument stack, runs a
 * classic function chosen by class id and selector, then pops one result and converts it back.
 * Traffic the other way, through dispatchNetStatus and callClientMethod, runs script inside
 * exception frames and reports a failure as false. One table of installed dispatchers, shared by
 * all instances, takes precedence over the classic native table.
 */
#include "api/net/AvmBridgeObject.h"

#include "api/net/AvmBridgeClassic.h"

#include "api/net/ClassicValueBridge.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/ClassicNativeTable.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityScopes.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayObject.h"

#include <map>

namespace tolvane {

namespace {

// Built on first use, so an installation made during static initialization finds the table ready.
// Entries are keyed by class id alone: one entry serves all bridge objects with that id.
std::map<int32_t, ClassicNativeHandler>& installedDispatchers()
{
    static std::map<int32_t, ClassicNativeHandler> table;
    return table;
}

}  // namespace

AvmBridgeObject::AvmBridgeObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    m_coreObject = nullptr;
    ScriptPlayer* movie = PlayerToplevel::of(toplevel())->getActiveScriptPlayer();
    if (movie) {
        // Ties the object to the movie active at construction, whichever movie is active in later
        // calls. The reference added here is paired with the release in the destructor; without a
        // movie the handle stays null.
        m_playerHandle = movie->getHandle();
        m_playerHandle->addRef();
    }
}

AvmBridgeObject::~AvmBridgeObject()
{
    ScriptPlayerHandle::release(m_playerHandle);
    m_playerHandle = nullptr;
    m_coreObject = nullptr;
}

CorePlayer* AvmBridgeObject::corePlayer() const
{
    return PlayerAvmCore::of(core())->corePlayer();
}

// ---- The core dispatchers

ClassicNativeHandler AvmBridgeObject::coreDispatcher(int32_t nativeClassId)
{
    auto installed = installedDispatchers().find(nativeClassId);
    if (installed != installedDispatchers().end())
        return installed->second;
    // Reached only when nothing is installed for the id. The first row with the id wins, so a
    // later duplicate would have no effect.
    for (const ClassicNativeEntry& entry : classicNativeTable()) {
        if (static_cast<int32_t>(entry.classId) == nativeClassId)
            return entry.handler;
    }
    return nullptr;
}

// Null erases the entry instead of being stored, because coreDispatcher returns whatever entry it
// finds: a stored null would hide the table's row. A change also reaches existing objects, since
// invokeCore looks the dispatcher up at each call.
void AvmBridgeObject::installCoreDispatcher(int32_t nativeClassId, ClassicNativeHandler dispatcher)
{
    if (dispatcher)
        installedDispatchers()[nativeClassId] = dispatcher;
    else
        installedDispatchers().erase(nativeClassId);
}

// ---- Values

::ScriptAtom AvmBridgeObject::toScriptAtom(Atom value)
{
    ::ScriptAtom out = ::ScriptAtom::undefined();
    // The table lives for one call. An object met twice inside one value gives one copy, but the
    // same object passed as two arguments gives two.
    if (!m_convertWithTable) {
        atomToScriptAtom(&out, toplevel(), value, nullptr);
        return out;
    }
    ClassicConversionTable table;
    atomToScriptAtom(&out, toplevel(), value, &table);
    return out;
}

void AvmBridgeObject::setCoreProperty(const char* name, Atom value)
{
    CorePlayer* player = corePlayer();
    ::ScriptObject* object = classicCoreObject(this);
    if (!player || !object)
        return;
    SecurityContextScope scope(*player);
    // Entered before the conversion, so that converting and storing both run under the active
    // script's context.
    scope.enter(PlayerToplevel::of(toplevel())->getActiveSecurityContext());
    const ::ScriptAtom converted = toScriptAtom(value);
    object->setVariableByCString(name, converted, 0);
}

void AvmBridgeObject::pushArguments(CorePlayer* player, const Atom* argv, int32_t argc, const ::ScriptAtom* prepared)
{
    // Pushing from the end leaves argument 0 on top: with argc 3 the order is argv[2], argv[1],
    // argv[0]. With argc 0 nothing is pushed, not even a prepared value.
    for (int32_t i = argc - 1; i >= 0; --i) {
        // Only the last position can take the prepared value, and argv[argc - 1] is then not read.
        if (i == argc - 1 && prepared && !prepared->isUndefined()) {
            player->argumentStack().push(*prepared);
            continue;
        }
        player->argumentStack().push(toScriptAtom(argv[i]));
    }
}

void AvmBridgeObject::createCoreObject(const char* constructorName, int32_t nativeClassId, const Atom* argv,
                                       int32_t argc, const char* holderName)
{
    // Set before the player is checked, so the id is kept even when no core object can be made.
    m_nativeClassId = nativeClassId;
    CorePlayer* player = corePlayer();
    if (!player)
        return;
    SecurityContextScope scope(*player);
    scope.enter(PlayerToplevel::of(toplevel())->getActiveSecurityContext());
    // The arguments are on the stack before the constructor is looked up, so each path from here
    // has to use up exactly argc entries.
    pushArguments(player, argv, argc, nullptr);

    ::ScriptObject* holder = player->getGlobalObject(true);
    // A holder name that is missing or names no object leaves the global object in place, and the
    // constructor is then looked up there.
    if (holder && holderName) {
        ::ScriptAtom named = ::ScriptAtom::undefined();
        player->getMember(holder, player->internName(holderName), &named, false);
        if (::ScriptObject* object = named.isObject() ? named.toScriptObject() : nullptr)
            holder = object;
    }
    // A construction runs the constructor on a new object whose prototype
    // link is the constructor's "prototype"; the constructor answers it.
    ::ScriptAtom constructor = ::ScriptAtom::undefined();
    if (holder)
        player->getMember(holder, player->internName(constructorName), &constructor, false);
    ::ScriptObject* function = constructor.toScriptObject();
    // No call will take the pushed arguments, so they are popped one by one to restore the stack.
    // A core object from an earlier call is dropped too.
    if (!function) {
        for (int32_t i = 0; i < argc; ++i)
            player->popResult();
        m_coreObject = nullptr;
        return;
    }
    RCScriptAtom made;
    made.setNewObject(player);
    ::ScriptObject* object = made.atom().toScriptObject();
    if (object) {
        ::ScriptAtom prototype = ::ScriptAtom::undefined();
        // Linked before the call, so the constructor already sees inherited members on its
        // receiver. A "prototype" that is not an object is ignored.
        player->getMember(function, player->internName("prototype"), &prototype, false);
        if (prototype.isObject())
            object->setProto(prototype, 0);
    }
    player->callFunctionAndRunActions(object, ::ScriptAtom::undefined(), function, argc, true);
    // The constructor's answer decides, not the object made above: if it answers a primitive, the
    // bridge has no core object.
    const ::ScriptAtom result = player->popResult();
    m_coreObject = result.isObject() ? result.toScriptObject() : nullptr;
}

// ---- Calls of the core

::ScriptAtom AvmBridgeObject::callCoreNative(CorePlayer* player, ClassicNativeHandler dispatcher,
                                             Krgc::RCObject* core, int32_t selector, ::ScriptAtom* argv, int32_t argc)
{
    ::ScriptObject* coreObject = static_cast<::ScriptObject*>(core);
    // A null core object is allowed: the handler then runs without a timeline and with an
    // undefined this value.
    if (!player || !dispatcher)
        return ::ScriptAtom::undefined();
    SecurityContextScope scope(*player, coreObject);
    ClassicNativeCall call{};
    call.player = player;
    call.thread = coreObject ? coreObject->getTimeline() : nullptr;
    // A negative count is taken as no arguments. Unlike invokeCore, this path hands argv over in
    // the record and leaves the argument stack alone.
    call.argc = static_cast<uint32_t>(argc < 0 ? 0 : argc);
    call.argv = argv;
    call.isConstructor = 0;
    call.result = ::ScriptAtom::undefined();
    call.thisAtom = coreObject ? ::ScriptAtom::object(coreObject) : ::ScriptAtom::undefined();
    // Going through uint32_t first keeps a negative selector from being sign-extended in a wider
    // methodIndex: -1 becomes 4294967295.
    call.methodIndex = static_cast<uintptr_t>(static_cast<uint32_t>(selector));
    dispatcher(&call);
    return call.result;
}

Atom AvmBridgeObject::invokeCore(uint32_t selector, const Atom* argv, uint32_t argc, const ::ScriptAtom* prepared)
{
    CorePlayer* player = corePlayer();
    ::ScriptObject* object = classicCoreObject(this);
    if (!player || !object)
        return kUndefinedAtom;
    // The scope is built from the core object, whereas setCoreProperty and createCoreObject enter
    // the active script's context.
    SecurityContextScope scope(*player, object);

    RCScriptAtom function;
    // A new function object is made for each call, so replacing its handler below affects this
    // call and leaves the table as it is.
    player->newNativeFunction(static_cast<uint32_t>(m_nativeClassId), selector, false, &function);
    ::ScriptObject* callee = function.atom().toScriptObject();
    if (callee) {
        // A dispatcher installed for the class answers in place of the
        // table's row.
        auto installed = installedDispatchers().find(m_nativeClassId);
        if (installed != installedDispatchers().end())
            callee->setNativeFunction(installed->second);
    }
    const int32_t count = static_cast<int32_t>(argc);
    pushArguments(player, argv, count, prepared);
    // The arguments are already pushed, so they must come off again; left there, they would be
    // mistaken for values of a later call.
    if (!callee) {
        for (int32_t i = 0; i < count; ++i)
            player->popResult();
        return kUndefinedAtom;
    }
    player->callFunctionAndRunActions(object, ::ScriptAtom::undefined(), callee, count, false);
    const ::ScriptAtom result = player->popResult();
    return scriptAtomToAtom(toplevel(), result);
}

Atom AvmBridgeObject::invoke(uint32_t selector, const Atom* argv, uint32_t argc)
{
    return invokeCore(selector, argv, argc, nullptr);
}

Atom AvmBridgeObject::invokeWithPreparedArgument(uint32_t selector, const Atom* argv, uint32_t argc,
                                                 const ::ScriptAtom* prepared)
{
    return invokeCore(selector, argv, argc, prepared);
}

Atom AvmBridgeObject::invokeWithArgsArray(uint32_t selector, ArrayObject* args)
{
    const uint32_t length = args ? args->getLength() : 0;
    // The area has to outlive the invoke, because argv points into its slots. A null array becomes
    // a call with no arguments.
    ArgumentArea area(toplevel(), ArgumentArea::slotBytes(length));
    Atom* argv = reinterpret_cast<Atom*>(area.slots());
    for (uint32_t i = 0; i < length; ++i)
        argv[i] = args->getUintProperty(i);
    return invoke(selector, argv, length);
}

// ---- Status and client calls

bool AvmBridgeObject::dispatchNetStatus(const char* code, const char* level, const char* description,
                                        const char* details, const ::ScriptAtom* info, const char* const* extraNames,
                                        const Atom* extraValues, bool cancelable)
{
    PlayerAvmCore* c = PlayerAvmCore::of(core());
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    bool result = false;
    ExceptionFrame frame;
    // Building the info object and running listeners can both throw, so both happen inside the
    // frame.
    frame.run(
        c,
        [&] {
            frame.catchAction = ExceptionFrame::kCatch;
            ScriptObject* infoObject = nullptr;
            // A given info replaces the whole object: code, level, the extras and the texts are
            // then not read. If it does not convert to an object, the event is still raised, with
            // a null info object.
            if (info) {
                const Atom converted = scriptAtomToAtom(top, *info);
                infoObject = isNonNullObject(converted) ? atomToObject(converted) : nullptr;
            } else {
                infoObject = top->objectClass->newScriptObjectInstance();
                auto text = [&](const char* t) { return c->newStringFromUtf8CString(t)->toAtom(); };
                top->setPublicProperty(infoObject, "code", text(code));
                top->setPublicProperty(infoObject, "level", text(level));
                // The names end at a null pointer and the values run parallel to them: {"a", "b",
                // nullptr} reads extraValues[0] and extraValues[1]. Extras are stored after code
                // and level, so an extra named "code" replaces the code.
                for (int32_t i = 0; extraNames && extraNames[i]; ++i)
                    top->setPublicProperty(infoObject, extraNames[i], extraValues[i]);
                if (description)
                    top->setPublicProperty(infoObject, "description", text(description));
                if (details)
                    top->setPublicProperty(infoObject, "details", text(details));
            }
            result = dispatchNetStatusEvent(c->internConstantCString("netStatus"), false, cancelable, infoObject);
        },
        [&](Exception* thrown) {
            c->reportUncaughtError(thrown, top);
            result = false;
        });
    return result;
}

bool AvmBridgeObject::callClientMethod(const char* methodName, const ::ScriptAtom* argv, int32_t argc,
                                       AvmBridgeObject* target, ::ScriptAtom* result)
{
    // callMethodOf still runs on this object, so a failure raises the error event here even when
    // the method belongs to another target.
    ScriptObject* receiver = target ? static_cast<ScriptObject*>(target) : this;
    return callMethodOf(receiver, methodName, argv, argc, result);
}

bool AvmBridgeObject::callMethodOf(ScriptObject* receiver, const char* methodName, const ::ScriptAtom* argv,
                                   int32_t argc, ::ScriptAtom* result)
{
    // Cleared first, so a false return leaves undefined in the slot.
    if (result)
        *result = ::ScriptAtom::undefined();
    PlayerAvmCore* c = PlayerAvmCore::of(core());
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    bool called = false;
    ExceptionFrame frame;
    frame.run(
        c,
        [&] {
            frame.catchAction = ExceptionFrame::kCatch;
            // A name the receiver lacks (a sealed object included) reads as
            // undefined: nothing to call, and no error.
            const Multiname name = top->publicNameOn(receiver, methodName);
            if (!top->hasProperty(receiver->toAtom(), &name, receiver->vtable))
                return;
            const Atom method = top->getProperty(receiver->toAtom(), &name, receiver->vtable);
            // A property that exists but is undefined ends as quietly as a missing one. Null is
            // not undefined: it goes on to the type error below.
            if (method == kUndefinedAtom)
                return;
            const int32_t count = argc < 0 ? 0 : argc;
            // Slot 0 holds the receiver, which count leaves out: three arguments need four slots.
            ArgumentArea area(top, ArgumentArea::slotBytes(uint64_t{uint32_t(count)} + 1));
            Atom* args = reinterpret_cast<Atom*>(area.slots());
            args[0] = receiver->toAtom();
            for (int32_t i = 0; i < count; ++i)
                args[i + 1] = scriptAtomToAtom(top, argv[i]);
            // Thrown inside the frame, so it ends in the handler below as an "asyncError" and does
            // not reach the caller.
            if (!isNonNullObject(method))
                top->throwTypeErrorWithName(kNotAFunctionError, "value");
            const Atom answer = atomToObject(method)->call(count, args);
            if (result)
                *result = toScriptAtom(answer);
            // Set last, so a throw while the answer is being converted also counts as a failed
            // call.
            called = true;
        },
        [&](Exception* thrown) {
            dispatchAsyncErrorEvent(c->internConstantCString("asyncError"), false, false, kCallbackFailedError,
                                    methodName, thrown);
            called = false;
        });
    return called;
}

}  // namespace tolvane
