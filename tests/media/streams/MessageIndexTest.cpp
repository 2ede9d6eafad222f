// The index beside the playback queue's audio and video lists: its block of
// entries against a double-ended queue under random inserts and erases at
// both ends and inside, in time linear in the operations for a queue that
// takes at one end and links at the other; and a list linked by hand (next
// links only) that the index no longer mirrors is indexed again, with its
// previous links, before a seek splices runs of it into the back buffer.
#include "tests/media/streams/SeekFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <deque>
#include <random>

namespace streamtest {
namespace {

using MessageIndexTest = SeekFixture;

// Entries told apart by their time field alone (no message is needed).
StreamIndexEntry entryAt(uint32_t time)
{
    StreamIndexEntry entry;
    entry.time = time;
    entry.bytes = time * 3u;
    return entry;
}

::testing::AssertionResult sameEntries(const StreamIndexEntries& entries, const std::deque<uint32_t>& expected)
{
    if (entries.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << entries.size() << ", expected " << expected.size();
    for (size_t k = 0; k < expected.size(); ++k) {
        if (entries[k].time != expected[k] || entries[k].bytes != expected[k] * 3u)
            return ::testing::AssertionFailure() << "entry " << k << " is " << entries[k].time << ", expected "
                                                 << expected[k];
    }
    if (!expected.empty() && (entries.front().time != expected.front() || entries.back().time != expected.back()))
        return ::testing::AssertionFailure() << "ends differ";
    return ::testing::AssertionSuccess();
}

TEST_F(MessageIndexTest, TheEntriesFollowADoubleEndedQueueThroughRandomInsertsAndErases)
{
    struct Row {
        const char* name;
        // Weights of: link at the back, at the front, inside; take from the
        // front, the back, inside; a range in front; a range off the back.
        int weights[8];
    } rows[] = {
        {"a queue (links at the back, takes at the front)", {6, 0, 0, 5, 0, 0, 0, 0}},
        {"runs moved to the front and off the back", {3, 1, 0, 2, 1, 0, 2, 2}},
        {"inserts and erases inside", {2, 2, 3, 1, 1, 3, 1, 1}},
        {"growing at the front", {0, 6, 1, 0, 2, 1, 1, 0}},
    };
    for (const Row& row : rows) {
        std::mt19937 random(static_cast<uint32_t>(row.weights[0] * 31 + row.weights[1]));
        std::discrete_distribution<int> pick(std::begin(row.weights), std::end(row.weights));
        StreamIndexEntries entries;
        std::deque<uint32_t> expected;
        uint32_t next = 1;
        for (int k = 0; k < 20000; ++k) {
            const int op = pick(random);
            const size_t size = expected.size();
            const size_t at = size ? random() % (size + 1) : 0;
            switch (op) {
            case 0:
                entries.push_back(entryAt(next));
                expected.push_back(next++);
                break;
            case 1:
                entries.push_front(entryAt(next));
                expected.push_front(next++);
                break;
            case 2: {
                const StreamIndexEntry entry = entryAt(next);
                entries.insert(at, &entry, 1);
                expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), next++);
                break;
            }
            case 3:
                if (size) {
                    entries.pop_front();
                    expected.pop_front();
                }
                break;
            case 4:
                if (size) {
                    entries.erase(size - 1, 1);
                    expected.pop_back();
                }
                break;
            case 5:
                if (at < size) {
                    entries.erase(at, 1);
                    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
            case 6: {
                std::vector<StreamIndexEntry> range;
                for (uint32_t n = random() % 40; n > 0; --n)
                    range.push_back(entryAt(next++));
                entries.insert(0, range.data(), range.size());
                for (size_t n = range.size(); n > 0; --n)
                    expected.push_front(range[n - 1].time);
                break;
            }
            default: {
                const size_t count = std::min<size_t>(size - at, random() % 40);
                entries.erase(at, count);
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at),
                               expected.begin() + static_cast<std::ptrdiff_t>(at + count));
                break;
            }
            }
            // The ends after every operation, every entry now and then.
            ASSERT_EQ(entries.size(), expected.size()) << row.name << " op " << k << " (" << op << ")";
            if (!expected.empty()) {
                ASSERT_EQ(entries.front().time, expected.front()) << row.name << " op " << k << " (" << op << ")";
                ASSERT_EQ(entries.back().time, expected.back()) << row.name << " op " << k << " (" << op << ")";
            }
            if (k % 25 == 0) {
                ASSERT_TRUE(sameEntries(entries, expected)) << row.name << " op " << k << " (" << op << ")";
            }
        }
        EXPECT_TRUE(sameEntries(entries, expected)) << row.name;
        EXPECT_GT(expected.size() + static_cast<size_t>(next), 1000u) << row.name;
    }
    // A block with its room all at one end (links at the other end, then
    // most taken from the first): inserts next to the full end lay the
    // entries out again in the same block, both parts moving, the one
    // farther out first.
    for (int taken : {100, 300, 500, 700, 900}) {
        for (bool atBack : {true, false}) {
            StreamIndexEntries entries;
            std::deque<uint32_t> expected;
            uint32_t next = 1;
            for (int k = 0; k < 1000; ++k) {
                if (atBack) {
                    entries.push_back(entryAt(next));
                    expected.push_back(next++);
                } else {
                    entries.push_front(entryAt(next));
                    expected.push_front(next++);
                }
            }
            for (int k = 0; k < taken; ++k) {
                entries.erase(atBack ? 0 : expected.size() - 1, 1);
                if (atBack)
                    expected.pop_front();
                else
                    expected.pop_back();
            }
            for (int k = 0; k < 1500; ++k) {
                const size_t at = atBack ? expected.size() - 1 : 1;
                const StreamIndexEntry entry = entryAt(next);
                entries.insert(at, &entry, 1);
                expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), next++);
                if (k % 10 == 0 || k == 1499) {
                    ASSERT_TRUE(sameEntries(entries, expected))
                        << taken << " taken, inserts " << (atBack ? "at the back " : "at the front ") << k;
                }
            }
        }
    }
}

