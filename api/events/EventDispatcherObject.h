// The native side of EventDispatcher and the base of every API object that
// dispatches events: listener registration with its broadcast bookkeeping,
// the listener queries, and the dispatch of an event to this object's
// listeners and along a display path (capture, target, bubble).
//
// The effective target of a dispatcher is the object given to its
// constructor, when one was, else the dispatcher itself: events carry it as
// their target and every class test looks at it.
#pragma once

#include "api/events/ListenerTables.h"
#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdarg>
#include <cstdint>

class DisplayList;
class SObject;
class ScriptPlayer;
class SecurityContext;

namespace Krgc {
class GCRoot;
class GCWeakRef;
}

namespace tolvane {

class ArrayObject;
class CodeContext;
class EventDispatcherObject;
class EventObject;
class Exception;
class ListenerNodeList;
class ListenerNode;
class MethodClosure;
class PlayerAvmCore;
class PlayerToplevel;
class StackTrace;

// The display path of a dispatch: weak references to display-list nodes,
// the target's node first and the top of the path last. The owner (often a
// frame of the stack) frees the buffer (the destructor does). The buffer is
// malloc memory that the path registers as a root of the collector: the
// weak references it holds stay alive while the path does, wherever the
// path object itself lives.
class PropagationPath {
public:
    // A list below this capacity gets room for this many items first.
    static constexpr uint32_t kInitialCapacity = 32;

    explicit PropagationPath(Krgc::GC* gc) : m_collector(gc) {}
    ~PropagationPath();
    PropagationPath(const PropagationPath&) = delete;
    PropagationPath& operator=(const PropagationPath&) = delete;

    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }
    Krgc::GCWeakRef* at(uint32_t index) const { return index < m_count ? m_items[index] : nullptr; }
    void append(Krgc::GCWeakRef* node);
    void clear() { m_count = 0; }

private:
    Krgc::GCWeakRef** m_items = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    Krgc::GC* m_collector;
    Krgc::GCRoot* m_root = nullptr;
};

// Where the registrations of the broadcast events go: the frame events of a
// display list, the player's activate and deactivate lists and the render
// broadcast. The core player answers them; the core holds the registrar
// (PlayerAvmCore::broadcastRegistrar); without one only the counts move.
class BroadcastRegistrar {
public:
    enum Kind : int32_t { kEnterFrame, kFrameConstructed, kExitFrame, kActivate, kDeactivate, kRender, kAllComplete };

    virtual ~BroadcastRegistrar() = default;
    // frameTarget: the display list of a frame or render registration (null
    // for activate, deactivate and allComplete); context: the security
    // context of a render registration.
    virtual void addBroadcastListener(Kind kind, DisplayList* frameTarget, ScriptObject* object,
                                      SecurityContext* context) = 0;
    virtual void removeBroadcastListener(Kind kind, DisplayList* frameTarget, ScriptObject* object,
                                         SecurityContext* context) = 0;
    // The display list of the core's player (the frame target of an object
    // without one of its own), null when none.
    virtual DisplayList* playerDisplayList() = 0;
};

// What the routing of uncaught errors needs of the loader classes: the
// LoaderInfo of a piece of content, the Loader that loaded it, and the
// uncaughtErrorEvents object of either. The loader natives answer it; the
// core holds it (PlayerAvmCore::loaderChainSource); without one no
// uncaught-error event is delivered and every error stays unhandled.
class LoaderChainSource {
public:
    virtual ~LoaderChainSource() = default;
    // The LoaderInfo of the content whose root display object this is; null
    // when it has none.
    virtual EventDispatcherObject* loaderInfoOfContent(ScriptObject* contentRoot) = 0;
    // The Loader that loaded the content of the LoaderInfo; null for content
    // no Loader loaded (the player's own movie).
    virtual EventDispatcherObject* loaderOfLoaderInfo(EventDispatcherObject* loaderInfo) = 0;
    // The uncaughtErrorEvents object of a LoaderInfo or a Loader; null while
    // it has none.
    virtual EventDispatcherObject* uncaughtErrorEventsOf(EventDispatcherObject* owner) = 0;
};

