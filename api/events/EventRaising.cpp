// Raising events from native code: one helper per event class. Each helper
// asks whether anybody will hear the event before it builds anything,
// constructs the event by its class id from a signature string, dispatches
// it along the display path collected by the listener test, and reports a
// script error that escapes. The error and status helpers also report the
// events that nobody hears.
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventDispatcherObjectCast.h"

#include "api/events/EventObject.h"
#include "api/events/MediaPromiseFields.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/platform/WallClock.h"
#include "player/security/SecurityContext.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"
#include "vm/core/StackTrace.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace tolvane {

namespace {

// Class ids of the API block.
enum : int32_t {
    kActivityEventClassId = 263,
    kAccelerometerEventClassId = 264,
    kGeolocationEventClassId = 265,
    kMouseEventClassId = 266,
    kTextEventClassId = 267,
    kFocusEventClassId = 271,
    kHTTPStatusEventClassId = 273,
    kSoftKeyboardEventClassId = 275,
    kKeyboardEventClassId = 276,
    kNetStatusEventClassId = 278,
    kProgressEventClassId = 280,
    kStageOrientationEventClassId = 281,
    kStatusEventClassId = 282,
    kSyncEventClassId = 283,
    kTimerEventClassId = 285,
    kTouchEventClassId = 286,
    kGestureEventClassId = 287,
    kLocationChangeEventClassId = 290,
    kOutputProgressEventClassId = 296,
    kShaderEventClassId = 297,
    kSampleDataEventClassId = 298,
    kMediaEventClassId = 305,
    kMediaPromiseClassId = 394,
    kFullScreenEventClassId = 396,
    kDataEventClassId = 399,
    kErrorEventClassId = 400,
    kIMEEventClassId = 401,
    kPressAndTapGestureEventClassId = 402,
    kTransformGestureEventClassId = 403,
    // Not an event class: the mouse, keyboard, touch, gesture and focus helpers test their target
    // against it, and relatedObjectAllowed tests the related object.
    kInteractiveObjectClassId = 406,
    kIOErrorEventClassId = 419,
    kSecurityErrorEventClassId = 421,
    kAsyncErrorEventClassId = 422,
};

// Key codes of the modifier keys.
constexpr int32_t kKeyCommand = 15;
constexpr int32_t kKeyShift = 16;
constexpr int32_t kKeyControl = 17;
constexpr int32_t kKeyAlternate = 18;

// "%1 was unable to invoke callback %2."
constexpr int32_t kCallbackFailedError = 2095;

// Widens a bool to the int32_t that goes with a 'b' in a signature string: true gives 1, false
// gives 0.
int32_t flag(bool value)
{
    return value ? 1 : 0;
}

// Null in gives null out, and an object that is no EventObject gives null too, so callers can hand
// over the result of a construction directly and test once. The answers are kept in a table of
// their own, apart from that of asEventDispatcher.
EventObject* asEvent(ScriptObject* object)
{
    return KnownTypeCast<EventObject>::from(object);
}

}  // namespace

// ---- The common raise

String* EventDispatcherObject::samplerLabel(const char* label)
{
    // The lookup is skipped when no sampler exists, and the null label then goes into the caller's
    // CallStackEntry.
    Sampler* sampler = core()->sampler;
    return sampler ? sampler->lookupInternedName(label) : nullptr;
}

bool EventDispatcherObject::raiseAllowed()
{
    PlayerAvmCore* c = playerCore();
    // A missing core refuses as well. dispatchIOErrorEvent and dispatchSecurityErrorEvent call
    // this before they format a message, because formatting goes through the core.
    return c && c->isEventDispatchAllowed();
}

// Runs body inside an ExceptionFrame and hands a thrown error to reportUncaughtError instead of
// letting it travel on to the native caller. raise and dispatchStageOrientationEvent use the
// result as the sign that the body ran to its end. The error and status helpers ignore it and keep
// whatever prevented flag was set before a throw.
template <class Body>
bool EventDispatcherObject::runReported(Body&& body)
{
    PlayerAvmCore* c = playerCore();
    ExceptionFrame frame;
    return frame.run(
        c,
        [&] {
            // Set as the first step inside the frame, so that the action is in place before body
            // can throw.
            frame.catchAction = ExceptionFrame::kCatch;
            body();
        },
        [&](Exception* thrown) { c->reportUncaughtError(thrown, toplevel()); });
}

// The order matters: refusal first, then the listener test, and build last, so whatever build
// makes is made only for an event that has a listener. The path that was tested is the one build
// gets to dispatch along, and build reports a cancelled event through its second argument.
template <class Build>
bool EventDispatcherObject::raise(String* type, Build&& build)
{
    if (!type || !raiseAllowed())
        return false;
    PlayerAvmCore* c = playerCore();
    PropagationPath path(Krgc::GC::GetGC(this));
    // The name is interned for the lookup alone; the helpers pass the string they were given on to
    // the event's constructor.
    if (!willTriggerInternal(c->internString(type)->toAtom(), false, &path))
        return false;
    bool prevented = false;
    const bool completed = runReported([&] { build(&path, &prevented); });
    // Both must hold. If an error escapes from build, the answer is false even when prevented was
    // already set.
    return completed && prevented;
}

// ---- Plain helpers

ScriptObject* EventDispatcherObject::newMediaPromise()
{
    // The core's protected construction (callProtected): MediaPromise is a
    // class only native code may construct.
    PlayerToplevel* tl = playerToplevel();
    ClassClosure* cls = tl->apiClass(kMediaPromiseClassId);
    if (!cls)
        return nullptr;
    // The class itself is the one entry of argv, in the receiver's place, and the argument count
    // of 0 does not include it.
    Atom argv[] = {cls->toAtom()};
    const Atom made = playerCore()->constructFromNative(cls, 0, argv);
    // A construction that gave null or no object ends as a null pointer. The media helpers accept
    // that: their dynamic_cast of null gives null, the fields stay unset and the event gets a null
    // promise.
    return isNonNullObject(made) ? atomToObject(made) : nullptr;
}

