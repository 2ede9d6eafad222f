// The event dispatcher: registration with its counts and broadcast
// registrations, the listener queries, the walk over one object's listeners
// (priorities, stop flags, listeners that change the lists they run from),
// the phases along a display path, the native dispatch entry, the Event
// natives and compiled methods, and the sample size of values.
#include "tests/api/events/EventsFixture.h"
#include "tests/api/events/TestListener.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/SampleHelpers.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/OutputStream.h"

#include <chrono>
#include <string>
#include <vector>

namespace tolvane {
namespace event_dispatcher_test {


// The console's lines, kept.
class ConsoleCapture final : public OutputStream {
public:
    // Answers the length captured so far, not the length of this piece: after "ab", writing "cd"
    // returns 4.
    int32_t writeText(const char* text) override
    {
        lines += text;
        return static_cast<int32_t>(lines.size());
    }
    int32_t write(const void* bytes, int32_t count) override
    {
        // Takes the length from the count, so the bytes need no terminating zero and may contain
        // one.
        lines.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
        return static_cast<int32_t>(lines.size());
    }

    std::string lines;
};

// Records the broadcast registrations a dispatcher makes.
class RecordingRegistrar final : public BroadcastRegistrar {
public:
    // Logs the kind alone, with a sign for adding or removing. In the tests below "+3" belongs to
    // activate and "+4" to deactivate.
    void addBroadcastListener(Kind kind, DisplayList*, ScriptObject*, SecurityContext*) override
    {
        log.push_back("+" + std::to_string(kind));
    }
    void removeBroadcastListener(Kind kind, DisplayList*, ScriptObject*, SecurityContext*) override
    {
        log.push_back("-" + std::to_string(kind));
    }
    DisplayList* playerDisplayList() override { return nullptr; }

    std::vector<std::string> log;
};

// Builds dispatchers and events through their script classes, registers listeners as running code
// would, and dispatches straight into the walk. Listeners are native callbacks that mostly append
// a label to calls, so the order of a walk can be compared as a list of strings. What a test makes
// stays counted and rooted until TearDown.
class EventDispatcherTest : public EventsFixture {
protected:
    static constexpr int32_t kDispatcherClassId = 259;
    static constexpr int32_t kEventClassId = 29;
    // Slots are handed out in turn and not reused within a test, so the dispatchers, events and
    // listeners of one test together must not exceed 512.
    static constexpr size_t kHeldCount = 512;

    void SetUp() override
    {
        EventsFixture::SetUp();
        // The root spans the whole array, so a pointer that keep() stores later is covered without
        // a root of its own.
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, m_held, sizeof m_held);
        core->broadcastRegistrar = &registrar;
        // The field is rooted before the object is allocated, so the pointer is covered from the
        // moment it is stored.
        m_consoleRoot = std::make_unique<Krgc::GCRoot>(gc, &console, sizeof console);
        console = new (gc) ConsoleCapture();
        core->setTraceOutput(console);
    }
    void TearDown() override
    {
        // The core gives up its pointers first, because the registrar is a member of the test and
        // the console loses its root next. The counts of the held objects are dropped while their
        // root still stands, and both roots go before the base class tears down.
        core->broadcastRegistrar = nullptr;
        core->setTraceOutput(nullptr);
        console = nullptr;
        m_consoleRoot.reset();
        for (ScriptObject*& object : m_held) {
            if (object)
                object->decrementRef();
            object = nullptr;
        }
        m_heldRoot.reset();
        TestListener::behaviours().clear();
        EventsFixture::TearDown();
    }

    // Keeps an object counted and rooted for the test (a root alone counts
    // nothing, and a collection may reap what only it holds).
    template <class T>
    T* keep(T* object)
    {
        EXPECT_LT(m_heldUsed, kHeldCount);
        object->incrementRef();
        m_held[m_heldUsed++] = object;
        return object;
    }

