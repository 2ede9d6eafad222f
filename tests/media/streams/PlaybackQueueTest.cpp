// The playback queue's buffer state machine and what script hears of it:
// the full test, underruns, the report window and the order of the
// notifications, the measures (stamps that go back included), the counters
// popHead lowers, the live catch-up and the playback clock.
#include "tests/media/streams/PlaybackFixture.h"

#include <random>

namespace streamtest {
namespace {

using PlaybackQueueTest = PlaybackFixture;

TEST_F(PlaybackQueueTest, TheBufferFillsAtTheBufferTimeAndScriptHearsFullOnce)
{
    NetStream* stream = playingStream(1000);
    StreamPlaybackQueue& queue = stream->playback;
    // The stamps run from 0 to 900, so 900 ms are buffered, one step short of the buffer time. The
    // message at 1000 completes it.
    for (uint32_t t = 0; t < 1000; t += 100)
        queue.append(audioAt(t), false);
    EXPECT_EQ(queue.buffering, 1);
    EXPECT_EQ(report(stream), std::vector<std::string>{});
    queue.append(audioAt(1000), false);
    EXPECT_EQ(queue.buffering, 0);
    EXPECT_EQ(queue.bufferFull, 1);
    EXPECT_EQ(players->sound.mediaSignals, 1);
    EXPECT_EQ(report(stream), std::vector<std::string>{"NetStream.Buffer.Full"});
    // report() lets a whole window pass and clears the recorded events first, so an empty answer
    // means that Full was not raised a second time.
    EXPECT_EQ(report(stream), std::vector<std::string>{});
    EXPECT_EQ(stream->bufferLengthMs(), 1000u);
}

TEST_F(PlaybackQueueTest, EmptyAndFullInOneWindowComeInTheOrderTheyHappened)
{
    struct Row {
        const char* name;
        bool emptyFirst;
        std::vector<std::string> expected;
    } rows[] = {
        {"empty then full", true, {"NetStream.Buffer.Empty", "NetStream.Buffer.Full"}},
        {"full then empty", false, {"NetStream.Buffer.Full", "NetStream.Buffer.Empty"}},
    };
    for (const Row& row : rows) {
        // A buffer time above the ones underruns impose.
        NetStream* stream = playingStream(20000);
        StreamPlaybackQueue& queue = stream->playback;
        queue.append(audioAt(0), false);
        queue.append(audioAt(20000), false);
        ASSERT_EQ(report(stream), std::vector<std::string>{"NetStream.Buffer.Full"}) << row.name;
        if (row.emptyFirst) {
            queue.enterBuffering();
            // Moves the manual clock so that the two events lie at different times within the same
            // report window.
            advance(10);
            queue.append(audioAt(20100), false);
        } else {
            // Full is recorded by a settling reset, then the buffer runs dry.
            queue.append(audioAt(20100), false);
            // A partial reset with its first argument false records Full again without removing
            // any message, which gives the window a Full that comes before the Empty.
            queue.reset(false, true);
            advance(10);
            queue.enterBuffering();
        }
        EXPECT_EQ(report(stream), row.expected) << row.name;
    }
}

TEST_F(PlaybackQueueTest, TwoUnderrunsInOneWindowGiveOneEmpty)
{
    NetStream* stream = playingStream(100);
    StreamPlaybackQueue& queue = stream->playback;
    queue.append(audioAt(0), false);
    queue.append(audioAt(100), false);
    report(stream);
    queue.enterBuffering();
    // The first underrun raised the buffer time from 100 to 5000 ms, so the stamp must be at least
    // 5000 past the head to fill the buffer again. Otherwise the queue would still be buffering
    // and the second enterBuffering() would do nothing.
    queue.append(audioAt(5200), false);
    queue.enterBuffering();
    const std::vector<std::string> heard = report(stream);
    // The report may hold other events as well, so only the number of Empty entries is compared.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "NetStream.Buffer.Empty"), 1) << ::testing::PrintToString(heard);
}

TEST_F(PlaybackQueueTest, UnderrunsRaiseTheBufferTimeToFiveThenTenSeconds)
{
    struct Row {
        uint32_t bufferTimeMs;
        uint32_t afterFirst;
        uint32_t afterSecond;
    } rows[] = {{1000, 5000, 10000}, {20000, 20000, 20000}, {7000, 7000, 10000}};
    // The first underrun lifts the buffer time to at least 5000 ms and the second to at least
    // 10000, but neither lowers it. A stream at 7000 therefore keeps 7000 after the first and goes
    // to 10000 after the second.
    for (const Row& row : rows) {
        NetStream* stream = playingStream(row.bufferTimeMs);
        StreamPlaybackQueue& queue = stream->playback;
        const uint32_t expected[] = {row.afterFirst, row.afterSecond};
        for (uint32_t round = 0; round < 2; ++round) {
            // Filled: the end of the data makes it full at any length.
            queue.markDataComplete();
            queue.markFullIfReady(nullptr);
            ASSERT_EQ(queue.buffering, 0);
            queue.enterBuffering();
            EXPECT_EQ(stream->bufferTimeMs, expected[round]) << row.bufferTimeMs << " round " << round;
            // The stream and its queue each keep a buffer time, and an underrun has to change both
            // alike.
            EXPECT_EQ(queue.bufferTimeMs, expected[round]);
            EXPECT_EQ(stream->underrunCount, round + 1);
            // Buffering already: nothing more happens.
            queue.enterBuffering();
            EXPECT_EQ(stream->underrunCount, round + 1);
        }
    }
}

TEST_F(PlaybackQueueTest, PlayStopComesAfterPlayStartAndBeforeFlushInTheNotificationOrder)
{
    NetStream* stream = playingStream(100);
    StreamPlaybackQueue& queue = stream->playback;
    queue.append(audioAt(0), false);
    queue.append(audioAt(100), false);
    // The order in which things are set up here is not the order of the report. Full was recorded
    // first, by the append at 100, and still comes after the pause, seek, step and play events.
    queue.pauseNotifyPending = 1;
    queue.unpauseNotifyPending = 1;
    queue.notifySeek(12000);
    queue.notifyStep();
    queue.playStopPending = 1;
    EXPECT_EQ(report(stream), (std::vector<std::string>{"NetStream.Pause.Notify", "NetStream.Unpause.Notify",
                                                         "NetStream.Seek.Notify|Seeking 12000;client-inBufferSeek",
                                                         "NetStream.Step.Notify", "NetStream.Play.Start",
                                                         "NetStream.Play.Stop", "NetStream.Buffer.Full",
                                                         "NetStream.Buffer.Flush"}));
    // Play.Stop needs a Play.Start in the same report; its byte stays.
    EXPECT_EQ(report(stream), std::vector<std::string>{});
    EXPECT_EQ(queue.playStopPending, 1);
    queue.playStartPending = 1;
    EXPECT_EQ(report(stream),
              (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Play.Stop", "NetStream.Buffer.Flush"}));
}

TEST_F(PlaybackQueueTest, AReportWithinTheWindowWaits)
{
    NetStream* stream = playingStream(100);
    StreamPlaybackQueue& queue = stream->playback;
    // Puts enough time behind the new stream for the first report to go out at once and open the
    // window that is measured below.
    advance(100);
    queue.notifyStep();
    queue.reportStatus(stream);
    events.clear();
    queue.notifyStep();
    // report() would skip a whole window, so the clock is moved by hand here: at 99 ms the second
    // step is still held, and at 100 ms it comes out together with the Play.Start that a step
    // brings.
    advance(99);
    queue.reportStatus(stream);
    EXPECT_TRUE(events.empty());
    advance(1);
    queue.reportStatus(stream);
    EXPECT_EQ(events, (std::vector<std::string>{"NetStream.Step.Notify", "NetStream.Play.Start"}));
}

TEST_F(PlaybackQueueTest, TheEndOfLiveDataFillsTheBufferFromFortyMilliseconds)
{
    struct Row {
        uint32_t lastAudio;
        bool recorded;
        bool full;
    } rows[] = {{39, false, false}, {40, false, true}, {400, true, false}, {5000, true, true}};
    for (const Row& row : rows) {
        NetStream* stream = playingStream(5000);
        StreamPlaybackQueue& queue = stream->playback;
        queue.recordedContent = row.recorded ? 1 : 0;
        queue.append(audioAt(0), false);
        queue.append(audioAt(row.lastAudio), false);
        // Read before the empty message is appended, so that in the short rows a full buffer can
        // only come from the end marker.
        const bool before = queue.bufferFull;
        queue.append(audioAt(row.lastAudio, 0), false);
        EXPECT_EQ(queue.buffering == 0, row.full) << row.lastAudio << (row.recorded ? " recorded" : " live");
        if (row.lastAudio < 5000) {
            EXPECT_FALSE(before);
        }
    }
}

// A decompressor that needs frames before it shows one.
class NeedyDecompressor final : public VideoDecompressor {
public:
    explicit NeedyDecompressor(int32_t needed) : needed(needed) {}
    int32_t framesNeeded() override { return needed; }
    // Having exactly the needed number of frames is enough; one fewer is not.
    bool needsMoreFrames(int32_t queuedFrames) override { return queuedFrames < needed; }
    int32_t needed;
};

TEST_F(PlaybackQueueTest, MoreThan127NonH264VideoMessagesSetBufferFullWhileBuffering)
{
    NetStream* stream = playingStream(100);
    StreamPlaybackQueue& queue = stream->playback;
    // A Video object waits for its decompressor: the buffer stays buffering.
    stream->addConsumer(newTimeline(), 0, false);
    uint32_t k = 0;
    // The stamps are 10 ms apart, so the buffer time of 100 ms is reached after eleven messages.
    // What decides here is the number queued: 101 messages leave bufferFull clear and the 128th
    // sets it.
    for (; k < 128; ++k) {
        queue.append(videoAt(k * 10, k == 0 ? 1 : 2), false);
        if (k == 100) {
            EXPECT_EQ(queue.bufferFull, 0) << "101 messages are not enough";
        }
    }
    EXPECT_EQ(queue.bufferFull, 1);
    // The two fields are separate: bufferFull can be set while playback is still held in
    // buffering.
    EXPECT_EQ(queue.buffering, 1);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindVideo), 128u);
}

TEST_F(PlaybackQueueTest, H264WaitsForTheFramesTheDecoderNeedsOrAnEndOfSequence)
{
    NetStream* stream = playingStream(200);
    StreamPlaybackQueue& queue = stream->playback;
    stream->decompressor = new NeedyDecompressor(20);
    // The decoder configuration, packet type 0, does not count as a frame. The ten frames from 40
    // to 400 are what make nalUnitCount 10.
    queue.append(videoAt(0, 1, 7, 0), false);
    for (uint32_t t = 40; t <= 400; t += 40)
        queue.append(videoAt(t, t == 40 ? 1 : 2, 7, 1), false);
    EXPECT_EQ(queue.nalUnitCount, 10u);
    // The 400 ms in the queue are twice the buffer time, so it is the decoder's need for twenty
    // frames that keeps the stream buffering.
    EXPECT_EQ(queue.buffering, 1) << "ten frames of twenty";
    EXPECT_TRUE(queue.videoUnderrun());
    // An end of sequence means that no more frames will come to reach twenty, so it ends the wait
    // with the ten that are there.
    queue.append(videoAt(440, 1, 7, 2, 6), false);
    EXPECT_EQ(queue.endOfSequenceCount, 1u);
    EXPECT_EQ(queue.buffering, 0);
    EXPECT_TRUE(queue.endOfSequenceQueued());
    EXPECT_FALSE(queue.videoUnderrun());
}

TEST_F(PlaybackQueueTest, StampsThatGoBackMeasureOneNotFortyNineDays)
{
    NetStream* stream = playingStream(5000);
    StreamPlaybackQueue& queue = stream->playback;
    queue.append(audioAt(5000), false);
    // In unsigned arithmetic 100 - 5000 wraps to 4294962396 ms, nearly fifty days, which would
    // pass any buffer time. A span that runs backwards is measured as 1 instead.
    queue.append(audioAt(100), false);
    EXPECT_EQ(queue.bufferedDuration(), 1u);
    EXPECT_EQ(queue.bufferedDurationOfKind(WKMessage::kKindAudio), 1u);
    EXPECT_LT(stream->bufferLengthMs(), 5000u);
    EXPECT_EQ(queue.buffering, 1) << "Buffer.Full waits for the buffer time";
    // A wrapped duration would also lie far over this maximum and make live playback hurry, so the
    // catch-up has to use the same measure.
    stream->bufferTimeMaxMs = 6000;
    EXPECT_EQ(queue.catchUpInterval(), 0u);
    // This stamp lies 5100 ms after the head at 5000, so the span runs forward again and reaches
    // the buffer time.
    queue.append(audioAt(10100), false);
    EXPECT_EQ(queue.buffering, 0);
    EXPECT_EQ(report(stream), std::vector<std::string>{"NetStream.Buffer.Full"});
}

TEST_F(PlaybackQueueTest, MeasuresOverTheFourLists)
{
    NetStream* stream = playingStream(100000);
    StreamPlaybackQueue& queue = stream->playback;
    EXPECT_EQ(queue.bufferedDuration(), 0u);
    EXPECT_EQ(queue.bufferedDurationOfKind(WKMessage::kKindVideo), 0u);
    queue.append(audioAt(300, 10), false);
    EXPECT_EQ(queue.bufferedDuration(), 1u) << "one message measures 1";
    // The command-frame marker at time 1 is passed over.
    queue.append(videoAt(1, 5, 2, 0, 2), false);
    queue.append(videoAt(200, 1), false);
    queue.append(videoAt(900, 2), false);
    queue.append(audioAt(700, 30), false);
    // The whole queue is measured from its earliest stamp, the marker's 1, to the latest, 900,
    // which gives 899. The video list on its own starts at the frame at 200 and gives 700.
    EXPECT_EQ(queue.bufferedDuration(), 899u);
    EXPECT_EQ(queue.bufferedDurationOfKind(WKMessage::kKindVideo), 700u);
    EXPECT_EQ(queue.bufferedDurationOfKind(WKMessage::kKindAudio), 400u);
    EXPECT_EQ(queue.bufferedBytesOfKind(WKMessage::kKindAudio), 40u);
    // The marker's 2 bytes count here beside two frames of 20, and it counts as a message too:
    // three in the video list.
    EXPECT_EQ(queue.bufferedBytesOfKind(WKMessage::kKindVideo), 42u);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindVideo), 3u);
    EXPECT_EQ(queue.longestForwardList(), 3u);
    EXPECT_EQ(queue.longestBackList(), 0u);
    EXPECT_EQ(queue.backBufferDuration(), 0u);
}

