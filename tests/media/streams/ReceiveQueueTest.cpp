// The receive queue of a stream without buffer time: what goes to which
// list, the take that drops late disposable frames, and the measures over
// stamps that go back.
#include "tests/media/streams/SeekFixture.h"

#include "media/streams/StreamReceiveQueue.h"

namespace streamtest {
namespace {

// The body is always four bytes, which the byte measures below count on. The type can be changed
// because more than one message type belongs in the data list.
WKMessage* dataAt(uint32_t timestamp, int8_t type = 18)
{
    return mediaMessage(type, timestamp, {0x02, 0x00, 0x01, 'x'});
}

// One message of each sort goes in with rising stamps, so the stamps left in a list show both
// which messages landed there and that arrival order was kept.
TEST(ReceiveQueueTest, DataMessagesGoToTheDataListAndEverythingElseToVideo)
{
    StreamReceiveQueue queue;
    queue.deliver(videoAt(0));
    queue.deliver(dataAt(10, 18));
    queue.deliver(dataAt(20, 15));
    queue.deliver(audioAt(30));
    queue.deliver(mediaMessage(WKMessage::kTypeOwnRule, 40, {1, 2}));
    EXPECT_TRUE(queue.dataArrived);
    EXPECT_EQ(stampsOf(queue.lists[WKMessage::kKindVideo]), (std::vector<uint32_t>{0, 30, 40}));
    EXPECT_EQ(stampsOf(queue.lists[WKMessage::kKindData]), (std::vector<uint32_t>{10, 20}));
    // The audio message at 30 sits in the video list between its neighbours, so the audio list
    // stays empty.
    EXPECT_EQ(queue.lists[WKMessage::kKindAudio].head, nullptr);
    EXPECT_EQ(queue.bytesOfKind(WKMessage::kKindData), 8u);
    // The video list's bytes add up over mixed types: 20 for the video frame, 10 for the audio
    // message and 2 for the last one.
    EXPECT_EQ(queue.bytesOfKind(WKMessage::kKindVideo), 20u + 10u + 2u);
    // Clearing deletes (the sanitizer sees any message left behind).
    queue.clear();
    EXPECT_EQ(queue.duration(), 0u);
    EXPECT_EQ(queue.lists[WKMessage::kKindVideo].head, nullptr);
}

TEST(ReceiveQueueTest, TakeDropsLateDisposableFramesUpToTheFirstDueFrame)
{
    struct Row {
        const char* name;
        std::vector<std::pair<uint32_t, int>> frames;  // stamp, frame type
        uint32_t time;
        // Signed, so that -1 can stand for no message; real stamps are cast back to unsigned
        // before comparing.
        int32_t takenStamp;  // -1: nothing taken
        int takenType;
        std::vector<uint32_t> left;
    } rows[] = {
        {"three disposable then an inter frame", {{0, 3}, {10, 3}, {20, 3}, {30, 2}, {40, 2}}, 35, 30, 2, {40}},
        {"a key frame ends the search at once", {{0, 1}, {10, 3}}, 50, 0, 1, {10}},
        {"only disposable frames: the last due one", {{0, 3}, {10, 3}, {60, 3}}, 20, 10, 3, {60}},
        {"a head due later gives nothing", {{100, 2}, {110, 2}}, 99, -1, 0, {100, 110}},
        {"an empty list gives nothing", {}, 1000, -1, 0, {}},
        {"disposable frames stop before one not yet due", {{0, 3}, {10, 3}, {90, 2}}, 50, 10, 3, {90}},
    };
    // In the first row, at time 35, the disposable frames at 0, 10 and 20 are dropped because a
    // later frame is also due; the inter frame at 30 is returned and 40 stays. In the last row 10
    // is returned although disposable, since the next frame, at 90, is not due at 50.
    for (const Row& row : rows) {
        StreamReceiveQueue queue;
        for (const auto& [stamp, type] : row.frames)
            queue.append(videoAt(stamp, type));
        WKMessage* taken = queue.take(WKMessage::kKindVideo, row.time);
        if (row.takenStamp < 0) {
            EXPECT_EQ(taken, nullptr) << row.name;
        } else {
            ASSERT_NE(taken, nullptr) << row.name;
            EXPECT_EQ(taken->timestamp(), static_cast<uint32_t>(row.takenStamp)) << row.name;
            EXPECT_EQ(streammedia::videoFrameType(taken), row.takenType) << row.name;
            // The taken message must be unlinked from the list, as the caller deletes it on its
            // own.
            EXPECT_EQ(taken->next, nullptr) << row.name;
        }
        deleteMessage(taken);
        EXPECT_EQ(stampsOf(queue.lists[WKMessage::kKindVideo]), row.left) << row.name;
    }
}

TEST(ReceiveQueueTest, DataIsTakenOneDueHeadAtATime)
{
    StreamReceiveQueue queue;
    queue.append(dataAt(10));
    queue.append(dataAt(20));
    EXPECT_EQ(queue.take(WKMessage::kKindData, 5), nullptr);
    // Both messages are due at 100, yet only the head comes out: late data is not skipped the way
    // disposable frames are.
    WKMessage* first = queue.take(WKMessage::kKindData, 100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->timestamp(), 10u);
    deleteMessage(first);
    EXPECT_EQ(stampsOf(queue.lists[WKMessage::kKindData]), std::vector<uint32_t>{20});
    // Kinds just outside the valid range, on either side, give null.
    EXPECT_EQ(queue.take(-1, 100), nullptr);
    EXPECT_EQ(queue.take(StreamReceiveQueue::kKinds, 100), nullptr);
}

TEST(ReceiveQueueTest, MeasuresNeverWrapOverStampsThatGoBack)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> video;
        std::vector<uint32_t> data;
        uint32_t videoDuration;
        uint32_t duration;
        uint32_t changes;
    } rows[] = {
        {"empty", {}, {}, 0, 0, 0},
        {"one message", {500}, {}, 1, 1, 0},
        {"equal stamps", {500, 500, 500}, {}, 1, 1, 0},
        {"rising", {100, 200, 200, 400}, {}, 300, 300, 2},
        {"a tail older than its head", {5000, 6000, 10}, {}, 1, 1, 2},
        {"lists together", {100, 300}, {50, 900}, 200, 850, 1},
        {"a data tail before the video head", {1000, 1200}, {900, 20}, 200, 300, 1},
        {"stamps near the top of the range", {0xFFFFFF00u, 0xFFFFFFF0u}, {}, 0xF0, 0xF0, 1},
    };
    // A kind's duration is tail minus head, at least 1 once anything is queued, so 5000 to 10
    // gives 1. The whole queue runs from the earliest head to the latest tail: heads 1000 and 900
    // with tails 1200 and 20 give 1200 - 900 = 300.
    for (const Row& row : rows) {
        StreamReceiveQueue queue;
        for (uint32_t stamp : row.video)
            queue.append(videoAt(stamp, 2));
        for (uint32_t stamp : row.data)
            queue.append(dataAt(stamp));
        EXPECT_EQ(queue.durationOfKind(WKMessage::kKindVideo), row.videoDuration) << row.name;
        EXPECT_EQ(queue.duration(), row.duration) << row.name;
        // Counts neighbouring video stamps that differ, in either direction: 100, 200, 200, 400
        // gives 2. Data stamps don't count.
        EXPECT_EQ(queue.videoFrameChanges(), row.changes) << row.name;
    }
}

using ReceiveQueueStreamTest = PlaybackFixture;

TEST_F(ReceiveQueueStreamTest, AStreamWithoutBufferTimeMeasuresItsReceiveQueue)
{
    NetStream* stream = playingStream(0);
    stream->receiveQueue.deliver(videoAt(1000, 1));
    stream->receiveQueue.deliver(videoAt(1400, 2));
    EXPECT_EQ(stream->bufferLengthMs(), 400u);
    // The lock comes back held and the same pointer must go to the unlock call. The check between
    // them is non-fatal, so the lock is released even if it fails.
    CriticalSection* held = stream->lockActiveQueue();
    EXPECT_EQ(held, &stream->receiveQueue.lock());
    NetStream::unlockActiveQueue(held);
}

}  // namespace
}  // namespace streamtest
