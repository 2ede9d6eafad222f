// The event dispatcher: registration, queries and dispatch.
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventDispatcherObjectCast.h"

#include "api/events/EventObject.h"
#include "api/events/ListenerNodeList.h"
#include "api/events/WeakListenerClosures.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/script/ScriptTimeoutWatchdog.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/ElapsedClock.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Sampler.h"
#include "vm/core/StackTrace.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringBuffer.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

// ---- PropagationPath

PropagationPath::~PropagationPath()
{
    // The root goes first, so the collector has no range left over memory that has been freed.
    delete m_root;
    std::free(m_items);
}

// Nodes are held as weak references, so a path does not keep display nodes alive; readers must
// expect an entry whose node is gone.
void PropagationPath::append(Krgc::GCWeakRef* node)
{
    if (m_count == m_capacity) {
        // Room for 32 first; then from 0 to 128, below 16 doubling, else by
        // half (a full list of 32 or more grows by half).
        const uint64_t grown = m_capacity < kInitialCapacity ? kInitialCapacity
                               : m_capacity < 16             ? uint64_t{m_capacity} * 2
                                                             : uint64_t{m_capacity} * 3 / 2;
        // Computed in 64 bits so that an oversized list shows up in the test below instead of
        // wrapping. Starting from 32, the capacity goes to 48, 72 and 108.
        const uint64_t bytes = grown * sizeof(Krgc::GCWeakRef*);
        if (bytes > UINT32_MAX)
            Krgc::GCHeap::instance()->abortObjectTooLarge();
        // Zeroed memory is needed because the root covers the whole buffer: the collector also
        // scans the places behind m_count, which must not hold stray pointers.
        auto** items = static_cast<Krgc::GCWeakRef**>(std::calloc(static_cast<size_t>(grown), sizeof(Krgc::GCWeakRef*)));
        if (!items)
            Krgc::GCHeap::instance()->abortOutOfMemory();
        if (m_count)
            std::memcpy(items, m_items, m_count * sizeof(Krgc::GCWeakRef*));
        // The root covers the new buffer before the old one goes.
        if (m_root)
            m_root->setRange(items, static_cast<size_t>(bytes));
        else
            m_root = new Krgc::GCRoot(m_collector, items, static_cast<size_t>(bytes));
        std::free(m_items);
        m_items = items;
        m_capacity = static_cast<uint32_t>(grown);
    }
    m_items[m_count++] = node;
}

// ---- EventDispatcherClass

EventDispatcherClass::EventDispatcherClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

ScriptObject* EventDispatcherClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<EventDispatcherObject>(ivtable, prototype);
}

// ---- Construction

EventDispatcherObject::EventDispatcherObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    // Remembers whose code made this object. getCreatorSecurityContext() reads it later, for
    // instance when a listener's error is reported.
    m_creatorCodeContext = core()->currentCodeContext();
}

EventDispatcherObject::~EventDispatcherObject()
{
    // What was resolved about this object's listeners goes with it.
    ListenerTables::noteChange();
    m_dispatchDepth = 0;
    m_recursionErrorRaised = false;
    m_stackTrace = nullptr;
    m_allListeners = nullptr;
    m_tables = nullptr;
    m_targetOverride = nullptr;
}

void EventDispatcherObject::ctor(ScriptObject* target)
{
    if (!target)
        return;
    // A null target returns above and leaves the override unset. The field is written before
    // noteChange(), so whatever is resolved again afterwards sees the new target.
    m_targetOverride = target;
    // What broadcasts resolved of this object names its old target.
    ListenerTables::noteChange();
}

PlayerToplevel* EventDispatcherObject::playerToplevel() const
{
    return PlayerToplevel::of(toplevel());
}

PlayerAvmCore* EventDispatcherObject::playerCore() const
{
    return PlayerAvmCore::of(core());
}

ListenerScope EventDispatcherObject::scope()
{
    // Dead weak listeners are purged once per collection. The collector is
    // the core's (read through the core, not this object's block header,
    // which a broadcast over many objects would touch once each).
    AvmCore* c = core();
    return ListenerScope{c, toplevel(), c->gc->sweepCount()};
}

// Asks about the effective target, not this object. A plain dispatcher built around a display
// object is therefore treated as a display object in counting, queries and dispatch.
bool EventDispatcherObject::isInstanceOf(int32_t classId)
{
    return playerToplevel()->isInstanceOfClassId(effectiveTarget()->toAtom(), classId);
}

// Tables are made with the first registration. Until then m_tables is null, which the other
// methods read as "no listeners".
ListenerTables* EventDispatcherObject::ensureTables()
{
    if (!m_tables)
        m_tables = ListenerTables::create(Krgc::GC::GetGC(this));
    return m_tables;
}

SecurityContext* EventDispatcherObject::getCreatorSecurityContext() const
{
    CodeContext* context = m_creatorCodeContext;
    return context ? static_cast<PlayerCodeContext*>(context)->securityContext() : nullptr;
}

uint64_t EventDispatcherObject::bytesUsed() const
{
    uint64_t bytes = ScriptObject::bytesUsed();
    if (const ListenerTables* tables = m_tables)
        bytes += tables->bytesUsed();
    return bytes;
}

// A hook for derived classes, called after a listener was added or removed; the base class has
// nothing to update.
void EventDispatcherObject::onListenersChanged(Atom) {}

DisplayList* EventDispatcherObject::getBroadcastPlayer()
{
    // Null means the object has no display list of its own for broadcasts. countRegistration()
    // then uses the registrar's list for frame events and the render contexts in the tables for
    // "render".
    return nullptr;
}

SObject* EventDispatcherObject::displayNode()
{
    // Null also stands for "not linked to the display tree", which willTriggerInternal() tests on
    // its target.
    return nullptr;
}

// ---- Registration