// The counters against a recount of the video list after every step.
TEST_F(PlaybackQueueTest, CountersFollowAppendPopAndResetSequences)
{
    enum Op { kFrame, kEnd, kConfig, kOther, kPop, kFullReset, kPartialReset };
    // Several rows pop more often than they append, because popping an empty list must not lower
    // an unsigned counter below zero. In the second row the counts of frames and ends go from 1
    // and 1 to 1 and 1, 0 and 1, 0 and 0, and stay there on the fourth pop.
    const std::vector<std::vector<Op>> rows = {
        {kFrame, kFrame, kPop, kPop, kPop},
        {kConfig, kFrame, kEnd, kPop, kPop, kPop, kPop},
        {kFrame, kEnd, kFullReset, kPop, kFrame},
        {kFrame, kOther, kPartialReset, kPop, kPop, kEnd, kPop},
        {kPop, kPop, kEnd, kEnd, kFrame, kPop, kFullReset, kEnd, kPop},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        NetStream* stream = playingStream(100000);
        StreamPlaybackQueue& queue = stream->playback;
        uint32_t time = 0;
        for (Op op : rows[r]) {
            time += 40;
            switch (op) {
            case kFrame: queue.append(videoAt(time, 1, 7, 1), false); break;
            case kEnd: queue.append(videoAt(time, 1, 7, 2, 6), false); break;
            case kConfig: queue.append(videoAt(time, 1, 7, 0), false); break;
            case kOther: queue.append(videoAt(time, 1, 2), false); break;
            case kPop: queue.popHead(WKMessage::kKindVideo); break;
            case kFullReset: queue.reset(false, false); break;
            case kPartialReset: queue.reset(false, true); break;
            }
            uint32_t frames = 0;
            uint32_t ends = 0;
            for (WKMessage* m = queue.lists[WKMessage::kKindVideo].head; m; m = m->next) {
                // Only H.264 messages of packet type 1 with more than 3 bytes count as frames. The
                // configuration and the messages of another codec appear in neither count.
                frames += streammedia::isH264PacketType(m, 1) && m->dataSize() > 3;
                ends += streammedia::isH264PacketType(m, 2);
            }
            ASSERT_EQ(queue.nalUnitCount, frames) << "row " << r;
            ASSERT_EQ(queue.endOfSequenceCount, ends) << "row " << r;
        }
    }
}

