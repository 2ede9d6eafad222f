// A built movie of two scenes played headless on the manual clock: its
// SymbolClass tag names a MovieClip document class that counts "enterFrame"
// events with the scene and frame it stands on, adds a frame script on frame
// 2 that starts a 50 ms Timer of four ticks, and stops the clip when the
// Timer completes. The trace of 30 ticks at 30 fps is checked tick by tick
// against the player's rules: the frame loop, the broadcast after the
// timeline moved, timers after the broadcast and frame scripts last, a timer
// due at its period after its last fire.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "corescene.ids.h"

#include "player/display/node/SObject.h"
#include "tests/player/core/sceneapp/SceneHook.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/coreplayer/TextLines.h"
#include "vm/abc/AbcLoader.h"
#include "vm/core/ElapsedClock.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace scene_timer_movie_test {

constexpr int kFrames = 4;
// Scene "Intro" holds frames 0 and 1, "Play" frames 2 and 3.
constexpr int kPlaySceneStart = 2;
constexpr int kScriptFrame = 1;
constexpr int kTimerPeriodMs = 50;
constexpr int kTimerRepeats = 4;

std::vector<uint8_t> sceneMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.add(swftest::fileAttributes());
    const swftest::Scene scenes[] = {{0, "Intro"}, {kPlaySceneStart, "Play"}};
    b.add(swftest::defineSceneAndFrameLabelData(scenes, {}));
    b.add(swftest::doAbc2(0, "corescene", stub));
    const swftest::AssetEntry entries[] = {{0, "Game"}};
    b.add(swftest::symbolClass(entries));
    for (int i = 0; i < kFrames; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// What one tick left behind.
struct TickRecord {
    int64_t timeMs = 0;
    int32_t frame = -1;
    bool documentExists = false;
    std::vector<std::string> lines;
};

class SceneTimerMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    SceneTimerMovieTest() : BlockMovieTest(&tolvane::aot::corescene::kAbcInfo) {}
    void SetUp() override
    {
        BlockMovieTest::SetUp();
        tolvane::aot::corescene::counts = {};
        stub = coreplayer_test::fileBytes(ZINTH_CORESCENE_STUB);
        ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    }

    std::vector<uint8_t> stub;
};

TEST_F(SceneTimerMovieTest, ThirtyTicksTraceTheFrameLoopTheFrameScriptAndTheTimerInTickOrder)
{
    constexpr int kTicks = 30;
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), sceneMovie(stub));
    ASSERT_NE(movie, nullptr);
    // What loading printed is left out: the first frame's work ran, and
    // with it the construction of the document class.
    size_t consumed = trace->text.size();
    SObject* loadedRoot = movie->rootNode();
    const bool constructedAtLoad = loadedRoot && loadedRoot->getScriptObject();
    const int32_t loadedFrame = movie->m_currentFrame;
    std::vector<TickRecord> ticks;
    for (int tick = 0; tick < kTicks; ++tick) {
        coreplayer_test::tickOneFrame(player.get(), clock);
        TickRecord record;
        record.timeMs = getElapsedMilliseconds();
        record.frame = movie->m_currentFrame;
        SObject* root = movie->rootNode();
        record.documentExists = root && root->getScriptObject();
        const std::string text = trace->text;
        record.lines = coreplayer_test::linesOf(text.substr(consumed));
        consumed = text.size();
        ticks.push_back(record);
    }

    // The expected lines of every tick, worked out from the scenes' frame
    // ranges and the timer's period.
    const auto sceneOf = [](int32_t frame) { return frame >= kPlaySceneStart ? "Play" : "Intro"; };
    const auto sceneFrameOf = [](int32_t frame) { return frame >= kPlaySceneStart ? frame - kPlaySceneStart + 1 : frame + 1; };
    bool listening = constructedAtLoad;
    bool stopped = false;
    bool timerRunning = false;
    int64_t timerDue = 0;
    int enterFrames = 0, frameScripts = 0, timerTicks = 0, completes = 0;
    int32_t previousFrame = loadedFrame;
    int32_t stoppedFrame = -1;
    int constructedAt = constructedAtLoad ? 0 : -1;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const TickRecord& t = ticks[i];
        std::vector<std::string> want;
        // The timeline loops its four frames until the clip stops.
        if (stopped) {
            EXPECT_EQ(t.frame, stoppedFrame) << "tick " << i;
        } else if (previousFrame >= 0) {
            EXPECT_EQ(t.frame, (previousFrame + 1) % kFrames) << "tick " << i;
        }
        const bool entered = t.frame != previousFrame;
        // The broadcast reaches the document class from the tick after it
        // was constructed.
        if (listening)
            want.push_back("enterFrame " + std::to_string(++enterFrames) + " " + sceneOf(t.frame) + " " +
                           std::to_string(sceneFrameOf(t.frame)));
        // Timers run after the broadcast; each fire counts its next period
        // from the fire.
        if (timerRunning && timerDue <= t.timeMs) {
            want.push_back("timer " + std::to_string(++timerTicks));
            timerDue = t.timeMs + kTimerPeriodMs;
            if (timerTicks == kTimerRepeats) {
                want.push_back("timerComplete");
                ++completes;
                timerRunning = false;
                stopped = true;
                stoppedFrame = t.frame;
            }
        }
        // The frame script runs last, when its frame was entered.
        if (listening && entered && t.frame == kScriptFrame) {
            want.push_back("frame2 " + std::to_string(++frameScripts));
            if (frameScripts == 1) {
                timerRunning = true;
                timerDue = t.timeMs + kTimerPeriodMs;
            }
        }
        EXPECT_EQ(t.lines, want) << "tick " << i << " at " << t.timeMs << " ms, frame " << t.frame;
        if (t.documentExists && constructedAt < 0) {
            constructedAt = static_cast<int>(i);
            listening = true;
        }
        previousFrame = t.frame;
    }
    ASSERT_GE(constructedAt, 0) << trace->text;
    // The run saw every part: the loop past the frame script more than once,
    // the whole Timer, and frames after the stop.
    EXPECT_GE(frameScripts, 2);
    EXPECT_EQ(timerTicks, kTimerRepeats);
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(stopped);
    const tolvane::aot::corescene::SceneCounts& counts = tolvane::aot::corescene::counts;
    EXPECT_EQ(counts.enterFrames, enterFrames);
    EXPECT_EQ(counts.frameScripts, frameScripts);
    EXPECT_EQ(counts.timerTicks, timerTicks);
    EXPECT_EQ(counts.timerCompletes, 1);
    EXPECT_EQ(player->constructionQueueCount(), 0u);
    EXPECT_EQ(player->frameScriptQueueCount(), 0u);
}

}  // namespace scene_timer_movie_test
