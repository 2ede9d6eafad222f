// The decoding side of the playback queue: the clock led by the audio the
// mixer consumed (a reader the test sets), the wall clock after the data
// ends, late video frames dropped, data held behind earlier media, audio
// paced while silence plays, and the catch-up and timing questions.
#include "media/sound/mixer/SoundFormats.h"
#include "tests/media/streams/PlaybackFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <vector>

using namespace streamtest;

namespace {

struct ManualAudioClock final : StreamAudioClockSource {
    bool isPlaying() override { return playing; }
    uint64_t samplesConsumed() override { return consumed; }
    double msSinceLastMix() override { return sinceMix; }
    bool playing = true;
    uint64_t consumed = 0;
    double sinceMix = -1;
};

// One video frame to queue: its time stamp in ms and the FLV frame type, where 1 is a key frame, 2
// an inter frame and 3 a disposable inter frame that no other frame is decoded against.
struct Frame {
    uint32_t time;
    int type;
};

class PlaybackClockTest : public PlaybackFixture {
protected:
    // A playing stream whose queue plays (not buffering) with its clock
    // started at start ms.
    StreamPlaybackQueue& playingQueue(int32_t start = 0)
    {
        // Each call makes a new stream, so a test that loops over cases starts each one with an
        // empty queue. The buffer time must not be zero, because a queue without one hands out no
        // ordinary media.
        stream = playingStream(1000);
        StreamPlaybackQueue& queue = stream->playback;
        // The two flags are set directly because push() skips append() and with it the test that
        // would end buffering once enough media is queued.
        queue.buffering = 0;
        queue.waitForVideo = 0;
        queue.startClock(start);
        return queue;
    }
    static void push(StreamPlaybackQueue& queue, WKMessage* message)
    {
        // Links the message straight into the list of its kind. The H.264 counters and the buffer
        // state do not follow, so tests that look at those go through append() instead.
        queue.lists[message->mediaKind()].pushBack(message);
    }
    NetStream* stream = nullptr;
    // Only the address is used: it gives the queue a sound channel pointer that is not null,
    // without a real channel behind it.
    int channelToken = 0;
};

// Late disposable inter frames go; the first due key or inter frame is
// taken (later frames are decoded against it), the rest wait for the tick.
TEST_F(PlaybackClockTest, DueVideoDropsOnlyLateDisposableFrames)
{
    // The taken field is wider than a time stamp so that -1 can mean "nothing due" beside every
    // 32-bit stamp.
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        uint32_t clock;
        int64_t taken;  // -1: nothing due
        uint32_t left;
    };
    // In the third row, with the clock at 100, the disposables at 0 and 40 are late and the inter
    // frame at 80 is due as well, so both are dropped, 80 is taken and only 120 is left. In the
    // second row the frame at 0 is itself an inter frame, so the search stops there and three
    // stay.
    const Case cases[] = {
        {"three due: the first is taken, none dropped", {{0, 1}, {40, 2}, {80, 2}, {120, 2}}, 100, 0, 3},
        {"late inter frames after a key frame wait", {{0, 2}, {40, 2}, {80, 3}, {120, 2}}, 100, 0, 3},
        {"late disposables before an inter frame go", {{0, 3}, {40, 3}, {80, 2}, {120, 2}}, 100, 80, 1},
        {"the last due disposable is shown", {{0, 3}, {40, 3}, {80, 3}, {120, 1}}, 100, 80, 1},
        {"a due key frame ends the search", {{0, 1}, {40, 3}, {80, 3}, {120, 1}}, 50, 0, 3},
        {"nothing due yet", {{200, 1}, {240, 2}}, 100, -1, 2},
        {"exactly due", {{100, 1}, {140, 2}}, 100, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamPlaybackQueue& queue = playingQueue(static_cast<int32_t>(c.clock));
        for (const Frame& f : c.frames)
            push(queue, videoAt(f.time, f.type));
        WKMessage* taken = queue.nextDueMessage(WKMessage::kKindVideo);
        if (c.taken < 0) {
            EXPECT_EQ(taken, nullptr);
        } else {
            ASSERT_NE(taken, nullptr);
            EXPECT_EQ(taken->timestamp(), static_cast<uint32_t>(c.taken));
            // Taking a video frame also leaves its time stamp in pendingStepValue.
            EXPECT_EQ(queue.pendingStepValue, c.taken);
            // A message that was taken belongs to the test, which frees it; those still queued go
            // with the full reset at the end of the case.
            deleteMessage(taken);
        }
        EXPECT_EQ(queue.countOfKind(WKMessage::kKindVideo), c.left);
        stream->playback.reset(false, false);
    }
}

TEST_F(PlaybackClockTest, WallClockDrivesVideoWithoutAudioAndAFrozenClockStartsAtTheHead)
{
    StreamPlaybackQueue& queue = playingQueue();
    // Undoes the start that playingQueue() made: the clock is frozen again and has to find its
    // starting time from the queued media.
    queue.resetClock();
    for (uint32_t t = 5000; t < 5200; t += 40)
        push(queue, videoAt(t, t == 5000 ? 1 : 2));
    // The frozen clock starts at the first frame, which is due at once.
    WKMessage* first = queue.nextDueMessage(WKMessage::kKindVideo);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->timestamp(), 5000u);
    deleteMessage(first);
    // The manual clock has not moved since the first frame set it to 5000, so the frame at 5040 is
    // still 40 ms away. The advance below brings it exactly to its time, which counts as due.
    EXPECT_EQ(queue.nextDueMessage(WKMessage::kKindVideo), nullptr);
    advance(40);
    WKMessage* second = queue.nextDueMessage(WKMessage::kKindVideo);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->timestamp(), 5040u);
    deleteMessage(second);
}