bool EventDispatcherObject::addEventListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                                             bool useWeakReference)
{
    // Returns true when a new registration was made and false when the same listener is already
    // there. All arguments are checked before the tables are touched, so a refused call leaves
    // them unchanged.
    PlayerToplevel* tl = playerToplevel();
    PlayerAvmCore* c = playerCore();
    tl->checkNullArgument(type ? type->toAtom() : kNullObjectAtom, "type");
    tl->checkNullArgument(listener ? listener->toAtom() : kNullObjectAtom, "listener");
    // Types are compared as atoms throughout this class, so equal texts must first become the same
    // interned string.
    const Atom key = c->internString(type)->toAtom();
    ClassClosure* functionClass = toplevel()->functionClass;
    if (!functionClass || !atomIsOfType(listener->toAtom(), functionClass->ivtable()->traits))
        c->throwFormattedError(toplevel()->argumentErrorClass(), PlayerToplevel::kIncorrectType,
                               c->newStringFromConstantCString("1"), c->newStringFromConstantCString("Function"));
    const ListenerScope s = scope();
    int32_t index = -1;
    if (m_tables && m_tables->findListenerList(s, key, useCapture, listener, &index, true, priority))
        return false;
    // The running code's context and movie are taken before anything is
    // counted, so that a registration refused for want of running code
    // leaves the uncaught-error count as it was.
    SecurityContext* context = tl->getActiveSecurityContext();
    ScriptPlayer* movie = tl->getActiveScriptPlayer();
    if (key == c->name(kNameUncaughtError)->toAtom())
        c->setUncaughtErrorListeners(c->uncaughtErrorListeners() + 1);
    ListenerTables* tables = ensureTables();
    ListenerNodeList* list = tables->getListenerList(s, key, useCapture, priority, true, false);
    ScriptObject* stored = listener;
    bool weak = false;
    if (useWeakReference) {
        // The wrapper is used when it is a different object. If none was made, or the listener
        // itself came back, the registration is an ordinary strong one.
        ScriptObject* wrapper = c->makeWeakListener(listener);
        if (wrapper && wrapper != listener) {
            stored = wrapper;
            weak = true;
        }
    }
    ListenerNode* node = ListenerNode::create(Krgc::GC::GetGC(this), stored, weak, context, movie);
    if (list->containsListener(node, listener)) {
        delete node;
        return false;
    }
    // The node enters the list first, then the broadcast counts follow, and the hook runs last, so
    // onListenersChanged() sees the finished state.
    list->append(node);
    countRegistration(key, true);
    // m_allListeners is filled while the sampler is sampling. It can therefore lack listeners
    // added at other times, and get_listeners() returns null when nothing was recorded.
    if (c->sampler && c->sampler->isSampling()) {
        if (!m_allListeners)
            m_allListeners = ListenerNodeList::create(Krgc::GC::GetGC(this), c);
        m_allListeners->append(node);
    }
    onListenersChanged(key);
    return true;
}

bool EventDispatcherObject::removeEventListener(String* type, ScriptObject* listener, bool useCapture)
{
    // Returns false when no matching registration exists, and nothing is changed then. A match
    // needs the same type, the same capture side and the same listener.
    PlayerToplevel* tl = playerToplevel();
    PlayerAvmCore* c = playerCore();
    tl->checkNullArgument(type ? type->toAtom() : kNullObjectAtom, "type");
    tl->checkNullArgument(listener ? listener->toAtom() : kNullObjectAtom, "listener");
    const Atom key = c->internString(type)->toAtom();
    if (!m_tables)
        return false;
    int32_t index = -1;
    ListenerNodeList* list = m_tables->findListenerList(scope(), key, useCapture, listener, &index, false, 0);
    if (!list || index < 0)
        return false;
    if (key == c->name(kNameUncaughtError)->toAtom())
        c->setUncaughtErrorListeners(c->uncaughtErrorListeners() - 1);
    // Mirrors the order of addEventListener(): the list, then the counts, then the hook.
    list->removeAt(static_cast<uint32_t>(index));
    countRegistration(key, false);
    onListenersChanged(key);
    if (ListenerNodeList* all = m_allListeners) {
        // The listener may be absent here, since it is recorded only if it was added during
        // sampling.
        const int32_t at = all->find(listener);
        if (at >= 0)
            all->removeAt(static_cast<uint32_t>(at));
    }
    return true;
}

// Keeps the broadcast lists in step with the listeners, so that frame, activation and render
// events can reach objects without a search of the display tree. Both callers have tables by now,
// so m_tables is used untested.
void EventDispatcherObject::countRegistration(Atom type, bool added)
{
    PlayerAvmCore* c = playerCore();
    BroadcastRegistrar* registrar = c->broadcastRegistrar;
    DisplayList* bp = getBroadcastPlayer();
    // An object without its own list is registered on the registrar's player list. Adding and
    // removing must arrive at the same list, or the entry would stay behind.
    DisplayList* frameTarget = bp ? bp : (registrar ? registrar->playerDisplayList() : nullptr);
    auto is = [&](PlayerName name) { return type == c->name(name)->toAtom(); };
    const bool display = isInstanceOf(kDisplayObjectClassId);
    ListenerTables* tables = m_tables;

    // A frame or activation count: the object enters its broadcast list when
    // the count leaves 0 and leaves it when the count returns to 0.
    auto counted = [&](int32_t& count, BroadcastRegistrar::Kind kind, DisplayList* list) {
        if (added) {
            // The registrar hears of the first listener and the last one, not of those between.
            // Two "enterFrame" listeners take the count 0, 1, 2 with one add at 1; removing both
            // takes it 2, 1, 0 with one remove at 0.
            if (++count == 1 && registrar)
                registrar->addBroadcastListener(kind, list, this, nullptr);
            return;
        }
        // A removal can arrive for a listener that was not counted, for instance one added while
        // there was no frame target. The test keeps the count from going below 0.
        if (count == 0)
            return;
        if (--count == 0 && registrar)
            registrar->removeBroadcastListener(kind, list, this, nullptr);
    };

    if (is(kNameEnterFrame) || is(kNameFrameConstructed) || is(kNameExitFrame)) {
        // Frame events are broadcast to display objects. Listeners of other objects stay in the
        // tables, where an ordinary dispatch still finds them.
        if (!display || !frameTarget)
            return;
        if (is(kNameEnterFrame))
            counted(tables->enterFrameCount, BroadcastRegistrar::kEnterFrame, frameTarget);
        else if (is(kNameFrameConstructed))
            counted(tables->frameConstructedCount, BroadcastRegistrar::kFrameConstructed, frameTarget);
        else
            counted(tables->exitFrameCount, BroadcastRegistrar::kExitFrame, frameTarget);
        return;
    }
    if (is(kNameActivate) || is(kNameDeactivate)) {
        // Activation listeners on a native window are neither counted nor entered in the broadcast
        // lists.
        if (isInstanceOf(kNativeWindowClassId))
            return;
        if (is(kNameActivate))
            counted(tables->activateCount, BroadcastRegistrar::kActivate, nullptr);
        else
            counted(tables->deactivateCount, BroadcastRegistrar::kDeactivate, nullptr);
        return;
    }
    if (is(kNameRender)) {
        if (!display)
            return;
        // Render registrations are kept per security context, so the context of the code that adds
        // or removes the listener goes with the request.
        SecurityContext* context = playerToplevel()->getActiveSecurityContext();
        if (bp) {
            if (registrar && added)
                registrar->addBroadcastListener(BroadcastRegistrar::kRender, bp, this, context);
            else if (registrar)
                registrar->removeBroadcastListener(BroadcastRegistrar::kRender, bp, this, context);
            return;
        }
        if (added) {
            // The list is created on the first add. A removal without one has nothing to do.
            if (!tables->renderContexts)
                tables->renderContexts = RenderContextList::create(Krgc::GC::GetGC(this));
            tables->renderContexts->add(context);
        } else if (RenderContextList* contexts = tables->renderContexts) {
            contexts->remove(context);
        }
        return;
    }
    if (is(kNameAllComplete) && added) {
        CodeContext* code = c->currentCodeContext();
        SecurityContext* context = code ? static_cast<PlayerCodeContext*>(code)->securityContext() : nullptr;
        if (context && context->sandboxType() == 3 && c->debugger && registrar)
            registrar->addBroadcastListener(BroadcastRegistrar::kAllComplete, nullptr, this, nullptr);
    }
}

