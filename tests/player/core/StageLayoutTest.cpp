// The stage's size and layout, the quality by name, the full-screen source
// rectangle, application activation and the stream hand-over.
#include "tests/player/core/CoreTest.h"
#include "player/core/input/DisplayListFocus.h"
#include "tests/support/coreplayer/SizedStageView.h"
#include "tests/support/coreplayer/EditTextStandIn.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using coreplayer_test::InputRecordingPlayer;
using coreplayer_test::InputTree;

using SizedView = coreplayer_test::SizedStageView;

// Runs the stage tests on a recording player. The player's type shows up in the checks through two
// logs: events, read back with joined(), and trace, searched with count(). Both keep growing until
// a test clears them, so a check of what one call raised needs a clear just before that call.
class StageLayoutTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The player pointer owns the new object and input is a plain alias of it, so input is
        // valid only until player is reset again.
        player.reset(new InputRecordingPlayer(&globals, gc));
        input = static_cast<InputRecordingPlayer*>(player.get());
        input->setStageViewClient(&view);
        movie = rootWithPeriod(50);
        // The frame is in twips, 20 to the pixel: 11000 / 20 by 8000 / 20 gives the 550 x 400 that
        // the size test expects.
        movie->m_frameRect = SRECT{0, 11000, 0, 8000};
        list = input->mainDisplayList();
    }
    void TearDown() override
    {
        // The player holds a pointer to the fixture's own view, so it is taken back before the
        // base fixture tears down.
        input->setStageViewClient(nullptr);
        CoreTest::TearDown();
    }
    InputRecordingPlayer* input = nullptr;
    SizedView view;
    ScriptPlayer* movie = nullptr;
    DisplayList* list = nullptr;
};