TEST_F(PlaybackQueueTest, LiveCatchUpRunsFasterTheFurtherTheBufferIsOverItsMaximum)
{
    struct Row {
        uint32_t buffered;
        // The interval is the number of ms after which the clock gains one extra: 7000 ms over the
        // maximum gives 16, 5000 over gives 32 and 1000 over gives 64. At or under the maximum
        // there is no gain.
        uint32_t interval;
    } rows[] = {{11000, 16}, {9000, 32}, {5000, 64}, {4000, 0}, {3000, 0}};
    for (const Row& row : rows) {
        NetStream* stream = playingStream(1000);
        StreamPlaybackQueue& queue = stream->playback;
        stream->setBufferTimeMax(4000);
        ASSERT_EQ(stream->bufferTimeMaxMs, 4000u);
        queue.append(audioAt(0), false);
        queue.append(audioAt(row.buffered), false);
        if (row.buffered > 4000) {
            EXPECT_EQ(queue.catchUpInterval(), row.interval) << row.buffered;
        }
        queue.startClock(0);
        // One second of periodic work, every 4 ms.
        for (int k = 0; k < 250; ++k) {
            advance(4);
            queue.catchUp();
        }
        // The division drops the rest, since only whole ms are gained: in one second an interval
        // of 16 gives 62, 32 gives 31 and 64 gives 15. The clock then reads 1062, 1031 or 1015.
        const int32_t expected = row.interval ? 1000 / static_cast<int32_t>(row.interval) : 0;
        EXPECT_EQ(queue.clockOffset, expected) << row.buffered;
        EXPECT_EQ(queue.clockTime(), 1000u + static_cast<uint32_t>(expected)) << row.buffered;
    }
}

