// The core player's broadcast lists and broadcasts: the weak lists of
// dispatchers that listen for the events sent to every listener rather than
// along the display tree ("enterFrame", "frameConstructed", "exitFrame",
// "render", "activate", "deactivate", "allComplete"), the snapshot each
// broadcast takes first, and the small stage events.
//
// A broadcast walks a snapshot of its list taken before the first receiver
// runs, pruned of collected dispatchers: a listener that adds or removes
// listeners changes who receives the next broadcast, never this one.
#include "player/core/CorePlayer.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventDispatcherObjectCast.h"
#include "api/events/EventObject.h"
#include "api/events/ListenerNodeList.h"
#include "api/events/ListenerTables.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCBlockHeader.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RCObject.h"

#include <cstring>
#include <optional>
#include <utility>

using tolvane::EventDispatcherObject;
using tolvane::PlayerAvmCore;

namespace {

// How far ahead of the receiver being served a frame broadcast asks for the
// memory of a later receiver's object.
constexpr uint32_t kObjectLookahead = 16;

// Restores the broadcast root on every way out.
struct BroadcastRootScope {
    BroadcastRootScope(tolvane::ScriptObject*& slot, tolvane::ScriptObject* value) : slot(slot), saved(slot) { slot = value; }
    ~BroadcastRootScope() { slot = saved; }
    BroadcastRootScope(const BroadcastRootScope&) = delete;
    BroadcastRootScope& operator=(const BroadcastRootScope&) = delete;
    tolvane::ScriptObject*& slot;
    tolvane::ScriptObject* saved;
};

// Two counted references more to value: one step while the count stays
// clear of saturation and the object is out of the zero-count table, else
// two plain increments (which handle those cases).
[[gnu::always_inline]] inline void incrementCountedTwice(uintptr_t value)
{
    Krgc::RCObject* object = Krgc::countedTarget(value);
    if (!object)
        return;
    uint32_t* word = Krgc::RCObject::compositeOf(object);
    const uint32_t composite = *word;
    constexpr uint32_t kSlow = Krgc::RCObject::kSticky | Krgc::RCObject::kInZeroCountTable;
    if (composite != 0 && !(composite & kSlow) &&
        (composite & Krgc::RCObject::kCountMask) + 2 < Krgc::RCObject::kCountSaturated) [[likely]] {
        *word = composite + 2;
        return;
    }
    Krgc::incrementCounted(value);
    Krgc::incrementCounted(value);
}

// Two counted references fewer: one step while the count stays above zero,
// else two plain decrements (the last of which may enter the table).
[[gnu::always_inline]] inline void decrementCountedTwice(uintptr_t value)
{
    Krgc::RCObject* object = Krgc::countedTarget(value);
    if (!object)
        return;
    uint32_t* word = Krgc::RCObject::compositeOf(object);
    const uint32_t composite = *word;
    if (composite != 0 && !(composite & Krgc::RCObject::kSticky) &&
        (composite & Krgc::RCObject::kCountMask) > Krgc::RCObject::kCountZero + 2) [[likely]] {
        *word = composite - 2;
        return;
    }
    Krgc::decrementCounted(value);
    Krgc::decrementCounted(value);
}

// Points the event's target and current target at one object. The same as
// two counted stores (the marking barrier, the old referents released, the
// new one counted) with the collector asked once, and the new referent
// counted before the old ones are released: a receiver that was the last
// one's target too never passes through a count of zero. gc is the event's
// collector.
[[gnu::always_inline]] inline void pointEventAt(Krgc::GC* gc, tolvane::EventObject* event, tolvane::ScriptObject* at)
{
    static_assert(sizeof(event->target) == sizeof(uintptr_t) && sizeof(event->currentTarget) == sizeof(uintptr_t),
                  "a counted field is one word");
    auto* target = reinterpret_cast<uintptr_t*>(&event->target);
    auto* currentTarget = reinterpret_cast<uintptr_t*>(&event->currentTarget);
    const uintptr_t value = reinterpret_cast<uintptr_t>(at);
    const uintptr_t oldTarget = *target;
    const uintptr_t oldCurrentTarget = *currentTarget;
    if (oldTarget == value && oldCurrentTarget == value)
        return;
    // The fields' container is the event itself.
    gc->barrierOnContainer(event);
    *target = value;
    *currentTarget = value;
    if (oldTarget == oldCurrentTarget) {
        // The usual case: the last receiver was both.
        incrementCountedTwice(value);
        decrementCountedTwice(oldTarget);
        return;
    }
    incrementCountedTwice(value);
    Krgc::decrementCounted(oldTarget);
    Krgc::decrementCounted(oldCurrentTarget);
}

// The receivers of one broadcast (and what goes with each), in order, on
// the collector's scanned alloca stack: held for the length of the walk
// against collections and reaps alike. (A receiver that leaves the list
// during the walk with no counted reference left is still called, and freed
// afterwards; a snapshot in plain collected memory would not keep it from a
// reap.)
class PinnedReceivers {
public:
    PinnedReceivers(Krgc::GC* gc, uint32_t count) : m_gc(gc), m_count(count)
    {
        if (count)
            m_items = static_cast<void**>(gc->allocaPush(size_t{count} * sizeof(void*), m_record));
    }
    // A copy of a snapshot's entries.
    PinnedReceivers(Krgc::GC* gc, PointerArray& snapshot) : PinnedReceivers(gc, snapshot.count())
    {
        for (uint32_t i = 0; i < m_count; ++i)
            m_items[i] = snapshot.at(i);
    }
    ~PinnedReceivers()
    {
        if (!m_items)
            return;
        // Nothing of the walk stays held by the stack's memory above its top.
        std::memset(static_cast<void*>(m_items), 0, size_t{m_count} * sizeof(void*));
        m_gc->allocaPopTo(m_record.previousTop);
    }
    PinnedReceivers(const PinnedReceivers&) = delete;
    PinnedReceivers& operator=(const PinnedReceivers&) = delete;