// The listener calls of one broadcast as one script run. When no script
// runs as the broadcast starts, the clock is read once: the reading becomes
// the player's script start time and, unless an outer entry armed it
// already, arms the script timer; the listeners called while the run is open
// take no reading of their own. So a broadcast to many receivers reads the
// clock once, and a listener that loops is still stopped by the time-out
// (which counts from the start of the broadcast). The timer armed here is
// disarmed when the run closes.
class BroadcastScriptRun {
public:
    explicit BroadcastScriptRun(PlayerAvmCore* core);
    ~BroadcastScriptRun();
    BroadcastScriptRun(const BroadcastScriptRun&) = delete;
    BroadcastScriptRun& operator=(const BroadcastScriptRun&) = delete;

    // True while a run of the core is open on this thread: a listener call
    // then leaves the script start time alone.
    static bool openFor(const PlayerAvmCore* core);

private:
    PlayerAvmCore* m_core = nullptr;
    const PlayerAvmCore* m_outer = nullptr;
    bool m_opened = false;
    bool m_armedHere = false;
};

// One touch as the core player hands it to the touch helper.
struct TouchEventData {
    // Where the touch is, in whole pixels of the stage view (the pointer's
    // units: the core hit-tests with them and maps them into the target).
    float x = 0;
    float y = 0;
    float contactX = 0;
    float contactY = 0;
    float pressure = 0;
    int32_t id = 0;
    uint8_t stage = 0;  // the touch phase bits (not read by the helper)
    bool primaryPoint = false;
};

// One gesture as the core player hands it to the gesture helper.
struct GestureEventData {
    int32_t reserved = 0;
    // 2 begin, 1 update, 4 end, 8 all.
    uint8_t phaseBits = 0;
    // Where the gesture is, in pixels of the stage view, as for a touch.
    int32_t stageX = 0;
    int32_t stageY = 0;
    uint8_t transform = 0;
    float scaleX = 1;
    float scaleY = 1;
    // For a press-and-tap gesture the tap point.
    float offsetX = 0;
    float offsetY = 0;
    float rotation = 0;
};

class EventDispatcherObject : public ScriptObject {
public:
    // Class ids of the API block the dispatcher tests and builds.
    enum ClassId : int32_t {
        kEventClassId = 29,
        kKeyboardEventClassId = 276,
        kNetStatusEventClassId = 278,
        kStatusEventClassId = 282,
        kDisplayObjectClassId = 345,
        kLoaderInfoClassId = 352,
        kNativeWindowClassId = 372,
        kErrorEventClassId = 400,
        kUncaughtErrorEventClassId = 420,
        kStageClassId = 434,
    };
    // Event dispatch recursion overflow.
    static constexpr int32_t kRecursionOverflowError = 2094;
    // "Unhandled %1:."
    static constexpr int32_t kUnhandledEventError = 2044;
    static constexpr int32_t kTouchTypeCount = 8;
    static constexpr int32_t kGestureTypeCount = 6;
    static constexpr const char* kTouchTypes[kTouchTypeCount] = {
        "touchBegin", "touchEnd", "touchMove", "touchOver", "touchOut", "touchRollOver", "touchRollOut", "touchTap",
    };
    static constexpr const char* kGestureTypes[kGestureTypeCount] = {
        "gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap", "gesturePressAndTap", "gestureSwipe",
    };

    EventDispatcherObject(VTable* vtable, ScriptObject* delegate);
    ~EventDispatcherObject() override;

    // ---- Natives
    // A non-null target stands for this dispatcher from now on.
    void ctor(ScriptObject* target);
    // TypeError 2007 "type" for a null type.
    bool hasEventListener(String* type);
    bool willTrigger(String* type);
    // TypeError 2007 "event" for a null event; true for an event that
    // already has a target (nothing is called) and when nobody listens.
    bool dispatchEventFunction(EventObject* event);
    // The listeners registered while the sampler was sampling; null when
    // none was.
    ArrayObject* get_listeners();