// Takes the object out of the broadcast lists and then drops its tables. The order is fixed: the
// counts that say which entries exist live in those tables.
void EventDispatcherObject::detachAllListeners()
{
    if (ListenerTables* tables = m_tables) {
        PlayerAvmCore* c = playerCore();
        BroadcastRegistrar* registrar = c->broadcastRegistrar;
        DisplayList* bp = getBroadcastPlayer();
        DisplayList* frameTarget = bp ? bp : (registrar ? registrar->playerDisplayList() : nullptr);
        if (registrar) {
            // One row for each counted event. A count of 3 still means a single entry in the
            // broadcast list, so each nonzero row is removed once.
            const struct {
                int32_t count;
                BroadcastRegistrar::Kind kind;
                DisplayList* list;
            } rows[] = {
                {tables->enterFrameCount, BroadcastRegistrar::kEnterFrame, frameTarget},
                {tables->frameConstructedCount, BroadcastRegistrar::kFrameConstructed, frameTarget},
                {tables->exitFrameCount, BroadcastRegistrar::kExitFrame, frameTarget},
                {tables->activateCount, BroadcastRegistrar::kActivate, nullptr},
                {tables->deactivateCount, BroadcastRegistrar::kDeactivate, nullptr},
            };
            for (const auto& row : rows) {
                if (row.count != 0)
                    registrar->removeBroadcastListener(row.kind, row.list, this, nullptr);
            }
        }
        // The render registration of the running code's context.
        CodeContext* code = c->currentCodeContext();
        SecurityContext* context = code ? static_cast<PlayerCodeContext*>(code)->securityContext() : nullptr;
        if (bp) {
            if (registrar)
                registrar->removeBroadcastListener(BroadcastRegistrar::kRender, bp, this, context);
        } else if (RenderContextList* contexts = tables->renderContexts) {
            contexts->remove(context);
        }
        // A walk in progress notices this: runListeners() reads m_tables again for each priority
        // and stops when it is null.
        m_tables = nullptr;
        ListenerTables::noteChange();
    }
    m_allListeners = nullptr;
    m_stackTrace = nullptr;
}

void EventDispatcherObject::removeListenersOfPlayer(ScriptPlayer* movie)
{
    // One scope serves both lists, so they are purged against the same collection count.
    const ListenerScope s = scope();
    if (ListenerTables* tables = m_tables)
        tables->removeListenersOfPlayer(s, movie);
    if (ListenerNodeList* all = m_allListeners)
        all->removeListenersOfPlayer(movie, s.collectionCount);
}

// ---- Queries

bool EventDispatcherObject::hasListenersForType(Atom type, bool restrictToAccessible)
{
    // Looks at the capture side first and then at the other side, over all priorities. One
    // listener that qualifies is enough for true.
    ListenerTables* tables = m_tables;
    if (!tables)
        return false;
    const ListenerScope s = scope();
    if (PriorityList* capture = tables->captureSide) {
        for (uint32_t i = 0; i < capture->count(); ++i) {
            ListenerNodeList* list = ListenerTables::lookupTypeList(s, capture->at(i), type);
            if (list && list->count() > 0)
                return true;
        }
    }
    PriorityList* bubble = tables->bubbleSide;
    if (!bubble)
        return false;
    // The access filter applies to LoaderInfo objects when the caller asks for it. For all other
    // objects any listener on this side counts.
    const bool filter = restrictToAccessible && isInstanceOf(kLoaderInfoClassId);
    SecurityContext* active = nullptr;
    if (filter) {
        CodeContext* code = core()->currentCodeContext();
        // Without running code there is no active context, and the filtered search below then
        // finds nothing accessible.
        active = code ? static_cast<PlayerCodeContext*>(code)->securityContext() : nullptr;
    }
    for (uint32_t i = 0; i < bubble->count(); ++i) {
        ListenerNodeList* list = ListenerTables::lookupTypeList(s, bubble->at(i), type);
        if (!list || list->count() == 0)
            continue;
        if (!filter)
            return true;
        // A list may mix listeners of several contexts, so each node is tested; one accessible
        // owner is enough.
        for (uint32_t n = 0; n < list->count(); ++n) {
            SecurityContext* owner = list->at(n)->securityContext();
            if (active && owner && active->canAccess(owner, true))
                return true;
        }
    }
    return false;
}

bool EventDispatcherObject::hasEventListener(String* type)
{
    playerToplevel()->checkNullArgument(type ? type->toAtom() : kNullObjectAtom, "type");
    return hasListenersForType(core()->internString(type)->toAtom(), true);
}

bool EventDispatcherObject::willTrigger(String* type)
{
    playerToplevel()->checkNullArgument(type ? type->toAtom() : kNullObjectAtom, "type");
    return willTriggerInternal(core()->internString(type)->toAtom(), true, nullptr);
}