    void*& operator[](uint32_t i) { return m_items[i]; }
    uint32_t count() const { return m_count; }

private:
    Krgc::GC* m_gc;
    uint32_t m_count;
    Krgc::GC::AllocaRecord m_record;
    void** m_items = nullptr;
};

EventDispatcherObject* dispatcherOf(void* object)
{
    return asEventDispatcher(static_cast<tolvane::ScriptObject*>(object));
}

// Delivers one plain event of a type, at target only, to each receiver of a
// broadcast. The event is made for the first receiver that listens and is
// handed on to the next one when nothing kept it: no counted reference (the
// broadcast's own frame is no counted holder), no weak reference, not
// pinned. Only this broadcast could then ever reach it, so no script can
// tell it from a new one, and a broadcast to a thousand objects builds one
// event instead of a thousand. A kept event is left to its holders and the
// next receiver gets a new one; so does a receiver of another toplevel,
// whose Event class is its own.
//
// The receivers are walked inside one exception frame; a throw that leaves
// a receiver's delivery is reported as uncaught and the walk resumes, in a
// new frame, with the next receiver. (Each listener call has its own frame
// and reports its own errors; what reaches this frame comes from making
// the event.)
class TargetOnlyBroadcast {
public:
    // currentTarget: the target every receiver's event names (null: the
    // object each receiver dispatches for).
    TargetOnlyBroadcast(PlayerAvmCore* core, tolvane::Atom type, tolvane::ScriptObject* currentTarget = nullptr)
        : m_core(core), m_player(core->corePlayer()), m_gc(core->gc), m_type(type), m_currentTarget(currentTarget),
          m_dispatchAllowed(core->isEventDispatchAllowed())
    {
        m_eventSlot = static_cast<tolvane::EventObject**>(m_gc->allocaPush(sizeof(void*), m_eventRecord));
        *m_eventSlot = nullptr;
    }
    ~TargetOnlyBroadcast()
    {
        if (eventAtHand() && unkept(m_event))
            EventDispatcherObject::disposeEventIfUnused(m_event);
        *m_eventSlot = nullptr;
        m_gc->allocaPopTo(m_eventRecord.previousTop);
    }
    TargetOnlyBroadcast(const TargetOnlyBroadcast&) = delete;
    TargetOnlyBroadcast& operator=(const TargetOnlyBroadcast&) = delete;

    // next() answers the next receiver, null at the end; each takes the
    // full walk of its tables.
    template <class Next>
    void run(Next&& next)
    {
        EventDispatcherObject::ResolvedListener unresolved;
        runResolved([&]() -> const EventDispatcherObject::ResolvedListener* {
            unresolved.dispatcher = next();
            return unresolved.dispatcher ? &unresolved : nullptr;
        });
    }

    // A walk whose receivers come with what was resolved of their
    // listeners: next() answers the next receiver's resolution, null
    // at the end. A receiver resolved to one listener has it called
    // directly; any other takes the full walk of its tables.
    //
    // A resolved listener is called without a frame of its own: an error
    // that leaves it is caught by the walk's frame and reported as that
    // listener's frame would have, and the walk goes on with the next
    // receiver (the receiver had no other listener to call).
    template <class Next>
    void runResolved(Next&& next)
    {
        const EventDispatcherObject::ResolvedListener* resolved = nullptr;
        bool calling = false;
        bool finished = false;
        tolvane::BroadcastScriptRun run(m_core);
        while (!finished) {
            tolvane::ExceptionFrame frame;
            frame.run(
                m_core,
                [&] {
                    frame.catchAction = tolvane::ExceptionFrame::kReportAsUncaught;
                    while ((resolved = next()) != nullptr) {
                        if (resolved->node)
                            deliverResolved(*resolved, calling);
                        else
                            deliver(resolved->dispatcher);
                    }
                    finished = true;
                },
                [&](tolvane::Exception* thrown) {
                    if (calling) {
                        // From a resolved listener: the event is whole and
                        // goes on.
                        calling = false;
                        resolved->dispatcher->reportResolvedListenerError(*resolved, thrown, m_core);
                        return;
                    }
                    // The event may be half made: the next receiver gets a
                    // new one.
                    setEvent(nullptr);
                    m_core->reportUncaughtError(thrown, resolved ? resolved->dispatcher->toplevel() : nullptr);
                });
        }
    }

private:
    // The event goes to the dispatcher's own listeners when it or one of
    // its display ancestors listens and script events may run now.
    void deliver(EventDispatcherObject* dispatcher)
    {
        if (!m_dispatchAllowed || m_player->scriptEventsStopped())
            return;
        tolvane::EventObject* event = reusableEvent(dispatcher->toplevel());
        if (!event) {
            // Asked only before an event is made: with one at hand, a
            // receiver nobody listens to calls nothing and the event goes on
            // unseen.
            if (!dispatcher->hasListenersForType(m_type, false) &&
                !dispatcher->willTriggerInternal(m_type, false, nullptr))
                return;
            event = makeEvent(dispatcher);
            if (!event)
                return;
        }
        aimEvent(event, dispatcher->effectiveTarget());
        dispatcher->invokeListeners(event, m_core, false);
    }