TEST_F(StageLayoutTest, StageSizeFollowsTheViewOnlyWithoutScaling)
{
    struct Case {
        const char* name;
        int32_t apiKind;
        uint32_t scaleMode;
        int32_t viewWidth;
        int32_t viewHeight;
        int32_t width;
        int32_t height;
        const char* events;
    };
    // The rows share one display list and depend on their order: the third raises no event because
    // the second already left 800 x 600 behind. In the last row the scale mode is 0, as in the
    // first, yet the size follows the view, since only the version word differs.
    const Case cases[] = {
        {"this system's API kind, scaled: the frame size", CorePlayer::kRunningVersionWord, 0, 800, 600, 550, 400, ""},
        {"unscaled: the view's size", CorePlayer::kRunningVersionWord, 3, 800, 600, 800, 600, "resize"},
        {"unscaled, the same size again", CorePlayer::kRunningVersionWord, 3, 800, 600, 800, 600, ""},
        {"unscaled, a new size", CorePlayer::kRunningVersionWord, 3, 1024, 600, 1024, 600, "resize"},
        {"an older API kind follows the view", 668, 0, 320, 200, 320, 200, "resize"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        input->events.clear();
        input->m_versionWord = k.apiKind;
        list->stageSettings = k.scaleMode;
        view.width = k.viewWidth;
        view.height = k.viewHeight;
        input->notifyStageResize(list);
        EXPECT_EQ(list->stageWidthPixels, k.width);
        EXPECT_EQ(list->stageHeightPixels, k.height);
        EXPECT_EQ(input->joined(), k.events);
    }
    input->events.clear();
    // The version word is still 668 from the last row, so the stage still follows the view. Going
    // from 320 to 10 pixels wide would otherwise raise a resize event; the flag holds back the
    // event but not the new size.
    input->m_suppressResize = true;
    view.width = 10;
    input->notifyStageResize(list);
    EXPECT_EQ(list->stageWidthPixels, 10) << "stored";
    EXPECT_EQ(input->joined(), "") << "but suppressed";
}

TEST_F(StageLayoutTest, QualityByName)
{
    struct Case {
        const char* name;
        bool known;
        int32_t level;
        bool automatic;
        bool best;
    };
    // Names match without regard to case and only as a whole, so "HIGHER" is not taken for "high".
    // An unknown name changes nothing: the last three rows expect level 2 with best set because
    // the "bEsT" row left that state, and so they must stay behind it.
    const Case cases[] = {
        {"low", true, 0, false, false},       {"Medium", true, 1, false, false}, {"HIGH", true, 2, false, false},
        {"autolow", true, 0, true, false},    {"AutoMedium", true, 1, true, false},
        {"autohigh", true, 2, true, false},   {"bEsT", true, 2, false, true},    {"ultra", false, 2, false, true},
        {"", false, 2, false, true},          {"HIGHER", false, 2, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        input->trace.clear();
        EXPECT_EQ(input->setQualityByName(k.name), k.known);
        EXPECT_EQ(input->m_quality, k.level);
        EXPECT_EQ(input->m_autoQuality, k.automatic);
        EXPECT_EQ(input->m_bestQuality, k.best);
        // An accepted name lays the stage out once; a refused one must not lay it out at all.
        EXPECT_EQ(input->count("relayout 2"), k.known ? 1 : 0);
    }
    // The classic "_quality" writer goes the same way.
    input->setQualityProperty("LOW");
    EXPECT_EQ(input->m_quality, 0);
    EXPECT_EQ(input->getQualityName(), std::string("LOW"));
}

TEST_F(StageLayoutTest, FullScreenSourceRectangleIsCutIn64Bits)
{
    struct Case {
        const char* name;
        int64_t xmin, xmax, ymin, ymax;
        SRECT stored;
    };
    // Left and top edges stay, and a side longer than 2880 is cut at its far edge: -500 + 2880 =
    // 2380. The sum has to be made in 64 bits before it is clamped: 2147483000 + 2880 is past
    // INT32_MAX, so that edge is stored as INT32_MAX. A side of 2879, from 5 to 2884, is left
    // alone.
    const Case cases[] = {
        {"4000 pixels wide", 0, 4000, 0, 100, {0, 2880, 0, 100}},
        {"4000 high", 10, 20, -500, 3500, {10, 20, -500, 2380}},
        {"near the top of the range", 2147483000, 2147483000LL + 4000, 0, 10, {2147483000, INT32_MAX, 0, 10}},
        {"both edges beyond the range", 3000000000LL, 3000004000LL, INT64_MIN, INT64_MIN + 10,
         {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
        {"narrow stays", 5, 2884, 7, 9, {5, 2884, 7, 9}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        input->trace.clear();
        input->setFullScreenSourceRect(k.xmin, k.xmax, k.ymin, k.ymax);
        EXPECT_EQ(input->m_fullScreenSourceRect, k.stored);
        EXPECT_EQ(input->count("relayout 2"), 0) << "not in full screen";
    }
    view.fullScreen = true;
    // The last row left {5, 2884, 7, 9} stored, so this rectangle counts as a change. The trace is
    // not cleared between the next two calls, so the count staying at 1 shows that the repeat
    // added nothing.
    input->setFullScreenSourceRect(0, 100, 0, 100);
    EXPECT_EQ(input->count("relayout 2"), 1) << "a change in full screen re-lays out";
    input->setFullScreenSourceRect(0, 100, 0, 100);
    EXPECT_EQ(input->count("relayout 2"), 1) << "the same rectangle does not";
}

TEST_F(StageLayoutTest, DeactivationClearsFocusAndRaisesDeactivateOnce)
{
    InputTree tree(input, gc);
    SObject* a = tree.add(nullptr, SCharacter::kButton, "A", {0, 10, 0, 10});
    input->vmCore = true;
    input->setFocus(a);
    // Drops whatever setFocus recorded, so that the next check sees the deactivation's events
    // alone.
    input->events.clear();
    input->setApplicationActive(0);
    // The order matters: the deactivate event comes before the focused object's focusOut.
    EXPECT_EQ(input->joined(), "deactivate, focusOut A");
    EXPECT_FALSE(input->m_active);
    EXPECT_EQ(list->focusNode.value(), nullptr);
    EXPECT_EQ(input->focusRecord(list)->savedFocusNode.value(), a) << "the focus is saved";
    input->events.clear();
    input->setApplicationActive(1);
    // The exact match also shows that activation raises no focus event for the saved node.
    EXPECT_EQ(input->joined(), "activate");
    EXPECT_TRUE(input->m_active);
}

TEST_F(StageLayoutTest, StreamsHandOverUnlessQuitting)
{
    CorePlayer::StreamHandOver classic;
    classic.flags = CorePlayer::kStreamClassicTarget;
    CorePlayer::StreamHandOver movieStream;
    movieStream.loadsMovie = true;
    movieStream.movie = movie;
    const uint8_t bytes[3] = {1, 2, 3};
    input->deliverStreamData(&classic, bytes, 3);
    // One delivery counts as one event, whatever its number of bytes.
    EXPECT_EQ(classic.dataEvents, 1);
    // The result tells a movie stream (true) from another (false), not success from failure: both
    // are marked done.
    EXPECT_FALSE(input->onStreamFinished(&classic));
    EXPECT_TRUE(classic.done);
    EXPECT_TRUE(input->onStreamFinished(&movieStream));
    EXPECT_TRUE(movieStream.done);
    input->setQuitRequested(true);
    CorePlayer::StreamHandOver late;
    input->deliverStreamData(&late, bytes, 3);
    EXPECT_EQ(late.dataEvents, 0);
    // A classic stream gives false as well, so it is the untouched done flag below that shows the
    // quitting player ignored this one.
    EXPECT_FALSE(input->onStreamFinished(&late));
    EXPECT_FALSE(late.done);
    input->setQuitRequested(false);
}

}  // namespace

namespace {

TEST_F(StageLayoutTest, AFinishedMovieStreamGivesTheMovieItsUrlAndCompletesItsLoad)
{
    // Movies of their own, with data of a header and an end tag (version 10).
    const uint8_t file[] = {'F', 'W', 'S', 10, 21, 0, 0, 0, 0x00, 0, 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* what;
        const char* ownUrl;
        const char* requestUrl;
        const char* expected;
    } cases[] = {
        {"a movie without a URL takes the request's", nullptr, "http://127.0.0.1/app.swf", "http://127.0.0.1/app.swf"},
        {"a movie with a URL keeps it", "http://127.0.0.1/own.swf", "http://127.0.0.1/app.swf",
         "http://127.0.0.1/own.swf"},
        {"no request URL leaves none", nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh movie for each row, because a URL or a completed load left by an earlier row
        // would decide the result.
        auto* loaded = new (gc) ScriptPlayer(player.get());
        if (c.ownUrl)
            loaded->m_url.set(c.ownUrl, nullptr, false);
        // The whole file goes straight into the movie before the stream is reported finished, so
        // that report has a fully delivered movie to complete.
        loaded->pushData(file, static_cast<int32_t>(sizeof file));
        CorePlayer::StreamHandOver stream;
        stream.loadsMovie = true;
        stream.movie = loaded;
        stream.url = c.requestUrl;
        EXPECT_TRUE(input->onStreamFinished(&stream));
        EXPECT_TRUE(stream.done);
        // EXPECT_STREQ tells a null pointer from "", so the last row also requires url() to give
        // an empty string, not null, when neither side has a URL.
        EXPECT_STREQ(loaded->m_url.url(), c.expected);
        EXPECT_EQ(loaded->m_loadComplete, 1) << "the load completed";
    }
}

}  // namespace