// Besides the answer, this fills the caller's path, which dispatchEventFunction() hands on to
// dispatchEventInternal() so that it is collected once. For a target that is not a display object
// the path stays empty, and the dispatch does not need it.
bool EventDispatcherObject::willTriggerInternal(Atom type, bool restrictToAccessible, PropagationPath* path)
{
    if (!isInstanceOf(kDisplayObjectClassId))
        return hasListenersForType(type, restrictToAccessible);
    // A display target: the application's dispatcher, then the objects of
    // its path from the target up.
    PropagationPath local(Krgc::GC::GetGC(this));
    PropagationPath* nodes = path ? path : &local;
    // Collected before the early returns below, so that a caller's path is filled whatever the
    // answer is.
    collectPropagationPath(nodes);
    // A display object whose node is not linked (yet) is asked alone: its
    // target-only events still reach it.
    auto* target = asEventDispatcher(effectiveTarget());
    if (target && !target->displayNode())
        return target->hasListenersForType(type, restrictToAccessible);
    auto* application = asEventDispatcher(playerCore()->applicationDispatcher());
    if (application && application->hasListenersForType(type, restrictToAccessible))
        return true;
    for (uint32_t i = 0; i < nodes->count(); ++i) {
        // The nodes are weak references: one that died, or that has no script object, is passed
        // over.
        Krgc::GCWeakRef* ref = nodes->at(i);
        auto* node = ref ? static_cast<SObject*>(ref->get()) : nullptr;
        auto* object = node ? asEventDispatcher(node->getScriptObject()) : nullptr;
        if (object && object->hasListenersForType(type, restrictToAccessible))
            return true;
    }
    return false;
}

int32_t EventDispatcherObject::countTouchListenerTypes()
{
    // Counts event types, not listeners: three listeners of one touch type add 1.
    int32_t count = 0;
    for (const char* name : kTouchTypes)
        count += hasListenersForType(core()->internConstantCString(name)->toAtom(), true) ? 1 : 0;
    return count;
}

int32_t EventDispatcherObject::countGestureListenerTypes()
{
    int32_t count = 0;
    for (const char* name : kGestureTypes)
        count += hasListenersForType(core()->internConstantCString(name)->toAtom(), true) ? 1 : 0;
    return count;
}

ArrayObject* EventDispatcherObject::get_listeners()
{
    // Null means that nothing was recorded, which differs from an empty array, where all recorded
    // listeners are gone.
    ListenerNodeList* all = m_allListeners;
    if (!all)
        return nullptr;
    auto* arrays = static_cast<ArrayClass*>(toplevel()->arrayClass.value());
    ArrayObject* result = arrays->newArray(0);
    uint32_t next = 0;
    for (uint32_t i = 0; i < all->count();) {
        ScriptObject* live = all->at(i)->liveListener();
        if (!live) {
            // A dead weak listener leaves the list on the spot.
            all->removeAt(i);
            // The index stays where it is, because the next node has moved into this place.
            continue;
        }
        // A separate index is used for the result, so dead listeners leave no holes: with the
        // second of three dead, the array holds places 0 and 1.
        result->setUintProperty(next++, live->toAtom());
        ++i;
    }
    return result;
}

// ---- Dispatch

namespace {

// The code context a listener runs under: a function's own; for a weak
// wrapper or another callable object, its class's code.
CodeContext* listenerCodeContext(ScriptObject* listener)
{
    // Falls back to the class's initialiser environment when the listener has no code context of
    // its own. The result is null if that is missing too.
    CodeContext* context = listener->functionCodeContext();
    if (!context) {
        VTable* table = listener->vtable;
        MethodEnv* init = table ? table->initEnvironment.value() : nullptr;
        context = init ? init->abcEnv()->codeContext() : nullptr;
    }
    return context;
}

// A listener called while no script runs starts a script run: the script
// time-out counts from here. (Read from the coarse clock: the fine one costs
// more than a listener call on some hosts, and a time-out of seconds does not
// notice a scheduler tick.)
void startListenerScriptRun(PlayerAvmCore* c)
{
    // The start time is moved only when no script is on the call stack and no broadcast run is
    // open. Within a broadcast the listeners share the time set by BroadcastScriptRun, so many
    // short calls add up against one limit.
    if (CorePlayer* player = c->corePlayer();
        player && player->m_callDepth == 0 && !BroadcastScriptRun::openFor(c))
        player->m_scriptStartTime = getCoarseElapsedMilliseconds();
}

// The core whose broadcast run is open on this thread (script runs on one
// thread per core).
thread_local const PlayerAvmCore* t_openBroadcastRun = nullptr;

}  // namespace

BroadcastScriptRun::BroadcastScriptRun(PlayerAvmCore* core) : m_core(core), m_outer(t_openBroadcastRun)
{
    CorePlayer* player = core ? core->corePlayer() : nullptr;
    // The run stays unopened when script is already running or when this core's run is the open
    // one. A nested run thus neither restarts the clock nor ends the outer run early.
    if (!player || player->m_callDepth != 0 || m_outer == core)
        return;
    const int now = getCoarseElapsedMilliseconds();
    player->m_scriptStartTime = now;
    ScriptTimerBlock& timer = core->scriptTimer();
    // Remembers whether the timer was started here, so that the destructor does not stop one that
    // somebody else armed.
    m_armedHere = !timer.armed();
    if (m_armedHere)
        timer.arm(now);
    // The former value is kept in m_outer. When core B opens a run inside one of core A, the
    // marker goes from A to B and back to A when B's run ends.
    t_openBroadcastRun = core;
    m_opened = true;
}

BroadcastScriptRun::~BroadcastScriptRun()
{
    // An unopened run changed nothing and must undo nothing; otherwise it would close the run
    // around it.
    if (!m_opened)
        return;
    t_openBroadcastRun = m_outer;
    // Script returns to the player: the time-out of this run is over.
    if (m_armedHere)
        m_core->stopScriptTimer();
}

bool BroadcastScriptRun::openFor(const PlayerAvmCore* core)
{
    return t_openBroadcastRun == core;
}