    // A receiver resolved to one listener (known to listen) has it called
    // directly, under the walk's frame (calling tells that frame). Its
    // entry brings its toplevel and effective target: the object itself is
    // not read. Inline in the walk: the one path of a repeated broadcast.
    [[gnu::always_inline]] void deliverResolved(const EventDispatcherObject::ResolvedListener& resolved, bool& calling)
    {
        if (!m_dispatchAllowed || m_player->scriptEventsStopped())
            return;
        tolvane::EventObject* event = reusableEvent(resolved.toplevel);
        if (!event) [[unlikely]] {
            event = makeEvent(resolved.dispatcher);
            if (!event)
                return;
        }
        aimEvent(event, resolved.target);
        callResolved(resolved, calling);
    }

    // The event at the receiver's target (or the broadcast's own current
    // target), at its target phase.
    [[gnu::always_inline]] void aimEvent(tolvane::EventObject* event, tolvane::ScriptObject* target)
    {
        pointEventAt(m_gc, event, m_currentTarget ? m_currentTarget : target);
        event->eventPhase = tolvane::EventObject::kAtTarget;
    }

    // What invokeListeners does for a target-only event whose listeners
    // were resolved to one (the event at hand, by its kept atom), without
    // an exception frame of its own: the
    // walk's frame catches what leaves the listener (calling tells it).
    // The broadcast's script run is open, so the call takes no script
    // start time of its own. The listener's method frame is linked by hand;
    // when an error leaves the listener the catching frame puts the chain's
    // head back.
    [[gnu::always_inline]] void callResolved(const EventDispatcherObject::ResolvedListener& resolved, bool& calling)
    {
        // A weak listener collected since the resolution is skipped, as the
        // full walk skips a dead node.
        tolvane::ScriptObject* listener = resolved.function ? resolved.function : resolved.node->liveListener();
        if (!listener)
            return;
        tolvane::Atom argv[2] = {resolved.receiver, m_eventAtom};
        tolvane::MethodFrame frame;
        frame.previous = m_core->methodFrames;
        frame.envOrCodeContext = reinterpret_cast<uintptr_t>(resolved.context) | tolvane::MethodFrame::kCodeContextBit;
        m_core->methodFrames = &frame;
        calling = true;
        listener->call(1, argv);
        calling = false;
        m_core->methodFrames = frame.previous;
        m_core->afterListenerCall();
    }

    static bool unkept(tolvane::EventObject* event)
    {
        return event->refCount() == 0 && !event->isSticky() &&
               !(*Krgc::GC::stateByteOf(event) & Krgc::kItemHasWeakRef);
    }

    // The event made for an earlier receiver, unless a collection has swept
    // since: nothing but this walk may hold it, and a sweep may have taken it
    // (it is then not read at all).
    bool eventAtHand()
    {
        if (m_event && m_gc->sweepCount() != m_eventSweeps)
            setEvent(nullptr);
        return m_event != nullptr;
    }

    // toplevel: the receiver's.
    tolvane::EventObject* reusableEvent(tolvane::Toplevel* toplevel)
    {
        tolvane::EventObject* event = eventAtHand() ? m_event : nullptr;
        if (!event || m_eventToplevel != toplevel || !unkept(event))
            return nullptr;
        // What the last receiver's listeners changed goes back.
        event->propagationStopped = false;
        event->immediatePropagationStopped = false;
        event->defaultPrevented = false;
        return event;
    }

    tolvane::EventObject* makeEvent(EventDispatcherObject* dispatcher)
    {
        setEvent(nullptr);
        tolvane::ScriptObject* made = dispatcher->constructEventOfClass(
            EventDispatcherObject::kEventClassId, "Sbb", static_cast<tolvane::String*>(tolvane::atomPointer(m_type)), 0, 0);
        setEvent(dynamic_cast<tolvane::EventObject*>(made));
        m_eventToplevel = dispatcher->toplevel();
        m_eventSweeps = m_gc->sweepCount();
        return m_event;
    }

    // The event at hand is also held in a slot of the collector's alloca
    // stack: a collection run by a listener keeps it while its receiver's
    // walk still reads it, whatever stack the compiler kept this frame on.
    void setEvent(tolvane::EventObject* event)
    {
        m_event = event;
        m_eventAtom = event ? event->toAtom() : tolvane::Atom{0};
        *m_eventSlot = event;
    }

