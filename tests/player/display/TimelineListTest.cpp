// The player's timeline lists and the shared-cursor list: removal at every
// position during a walk, the compaction rule of the new-timeline list,
// timelines added during a walk, a destroyed timeline of slot 0 never
// visited again, and the cursor that any change ends.
#include "tests/player/display/DisplayTest.h"

#include "player/display/actions/LinkedList.h"
#include "player/display/actions/ScriptThreadList.h"

namespace {

class TimelineListTest : public DisplayTest {
protected:
    // Timelines of the player (kept alive by the test).
    std::vector<ScriptThread*> timelines(int n) {
        std::vector<ScriptThread*> out;
        for (int i = 0; i < n; ++i) {
            auto* t = new (gc) ScriptThread(player.get());
            keep(t);
            out.push_back(t);
        }
        return out;
    }
};

TEST_F(TimelineListTest, ScriptThreadListRemovalAtEveryPositionDuringAWalk) {
    // The list holds t2, t1, t0 (added in front); the walk has returned
    // `returned` timelines when `removed` goes.
    struct Case {
        int returned;
        int removed;
        std::vector<int> rest;
    };
    const Case cases[] = {
        {0, 2, {1, 0}},  // the one about to be returned: the next follows
        {1, 1, {0}},
        {1, 0, {1}},
        {2, 0, {}},
        {1, 2, {1, 0}},  // one already returned: nothing changes ahead
        {3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.returned) + " returned, t" + std::to_string(c.removed) + " removed");
        std::vector<ScriptThread*> t = timelines(3);
        ScriptThreadList list;
        for (ScriptThread* timeline : t)
            list.add(timeline);
        ScriptThreadListIterator it(&list);
        ScriptThreadListIterator other(&list);
        for (int i = 0; i < c.returned; ++i)
            it.next();
        list.remove(t[c.removed]);
        std::vector<int> rest;
        while (ScriptThread* next = it.next())
            rest.push_back(static_cast<int>(std::find(t.begin(), t.end(), next) - t.begin()));
        EXPECT_EQ(rest, c.rest);
        int seen = 0;
        while (other.next())
            ++seen;
        EXPECT_EQ(seen, 2) << "a second walker is repaired too";
        EXPECT_FALSE(list.contains(t[c.removed]));
    }
}

TEST_F(TimelineListTest, NewScriptThreadListCompactsAtThirtyPercent) {
    struct Case {
        int live;
        bool compacted;
    };
    for (const Case& c : {Case{7, true}, Case{8, false}, Case{10, false}, Case{0, true}}) {
        SCOPED_TRACE(std::to_string(c.live) + " live of 10");
        std::vector<ScriptThread*> t = timelines(10);
        NewScriptThreadList list;
        for (ScriptThread* timeline : t)
            list.add(timeline);
        {
            NewScriptThreadListIterator it(&list);
            for (int i = c.live; i < 10; ++i)
                list.remove(t[i - c.live]);  // the first ones go
            list.compact();
            EXPECT_EQ(list.threads.length, 10u) << "never while an iterator walks";
            int seen = 0;
            while (it.next())
                ++seen;
            EXPECT_EQ(seen, c.live);
        }
        EXPECT_EQ(list.threads.length, c.compacted ? static_cast<uint32_t>(c.live) : 10u);
        EXPECT_EQ(list.m_count, static_cast<uint32_t>(c.live));
        for (uint32_t slot = 0; slot < list.threads.length; ++slot) {
            if (ScriptThread* timeline = list.threads.data[slot]) {
                EXPECT_EQ(timeline->m_listSlot, static_cast<int32_t>(slot)) << "slots follow the moves";
            }
        }
        for (int i = 0; i < 10 - c.live; ++i)
            EXPECT_EQ(t[i]->m_listSlot, NewScriptThreadList::kNotListed);
    }
}