    // ---- Virtual operations
    // True when a node was added. TypeError 2007 "type"/"listener",
    // ArgumentError 2005 for a listener that is no Function, SecurityError
    // 2000 when no code runs.
    virtual bool addEventListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                                  bool useWeakReference);
    // True when a node was removed.
    virtual bool removeEventListener(String* type, ScriptObject* listener, bool useCapture);
    // Whether a live listener for the interned type exists on either side;
    // restrict hides the target-side listeners of a LoaderInfo that the
    // running code cannot access.
    virtual bool hasListenersForType(Atom type, bool restrictToAccessible);
    // Runs this object's listeners for the event's type and phase.
    virtual void invokeListeners(EventObject* event, AvmCore* core, bool currentTargetIsStage);

    // ---- Broadcast calls
    // The one listener that an event of the type, at this object as its
    // target, reaches: worked out once so that a broadcast repeated every
    // frame calls it without walking the tables again. What it holds stays
    // true while ListenerTables::changeCount() and the collector's sweep
    // count stand still (a node that stopped being alive since, a dead weak
    // listener, is seen at the call).
    //
    // One cache line each: a walk over many receivers reads its entries in
    // order, and with the listener function, the object's toplevel and its
    // effective target copied here it touches the object itself only for
    // the event's counted target writes (those three stay what they were
    // for as long as the node: a node's function is fixed, an object's
    // vtable never changes and a new target override moves the change
    // count).
    struct alignas(64) ResolvedListener {
        EventDispatcherObject* dispatcher = nullptr;
        // Null when the object has no listener, or more than one, for the
        // type on the target side: the event then takes invokeListeners.
        ListenerNode* node = nullptr;
        Atom receiver = 0;
        CodeContext* context = nullptr;
        // The function of a strong node (null for a weak one, whose wrapper
        // is asked at each call).
        ScriptObject* function = nullptr;
        Toplevel* toplevel = nullptr;
        ScriptObject* target = nullptr;
    };
    // Fills out (dispatcher always; the rest when exactly one live listener
    // of the type is on the target side) and answers whether it did.
    bool resolveSingleListener(Atom type, ResolvedListener* out);
    // What the listener call's own frame does with an error that left the
    // listener: reported as uncaught for this object's content (under the
    // listener's code context), then the core's post-listener hook.
    void reportResolvedListenerError(const ResolvedListener& resolved, Exception* thrown, PlayerAvmCore* core);
    // The full dispatch from this object along the path.
    virtual void dispatchEventInternal(EventObject* event, PropagationPath* path);
    // After every successful add and remove.
    virtual void onListenersChanged(Atom type);
    // The display list of this object's frame, touch and render
    // registrations; display objects answer theirs.
    virtual DisplayList* getBroadcastPlayer();
    // The display-list node of a display object (the display natives
    // answer it); the dispatch path is collected from it. Null here.
    virtual SObject* displayNode();
    // The display natives' part for the display list (display objects
    // answer; a plain dispatcher has none): the flag word, the node link
    // (linkBack also points the node at this object), and a Sprite's hit
    // area.
    virtual uint32_t displayFlags() { return 0; }
    // The security context the access checks of the dispatch path and of
    // the Stage's listeners use for this object: the creator's (display
    // objects answer the one they hold).
    virtual SecurityContext* objectSecurityContext() { return getCreatorSecurityContext(); }
    virtual void setDisplayNode(SObject* node, bool linkBack) { (void)node, (void)linkBack; }
    virtual ScriptObject* displayHitArea() { return nullptr; }
    // Display objects whose flag word has kDisplayStageLayout are told here
    // when the stage's layout is recomputed (nothing by default).
    static constexpr uint32_t kDisplayStageLayout = 0x100;
    virtual void stageLayoutChanged() {}
    // A timeline clip's frame scripts, for the player's queued frame-script
    // pass (MovieClip answers for its timeline; a plain dispatcher or other
    // display object has none): whether the frame the clip stands on has a
    // script, calling a frame's script, and the script added for the current
    // frame while that frame's scripts ran.
    virtual bool hasCurrentFrameScript() { return false; }
    virtual void callFrameScript(int32_t frame) { (void)frame; }
    virtual void runPendingFrameScript() {}
    // The button operations of the display list (a SimpleButton answers):
    // the hit-test state object, a state object by index (0 up, 1 over,
    // 2 down, 3 hit test), and the switch of the shown state.
    virtual ScriptObject* buttonHitTestObject() { return nullptr; }
    virtual ScriptObject* buttonStateObjectAt(int32_t index) { (void)index; return nullptr; }
    virtual void showButtonStateObject(int32_t state) { (void)state; }
    // The display list's removal and rebinding (display objects answer):
    // a timeline took the named object away, so the parent's property the
    // timeline declared for it is dropped; and the object's node moved to
    // another display list (a Loader's content follows it).
    virtual void dropTimelineReference() {}
    virtual void nodeChangedDisplayList(DisplayList* list) { (void)list; }

    uint64_t bytesUsed() const override;

    // ---- Helpers for the player and the other natives
    ScriptObject* effectiveTarget() { return m_targetOverride ? m_targetOverride.value() : this; }
    ScriptObject* targetOverride() const { return m_targetOverride; }
    ListenerTables* listenerTables() const { return m_tables; }
    ListenerNodeList* allListeners() const { return m_allListeners; }
    uint16_t dispatchDepth() const { return m_dispatchDepth; }
    StackTrace* stackTrace() const { return m_stackTrace; }

    // The flag-word bit of a display object at which a dispatch path ends
    // (the application dispatcher then takes no part).
    static constexpr uint32_t kPathEndFlag = 0x100;
    // The display path of the effective target (a display object): its node
    // and the parents up to the top of its tree (the stage's root node when
    // it is on the stage), each with a script object that the target's
    // security context and its own can each access; it ends early at an
    // object whose flag word has kPathEndFlag. The path is cleared first;
    // it stays empty for a target without a node. targetNode: the node to
    // start from in place of the target's own (the display list raising an
    // event for a node whose object is not linked to it yet).
    void collectPropagationPath(PropagationPath* path, SObject* targetNode = nullptr);
    // The Stage object of the tree a node is in: the script object of its
    // display list's root node when the node is on the stage, else null.
    static ScriptObject* stageObjectOfNode(SObject* node);
    // Whether the effective target is a display object on the stage.
    bool isDisplayObjectOnStage();
    // Appends to the chain the nodes of the display object and of its
    // ancestors, innermost first, up to the stage's root node, ending before
    // the first ancestor whose object and the display object cannot reach
    // each other; nothing for an object that is not on the stage.
    static void collectRollChain(ScriptObject* displayObject, PropagationPath* chain);
    // A display subtree entered a display list: the render registrations
    // the objects of the subtree kept while they had none go to their
    // display lists, each object's after those of its children (the node's
    // children, first to last, each with its own subtree).
    void transferRenderRegistrations(SObject* node);
    // The nesting limit of dispatches on one object: the core player's
    // recursion limit (256 without a player).
    uint16_t dispatchNestingLimit();

    bool willTriggerInternal(Atom type, bool restrictToAccessible, PropagationPath* path);
    // Delivers a plain Event of the type at target only (to the given
    // object, or the effective target when null): the frame broadcasts.
    void dispatchTargetOnlyEvent(Atom type, ScriptObject* currentTarget);
    // Constructs the API class by id from the signature and values; null
    // when the construction gives none.
    ScriptObject* constructEventOfClass(int32_t classId, const char* signature, ...);
    ScriptObject* constructEventOfClassV(int32_t classId, const char* signature, va_list args);
    // The same, then dispatches along the path, stores whether the default
    // was prevented (when defaultPrevented is given) and disposes the event
    // when nobody kept it.
    void dispatchEventOfClass(PropagationPath* path, bool* defaultPrevented, int32_t classId, const char* signature,
                              ...);
    // Dispatches a non-null event and stores its default-prevented flag.
    void dispatchAlongPath(EventObject* event, PropagationPath* path, bool* defaultPrevented);
    // Frees an event at once when only the caller holds it.
    static void disposeEventIfUnused(ScriptObject* event);

    CodeContext* getCreatorCodeContext() const { return m_creatorCodeContext; }
    SecurityContext* getCreatorSecurityContext() const;

    // Undoes every registration side effect and drops the tables.
    void detachAllListeners();
    // Removes every node the movie added.
    void removeListenersOfPlayer(ScriptPlayer* movie);
    int32_t countTouchListenerTypes();
    int32_t countGestureListenerTypes();
    // While the core records stack traces (a debugger is attached), where
    // an asynchronous operation started.
    void captureStackTrace();
    // Calls the compiled dispatchHttpStatusEvent by name; errors dropped.
    void dispatchHttpStatusEventThroughScript(int32_t status, String* responseURL, String* responseHeaders);
    // A private method of the dispatcher's classes bound to it, found by its
    // local name; null when no level declares one.
    MethodClosure* privateMethodClosure(const char* name);
    // Writes the Boolean to the object's public property when reading it
    // gives a defined value; errors of the read are dropped.
    static void setBooleanPropertyIfDefined(ScriptObject* object, const char* name, bool value);

    // ---- Raising events from native code (EventRaising.cpp). Each builds
    // its event only when somebody listens, dispatches it along the display
    // path, reports a script error that escapes, and answers whether a
    // listener prevented the default (false when nothing was dispatched).
    bool dispatchBasicEvent(String* type, bool bubbles, bool cancelable);
    // The basic event on this object, then on each child node's script
    // object and its subtree (children without one are skipped).
    void dispatchBasicEventOnDisplayNode(String* type, bool bubbles, bool cancelable, SObject* node);
    bool dispatchHTTPStatusEvent(String* type, bool bubbles, bool cancelable, int32_t status);
    bool dispatchActivityEvent(String* type, bool bubbles, bool cancelable, bool activating);
    bool dispatchFullScreenEvent(String* type, bool bubbles, bool cancelable, bool fullScreen);
    bool dispatchDataEvent(String* type, bool bubbles, bool cancelable, const char* data);
    bool dispatchLocationChangeEvent(String* type, bool bubbles, bool cancelable, String* location);
    bool dispatchSyncEvent(String* type, bool bubbles, bool cancelable, ScriptObject* changeList);
    bool dispatchSampleDataEvent(String* type, bool bubbles, bool cancelable, double position, ScriptObject* data);
    bool dispatchShaderEvent(String* type, bool bubbles, bool cancelable, ScriptObject* bitmapData,
                             ScriptObject* byteArray, ScriptObject* vector);
    bool dispatchAccelerometerEvent(String* type, bool bubbles, bool cancelable, double x, double y, double z,
                                    double timestamp);
    bool dispatchGeolocationEvent(String* type, bool bubbles, bool cancelable, double latitude, double longitude,
                                  double altitude, double horizontalAccuracy, double verticalAccuracy, double speed,
                                  double heading, double timestamp);
    // An OutputProgressEvent when type is the core's own interned
    // "outputProgress" (identity), else a ProgressEvent.
    bool dispatchProgressEvent(String* type, bool bubbles, bool cancelable, int64_t bytesLoaded, int64_t bytesTotal);
    // The common raise of an event the caller makes: make(context) runs only
    // when somebody listens to the type, inside the reporting frame; a null
    // event dispatches nothing.
    bool dispatchMadeEvent(String* type, EventObject* (*make)(void* context), void* context);
    bool dispatchStageOrientationEvent(String* type, bool bubbles, bool cancelable, String* beforeOrientation,
                                       String* afterOrientation);
    // nativeData: six words copied into the event's native record.
    bool dispatchTextEvent(String* type, bool bubbles, bool cancelable, String* text, const uintptr_t* nativeData);
    bool dispatchTextEventFromCString(String* type, bool bubbles, bool cancelable, const char* text);
    bool dispatchSoftKeyboardEvent(String* type, bool bubbles, bool cancelable, ScriptObject* relatedObject,
                                   String* triggerType);
    bool dispatchTimerEvent(String* type, bool bubbles, bool cancelable);
    // The event's data is a new MediaPromise carrying the values.
    bool dispatchMediaEvent(String* type, bool bubbles, bool cancelable, String* uri, String* mediaType,
                            String* relativePath);
    bool dispatchMediaEventWithPromise(String* type, bool bubbles, bool cancelable, ScriptObject* mediaStream,
                                       String* mediaType);
    // Input events: the dispatcher must be an InteractiveObject; dispatched
    // (may be null) is set once the tests passed.
    bool dispatchMouseEvent(String* type, bool bubbles, bool cancelable, double stageX, double stageY,
                            ScriptObject* relatedObject, int32_t delta, int32_t clickCount, bool* dispatched);
    bool dispatchKeyboardEvent(String* type, bool bubbles, bool cancelable, int32_t charCode, int32_t keyCode,
                               int32_t keyLocation, bool* dispatched);
    bool dispatchTouchEvent(String* type, bool bubbles, bool cancelable, const TouchEventData* touch,
                            ScriptObject* relatedObject, bool* dispatched);
    // One event per phase bit (begin, update, end, all).
    bool dispatchGestureEvent(String* type, bool bubbles, bool cancelable, const GestureEventData* gesture,
                              bool* dispatched);
    bool dispatchFocusEvent(String* type, bool bubbles, bool cancelable, ScriptObject* relatedObject,
                            uint32_t keyCode, String* direction);
    bool dispatchFocusEventWithoutRelatedObject(String* type, bool bubbles, bool cancelable, String* direction);
    // "imeStartComposition"; a nested IME event answers false at once.
    bool dispatchIMEEvent();

    // ---- Error and status events (EventRaising.cpp): an error event (or a
    // status event of level "error") that nobody hears is offered to script
    // as an uncaught error and otherwise written to the console.
    bool dispatchIOErrorEvent(String* type, bool bubbles, bool cancelable, int32_t errorID, String* url);
    bool dispatchFileIOErrorEvent(String* type, bool bubbles, bool cancelable, int32_t errorID, const char* path);
    bool dispatchSecurityErrorEvent(int32_t errorID, String* a1, String* a2, String* a3);
    bool dispatchAsyncErrorEvent(String* type, bool bubbles, bool cancelable, int32_t errorID, const char* detail,
                                 Exception* error);
    bool dispatchErrorEvent(String* type, bool bubbles, bool cancelable, String* text, int32_t errorID);
    bool dispatchErrorEventWrapper(String* type, bool bubbles, bool cancelable, int32_t errorID);
    bool dispatchNetStatusEvent(String* type, bool bubbles, bool cancelable, ScriptObject* info);
    bool dispatchStatusEvent(String* type, bool bubbles, bool cancelable, const char* code, const char* level);

    // ---- Uncaught errors (UncaughtErrorRouting.cpp)
    // Offers an unheard error event (or any thrown value) to script as an
    // uncaught error: an UncaughtErrorEvent carrying it travels the chain of
    // the loaders of the movie. True while it stays unhandled (nobody
    // prevented the event's default); errors of the routing are dropped.
    bool raiseUncaughtErrorForEvent(EventObject* errorEvent);
    // movie: the movie the error belongs to; null: the movie of the
    // context's toplevel, else the running code's.
    static bool raiseUncaughtError(PlayerAvmCore* core, PlayerToplevel* toplevel, SecurityContext* context,
                                   ScriptPlayer* movie, Atom error);
    // Routes the event along the movie's loader chain: capture over the
    // loaders and loader infos from the outermost in, the movie's own
    // LoaderInfo as the target, then bubbling back out. Nothing without an
    // event or a context.
    static void dispatchUncaughtErrorEvent(PlayerAvmCore* core, SecurityContext* context, EventObject* event,
                                           ScriptPlayer* movie);
    // Runs this object's "uncaughtError" listeners for the event's phase;
    // a listener's error is dropped without a report.
    void invokeUncaughtErrorListeners(EventObject* event, AvmCore* core);