    PlayerAvmCore* m_core;
    // The core's player (the dispatch test allows none without one).
    CorePlayer* m_player;
    Krgc::GC* m_gc;
    tolvane::Atom m_type;
    tolvane::ScriptObject* m_currentTarget;
    // The core's dispatch test, made once as the walk begins. Of its
    // conditions only the player's shutting down or quitting can change
    // while the walk runs (a listener may ask for either); those are read
    // again before each receiver. The others cannot: no listener can
    // destroy or replace the core whose script it runs, and a collection a
    // listener starts has finished when the listener returns; a walk begun
    // while the collector finishes one delivers nothing.
    const bool m_dispatchAllowed;
    Krgc::GC::AllocaRecord m_eventRecord;
    tolvane::EventObject** m_eventSlot = nullptr;
    tolvane::EventObject* m_event = nullptr;
    // The atom of the event at hand, made once for all its receivers.
    tolvane::Atom m_eventAtom = 0;
    tolvane::Toplevel* m_eventToplevel = nullptr;
    uint32_t m_eventSweeps = 0;
};

}  // namespace

// ---- The state of the broadcasts and queues

CorePlayerState::FrameState::~FrameState()
{
    activateListeners.release();
    deactivateListeners.release();
    m_constructionQueue.release();
    m_frameScriptQueue.release();
    frameScripts.release();
}

CorePlayer::FrameState& CoreScriptPart::frameState()
{
    if (!m_frameState)
        m_frameState = new (m_gc) FrameState();
    return *m_frameState;
}

CorePlayerState::ScopedList::ScopedList(Krgc::GC* gc)
    : m_holder(new (gc) Holder()), m_root(gc, &m_holder, sizeof(Holder*))
{
}

CorePlayerState::ScopedList::~ScopedList()
{
    m_holder->items.release();
}

// ---- Weak lists

void CoreDisplayAnswers::appendWeakRef(PointerArray* list, tolvane::ScriptObject* object)
{
    if (!list || !object)
        return;
    list->push(m_gc, m_gc->weakRefFor(object));
    ++m_weakBroadcastListEdits;
}

void CoreDisplayAnswers::snapshotWeakList(PointerArray* list, PointerArray* out)
{
    if (!list)
        return;
    // One pass: a dead entry leaves the list, a live one is copied.
    if (out)
        out->reserve(m_gc, uint64_t{out->count()} + list->count());
    // Outside the sweep's preparation a reading of a weak reference is its
    // referent as it stands (GCWeakRef::get): read directly.
    const bool plainReads = !(m_gc->isFinishing() && m_gc->isPresweeping());
    for (uint32_t i = 0; i < list->count();) {
        auto* ref = static_cast<Krgc::GCWeakRef*>(list->at(i));
        void* live = !ref ? nullptr : plainReads ? ref->peek() : ref->get();
        if (!live) {
            list->removeAt(m_gc, i);
            ++m_weakBroadcastListEdits;
            continue;
        }
        if (out)
            out->push(m_gc, live);
        ++i;
    }
}

void CoreDisplayAnswers::removeWeakRef(PointerArray* list, tolvane::ScriptObject* object)
{
    if (!list || !object)
        return;
    for (uint32_t i = list->count(); i-- > 0;) {
        auto* ref = static_cast<Krgc::GCWeakRef*>(list->at(i));
        if (ref && ref->peek() == object) {
            list->removeAt(m_gc, i);
            ++m_weakBroadcastListEdits;
        }
    }
}

void CoreDisplayAnswers::removeMovieListeners(PointerArray* list, ScriptPlayer* movie)
{
    if (!list || !movie)
        return;
    ScopedList live(m_gc);
    snapshotWeakList(list, &live.pointers());
    for (uint32_t i = live.pointers().count(); i-- > 0;) {
        auto* object = static_cast<tolvane::ScriptObject*>(live.pointers().at(i));
        EventDispatcherObject* dispatcher = dispatcherOf(object);
        auto* toplevel = dispatcher ? tolvane::PlayerToplevel::of(dispatcher->toplevel()) : nullptr;
        if (!toplevel || !toplevel->isInstanceOfClassId(object->toAtom(), PlayerAvmCore::kDisplayObjectClassId))
            continue;
        SObject* node = nodeOfObject(object);
        ScriptThread* timeline = node ? node->thread.value() : nullptr;
        if (timeline && timeline->m_movie.value() == movie)
            removeWeakRef(list, object);
    }
}

void CoreScriptPart::purgeMovie(ScriptPlayer* movie)
{
    if (!movie)
        return;
    // The interval manager and the network connections drop theirs once
    // they exist; the display lists and both player lists here.
    if (DisplayList* list = mainDisplayList())
        list->purgeFrameListeners(movie);
    removeMovieListeners(&frameState().activateListeners, movie);
    removeMovieListeners(&frameState().deactivateListeners, movie);
}

SObject* CoreScriptPart::nodeOfObject(tolvane::ScriptObject* object)
{
    // The display object's own link first; a stage is its list's root.
    if (SObject* node = displayObjectNode(object))
        return node;
    DisplayList* list = mainDisplayList();
    SObject* root = list ? list->getRootNode() : nullptr;
    return root && root->getScriptObject() == object ? root : nullptr;
}

// ---- Registration

