// The compiled members of NativeApplication: the singleton getter with its
// sandbox check; the replay of "invoke" and "browserInvoke" events to
// listeners that register after they were dispatched (each registration
// gets, once and from a zero-delay Timer, every such event dispatched
// before it); the key equivalents of the menus ahead of other key handlers;
// user-presence detection on a polling Timer; one "networkChange" event
// 2000 ms after the last of a burst of notices; window activation; and the
// default-application queries over the descriptor's file types.
#include "library/api/events/EventPattern.h"

#include "api/desktop/ApplicationObject.h"
#include "api/events/TimerObject.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/compiled/CompiledCreation.h"
#include "vm/core/Exception.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ScopeChain.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <climits>
#include <cmath>
#include <initializer_list>

namespace tolvane::aot::api {

namespace {

// Each nested function has its own cell, handed by address to builtin::newClosure whenever a
// closure over that function is made. Both start out null, as file-level variables do.
Traits* replayQueuedEventsCell;
Traits* networkChangeSettledCell;

constexpr int32_t kTimerClassId = 368;
constexpr int32_t kEventDispatcherClassId = 259;
// Thresholds are in whole seconds and both bounds are allowed: set_idleThreshold takes 5 and
// 86400, while 4 and 86401 end in ArgumentError 2004.
constexpr int32_t kMinimumIdleThreshold = 5;
constexpr int32_t kMaximumIdleThreshold = 86400;
constexpr int32_t kDefaultIdleThreshold = 300;
// Used as the timer's delay only while the user is idle, so that a return is noticed within about
// half a second. While the user is present the timer sleeps until the threshold could first be
// reached.
constexpr int32_t kIdlePollMs = 500;
constexpr double kNetworkChangeDelayMs = 2000;

// The slots of addEventListener's activation, in declared order.
enum ReplaySlot : uint32_t {
    // addEventListener stores by these indexes and replayQueuedEvents reads by them, so the two
    // ends agree only through this enum. The order must also stay that of the activation's own
    // slots, 0 to 6.
    kReplayTimer = 0,
    kReplayEvents,
    kReplayType,
    kReplayListener,
    kReplayUseCapture,
    kReplayPriority,
    kReplayUseWeakReference,
};

bool typeIsOneOf(MethodEnv* env, String* type, std::initializer_list<const char*> names)
{
    // A null type matches no name, so callers can pass a type straight from script without a test
    // of their own.
    if (!type)
        return false;
    AvmCore* core = coreOf(env);
    // Interning gives one String for each content, which is why comparing pointers below is
    // enough. Both sides have to be interned; a plain type string with the same letters could be a
    // different object. The comparison is case-sensitive.
    String* interned = core->internString(type);
    for (const char* name : names)
        if (interned == core->internConstantCString(name))
            return true;
    return false;
}

// The timer comes back stopped and without listeners, so the caller can wire it up first. A
// repeatCount of 0 makes it fire until it is stopped, 1 makes it fire once.
ScriptObject* newTimer(MethodEnv* env, double delay, int32_t repeatCount)
{
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    return top->constructWithSignature(top->resolveClassById(kTimerClassId), "ni", delay, repeatCount);
}

void startTimer(MethodEnv* env, ScriptObject* timer)
{
    PlayerToplevel::of(env->toplevel())->callMethodWithSignature(timer, "start", "");
}

void listenForTimer(MethodEnv* env, ScriptObject* timer, ScriptObject* listener)
{
    // The last argument asks for a strong reference: the closures passed here are often held by
    // nothing else, and a weak one could be collected before the timer fires.
    static_cast<::tolvane::EventDispatcherObject*>(timer)->addEventListener(
        coreOf(env)->internConstantCString("timer"), listener, false, 0, false);
}

// The event's type, read through its getter.
String* eventType(MethodEnv* env, ScriptObject* event)
{
    // Going through the property lets a subclass's own getter answer. A value that is no string
    // becomes null, which typeIsOneOf treats as no match.
    const Atom type = propertyOf(env, event, "type");
    return isStringAtom(type) ? coreOf(env)->atomToString(type) : nullptr;
}

// Being noreturn, it lets a value-returning function such as knownFileType end in this call
// without a return after it.
[[noreturn]] void throwInvalidParam(MethodEnv* env)
{
    ErrorClass::throwError(env->toplevel()->argumentErrorClass(), 2004);
}

// The base class's dispatch of an event on the application.
bool baseDispatch(::tolvane::ApplicationObject* self, ::tolvane::EventObject* event)
{
    // Calls the base body with the base method's own environment. A virtual call on the
    // application would come back to the override below, which queues events, and never end.
    return EventDispatcher::dispatchEvent(self, event, apiDirectEnv(EventDispatcher::method::dispatchEvent));
}

// The Atom of a child list of an XML value named in its own namespace.
Atom childrenNamed(MethodEnv* env, Atom xml, Namespace* ns, const char* name)
{
    // The name is qualified because E4X matches elements by namespace as well as by name: a
    // descriptor with a default xmlns has none of its elements in the public namespace.
    const Multiname property(ns, coreOf(env)->internConstantCString(name));
    return aotGetPropertyOfAtom(env->toplevel(), &property, xml);
}

String* lowerCased(MethodEnv* env, Atom value)
{
    String* text = coreOf(env)->atomToString(value);
    return text ? text->toLowerCase() : nullptr;
}

// The first file type of the descriptor whose extension is the one given
// (lower-cased already); ArgumentError 2004 when none is.
Atom knownFileType(::tolvane::ApplicationObject* self, String* extension, MethodEnv* env, Namespace** nsOut)
{
    AvmCore* core = coreOf(env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    // Searches the descriptor's fileTypes children from the top and hands back the namespace too,
    // since the callers need it to read further children of the element found. A missing
    // descriptor, a missing fileTypes value and an unlisted extension all end in the same
    // ArgumentError.
    ScriptObject* descriptor = reinterpret_cast<ScriptObject*>(self->get_applicationDescriptor());
    if (!descriptor)
        throwInvalidParam(env);
    const Atom nsAtom = top->callMethodWithSignature(descriptor, "namespace", "");
    // If the call gives no namespace value, the names are looked up in the public namespace.
    Namespace* ns = isNamespaceAtom(nsAtom) ? static_cast<Namespace*>(atomPointer(nsAtom)) : core->publicNamespace;
    *nsOut = ns;
    const Atom fileTypes = childrenNamed(env, descriptor->toAtom(), ns, "fileTypes");
    if (!isNonNullObject(fileTypes))
        throwInvalidParam(env);
    // elements() leaves out text and comments, so the indexes of the loop below count only element
    // children.
    const Atom types = top->callMethodWithSignature(atomToObject(fileTypes), "elements", "");
    if (!isNonNullObject(types))
        throwInvalidParam(env);
    ScriptObject* list = atomToObject(types);
    const int32_t count = intOf(env, top->callMethodWithSignature(list, "length", ""));
    // Interned once outside the loop, so each round needs only a pointer comparison.
    String* wanted = core->internString(extension);
    // The first match wins: if two file types declare the same extension, the later one is never
    // reached.
    for (int32_t i = 0; i < count; ++i) {
        const Atom type = list->getUintProperty(static_cast<uint32_t>(i));
        // The descriptor's spelling is lower-cased here and the caller's was before the call, so a
        // declared "TXT" is found for "Txt": both become "txt". If only one side were folded, such
        // pairs would be missed.
        String* ext = lowerCased(env, top->callMethodWithSignature(atomToObject(childrenNamed(env, type, ns, "extension")),
                                                                   "toString", ""));
        if (ext && core->internString(ext) == wanted)
            return type;
    }
    // Reached when no element matched, which includes an empty list, where count is 0 and the loop
    // never runs.
    throwInvalidParam(env);
}

// The text of the children of that name of the value (the empty string for
// none).
String* childText(MethodEnv* env, Atom value, Namespace* ns, const char* name)
{
    // The toString of an XML list with one simple element gives that element's text, and that of
    // an empty list gives the empty string, so an absent child needs no separate case.
    const Atom children = childrenNamed(env, value, ns, name);
    if (!isNonNullObject(children))
        return coreOf(env)->kEmptyString;
    return coreOf(env)->atomToString(
        PlayerToplevel::of(env->toplevel())->callMethodWithSignature(atomToObject(children), "toString", ""));
}

// Sets inDispatchInvokeEvent for one replayed dispatch and clears it on
// every way out.
class ReplayFlag {
public:
    explicit ReplayFlag(::tolvane::ApplicationObject* application) : m_application(application)
    {
        // While this is set, dispatchEvent keeps "invoke" and "browserInvoke" events out of
        // queuedEvents. Without it, an event sent through the application again during its replay
        // would be stored a second time and reach later listeners twice.
        m_application->slots.inDispatchInvokeEvent = 1;
    }
    ~ReplayFlag() { m_application->slots.inDispatchInvokeEvent = 0; }
    // A copy would have its own destructor and clear the flag while the first object still needs
    // it set.
    ReplayFlag(const ReplayFlag&) = delete;
    ReplayFlag& operator=(const ReplayFlag&) = delete;

private:
    ::tolvane::ApplicationObject* m_application;
};

}  // namespace

// ---- The class

Atom NativeApplication::cinit(::tolvane::ApplicationClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, staticSlot::kInvalidParamError, atomOfUint(env, 2004));
    // The three support answers are asked for once, here, and kept as booleans in static slots;
    // the getters below and _onKeyDownCapture read the slots and do not ask again.
    storeSlot(self, staticSlot::_supportsMenu, self->initSupportsMenu() ? kTrueAtom : kFalseAtom);
    storeSlot(self, staticSlot::_supportsDockIcon, self->initSupportsDockIcon() ? kTrueAtom : kFalseAtom);
    storeSlot(self, staticSlot::_supportsSystemTrayIcon, self->initSupportsSystemTrayIcon() ? kTrueAtom : kFalseAtom);
    // Kept for isSetAsDefaultApplication, which compares it with the path of the current default
    // application.
    storeSlot(self, staticSlot::_thisApplicationPath, referenceAtom(self->initThisApplicationPath()));
    return kUndefinedAtom;
}

::tolvane::ApplicationObject* NativeApplication::get_nativeApplication(::tolvane::ApplicationClass* self,
                                                                        MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Security.sandboxType of the running content.
    SecurityContext* caller = PlayerToplevel::of(env->toplevel())->getActiveSecurityContext();
    // With no active context the value is -1, so content that can't be placed goes through the
    // same comparison as any other. The test runs on every access, also when the instance exists
    // already.
    const int32_t sandbox = caller ? caller->sandboxType() : -1;
    if (sandbox != kSandboxApplication && sandbox != kSandboxRuntime) {
        PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
        // A plain Error made from its message text, unlike the numbered errors that
        // throwInvalidParam raises.
        ScriptObject* error = top->constructWithSignature(
            env->toplevel()->errorClass(), "s", "Only Application content can access the NativeApplication object.");
        coreOf(env)->throwAtom(error->toAtom());
    }
    // The instance is made on the first access that passes the sandbox test; later accesses return
    // the same object from the static slot.
    if (!self->slots._instance)
        self->_createSingleton();
    return self->slots._instance;
}

bool NativeApplication::get_supportsMenu(::tolvane::ApplicationClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->slots._supportsMenu != 0;
}

bool NativeApplication::get_supportsDockIcon(::tolvane::ApplicationClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->slots._supportsDockIcon != 0;
}

bool NativeApplication::get_supportsSystemTrayIcon(::tolvane::ApplicationClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->slots._supportsSystemTrayIcon != 0;
}

// ---- Construction

Atom NativeApplication::iinit(::tolvane::ApplicationObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    // 1.
    self->slots.nPresenceIdleThreshold = kDefaultIdleThreshold;
    // The queue and the timer table have to exist before the first event or listener arrives:
    // dispatchEvent and addEventListener skip their bookkeeping when the slot is null, so an early
    // event would not be kept for replay.
    storeSlot(self, slot::queuedEvents,
              static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray()->toAtom());
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    // A plain Object used as a table of pending replay timers; addEventListener enters a timer and
    // replayQueuedEvents clears it.
    storeSlot(self, slot::timers,
              top->constructWithSignature(static_cast<ClassClosure*>(env->toplevel()->objectClass.value()), "")->toAtom());
    // The null target makes the application its own dispatcher. This has to come before the
    // addEventListener calls below, which rely on the base part being set up.
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    // 2.
    self->registerClosures(reinterpret_cast<::tolvane::FunctionObject*>(self->privateMethodClosure("onNetworkChange")));
    // 3. Both at the lowest priority, strongly held, through the override.
    String* keyDown = core->internConstantCString("keyDown");
    // The capture registration sees a key before handlers in the target and bubble phases do,
    // which lets a menu claim it first. INT32_MIN still puts it behind the other capture listeners
    // on this object, and one of those can keep the key from the menu by preventing the default.
    addEventListener(self, keyDown,
                     reinterpret_cast<::tolvane::FunctionObject*>(self->privateMethodClosure("_onKeyDownCapture")), true,
                     INT32_MIN, false, apiDirectEnv(method::addEventListener));
    // The counterpart for keys that nobody claimed: it runs last in its phase, so every other
    // handler on this object has had the chance to prevent the default.
    addEventListener(self, keyDown,
                     reinterpret_cast<::tolvane::FunctionObject*>(self->privateMethodClosure("_onKeyDownBubble")), false,
                     INT32_MIN, false, apiDirectEnv(method::addEventListener));
    return kUndefinedAtom;
}

// ---- Listeners and events

void NativeApplication::addEventListener(::tolvane::ApplicationObject* self, String* type,
                                         ::tolvane::FunctionObject* listener, bool useCapture, int32_t priority,
                                         bool useWeakReference, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* listenerObject = reinterpret_cast<ScriptObject*>(listener);
    // The replay covers only the past. The listener is also registered in the normal way at the
    // end of this method, and that registration delivers events from now on.
    if (typeIsOneOf(env, type, {"invoke", "browserInvoke"})) {
        // 1.1-1.4: a one-shot zero-delay timer replays what was queued so
        // far, later, from the player's timer processing.
        ScriptObject* timer = newTimer(env, 0, 1);
        ArrayObject* queued = objectSlot<ArrayObject>(self, slot::queuedEvents);
        // A copy, because the queue goes on growing until the timer fires. With two events queued
        // now and a third dispatched before the replay, the copy holds two and the third comes
        // through the normal registration, so the listener gets three. Replaying the live queue
        // would give it the third one twice.
        ArrayObject* snapshot = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
        if (queued)
            snapshot->appendDenseFrom(queued->dense());
        // Gives the application a reference to the timer for as long as the replay is pending.
        ScriptObject* timers = atomToObject(slotValue(self, slot::timers));
        if (timers)
            timers->setAtomProperty(timer->toAtom(), timer->toAtom());
        // The replay runs after this C++ frame is gone, so all it needs is put into an activation
        // object, which the closure's scope keeps alive.
        ScriptObject* activation = aotNewActivation(env);
        activation->storeSlotFromAtom(kReplayTimer, timer->toAtom());
        activation->storeSlotFromAtom(kReplayEvents, snapshot->toAtom());
        activation->storeSlotFromAtom(kReplayType, referenceAtom(type));
        activation->storeSlotFromAtom(kReplayListener, referenceAtom(listenerObject));
        activation->storeSlotFromAtom(kReplayUseCapture, useCapture ? kTrueAtom : kFalseAtom);
        activation->storeSlotFromAtom(kReplayPriority, atomOf(env, priority));
        activation->storeSlotFromAtom(kReplayUseWeakReference, useWeakReference ? kTrueAtom : kFalseAtom);
        // Outermost scope first. replayQueuedEvents counts from the end, the activation at size -
        // 1 and the application at size - 2, and casts without a test, so the order here must not
        // change.
        const Atom scopes[] = {self->toAtom(), activation->toAtom()};
        FunctionObject* replay =
            builtin::newClosure(env, &replayQueuedEventsCell, scopes, 2, nestedMethod::replayQueuedEvents);
        // The listener is attached before the start, so that the single firing can't be missed.
        listenForTimer(env, timer, replay);
        startTimer(env, timer);
    }
    if (typeIsOneOf(env, type, {"userIdle"})) {
        // 2.
        if (self->slots.nPresenceListeners == 0) {
            // Seconds to milliseconds: the default of 300 gives 300000. The first check comes one
            // full threshold after registration, and later delays are worked out by
            // onCheckForPresenceChange.
            const double delay = static_cast<double>(self->slots.nPresenceIdleThreshold) * 1000;
            ScriptObject* presence = newTimer(env, delay, 0);
            storeSlot(self, slot::presenceChangeTimer, presence->toAtom());
            listenForTimer(env, presence, self->privateMethodClosure("onCheckForPresenceChange"));
            startTimer(env, presence);
        }
        // Only the step from 0 makes a timer; further "userIdle" registrations share it.
        // removeEventListener counts down and stops the timer on reaching 0.
        self->slots.nPresenceListeners = self->slots.nPresenceListeners + 1;
    }
    // 3.
    self->EventDispatcherObject::addEventListener(type, listenerObject, useCapture, priority, useWeakReference);
}

void NativeApplication::nested::replayQueuedEvents(Atom /*thisArg*/, Atom /*event*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    const ScopeChain* scope = env->scope();
    // The same positions at which addEventListener built the scope array: activation innermost,
    // application next to it.
    ScriptObject* activation = atomToObject(scope->getScope(scope->getSize() - 1));
    auto* self = static_cast<::tolvane::ApplicationObject*>(atomToObject(scope->getScope(scope->getSize() - 2)));
    AvmCore* core = coreOf(env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    const Atom typeAtom = activation->getSlotAtom(kReplayType);
    String* type = isStringAtom(typeAtom) ? core->atomToString(typeAtom) : nullptr;
    ScriptObject* listener = atomToObject(activation->getSlotAtom(kReplayListener));
    const bool useCapture = core->atomToBoolean(activation->getSlotAtom(kReplayUseCapture));
    const int32_t priority = intOf(env, activation->getSlotAtom(kReplayPriority));
    const bool useWeakReference = core->atomToBoolean(activation->getSlotAtom(kReplayUseWeakReference));
    // A temporary dispatcher with the application as its target. The listener sees the application
    // as the event's target, yet it is the only one called; dispatching on the application itself
    // would send old events to every listener again.
    auto* dispatcher = static_cast<::tolvane::EventDispatcherObject*>(
        top->constructWithSignature(top->resolveClassById(kEventDispatcherClassId), "o", self));
    // Registered with the original capture, priority and weak settings, read back from the
    // activation.
    dispatcher->addEventListener(type, listener, useCapture, priority, useWeakReference);
    ArrayObject* events = static_cast<ArrayObject*>(atomToObject(activation->getSlotAtom(kReplayEvents)));
    const uint32_t count = events ? events->getLength() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Made anew in each round, so the flag is down again before the next event is taken.
        ReplayFlag replaying(self);
        top->callMethodWithSignature(dispatcher, "dispatchEvent", "a", events->getUintProperty(i));
    }
    // Same type, listener and phase as in the registration above; a different useCapture would
    // leave the listener in place.
    dispatcher->removeEventListener(type, listener, useCapture);
    const Atom timer = activation->getSlotAtom(kReplayTimer);
    // The entry is overwritten with null and not deleted, which is enough to drop the table's
    // reference to the timer.
    if (ScriptObject* timers = atomToObject(slotValue(self, slot::timers)))
        timers->setAtomProperty(timer, kNullObjectAtom);
}

void NativeApplication::removeEventListener(::tolvane::ApplicationObject* self, String* type,
                                            ::tolvane::FunctionObject* listener, bool useCapture, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (typeIsOneOf(env, type, {"userIdle"})) {
        self->slots.nPresenceListeners = self->slots.nPresenceListeners - 1;
        // The count is back at the value from which addEventListener makes a new timer, so the old
        // one has to be stopped and forgotten here, or two would be running after the next
        // registration.
        if (self->slots.nPresenceListeners == 0) {
            if (ScriptObject* presence = objectSlot<ScriptObject>(self, slot::presenceChangeTimer))
                PlayerToplevel::of(env->toplevel())->callMethodWithSignature(presence, "stop", "");
            // The null also tells onCheckForPresenceChange, which may be further up the stack if a
            // listener removes itself, that there is no timer left to set a delay on.
            storeSlot(self, slot::presenceChangeTimer, kNullObjectAtom);
        }
    }
    self->EventDispatcherObject::removeEventListener(type, reinterpret_cast<ScriptObject*>(listener), useCapture);
}

bool NativeApplication::dispatchEvent(::tolvane::ApplicationObject* self, ::tolvane::EventObject* event,
                                      MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The type is read first: a null event is TypeError 1009 here.
    if (!event)
        throwNullReceiverError(env->toplevel());
    // The flag is tested first, so during a replay the type getter is not even read. Other event
    // types are never queued.
    if (!self->slots.inDispatchInvokeEvent && typeIsOneOf(env, eventType(env, event), {"invoke", "browserInvoke"})) {
        // Queued before it is dispatched, so a listener registered from inside this very dispatch
        // finds the event in its snapshot.
        if (ArrayObject* queued = objectSlot<ArrayObject>(self, slot::queuedEvents)) {
            const Atom value = event->toAtom();
            queued->push(&value, 1);
        }
    }
    return baseDispatch(self, event);
}

void NativeApplication::_onKeyDownCapture(::tolvane::ApplicationObject* self, ::tolvane::KeyboardEventObject* event,
                                          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* keyEvent = reinterpret_cast<::tolvane::EventObject*>(event);
    // A prevented default means that another handler has claimed the key, and the menu leaves it
    // alone.
    if (!keyEvent || keyEvent->isDefaultPrevented())
        return;
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    Atom menu = kNullObjectAtom;
    auto* cls = static_cast<::tolvane::ApplicationClass*>(top->resolveClassById(kClassIndex));
    // One menu is consulted at most: the application's where the platform has one, otherwise the
    // active window's, if windows support menus and a window is active. A supported but unset
    // application menu does not fall back to the window's.
    if (cls->slots._supportsMenu) {
        menu = reinterpret_cast<ScriptObject*>(self->get_menu()) ? reinterpret_cast<ScriptObject*>(self->get_menu())->toAtom()
                                                                 : kNullObjectAtom;
    } else if (self->get_activeWindow()) {
        ClassClosure* windows = top->resolveClassById(NativeWindow::kClassIndex);
        if (coreOf(env)->atomToBoolean(top->getPublicProperty(windows, "supportsMenu")))
            menu = top->getPublicProperty(reinterpret_cast<ScriptObject*>(self->get_activeWindow()), "menu");
    }
    if (!isNonNullObject(menu))
        return;
    // The event is consumed only when a menu item took the key. Preventing the default makes
    // _onKeyDownBubble skip it, and stopping propagation keeps it from handlers further along. An
    // unmatched key goes on untouched.
    if (self->_menuPerformKeyEquivalent(reinterpret_cast<::tolvane::MenuObject*>(atomToObject(menu)), event)) {
        keyEvent->preventDefault();
        keyEvent->stopPropagation();
    }
}

void NativeApplication::_onKeyDownBubble(::tolvane::ApplicationObject* self, ::tolvane::KeyboardEventObject* event,
                                         MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* keyEvent = reinterpret_cast<::tolvane::EventObject*>(event);
    // Checked again here, since any handler since the capture phase may have prevented the
    // default.
    if (keyEvent && !keyEvent->isDefaultPrevented())
        self->performKeyEquivalent(event);
}

// ---- Windows, presence and the network

void NativeApplication::activate(::tolvane::ApplicationObject* self, ::tolvane::WindowObject* window, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ArrayObject* opened = self->get_openedWindows();
    // Without a window list nothing is activated, not even a window that was passed in.
    if (!opened)
        return;
    AvmCore* core = coreOf(env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    Atom last = kNullObjectAtom;
    const uint32_t count = opened->getLength();
    // Runs to the end without a break, so the last visible window in list order wins. For visible,
    // hidden, visible, hidden it is the one at index 2.
    for (uint32_t i = 0; i < count; ++i) {
        const Atom candidate = opened->getUintProperty(i);
        if (isNonNullObject(candidate) && core->atomToBoolean(top->getPublicProperty(atomToObject(candidate), "visible")))
            last = candidate;
    }
    // The window found is only a fallback for a null argument. If no window is visible either,
    // _activate is still called, with null.
    if (!window && isNonNullObject(last))
        window = reinterpret_cast<::tolvane::WindowObject*>(atomToObject(last));
    self->_activate(window);
}

int32_t NativeApplication::get_idleThreshold(::tolvane::ApplicationObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->slots.nPresenceIdleThreshold;
}

void NativeApplication::set_idleThreshold(::tolvane::ApplicationObject* self, int32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (value < kMinimumIdleThreshold || value > kMaximumIdleThreshold)
        throwInvalidParam(env);
    // A running presence timer keeps its present delay; the new value takes effect when
    // onCheckForPresenceChange next reads this slot.
    self->slots.nPresenceIdleThreshold = value;
}

void NativeApplication::onCheckForPresenceChange(::tolvane::ApplicationObject* self,
                                                 ::tolvane::TimerEventObject* /*event*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    // Read once, so the whole check works with one threshold even if a listener called below
    // changes idleThreshold.
    const int32_t threshold = self->slots.nPresenceIdleThreshold;
    // What is left until the threshold sets the next delay: with a threshold of 300 and 120 idle
    // seconds, (300 - 120) * 1000 gives 180000 ms. Input in the meantime just makes the next check
    // compute a new remainder.
    const int32_t idleSeconds = self->get_timeSinceLastUserInput();
    // 1. ECMAScript ToInt32 of the product.
    int32_t nextDelay = intOf(env, atomOf(env, (static_cast<double>(threshold) - idleSeconds) * 1000));
    String* dispatchType = nullptr;
    // An event is sent only when the state changes. With a threshold of 300, an idle user whose
    // idle time drops to 2 becomes present, and the next check is due in 298000 ms. A user who
    // stays present falls through all the branches and keeps the computed delay.
    if (self->slots.bPresenceUserIsIdle && idleSeconds < threshold) {
        self->slots.bPresenceUserIsIdle = 0;
        dispatchType = core->internConstantCString("userPresent");
    } else if (!self->slots.bPresenceUserIsIdle && idleSeconds >= threshold) {
        // The state is switched before the event goes out, so the next check can't report the same
        // change again.
        self->slots.bPresenceUserIsIdle = 1;
        dispatchType = core->internConstantCString("userIdle");
        nextDelay = kIdlePollMs;
    } else if (self->slots.bPresenceUserIsIdle) {
        // Still idle: no event, but the short polling goes on.
        nextDelay = kIdlePollMs;
    }
    if (dispatchType) {
        PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
        // The two zeros make the event neither bubbling nor cancelable.
        auto* made = static_cast<::tolvane::EventObject*>(
            top->constructWithSignature(top->resolveClassById(kEventClassId), "Sbb", dispatchType, 0, 0));
        dispatchEvent(self, made, apiDirectEnv(method::dispatchEvent));
    }
    // 5. A listener may have removed the timer meanwhile.
    if (ScriptObject* presence = objectSlot<ScriptObject>(self, slot::presenceChangeTimer)) {
        // Where the idle time is over the threshold, nextDelay has already been replaced by 500,
        // so a negative value here can only be a product that wrapped in ToInt32. One full
        // threshold is used then, such as 300000 ms for 300.
        if (nextDelay < 0)
            nextDelay = threshold * 1000;
        initProperty(env, presence, "delay", atomOf(env, static_cast<double>(nextDelay)));
    }
}

void NativeApplication::onNetworkChange(::tolvane::ApplicationObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A filled slot means that an event is already due, so a notice only pushes it back. Notices
    // at 0, 500 and 1500 ms give a single event at about 3500 ms.
    if (ScriptObject* pending = objectSlot<ScriptObject>(self, slot::networkChangeTimer)) {
        // A running timer begins a fresh period.
        initProperty(env, pending, "delay", atomOf(env, kNetworkChangeDelayMs));
        return;
    }
    ScriptObject* timer = newTimer(env, kNetworkChangeDelayMs, 1);
    storeSlot(self, slot::networkChangeTimer, timer->toAtom());
    // Just the application, which networkChangeSettled therefore finds at size - 1.
    const Atom scopes[] = {self->toAtom()};
    FunctionObject* settled =
        builtin::newClosure(env, &networkChangeSettledCell, scopes, 1, nestedMethod::networkChangeSettled);
    listenForTimer(env, timer, settled);
    startTimer(env, timer);
}

void NativeApplication::nested::networkChangeSettled(Atom /*thisArg*/, Atom /*event*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    const ScopeChain* scope = env->scope();
    auto* self = static_cast<::tolvane::ApplicationObject*>(atomToObject(scope->getScope(scope->getSize() - 1)));
    // Cleared before the dispatch, so that a notice arriving while listeners run starts a new
    // timer and doesn't set the delay of this one, whose single firing is used up.
    storeSlot(self, slot::networkChangeTimer, kNullObjectAtom);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    auto* made = static_cast<::tolvane::EventObject*>(top->constructWithSignature(
        top->resolveClassById(kEventClassId), "Sbb", coreOf(env)->internConstantCString("networkChange"), 0, 0));
    dispatchEvent(self, made, apiDirectEnv(method::dispatchEvent));
}

// ---- Default applications

String* NativeApplication::getDefaultApplication(::tolvane::ApplicationObject* self, String* extension,
                                                 MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* cls = static_cast<::tolvane::ApplicationClass*>(PlayerToplevel::of(env->toplevel())->resolveClassById(kClassIndex));
    // Where default applications are not supported, or there is no descriptor, the answer is null
    // and not an error. This comes before the extension is checked, so an unknown one doesn't
    // throw there either.
    if (!cls->get_supportsDefaultApplication() || !self->get_applicationDescriptor())
        return nullptr;
    String* lower = extension ? extension->toLowerCase() : nullptr;
    // Throws for an extension the descriptor doesn't declare, so the native query below is reached
    // only with a declared one. The check expects lower case, hence the order of these steps.
    verifyKnownExtension(self, lower, apiDirectEnv(method::verifyKnownExtension));
    return self->_getDefaultApplication(lower);
}

bool NativeApplication::isSetAsDefaultApplication(::tolvane::ApplicationObject* self, String* extension,
                                                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    auto* cls = static_cast<::tolvane::ApplicationClass*>(top->resolveClassById(kClassIndex));
    if (!cls->get_supportsDefaultApplication() || !self->get_applicationDescriptor())
        return false;
    String* lower = extension ? extension->toLowerCase() : nullptr;
    verifyKnownExtension(self, lower, apiDirectEnv(method::verifyKnownExtension));
    String* applicationPath = cls->slots._thisApplicationPath;
    // With a bundle identifier the native side decides. Otherwise the path of the current default
    // is compared with this application's own.
    if (cls->_hasBundleIdentifier())
        return self->_isSetAsDefaultApplication(
            applicationPath, lower, getKnownExtensionName(self, lower, apiDirectEnv(method::getKnownExtensionName)));
    // Both paths are folded to lower case, so spellings that differ only in case count as the same
    // application.
    String* current = self->_getDefaultApplication(lower);
    if (current && current->length() > 0)
        current = current->toLowerCase();
    String* own = applicationPath ? applicationPath->toLowerCase() : nullptr;
    // looseEquals follows the script's ==, which accepts null: null against a path is false, and
    // null against null is true.
    return coreOf(env)->looseEquals(referenceAtom(current), referenceAtom(own)) == kTrueAtom;
}

void NativeApplication::setAsDefaultApplication(::tolvane::ApplicationObject* self, String* extension, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* cls = static_cast<::tolvane::ApplicationClass*>(PlayerToplevel::of(env->toplevel())->resolveClassById(kClassIndex));
    if (!cls->get_supportsDefaultApplication() || !self->get_applicationDescriptor())
        return;
    String* lower = extension ? extension->toLowerCase() : nullptr;
    verifyKnownExtension(self, lower, apiDirectEnv(method::verifyKnownExtension));
    // Each helper searches the descriptor again with the same lower-cased extension, so all three
    // values come from the same first matching file type.
    self->_setAsDefaultApplication(lower, getKnownExtensionName(self, lower, apiDirectEnv(method::getKnownExtensionName)),
                                   getKnownExtensionContentType(self, lower, apiDirectEnv(method::getKnownExtensionContentType)),
                                   getKnownExtensionIcons(self, lower, apiDirectEnv(method::getKnownExtensionIcons)));
}

void NativeApplication::removeAsDefaultApplication(::tolvane::ApplicationObject* self, String* extension,
                                                   MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* cls = static_cast<::tolvane::ApplicationClass*>(PlayerToplevel::of(env->toplevel())->resolveClassById(kClassIndex));
    if (!cls->get_supportsDefaultApplication() || !self->get_applicationDescriptor())
        return;
    String* lower = extension ? extension->toLowerCase() : nullptr;
    verifyKnownExtension(self, lower, apiDirectEnv(method::verifyKnownExtension));
    // Leaves the association alone when another application holds it.
    if (!isSetAsDefaultApplication(self, lower, apiDirectEnv(method::isSetAsDefaultApplication)))
        return;
    self->_removeAsDefaultApplication(
        lower, getKnownExtensionName(self, lower, apiDirectEnv(method::getKnownExtensionName)),
        getKnownExtensionContentType(self, lower, apiDirectEnv(method::getKnownExtensionContentType)),
        getKnownExtensionIcons(self, lower, apiDirectEnv(method::getKnownExtensionIcons)));
}

void NativeApplication::verifyKnownExtension(::tolvane::ApplicationObject* self, String* extension, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Refused before the descriptor is searched, so declaring this extension there does not help.
    // The comparison is case-sensitive and relies on callers having lower-cased it.
    if (typeIsOneOf(env, extension, {"oxu"}))
        throwInvalidParam(env);
    Namespace* ns = nullptr;
    // Called only for its throw; the element and namespace found are dropped.
    knownFileType(self, extension, env, &ns);
}

String* NativeApplication::getKnownExtensionName(::tolvane::ApplicationObject* self, String* extension, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Namespace* ns = nullptr;
    // Fills ns, which the next line needs to find the child. An undeclared extension throws here,
    // so an empty name means that the file type has no name text.
    const Atom type = knownFileType(self, extension, env, &ns);
    return childText(env, type, ns, "name");
}

String* NativeApplication::getKnownExtensionContentType(::tolvane::ApplicationObject* self, String* extension,
                                                        MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Namespace* ns = nullptr;
    // As with the name, a file type without a content type gives the empty string, not null.
    const Atom type = knownFileType(self, extension, env, &ns);
    return childText(env, type, ns, "contentType");
}

ArrayObject* NativeApplication::getKnownExtensionIcons(::tolvane::ApplicationObject* self, String* extension,
                                                       MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Namespace* ns = nullptr;
    const Atom type = knownFileType(self, extension, env, &ns);
    // An absent icon element is no error: the lookups below then find nothing and yield empty
    // strings.
    const Atom icon = childrenNamed(env, type, ns, "icon");
    ArrayObject* icons = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray(4);
    // One push for each size, found or not, so a position always means the same size. With only
    // image32x32 declared as "a.png", the pushed values are "", "a.png", "", "".
    for (const char* size : {"image16x16", "image32x32", "image48x48", "image128x128"}) {
        const Atom text = childText(env, icon, ns, size)->toAtom();
        icons->push(&text, 1);
    }
    return icons;
}

}  // namespace tolvane::aot::api