// The letters of a signature string stand for the constructor arguments in order, as the helpers
// here use them: S a String*, s a C string, b a flag as int32_t, i an int32_t, n a double, o a
// ScriptObject*, a an Atom. Letters and arguments have to agree in number, order and type; "Sbb"
// goes with type, bubbles and cancelable.
bool EventDispatcherObject::dispatchBasicEvent(String* type, bool bubbles, bool cancelable)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        dispatchEventOfClass(path, prevented, kEventClassId, "Sbb", type, flag(bubbles), flag(cancelable));
    });
}

void EventDispatcherObject::dispatchBasicEventOnDisplayNode(String* type, bool bubbles, bool cancelable,
                                                            SObject* node)
{
    // Depth first, a parent before its children, without recursion: an
    // explicit stack of (object, node) pairs, children pushed in reverse so
    // that they pop in child order. The objects stay reachable through
    // their nodes, which the display list holds.
    struct Item {
        EventDispatcherObject* object;
        SObject* node;
    };
    // Starts with this object, whatever node is. With a null node just this object gets the event,
    // because the child loop is skipped.
    std::vector<Item> pending{{this, node}};
    while (!pending.empty()) {
        // Copied, not referenced, because pop_back ends the element's life before the item is
        // used.
        const Item item = pending.back();
        pending.pop_back();
        // The event goes out before the children are read, so the walk sees this node's child list
        // as the listeners left it. The answer is dropped: a listener that prevents the default
        // does not stop the walk.
        item.object->dispatchBasicEvent(type, bubbles, cancelable);
        if (!item.node)
            continue;
        const size_t mark = pending.size();
        for (SObject* child = item.node->firstChild; child; child = child->nextSibling) {
            // A child without a script object, or whose object is no dispatcher, is left out
            // together with its whole subtree, since the walk goes down through pushed nodes
            // alone.
            auto* object = asEventDispatcher(child->getScriptObject());
            if (object)
                pending.push_back({object, child});
        }
        // Reverses just the children pushed in this round. With children A, B, C above a waiting
        // sibling X, the stack goes from X A B C to X C B A: A pops next, its own children land
        // above B, and X waits until the whole group is done.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
}

bool EventDispatcherObject::dispatchHTTPStatusEvent(String* type, bool bubbles, bool cancelable, int32_t status)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        dispatchEventOfClass(path, prevented, kHTTPStatusEventClassId, "Sbbi", type, flag(bubbles), flag(cancelable),
                             status);
    });
}

bool EventDispatcherObject::dispatchActivityEvent(String* type, bool bubbles, bool cancelable, bool activating)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        dispatchEventOfClass(path, prevented, kActivityEventClassId, "Sbbb", type, flag(bubbles), flag(cancelable),
                             flag(activating));
    });
}

bool EventDispatcherObject::dispatchFullScreenEvent(String* type, bool bubbles, bool cancelable, bool fullScreen)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        dispatchEventOfClass(path, prevented, kFullScreenEventClassId, "Sbbb", type, flag(bubbles), flag(cancelable),
                             flag(fullScreen));
    });
}

bool EventDispatcherObject::dispatchDataEvent(String* type, bool bubbles, bool cancelable, const char* data)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        // The data stays a C string, hence the small 's'; dispatchLocationChangeEvent passes a
        // String* with 'S'.
        dispatchEventOfClass(path, prevented, kDataEventClassId, "Sbbs", type, flag(bubbles), flag(cancelable), data);
    });
}

bool EventDispatcherObject::dispatchLocationChangeEvent(String* type, bool bubbles, bool cancelable,
                                                        String* location)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        dispatchEventOfClass(path, prevented, kLocationChangeEventClassId, "SbbS", type, flag(bubbles),
                             flag(cancelable), location);
    });
}

bool EventDispatcherObject::dispatchSyncEvent(String* type, bool bubbles, bool cancelable, ScriptObject* changeList)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        dispatchEventOfClass(path, prevented, kSyncEventClassId, "Sbbo", type, flag(bubbles), flag(cancelable),
                             changeList);
    });
}

bool EventDispatcherObject::dispatchSampleDataEvent(String* type, bool bubbles, bool cancelable, double position,
                                                    ScriptObject* data)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        dispatchEventOfClass(path, prevented, kSampleDataEventClassId, "Sbbno", type, flag(bubbles), flag(cancelable),
                             position, data);
    });
}

bool EventDispatcherObject::dispatchShaderEvent(String* type, bool bubbles, bool cancelable, ScriptObject* bitmapData,
                                                ScriptObject* byteArray, ScriptObject* vector)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        // The three objects go in by position, and a null among them is passed on untested.
        dispatchEventOfClass(path, prevented, kShaderEventClassId, "Sbbooo", type, flag(bubbles), flag(cancelable),
                             bitmapData, byteArray, vector);
    });
}

bool EventDispatcherObject::dispatchAccelerometerEvent(String* type, bool bubbles, bool cancelable, double x,
                                                       double y, double z, double timestamp)
{
    // The event's constructor takes the timestamp first.
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        // With x 1, y 2, z 3 and timestamp 50, the numbers go in as 50, 1, 2, 3.
        dispatchEventOfClass(path, prevented, kAccelerometerEventClassId, "Sbbnnnn", type, flag(bubbles),
                             flag(cancelable), timestamp, x, y, z);
    });
}

bool EventDispatcherObject::dispatchGeolocationEvent(String* type, bool bubbles, bool cancelable, double latitude,
                                                     double longitude, double altitude, double horizontalAccuracy,
                                                     double verticalAccuracy, double speed, double heading,
                                                     double timestamp)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        // The timestamp goes last here, unlike in dispatchAccelerometerEvent, where it comes
        // before the other numbers.
        dispatchEventOfClass(path, prevented, kGeolocationEventClassId, "Sbbnnnnnnnn", type, flag(bubbles),
                             flag(cancelable), latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy,
                             speed, heading, timestamp);
    });
}

// Two event classes share this helper, chosen by the type. The constructor gets doubles, so a byte
// count is exact up to 2 to the 53rd: 9007199254740993 arrives as 9007199254740992.
bool EventDispatcherObject::dispatchProgressEvent(String* type, bool bubbles, bool cancelable, int64_t bytesLoaded,
                                                  int64_t bytesTotal)
{
    // Identity with the core's own interned string, not equal text.
    const bool output = type && type == playerCore()->internConstantCString("outputProgress");
    // A String that spells outputProgress but is not the interned object makes a ProgressEvent. A
    // null type also lands there, but raise turns it away.
    const int32_t classId = output ? kOutputProgressEventClassId : kProgressEventClassId;
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        dispatchEventOfClass(path, prevented, classId, "Sbbnn", type, flag(bubbles), flag(cancelable),
                             static_cast<double>(bytesLoaded), static_cast<double>(bytesTotal));
    });
}

