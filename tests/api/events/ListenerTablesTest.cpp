// Listener tables: priority entries in ascending order, one list per type,
// side and priority, the duplicate rule across priorities, snapshots, empty
// lists that stay, and the removal of one movie's listeners on both sides.
#include "tests/api/events/EventsFixture.h"

#include "api/events/ListenerTables.h"
#include "vm/objects/FunctionClass.h"

#include <vector>

namespace tolvane {
namespace {

class ListenerTablesTest : public EventsFixture {
protected:
    void SetUp() override
    {
        EventsFixture::SetUp();
        tables = ListenerTables::create(gc);
        m_tablesRoot = std::make_unique<Krgc::GCRoot>(gc, &tables, sizeof tables);
        scope = ListenerScope{core, toplevel, 1};
    }
    void TearDown() override
    {
        m_tablesRoot.reset();
        tables = nullptr;
        EventsFixture::TearDown();
    }

    Atom type(const char* name) { return core->internConstantCString(name)->toAtom(); }
    ScriptObject* newFunction() { return static_cast<FunctionClass*>(toplevel->functionClass.value())->newEmptyFunction(); }

    // A registration as the dispatcher makes it: nothing when the listener
    // is registered for the type and side at another priority or already
    // in the list of this one.
    bool add(Atom eventType, bool capture, ScriptObject* f, int32_t priority, ScriptPlayer* movie = nullptr)
    {
        if (tables->findListenerList(scope, eventType, capture, f, nullptr, true, priority))
            return false;
        ListenerNodeList* list = tables->getListenerList(scope, eventType, capture, priority, true, false);
        ListenerNode* node = ListenerNode::create(gc, f, false, nullptr, movie);
        if (list->containsListener(node, f))
            return false;
        list->append(node);
        return true;
    }
    bool remove(Atom eventType, bool capture, ScriptObject* f)
    {
        int32_t index = -1;
        ListenerNodeList* list = tables->findListenerList(scope, eventType, capture, f, &index, false, 0);
        if (!list)
            return false;
        list->removeAt(static_cast<uint32_t>(index));
        return true;
    }
    // The side's listeners of a type in the order a dispatch visits them:
    // highest priority first, each list in insertion order.
    std::vector<ScriptObject*> visitOrder(Atom eventType, bool capture)
    {
        std::vector<ScriptObject*> out;
        PriorityList* priorities = tables->side(capture);
        for (uint32_t i = priorities ? priorities->count() : 0; i-- > 0;)
            if (ListenerNodeList* list = ListenerTables::lookupTypeList(scope, priorities->at(i), eventType))
                for (uint32_t n = 0; n < list->count(); ++n)
                    out.push_back(list->at(n)->storedListener());
        return out;
    }
    std::vector<int32_t> priorities(bool capture)
    {
        std::vector<int32_t> out;
        if (PriorityList* list = tables->side(capture))
            for (uint32_t i = 0; i < list->count(); ++i)
                out.push_back(list->at(i)->priority);
        return out;
    }