TEST_F(PlaybackQueueTest, ARecordedStreamTakesNoMaximumBufferTime)
{
    NetStream* stream = playingStream(1000);
    stream->playback.recordedContent = 1;
    stream->setBufferTimeMax(4000);
    EXPECT_EQ(stream->bufferTimeMaxMs, 0u);
    // Writes the field directly, past the setter that refused the value. The buffer is now 7000 ms
    // over the maximum, which would give a live stream an interval of 16, but recorded content
    // still gets none.
    stream->bufferTimeMaxMs = 4000;
    stream->playback.append(audioAt(0), false);
    stream->playback.append(audioAt(11000), false);
    EXPECT_EQ(stream->playback.catchUpInterval(), 0u);
}

TEST_F(PlaybackQueueTest, ThePlaybackClockFreezesStartsAndResumesForAudioOnly)
{
    NetStream* stream = playingStream(1000);
    StreamPlaybackQueue& queue = stream->playback;
    queue.startClock(500);
    advance(250);
    EXPECT_EQ(queue.clockTime(), 750u);
    queue.resetClock();
    EXPECT_EQ(queue.clockFrozen, 1);
    EXPECT_EQ(queue.clockTime(), 0u);
    // Audio alone, played out: the clock restarts at the seek time.
    stream->seekTimeMs = 3000;
    queue.append(audioAt(0), false);
    queue.resumeClockIfAudioOnly();
    EXPECT_EQ(queue.clockFrozen, 1) << "audio not played out yet";
    queue.audioPlayedOut = 1;
    queue.append(videoAt(10), false);
    queue.resumeClockIfAudioOnly();
    EXPECT_EQ(queue.clockFrozen, 1) << "video is queued";
    queue.popHead(WKMessage::kKindVideo);
    queue.resumeClockIfAudioOnly();
    EXPECT_EQ(queue.clockFrozen, 0);
    advance(20);
    EXPECT_EQ(queue.clockTime(), 3020u);
}