// For events that the caller constructs itself. make runs with context after the listener test and
// inside the frame, so it is not called when nobody listens, and an error it throws is reported
// like one from a listener. A null from make ends the raise with false.
bool EventDispatcherObject::dispatchMadeEvent(String* type, EventObject* (*make)(void* context), void* context)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        EventObject* event = make(context);
        if (!event)
            return;
        dispatchAlongPath(event, path, prevented);
        // Comes last, because the event is in use until the dispatch is over.
        disposeEventIfUnused(event);
    });
}

bool EventDispatcherObject::dispatchStageOrientationEvent(String* type, bool bubbles, bool cancelable,
                                                          String* beforeOrientation, String* afterOrientation)
{
    // The reduced dispatch test: only a core being destroyed or a player
    // going away refuses.
    PlayerAvmCore* c = playerCore();
    // The order of the tests guards the pointers: c before corePlayer(), and corePlayer() before
    // its two state calls. dispatchFileIOErrorEvent makes the same test.
    if (!type || !c || !c->corePlayer() || c->corePlayer()->isShuttingDown() || c->corePlayer()->quitRequested())
        return false;
    PropagationPath path(Krgc::GC::GetGC(this));
    if (!willTriggerInternal(c->internString(type)->toAtom(), false, &path))
        return false;
    bool prevented = false;
    const bool completed = runReported([&] {
        PlayerToplevel* tl = playerToplevel();
        ClassClosure* cls = tl->apiClass(kStageOrientationEventClassId);
        EventObject* event = cls ? asEvent(tl->constructWithSignature(cls, "SbbSS", type, flag(bubbles),
                                                                        flag(cancelable), beforeOrientation,
                                                                        afterOrientation))
                                 : nullptr;
        if (!event)
            return;
        // The helper keeps the event in its own hands, because defaultPrevented is read from it
        // after the dispatch. A throw in here skips that read, and the answer is false.
        dispatchEventInternal(event, &path);
        prevented = event->defaultPrevented;
    });
    return completed && prevented;
}

// A null text is passed into the event as a null String; dispatchTextEventFromCString relies on
// that for a null C string.
bool EventDispatcherObject::dispatchTextEvent(String* type, bool bubbles, bool cancelable, String* text,
                                              const uintptr_t* nativeData)
{
    // The whole dispatch counts for the label in the sampler's samples.
    CallStackEntry sampled(core(), samplerLabel("[textEvent]"));
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        PlayerToplevel* tl = playerToplevel();
        ClassClosure* cls = tl->apiClass(kTextEventClassId);
        EventObject* event =
            cls ? asEvent(tl->constructWithSignature(cls, "SbbS", type, flag(bubbles), flag(cancelable), text))
                : nullptr;
        if (!event)
            return;
        // The native record of a text event belongs to the text event
        // natives; the words reach it through their copy when they exist.
        (void)nativeData;
        dispatchAlongPath(event, path, prevented);
    });
}

bool EventDispatcherObject::dispatchTextEventFromCString(String* type, bool bubbles, bool cancelable,
                                                         const char* text)
{
    // The conversion comes before raise, so the String is made even when nobody listens.
    String* converted = text ? core()->newStringFromUtf8CString(text) : nullptr;
    return dispatchTextEvent(type, bubbles, cancelable, converted, nullptr);
}

bool EventDispatcherObject::dispatchSoftKeyboardEvent(String* type, bool bubbles, bool cancelable,
                                                      ScriptObject* relatedObject, String* triggerType)
{
    // The whole dispatch counts for the label in the sampler's samples.
    CallStackEntry sampled(core(), samplerLabel("[softKeyboardEvent]"));
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        dispatchEventOfClass(path, prevented, kSoftKeyboardEventClassId, "SbboS", type, flag(bubbles),
                             flag(cancelable), relatedObject, triggerType);
    });
}

bool EventDispatcherObject::dispatchTimerEvent(String* type, bool bubbles, bool cancelable)
{
    // The answer is kept aside because the redraw comes after it, and the redraw does not depend
    // on it: a timer event that was refused, unheard or ended by an error still leads to
    // redrawAfterEvent.
    const bool prevented = raise(type, [&](PropagationPath* path, bool* out) {
        dispatchEventOfClass(path, out, kTimerEventClassId, "Sbb", type, flag(bubbles), flag(cancelable));
    });
    // A timer has no display list: the main one is redrawn.
    if (PlayerAvmCore* c = playerCore(); c && c->corePlayer())
        c->corePlayer()->redrawAfterEvent(getBroadcastPlayer());
    return prevented;
}

bool EventDispatcherObject::dispatchMediaEvent(String* type, bool bubbles, bool cancelable, String* uri,
                                               String* mediaType, String* relativePath)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        // Made inside the callback, so an unheard event makes no promise. The fields are filled
        // before the dispatch, because listeners can reach the promise from then on.
        ScriptObject* promise = newMediaPromise();
        if (MediaPromiseFields* fields = dynamic_cast<MediaPromiseFields*>(promise)) {
            fields->setURI(uri);
            fields->setMediaType(mediaType);
            fields->setRelativePath(relativePath);
        }
        dispatchEventOfClass(path, prevented, kMediaEventClassId, "Sbbo", type, flag(bubbles), flag(cancelable),
                             promise);
    });
}

bool EventDispatcherObject::dispatchMediaEventWithPromise(String* type, bool bubbles, bool cancelable,
                                                          ScriptObject* mediaStream, String* mediaType)
{
    return raise(type, [&](PropagationPath* path, bool* prevented) {
        ScriptObject* promise = newMediaPromise();
        if (MediaPromiseFields* fields = dynamic_cast<MediaPromiseFields*>(promise)) {
            // Sets the stream and the media type; the URI and the relative path, which
            // dispatchMediaEvent sets, stay as the construction left them.
            fields->setMediaStreamObject(mediaStream);
            fields->setMediaType(mediaType);
        }
        dispatchEventOfClass(path, prevented, kMediaEventClassId, "Sbbo", type, flag(bubbles), flag(cancelable),
                             promise);
    });
}