    ListenerTables* tables = nullptr;
    ListenerScope scope{};

private:
    std::unique_ptr<Krgc::GCRoot> m_tablesRoot;
};

ScriptPlayer* movieMark(uintptr_t n)
{
    return reinterpret_cast<ScriptPlayer*>(n * 16);
}

TEST_F(ListenerTablesTest, TheFirstPriorityOfAListenerWins)
{
    ScriptObject* f = newFunction();
    const Atom click = type("click");
    EXPECT_TRUE(add(click, false, f, 5));
    EXPECT_FALSE(add(click, false, f, 1));
    EXPECT_EQ(priorities(false), (std::vector<int32_t>{5}));
    EXPECT_EQ(visitOrder(click, false), (std::vector<ScriptObject*>{f}));
    // The other side and another type are separate registrations.
    EXPECT_TRUE(add(click, true, f, 1));
    EXPECT_TRUE(add(type("change"), false, f, 1));
    EXPECT_EQ(priorities(true), (std::vector<int32_t>{1}));
    EXPECT_EQ(priorities(false), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(visitOrder(click, false), (std::vector<ScriptObject*>{f}));
}

TEST_F(ListenerTablesTest, PrioritiesAreKeptAscendingAndVisitedDescending)
{
    const Atom click = type("click");
    struct Registration {
        int32_t priority;
        ScriptObject* f;
    };
    const Registration registrations[] = {{0, newFunction()},  {10, newFunction()}, {-3, newFunction()},
                                          {0, newFunction()},  {10, newFunction()}, {INT32_MIN, newFunction()},
                                          {INT32_MAX, newFunction()}};
    for (const Registration& r : registrations)
        ASSERT_TRUE(add(click, false, r.f, r.priority));
    EXPECT_EQ(priorities(false), (std::vector<int32_t>{INT32_MIN, -3, 0, 10, INT32_MAX}));
    const auto& r = registrations;
    EXPECT_EQ(visitOrder(click, false), (std::vector<ScriptObject*>{r[6].f, r[1].f, r[4].f, r[0].f, r[3].f, r[2].f, r[5].f}));

    PriorityList* side = tables->side(false);
    struct Lookup {
        int32_t priority;
        int32_t index;
    };
    for (const Lookup& l : {Lookup{INT32_MIN, 0}, Lookup{-3, 1}, Lookup{0, 2}, Lookup{10, 3}, Lookup{INT32_MAX, 4},
                            Lookup{-4, -1}, Lookup{5, -1}, Lookup{11, -1}}) {
        EXPECT_EQ(side->indexOf(l.priority), l.index) << l.priority;
        EXPECT_EQ(side->find(l.priority), l.index < 0 ? nullptr : side->at(static_cast<uint32_t>(l.index)));
    }
    EXPECT_EQ(side->at(5), nullptr);
}

TEST_F(ListenerTablesTest, AnEmptiedTypeKeepsItsListAndHasNoListeners)
{
    ScriptObject* f = newFunction();
    const Atom click = type("click");
    EXPECT_EQ(tables->getListenerList(scope, click, false, 0, false, false), nullptr);
    ASSERT_TRUE(add(click, false, f, 0));
    ListenerNodeList* list = tables->getListenerList(scope, click, false, 0, false, false);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(remove(click, false, f));
    EXPECT_FALSE(remove(click, false, f));
    EXPECT_EQ(tables->getListenerList(scope, click, false, 0, false, false), list);
    EXPECT_EQ(list->count(), 0u);
    EXPECT_TRUE(visitOrder(click, false).empty());
    EXPECT_EQ(tables->findListenerList(scope, click, false, f, nullptr, false, 0), nullptr);
}

TEST_F(ListenerTablesTest, ADispatchSnapshotIsTakenFromTwoNodesOn)
{
    const Atom click = type("click");
    ScriptObject* f = newFunction();
    ASSERT_TRUE(add(click, false, f, 0));
    ListenerNodeList* list = tables->getListenerList(scope, click, false, 0, false, false);
    EXPECT_EQ(tables->getListenerList(scope, click, false, 0, false, true), list);
    ASSERT_TRUE(add(click, false, newFunction(), 0));
    ListenerNodeList* snapshot = tables->getListenerList(scope, click, false, 0, false, true);
    ASSERT_NE(snapshot, list);
    ASSERT_EQ(snapshot->count(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(snapshot->at(i), list->at(i));
}

TEST_F(ListenerTablesTest, UnloadingAMovieRemovesExactlyItsNodesOnBothSides)
{
    const Atom types[] = {type("click"), type("enterFrame")};
    std::vector<ScriptObject*> kept[2][2];
    for (uint32_t i = 0; i < 120; ++i) {
        ScriptObject* f = newFunction();
        const bool capture = i % 2 == 0;
        const uint32_t t = (i / 2) % 2;
        const uintptr_t owner = 1 + i % 3;
        ASSERT_TRUE(add(types[t], capture, f, static_cast<int32_t>(i % 4) - 1, movieMark(owner)));
        if (owner != 2)
            kept[capture][t].push_back(f);
    }
    std::vector<ScriptObject*> expected[2][2];
    for (bool capture : {false, true})
        for (uint32_t t = 0; t < 2; ++t) {
            // The kept ones in visit order.
            for (ScriptObject* f : visitOrder(types[t], capture))
                for (ScriptObject* k : kept[capture][t])
                    if (k == f)
                        expected[capture][t].push_back(f);
        }
    tables->removeListenersOfPlayer(scope, movieMark(2));
    for (bool capture : {false, true})
        for (uint32_t t = 0; t < 2; ++t) {
            EXPECT_EQ(visitOrder(types[t], capture), expected[capture][t]) << capture << t;
            EXPECT_EQ(expected[capture][t].size(), kept[capture][t].size());
        }
}

TEST_F(ListenerTablesTest, SizeAndClear)
{
    EXPECT_EQ(tables->bytesUsed(), 0u);
    ASSERT_TRUE(add(type("click"), false, newFunction(), 0));
    const uint64_t one = tables->bytesUsed();
    EXPECT_GT(one, 0u);
    ASSERT_TRUE(add(type("click"), true, newFunction(), 3));
    ASSERT_TRUE(add(type("click"), true, newFunction(), 4));
    EXPECT_GT(tables->bytesUsed(), one);
    tables->clear();
    EXPECT_EQ(tables->side(true), nullptr);
    EXPECT_EQ(tables->side(false), nullptr);
    EXPECT_EQ(tables->bytesUsed(), 0u);
}

TEST_F(ListenerTablesTest, RenderContextsAreKeptOnceEachInOrder)
{
    // Fake contexts: only compared, never dereferenced.
    static int contexts[20];
    auto context = [](int n) { return reinterpret_cast<SecurityContext*>(&contexts[n]); };
    EXPECT_EQ(RenderContextList::indexOf(nullptr, context(0)), -1);
    tables->renderContexts = RenderContextList::create(gc);
    RenderContextList* list = tables->renderContexts;
    for (int n = 0; n < 20; ++n) {
        list->add(context(n));
        list->add(context(n / 2));
    }
    ASSERT_EQ(list->count(), 20u);
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(RenderContextList::indexOf(list, context(n)), n);
    list->remove(context(0));
    list->remove(context(7));
    list->remove(context(7));
    EXPECT_EQ(list->count(), 18u);
    EXPECT_EQ(list->at(0), context(1));
    EXPECT_EQ(list->at(6), context(8));
    EXPECT_EQ(list->at(18), nullptr);
    EXPECT_EQ(RenderContextList::indexOf(list, context(7)), -1);
    tables->clear();
    EXPECT_EQ(tables->renderContexts.value(), nullptr);
}

}  // namespace
}  // namespace tolvane