TEST_F(TimelineListTest, TimelinesAddedDuringAWalkAreNotVisited) {
    std::vector<ScriptThread*> t = timelines(5);
    NewScriptThreadList list;
    for (int i = 0; i < 3; ++i)
        list.add(t[i]);
    std::vector<ScriptThread*> seen;
    {
        NewScriptThreadListIterator it(&list);
        while (ScriptThread* next = it.next()) {
            seen.push_back(next);
            if (seen.size() == 1) {
                list.add(t[3]);
                list.add(t[4]);
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<ScriptThread*>{t[2], t[1], t[0]})) << "from the old last slot down";
    EXPECT_EQ(list.m_count, 5u);
    // Removing a timeline twice, or one never listed, changes nothing.
    list.remove(t[4]);
    list.remove(t[4]);
    EXPECT_EQ(list.m_count, 4u);
    // Adding a listed timeline again keeps its one slot; once removed it is
    // nowhere on the list.
    const uint32_t length = list.threads.length;
    const int32_t slot = t[1]->m_listSlot;
    list.add(t[1]);
    EXPECT_EQ(list.m_count, 4u);
    EXPECT_EQ(list.threads.length, length);
    EXPECT_EQ(t[1]->m_listSlot, slot);
    list.remove(t[1]);
    for (uint32_t i = 0; i < list.threads.length; ++i)
        EXPECT_NE(list.threads.data[i], t[1]) << i;
    list.add(t[1]);
    EXPECT_EQ(list.m_count, 4u);
    list.clear();
    EXPECT_EQ(list.m_count, 0u);
    EXPECT_EQ(t[0]->m_listSlot, NewScriptThreadList::kNotListed);
}

TEST_F(TimelineListTest, ADestroyedTimelineOfSlotZeroIsNeverVisited) {
    std::vector<ScriptThread*> t = timelines(3);
    NewScriptThreadList& list = player->m_newTimelines;
    for (ScriptThread* timeline : t)
        list.add(timeline);
    ASSERT_EQ(t[0]->m_listSlot, 0);
    // The timeline's destruction purges it from the player's lists.
    delete t[0];
    EXPECT_EQ(list.m_count, 2u);
    std::vector<ScriptThread*> seen;
    {
        NewScriptThreadListIterator it(&list);
        while (ScriptThread* next = it.next())
            seen.push_back(next);
    }
    EXPECT_EQ(seen, (std::vector<ScriptThread*>{t[2], t[1]}));
    list.compact();
    EXPECT_EQ(list.threads.length, 2u);
    EXPECT_EQ(t[1]->m_listSlot, 0) << "slot 0 is an ordinary slot";
    list.remove(t[1]);
    EXPECT_EQ(list.m_count, 1u);
}

TEST_F(TimelineListTest, LinkedListChangesEndTheWalk) {
    struct Holder {
        explicit Holder(Krgc::GC* gc) : list(gc) {}
        LinkedList list;
    };
    Holder holder(gc);
    Krgc::GCRoot root(gc, &holder, sizeof holder);
    int data[4] = {0, 1, 2, 3};
    // Removal at every position ends a walk in progress.
    for (int removed = 0; removed < 3; ++removed) {
        SCOPED_TRACE("remove " + std::to_string(removed));
        LinkedList& list = holder.list;
        for (int i = 0; i < 3; ++i)
            list.add(&data[i]);
        LinkedList::Cursor* cursor = list.beginIteration();
        EXPECT_EQ(LinkedList::Iterator::next(cursor), &data[2]);
        list.remove(&data[removed]);
        EXPECT_EQ(LinkedList::Iterator::next(cursor), nullptr);
        cursor = list.beginIteration();
        int seen = 0;
        while (LinkedList::Iterator::next(cursor))
            ++seen;
        EXPECT_EQ(seen, 2);
        list.destroy();
        EXPECT_EQ(list.head, nullptr);
    }
    LinkedList& list = holder.list;
    list.add(&data[0]);
    list.add(&data[1]);
    LinkedList::Cursor* cursor = list.beginIteration();
    EXPECT_EQ(LinkedList::Iterator::next(cursor), &data[1]);
    list.add(&data[3]);
    EXPECT_EQ(LinkedList::Iterator::next(cursor), nullptr) << "an addition ends the walk";
    list.remove(&data[2]);  // absent: nothing but the cursor
    cursor = list.beginIteration();
    EXPECT_EQ(LinkedList::Iterator::next(cursor), &data[3]);
}

}  // namespace