// ---- Input helpers

void EventDispatcherObject::recordUserInput()
{
    // Keeps the time in whole seconds; the cast drops the fraction, so 1999 ms becomes 1 and not
    // 2. The input helpers call this before raise, so input that no listener hears counts too.
    PlayerAvmCore* c = playerCore();
    if (c && c->corePlayer())
        c->corePlayer()->m_lastUserInputSeconds = static_cast<int64_t>(getEpochMilliseconds() / 1000.0);
}

// Three outcomes. A null object, or one whose creator context equals this object's or shares
// access with it both ways, gives true and stays. An interactive object out of reach also gives
// true, but related becomes null and withheld true, so the event goes out without it. An object
// that is no InteractiveObject gives false, and the caller drops the event. related is written in
// place, which is why callers pass a local copy.
bool EventDispatcherObject::relatedObjectAllowed(ScriptObject*& related, bool& withheld)
{
    withheld = false;
    if (!related)
        return true;
    PlayerToplevel* tl = playerToplevel();
    if (!tl->isInstanceOfClassId(related->toAtom(), kInteractiveObjectClassId))
        return false;
    auto* relatedDispatcher = asEventDispatcher(related);
    // The creatorSecurityContext of each side.
    SecurityContext* mine = getCreatorSecurityContext();
    SecurityContext* theirs = relatedDispatcher ? relatedDispatcher->getCreatorSecurityContext() : nullptr;
    // Equal pointers pass without a decision, and that includes two missing contexts. With just
    // one missing, mutual is false and the object is withheld.
    if (mine != theirs) {
        // Access has to be granted in both directions, and 1 is the one value taken as a grant: if
        // this side answers 1 and the other 0, the object is withheld.
        const bool mutual = mine && theirs && mine->accessDecision(theirs) == 1 && theirs->accessDecision(mine) == 1;
        if (!mutual) {
            related = nullptr;
            withheld = true;
        }
    }
    return true;
}

void EventDispatcherObject::deliverWithRelated(ScriptObject* made, bool withheld, PropagationPath* path,
                                              bool* prevented)
{
    EventObject* event = asEvent(made);
    if (!event)
        return;
    // Set before the dispatch, so that listeners find the mark on the event. A null related object
    // alone does not tell whether there was none or whether it was withheld.
    if (withheld)
        setBooleanPropertyIfDefined(event, "isRelatedObjectInaccessible", true);
    dispatchAlongPath(event, path, prevented);
    disposeEventIfUnused(event);
}

// Called inside the build callbacks, after the dispatch. It is not reached when the raise is
// refused, when nobody listens, when the target is not interactive or when an error escapes, and
// *dispatched is then left as it was. A caller that reads the flag has to set it to false first.
void EventDispatcherObject::afterInputEvent(bool* dispatched)
{
    if (dispatched)
        *dispatched = true;
    if (CorePlayer* player = playerCore()->corePlayer())
        player->redrawAfterEvent(getBroadcastPlayer());
}

// Asks the player at the moment of the call, not the input that led to the event. Without a player
// the five entries are false. ctrlKey joins two keys: with Command held alone, entries 0 and 4 are
// true and entry 3 is false.
void EventDispatcherObject::modifierKeys(bool keys[5])
{
    CorePlayer* player = playerCore()->corePlayer();
    auto down = [&](int32_t code) { return player && player->isKeyDown(code); };
    keys[0] = down(kKeyControl) || down(kKeyCommand);  // ctrlKey
    keys[1] = down(kKeyAlternate);                     // altKey
    keys[2] = down(kKeyShift);                         // shiftKey
    keys[3] = down(kKeyControl);                       // controlKey
    keys[4] = down(kKeyCommand);                       // commandKey
}

// Turns a stage point into the target's coordinates. at(0) is the node the path starts from, held
// weakly, so it can be null by now. Without a node or a player the point stays in stage
// coordinates, and the division by 20 still applies: x 130 gives 6.5.
void EventDispatcherObject::localPoint(PropagationPath* path, int32_t x, int32_t y, double* localX, double* localY)
{
    SPOINT point{x, y};
    Krgc::GCWeakRef* ref = path ? path->at(0) : nullptr;
    auto* node = ref ? static_cast<SObject*>(ref->get()) : nullptr;
    CorePlayer* player = playerCore()->corePlayer();
    if (node && player)
        player->globalToLocalPoint(node, &point, true);
    *localX = point.x / 20.0;
    *localY = point.y / 20.0;
}

bool EventDispatcherObject::dispatchMouseEvent(String* type, bool bubbles, bool cancelable, double stageX,
                                               double stageY, ScriptObject* relatedObject, int32_t delta,
                                               int32_t clickCount, bool* dispatched)
{
    // raise makes the same test again. It is made here first so that a refused event does not
    // change the time of the last user input.
    if (!type || !raiseAllowed())
        return false;
    recordUserInput();
    return raise(type, [&](PropagationPath* path, bool* out) {
        // Tested inside the callback, after the listener test: an object that is no
        // InteractiveObject gets no event even with listeners, dispatched stays untouched and the
        // answer is false.
        if (!playerToplevel()->isInstanceOfClassId(toAtom(), kInteractiveObjectClassId))
            return;
        ScriptObject* related = relatedObject;
        bool withheld = false;
        if (!relatedObjectAllowed(related, withheld))
            return;
        bool keys[5];
        modifierKeys(keys);
        double localX = 0;
        double localY = 0;
        // The casts cut the fraction before localPoint divides: without a node, a stageX of 105.9
        // becomes 105 and then 5.25.
        localPoint(path, static_cast<int32_t>(stageX), static_cast<int32_t>(stageY), &localX, &localY);
        CorePlayer* player = playerCore()->corePlayer();
        const bool buttonDown = player && player->anyMouseButtonDown();
        // The modifiers do not go in by index: after the button flag and delta comes entry 4
        // (commandKey), then entry 3 (controlKey). Construction and delivery are separate steps,
        // because the mark for a withheld object has to be put on the event in between.
        ScriptObject* made = constructEventOfClass(
            kMouseEventClassId, "Sbbnnobbbbibbi", type, flag(bubbles), flag(cancelable), localX, localY, related,
            flag(keys[0]), flag(keys[1]), flag(keys[2]), flag(buttonDown), delta, flag(keys[4]), flag(keys[3]),
            clickCount);
        deliverWithRelated(made, withheld, path, out);
        afterInputEvent(dispatched);
    });
}

