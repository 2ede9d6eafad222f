// Listener node lists: order, matching of strong and weak registrations,
// the hash index from 50 nodes on, the purge of dead weak listeners once per
// collection, the removal of one movie's listeners, and snapshot copies.
#include "tests/api/events/EventsFixture.h"

#include "api/events/ListenerNodeList.h"
#include "api/events/WeakListenerClosures.h"
#include "vm/objects/FunctionClass.h"

#include <vector>

namespace tolvane {
namespace {

// Drives a listener list directly, without a dispatcher: nodes are made by strong() or weak(),
// entered through add(), and looked up by function. The list under test sits in held, which is
// both a collector root and the holder of one counted reference, so that it survives collections
// that do not scan the stack. Tests that need a second list swap it into held and drop the old
// one. Collection numbers for the purge are passed in by the tests themselves, so they decide when
// a purge counts as new.
class ListenerNodeListTest : public EventsFixture {
protected:
    // What the test keeps across collections that ignore the stack: rooted
    // and counted.
    struct Held {
        ListenerNodeList* list;
        // An object stored here must have been counted first, since TearDown takes one count off
        // each entry that is not null.
        ScriptObject* objects[8];
    };

    void SetUp() override
    {
        EventsFixture::SetUp();
        // Covers the whole struct, so the list pointer and the object slots are visible to the
        // collector whatever is stored in them later.
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, &held, sizeof held);
        held.list = ListenerNodeList::create(gc, core);
        held.list->incrementRef();
    }
    void TearDown() override
    {
        held.list->decrementRef();
        for (ScriptObject* object : held.objects)
            if (object)
                object->decrementRef();
        // Cleared while the root is still registered, so it never shows pointers whose counts were
        // already given back.
        held = {};
        m_heldRoot.reset();
        EventsFixture::TearDown();
    }

    ListenerNodeList* list() { return held.list; }
    ScriptObject* newFunction() { return static_cast<FunctionClass*>(toplevel->functionClass.value())->newEmptyFunction(); }
    ListenerNode* strong(ScriptObject* function, ScriptPlayer* movie = nullptr)
    {
        return ListenerNode::create(gc, function, false, nullptr, movie);
    }
    ListenerNode* weak(ScriptObject* function, ScriptPlayer* movie = nullptr)
    {
        ScriptObject* listener = core->makeWeakListener(function);
        // If makeWeakListener hands back the function itself, the two pointers are equal and the
        // node is created as a strong one. A weak() call is thus no promise of a weak node.
        return ListenerNode::create(gc, listener, listener != function, nullptr, movie);
    }
    // Appends a node the way a registration does: only when no node of the
    // list stands for the function already.
    bool add(ListenerNode* node, ScriptObject* function)
    {
        // The check has to come before the append, as append itself takes duplicates.
        if (list()->containsListener(node, function))
            return false;
        list()->append(node);
        return true;
    }
    std::vector<ScriptObject*> functionsOf(const ListenerNodeList* nodes)
    {
        std::vector<ScriptObject*> out;
        for (uint32_t i = 0; i < nodes->count(); ++i)
            out.push_back(nodes->at(i)->storedListener());
        return out;
    }
    // Kept out of line so that the pointers to the date and its bound method stay in a frame that
    // is gone when the caller collects. After that, only the weak node leads to them.
    [[gnu::noinline]] void addWeakListenerOfUnreferencedDate()
    {
        list()->append(weak(boundMethod(newDate(3)->toAtom(), "getTime")));
    }

