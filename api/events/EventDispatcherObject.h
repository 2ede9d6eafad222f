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
class ScriptPlayer;
class SecurityContext;

namespace Krgc {
class GCRoot;
class GCWeakRef;
}

namespace tolvane {

class ArrayObject;
class CodeContext;
class EventObject;
class Exception;
class ListenerNodeList;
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
    // The full dispatch from this object along the path.
    virtual void dispatchEventInternal(EventObject* event, PropagationPath* path);
    // After every successful add and remove.
    virtual void onListenersChanged(Atom type);
    // The display list of this object's frame, touch and render
    // registrations; display objects answer theirs.
    virtual DisplayList* getBroadcastPlayer();

    uint64_t bytesUsed() const override;

    // ---- Helpers for the player and the other natives
    ScriptObject* effectiveTarget() { return m_targetOverride ? m_targetOverride.value() : this; }
    ScriptObject* targetOverride() const { return m_targetOverride; }
    ListenerTables* listenerTables() const { return m_tables; }
    ListenerNodeList* allListeners() const { return m_allListeners; }
    uint16_t dispatchDepth() const { return m_dispatchDepth; }
    StackTrace* stackTrace() const { return m_stackTrace; }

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

    // Offers an unheard error event (or any thrown value) to script as an
    // uncaught error; true while it stays unhandled.
    bool raiseUncaughtErrorForEvent(EventObject* errorEvent);
    static bool raiseUncaughtError(PlayerAvmCore* core, PlayerToplevel* toplevel, SecurityContext* context,
                                   ScriptPlayer* movie, Atom error);

private:
    friend class EventDispatcherClass;

    PlayerToplevel* playerToplevel() const;
    PlayerAvmCore* playerCore() const;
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
    // One listener call under its code context and an exception frame.
    void callListener(ScriptObject* listener, Atom receiver, EventObject* event, PlayerAvmCore* core);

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