// Calls one listener and contains its errors, so that the walk goes on with the next one. With
// report set, an error goes to the uncaught-error handling; without it, the error is dropped, so a
// failing "uncaughtError" listener does not cause another report.
void EventDispatcherObject::callListener(ScriptObject* listener, Atom receiver, EventObject* event, PlayerAvmCore* c,
                                         bool report)
{
    CodeContext* context = listenerCodeContext(listener);
    // The receiver takes place 0 and is not counted, so the call below passes 1 argument, the
    // event.
    Atom argv[2] = {receiver, event->toAtom()};
    startListenerScriptRun(c);
    {
        // The listener's own code context is entered for the call, so access checks inside it see
        // the listener's code and not that of the dispatcher's caller.
        MethodFrameGuard frame(c, context);
        ExceptionFrame guard;
        guard.run(
            c,
            [&] {
                guard.catchAction = report ? ExceptionFrame::kReportAsUncaught : ExceptionFrame::kCatchAndDrop;
                listener->call(1, argv);
            },
            [&](Exception* thrown) {
                // The error belongs to the content that made this object.
                if (report)
                    c->reportUncaughtError(thrown, toplevel(), getCreatorSecurityContext());
            });
    }
    // Runs after the method frame and the exception frame have closed, and also when the listener
    // threw.
    c->afterListenerCall();
}

Atom EventDispatcherObject::listenerReceiver()
{
    ScriptEnv* env = playerToplevel()->playerglobalEnv();
    ScriptObject* global = env ? env->global() : nullptr;
    // Without a global object the listeners are called with a null receiver.
    return global ? global->toAtom() : kNullObjectAtom;
}

// Finds the case where a single live listener would run at the target, so a caller can use it
// without a walk. The caller must treat false as "use the normal dispatch", not as "no listeners":
// two listeners give false as well.
bool EventDispatcherObject::resolveSingleListener(Atom type, ResolvedListener* out)
{
    *out = ResolvedListener{};
    out->dispatcher = this;
    // The false picks the side without capture listeners, the one runListeners() uses at the
    // target.
    PriorityList* side = m_tables ? m_tables->side(false) : nullptr;
    if (!side)
        return false;
    // The same lookups (and purge of dead weak listeners) as the walk of
    // runListeners over the target side.
    const ListenerScope s = scope();
    ListenerNode* only = nullptr;
    for (uint32_t position = 0; position < side->count(); ++position) {
        ListenerPriorityEntry* entry = side->at(position);
        ListenerNodeList* list = entry ? ListenerTables::lookupTypeList(s, entry, type) : nullptr;
        if (!list || list->count() == 0)
            continue;
        // The single listener must be the only one over all priorities, so a second list or a
        // longer list ends the search.
        if (only || list->count() != 1)
            return false;
        only = list->at(0);
    }
    ScriptObject* listener = only ? only->liveListener() : nullptr;
    if (!listener)
        return false;
    out->node = only;
    out->receiver = listenerReceiver();
    out->context = listenerCodeContext(listener);
    // The function is left null for a weak listener, which may die before it is used; it has to be
    // reached through the node.
    out->function = only->isWeak() ? nullptr : listener;
    out->toplevel = toplevel();
    out->target = effectiveTarget();
    return true;
}

void EventDispatcherObject::reportResolvedListenerError(const ResolvedListener& resolved, Exception* thrown,
                                                        PlayerAvmCore* c)
{
    {
        // Reported as the listener's own frame would, inside its method
        // frame.
        MethodFrameGuard frame(c, resolved.context);
        c->reportUncaughtError(thrown, toplevel(), getCreatorSecurityContext());
    }
    // Matches callListener(), which makes the same call after a listener whether or not it threw.
    c->afterListenerCall();
}

namespace {

// Lists up to this many nodes are snapshot on the walking frame.
constexpr uint32_t kStackSnapshot = 64;

}  // namespace

void EventDispatcherObject::invokeListeners(EventObject* event, AvmCore* avmCore, bool currentTargetIsStage)
{
    // An event without a type or an object without tables has nothing to look up.
    if (!event->type || !m_tables)
        return;
    // On the Stage, an event of another target reaches only the listeners
    // whose code can access the target's security context.
    SecurityContext* targetContext = nullptr;
    // An event aimed at the Stage itself has the same target and current target and is not
    // filtered.
    const bool filtered = currentTargetIsStage && event->target.value() != event->currentTarget.value();
    if (filtered) {
        auto* target = asEventDispatcher(event->target.value());
        targetContext = target ? target->objectSecurityContext() : nullptr;
    }
    runListeners(event, PlayerAvmCore::of(avmCore), event->typeAtom(), filtered, targetContext, true);
}

// Looks up the type "uncaughtError" whatever the event's own type is, without the Stage filter and
// with reporting off, so an error in such a listener is dropped.
void EventDispatcherObject::invokeUncaughtErrorListeners(EventObject* event, AvmCore* avmCore)
{
    if (!m_tables)
        return;
    PlayerAvmCore* c = PlayerAvmCore::of(avmCore);
    runListeners(event, c, c->name(kNameUncaughtError)->toAtom(), false, nullptr, false);
}

// Walks all priorities of one side and calls the listeners of the type. The phase picks the side:
// capture listeners run in the capturing phase, and the other side serves both the target and the
// bubbling phase.
void EventDispatcherObject::runListeners(EventObject* event, PlayerAvmCore* c, Atom type, bool filtered,
                                         SecurityContext* targetContext, bool report)
{
    const bool capture = event->eventPhase == EventObject::kCapturingPhase;
    PriorityList* side = m_tables ? m_tables->side(capture) : nullptr;
    if (!side || side->count() == 0)
        return;
    // The receiver of every call: the global object of this object's
    // toplevel.
    const Atom receiver = listenerReceiver();
    // Positions from the last, taken now, down to the first: an entry
    // inserted during the walk shifts what later positions hold.
    for (int64_t position = int64_t{side->count()} - 1; position >= 0; --position) {
        // Read again for each priority, because a listener just called may have detached
        // everything through detachAllListeners().
        ListenerTables* tables = m_tables;
        if (!tables)
            return;
        PriorityList* current = tables->side(capture);
        ListenerPriorityEntry* entry = current ? current->at(static_cast<uint32_t>(position)) : nullptr;
        if (!entry)
            continue;
        // The entry at this position is the one of its priority: its type
        // map is read directly.
        ListenerNodeList* list = ListenerTables::lookupTypeList(scope(), entry, type);
        if (!list || list->count() == 0)
            continue;
        // The walk goes over the nodes as they were when it began: listeners
        // that add or remove nodes of the same list (growing, shrinking or
        // re-indexing its buffer) change nothing of this walk. The list is
        // held (counted) for the walk; its node pointers are copied to this
        // frame (which the collector scans), or, for a long list, the list
        // is copied on the collector's heap.
        Krgc::RCPtr<ListenerNodeList*> held(list);
        // The count is fixed here along with the nodes, so a listener added to this list by
        // another one is first called in the next dispatch.
        const uint32_t count = list->count();
        ListenerNode* onStack[kStackSnapshot];
        Krgc::RCPtr<ListenerNodeList*> copied;
        if (count == 1) {
            // The usual single listener: one read (a block copy costs more
            // to start than the node it copies).
            onStack[0] = list->at(0);
        } else if (count <= kStackSnapshot) {
            for (uint32_t i = 0; i < count; ++i)
                onStack[i] = list->at(i);
        } else {
            copied = list->copy();
        }
        for (uint32_t i = 0; i < count; ++i) {
            // Must test the same limit as the copying above: up to 64 nodes lie on the stack, and
            // from 65 on they are in the copied list.
            ListenerNode* node = count <= kStackSnapshot ? onStack[i] : copied.value()->at(i);
            bool use = true;
            if (filtered) {
                SecurityContext* nodeContext = node->securityContext();
                // Equal contexts pass without being asked. A node without a context passes when
                // the target has none either.
                use = nodeContext == targetContext || (nodeContext && nodeContext->canAccess(targetContext, true));
            }
            if (use) {
                // A weak listener can die after the nodes were copied; it is then skipped.
                if (ScriptObject* listener = node->liveListener())
                    callListener(listener, receiver, event, c, report);
            }
            // Ends the whole walk, including the priorities still to come. A plain stop of the
            // propagation is not looked at here, so the other listeners of this object still run;
            // the callers test it between objects.
            if (event->immediatePropagationStopped)
                return;
        }
    }
}

