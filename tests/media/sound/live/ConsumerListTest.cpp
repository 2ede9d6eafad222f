// The consumer lists of media sources: streams by pointer, timelines through
// their counted handle, which lets an entry outlive its timeline.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/sound/live/ConsumerList.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

namespace {

struct FakeStream {
    int id;
};

// The tags of a list from head to tail.
template <typename List>
std::vector<int32_t> tagsOf(const List& list)
{
    std::vector<int32_t> tags;
    for (auto* entry = list.head(); entry; entry = entry->next)
        tags.push_back(entry->tag);
    return tags;
}

TEST(StreamConsumerListTest, AddsAtHeadOnceAndRemovesByStream)
{
    FakeStream a{1}, b{2}, c{3};
    StreamConsumerList<FakeStream> list;
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.add(&a, 10));
    EXPECT_TRUE(list.add(&b, 20));
    EXPECT_TRUE(list.add(&c, 30));
    // A stream added twice keeps its first entry and tag.
    EXPECT_FALSE(list.add(&b, 99));
    EXPECT_FALSE(list.add(nullptr, 5));
    EXPECT_EQ(tagsOf(list), (std::vector<int32_t>{30, 20, 10}));
    EXPECT_EQ(StreamConsumerList<FakeStream>::consumerOf(list.head()), &c);

    // Middle, head, tail, then an absent one.
    struct Step {
        FakeStream* stream;
        bool removed;
        std::vector<int32_t> left;
    };
    const Step steps[] = {
        {&b, true, {30, 10}},
        {&b, false, {30, 10}},
        {&c, true, {10}},
        {&a, true, {}},
        {&a, false, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stream->id);
        EXPECT_EQ(list.remove(step.stream), step.removed);
        EXPECT_EQ(tagsOf(list), step.left);
    }
    EXPECT_EQ(StreamConsumerList<FakeStream>::consumerOf(nullptr), nullptr);
}

TEST(StreamConsumerListTest, ClearFreesEveryEntryAndTheListIsReusable)
{
    std::vector<FakeStream> streams(1000);
    StreamConsumerList<FakeStream> list;
    for (size_t i = 0; i < streams.size(); ++i)
        ASSERT_TRUE(list.add(&streams[i], static_cast<int32_t>(i)));
    EXPECT_EQ(list.count(), 1000);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.add(&streams[7], 7));
    EXPECT_EQ(list.count(), 1);
    // The destructor frees the rest (asan reports a leak otherwise).
}

class ThreadConsumerListTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        player = std::make_unique<TestSwfPlayer>(gc);
    }
    void TearDown() override
    {
        for (ScriptThread* timeline : made)
            delete timeline;
        made.clear();
        player.reset();
        CollectorTest::TearDown();
    }
    ScriptThread* makeTimeline()
    {
        auto* timeline = new (gc) ScriptThread(player.get());
        made.push_back(timeline);
        return timeline;
    }
    void destroy(ScriptThread* timeline)
    {
        std::erase(made, timeline);
        delete timeline;
    }

    std::unique_ptr<TestSwfPlayer> player;
    std::vector<ScriptThread*> made;
};

TEST_F(ThreadConsumerListTest, EntriesHoldTheHandleAndNameTheirTimeline)
{
    ScriptThread* first = makeTimeline();
    ScriptThread* second = makeTimeline();
    ThreadConsumerList list;
    ASSERT_TRUE(list.add(first, 1));
    ASSERT_TRUE(list.add(second, 2));
    EXPECT_FALSE(list.add(first, 3));
    EXPECT_EQ(first->getThreadHandle()->refCount, 2);  // the timeline's own and the entry's
    EXPECT_EQ(ThreadConsumerList::timelineOf(list.head()), second);
    EXPECT_EQ(ThreadConsumerList::timelineOf(list.head()->next), first);
    EXPECT_EQ(list.find(first)->tag, 1);

    EXPECT_TRUE(list.remove(first));
    EXPECT_EQ(first->getThreadHandle()->refCount, 1);
    EXPECT_EQ(list.find(first), nullptr);
    EXPECT_EQ(tagsOf(list), (std::vector<int32_t>{2}));
}

TEST_F(ThreadConsumerListTest, AnEntryOutlivesItsTimelineUntilDeadEntriesAreDropped)
{
    ScriptThread* doomed = makeTimeline();
    ScriptThread* kept = makeTimeline();
    ThreadConsumerList list;
    list.add(doomed, 1);
    list.add(kept, 2);
    list.add(makeTimeline(), 3);

    destroy(doomed);
    // The entry stays, its handle alive and empty.
    ASSERT_EQ(list.count(), 3);
    std::vector<ScriptThread*> named;
    for (auto* entry = list.head(); entry; entry = entry->next)
        named.push_back(ThreadConsumerList::timelineOf(entry));
    EXPECT_EQ(named[2], nullptr);
    EXPECT_EQ(named[1], kept);
    // Nothing can be removed by the dead timeline's pointer; removeDead does it.
    EXPECT_EQ(list.removeDead(), 1);
    EXPECT_EQ(tagsOf(list), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(list.removeDead(), 0);
}

TEST_F(ThreadConsumerListTest, ClearReleasesHandlesOfLiveAndDeadTimelines)
{
    ThreadConsumerList list;
    std::vector<ScriptThread*> timelines;
    for (int i = 0; i < 200; ++i) {
        timelines.push_back(makeTimeline());
        list.add(timelines.back(), i);
    }
    // Every other timeline dies while listed; the list frees their handles.
    for (size_t i = 0; i < timelines.size(); i += 2)
        destroy(timelines[i]);
    list.clear();
    EXPECT_TRUE(list.empty());
    for (size_t i = 1; i < timelines.size(); i += 2)
        EXPECT_EQ(timelines[i]->getThreadHandle()->refCount, 1);
}

}  // namespace