void CorePlayerState::FrameBroadcastRegistrar::addBroadcastListener(Kind kind, DisplayList* frameTarget,
                                                               tolvane::ScriptObject* object,
                                                               SecurityContext* context)
{
    switch (kind) {
    case kEnterFrame:
        DisplayList::addWeakListener(frameTarget, &frameTarget->enterFrameListeners, object);
        break;
    case kFrameConstructed:
        DisplayList::addWeakListener(frameTarget, &frameTarget->frameConstructedListeners, object);
        break;
    case kExitFrame:
        DisplayList::addWeakListener(frameTarget, &frameTarget->exitFrameListeners, object);
        break;
    case kActivate:
        m_player->appendWeakRef(&m_player->self().frameState().activateListeners, object);
        break;
    case kDeactivate:
        m_player->appendWeakRef(&m_player->self().frameState().deactivateListeners, object);
        break;
    case kRender:
        if (frameTarget)
            frameTarget->addBroadcastListener(object, context);
        break;
    case kAllComplete:
        if (PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_player->m_avmCore))
            core->addAllCompleteListener(object);
        break;
    }
}

void CorePlayerState::FrameBroadcastRegistrar::removeBroadcastListener(Kind kind, DisplayList* frameTarget,
                                                                  tolvane::ScriptObject* object,
                                                                  SecurityContext* context)
{
    switch (kind) {
    case kEnterFrame:
        if (frameTarget)
            frameTarget->removeWeakListener(&frameTarget->enterFrameListeners, object);
        break;
    case kFrameConstructed:
        if (frameTarget)
            frameTarget->removeWeakListener(&frameTarget->frameConstructedListeners, object);
        break;
    case kExitFrame:
        if (frameTarget)
            frameTarget->removeWeakListener(&frameTarget->exitFrameListeners, object);
        break;
    case kActivate:
        m_player->removeWeakRef(&m_player->self().frameState().activateListeners, object);
        break;
    case kDeactivate:
        m_player->removeWeakRef(&m_player->self().frameState().deactivateListeners, object);
        break;
    case kRender:
        if (frameTarget)
            frameTarget->removeBroadcastListener(object, context);
        break;
    case kAllComplete:
        // The list keeps its entries weakly; a collected one is dropped at
        // the next broadcast.
        break;
    }
}

DisplayList* CorePlayerState::FrameBroadcastRegistrar::playerDisplayList()
{
    return m_player->mainDisplayList();
}

// ---- Broadcasts

DisplayList* CoreScriptPart::displayListOfStage(tolvane::ScriptObject* stage)
{
    DisplayList* list = mainDisplayList();
    if (!stage || !list || !list->getRootNode())
        return nullptr;
    return list->getRootNode()->getScriptObject() == stage ? list : nullptr;
}

std::vector<DisplayList*> CoreScriptPart::frameDisplayLists()
{
    std::vector<DisplayList*> lists;
    if (DisplayList* list = mainDisplayList())
        lists.push_back(list);
    return lists;
}

tolvane::ScriptObject* CoreScriptPart::stageOf(DisplayList* list)
{
    SObject* root = list ? list->getRootNode() : nullptr;
    return root ? root->getScriptObject() : nullptr;
}

void CoreScriptPart::broadcastEnterFrame()
{
    // Every display list broadcasts, whether or not its stage object
    // exists yet: its listeners registered with the list.
    for (DisplayList* list : frameDisplayLists())
        broadcastFrameEvent(list, stageOf(list), &DisplayList::enterFrameListeners, tolvane::kNameEnterFrame,
                            "[enterFrameEvent]");
}