private:
    friend class EventDispatcherClass;
    struct InputRaise;

    // The tests of the common raise before anything is built: dispatch
    // allowed and somebody listens (the path is filled); the interned type.
    bool raiseAllowed();
    // The sampler's interned name of a label, null without a sampler.
    String* samplerLabel(const char* label);
    // A new MediaPromise, null when the class gives none.
    ScriptObject* newMediaPromise();
    // The common raise: the dispatch test, the listener test (filling the
    // path), then build(path, &defaultPrevented) inside a reporting frame.
    template <class Build>
    bool raise(String* type, Build&& build);
    // Runs body in an exception frame; an escaping error is reported with
    // this dispatcher. False when the body did not complete.
    template <class Body>
    bool runReported(Body&& body);
    // The input helpers' shared steps.
    bool relatedObjectAllowed(ScriptObject*& related, bool& withheld);
    void recordUserInput();
    // Dispatches a made event along the path (marking a withheld related
    // object) and disposes it when unused.
    void deliverWithRelated(ScriptObject* made, bool withheld, PropagationPath* path, bool* prevented);
    // Sets the caller's dispatched flag and redraws when a listener asked.
    void afterInputEvent(bool* dispatched);
    void modifierKeys(bool keys[5]);
    void localPoint(PropagationPath* path, int32_t x, int32_t y, double* localX, double* localY);
    // The unhandled report of the error and status helpers; line is the
    // report without the stack trace.
    void reportUnheardError(String* line, ScriptObject* event);
    bool errorEventOfClass(int32_t classId, const char* className, String* type, bool bubbles, bool cancelable,
                           String* text, int32_t errorID, String* reportText);

