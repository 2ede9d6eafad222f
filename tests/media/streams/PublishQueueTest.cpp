// The publish queue and the publish clock: buffer times, the overload drops
// by how much is queued, the pull sources, the measures, the once-a-second
// Empty/Full reports in the order they happened, and the clock's two modes.
// The process clock moves only when a test moves it.
#include "tests/media/streams/PlaybackFixture.h"

#include "media/streams/StreamPublishClock.h"
#include "media/streams/StreamPublishQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace streamtest {
namespace {

// A stream whose status events are recorded as "code".
class ReportingStream final : public NetStream {
public:
    using NetStream::NetStream;
    void postStatusEvent(const char* code, const char* level, const char* description, const char* details) override
    {
        (void)level;
        (void)description;
        (void)details;
        reports.emplace_back(code);
    }
    std::vector<std::string> reports;
};

int countOf(const StreamMessageList& list)
{
    int count = 0;
    for (const WKMessage* message = list.head; message; message = message->next)
        ++count;
    return count;
}

std::vector<uint32_t> timesOf(const StreamMessageList& list)
{
    std::vector<uint32_t> times;
    for (const WKMessage* message = list.head; message; message = message->next)
        times.push_back(message->timestamp());
    return times;
}

class PublishQueueTest : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        queue = std::make_unique<StreamPublishQueue>(connection);
        queue->setStreamId(1);
    }
    void TearDown() override
    {
        queue.reset();
        PlaybackFixture::TearDown();
    }
    // Audio every 100 ms and (unless audio only) video, a key frame first
    // and then inter frames, every 100 ms from 0 to span.
    void fill(uint32_t span, bool audioOnly = false)
    {
        for (uint32_t t = 0; t <= span; t += 100) {
            queue->enqueue(audioAt(t));
            if (!audioOnly)
                queue->enqueue(videoAt(t, t == 0 ? 1 : 2));
        }
    }
    std::unique_ptr<StreamPublishQueue> queue;
};