bool EventDispatcherObject::dispatchKeyboardEvent(String* type, bool bubbles, bool cancelable, int32_t charCode,
                                                  int32_t keyCode, int32_t keyLocation, bool* dispatched)
{
    // The whole dispatch counts for the label in the sampler's samples.
    CallStackEntry sampled(core(), samplerLabel("[keyboardEvent]"));
    if (!type || !raiseAllowed())
        return false;
    recordUserInput();
    return raise(type, [&](PropagationPath* path, bool* out) {
        if (!playerToplevel()->isInstanceOfClassId(toAtom(), kInteractiveObjectClassId))
            return;
        bool keys[5];
        modifierKeys(keys);
        // Here entry 3 goes before entry 4, the reverse of the mouse, touch and gesture calls, so
        // an argument list cannot be copied between these helpers. No related object is involved,
        // so one call both constructs and dispatches.
        dispatchEventOfClass(path, out, kKeyboardEventClassId, "Sbbiiibbbbb", type, flag(bubbles), flag(cancelable),
                             charCode, keyCode, keyLocation, flag(keys[0]), flag(keys[1]), flag(keys[2]),
                             flag(keys[3]), flag(keys[4]));
        afterInputEvent(dispatched);
    });
}

bool EventDispatcherObject::dispatchTouchEvent(String* type, bool bubbles, bool cancelable,
                                               const TouchEventData* touch, ScriptObject* relatedObject,
                                               bool* dispatched)
{
    // A null record is refused before the input time changes. The record is read again inside the
    // callback, so it has to stay valid until this helper returns.
    if (!type || !touch || !raiseAllowed())
        return false;
    recordUserInput();
    return raise(type, [&](PropagationPath* path, bool* out) {
        if (!playerToplevel()->isInstanceOfClassId(toAtom(), kInteractiveObjectClassId))
            return;
        ScriptObject* related = relatedObject;
        bool withheld = false;
        if (!relatedObjectAllowed(related, withheld))
            return;
        bool keys[5];
        modifierKeys(keys);
        double localX = 0;
        double localY = 0;
        localPoint(path, static_cast<int32_t>(touch->x), static_cast<int32_t>(touch->y), &localX, &localY);
        // The contact sizes and the pressure are cast because 'n' goes with a double.
        ScriptObject* made = constructEventOfClass(
            kTouchEventClassId, "Sbbibnnnnnobbbbb", type, flag(bubbles), flag(cancelable), touch->id,
            flag(touch->primaryPoint), localX, localY, static_cast<double>(touch->contactX),
            static_cast<double>(touch->contactY), static_cast<double>(touch->pressure), related, flag(keys[0]),
            flag(keys[1]), flag(keys[2]), flag(keys[4]), flag(keys[3]));
        deliverWithRelated(made, withheld, path, out);
        afterInputEvent(dispatched);
    });
}

// Raises the phases in phaseBits as separate events along one path, with the point and the
// modifier keys read once before the loop. phaseBits 6 (2 and 4) gives begin and then end; 0 gives
// a single event with a null phase.
bool EventDispatcherObject::dispatchGestureEvent(String* type, bool bubbles, bool cancelable,
                                                 const GestureEventData* gesture, bool* dispatched)
{
    if (!type || !gesture || !raiseAllowed())
        return false;
    recordUserInput();
    return raise(type, [&](PropagationPath* path, bool* out) {
        if (!playerToplevel()->isInstanceOfClassId(toAtom(), kInteractiveObjectClassId))
            return;
        PlayerAvmCore* c = playerCore();
        bool keys[5];
        modifierKeys(keys);
        double localX = 0;
        double localY = 0;
        localPoint(path, gesture->stageX, gesture->stageY, &localX, &localY);
        // Compared by pointer, so a String that merely spells gesturePressAndTap does not match.
        // The match is tested before gesture->transform and wins over it.
        const bool pressAndTap = type == c->internConstantCString("gesturePressAndTap");
        struct PhaseBit {
            uint8_t bit;
            const char* name;
        };
        // Listed in the order in which the phases are raised, not by the value of the bits: begin
        // (2) comes before update (1), so bits 7 give begin, update, end.
        static constexpr PhaseBit kPhases[] = {{2, "begin"}, {1, "update"}, {4, "end"}, {8, "all"}};
        uint32_t bits = gesture->phaseBits;
        String* phase = nullptr;
        for (;;) {
            bool found = false;
            for (const PhaseBit& p : kPhases) {
                if (bits & p.bit) {
                    phase = c->internConstantCString(p.name);
                    // Taking the bit out moves the loop on: 3 becomes 1 after begin and 0 after
                    // update.
                    bits &= ~static_cast<uint32_t>(p.bit);
                    found = true;
                    break;
                }
            }
            // Ends the loop when none of the four bits is left. Without it a value such as 16
            // would keep the loop running, since nothing else clears that bit.
            if (!found)
                bits = 0;
            if (pressAndTap) {
                dispatchEventOfClass(path, out, kPressAndTapGestureEventClassId, "SbbSnnnnbbbbb", type, flag(bubbles),
                                     flag(cancelable), phase, localX, localY, static_cast<double>(gesture->offsetX),
                                     static_cast<double>(gesture->offsetY), flag(keys[0]), flag(keys[1]),
                                     flag(keys[2]), flag(keys[4]), flag(keys[3]));
            } else if (gesture->transform) {
                dispatchEventOfClass(path, out, kTransformGestureEventClassId, "SbbSnnnnnnnbbbbb", type,
                                     flag(bubbles), flag(cancelable), phase, localX, localY,
                                     static_cast<double>(gesture->scaleX), static_cast<double>(gesture->scaleY),
                                     static_cast<double>(gesture->rotation), static_cast<double>(gesture->offsetX),
                                     static_cast<double>(gesture->offsetY), flag(keys[0]), flag(keys[1]),
                                     flag(keys[2]), flag(keys[4]), flag(keys[3]));
            } else {
                dispatchEventOfClass(path, out, kGestureEventClassId, "SbbSnnbbbbb", type, flag(bubbles),
                                     flag(cancelable), phase, localX, localY, flag(keys[0]), flag(keys[1]),
                                     flag(keys[2]), flag(keys[4]), flag(keys[3]));
            }
            // Tested after the dispatch, so the loop body runs at least once.
            if (bits == 0)
                break;
        }
        // Stands after the loop, so a gesture with several phases asks for one redraw.
        afterInputEvent(dispatched);
    });
}