protected:
    PlayerToplevel* playerToplevel() const;
    PlayerAvmCore* playerCore() const;

private:
    ListenerScope scope();
    bool isInstanceOf(int32_t classId);
    ListenerTables* ensureTables();
    // The registration side effects of one node of the type, added or
    // removed.
    void countRegistration(Atom type, bool added);
    // The console line of an unheard error or status event, empty when the
    // event is none of these.
    String* unhandledEventLine(EventObject* event);
    void reportUnhandledEvent(EventObject* event);
    // One listener call under its code context and an exception frame; an
    // error is reported as uncaught (report) or dropped.
    void callListener(ScriptObject* listener, Atom receiver, EventObject* event, PlayerAvmCore* core, bool report);
    // The atom every listener of this object is called on (its toplevel's
    // global object).
    Atom listenerReceiver();
    // The walk of invokeListeners over this object's listeners of the type
    // on the side of the event's phase. filtered: only listeners whose code
    // can access targetContext run.
    void runListeners(EventObject* event, PlayerAvmCore* core, Atom type, bool filtered, SecurityContext* targetContext,
                      bool report);
    // Constructs the UncaughtErrorEvent (signature "Sbbo" or "Sbba" with the
    // value), routes it and answers whether it stays unhandled.
    static bool offerUncaughtError(PlayerAvmCore* core, PlayerToplevel* toplevel, SecurityContext* context,
                                   ScriptPlayer* movie, const char* signature, Atom error);

    Krgc::WriteBarrierRC<ScriptObject*> m_targetOverride;
    Krgc::WriteBarrier<ListenerTables*> m_tables;
    Krgc::WriteBarrier<CodeContext*> m_creatorCodeContext;
    uint16_t m_dispatchDepth = 0;
    bool m_recursionErrorRaised = false;
    Krgc::WriteBarrierRC<ListenerNodeList*> m_allListeners;
    Krgc::WriteBarrier<StackTrace*> m_stackTrace;
};

class EventDispatcherClass final : public ClassClosure {
public:
    explicit EventDispatcherClass(VTable* cvtable);

    // An EventDispatcherObject of the instance VTable, with room for its
    // slots; the object's creator code context is the running code's.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