TEST_F(PlaybackClockTest, AudioClockFollowsConsumedSamplesLatencyAndMixingPass)
{
    struct Case {
        const char* name;
        int32_t base;
        uint64_t consumed;
        double latency;
        double sinceMix;
        int64_t expected;
    };
    // The expected time is base + consumed / 44.1 - latency + time since the mix, rounded to whole
    // ms. The third row gives 2000 + 100 - 30 = 2070. For the rounding, 22 samples are 0.499 ms
    // and give 0, while 23 are 0.522 ms and give 1.
    const Case cases[] = {
        {"441 samples are 10 ms", 1000, 441, 0, -1, 1010},
        {"one second", 0, 44100, 0, -1, 1000},
        {"latency subtracts", 2000, 4410, 30, -1, 2070},
        {"time since the last mixing pass adds", 0, 44100, 0, 7.4, 1007},
        {"rounds to nearest", 0, 22, 0, -1, 0},
        {"rounds up past half", 0, 23, 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wall clock starts far from every audio result in the table, so an answer shows at
        // once which of the two clocks it came from.
        StreamPlaybackQueue& queue = playingQueue(123456);
        ManualAudioClock audio;
        audio.consumed = c.consumed;
        audio.sinceMix = c.sinceMix;
        queue.audioClock = &audio;
        queue.soundChannel = &channelToken;
        queue.playedAudioMark = c.base;
        queue.latencyMs = c.latency;
        EXPECT_EQ(queue.playbackClock(), c.expected);
        // A channel that stopped playing hands the clock back to the wall.
        audio.playing = false;
        EXPECT_EQ(queue.playbackClock(), 123456);
        // The stream outlives this pass of the loop but the audio clock is a local, so the queue
        // must let go of both pointers before the local ends.
        queue.audioClock = nullptr;
        queue.soundChannel = nullptr;
    }
}

TEST_F(PlaybackClockTest, AfterTheDataEndsTheClockRunsOnWallTime)
{
    StreamPlaybackQueue& queue = playingQueue();
    ManualAudioClock audio;
    audio.consumed = 44100;
    queue.audioClock = &audio;
    queue.soundChannel = &channelToken;
    queue.playedAudioMark = 0;
    EXPECT_EQ(queue.playbackClock(), 1000);
    // From here the consumed count stays at 44100, yet the time must go on from where the audio
    // left it: 1000 + 150 = 1150 after the first advance, and not the 150 that the wall clock
    // started at 0 would show.
    queue.dataComplete = 1;
    push(queue, videoAt(1100, 1));
    push(queue, videoAt(1300, 2));
    // The mixer consumes nothing more; the clock still moves.
    advance(150);
    EXPECT_EQ(queue.playbackClock(), 1150);
    WKMessage* frame = queue.nextDueMessage(WKMessage::kKindVideo);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->timestamp(), 1100u);
    deleteMessage(frame);
    advance(150);
    frame = queue.nextDueMessage(WKMessage::kKindVideo);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->timestamp(), 1300u);
    deleteMessage(frame);
    queue.audioClock = nullptr;
    queue.soundChannel = nullptr;
}