namespace {

// Yields null for a missing reference, for a node that has been collected and for a node without a
// script object, so the walks can skip such places.
ScriptObject* scriptObjectAt(const PropagationPath* path, uint32_t index)
{
    Krgc::GCWeakRef* ref = path->at(index);
    auto* node = ref ? static_cast<SObject*>(ref->get()) : nullptr;
    return node ? node->getScriptObject() : nullptr;
}

EventDispatcherObject* dispatcherOfObject(ScriptObject* object)
{
    return object ? asEventDispatcher(object) : nullptr;
}

}  // namespace

// Runs the phases over a path that has the target at index 0 and the outermost object last. For
// target, parent and stage, capturing visits 2 and 1, then the target is called, then bubbling
// visits 1 and 2. Propagation is tested after each object.
void EventDispatcherObject::dispatchEventInternal(EventObject* event, PropagationPath* path)
{
    ScriptObject* target = effectiveTarget();
    event->target = target;
    PlayerToplevel* tl = playerToplevel();
    if (!isInstanceOf(kDisplayObjectClassId)) {
        // Objects outside the display tree have no ancestors: the event is delivered at the target
        // and the path is ignored.
        event->eventPhase = EventObject::kAtTarget;
        event->currentTarget = target;
        invokeListeners(event, core(), false);
        return;
    }
    if (!path || path->count() == 0)
        return;
    if (m_dispatchDepth >= dispatchNestingLimit()) {
        // The first dispatch over the limit throws; those that follow return silently while the
        // flag is set. The flag is cleared as soon as one of the nested dispatches ends.
        if (m_recursionErrorRaised)
            return;
        m_recursionErrorRaised = true;
        core()->throwFormattedError(tl->errorClass(), kRecursionOverflowError);
    }
    // The depth is lowered and the flag cleared on every way out.
    ++m_dispatchDepth;
    // A local object does the clean-up because this method has many returns and script errors may
    // leave it as well. Without it the depth would creep up until every dispatch was refused.
    struct DepthScope {
        EventDispatcherObject* self;
        ~DepthScope()
        {
            --self->m_dispatchDepth;
            self->m_recursionErrorRaised = false;
        }
    } depthScope{this};

    event->eventPhase = EventObject::kCapturingPhase;
    // Fixed for the whole dispatch, so all phases visit the same places even if listeners move
    // objects in the display tree.
    const uint32_t count = path->count();
    // The application's dispatcher sees keyboard events first (its capture
    // listeners) and last (the others), unless the path ends at an object
    // that keeps its events to itself.
    auto* application = asEventDispatcher(playerCore()->applicationDispatcher());
    EventDispatcherObject* top = dispatcherOfObject(scriptObjectAt(path, count - 1));
    const bool endsEarly = top && (top->displayFlags() & kPathEndFlag) != 0;
    const bool withApplication =
        application && !endsEarly && tl->isInstanceOfClassId(event->toAtom(), kKeyboardEventClassId);
    auto callApplication = [&] {
        // The phase is not set here, so it decides which listeners run: the first call comes in
        // the capturing phase, the last one in the bubbling phase, or at the target if the event
        // does not bubble.
        event->currentTarget = application;
        application->invokeListeners(event, core(), false);
    };
    if (withApplication) {
        callApplication();
        if (event->stopped())
            return;
    }
    // An event that targets the Stage itself: the Stage's capture listeners.
    if (count == 1) {
        // With a path of one entry the capture loop below does not run at all, so the Stage's
        // capture listeners are called from here. The comparison with the path's entry leaves out
        // other objects that happen to stand alone.
        ScriptObject* stage = stageObjectOfNode(displayNode());
        auto* stageDispatcher = dispatcherOfObject(stage);
        if (stageDispatcher && scriptObjectAt(path, 0) == stage) {
            event->currentTarget = stage;
            stageDispatcher->invokeListeners(event, core(), true);
            if (event->stopped())
                return;
        }
    }
    auto callOn = [&](ScriptObject* object) {
        auto* dispatcher = dispatcherOfObject(object);
        if (!dispatcher)
            return;
        event->currentTarget = object;
        // The last argument turns on the access filter of invokeListeners() when the visited
        // object is a Stage.
        dispatcher->invokeListeners(event, core(), tl->isInstanceOfClassId(object->toAtom(), kStageClassId));
    };
    // Stops at 1 because index 0 is the target, which has its own phase. The count is at least 1
    // here, so the unsigned start value does not wrap.
    for (uint32_t i = count - 1; i >= 1; --i) {
        if (ScriptObject* object = scriptObjectAt(path, i)) {
            callOn(object);
            if (event->stopped())
                return;
        }
    }
    event->eventPhase = EventObject::kAtTarget;
    event->currentTarget = target;
    invokeListeners(event, core(), tl->isInstanceOfClassId(target->toAtom(), kStageClassId));
    if (event->stopped())
        return;
    // An event that does not bubble skips the ancestors but still reaches the application's
    // dispatcher below.
    if (event->bubbles) {
        event->eventPhase = EventObject::kBubblingPhase;
        for (uint32_t i = 1; i < count; ++i) {
            if (ScriptObject* object = scriptObjectAt(path, i)) {
                callOn(object);
                if (event->stopped())
                    return;
            }
        }
    }
    if (withApplication)
        callApplication();
}