void CoreScriptPart::broadcastFrameEvent(DisplayList* list, tolvane::ScriptObject* stage, PointerArray DisplayList::*which,
                                     int name, const char* label)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core || !list)
        return;
    BroadcastRootScope root(frameState().m_broadcastRoot, stage);
    SamplerPseudoFrame sampled(core, label);
    const tolvane::Atom type = core->name(static_cast<tolvane::PlayerName>(name))->toAtom();
    // What the last broadcast of this event resolved of each receiver's
    // listeners serves again while no listener table changed, no collection
    // swept and no weak list was edited since; a change during the walk (a
    // listener adding or removing listeners, an object freed) sends every
    // later receiver back to its tables. Each receiver served from its
    // tables is resolved anew for the next broadcast.
    const int slot = name == tolvane::kNameEnterFrame ? 0 : name == tolvane::kNameFrameConstructed ? 1 : 2;
    FrameState::ResolvedReceivers& known = frameState().resolvedReceivers[slot];
    const PointerArray* source = &(list->*which);
    Krgc::GC* gc = core->gc;
    const uint64_t changesAtStart = tolvane::ListenerTables::changeCount();
    const uint32_t sweepsAtStart = gc->sweepCount();
    const bool resolving = !known.busy;
    // The record keeps the sum of the table changes and the list edits: both
    // only grow, so the sum stands still exactly while both do.
    const bool reuse = resolving && known.valid && known.list == source &&
                       known.changeCount == changesAtStart + m_weakBroadcastListEdits &&
                       known.sweepCount == sweepsAtStart && known.entries.size() == source->count() &&
                       known.dispatchers.size() == known.entries.size();
    // With nothing changed since the last walk its receivers are the list's
    // live entries, in order: the walk takes them from the entries it kept
    // instead of taking a new snapshot of the weak list.
    std::optional<ScopedList> receivers;
    uint32_t count = 0;
    if (reuse) {
        count = static_cast<uint32_t>(known.entries.size());
    } else {
        receivers.emplace(m_gc);
        list->snapshotListeners(&(list->*which), &receivers->pointers());
        count = receivers->pointers().count();
    }
    // The frame lists hold only dispatchers: they register themselves
    // (FrameBroadcastRegistrar), so no type test per receiver.
    PinnedReceivers pinned(gc, count);
    if (reuse) {
        if (count)
            std::memcpy(&pinned[0], known.dispatchers.data(), size_t{count} * sizeof(void*));
    } else {
        for (uint32_t i = 0; i < count; ++i)
            pinned[i] = receivers->pointers().at(i);
    }
    receivers.reset();
    const uint64_t editsAtStart = m_weakBroadcastListEdits;
    TargetOnlyBroadcast broadcast(core, type);
    struct Busy {
        FrameState::ResolvedReceivers& known;
        const bool held;
        ~Busy()
        {
            if (held)
                known.busy = false;
        }
    } busy{known, resolving};
    if (resolving) {
        known.busy = true;
        known.valid = false;
        known.list = source;
        if (!reuse) {
            known.entries.resize(count);
            known.dispatchers.resize(count);
        }
    }
    uint32_t next = 0;
    EventDispatcherObject::ResolvedListener current;
    broadcast.runResolved([&]() -> const EventDispatcherObject::ResolvedListener* {
        while (next < count) {
            // The receivers lie all over the heap: their objects are asked
            // for ahead.
            if (next + kObjectLookahead < count) {
                if (reuse) {
                    // A reused entry's walk writes the object's count and
                    // calls the function (a weak node's wrapper is found
                    // through the node).
                    const EventDispatcherObject::ResolvedListener& ahead = known.entries[next + kObjectLookahead];
                    __builtin_prefetch(ahead.dispatcher, 1);
                    __builtin_prefetch(ahead.function ? static_cast<void*>(ahead.function)
                                                      : static_cast<void*>(ahead.node));
                } else {
                    __builtin_prefetch(pinned[next + kObjectLookahead]);
                }
            }
            const uint32_t at = next++;
            auto* object = static_cast<EventDispatcherObject*>(static_cast<tolvane::ScriptObject*>(pinned[at]));
            if (!object) {
                if (resolving && !reuse) {
                    known.entries[at] = EventDispatcherObject::ResolvedListener{};
                    known.dispatchers[at] = nullptr;
                }
                continue;
            }
            if (!resolving) {
                current = EventDispatcherObject::ResolvedListener{};
                current.dispatcher = object;
                return &current;
            }
            // Handed out in place: while this walk runs nothing else writes
            // the entries (a nested broadcast of the same event leaves them
            // be) and they keep their size.
            EventDispatcherObject::ResolvedListener& entry = known.entries[at];
            if (!reuse || entry.dispatcher != object || tolvane::ListenerTables::changeCount() != changesAtStart ||
                gc->sweepCount() != sweepsAtStart) {
                object->resolveSingleListener(type, &entry);
                known.dispatchers[at] = object;
            }
            return &entry;
        }
        return nullptr;
    });
    if (resolving) {
        known.changeCount = changesAtStart + editsAtStart;
        known.sweepCount = sweepsAtStart;
        known.valid = tolvane::ListenerTables::changeCount() == changesAtStart && gc->sweepCount() == sweepsAtStart &&
                      m_weakBroadcastListEdits == editsAtStart && known.entries.size() == count &&
                      known.dispatchers.size() == count;
    }
}

void CoreScriptPart::broadcastEnterFrame(tolvane::ScriptObject* stage)
{
    broadcastFrameEvent(displayListOfStage(stage), stage, &DisplayList::enterFrameListeners,
                        tolvane::kNameEnterFrame, "[enterFrameEvent]");
}

void CoreScriptPart::broadcastFrameConstructed(tolvane::ScriptObject* stage)
{
    broadcastFrameEvent(displayListOfStage(stage), stage, &DisplayList::frameConstructedListeners,
                        tolvane::kNameFrameConstructed, "[frameConstructedEvent]");
}

void CoreScriptPart::broadcastExitFrame(tolvane::ScriptObject* stage)
{
    broadcastFrameEvent(displayListOfStage(stage), stage, &DisplayList::exitFrameListeners, tolvane::kNameExitFrame,
                        "[exitFrameEvent]");
}