TEST_F(PublishQueueTest, BufferTimesAreRaisedToHalfASecondAndZeroDeletesWhatArrives)
{
    struct Row {
        uint32_t given;
        uint32_t stored;
    };
    const Row rows[] = {{0, 0}, {1, 500}, {100, 500}, {500, 500}, {501, 501}, {3000, 3000},
                        {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const Row& row : rows) {
        queue->setBufferTime(row.given);
        EXPECT_EQ(queue->bufferTime(), row.stored) << row.given;
        EXPECT_EQ(queue->hasBufferTime(), row.stored != 0) << row.given;
    }
    queue->setBufferTime(0);
    fill(300);
    EXPECT_EQ(queue->lists[0].head, nullptr);
    EXPECT_EQ(queue->lists[1].head, nullptr);
    EXPECT_EQ(queue->duration(), 0u);
    // Without a stream id nothing is queued either.
    queue->setBufferTime(1000);
    queue->setStreamId(0);
    fill(300);
    EXPECT_EQ(queue->lists[0].head, nullptr);
    queue->setStreamId(1);
    fill(300);
    EXPECT_EQ(countOf(queue->lists[0]), 4);
    EXPECT_EQ(countOf(queue->lists[1]), 4);
}

TEST_F(PublishQueueTest, OverloadDropsByHowFarBehindTheQueueIs)
{
    struct Row {
        const char* what;
        uint32_t queued;  // span already queued
        bool audioOnly;   // what is queued
        bool video;       // the arriving message
        int frameType;
        int audioLeft;  // audio messages queued afterwards
        int videoLeft;
        bool awaitsKeyFrame;
        bool full;  // a Full report follows
    };
    const Row rows[] = {
        {"within the buffer time: a disposable frame is kept", 900, false, true, 3, 10, 11, false, false},
        {"late: a disposable frame goes", 1200, false, true, 3, 13, 13, false, true},
        {"late: an inter frame is kept", 1200, false, true, 2, 13, 14, false, true},
        {"late: a key frame is kept", 1200, false, true, 1, 13, 14, false, true},
        {"beyond 1.5x: video goes and the inter frame waits for a key", 1600, false, true, 2, 17, 0, true, true},
        {"beyond 1.5x: video goes and the key frame starts it again", 1600, false, true, 1, 17, 1, false, true},
        {"beyond 1.5x: audio stays and is appended", 1600, false, false, 0, 18, 0, true, true},
        {"beyond 2x: audio goes too", 2100, true, false, 0, 1, 0, true, true},
        {"beyond 2x: a key frame is the only message left", 2100, true, true, 1, 0, 1, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        queue->clear();
        queue->setBufferTime(1000);
        fill(row.queued, row.audioOnly);
        EXPECT_EQ(queue->duration(), row.queued);
        advance(StreamPublishQueue::kReportIntervalMs);
        queue->reportStatus(nullptr);  // forgets what filling noted
        const uint32_t at = row.queued + 100;
        queue->enqueue(row.video ? videoAt(at, row.frameType) : audioAt(at));
        EXPECT_EQ(countOf(queue->lists[0]), row.audioLeft);
        EXPECT_EQ(countOf(queue->lists[1]), row.videoLeft);
        EXPECT_EQ(queue->awaitingKeyFrame(), row.awaitsKeyFrame);
        auto* stream = new ReportingStream(players.get(), connection, nullptr);
        connection->addStream(stream);
        advance(StreamPublishQueue::kReportIntervalMs);
        queue->reportStatus(stream);
        EXPECT_EQ(stream->reports, row.full ? std::vector<std::string>{"NetStream.Buffer.Full"}
                                            : std::vector<std::string>{});
    }
}

TEST_F(PublishQueueTest, HugeBufferTimeLimitsDoNotWrap)
{
    // 2,147,484.648 s: doubled in 32 bits this would be 2,000 ms.
    queue->setBufferTime(2147484648u);
    fill(10000);
    EXPECT_EQ(queue->duration(), 10000u);
    EXPECT_EQ(countOf(queue->lists[0]), 101);
    EXPECT_EQ(countOf(queue->lists[1]), 101);
    EXPECT_FALSE(queue->awaitingKeyFrame());
}

TEST_F(PublishQueueTest, SourcesPullInOrderAndTheMeasuresFollow)
{
    queue->setBufferTime(1000);
    queue->enqueue(videoAt(40, 2));  // no key frame yet: dropped
    EXPECT_EQ(queue->lists[1].head, nullptr);
    queue->enqueue(videoAt(100, 1, 2, 1, 30));
    EXPECT_EQ(queue->durationOfKind(1), 1u);  // one message
    queue->enqueue(videoAt(250, 2, 2, 1, 12));
    queue->enqueue(audioAt(120, 7));
    queue->enqueue(audioAt(300, 9));
    EXPECT_EQ(queue->durationOfKind(0), 180u);
    EXPECT_EQ(queue->durationOfKind(1), 150u);
    EXPECT_EQ(queue->durationOfKind(2), 0u);
    EXPECT_EQ(queue->duration(), 200u);
    EXPECT_EQ(queue->bytesOfKind(0), 16u);
    EXPECT_EQ(queue->bytesOfKind(1), 42u);

    // The chunk writer gives each source its kind as the source value.
    ChunkChannel* video = queue->source(1);
    ASSERT_NE(video, nullptr);
    video->sourceValue = 1;
    EXPECT_EQ(queue->source(2), nullptr);
    std::vector<uint32_t> pulled;
    while (WKMessage* message = video->fetchMessage()) {
        EXPECT_EQ(video->pendingStreamId, 1u);
        pulled.push_back(video->pendingTime);
        deleteMessage(message);
    }
    EXPECT_EQ(pulled, (std::vector<uint32_t>{100, 250}));
    EXPECT_EQ(timesOf(queue->lists[0]), (std::vector<uint32_t>{120, 300}));
    EXPECT_EQ(queue->durationOfKind(1), 0u);

    // A head stamped -1 measures 1.
    queue->clear();
    queue->enqueue(audioAt(0xFFFFFFFFu));
    queue->enqueue(audioAt(20));
    EXPECT_EQ(queue->durationOfKind(0), 1u);

    // The sources give nothing while the stream id is 0 or queueing is off.
    queue->setStreamId(0);
    EXPECT_EQ(queue->source(0)->fetchMessage(), nullptr);
    queue->setStreamId(1);
    queue->setBufferTime(0);
    EXPECT_EQ(queue->source(0)->fetchMessage(), nullptr);
    EXPECT_EQ(queue->dequeue(0), nullptr);
    queue->setBufferTime(1000);
    WKMessage* first = queue->source(0)->fetchMessage();
    ASSERT_NE(first, nullptr);
    deleteMessage(first);
}

TEST_F(PublishQueueTest, ReportsComeOnceASecondInTheOrderTheyHappened)
{
    auto* stream = new ReportingStream(players.get(), connection, nullptr);
    connection->addStream(stream);
    queue->setBufferTime(500);
    advance(StreamPublishQueue::kReportIntervalMs);
    queue->reportStatus(stream);
    EXPECT_EQ(stream->reports, std::vector<std::string>{});

    // Empty first, then Full, inside one second: both, in that order.
    queue->enqueue(audioAt(0));
    deleteMessage(queue->dequeue(0));
    advance(10);
    for (uint32_t t = 0; t <= 700; t += 100)
        queue->enqueue(audioAt(t));
    advance(StreamPublishQueue::kReportIntervalMs);
    queue->reportStatus(stream);
    EXPECT_EQ(stream->reports, (std::vector<std::string>{"NetStream.Buffer.Empty", "NetStream.Buffer.Full"}));

    // Full first, then Empty: that order; a second run inside the second
    // reports nothing and what it would have taken waits.
    stream->reports.clear();
    queue->enqueue(audioAt(800));
    advance(10);
    while (WKMessage* message = queue->dequeue(0))
        deleteMessage(message);
    queue->reportStatus(stream);
    EXPECT_TRUE(stream->reports.empty());
    advance(StreamPublishQueue::kReportIntervalMs - 10 - 1);  // 1 ms short of the last run's second
    queue->reportStatus(stream);
    EXPECT_TRUE(stream->reports.empty());
    advance(1);
    queue->reportStatus(stream);
    EXPECT_EQ(stream->reports, (std::vector<std::string>{"NetStream.Buffer.Full", "NetStream.Buffer.Empty"}));
    stream->reports.clear();
    advance(StreamPublishQueue::kReportIntervalMs);
    queue->reportStatus(stream);
    EXPECT_TRUE(stream->reports.empty());
}

TEST_F(PublishQueueTest, ClockRunsFromAValueAndThenFollowsCaptureTimes)
{
    StreamPublishClock clock(connection);
    // Before any set it follows capture times from the first one.
    EXPECT_EQ(clock.time(700), 700);
    EXPECT_EQ(clock.time(760), 760);

    clock.set(5000);
    EXPECT_EQ(clock.time(123), 5000);
    advance(250);
    EXPECT_EQ(clock.time(99999), 5250);

    // -1 continues from where the running clock stood.
    clock.set(-1);
    EXPECT_EQ(clock.baseTime(), -1);
    EXPECT_EQ(clock.time(40000), 5250);
    EXPECT_EQ(clock.time(40033), 5283);
    advance(1000);  // wall time no longer counts
    EXPECT_EQ(clock.time(40100), 5350);
}

}  // namespace
}  // namespace streamtest