bool EventDispatcherObject::dispatchFocusEvent(String* type, bool bubbles, bool cancelable,
                                               ScriptObject* relatedObject, uint32_t keyCode, String* direction)
{
    // The whole dispatch counts for the label in the sampler's samples.
    CallStackEntry sampled(core(), samplerLabel("[focusEvent]"));
    // Unlike the mouse and keyboard helpers, this one leaves the input time alone, has no
    // dispatched flag and asks for no redraw.
    return raise(type, [&](PropagationPath* path, bool* out) {
        if (!playerToplevel()->isInstanceOfClassId(toAtom(), kInteractiveObjectClassId))
            return;
        ScriptObject* related = relatedObject;
        bool withheld = false;
        if (!relatedObjectAllowed(related, withheld))
            return;
        bool keys[5];
        modifierKeys(keys);
        // Two signatures, because a null direction is left out rather than passed as null; the
        // constructor then gets one argument fewer. Shift (entry 2) is the one modifier passed.
        ScriptObject* made =
            direction ? constructEventOfClass(kFocusEventClassId, "SbbobiS", type, flag(bubbles), flag(cancelable),
                                              related, flag(keys[2]), static_cast<int32_t>(keyCode), direction)
                      : constructEventOfClass(kFocusEventClassId, "Sbbobi", type, flag(bubbles), flag(cancelable),
                                              related, flag(keys[2]), static_cast<int32_t>(keyCode));
        deliverWithRelated(made, withheld, path, out);
    });
}

bool EventDispatcherObject::dispatchFocusEventWithoutRelatedObject(String* type, bool bubbles, bool cancelable,
                                                                   String* direction)
{
    // The whole dispatch counts for the label in the sampler's samples.
    CallStackEntry sampled(core(), samplerLabel("[focusEvent]"));
    return raise(type, [&](PropagationPath* path, bool* out) {
        // Shift and key code go in as 0. The null is typed as ScriptObject* to match the letter
        // 'o'.
        ScriptObject* made =
            direction ? constructEventOfClass(kFocusEventClassId, "SbbobiS", type, flag(bubbles), flag(cancelable),
                                              static_cast<ScriptObject*>(nullptr), 0, 0, direction)
                      : constructEventOfClass(kFocusEventClassId, "Sbbobi", type, flag(bubbles), flag(cancelable),
                                              static_cast<ScriptObject*>(nullptr), 0, 0);
        // The fixed true marks the related object as inaccessible, so listeners can tell this
        // event from one that has no related object.
        deliverWithRelated(made, true, path, out);
    });
}