TEST_F(PlaybackClockTest, DataWaitsBehindEarlierMediaOnAFrozenClock)
{
    StreamPlaybackQueue& queue = playingQueue();
    queue.resetClock();
    push(queue, mediaMessage(18, 300, {2, 0, 1, 'x'}));
    push(queue, videoAt(200, 1));
    push(queue, videoAt(400, 2));
    // The data message at 300 must not start the clock, since the video at 200 comes before it.
    // Were the clock to start at 300, that video would be late from the beginning.
    EXPECT_EQ(queue.nextDueMessage(WKMessage::kKindData), nullptr);
    EXPECT_TRUE(queue.clockFrozen);
    // Taking this frame starts the frozen clock at 200. The data is then 100 ms away, and the
    // later video at 400 does not hold it back.
    deleteMessage(queue.nextDueMessage(WKMessage::kKindVideo));
    EXPECT_EQ(queue.nextDueMessage(WKMessage::kKindData), nullptr);
    advance(100);
    WKMessage* data = queue.nextDueMessage(WKMessage::kKindData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->timestamp(), 300u);
    deleteMessage(data);
}

TEST_F(PlaybackClockTest, BufferingHoldsMediaButShowsOnePicture)
{
    StreamPlaybackQueue& queue = playingQueue(1000);
    queue.buffering = 1;
    // With waitForVideo set, a buffering queue gives out one frame so that there is a picture to
    // show; handing it out clears the flag, and the next request gets nothing.
    queue.waitForVideo = 1;
    push(queue, videoAt(0, 1));
    push(queue, videoAt(40, 2));
    push(queue, audioAt(0));
    push(queue, audioAt(30));
    WKMessage* picture = queue.nextDueMessage(WKMessage::kKindVideo);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->timestamp(), 0u);
    deleteMessage(picture);
    EXPECT_EQ(queue.waitForVideo, 0);
    EXPECT_EQ(queue.nextDueMessage(WKMessage::kKindVideo), nullptr);
    EXPECT_EQ(queue.nextDueMessage(WKMessage::kKindAudio), nullptr);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindAudio), 2u);
    // Without a buffer time nothing but type 23 is ever due.
    queue.buffering = 0;
    // The frame at 40 is still queued and long overdue at clock 1000, so it is the zero buffer
    // time alone that holds it here.
    queue.bufferTimeMs = 0;
    EXPECT_EQ(queue.nextDueMessage(WKMessage::kKindVideo), nullptr);
}