TEST_F(MessageIndexTest, AQueueOfAMillionEntriesAndFrontInsertsStayLinear)
{
    // Two million links at the back with a million takes at the front, a
    // queue that stays a million long; then a hundred thousand single
    // inserts at the front and as many at the back.
    const double start = testsupport::threadCpuSeconds();
    StreamIndexEntries entries;
    uint32_t taken = 0;
    for (uint32_t k = 0; k < 2000000; ++k) {
        entries.push_back(entryAt(k));
        if (k % 2 == 1) {
            ASSERT_EQ(entries.front().time, taken);
            entries.pop_front();
            ++taken;
        }
    }
    EXPECT_EQ(entries.size(), 1000000u);
    for (uint32_t k = 0; k < 100000; ++k) {
        entries.push_front(entryAt(k));
        entries.push_back(entryAt(k));
    }
    EXPECT_EQ(entries.size(), 1200000u);
    EXPECT_EQ(entries.front().time, 99999u);
    EXPECT_EQ(entries[100000].time, taken);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
}

// Messages linked into a forward list by hand, next links only: the seek
// finds the index behind the list, indexes it again (previous links
// included) and passes runs of it into the back buffer linked both ways.
TEST_F(MessageIndexTest, AListLinkedByHandIsIndexedAgainBeforeASeekSplicesIt)
{
    struct Row {
        const char* name;
        // How the hand-made list replaces what the queue held.
        bool keepAppended;
    } rows[] = {
        {"a list made by hand alone", false},
        {"a list made by hand after appended frames", true},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream(10000);
        stream->backBufferTimeMs = 60000;
        StreamPlaybackQueue& queue = stream->playback;
        receiveClip(stream, 2, 400);
        playVideo(stream, 2);
        StreamMessageList& video = queue.lists[WKMessage::kKindVideo];
        WKMessage* last = row.keepAppended ? video.tail : nullptr;
        if (!row.keepAppended)
            video.clear();
        for (uint32_t t = 440; t <= 3000; t += 40) {
            WKMessage* m = videoAt(t, t % 1000 == 0 ? 1 : 2);
            m->previous = nullptr;
            if (last)
                last->next = m;
            else
                video.head = m;
            last = m;
        }
        video.tail = last;
        queue.recountVideo();
        ASSERT_FALSE(queue.forwardIndexes[WKMessage::kKindVideo].mirrors(video)) << row.name;
        bool restart = false, unmatched = false;
        ASSERT_TRUE(queue.seekWithin(2500, true, &restart, &unmatched)) << row.name;
        EXPECT_TRUE(queue.forwardIndexes[WKMessage::kKindVideo].matches(video)) << row.name;
        EXPECT_TRUE(queue.backIndexes[WKMessage::kKindVideo].matches(queue.backLists[WKMessage::kKindVideo]))
            << row.name;
        EXPECT_TRUE(backListsLinked(queue)) << row.name;
        EXPECT_TRUE(countersMatch(queue)) << row.name;
        // The back buffer runs to the key frame at 2000 that the seek restarts
        // from; the forward list starts with the seek's start marker there.
        EXPECT_EQ(queue.backLists[WKMessage::kKindVideo].tail->timestamp(), 1960u) << row.name;
        EXPECT_EQ(describe(video.head), "cmd2@2500") << row.name;
    }
}

}  // namespace
}  // namespace streamtest
