// Frame steps: the target a step by n frames finds in the back buffer and
// the queue, the held type-23 messages a step releases, and the native
// step's edge counts.
#include "tests/media/streams/SeekFixture.h"

#include "render/software/VideoDecompressor.h"

#include <climits>

namespace streamtest {
namespace {

using FrameStepTest = SeekFixture;

// Backward steps count from the current frame, which is itself in the back buffer: from 80 over 0,
// 40, 80, one back is 40, two back is 0 and three finds nothing. Without video the audio stamps
// are counted instead, and one back gives the newest of them.
TEST_F(FrameStepTest, TheStepTargetInTheBackBufferAndTheQueue)
{
    // A marker that no row's calculation yields. It is written before each step, so finding it
    // afterwards shows that the step left the target time alone.
    constexpr int32_t kUnchanged = 12345;
    struct Row {
        const char* name;
        int codec;                  // 0: no video
        std::vector<uint32_t> back; // played stamps (video, or audio without video)
        std::vector<uint32_t> ahead;
        // Time of the frame on show; -1 means that none was shown yet.
        int32_t current;
        int64_t frames;
        uint32_t target;
        // One forward with video gives the current time plus 3, as in 40 to 43, or 0 before any
        // frame. Over H.264 a longer forward step to 160 gives 195, 5 ms before the following
        // frame at 200. A backward step gives the target less 5 but not below 0: 44 gives 39 and 4
        // gives 0.
        int32_t stepTargetTime;
    } rows[] = {
        {"three forward over Sorenson", 2, {0, 40, 80}, {120, 160, 200, 240}, 80, 3, 200, kUnchanged},
        {"one back over Sorenson", 2, {0, 40, 80}, {120}, 80, -1, 40, kUnchanged},
        {"two back over Sorenson", 2, {0, 40, 80}, {120}, 80, -2, 0, kUnchanged},
        {"too far back", 2, {0, 40, 80}, {120}, 80, -3, StreamPlaybackQueue::kNone, kUnchanged},
        {"too far forward", 2, {0}, {40, 80}, 0, 4, StreamPlaybackQueue::kNone, kUnchanged},
        {"one forward", 2, {0, 40}, {80, 120}, 40, 1, 80, 43},
        {"one forward before any frame was shown", 2, {}, {80, 120}, -1, 1, 80, 0},
        {"nothing back at all", 0, {}, {}, 80, -1, StreamPlaybackQueue::kNone, kUnchanged},
        {"back audio only", 0, {100, 200}, {}, 80, -1, 200, kUnchanged},
        {"forward audio only: the head", 0, {}, {300, 400, 500}, 80, 1, 300, kUnchanged},
        {"forward audio only: the third", 0, {}, {300, 400, 500}, 80, 3, 500, kUnchanged},
        {"forward audio only: too far", 0, {}, {300, 400}, 80, 3, StreamPlaybackQueue::kNone, kUnchanged},
        {"two forward over H.264", 7, {0, 40, 80}, {120, 160, 200}, 80, 2, 160, 195},
        {"two back over H.264", 7, {0, 40, 80}, {120}, 80, -2, 0, 0},
        {"two back over H.264 to 4 ms", 7, {4, 44, 84}, {124}, 84, -2, 4, 0},
        {"one back over H.264 to 44 ms", 7, {4, 44, 84}, {124}, 84, -1, 44, 39},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream(1000);
        StreamPlaybackQueue& queue = stream->playback;
        for (uint32_t stamp : row.back) {
            WKMessage* m = row.codec == 0 ? audioAt(stamp)
                           : row.codec == 7 ? h264At(stamp, stamp == row.back.front() ? 1 : 2, 1)
                                            : videoAt(stamp, stamp == row.back.front() ? 1 : 2, row.codec);
            queue.addToBackBuffer(m, false);
            // The test still owns a message after adding it to the back buffer and deletes it
            // here; those appended to the queue below are left to the queue.
            deleteMessage(m);
        }
        // The frames ahead are all built with a 2, unlike the first played frame with its 1, so
        // the test ends the wait for a key frame itself.
        queue.awaitKeyFrame = 0;
        for (uint32_t stamp : row.ahead) {
            queue.append(row.codec == 0 ? audioAt(stamp) : row.codec == 7 ? h264At(stamp, 2, 1) : videoAt(stamp, 2, row.codec),
                         false);
        }
        queue.currentVideoTime = row.current;
        queue.stepTargetTime = kUnchanged;
        EXPECT_EQ(queue.stepTarget(row.frames), row.target) << row.name;
        EXPECT_EQ(queue.stepTargetTime, row.stepTargetTime) << row.name;
    }
}

// A step by n puts only the nth held message in the list. Those before it leave the held list
// without being queued: with 0 and 40 held, two frames leave 40 queued and nothing held.
TEST_F(FrameStepTest, HeldMessagesAreReleasedFrameByFrame)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> held;
        int64_t frames;
        // Stepping by 2 with one message held empties the held list and queues nothing.
        std::vector<uint32_t> queued;  // type-23 list after the step
        std::vector<uint32_t> stillHeld;
    } rows[] = {
        {"one of two at 0 and 40", {0, 40}, 1, {0}, {40}},
        {"two of two at 0 and 40", {0, 40}, 2, {40}, {}},
        {"one of two at 4 and 40", {4, 40}, 1, {4}, {40}},
        {"two of three at 1000, 1040 and 1080", {1000, 1040, 1080}, 2, {1040}, {1080}},
        {"more than are held", {1000}, 2, {}, {}},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream(1000);
        StreamPlaybackQueue& queue = stream->playback;
        for (uint32_t stamp : row.held)
            queue.pendingCommands.pushBack(mediaMessage(WKMessage::kTypeOwnRule, stamp, {1, 2, 3}));
        queue.infoFramesDropped = 1;
        stream->step(row.frames, nullptr, 0);
        EXPECT_EQ(stampsOf(queue.lists[WKMessage::kKindOwnRule]), row.queued) << row.name;
        EXPECT_EQ(stampsOf(queue.pendingCommands), row.stillHeld) << row.name;
        EXPECT_EQ(queue.stepNotifyPending, 0) << row.name;
    }
}