// Returns false in one case: the event was delivered and a listener prevented its default. A
// refused dispatch and an event nobody listens to both return true.
bool EventDispatcherObject::dispatchEventFunction(EventObject* event)
{
    PlayerToplevel* tl = playerToplevel();
    tl->checkNullArgument(event ? event->toAtom() : kNullObjectAtom, "event");
    // An event that already has a target has been dispatched before and is not sent again.
    if (event->target)
        return true;
    if (!playerCore()->isEventDispatchAllowed())
        return true;
    if (String* type = event->get_type()) {
        const Atom key = core()->internString(type)->toAtom();
        PropagationPath path(Krgc::GC::GetGC(this));
        // Fills the path as it searches; the dispatch below must get this same path, since it
        // returns at once for a display object with an empty one.
        if (willTriggerInternal(key, true, &path)) {
            dispatchEventInternal(event, &path);
            return !event->defaultPrevented;
        }
    }
    // Building the report reads properties of the event, which can run script code. An error
    // thrown there is dropped, so that dispatching an unheard event does not fail.
    ExceptionFrame frame;
    frame.run(
        core(),
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            reportUnhandledEvent(event);
        },
        [](Exception*) {});
    return true;
}

// Returns the text for an event that signals a failure, or null when there is nothing to report.
// The three event kinds are tested in turn, and any other event gives null.
String* EventDispatcherObject::unhandledEventLine(EventObject* event)
{
    PlayerToplevel* tl = playerToplevel();
    PlayerAvmCore* c = playerCore();
    const Atom value = event->toAtom();
    auto stringProperty = [&](ScriptObject* object, const char* name) -> String* {
        const Atom text = tl->getPublicProperty(object, name);
        // Missing values, null strings and values that are not strings all become null, so the
        // tests below need just one check.
        return isStringAtom(text) && !atomIsNull(text) ? static_cast<String*>(atomPointer(text)) : nullptr;
    };
    auto cat = [&](String* a, const char* b) { return c->concatStringsOrNull(a, c->newStringFromUtf8CString(b)); };
    auto codeLine = [&](const char* className, ScriptObject* holder) {
        String* line = cat(c->formatErrorMessage(kUnhandledEventError, c->newStringFromUtf8CString(className)),
                           " level=error, code=");
        // A missing code still gives a line, which then ends after "code=".
        if (String* code = stringProperty(holder, "code"))
            line = c->concatStringsOrNull(line, code);
        return line;
    };
    if (tl->isInstanceOfClassId(value, kErrorEventClassId)) {
        String* text = stringProperty(event, "text");
        if (!text)
            return nullptr;
        String* line = cat(c->formatErrorMessage(kUnhandledEventError, event->get_type()), " text=");
        return c->concatStringsOrNull(line, text);
    }
    if (tl->isInstanceOfClassId(value, kStatusEventClassId)) {
        // Status events also carry good news: a level other than "error", such as "status", is not
        // reported.
        String* level = stringProperty(event, "level");
        if (!level || !level->equalsLatin1("error"))
            return nullptr;
        return codeLine("StatusEvent", event);
    }
    if (tl->isInstanceOfClassId(value, kNetStatusEventClassId)) {
        // Here the level and the code are properties of the info object and not of the event, so
        // that object is what codeLine() receives.
        const Atom info = tl->getPublicProperty(event, "info");
        if (!isNonNullObject(info))
            return nullptr;
        String* level = stringProperty(atomToObject(info), "level");
        if (!level || !level->equalsLatin1("error"))
            return nullptr;
        return codeLine("NetStatusEvent", atomToObject(info));
    }
    return nullptr;
}

void EventDispatcherObject::reportUnhandledEvent(EventObject* event)
{
    PlayerAvmCore* c = playerCore();
    // The line is made first because it decides whether this is a failure at all; without one, no
    // uncaught error is raised.
    String* line = unhandledEventLine(event);
    if (!line)
        return;
    // A trace is present only after captureStackTrace() ran with a debugger attached.
    if (StackTrace* trace = m_stackTrace) {
        line = c->concatStringsOrNull(line, c->newStringFromUtf8CString("\n"));
        line = c->concatStringsOrNull(line, trace->format(c));
    }
    // The line goes to the console when this call returns true; on false the report ends here.
    if (!raiseUncaughtErrorForEvent(event))
        return;
    StringBuffer buffer(c);
    buffer.writeString(line);
    c->writeConsoleLine(buffer.c_str());
}

// Delivers a new event to the listeners of this object alone, without capturing or bubbling. It
// does not pass through dispatchEventInternal(), so the nesting limit does not apply.
void EventDispatcherObject::dispatchTargetOnlyEvent(Atom type, ScriptObject* currentTarget)
{
    PlayerAvmCore* c = playerCore();
    // The question also covers the ancestors, so a yes may come from one of them;
    // invokeListeners() then finds no listener here and nothing is called.
    if (!c->isEventDispatchAllowed() || !willTriggerInternal(type, false, nullptr))
        return;
    ExceptionFrame frame;
    frame.run(
        c,
        [&] {
            frame.catchAction = ExceptionFrame::kReportAsUncaught;
            // The two zeros fill the "b" places of the signature: the event neither bubbles nor
            // can be cancelled.
            ScriptObject* made = constructEventOfClass(kEventClassId, "Sbb", static_cast<String*>(atomPointer(type)), 0, 0);
            auto* event = KnownTypeCast<EventObject>::from(made);
            if (!event)
                return;
            // Both target fields get the same object, so a listener sees the override where the
            // caller gave one.
            ScriptObject* at = currentTarget ? currentTarget : effectiveTarget();
            event->target = at;
            event->currentTarget = at;
            event->eventPhase = EventObject::kAtTarget;
            invokeListeners(event, c, false);
        },
        [&](Exception* thrown) { c->reportUncaughtError(thrown, toplevel()); });
}