void CoreScriptPart::broadcastRender(tolvane::ScriptObject* stage, SecurityContext* const* contexts,
                                 int32_t contextCount)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    DisplayList* list = displayListOfStage(stage);
    if (!core || !list || m_renderBroadcastActive)
        return;
    SamplerPseudoFrame sampled(core, "[renderEvent]");
    struct Active {
        bool& flag;
        ~Active() { flag = false; }
    } active{m_renderBroadcastActive};
    m_renderBroadcastActive = true;
    std::optional<ScopedList> receivers(std::in_place, m_gc);
    list->snapshotBroadcastListeners(&receivers->pointers());
    if (!contexts || contextCount <= 0 || receivers->pointers().count() == 0)
        return;
    // The (object, context) pairs are held by the walk.
    PinnedReceivers collected(m_gc, receivers->pointers());
    receivers.reset();
    BroadcastRootScope root(frameState().m_broadcastRoot, stage);
    TargetOnlyBroadcast broadcast(core, core->name(tolvane::kNameRender)->toAtom());
    uint32_t next = 0;
    // A receiver is a display object on the stage whose context and one of
    // the given contexts can access each other.
    broadcast.run([&]() -> EventDispatcherObject* {
        while (next + 1 < collected.count()) {
            EventDispatcherObject* dispatcher = dispatcherOf(collected[next]);
            auto* own = static_cast<SecurityContext*>(collected[next + 1]);
            next += 2;
            SObject* node = dispatcher ? nodeOfObject(dispatcher) : nullptr;
            if (!node || !DisplayList::isOnStage(node) || !own)
                continue;
            for (int32_t c = 0; c < contextCount; ++c) {
                SecurityContext* given = contexts[c];
                if (given && own->canAccess(given, false) && given->canAccess(own, false))
                    return dispatcher;
            }
        }
        return nullptr;
    });
}

void CoreScriptPart::broadcastActivation(bool activate)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core)
        return;
    SamplerPseudoFrame sampled(core, "[activateEvent]");
    std::optional<ScopedList> receivers(std::in_place, m_gc);
    snapshotWeakList(activate ? &frameState().activateListeners : &frameState().deactivateListeners,
                     &receivers->pointers());
    PinnedReceivers collected(m_gc, receivers->pointers());
    receivers.reset();
    TargetOnlyBroadcast broadcast(core,
                                  core->name(activate ? tolvane::kNameActivate : tolvane::kNameDeactivate)->toAtom());
    uint32_t next = 0;
    broadcast.run([&]() -> EventDispatcherObject* {
        while (next < collected.count()) {
            if (EventDispatcherObject* dispatcher = dispatcherOf(collected[next++]))
                return dispatcher;
        }
        return nullptr;
    });
}

void CoreScriptPart::dispatchEventOn(tolvane::ScriptObject* target, SObject* node, int32_t classId,
                                 const char* signature, tolvane::String* type, bool bubbles, int32_t flag)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    EventDispatcherObject* dispatcher = dispatcherOf(target);
    if (!core || !dispatcher || !type || !core->isEventDispatchAllowed())
        return;
    // A display object's event travels the path of its node: the node
    // first, the top of its tree last.
    tolvane::PropagationPath path(m_gc);
    dispatcher->collectPropagationPath(&path, node);
    tolvane::ExceptionFrame frame;
    frame.run(
        core,
        [&] {
            frame.catchAction = tolvane::ExceptionFrame::kReportAsUncaught;
            dispatcher->dispatchEventOfClass(&path, nullptr, classId, signature, type, bubbles ? 1 : 0, 0, flag);
        },
        [&](tolvane::Exception* thrown) { core->reportUncaughtError(thrown, dispatcher->toplevel()); });
}

void CoreScriptPart::dispatchBasicEvent(tolvane::ScriptObject* target, SObject* node, tolvane::String* type, bool bubbles)
{
    dispatchEventOn(target, node, EventDispatcherObject::kEventClassId, "Sbb", type, bubbles, 0);
}

void CoreScriptPart::dispatchActivation(tolvane::ScriptObject* target, bool activate)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core)
        return;
    dispatchBasicEvent(target, nodeOfObject(target),
                       core->name(activate ? tolvane::kNameActivate : tolvane::kNameDeactivate), false);
}

void CoreScriptPart::dispatchStageEvent(tolvane::ScriptObject* stage, const char* type)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core || !stage || !type)
        return;
    SamplerPseudoFrame sampled(core, "[stageEvent]");
    dispatchBasicEvent(stage, nodeOfObject(stage), core->internConstantCString(type), false);
}

void CoreScriptPart::dispatchStageResize(tolvane::ScriptObject* stage)
{
    dispatchStageEvent(stage, "resize");
}

void CoreScriptPart::dispatchMouseLeave(tolvane::ScriptObject* stage)
{
    // The pointer is outside every view from now on.
    m_mouseState = -1;
    dispatchStageEvent(stage, "mouseLeave");
}

void CoreScriptPart::broadcastAllComplete(tolvane::ScriptObject* target)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    // Only with detailed errors (a debugger) does the list fill.
    if (!core || !core->debugger)
        return;
    SamplerPseudoFrame sampled(core, "[all-complete]");
    TargetOnlyBroadcast broadcast(core, core->name(tolvane::kNameAllComplete)->toAtom(), target);
    const uint32_t count = core->allCompleteListenerCount();
    uint32_t next = 0;
    broadcast.run([&]() -> EventDispatcherObject* {
        while (next < count && next < core->allCompleteListenerCount()) {
            if (EventDispatcherObject* dispatcher = dispatcherOf(core->allCompleteListener(next++)))
                return dispatcher;
        }
        return nullptr;
    });
}

void CoreScriptPart::broadcastFullScreen(tolvane::ScriptObject* stage, bool fullScreen)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core || !stage)
        return;
    SamplerPseudoFrame sampled(core, "[fullScreenEvent]");
    dispatchEventOn(stage, nodeOfObject(stage), kFullScreenEventClassId, "Sbbb",
                    core->internConstantCString("fullScreen"), false, fullScreen ? 1 : 0);
}