// Counts arrive as a script number and act as 32-bit signed values: 4294967295 steps one back,
// from 1200 to 1160. A count that reaches past the frames on either side must leave the queue as
// it was.
TEST_F(FrameStepTest, NativeStepsMoveByExactFramesAndEdgeCountsChangeNothing)
{
    struct Row {
        const char* name;
        double count;
        bool moves;
        // Not read in rows that do not move.
        uint32_t target;
    } rows[] = {
        {"no frames", 0, false, 0},
        {"-2^31", -2147483648.0, false, 0},
        {"-2^31 + 1", -2147483647.0, false, 0},
        {"2^31 - 1", 2147483647.0, false, 0},
        {"2^32 - 1 (one back)", 4294967295.0, true, 1160},
        {"ten back", -10, true, 800},
        {"ten forward", 10, true, 1600},
        // 20 frames queued after 1200: a step needs a list holding all of them.
        {"every queued frame", 20, true, 2000},
        {"one more than queued", 21, false, 0},
    };
    for (const Row& row : rows) {
        ScriptObject* object = nullptr;
        NetStream* stream = constructedSeekingStream(1000, &object);
        StreamPlaybackQueue& queue = stream->playback;
        queue.append(videoAt(0, 1), false);
        for (uint32_t t = 40; t <= 2000; t += 40)
            queue.append(videoAt(t, t % 400 == 0 ? 1 : 2), false);
        // 31 frames at 40 ms run from 0 to 1200. That leaves 1240 to 2000, exactly 20 frames,
        // which is why 20 forward moves and 21 does not.
        playVideo(stream, 31);  // up to 1200
        const std::vector<std::string> before = describeList(queue.lists[WKMessage::kKindVideo]);
        // Drops the codes raised while playing, so that the search below can find only the step's
        // own notice.
        codes.clear();
        call(object, NetStream::kStep, {str("step"), ScriptAtom::null(), ScriptAtom::null(), number(row.count)});
        // Taken before the clock moves and the status is reported, so it holds what the step
        // itself sent.
        const std::vector<std::vector<std::string>> sent = sentCommands(stream);
        // The notice is not expected straight from the call: the clock passes the report window
        // first, then the status is reported.
        advance(StreamPlaybackQueue::kReportWindowMs);
        queue.reportStatus(stream);
        const bool notified = std::find(codes.begin(), codes.end(), "NetStream.Step.Notify") != codes.end();
        EXPECT_EQ(notified, row.moves) << row.name << ::testing::PrintToString(codes);
        if (!row.moves) {
            EXPECT_EQ(describeList(queue.lists[WKMessage::kKindVideo]), before) << row.name;
            EXPECT_TRUE(sent.empty()) << row.name;
            continue;
        }
        EXPECT_EQ(stream->seekTimeMs, row.target) << row.name;
        // The frame stepped to is the one the client-side seek shows last.
        const std::vector<std::string> video = describeList(queue.lists[WKMessage::kKindVideo]);
        const std::string at = "@" + std::to_string(row.target);
        EXPECT_EQ(video.front(), "cmd2" + at) << row.name;
        const auto end = std::find(video.begin(), video.end(), "cmd3" + at);
        // Must stop the test on failure, since the checks below look at the entry just before this
        // one.
        ASSERT_NE(end, video.end()) << row.name << ::testing::PrintToString(video);
        // The length is compared first because the subtraction is unsigned and would wrap for an
        // entry shorter than the suffix. The entry must be video and end in the target time.
        EXPECT_TRUE((end - 1)->size() > at.size() && (end - 1)->substr((end - 1)->size() - at.size()) == at &&
                    (end - 1)->front() == 'v')
            << row.name << " " << *(end - 1);
        // Then, forward with less than the buffer time queued, "startTransmit".
        ASSERT_GE(sent.size(), 1u) << row.name;
        EXPECT_EQ(sent[0], (std::vector<std::string>{"seekRaw", "0", "null", "null", std::to_string(row.target)}))
            << row.name;
    }
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

// A surface that decodes by itself: it answers the next frame's time and
// records what the stream tells it.
class RecordingSurface final : public VideoHardwareSurface {
public:
    const char* name() const override { return "recording"; }
    // Ignores the time it is given and answers whatever the test set; -1 stands for no known next
    // frame.
    int32_t nextFrameTime(int32_t) override { return nextTime; }
    void noteStep(int32_t value) override { steps.push_back(value); }
    void setSeekState(int32_t state, int32_t previous) override { seekStates.emplace_back(state, previous); }
    int32_t nextTime = -1;
    std::vector<int32_t> steps;
    std::vector<std::pair<int32_t, int32_t>> seekStates;
};

using HardwareSurfaceStepTest = SeekFixture;

// The surface is attached to a live stream and its records show which calls reach it. Its answer
// changes only the step's target time, not which queued frame is the target.
TEST_F(HardwareSurfaceStepTest, ASurfaceHearsSeekStatesAndStepsAndGivesTheNextFrameTime)
{
    NetStream* stream = seekingStream(1000);
    StreamPlaybackQueue& queue = stream->playback;
    auto* decompressor = new VideoDecompressor();
    // This reference belongs to the test and is given back at the end.
    decompressor->addRef();
    auto* surface = new RecordingSurface();
    decompressor->hardwareSurface = surface;
    stream->decompressor = decompressor;

    // Four calls leave three records, because repeating a state tells the surface nothing. The
    // last call asks for an active seek while a step to 400 is pending, and the surface hears 0
    // instead of 1.
    stream->setClientSeekActive(1);
    stream->setClientSeekActive(1);
    queue.stepTargetTime = 400;
    stream->setClientSeekActive(0);
    stream->setClientSeekActive(1);
    EXPECT_EQ(surface->seekStates, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 1}, {0, 0}}))
        << "a pending step keeps the surface showing";
    // Set directly and not through the setter, so the surface hears nothing more.
    stream->clientSeekActive = 0;

    for (uint32_t t : {0u, 40u, 80u}) {
        WKMessage* m = h264At(t, t == 0 ? 1 : 2, 1);
        queue.addToBackBuffer(m, false);
        deleteMessage(m);
    }
    queue.awaitKeyFrame = 0;
    queue.append(h264At(120, 2, 1), false);
    queue.append(h264At(160, 2, 1), false);
    queue.currentVideoTime = 80;
    // The surface's answer replaces the usual current time plus 3: 1000 - 5 = 995. With -1 the
    // step falls back to 80 + 3 = 83.
    surface->nextTime = 1000;
    EXPECT_EQ(queue.stepTarget(1), 120u);
    EXPECT_EQ(queue.stepTargetTime, 995);
    surface->nextTime = -1;
    EXPECT_EQ(queue.stepTarget(1), 120u);
    EXPECT_EQ(queue.stepTargetTime, 83);
    // Backward over H.264 the surface is told of the step, and the answer is
    // the time of the frame to show less 5 ms.
    EXPECT_EQ(queue.stepTarget(-1), 35u);
    // A single entry, so the two forward steps before it were not announced. The step back is
    // noted as 1 and not as -1, and its answer of 35 is the frame at 40 less 5.
    EXPECT_EQ(surface->steps, std::vector<int32_t>{1});

    // Detached before the release, so the stream is not left pointing at a decompressor that the
    // test has given up.
    stream->decompressor = nullptr;
    decompressor->release();
}

}  // namespace
}  // namespace streamtest