    EventDispatcherObject* newDispatcher(ScriptObject* target = nullptr)
    {
        ClassClosure* cls = toplevel->resolveClassById(kDispatcherClassId);
        Atom argv[] = {cls->toAtom(), target ? target->toAtom() : kNullObjectAtom};
        Atom made = kNullObjectAtom;
        // The first slot of the array holds the class itself and is not part of the count. Without
        // a target the count is 0 and the null in the second slot is not passed as an argument.
        const Raised r = raised([&] { made = cls->construct(target ? 1 : 0, argv); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        // The check comes first because only an object atom may be turned into a pointer. The cast
        // then gives null for an object of another class, and the helper returns null after a
        // failed expectation.
        auto* d = isNonNullObject(made) ? dynamic_cast<EventDispatcherObject*>(atomToObject(made)) : nullptr;
        EXPECT_NE(d, nullptr);
        return d ? keep(d) : nullptr;
    }
    EventObject* newEvent(const char* type, bool bubbles = false, bool cancelable = false)
    {
        ClassClosure* cls = toplevel->resolveClassById(kEventClassId);
        Atom argv[] = {cls->toAtom(), str(type)->toAtom(), bubbles ? kTrueAtom : kFalseAtom,
                       cancelable ? kTrueAtom : kFalseAtom};
        Atom made = kNullObjectAtom;
        // Three arguments for four slots, again because the class in the first one is not counted.
        const Raised r = raised([&] { made = cls->construct(3, argv); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        auto* e = isNonNullObject(made) ? dynamic_cast<EventObject*>(atomToObject(made)) : nullptr;
        EXPECT_NE(e, nullptr);
        return e ? keep(e) : nullptr;
    }
    TestListener* newListener(TestListener::Behaviour* behaviour) { return keep(TestListener::make(toplevel, behaviour)); }
    // A listener that appends its label to calls.
    TestListener* labelled(const std::string& label)
    {
        // The listener gets a raw pointer to the behaviour. Holding it through a unique_ptr keeps
        // that address the same when the vector grows and moves its elements.
        m_behaviours.push_back(std::make_unique<TestListener::Behaviour>(
            [this, label](EventObject*) { calls.push_back(label); }));
        return newListener(m_behaviours.back().get());
    }
    TestListener* acting(TestListener::Behaviour behaviour)
    {
        m_behaviours.push_back(std::make_unique<TestListener::Behaviour>(std::move(behaviour)));
        return newListener(m_behaviours.back().get());
    }

    // Interning gives the same String for the same text, which lets tests compare an event's type
    // by pointer.
    String* str(const char* text) { return core->internConstantCString(text); }
    Atom type(const char* text) { return str(text)->toAtom(); }

    // Registration as running code does it: under the toplevel's code
    // context.
    bool add(EventDispatcherObject* d, const char* t, ScriptObject* f, bool capture = false, int32_t priority = 0,
             bool weak = false)
    {
        // Without a running frame the registration would raise SecurityError 2000, as the refused
        // registrations below show. The guard leaves the frame when the helper returns.
        MethodFrameGuard running(core, toplevel->codeContext());
        bool added = false;
        const Raised r = raised([&] { added = d->addEventListener(str(t), f, capture, priority, weak); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return added;
    }
    bool remove(EventDispatcherObject* d, const char* t, ScriptObject* f, bool capture = false)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        bool removed = false;
        EXPECT_FALSE(raised([&] { removed = d->removeEventListener(str(t), f, capture); }).raised);
        return removed;
    }
    void dispatch(EventDispatcherObject* d, EventObject* e)
    {
        // Goes past dispatchEventFunction on purpose: this core has no player, so that entry would
        // reach no listener.
        const Raised r = raised([&] { d->dispatchEventInternal(e, nullptr); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
    }
    // How many nodes the dispatcher holds for the type on one side.
    uint32_t nodes(EventDispatcherObject* d, const char* t, bool capture)
    {
        // There are no tables after detachAllListeners, and the count is then 0.
        ListenerTables* tables = d->listenerTables();
        PriorityList* side = tables ? tables->side(capture) : nullptr;
        uint32_t count = 0;
        const ListenerScope s{core, toplevel, 0};
        for (uint32_t i = 0; side && i < side->count(); ++i) {
            // A priority can exist on this side for other types only, so a missing list is
            // skipped. The sum runs over the priorities: a type with two listeners at 0 and one at
            // 5 gives 3.
            if (ListenerNodeList* list = ListenerTables::lookupTypeList(s, side->at(i), type(t)))
                count += list->count();
        }
        return count;
    }

    RecordingRegistrar registrar;
    // A collector object, rooted.
    ConsoleCapture* console = nullptr;
    std::vector<std::string> calls;

private:
    ScriptObject* m_held[kHeldCount] = {};
    size_t m_heldUsed = 0;
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
    std::unique_ptr<Krgc::GCRoot> m_consoleRoot;
    std::vector<std::unique_ptr<TestListener::Behaviour>> m_behaviours;
};

// ---- Registration

TEST_F(EventDispatcherTest, ActivateRegistrationsCountEveryNodeAndRegisterOnceWhileTheCountIsAboveZero)
{
    EventDispatcherObject* d = newDispatcher();
    TestListener* f = labelled("f");
    EXPECT_TRUE(add(d, "activate", f));
    EXPECT_FALSE(add(d, "activate", f)) << "a duplicate adds nothing";
    EXPECT_EQ(nodes(d, "activate", false), 1u);
    EXPECT_EQ(d->listenerTables()->activateCount, 1);
    // The two sides hold their nodes apart, so the same listener counts twice. The log still gets
    // no second "+3", since the count was already above 0.
    EXPECT_TRUE(add(d, "activate", f, /*capture=*/true));
    EXPECT_EQ(d->listenerTables()->activateCount, 2);
    EXPECT_TRUE(remove(d, "activate", f, false));
    EXPECT_EQ(d->listenerTables()->activateCount, 1);
    EXPECT_EQ(registrar.log, (std::vector<std::string>{"+3"})) << "one registration while the count stays above 0";
    // This takes the count from 1 to 0, and only now is the broadcast registration undone. The
    // repeated removal after it must not push the count below 0.
    EXPECT_TRUE(remove(d, "activate", f, true));
    EXPECT_FALSE(remove(d, "activate", f, true)) << "removing an unregistered listener";
    EXPECT_EQ(d->listenerTables()->activateCount, 0);
    EXPECT_EQ(registrar.log, (std::vector<std::string>{"+3", "-3"}));

    // The frame events count on display objects only.
    EXPECT_TRUE(add(d, "enterFrame", f));
    EXPECT_EQ(d->listenerTables()->enterFrameCount, 0);
    // Detaching undoes the registrations of non-zero counts.
    EXPECT_TRUE(add(d, "deactivate", f));
    // Only deactivate has a count above 0 here: activate is back at 0 and enterFrame never
    // counted. That is why the log grows by "-4" and nothing else.
    d->detachAllListeners();
    EXPECT_EQ(d->listenerTables(), nullptr);
    EXPECT_EQ(registrar.log, (std::vector<std::string>{"+3", "-3", "+4", "-4"}));
    // The query has to cope with a dispatcher that has no tables left.
    EXPECT_FALSE(d->hasListenersForType(type("enterFrame"), true));
}

TEST_F(EventDispatcherTest, UncaughtErrorRegistrationsMoveTheCoresCountEvenForADuplicate)
{
    EventDispatcherObject* d = newDispatcher();
    TestListener* f = labelled("f");
    // The count belongs to the core and not to this dispatcher, so the test compares with the
    // value it found.
    const int32_t before = core->uncaughtErrorListeners();
    add(d, "uncaughtError", f);
    add(d, "uncaughtError", f);
    // The count follows the calls, not the nodes: two adds make one node but raise it by 2, and
    // one remove then takes back 1.
    EXPECT_EQ(core->uncaughtErrorListeners(), before + 2);
    EXPECT_EQ(nodes(d, "uncaughtError", false), 1u);
    remove(d, "uncaughtError", f);
    EXPECT_EQ(core->uncaughtErrorListeners(), before + 1);
}

TEST_F(EventDispatcherTest, RefusedRegistrationsRaiseTheirErrorsAndChangeNothing)
{
    EventDispatcherObject* d = newDispatcher();
    TestListener* f = labelled("f");
    ScriptObject* notAFunction = keep(newDate(0));
    const int32_t before = core->uncaughtErrorListeners();
    // The rows call the dispatcher directly, because add() and remove() always enter a frame and
    // expect that nothing is raised.
    struct Row {
        const char* what;
        std::function<void()> call;
        bool running;
        const char* className;
        int32_t id;
    };
    const Row rows[] = {
        {"null type", [&] { d->addEventListener(nullptr, f, false, 0, false); }, true, "TypeError", 2007},
        {"null listener", [&] { d->addEventListener(str("x"), nullptr, false, 0, false); }, true, "TypeError", 2007},
        {"not a Function", [&] { d->addEventListener(str("x"), notAFunction, false, 0, false); }, true,
         "ArgumentError", 2005},
        {"no running code", [&] { d->addEventListener(str("uncaughtError"), f, false, 0, false); }, false,
         "SecurityError", 2000},
        {"remove with null type", [&] { d->removeEventListener(nullptr, f, false); }, true, "TypeError", 2007},
        {"has with null type", [&] { d->hasEventListener(nullptr); }, true, "TypeError", 2007},
        {"willTrigger with null type", [&] { d->willTrigger(nullptr); }, true, "TypeError", 2007},
        {"dispatch of null", [&] { d->dispatchEventFunction(nullptr); }, true, "TypeError", 2007},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Built inside the loop, the guard ends with its row, so a frame from one row cannot carry
        // over into the row that needs none.
        std::optional<MethodFrameGuard> running;
        if (row.running)
            running.emplace(core, toplevel->codeContext());
        const Raised r = raised(row.call);
        EXPECT_EQ(r.className, row.className);
        EXPECT_EQ(r.id, row.id);
    }
    // The row without running code uses the uncaughtError type, so a count moved ahead of the
    // context check would show here.
    EXPECT_EQ(core->uncaughtErrorListeners(), before) << "a refused registration counts nothing";
    EXPECT_FALSE(d->hasListenersForType(type("x"), false));
}

TEST_F(EventDispatcherTest, AListenerKeepsItsFirstPriorityOnItsSide)
{
    EventDispatcherObject* d = newDispatcher();
    TestListener* f = labelled("f");
    EXPECT_TRUE(add(d, "x", f, false, 5));
    // The search for a duplicate goes across the priorities of a side. The new priority 1 is
    // dropped and the listener stays at 5; to move it, it has to be removed first.
    EXPECT_FALSE(add(d, "x", f, false, 1)) << "registered under another priority";
    EXPECT_TRUE(add(d, "x", f, true, 1)) << "the other side is apart";
    PriorityList* bubble = d->listenerTables()->side(false);
    EXPECT_EQ(nodes(d, "x", false), 1u);
    EXPECT_NE(bubble->find(5), nullptr);
    // Removed, the type keeps its (empty) list and answers false.
    EXPECT_TRUE(remove(d, "x", f, false));
    EXPECT_TRUE(remove(d, "x", f, true));
    // The pointer taken before the removals is still used here, because removing the last listener
    // leaves the entry for priority 5 in place.
    EXPECT_NE(bubble->find(5), nullptr);
    EXPECT_FALSE(d->hasListenersForType(type("x"), false));
}

TEST_F(EventDispatcherTest, TouchAndGestureTypesAreCountedByType)
{
    EventDispatcherObject* d = newDispatcher();
    TestListener* f = labelled("f");
    for (const char* t : {"touchBegin", "touchTap", "gestureSwipe"})
        add(d, t, f);
    // A second registration of touchTap on the capture side adds a node but no new type, so
    // touchBegin and touchTap still make 2.
    add(d, "touchTap", f, true);
    EXPECT_EQ(d->countTouchListenerTypes(), 2);
    EXPECT_EQ(d->countGestureListenerTypes(), 1);
}

// ---- Dispatch over one object

TEST_F(EventDispatcherTest, ListenersRunByDescendingPriorityThenInInsertionOrderAtTheEffectiveTarget)
{
    // The target a dispatcher stands for is another dispatcher (an
    // IEventDispatcher).
    ScriptObject* stand = newDispatcher();
    for (ScriptObject* target : {static_cast<ScriptObject*>(nullptr), stand}) {
        calls.clear();
        EventDispatcherObject* d = newDispatcher(target);
        ScriptObject* expected = target ? target : d;
        struct Seen {
            uint32_t phase;
            ScriptObject* target;
            ScriptObject* current;
        } seen{};
        add(d, "x", labelled("0a"), false, 0);
        add(d, "x", labelled("10"), false, 10);
        add(d, "x", labelled("-3"), false, -3);
        add(d, "x", labelled("0b"), false, 0);
        // This listener copies the fields while the walk is running and adds no label, so it does
        // not appear in the expected calls.
        add(d, "x", acting([&](EventObject* e) { seen = {e->eventPhase, e->target, e->currentTarget}; }), false, 0);
        add(d, "x", labelled("capture"), true, 0);
        EventObject* e = newEvent("x");
        dispatch(d, e);
        EXPECT_EQ(calls, (std::vector<std::string>{"10", "0a", "0b", "-3"})) << "capture listeners are not called";
        EXPECT_EQ(seen.phase, EventObject::kAtTarget);
        EXPECT_EQ(seen.target, expected);
        EXPECT_EQ(seen.current, expected);
    }
}

TEST_F(EventDispatcherTest, StopImmediatePropagationEndsTheWalk)
{
    EventDispatcherObject* d = newDispatcher();
    add(d, "x", acting([&](EventObject* e) {
            calls.push_back("first");
            e->stopImmediatePropagation();
        }));
    add(d, "x", labelled("second"));
    // The flag must stop the rest of the same priority and the lower ones too, so one listener
    // waits in each place.
    add(d, "x", labelled("lower"), false, -1);
    dispatch(d, newEvent("x"));
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

// The walk over a list goes over the nodes it held when the walk began: a
// listener that adds 60 listeners (re-indexing and growing the list's
// buffer) and one that removes every other node change nothing of the
// current walk; the next dispatch sees the lists as they became.
TEST_F(EventDispatcherTest, ListenersThatGrowOrShrinkTheirListDuringTheWalkDoNotChangeIt)
{
    EventDispatcherObject* d = newDispatcher();
    std::vector<TestListener*> originals;
    std::vector<TestListener*> added;
    // The 60 listeners are made ahead of the dispatch, so that the walk itself only registers
    // them.
    for (int i = 0; i < 60; ++i)
        added.push_back(labelled("new" + std::to_string(i)));
    TestListener* grower = acting([&](EventObject*) {
        calls.push_back("grow");
        for (TestListener* f : added)
            add(d, "x", f);
    });
    // originals is still empty here. It is captured by reference and filled by the loop below,
    // before the dispatch begins.
    TestListener* shrinker = acting([&](EventObject*) {
        calls.push_back("shrink");
        // Steps over indexes 0, 2 and 4, which removes old0, old2 and old4.
        for (size_t i = 0; i < originals.size(); i += 2)
            remove(d, "x", originals[i]);
    });
    add(d, "x", grower);
    for (int i = 0; i < 6; ++i) {
        originals.push_back(labelled("old" + std::to_string(i)));
        add(d, "x", originals.back());
    }
    add(d, "x", shrinker);
    dispatch(d, newEvent("x"));
    EXPECT_EQ(calls, (std::vector<std::string>{"grow", "old0", "old1", "old2", "old3", "old4", "old5", "shrink"}));
    // Eight at the start (grow, six old ones and shrink), 60 added and three removed make 65.
    EXPECT_EQ(nodes(d, "x", false), 8u + 60u - 3u);
    ListenerNodeList* list = d->listenerTables()->getListenerList(ListenerScope{core, toplevel, 0}, type("x"), false,
                                                                   0, false, false);
    EXPECT_TRUE(list->hasIndex());

    calls.clear();
    dispatch(d, newEvent("x"));
    // The new listeners come after shrink because they joined the same priority later. In this
    // second walk grow adds only duplicates and shrink finds nothing left to remove, so the lists
    // stay as they are.
    std::vector<std::string> expected{"grow", "old1", "old3", "old5", "shrink"};
    for (int i = 0; i < 60; ++i)
        expected.push_back("new" + std::to_string(i));
    EXPECT_EQ(calls, expected);
}

TEST_F(EventDispatcherTest, AListenerAddedDuringTheDispatchAtABusyPriorityWaitsForTheNextOne)
{
    EventDispatcherObject* d = newDispatcher();
    TestListener* late = labelled("late");
    add(d, "x", acting([&](EventObject*) {
            calls.push_back("adder");
            // Registers at priority 0, the one being walked. In the second dispatch this is a
            // duplicate and adds nothing, so late runs once.
            add(d, "x", late);
        }));
    add(d, "x", labelled("other"));
    dispatch(d, newEvent("x"));
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "other"}));
    calls.clear();
    dispatch(d, newEvent("x"));
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "other", "late"}));
}

TEST_F(EventDispatcherTest, AListenersErrorIsReportedAndTheWalkGoesOn)
{
    EventDispatcherObject* d = newDispatcher();
    add(d, "x", acting([&](EventObject*) {
            calls.push_back("thrower");
            toplevel->throwArgumentErrorArgs1(2005, core->newStringFromConstantCString("9"));
        }));
    add(d, "x", labelled("next"));
    // The helper expects that nothing is raised, so this also checks that the listener's error
    // does not leave the dispatch.
    dispatch(d, newEvent("x"));
    EXPECT_EQ(calls, (std::vector<std::string>{"thrower", "next"}));
    EXPECT_NE(console->lines.find("ArgumentError: Error #2005"), std::string::npos) << console->lines;
}

TEST_F(EventDispatcherTest, TheNativeEntryDispatchesNothingWithoutAPlayerAndNothingForATargetedEvent)
{
    EventDispatcherObject* d = newDispatcher();
    add(d, "x", labelled("f"));
    EventObject* e = newEvent("x", false, true);
    bool answer = false;
    // This core has no player: no event may reach script.
    EXPECT_FALSE(core->isEventDispatchAllowed());
    // The answer is true although no listener ran, so a caller cannot tell from it that the event
    // was delivered.
    EXPECT_FALSE(raised([&] { answer = d->dispatchEventFunction(e); }).raised);
    EXPECT_TRUE(answer);
    EXPECT_TRUE(calls.empty());
    // An event that already has a target is refused before anything else.
    dispatch(d, e);
    calls.clear();
    EXPECT_FALSE(raised([&] { answer = d->dispatchEventFunction(e); }).raised);
    EXPECT_TRUE(answer);
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventDispatcherTest, TheDefaultPreventedFlagComesBackFromADispatchAlongThePath)
{
    EventDispatcherObject* d = newDispatcher();
    add(d, "x", acting([&](EventObject* e) { e->preventDefault(); }));
    for (const bool cancelable : {false, true}) {
        // Starts as the opposite of the expected answer, so the dispatch has to write the flag in
        // both rounds for the check to hold.
        bool prevented = !cancelable;
        d->dispatchAlongPath(newEvent("x", false, cancelable), nullptr, &prevented);
        EXPECT_EQ(prevented, cancelable) << "preventDefault only on a cancelable event";
    }
    bool untouched = true;
    // Without an event the out parameter is left alone, so a caller has to set it beforehand.
    d->dispatchAlongPath(nullptr, nullptr, &untouched);
    EXPECT_TRUE(untouched);
}

TEST_F(EventDispatcherTest, AnEventOnlyTheRaiserHoldsIsFreedAtOnceAndAKeptOneStays)
{
    ClassClosure* cls = toplevel->resolveClassById(kEventClassId);
    // Unlike newEvent(), this does not keep the event, so nothing in the test counts it.
    auto make = [&] {
        Atom argv[] = {cls->toAtom(), type("x"), kFalseAtom, kFalseAtom};
        return dynamic_cast<EventObject*>(atomToObject(cls->construct(3, argv)));
    };
    EventObject* kept = keep(make());
    Krgc::GCWeakRef* keptRef = gc->weakRefFor(kept);
    EventDispatcherObject::disposeEventIfUnused(kept);
    EXPECT_EQ(keptRef->get(), kept);
    EXPECT_EQ(kept->get_type(), str("x"));

    EventObject* unused = make();
    // The weak reference reads null once its object is gone, so the check need not touch the freed
    // event. No collection is asked for in between: the dispose call itself has to free it.
    Krgc::GCWeakRef* unusedRef = gc->weakRefFor(unused);
    EventDispatcherObject::disposeEventIfUnused(unused);
    EXPECT_EQ(unusedRef->get(), nullptr);
}

TEST_F(EventDispatcherTest, CreatorContextIsTheRunningCodesAtConstruction)
{
    EventDispatcherObject* outside = newDispatcher();
    EXPECT_EQ(outside->getCreatorCodeContext(), nullptr);
    EXPECT_EQ(outside->getCreatorSecurityContext(), nullptr);
    // The guard stays until the end of the test, so the dispatcher without a creator has to be
    // made and checked above it.
    MethodFrameGuard running(core, toplevel->codeContext());
    EventDispatcherObject* inside = newDispatcher();
    EXPECT_EQ(inside->getCreatorCodeContext(), toplevel->codeContext());
}

// ---- The Event natives and compiled methods

TEST_F(EventDispatcherTest, AnEventStartsAtTargetPhaseWithItsFlagsAndPrintsItsFields)
{
    EventObject* e = newEvent("enterFrame");
    EXPECT_EQ(e->get_eventPhase(), EventObject::kAtTarget);
    EXPECT_FALSE(e->get_bubbles());
    EXPECT_FALSE(e->get_cancelable());
    EXPECT_EQ(e->get_target(), kNullObjectAtom);
    EXPECT_EQ(e->get_type(), str("enterFrame")) << "the type is interned";
    // The event was made with cancelable false, so this call must leave no mark.
    e->preventDefault();
    EXPECT_FALSE(e->isDefaultPrevented());
    Atom printed = kUndefinedAtom;
    const Raised r = raised([&] { printed = toplevel->callMethodWithSignature(e, "toString", ""); });
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    EXPECT_EQ(this->text(core->atomToString(printed)),
              "[Event type=\"enterFrame\" bubbles=false cancelable=false eventPhase=2]");

    ClassClosure* cls = toplevel->resolveClassById(kEventClassId);
    Atom argv[] = {cls->toAtom(), kNullStringAtom};
    // A null type is refused at construction with the same error that a registration with a null
    // type raises.
    const Raised nullType = raised([&] { cls->construct(1, argv); });
    EXPECT_EQ(nullType.className, "TypeError");
    EXPECT_EQ(nullType.id, 2007);
}

TEST_F(EventDispatcherTest, SampleSizesFollowTheValuesKind)
{
    // The expected size of a string is read from the string itself, so the row does not depend on
    // how the text is stored.
    String* s = str("sample text");
    const struct {
        const char* what;
        Atom value;
        double size;
    } rows[] = {
        {"null", kNullObjectAtom, 4},
        {"undefined", kUndefinedAtom, 4},
        {"true", kTrueAtom, 4},
        {"integer", integerToAtom(7), 4},
        {"double", core->doubleToAtom(1.5), 8},
        {"string", s->toAtom(), static_cast<double>(s->bytesUsed())},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sampleValueSize(row.value), row.size) << row.what;
}

}  // namespace event_dispatcher_test
}  // namespace tolvane