// ---- Display events and the frame lists of the display list

void CoreDisplayAnswers::dispatchDisplayEvent(SObject* node, DisplayEvent event)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    tolvane::ScriptObject* object = node ? node->getScriptObject() : nullptr;
    if (!core || !object)
        return;
    switch (event) {
    case DisplayEvent::Added:
        dispatchBasicEvent(object, node, core->name(tolvane::kNameAdded), true);
        break;
    case DisplayEvent::AddedToStage:
        dispatchBasicEvent(object, node, core->name(tolvane::kNameAddedToStage), false);
        break;
    case DisplayEvent::Removed:
        dispatchBasicEvent(object, node, core->internConstantCString("removed"), true);
        break;
    case DisplayEvent::RemovedFromStage:
        dispatchBasicEvent(object, node, core->internConstantCString("removedFromStage"), false);
        break;
    }
}

// ---- The display natives' part of a display object, for the display list

void CoreDisplayAnswers::setNodeLink(tolvane::ScriptObject* object, SObject* node)
{
    if (EventDispatcherObject* dispatcher = object ? dispatcherOf(object) : nullptr)
        dispatcher->setDisplayNode(node, true);
}

void CoreDisplayAnswers::clearNodeLink(tolvane::ScriptObject* object)
{
    if (EventDispatcherObject* dispatcher = object ? dispatcherOf(object) : nullptr)
        dispatcher->setDisplayNode(nullptr, false);
}

uint32_t CoreDisplayAnswers::displayObjectFlags(tolvane::ScriptObject* object)
{
    EventDispatcherObject* dispatcher = object ? dispatcherOf(object) : nullptr;
    return dispatcher ? dispatcher->displayFlags() : 0;
}

SObject* CoreDisplayAnswers::displayObjectNode(tolvane::ScriptObject* object)
{
    EventDispatcherObject* dispatcher = object ? dispatcherOf(object) : nullptr;
    return dispatcher ? dispatcher->displayNode() : nullptr;
}

tolvane::ScriptObject* CoreDisplayAnswers::spriteHitArea(tolvane::ScriptObject* sprite)
{
    EventDispatcherObject* dispatcher = sprite ? dispatcherOf(sprite) : nullptr;
    return dispatcher ? dispatcher->displayHitArea() : nullptr;
}

tolvane::ScriptObject* CoreDisplayAnswers::buttonHitTestState(tolvane::ScriptObject* button)
{
    EventDispatcherObject* dispatcher = button ? dispatcherOf(button) : nullptr;
    return dispatcher ? dispatcher->buttonHitTestObject() : nullptr;
}

tolvane::ScriptObject* CoreDisplayAnswers::buttonStateObject(tolvane::ScriptObject* button, int32_t index)
{
    EventDispatcherObject* dispatcher = button ? dispatcherOf(button) : nullptr;
    return dispatcher ? dispatcher->buttonStateObjectAt(index) : nullptr;
}

void CoreDisplayAnswers::showButtonStateObject(SObject* node, int32_t state)
{
    tolvane::ScriptObject* object = node ? node->getScriptObject() : nullptr;
    if (EventDispatcherObject* dispatcher = object ? dispatcherOf(object) : nullptr)
        dispatcher->showButtonStateObject(state);
}

void CoreDisplayAnswers::storeInScriptArray(tolvane::ScriptObject* owner, tolvane::ScriptObject* array, int32_t index,
                                    tolvane::ScriptObject* object)
{
    (void)owner;
    if (array && object && index >= 0)
        array->setUintProperty(static_cast<uint32_t>(index), object->toAtom());
}

bool CoreDisplayAnswers::frameBroadcastsEmpty()
{
    DisplayList* list = mainDisplayList();
    return !list || (list->enterFrameListeners.count() == 0 && list->frameConstructedListeners.count() == 0 &&
                     list->exitFrameListeners.count() == 0);
}

void CoreDisplayAnswers::removeFromFrameBroadcasts(SObject* node)
{
    DisplayList* list = mainDisplayList();
    if (!list || !node)
        return;
    // The script objects of the subtree leave the frame lists.
    std::vector<SObject*> pending{node};
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        if (tolvane::ScriptObject* object = n->getScriptObject()) {
            removeWeakRef(&list->enterFrameListeners, object);
            removeWeakRef(&list->frameConstructedListeners, object);
            removeWeakRef(&list->exitFrameListeners, object);
        }
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
}

void CoreSwfAnswers::raiseSoundComplete(tolvane::ScriptObject* counterpart)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (core && counterpart)
        dispatchBasicEvent(counterpart, nodeOfObject(counterpart), core->internConstantCString("soundComplete"), false);
}

void CoreDisplayAnswers::subtreeEnteredDisplayList(SObject* node)
{
    // Objects that asked for "render" before they had a display list kept
    // the asking contexts; the subtree's objects hand them over now.
    auto* object = node ? tolvane::asEventDispatcher(node->getScriptObject()) : nullptr;
    if (object)
        object->transferRenderRegistrations(node);
}