TEST_F(PlaybackQueueTest, ResetsSettleTheBufferState)
{
    NetStream* stream = playingStream(100);
    StreamPlaybackQueue& queue = stream->playback;
    queue.append(audioAt(0), false);
    queue.append(audioAt(100), false);
    report(stream);
    // Partial, mark clear, not paused: Full again; mark set: Flush.
    queue.reset(false, true);
    EXPECT_EQ(report(stream), std::vector<std::string>{"NetStream.Buffer.Full"});
    queue.reset(true, true);
    EXPECT_EQ(report(stream), std::vector<std::string>{"NetStream.Buffer.Flush"});
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindAudio), 2u) << "a partial reset keeps the messages";
    // Full: everything goes, pauseSent takes the mark, buffering again.
    queue.setPendingStepValue(77);
    queue.reset(true, false);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindAudio), 0u);
    EXPECT_EQ(queue.buffering, 1);
    EXPECT_EQ(queue.pauseSent, 1);
    EXPECT_EQ(queue.awaitKeyFrame, 1);
    EXPECT_EQ(queue.takePendingStepValue(), -1);
    EXPECT_EQ(report(stream), std::vector<std::string>{});
    queue.setPendingStepValue(12);
    EXPECT_EQ(queue.takePendingStepValue(), 12);
    EXPECT_EQ(queue.takePendingStepValue(), -1);
}

TEST_F(PlaybackQueueTest, TheActiveQueueLockIsTheOneThatHoldsTheData)
{
    NetStream* stream = playingStream(0);
    // With a buffer time of 0 and no data in the receive queue, neither queue is active, so no
    // lock is taken and there is nothing to release.
    EXPECT_EQ(stream->lockActiveQueue(), nullptr);
    stream->setBufferTime(500, false);
    CriticalSection* held = stream->lockActiveQueue();
    EXPECT_EQ(held, &stream->playback.lock());
    NetStream::unlockActiveQueue(held);
    {
        // The flag is set under the receive queue's own lock, and the block ends before
        // lockActiveQueue() takes that same lock for the caller.
        rtmpwire::SectionScope hold(stream->receiveQueue.lock());
        stream->receiveQueue.dataArrived = true;
    }
    held = stream->lockActiveQueue();
    // Data in the receive queue decides the choice even though the buffer time is still 500. The
    // caller must hand back the very section it was given, as the active queue can change between
    // two calls.
    EXPECT_EQ(held, &stream->receiveQueue.lock());
    NetStream::unlockActiveQueue(held);
}

}  // namespace
}  // namespace streamtest
