// The clips whose frame scripts only stop or loop their own timeline, played headless: an icon
// clip (S_70 as icono7: ten frames, scripts on 1 to 5) rests on frame 1 and on any frame
// gotoAndStop sends it to, and stops on a scripted frame gotoAndPlay sends it to; the
// catalogue clip (S_103, the piece's fijacionropa) rests on every frame gotoAndPlay sends it to;
// the intro text clip (S_22) plays its 125 frames once and then repeats 76 to 125.
#include "tests/application/ApplicationMovieTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace application_test {

// The icon clip's frames and the ones with a script.
constexpr int32_t kIconFrames = 10;
constexpr int32_t kLastScriptedIconFrame = 5;

class TimelineClipsTest : public ApplicationMovieTest {};

TEST_F(TimelineClipsTest, AnIconRestsOnFrameOneAndOnEveryFrameGotoAndStopShows)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    MovieClipObject* icon = clip("icono7");
    tick(5);
    EXPECT_EQ(icon->get_currentFrame(), 1);
    for (int32_t k = 1; k <= kIconFrames; ++k) {
        gotoFrame(icon, k, false);
        EXPECT_EQ(icon->get_currentFrame(), k);
        tick(4);
        EXPECT_EQ(icon->get_currentFrame(), k) << "variant " << k;
    }
    EXPECT_EQ(trace->text, "");
}

TEST_F(TimelineClipsTest, GotoAndPlayStopsOnAScriptedIconFrameAndPlaysOnToFrameOneFromTheOthers)
{
    // From a frame without a script the clip plays on, wraps to frame 1 and frame 1's script
    // stops it there; a scripted frame's script stops it at once. The icon rests on frame 1:
    // gotoAndPlay(1) enters no frame, so the clip plays on to frame 2, whose script stops it.
    for (int32_t k = 1; k <= kIconFrames; ++k) {
        SCOPED_TRACE("gotoAndPlay(" + std::to_string(k) + ")");
        TearDown();
        SetUp();
        start();
        ASSERT_FALSE(HasFatalFailure());
        MovieClipObject* icon = clip("icono7");
        gotoFrame(icon, k, true);
        std::vector<int32_t> seen{icon->get_currentFrame()};
        for (int tick = 0; tick < 2 * kIconFrames; ++tick) {
            this->tick();
            seen.push_back(icon->get_currentFrame());
        }
        std::vector<int32_t> expected{k};
        int32_t frame = k;
        // A move to the frame the clip stands on enters no frame and runs no script.
        bool stopped = k != 1 && k <= kLastScriptedIconFrame;
        while (expected.size() < seen.size()) {
            if (!stopped) {
                frame = frame == kIconFrames ? 1 : frame + 1;
                stopped = frame <= kLastScriptedIconFrame;
            }
            expected.push_back(frame);
        }
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(TimelineClipsTest, TheCatalogueRestsOnTheFrameGotoAndPlayShowsUntilTheNextCall)
{
    // The clip first rests on a frame of its own (60): each call moves it.
    const struct {
        int32_t first;
        int32_t second;
    } rows[] = {{1, 74}, {74, 120}, {120, 1}, {26, 25}};
    constexpr int32_t kRest = 60;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + " then " + std::to_string(row.second));
        TearDown();
        SetUp();
        start();
        ASSERT_FALSE(HasFatalFailure());
        MovieClipObject* pieces = catalogue();
        EXPECT_EQ(pieces->get_currentFrame(), 1);
        tick(3);
        EXPECT_EQ(pieces->get_currentFrame(), 1) << "it rests on frame 1 once created";
        gotoFrame(pieces, kRest, false);
        for (int32_t frame : {row.first, row.second}) {
            gotoFrame(pieces, frame, true);
            EXPECT_EQ(pieces->get_currentFrame(), frame);
            tick(3);
            EXPECT_EQ(pieces->get_currentFrame(), frame);
        }
        EXPECT_EQ(trace->text, "");
    }
}

TEST_F(TimelineClipsTest, TheIntroTextPlaysOnceThenEntersFrame125EveryFiftyFramesAndGoesBackTo76)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    MovieClipObject* intro = clip("intro");
    constexpr int32_t kLast = 125;
    constexpr int32_t kLoop = 76;
    // The frames the rule shows after each tick: one frame further each tick, and on the tick
    // the clip enters 125 its script sends it to 76 before the tick ends.
    int32_t frame = intro->get_currentFrame();
    ASSERT_GE(frame, 1);
    std::vector<int32_t> seen;
    std::vector<int32_t> shown;
    for (int t = 0; t < 400; ++t) {
        tick();
        seen.push_back(intro->get_currentFrame());
        frame = frame + 1 == kLast ? kLoop : frame + 1;
        shown.push_back(frame);
    }
    EXPECT_EQ(seen, shown);
    // Where the clip went from 124 to 76 it entered 125 and 76 in one tick: after the first
    // pass that happens every 49 ticks, once every fifty frames entered (76 to 125).
    std::vector<size_t> loops;
    for (size_t t = 1; t < seen.size(); ++t) {
        if (seen[t - 1] == kLast - 1 && seen[t] == kLoop)
            loops.push_back(t);
    }
    ASSERT_GE(loops.size(), 3u);
    for (size_t k = 1; k < loops.size(); ++k)
        EXPECT_EQ(loops[k] - loops[k - 1] + 1, 50u);
    EXPECT_EQ(trace->text, "");
}

}  // namespace application_test