ScriptObject* EventDispatcherObject::constructEventOfClassV(int32_t classId, const char* signature, va_list args)
{
    // The class table's entry first, else the class resolved by its id (the
    // table then keeps it: broadcasts and input build events of the same few
    // classes over and over).
    PlayerToplevel* tl = playerToplevel();
    ClassClosure* cls = tl->apiClass(classId);
    // Null when the class cannot be found; dispatchEventOfClass() then ends without a dispatch.
    return cls ? tl->constructWithSignatureV(cls, signature, args) : nullptr;
}

ScriptObject* EventDispatcherObject::constructEventOfClass(int32_t classId, const char* signature, ...)
{
    va_list args;
    va_start(args, signature);
    ScriptObject* made = constructEventOfClassV(classId, signature, args);
    // After the list was handed to another function its state is undefined, so the one thing left
    // to do with it is to end it.
    va_end(args);
    return made;
}

void EventDispatcherObject::dispatchEventOfClass(PropagationPath* path, bool* defaultPrevented, int32_t classId,
                                                 const char* signature, ...)
{
    va_list args;
    va_start(args, signature);
    ScriptObject* made = constructEventOfClassV(classId, signature, args);
    va_end(args);
    auto* event = KnownTypeCast<EventObject>::from(made);
    // When no event could be made, *defaultPrevented keeps the caller's value, so the caller has
    // to initialise it.
    if (!event)
        return;
    dispatchAlongPath(event, path, defaultPrevented);
    // The event may be deleted by this call. Its defaultPrevented flag was copied out just before
    // and must not be read from the event afterwards.
    disposeEventIfUnused(event);
}

void EventDispatcherObject::dispatchAlongPath(EventObject* event, PropagationPath* path, bool* defaultPrevented)
{
    if (!event)
        return;
    dispatchEventInternal(event, path);
    // Copied after all phases have run, so it reflects every listener that was called. The pointer
    // may be null when the caller does not care.
    if (defaultPrevented)
        *defaultPrevented = event->defaultPrevented;
}

void EventDispatcherObject::disposeEventIfUnused(ScriptObject* event)
{
    // A count of 0 here means only the raiser's stack holds the event
    // (stack references are not counted): nothing that script reached
    // keeps it, so it goes at once.
    if (!event || event->isSticky() || event->refCount() != 0)
        return;
    // The caller's pointer is dead after this. An event that a listener stored somewhere has a
    // count above 0 and was spared above.
    delete event;
}

// ---- Small helpers

void EventDispatcherObject::captureStackTrace()
{
    // Taken now because the report comes later, when the calls that led here are gone;
    // reportUnhandledEvent() appends it.
    if (core()->debugger)
        m_stackTrace = core()->newStackTrace();
}

void EventDispatcherObject::dispatchHttpStatusEventThroughScript(int32_t status, String* responseURL,
                                                                 String* responseHeaders)
{
    PlayerAvmCore* c = playerCore();
    // A method found by its public name wins; the private binding is the fallback, and without
    // either the status is dropped silently.
    MethodClosure* method = c->findMethodClosureByName(this, "dispatchHttpStatusEvent");
    if (!method)
        method = privateMethodClosure("dispatchHttpStatusEvent");
    if (!method)
        return;
    // Place 0 is the receiver, so the call below counts 3 arguments. Missing texts are passed as
    // null strings.
    Atom argv[4] = {toAtom(), c->intToAtom(status), responseURL ? responseURL->toAtom() : kNullStringAtom,
                    responseHeaders ? responseHeaders->toAtom() : kNullStringAtom};
    ExceptionFrame frame;
    frame.run(
        c,
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            method->call(3, argv);
        },
        [](Exception*) {});
}

MethodClosure* EventDispatcherObject::privateMethodClosure(const char* name)
{
    // The class declares the method private: its binding is found under the
    // private namespace of the level that declares it, not under a public name.
    String* interned = core()->internConstantCString(name);
    auto* closures = static_cast<MethodClosureClass*>(toplevel()->methodClosureClass.value());
    if (!closures)
        return nullptr;
    // Goes from the object's own class up through its bases, so the most derived private method of
    // this name is found.
    for (TraitsBindings* level = vtable->traits->getBindings(); level; level = level->base()) {
        QualifiedNameTable* table = level->table();
        // A cursor of 0 means the end of the table, which also covers a level without a table.
        for (uint32_t cursor = table ? table->nextIndex(0) : 0; cursor; cursor = table->nextIndex(cursor)) {
            Namespace* ns = table->namespaceAt(cursor);
            // Both names are interned, so comparing the pointers is enough. A public binding of
            // the same name is passed over.
            if (table->nameAt(cursor) != interned || !ns || ns->getKind() != Namespace::kPrivate)
                continue;
            const auto binding = static_cast<uint32_t>(table->valueAt(cursor));
            // A private variable or accessor of this name ends the search with null; the base
            // levels are not tried.
            if (bindingKind(binding) != kBindMethod)
                return nullptr;
            // The closure is bound to this object, so it can be called without looking up a
            // receiver.
            return closures->createBound(vtable->methodEnv(bindingIndex(binding)), toAtom());
        }
    }
    return nullptr;
}

void EventDispatcherObject::setBooleanPropertyIfDefined(ScriptObject* object, const char* name, bool value)
{
    if (!object)
        return;
    PlayerToplevel* tl = PlayerToplevel::of(object->toplevel());
    ExceptionFrame frame;
    Atom current = kUndefinedAtom;
    // The read may run a getter that throws. The error is dropped, and the property then counts as
    // unreadable and is not written.
    const bool read = frame.run(
        object->core(),
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            current = tl->getPublicProperty(object, name);
        },
        [](Exception*) {});
    if (!read)
        return;
    // A property that exists but holds undefined is treated like a missing one and left alone.
    if (current != kUndefinedAtom)
        tl->setPublicProperty(object, name, value ? kTrueAtom : kFalseAtom);
}

}  // namespace tolvane

// ---- The core's dispatch test

namespace tolvane {

bool PlayerAvmCore::isEventDispatchAllowed()
{
    // The cheap state tests come first; m_player must be known to exist before the tests below use
    // it.
    if (m_destroying || !m_player)
        return false;
    if (m_player->isShuttingDown() || m_player->quitRequested())
        return false;
    // A core that the player no longer uses for its scripts must not send events to content.
    if (m_player->scriptCore() != this)
        return false;
    // Not while the collector finishes a collection or sweeps.
    return !gc->isFinishing() && !gc->isPresweeping();
}

}  // namespace tolvane