namespace {

// The IME client an IMEEvent holds in its "m_imeClient" slot: an atom slot
// gives its object, an object slot the pointer, any other kind none.
ScriptObject* imeClientSlotOf(EventObject* event)
{
    const SlotDescriptor slot{nullptr, event->vtable->slotOffsetByName("m_imeClient")};
    // An event without a slot of that name gives null.
    if (!slot.hasOffset())
        return nullptr;
    // The offset counts bytes from the start of the event object, hence the char pointer. memcpy
    // then reads the slot without treating the bytes as a declared member.
    const char* at = reinterpret_cast<const char*>(event) + slot.offset();
    if (slot.kind() == kSlotAtom) {
        Atom value = 0;
        std::memcpy(&value, at, sizeof value);
        // An atom slot can also hold null or a value that is no object; both give null.
        return isObjectAtom(value) && !atomIsNull(value) ? atomToObject(value) : nullptr;
    }
    if (slot.kind() == kSlotObject) {
        ScriptObject* value = nullptr;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    return nullptr;
}

}  // namespace

bool EventDispatcherObject::dispatchIMEEvent()
{
    if (!raiseAllowed())
        return false;
    PlayerAvmCore* c = playerCore();
    // An IME event raised from inside an IME listener of the same player is
    // refused.
    if (c->imeEventInProgress())
        return false;
    CorePlayer* player = c->corePlayer();
    DisplayList* list = getBroadcastPlayer();
    // The dispatcher's own display list comes first, and the player's main one stands in when
    // there is none. Whichever is taken must have a view, else no event is raised.
    if (!list && player)
        list = player->mainDisplayList();
    if (!list || !list->asView())
        return false;
    String* type = c->internConstantCString("imeStartComposition");
    return raise(type, [&](PropagationPath* path, bool* out) {
        EventObject* event = asEvent(constructEventOfClass(kIMEEventClassId, "S", type));
        if (!event)
            return;
        // Holds the mark while it lives. inProgress lasts to the end of the callback, so a nested
        // dispatchIMEEvent is refused during the listeners and also during setImeClient. Copying
        // is deleted because the destructor of a copy would clear the mark too early.
        struct Flag {
            explicit Flag(PlayerAvmCore* core) : core(core) { core->setImeEventInProgress(true); }
            ~Flag() { core->setImeEventInProgress(false); }
            Flag(const Flag&) = delete;
            Flag& operator=(const Flag&) = delete;
            PlayerAvmCore* core;
        } inProgress(c);
        // The event is not given to disposeEventIfUnused here: its slot is still read after the
        // dispatch.
        dispatchAlongPath(event, path, out);
        // The client a listener put into the event becomes the view's IME
        // client (none when no listener supplied one).
        if (player)
            player->setImeClient(imeClientSlotOf(event));
    });
}

// ---- Error and status events

void EventDispatcherObject::reportUnheardError(String* line, ScriptObject* event)
{
    // A stack trace, if there is one, goes on a new line under the text.
    // raiseUncaughtErrorForEvent then gets the event: on false nothing is written, on true the
    // line goes to the console. A null event, or one that is no EventObject, skips that question
    // and the line is written directly.
    PlayerAvmCore* c = playerCore();
    if (StackTrace* trace = stackTrace()) {
        line = c->concatStringsOrNull(line, c->newStringFromUtf8CString("\n"));
        line = c->concatStringsOrNull(line, trace->format(c));
    }
    EventObject* errorEvent = asEvent(event);
    if (errorEvent && !raiseUncaughtErrorForEvent(errorEvent))
        return;
    StringBuffer buffer(c);
    buffer.writeString(line);
    c->writeConsoleLine(buffer.c_str());
}

// Shared by the IO, security and plain error helpers. text goes into the event, reportText into
// the line for an unheard one; they can differ for dispatchIOErrorEvent, whose event may carry the
// URL. The result is prevented alone, without the completed test that raise makes, so a flag set
// before a throw is kept.
bool EventDispatcherObject::errorEventOfClass(int32_t classId, const char* className, String* type, bool bubbles,
                                              bool cancelable, String* text, int32_t errorID, String* reportText)
{
    if (!type || !raiseAllowed())
        return false;
    PlayerAvmCore* c = playerCore();
    bool prevented = false;
    runReported([&] {
        // The path and the listener test are inside the frame here, so an error thrown by them is
        // reported too; in raise they run before the frame opens.
        PropagationPath path(Krgc::GC::GetGC(this));
        if (willTriggerInternal(c->internString(type)->toAtom(), false, &path)) {
            // An ErrorEvent without a text is not raised.
            if (classId == kErrorEventClassId && !text)
                return;
            dispatchEventOfClass(&path, &prevented, classId, "SbbSi", type, flag(bubbles), flag(cancelable), text,
                                 errorID);
            // A heard event ends here: no line is written, whether or not a listener prevented the
            // default.
            return;
        }
        // For a reportText of abc the line ends in " text=abc"; with a null one it stops after the
        // equals sign.
        String* line = c->formatErrorMessage(kUnhandledEventError, c->newStringFromUtf8CString(className));
        line = c->concatStringsOrNull(line, c->newStringFromUtf8CString(" text="));
        if (reportText)
            line = c->concatStringsOrNull(line, reportText);
        // Built although nobody listens, because reportUnheardError hands the event to
        // raiseUncaughtErrorForEvent.
        ScriptObject* event = constructEventOfClass(classId, "SbbSi", type, flag(bubbles), flag(cancelable), text,
                                                    errorID);
        reportUnheardError(line, event);
    });
    return prevented;
}

bool EventDispatcherObject::dispatchIOErrorEvent(String* type, bool bubbles, bool cancelable, int32_t errorID,
                                                 String* url)
{
    if (!raiseAllowed())
        return false;
    PlayerAvmCore* c = playerCore();
    String* plain = c->formatErrorMessage(errorID);
    String* text = plain;
    // With a debugger present and a url that is not empty, the event's text gets the url behind
    // the message. plain keeps the bare message for the report, since text alone is reassigned.
    if (c->debugger && url && url->length() > 0) {
        text = c->concatStringsOrNull(text, c->newStringFromUtf8CString(" URL: "));
        text = c->concatStringsOrNull(text, url);
    }
    return errorEventOfClass(kIOErrorEventClassId, "IOErrorEvent", type, bubbles, cancelable, text, errorID, plain);
}

bool EventDispatcherObject::dispatchFileIOErrorEvent(String* type, bool bubbles, bool cancelable, int32_t errorID,
                                                     const char* path)
{
    PlayerAvmCore* c = playerCore();
    if (!type || !c || !c->corePlayer() || c->corePlayer()->isShuttingDown() || c->corePlayer()->quitRequested())
        return false;
    String* plain = c->formatErrorMessage(errorID);
    String* text = plain;
    // The test of the first byte keeps an empty path from adding a bare " file: ".
    if (c->debugger && path && *path) {
        text = c->concatStringsOrNull(text, c->newStringFromUtf8CString(" file: "));
        text = c->concatStringsOrNull(text, c->newStringFromUtf8CString(path));
    }
    bool prevented = false;
    runReported([&] {
        PlayerToplevel* tl = playerToplevel();
        ClassClosure* cls = tl->apiClass(kIOErrorEventClassId);
        PropagationPath nodes(Krgc::GC::GetGC(this));
        const bool heard = willTriggerInternal(c->internString(type)->toAtom(), false, &nodes);
        // Built before heard is looked at, since both ways use it: one dispatches it, the other
        // reports it. If the class is missing, event is null: a heard event then ends quietly with
        // false, and an unheard one still writes its line.
        EventObject* event = cls ? asEvent(tl->constructWithSignature(cls, "SbbSi", type, flag(bubbles),
                                                                        flag(cancelable), text, errorID))
                                 : nullptr;
        if (heard) {
            if (event) {
                dispatchEventInternal(event, &nodes);
                prevented = event->defaultPrevented;
            }
            return;
        }
        String* line = c->formatErrorMessage(kUnhandledEventError, c->newStringFromUtf8CString("IOErrorEvent"));
        line = c->concatStringsOrNull(line, c->newStringFromUtf8CString(" text="));
        line = c->concatStringsOrNull(line, plain);
        reportUnheardError(line, event);
    });
    return prevented;
}

bool EventDispatcherObject::dispatchSecurityErrorEvent(int32_t errorID, String* a1, String* a2, String* a3)
{
    if (!raiseAllowed())
        return false;
    PlayerAvmCore* c = playerCore();
    // One text serves the event and the report. The two false flags below make an event that does
    // not bubble and cannot be cancelled, so preventDefault records nothing on it.
    String* text = c->formatErrorMessage(errorID, a1, a2, a3);
    return errorEventOfClass(kSecurityErrorEventClassId, "SecurityErrorEvent", c->internConstantCString("securityError"),
                             false, false, text, errorID, text);
}

bool EventDispatcherObject::dispatchErrorEvent(String* type, bool bubbles, bool cancelable, String* text,
                                               int32_t errorID)
{
    // A null text has two outcomes: with a listener nothing is dispatched, and without one the
    // line is still written, ending in " text=".
    return errorEventOfClass(kErrorEventClassId, "ErrorEvent", type, bubbles, cancelable, text, errorID, text);
}

bool EventDispatcherObject::dispatchErrorEventWrapper(String* type, bool bubbles, bool cancelable, int32_t errorID)
{
    // Comes first because the message is looked up through the core, which may be missing.
    if (!raiseAllowed())
        return false;
    return dispatchErrorEvent(type, bubbles, cancelable, playerCore()->getErrorMessage(errorID), errorID);
}

bool EventDispatcherObject::dispatchAsyncErrorEvent(String* type, bool bubbles, bool cancelable, int32_t errorID,
                                                    const char* detail, Exception* error)
{
    if (!type || !raiseAllowed())
        return false;
    PlayerAvmCore* c = playerCore();
    // The text is built before the frame opens.
    String* detailText = detail ? c->newStringFromUtf8CString(detail) : nullptr;
    // The callback message takes two arguments, this object's type name and then detail as the
    // callback; other messages get detail alone.
    String* text = errorID == kCallbackFailedError
                       ? c->formatErrorMessage(kCallbackFailedError, c->typeNameForError(traits()), detailText)
                       : c->formatErrorMessage(errorID, detailText);
    // Without an error this is the null atom; the uses below come after a test of error.
    const Atom value = error ? error->atom : kNullObjectAtom;
    bool prevented = false;
    runReported([&] {
        PropagationPath path(Krgc::GC::GetGC(this));
        if (willTriggerInternal(c->internString(type)->toAtom(), false, &path)) {
            // With a listener but no error value, nothing is dispatched and nothing is written.
            if (!error)
                return;
            dispatchEventOfClass(&path, &prevented, kAsyncErrorEventClassId, "SbbSa", type, flag(bubbles),
                                 flag(cancelable), text, value);
            return;
        }
        String* line = c->formatErrorMessage(kUnhandledEventError, c->newStringFromUtf8CString("AsyncErrorEvent"));
        if (text) {
            line = c->concatStringsOrNull(line, c->newStringFromUtf8CString(" text="));
            line = c->concatStringsOrNull(line, text);
        }
        if (error) {
            line = c->concatStringsOrNull(line, c->newStringFromUtf8CString(" error="));
            line = c->concatStringsOrNull(line, c->atomToString(value));
        }
        // Without an error value no event is built; the line is written
        // all the same.
        ScriptObject* event = error ? constructEventOfClass(kAsyncErrorEventClassId, "SbbSa", type, flag(bubbles),
                                                            flag(cancelable), text, value)
                                    : nullptr;
        // The other branch writes the line itself, without a stack trace and without asking
        // raiseUncaughtErrorForEvent.
        if (event)
            reportUnheardError(line, event);
        else {
            StringBuffer buffer(c);
            buffer.writeString(line);
            c->writeConsoleLine(buffer.c_str());
        }
    });
    return prevented;
}

bool EventDispatcherObject::dispatchNetStatusEvent(String* type, bool bubbles, bool cancelable, ScriptObject* info)
{
    if (!type || !raiseAllowed())
        return false;
    PlayerAvmCore* c = playerCore();
    bool prevented = false;
    // Lives outside the callback because it decides on the report below. It is set before the
    // dispatch starts, so an error from a listener does not lead to an unheard report as well.
    bool heard = false;
    runReported([&] {
        PropagationPath path(Krgc::GC::GetGC(this));
        heard = willTriggerInternal(c->internString(type)->toAtom(), false, &path);
        if (heard)
            dispatchEventOfClass(&path, &prevented, kNetStatusEventClassId, "Sbbo", type, flag(bubbles),
                                 flag(cancelable), info);
    });
    if (heard || !info)
        return prevented;
    // The report reads the info object in a frame of its own that drops
    // every error.
    ExceptionFrame frame;
    frame.run(
        c,
        [&] {
            // Reading level and code can run script getters of the info object. An error from one
            // ends the report, and the answer of the first frame stands.
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            PlayerToplevel* tl = playerToplevel();
            // Gives null for a value that is no string, so a numeric level counts as no error
            // level.
            auto stringProperty = [&](const char* name) -> String* {
                const Atom text = tl->getPublicProperty(info, name);
                return isStringAtom(text) && !atomIsNull(text) ? static_cast<String*>(atomPointer(text)) : nullptr;
            };
            String* level = stringProperty("level");
            // A level such as "status" leaves here without a line.
            if (!level || !level->equalsLatin1("error"))
                return;
            String* line = c->formatErrorMessage(kUnhandledEventError, c->newStringFromUtf8CString("NetStatusEvent"));
            line = c->concatStringsOrNull(line, c->newStringFromUtf8CString(" level=error, code="));
            // Without a code the line simply ends after "code=".
            if (String* code = stringProperty("code"))
                line = c->concatStringsOrNull(line, code);
            ScriptObject* event = constructEventOfClass(kNetStatusEventClassId, "Sbbo", type, flag(bubbles),
                                                        flag(cancelable), info);
            reportUnheardError(line, event);
        },
        [](Exception*) {});
    return prevented;
}

bool EventDispatcherObject::dispatchStatusEvent(String* type, bool bubbles, bool cancelable, const char* code,
                                                const char* level)
{
    if (!type || !raiseAllowed())
        return false;
    PlayerAvmCore* c = playerCore();
    bool prevented = false;
    runReported([&] {
        PropagationPath path(Krgc::GC::GetGC(this));
        if (willTriggerInternal(c->internString(type)->toAtom(), false, &path)) {
            dispatchEventOfClass(&path, &prevented, kStatusEventClassId, "Sbbss", type, flag(bubbles),
                                 flag(cancelable), code, level);
            // Leaves before level is looked at: a heard status event writes no line, whatever its
            // level.
            return;
        }
        // Byte for byte "error": "Error" is no error level.
        if (!level || std::strcmp(level, "error") != 0)
            return;
        String* line = c->formatErrorMessage(kUnhandledEventError, c->newStringFromUtf8CString("StatusEvent"));
        line = c->concatStringsOrNull(line, c->newStringFromUtf8CString(" level=error, code="));
        if (code)
            line = c->concatStringsOrNull(line, c->newStringFromUtf8CString(code));
        // Carries the same arguments as the event of the heard branch, so the report is based on
        // what a listener would have received.
        ScriptObject* event = constructEventOfClass(kStatusEventClassId, "Sbbss", type, flag(bubbles),
                                                    flag(cancelable), code, level);
        reportUnheardError(line, event);
    });
    return prevented;
}

}  // namespace tolvane