    // Starts with null pointers, which lets TearDown pass over the unused slots.
    Held held{};

private:
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
};

// Fake movies: only compared for equality, never dereferenced.
ScriptPlayer* movie(uintptr_t n)
{
    // Gives distinct values for distinct numbers, such as 16 for 1 and 32 for 2. Number 0 would
    // give null, the value strong() and weak() use for no movie.
    return reinterpret_cast<ScriptPlayer*>(n * 16);
}

TEST_F(ListenerNodeListTest, NodesKeepInsertionOrderAndMatchTheirListener)
{
    ScriptObject* f[3] = {newFunction(), newFunction(), newFunction()};
    EXPECT_EQ(list()->capacity(), 1u);
    for (ScriptObject* function : f)
        EXPECT_TRUE(add(strong(function), function));
    // A new node for a known function is still a duplicate: the function decides, not the node.
    EXPECT_FALSE(add(strong(f[1]), f[1]));
    EXPECT_EQ(functionsOf(list()), (std::vector<ScriptObject*>{f[0], f[1], f[2]}));
    EXPECT_EQ(list()->capacity(), 4u);  // 1, then doubled twice
    EXPECT_EQ(list()->find(f[2]), 2);
    EXPECT_EQ(list()->find(newFunction()), -1);
    // A null node matches nothing and is not dereferenced.
    EXPECT_FALSE(ListenerNode::matches(nullptr, f[0], core));
    list()->removeAt(0);
    EXPECT_EQ(functionsOf(list()), (std::vector<ScriptObject*>{f[1], f[2]}));
    EXPECT_EQ(list()->find(f[0]), -1);
    EXPECT_FALSE(list()->hasIndex());
}

TEST_F(ListenerNodeListTest, WeakAndStrongRegistrationsOfOneListenerAreDuplicatesBelowAndAboveTheIndexThreshold)
{
    ScriptObject* date = newDate(9);
    struct Case {
        const char* what;
        uint32_t filler;  // strong listeners added first
    };
    // The fillers put the list on either side of the threshold of 50, so the same checks run once
    // by scanning and once through the index.
    for (const Case& c : {Case{"linear scan", 3}, Case{"index", 60}}) {
        ListenerNodeList* fresh = ListenerNodeList::create(gc, core);
        fresh->incrementRef();
        // After the swap fresh points to the former list, and the decrement below gives back the
        // reference held had on it. The new list was counted before, so held has exactly one
        // reference at each point.
        std::swap(held.list, fresh);
        fresh->decrementRef();
        for (uint32_t i = 0; i < c.filler; ++i) {
            ScriptObject* function = newFunction();
            ASSERT_TRUE(add(strong(function), function)) << c.what << " " << i;
        }
        ScriptObject* getTime = boundMethod(date->toAtom(), "getTime");
        ScriptObject* plain = hasOwnPropertyFunction();
        EXPECT_TRUE(add(weak(getTime), getTime)) << c.what;
        EXPECT_TRUE(list()->at(list()->count() - 1)->isWeak()) << c.what;
        EXPECT_FALSE(add(weak(getTime), getTime)) << c.what << ": second weak add";
        EXPECT_FALSE(add(strong(getTime), getTime)) << c.what << ": strong add of the weak one";
        EXPECT_TRUE(add(strong(plain), plain)) << c.what;
        EXPECT_FALSE(add(weak(plain), plain)) << c.what << ": weak add of the strong one";
        // Of the five adds after the fillers only the first getTime and the first plain one count:
        // 3 + 2 = 5 nodes, or 60 + 2 = 62.
        EXPECT_EQ(list()->count(), c.filler + 2) << c.what;
        EXPECT_EQ(list()->hasIndex(), c.filler >= ListenerNodeList::kIndexThreshold) << c.what;
        // Removal by the function finds the weak node.
        EXPECT_EQ(list()->find(getTime), static_cast<int32_t>(c.filler)) << c.what;
    }
}

TEST_F(ListenerNodeListTest, TheIndexStaysWhenTheListShrinks)
{
    std::vector<ScriptObject*> functions;
    for (int i = 0; i < 60; ++i) {
        functions.push_back(newFunction());
        ASSERT_TRUE(add(strong(functions.back()), functions.back()));
    }
    EXPECT_TRUE(list()->hasIndex());
    // Down to 10: every other one removed first, then from the end.
    for (uint32_t i = 0; i < list()->count(); ++i)
        list()->removeAt(i);
    // The loop above steps forward while the list closes up behind it, so it drops functions 0, 2,
    // 4 and so on up to 58 and leaves the 30 odd ones. Cutting from the end then leaves 1, 3, 5 up
    // to 19.
    while (list()->count() > 10)
        list()->removeAt(list()->count() - 1);
    EXPECT_TRUE(list()->hasIndex());
    for (size_t i = 0; i < functions.size(); ++i) {
        const bool kept = i % 2 == 1 && i < 20;
        // The lookup uses a node made just now, so a hit rests on the function and not on node
        // identity. Removed functions must be gone from the index as well, or they could not be
        // registered again.
        EXPECT_EQ(list()->containsListener(strong(functions[i]), functions[i]), kept) << i;
        EXPECT_EQ(list()->find(functions[i]) >= 0, kept) << i;
    }
    // A removed listener can be added again, once.
    EXPECT_TRUE(add(strong(functions[0]), functions[0]));
    EXPECT_FALSE(add(strong(functions[0]), functions[0]));
    EXPECT_EQ(list()->count(), 11u);
}

TEST_F(ListenerNodeListTest, DeadWeakListenersArePurgedOncePerCollection)
{
    ScriptObject* f = newFunction();
    f->incrementRef();
    // The collection below ignores the stack, so the local pointer alone would not keep the
    // function.
    held.objects[0] = f;
    list()->append(strong(f));
    addWeakListenerOfUnreferencedDate();
    list()->append(strong(hasOwnPropertyFunction()));
    // Nothing is dead yet, so the count stays at 3, but collection 1 is now marked as handled.
    list()->purgeDeadListeners(1);
    EXPECT_EQ(list()->count(), 3u);
    collectIgnoringStack();
    // The node itself remains after its listener has died; only a purge takes it out of the list.
    EXPECT_EQ(list()->at(1)->liveListener(), nullptr);
    // The same collection count: nothing happens.
    list()->purgeDeadListeners(1);
    EXPECT_EQ(list()->count(), 3u);
    // A higher number than the last one handled, so this purge does scan and drops the middle
    // node. The two strong ones keep their order.
    list()->purgeDeadListeners(2);
    EXPECT_EQ(list()->purgeEpoch(), 2u);
    EXPECT_EQ(functionsOf(list()), (std::vector<ScriptObject*>{f, hasOwnPropertyFunction()}));
}

TEST_F(ListenerNodeListTest, DeadWeakListenersLeaveTheIndexToo)
{
    std::vector<ScriptObject*> functions;
    for (int i = 0; i < 55; ++i) {
        functions.push_back(newFunction());
        ASSERT_TRUE(add(strong(functions.back()), functions.back()));
    }
    // Goes in as the 56th node by a bare append, so the lookup on the next line runs with the weak
    // node already in the list.
    addWeakListenerOfUnreferencedDate();
    ASSERT_TRUE(list()->containsListener(strong(functions[0]), functions[0]));
    ASSERT_TRUE(list()->hasIndex());
    // The test's own vector keeps the functions through the collection.
    for (ScriptObject* function : functions)
        function->incrementRef();
    collectIgnoringStack();
    list()->purgeDeadListeners(1);
    // 56 nodes less the dead one. The lookups that follow check that the index still finds the
    // nodes whose neighbour was removed.
    EXPECT_EQ(list()->count(), 55u);
    for (ScriptObject* function : functions)
        EXPECT_TRUE(list()->containsListener(strong(function), function));
    ScriptObject* fresh = newFunction();
    EXPECT_TRUE(add(strong(fresh), fresh));
    for (ScriptObject* function : functions)
        function->decrementRef();
}

TEST_F(ListenerNodeListTest, RemovingAMoviesListenersKeepsTheOthersInOrder)
{
    struct Case {
        const char* what;
        uint32_t size;
    };
    for (const Case& c : {Case{"small", 9}, Case{"indexed", 90}}) {
        ListenerNodeList* fresh = ListenerNodeList::create(gc, core);
        fresh->incrementRef();
        std::swap(held.list, fresh);
        fresh->decrementRef();
        std::vector<ScriptObject*> kept;
        std::vector<ScriptObject*> removed;
        for (uint32_t i = 0; i < c.size; ++i) {
            ScriptObject* function = newFunction();
            // Owners run 1, 2, 3, 1 and so on, so the nodes to remove lie scattered among the
            // others. With 9 nodes these are numbers 1, 4 and 7; with 90 there are 30 of them.
            const uintptr_t owner = 1 + i % 3;
            ASSERT_TRUE(add(strong(function, movie(owner)), function));
            (owner == 2 ? removed : kept).push_back(function);
        }
        list()->removeListenersOfPlayer(movie(2), 1);
        EXPECT_EQ(functionsOf(list()), kept) << c.what;
        for (ScriptObject* function : removed)
            EXPECT_FALSE(list()->containsListener(strong(function), function)) << c.what;
        // The nodes asked with here carry no movie, yet they match the ones that do: the owner
        // takes no part in the comparison of listeners.
        for (ScriptObject* function : kept)
            EXPECT_TRUE(list()->containsListener(strong(function), function)) << c.what;
    }
}

TEST_F(ListenerNodeListTest, ACopySharesTheNodesAndIgnoresLaterChanges)
{
    ScriptObject* f[70];
    for (ScriptObject*& function : f) {
        function = newFunction();
        ASSERT_TRUE(add(strong(function), function));
    }
    ListenerNodeList* snapshot = list()->copy();
    // Counted by hand, because held does not cover the copy; the decrement at the end of the test
    // pairs with it.
    snapshot->incrementRef();
    EXPECT_EQ(snapshot->count(), 70u);
    // The copy is sized to its content, whereas the source list grows by doubling. It also has no
    // index, although 70 nodes are above the threshold.
    EXPECT_EQ(snapshot->capacity(), 70u);
    EXPECT_FALSE(snapshot->hasIndex());
    // Compares node pointers: the copy has its own array but refers to the same nodes.
    for (uint32_t i = 0; i < 70; ++i)
        EXPECT_EQ(snapshot->at(i), list()->at(i)) << i;
    list()->removeAt(0);
    list()->append(strong(newFunction()));
    // The source has by now lost its first node and gained a new last one; neither change may show
    // in the copy.
    EXPECT_EQ(functionsOf(snapshot), std::vector<ScriptObject*>(std::begin(f), std::end(f)));
    snapshot->decrementRef();
}

}  // namespace
}  // namespace tolvane