TEST_F(PlaybackClockTest, SilencePacesAudioByWhatTheMixerHolds)
{
    struct Case {
        uint32_t handed;
        // Only whole blocks of 441 samples count: 4850 / 441 is 10 in integer division, which is
        // 100 ms, the same as for 4410. Audio stamped up to 1100 is therefore due in both cases
        // and 1101 is not.
        uint64_t consumed;
        uint32_t stamp;
        bool due;
    };
    // Clock 1000; the mixer holds (handed - consumed) / 441 * 10 ms more.
    const Case cases[] = {
        {0, 0, 1000, true},        {0, 0, 1001, false},       {4410, 0, 1100, true},
        {4410, 0, 1101, false},    {4850, 0, 1100, true},     {4850, 0, 1101, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        StreamPlaybackQueue& queue = playingQueue(1000);
        ManualAudioClock audio;
        audio.consumed = c.consumed;
        audio.playing = false;  // the wall clock gives 1000
        queue.audioClock = &audio;
        queue.soundChannel = &channelToken;
        queue.playedAudioMark = 0;
        queue.audioPlayedOut = 1;
        queue.playedAudioSamples = c.handed;
        push(queue, audioAt(c.stamp));
        WKMessage* taken = queue.nextDueMessage(WKMessage::kKindAudio);
        EXPECT_EQ(taken != nullptr, c.due);
        // In the rows where nothing is due, taken is null and the message is still in the queue,
        // so the reset below is what frees it.
        deleteMessage(taken);
        queue.audioClock = nullptr;
        queue.soundChannel = nullptr;
        queue.reset(false, false);
    }
}

TEST_F(PlaybackClockTest, KeyFrameAndVideoDueQuestions)
{
    StreamPlaybackQueue& queue = playingQueue(500);
    push(queue, videoAt(100, 2));
    push(queue, videoAt(200, 1));
    push(queue, videoAt(600, 1));
    // These two messages only serve as the frame the decoder is asking about. They are not put in
    // the queue, so the test owns them and frees them through the deleter.
    std::unique_ptr<WKMessage, void (*)(WKMessage*)> key(videoAt(200, 1), deleteMessage);
    std::unique_ptr<WKMessage, void (*)(WKMessage*)> inter(videoAt(100, 2), deleteMessage);
    // The key frame at 200 lies after the given inter frame at 100 and is due at clock 500, so the
    // answer is yes. With true as second argument the same queue answers no.
    EXPECT_TRUE(queue.isKeyFrameDue(inter.get(), false));
    // The key frame given is passed over; the one at 600 is not yet due.
    EXPECT_FALSE(queue.isKeyFrameDue(key.get(), false));
    EXPECT_FALSE(queue.isKeyFrameDue(inter.get(), true));
    EXPECT_TRUE(queue.isVideoDue(false));
    EXPECT_FALSE(queue.isVideoDue(true));
    queue.buffering = 1;
    EXPECT_FALSE(queue.isKeyFrameDue(inter.get(), false));
    EXPECT_FALSE(queue.isVideoDue(false));
    queue.buffering = 0;
    // Queued audio without a playing audio clock: the decoder does not skip.
    push(queue, audioAt(100));
    EXPECT_FALSE(queue.isKeyFrameDue(inter.get(), false));
}

TEST_F(PlaybackClockTest, TakeMessageKeepsTheH264CountsAndTheListWhole)
{
    StreamPlaybackQueue& queue = playingQueue();
    // append() is needed here because it keeps the counters: the first message is an H.264 frame
    // and raises nalUnitCount, the second has packet type 2 and raises endOfSequenceCount.
    queue.append(videoAt(0, 1, 7, 1), false);
    queue.append(videoAt(40, 2, 7, 2), false);
    const uint32_t nal = queue.nalUnitCount;
    const uint32_t ends = queue.endOfSequenceCount;
    ASSERT_GT(nal, 0u);
    ASSERT_GT(ends, 0u);
    WKMessage* first = queue.takeMessage(WKMessage::kKindVideo);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(queue.nalUnitCount, nal - 1);
    WKMessage* second = queue.takeMessage(WKMessage::kKindVideo);
    EXPECT_EQ(queue.endOfSequenceCount, ends - 1);
    // The tail has to be cleared with the last message. That message is deleted below, and a tail
    // left behind would point at freed memory.
    EXPECT_EQ(queue.lists[WKMessage::kKindVideo].tail, nullptr);
    EXPECT_EQ(queue.takeMessage(WKMessage::kKindVideo), nullptr);
    EXPECT_EQ(queue.takeMessage(7), nullptr);
    deleteMessage(first);
    deleteMessage(second);
}

}  // namespace

namespace {

TEST_F(PlaybackClockTest, StreamTimeOnlyMovesForwardDuringRecordedPlaybackButFollowsAJump)
{
    struct Step {
        int64_t ms;
        bool mayJump;  // timeMayJump set before the step
        bool recorded;
        double expected;
        bool mayJumpAfter;
    };
    // All steps run on the same stream, so each expected time also rests on the step before it.
    // The row with -1 expects 2.5 because the row above left it there, and reordering the rows
    // would change the results.
    const Step steps[] = {
        {2000, true, true, 2.0, false},    // a seek target is followed, then time settles
        {1500, false, true, 2.0, false},   // recorded playback never goes back
        {2500, false, true, 2.5, false},   // forward moves
        {-1, false, true, 2.5, false},     // -1 leaves the time
        {1000, false, false, 1.0, false},  // live content follows every value
        {400, true, true, 0.4, false},     // a new jump goes back
    };
    NetStream* s = playingStream(1000);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        s->timeMayJump = step.mayJump ? 1 : 0;
        s->playback.recordedContent = step.recorded ? 1 : 0;
        s->updateTime(step.ms, false);
        EXPECT_DOUBLE_EQ(s->streamTime, step.expected);
        EXPECT_EQ(s->timeMayJump != 0, step.mayJumpAfter);
    }
    // A pause on its way keeps the time free to jump.
    s->timeMayJump = 1;
    s->playback.pauseSent = 1;
    s->updateTime(3000, false);
    EXPECT_DOUBLE_EQ(s->streamTime, 3.0);
    EXPECT_EQ(s->timeMayJump, 1);
    // A time that is not finite is replaced by the next one.
    s->timeMayJump = 0;
    s->playback.recordedContent = 1;
    // Every ordered comparison with NaN is false, so a rule that only accepts later times could
    // stay stuck on it. The message at 4200 has to replace it although the stream is recorded and
    // may not jump.
    s->streamTime = std::numeric_limits<double>::quiet_NaN();
    WKMessage* message = videoAt(4200, 1);
    s->updateTimeFromMessage(message);
    EXPECT_DOUBLE_EQ(s->streamTime, 4.2);
    deleteMessage(message);
}

}  // namespace

