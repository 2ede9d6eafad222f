// The clips whose frame scripts only stop or loop their own timeline, played headless: an icon
// clip (S_70 as icono7: ten frames, scripts on 1 to 5) rests on frame 1 and on any frame
// gotoAndStop sends it to, and stops on a scripted frame gotoAndPlay sends it to; the
// catalogue clip (S_103, the piece's fijacionropa) rests on every frame gotoAndPlay sends it to;
// the intro text clip (S_22) plays its 125 frames once and then repeats 76 to 125.
#include "tests/application/ApplicationMovieTest.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/objects/ClassClosure.h"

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
    // The frames expected after each tick: one frame further each tick, and on the tick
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

// An icon clip made by script (new S_70, added to the main timeline) plays with the player's
// timelines as a placed one does: sent to a frame without a script it plays on, wraps and
// its frame-1 script stops it there; it leaves the play with its node.
TEST_F(TimelineClipsTest, AnIconMadeByScriptPlaysOnAndStopsOnItsScriptedFrame)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    MovieClipObject* made = nullptr;
    const Raised raised = run([&] {
        auto* toplevel = tolvane::PlayerToplevel::of(document->toplevel());
        const tolvane::Multiname name = toplevel->parseQualifiedName(core->internConstantCString("cosvela_qdx.S_70"));
        tolvane::ScriptObject* global = toplevel->findDefinitionInDomain(movie->m_domainEnv, name);
        ASSERT_NE(global, nullptr);
        const Atom cls = toplevel->getProperty(global->toAtom(), &name, global->vtable);
        ASSERT_TRUE(tolvane::isObjectAtom(cls));
        Atom args[1] = {cls};
        const Atom instance = tolvane::atomToObject(cls)->construct(0, args);
        made = dynamic_cast<MovieClipObject*>(tolvane::atomToObject(instance));
        ASSERT_NE(made, nullptr);
        document->addChild(made);
    });
    ASSERT_FALSE(raised.raised) << raised.text;
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->timeline(), nullptr);
    EXPECT_EQ(made->get_currentFrame(), 1);
    gotoFrame(made, 7, true);
    std::vector<int32_t> seen;
    for (int t = 0; t < 6; ++t) {
        tick();
        seen.push_back(made->get_currentFrame());
    }
    // A clip made by script holds its frame for the first tick after it is made.
    EXPECT_EQ(seen, (std::vector<int32_t>{7, 8, 9, 10, 1, 1}));
    EXPECT_EQ(trace->text, "");
}

}  // namespace application_test