namespace {

TEST_F(PlaybackClockTest, OnlyPlayableAudioFormatsReachTheSoundOutput)
{
    for (int codec = 0; codec < 16; ++codec) {
        SCOPED_TRACE(codec);
        NetStream* s = playingStream(0);
        // The codec starts at -1 so that a refused message can be told from an accepted one of
        // codec 0.
        s->audioCodecId = -1;
        s->streamTime = 0;
        const bool playable = (codec >= 0 && codec <= 6) || codec == 10 || codec == 11;
        EXPECT_EQ(isPlayableSoundFormat(codec), playable);
        // MP3-style byte layout; the codec nibble is what is judged.
        s->playAudioMessage(audioAt(1500, 32, static_cast<uint8_t>(codec << 4 | 0x2)));
        EXPECT_EQ(s->audioCodecId, playable ? codec : -1);
        EXPECT_DOUBLE_EQ(s->streamTime, playable ? 1.5 : 0.0);
    }
}

}  // namespace

namespace {

TEST_F(PlaybackClockTest, ARecordedStreamsResentAudioBehindAnEmptyMarkerGoes)
{
    struct Case {
        const char* name;
        bool recorded;
        bool tailAfterRepeat;
        uint32_t leftAfter;
        uint32_t headStamp;  // of what is left first
    };
    // The first audio message is taken in every row. In the first row the empty marker and the
    // repeat at 100 then go, which leaves 200 at the head. In the second row nothing follows the
    // repeat, so it is kept.
    const Case cases[] = {
        {"marker and repeat go", true, true, 1, 200},
        {"the last repeat stays", true, false, 1, 100},
        {"live content keeps both", false, true, 3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamPlaybackQueue& queue = playingQueue(1000);
        queue.recordedContent = c.recorded ? 1 : 0;
        push(queue, audioAt(100, 12));
        push(queue, audioAt(100, 0));
        push(queue, audioAt(100, 12));
        if (c.tailAfterRepeat)
            push(queue, audioAt(200, 12));
        WKMessage* taken = queue.nextDueMessage(WKMessage::kKindAudio);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->dataSize(), 12u);
        deleteMessage(taken);
        EXPECT_EQ(queue.countOfKind(WKMessage::kKindAudio), c.leftAfter);
        const WKMessage* head = queue.lists[WKMessage::kKindAudio].head;
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->timestamp(), c.headStamp);
        // For live content the head that is left is the empty marker itself, which shows that
        // neither it nor the repeat behind it was touched.
        if (!c.recorded) {
            EXPECT_EQ(head->dataSize(), 0u);
        }
    }
}

}  // namespace

namespace {

TEST_F(PlaybackClockTest, AHugeBacklogOfLateFramesIsDroppedInOneLinearPass)
{
    // 200000 late disposable frames of every codec nibble but H.264's
    // (whose counts the intake keeps), then an inter frame: one call drops
    // them all and answers the inter frame.
    StreamPlaybackQueue& queue = playingQueue(1 << 30);
    const uint32_t count = 200000;
    for (uint32_t k = 0; k < count; ++k)
        push(queue, videoAt(k, 3, k % 16 == 7 ? 2 : static_cast<int>(k % 16), 1, 4));
    push(queue, videoAt(count, 2, 2, 1, 4));
    // Only the one call is timed, not the building of the queue. The limit is wide for a slow
    // machine, but a search that walked the list again for each dropped frame would need about 20
    // billion steps and miss it.
    const auto start = std::chrono::steady_clock::now();
    WKMessage* taken = queue.nextDueMessage(WKMessage::kKindVideo);
    const auto spent = std::chrono::steady_clock::now() - start;
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->timestamp(), count);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindVideo), 0u);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), 3000);
    deleteMessage(taken);
}

}  // namespace
