// The player's view operations that go to the client: every forwarding
// operation asks the client the same question with the same arguments and
// answers its answer; the root movie's first frame reaches the client once;
// the client's own state (alive, view, the legacy text input told from the
// content version, the held object released with it); a drawing target that
// does not keep its pixels is drawn whole; the renderer profile records the
// screen update; the focused script object and text field of the view.
#include "player/core/CorePlayer.h"
#include "player/core/globals/Profiler.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/EditTextMovie.h"
#include "tests/support/coreplayer/SizedStageView.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "vm/gc/RCObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace view_operations_test {

// Records every forwarded question as a line, and answers values no default
// gives, so that a forwarding that answers its own default shows.
class RecordingClient : public coreplayer::StageViewClient {
public:
    using StageViewClient::StageViewClient;

    // The size and window questions answer fixed values without calling note(). Should the player
    // ask for a size in the middle of a test, no extra line lands in asked, and the exact
    // comparisons of that list still hold.
    void contentSize(int32_t* w, int32_t* h) const override { *w = *h = 0; }
    bool windowSize(int32_t*, int32_t*) const override { return false; }
    void screenPixelSize(int32_t* w, int32_t* h) const override { *w = *h = 0; }
    int32_t orientationClass() const override { return 0; }
    void resizeWindow(int32_t, int32_t, bool) override {}

    // The comma operator runs note() first and then yields the value on its right, so one return
    // statement both records the question and answers it.
    bool isCursorSupported() const override { return note("isCursorSupported"), true; }
    bool isIMEEnabled() const override { return note("isIMEEnabled"), false; }
    // The integer answers run from 11 to 16, a different one for each operation that returns a
    // number. If two forwardings were crossed, the answer would give it away even where the
    // arguments agree.
    int32_t setIMEEnabled(bool on) override { return note("setIMEEnabled " + std::to_string(on)), 11; }
    const char* getIMEConversionMode() const override { return note("getIMEConversionMode"), "KOREAN"; }
    int32_t setIMEConversionMode(const char* mode, int32_t value) override
    {
        return note(std::string("setIMEConversionMode ") + mode + " " + std::to_string(value)), 12;
    }
    int32_t setLegacyTextInput(bool legacy) override { return note("setLegacyTextInput " + std::to_string(legacy)), 13; }
    bool isIMEComposing(const void* client) const override
    {
        // The pointer is recorded only as present or absent. Its address differs from run to run,
        // so it could not appear in an expected line.
        return note(std::string("isIMEComposing ") + (client ? "client" : "none")), false;
    }
    bool isIMECompositionPending() const override { return note("isIMECompositionPending"), true; }
    int32_t setCompositionString(const char* text) override { return note(std::string("setCompositionString ") + text), 14; }
    int32_t doConversion(int32_t mode, void* record) override
    {
        return note("doConversion " + std::to_string(mode) + (record ? " record" : "")), 15;
    }
    void focusEditText(bool gained) override { note("focusEditText " + std::to_string(gained)); }
    void editTextBoundsChanged(const SRECT& b) override
    {
        // The order xmin, xmax, ymin, ymax is also the order in which the tests fill an SRECT:
        // SRECT{1, 2, 3, 4} is recorded as "editTextBoundsChanged 1 2 3 4".
        note("editTextBoundsChanged " + std::to_string(b.xmin) + " " + std::to_string(b.xmax) + " " +
             std::to_string(b.ymin) + " " + std::to_string(b.ymax));
    }
    void editTextSelectionChanged(bool changed) override { note("editTextSelectionChanged " + std::to_string(changed)); }
    bool showSoftKeyboard(bool show) override { return note("showSoftKeyboard " + std::to_string(show)), true; }
    bool isFullScreen() const override { return note("isFullScreen"), fullScreen; }
    void setFullScreen(bool on, bool interactive) override
    {
        note("setFullScreen " + std::to_string(on) + " " + std::to_string(interactive));
    }
    bool isFullScreenInteractive() const override { return note("isFullScreenInteractive"), true; }
    std::string orientation() const override { return note("orientation"), "rotatedLeft"; }
    void setOrientation(const std::string& o) override { note("setOrientation " + o); }
    void setAspectRatio(const std::string& a) override { note("setAspectRatio " + a); }
    std::string deviceOrientation() const override { return note("deviceOrientation"), "upsideDown"; }
    bool autoOrients() const override { return note("autoOrients"), true; }
    void setAutoOrients(bool value) override { note("setAutoOrients " + std::to_string(value)); }
    std::vector<std::string> supportedOrientations() const override
    {
        note("supportedOrientations");
        return {"default", "upsideDown"};
    }
    void getScaledContentSize(SRECT* rect) const override
    {
        // This rectangle differs from the one getContentSize() gives (7 by 5 against 9 by 6), so a
        // player operation that asked the wrong one of the two would fail on its answer as well as
        // on its line.
        note("getScaledContentSize");
        *rect = SRECT{0, 7, 0, 5};
    }
    void getContentSize(SRECT* rect) const override
    {
        note("getContentSize");
        *rect = SRECT{0, 9, 0, 6};
    }
    int32_t rootMovieLoaded(ScriptPlayer* movie, ScriptPlayer* root) override
    {
        // The line grows with what was passed: two null pointers give "rootMovieLoaded", a movie
        // that is its own root gives "rootMovieLoaded movie root". The null test on movie comes
        // before the comparison, otherwise two nulls would be recorded as " root".
        note(std::string("rootMovieLoaded") + (movie ? " movie" : "") + (movie && movie == root ? " root" : ""));
        // The pointer is kept even when it is null, so the length of loaded counts the calls and
        // not the movies.
        loaded.push_back(movie);
        return 16;
    }

    // Most of the questions are const members, so note() has to be const too, and asked is mutable
    // for that reason.
    void note(const std::string& line) const { asked.push_back(line); }

    bool fullScreen = false;
    mutable std::vector<std::string> asked;
    std::vector<ScriptPlayer*> loaded;
};

// Each test starts with a RecordingClient attached to the player and built on the main display
// list's view. That view is what the player operations are called with and what the client's own
// methods work from.
class ViewOperationsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        list = player->mainDisplayList();
        ASSERT_NE(list, nullptr);
        view = list->asView();
        client = std::make_unique<RecordingClient>(view);
        player->setStageViewClient(client.get());
    }
    void TearDown() override
    {
        // The order matters: the display context goes while the client is still attached, then the
        // player lets go of the client, and only then is the client destroyed. The player
        // therefore never holds a pointer to a destroyed client, not even during the base class's
        // teardown.
        player->releaseDisplayContext(view);
        player->setStageViewClient(nullptr);
        client.reset();
        CoreTest::TearDown();
    }

    DisplayList* list = nullptr;
    coreplayer::View* view = nullptr;
    std::unique_ptr<RecordingClient> client;
};

// Table driven: a row names the line the client must record, the player call that should cause it
// and the answer as text. Operations without a result return an empty string after the comma, so
// they fit the same signature. A new forwarding operation needs a row here and an override in
// RecordingClient that calls note().
TEST_F(ViewOperationsTest, EveryForwardingOperationAsksTheClientAndAnswersItsAnswer)
{
    struct Row {
        const char* asked;
        std::function<std::string(CorePlayer&, coreplayer::View*)> call;
        std::string answer;
    };
    // Only the address of marker is used, as a non-null pointer for the operations that take an
    // untyped client or record.
    int marker = 0;
    // Answers are spelled "true" and "false", while boolean arguments in the recorded lines come
    // from std::to_string and read 1 and 0. "setFullScreen 1 0" is thus on = true, interactive =
    // false.
    const auto text = [](bool b) { return std::string(b ? "true" : "false"); };
    const auto rect = [](const SRECT& r) {
        return std::to_string(r.xmin) + " " + std::to_string(r.xmax) + " " + std::to_string(r.ymin) + " " +
               std::to_string(r.ymax);
    };
    const Row rows[] = {
        {"isCursorSupported", [&](CorePlayer& p, auto v) { return text(p.isCursorSupported(v)); }, "true"},
        {"isIMEEnabled", [&](CorePlayer& p, auto v) { return text(p.isIMEEnabled(v)); }, "false"},
        {"setIMEEnabled 1", [](CorePlayer& p, auto v) { return std::to_string(p.setIMEEnabled(v, true)); }, "11"},
        {"getIMEConversionMode", [](CorePlayer& p, auto v) { return std::string(p.getIMEConversionMode(v)); }, "KOREAN"},
        {"setIMEConversionMode ALPHANUMERIC_FULL 3",
         [](CorePlayer& p, auto v) { return std::to_string(p.setIMEConversionMode(v, "ALPHANUMERIC_FULL", 3)); }, "12"},
        {"setLegacyTextInput 1", [](CorePlayer& p, auto v) { return std::to_string(p.setLegacyTextInput(v, true)); }, "13"},
        {"isIMEComposing client", [&](CorePlayer& p, auto v) { return text(p.isIMEComposing(v, &marker)); }, "false"},
        {"isIMECompositionPending", [&](CorePlayer& p, auto v) { return text(p.isIMECompositionPending(v)); }, "true"},
        {"setCompositionString ka", [](CorePlayer& p, auto v) { return std::to_string(p.setCompositionString(v, "ka")); }, "14"},
        {"doConversion 2 record", [&](CorePlayer& p, auto v) { return std::to_string(p.doConversion(v, 2, &marker)); }, "15"},
        {"focusEditText 1", [](CorePlayer& p, auto v) { return p.focusEditText(v, true), std::string(); }, ""},
        {"editTextBoundsChanged 1 2 3 4",
         [](CorePlayer& p, auto v) { return p.editTextBoundsChanged(v, SRECT{1, 2, 3, 4}), std::string(); }, ""},
        {"editTextSelectionChanged 0",
         [](CorePlayer& p, auto v) { return p.editTextSelectionChanged(v, false), std::string(); }, ""},
        {"showSoftKeyboard 1", [&](CorePlayer& p, auto v) { return text(p.requestSoftKeyboard(v, true)); }, "true"},
        {"isFullScreen", [&](CorePlayer& p, auto v) { return text(p.isFullScreen(v)); }, "false"},
        {"setFullScreen 1 0", [](CorePlayer& p, auto v) { return p.setFullScreen(v, true, false), std::string(); }, ""},
        {"isFullScreenInteractive", [&](CorePlayer& p, auto v) { return text(p.isFullScreenInteractive(v)); }, "true"},
        {"orientation", [](CorePlayer& p, auto v) { return p.getOrientation(v); }, "rotatedLeft"},
        {"setOrientation rotatedRight",
         [](CorePlayer& p, auto v) { return p.setOrientation(v, "rotatedRight"), std::string(); }, ""},
        {"setAspectRatio landscape", [](CorePlayer& p, auto v) { return p.setAspectRatio(v, "landscape"), std::string(); }, ""},
        {"deviceOrientation", [](CorePlayer& p, auto v) { return p.getDeviceOrientation(v); }, "upsideDown"},
        {"autoOrients", [&](CorePlayer& p, auto v) { return text(p.getAutoOrients(v)); }, "true"},
        {"setAutoOrients 0", [](CorePlayer& p, auto v) { return p.setAutoOrients(v, false), std::string(); }, ""},
        {"supportedOrientations",
         [](CorePlayer& p, auto v) {
             std::string out;
             // Every name is followed by a separator, so the joined text checks the number of
             // names and their order too.
             for (const std::string& name : p.getSupportedOrientations(v))
                 out += name + ";";
             return out;
         },
         "default;upsideDown;"},
        {"getScaledContentSize",
         [&](CorePlayer& p, auto v) {
             // The rectangle starts as zeros, so an operation that did not fill it would answer "0
             // 0 0 0" and fail.
             SRECT r{};
             p.getScaledContentSize(v, &r);
             return rect(r);
         },
         "0 7 0 5"},
        {"getContentSize",
         [&](CorePlayer& p, auto v) {
             SRECT r{};
             p.getContentSize(v, &r);
             return rect(r);
         },
         "0 9 0 6"},
        {"rootMovieLoaded", [](CorePlayer& p, auto v) { return std::to_string(p.loadContent(v, nullptr, nullptr)); }, "16"},
    };
    for (const Row& row : rows) {
        // All rows share the same two expectations, so the trace is what tells which row failed.
        SCOPED_TRACE(row.asked);
        // Lines left by the previous row have to go, because the whole list is compared below.
        client->asked.clear();
        EXPECT_EQ(row.call(*player, view), row.answer);
        // Comparing the whole list and not searching it means that a second question fails the row
        // just as a missing one does.
        EXPECT_EQ(client->asked, std::vector<std::string>{row.asked}) << "one question, the same arguments";
    }
}

// With a null client the player still answers, from a neutral client of its own. The expected
// values differ from the recording client's where that matters: isIMEEnabled is true here and
// false there, and loadContent gives 0 and not 16.
TEST_F(ViewOperationsTest, WithoutAPlatformClientTheNeutralOneAnswers)
{
    player->setStageViewClient(nullptr);
    EXPECT_TRUE(player->isIMEEnabled(view)) << "alive";
    EXPECT_FALSE(player->isFullScreen(view));
    EXPECT_FALSE(player->isFullScreenInteractive(view));
    EXPECT_STREQ(player->getIMEConversionMode(view), "UNKNOWN");
    EXPECT_EQ(player->loadContent(view, nullptr, nullptr), 0);
    // Filled with four different values beforehand, so that any write to the rectangle would show.
    SRECT content{1, 2, 3, 4};
    player->getContentSize(view, &content);
    EXPECT_EQ(content, (SRECT{1, 2, 3, 4})) << "the neutral client leaves the rectangle alone";
    // The fixture's client still exists but is detached. The list was not cleared in this test, so
    // it also shows that attaching and detaching asked the client nothing.
    EXPECT_TRUE(client->asked.empty());
}

TEST_F(ViewOperationsTest, TheRootMovieFirstFrameIsToldToTheClientOnce)
{
    const std::vector<uint8_t> file = coreplayer_test::movieWithNamedClip("clip");
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(player->rootMovieStarted());
    // Three frames are run and not one, so that a notification repeated on every frame would be
    // counted more than once.
    for (int tick = 0; tick < 3; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(client->loaded.size(), 1u);
    EXPECT_EQ(client->loaded[0], movie);
    // The matching lines are counted, not the whole list compared, since playing a movie may put
    // other questions to the client as well.
    EXPECT_EQ(std::count(client->asked.begin(), client->asked.end(), "rootMovieLoaded movie root"), 1);
}

TEST(ViewClientStateTest, TheClientServesItsViewAndReleasesItsHeldObject)
{
    // An address stands for the view: the client only keeps it.
    int first = 0;
    coreplayer::ViewClientEmpty empty(reinterpret_cast<coreplayer::View*>(&first));
    EXPECT_EQ(empty.view(), reinterpret_cast<coreplayer::View*>(&first));
    EXPECT_TRUE(empty.alive());
    EXPECT_FALSE(empty.flag());
    EXPECT_FALSE(empty.fullScreenInteractive());
    EXPECT_EQ(empty.heldObject(), nullptr);
    coreplayer_test::SizedStageView platform;
    // A client built without a view answers null for it.
    EXPECT_EQ(platform.view(), nullptr);
    platform.setFullScreenInteractive(true);
    EXPECT_FALSE(platform.isFullScreenInteractive()) << "never outside full screen, whatever the byte";
    platform.fullScreen = true;
    EXPECT_FALSE(platform.isFullScreenInteractive()) << "the stand-in's own answer is not interactive";
}

class HeldObject final : public Krgc::RCObject {};

// Follows the reference count through the client's life: setHeldObject() raises it to 1 and takes
// the object out of the zero count table, and the destructor at the end of the inner block brings
// it back to 0 and into the table. The object is not deleted at that moment, which is why it can
// still be read after the block.
TEST_F(ViewOperationsTest, AHeldObjectIsCountedWhileTheClientKeepsIt)
{
    HeldObject* object = new (gc) HeldObject;
    {
        coreplayer_test::SizedStageView holder;
        holder.setHeldObject(object);
        EXPECT_EQ(holder.heldObject(), object);
        EXPECT_EQ(object->refCount(), 1u);
        EXPECT_FALSE(object->inZeroCountTable());
    }
    EXPECT_EQ(object->refCount(), 0u) << "released by the client's destructor";
    EXPECT_TRUE(object->inZeroCountTable());
}

// The limit lies between 5 and 6: versions 4 and 5 are told as legacy, 6 and 9 as not. The client
// works the version out from its view, so the movie has to be the root of the same player.
TEST_F(ViewOperationsTest, LegacyTextInputFollowsTheContentVersion)
{
    ScriptPlayer* movie = rootWithPeriod(50);
    struct Case {
        uint8_t version;
        const char* told;
    };
    for (const Case& k : {Case{4, "setLegacyTextInput 1"}, Case{5, "setLegacyTextInput 1"}, Case{6, "setLegacyTextInput 0"},
                          Case{9, "setLegacyTextInput 0"}}) {
        // The version is written straight into the loaded movie, so one movie serves all the cases
        // without being loaded again.
        movie->m_version = k.version;
        client->asked.clear();
        client->updateLegacyTextInput();
        EXPECT_EQ(client->asked, std::vector<std::string>{k.told}) << int(k.version);
    }
    // The neutral client tells nothing; a client without a view tells that
    // the content is not legacy.
    coreplayer::ViewClientEmpty empty(view);
    empty.updateLegacyTextInput();
    RecordingClient unattached;
    unattached.updateLegacyTextInput();
    EXPECT_EQ(unattached.asked, std::vector<std::string>{"setLegacyTextInput 0"});
}

// A drawing target whose pixels do not survive a frame.
class ForgetfulContext final : public MemoryDisplayContext {
public:
    using MemoryDisplayContext::MemoryDisplayContext;
    bool preservesContents() const override { return preserves; }
    bool preserves = false;
};

// Makes the contexts the player draws into and remembers the newest in made, so that a test can
// look at it. The context is given the address of contextView, a member of this client, so the
// client has to outlive the context; the fixture's TearDown() releases the context first.
class DrawingClient final : public coreplayer_test::SizedStageView {
public:
    DisplayContext* createDisplayContext(int32_t, int32_t, int32_t w, int32_t h, int32_t, int32_t) override
    {
        made = new ForgetfulContext(&contextView, w, h);
        // The flag is copied at creation. Changing the client's preserves later has no effect on a
        // context that already exists, hence a new context for each setting.
        made->preserves = preserves;
        return made;
    }
    bool preserves = false;
    ForgetfulContext* made = nullptr;
    TestContextView contextView;
};

// Sets up a view of 100 by 80 pixels showing nothing but the background colour 0xFF336699. A pixel
// of that colour has been drawn since the canvas was last scribbled over.
class ViewDrawingTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        movie = rootWithPeriod(50);
        // In twips, 20 to the pixel: 2000 by 1600 is 100 by 80 pixels, the size given to the
        // client below, so the movie fills the view exactly. Both sizes are set before
        // updateLayout() so that the layout is made from them.
        movie->m_frameRect = SRECT{0, 2000, 0, 1600};
        list = player->mainDisplayList();
        view = list->asView();
        client.width = 100;
        client.height = 80;
        player->setStageViewClient(&client);
        player->updateLayout(view);
        list->setBackgroundColor(0xFF336699, -1);
    }
    void TearDown() override
    {
        player->releaseDisplayContext(view);
        player->setStageViewClient(nullptr);
        CoreTest::TearDown();
    }
    // A new context made by a first screen update, keeping its pixels or not.
    void drawIntoANewContext(bool preserves)
    {
        player->releaseDisplayContext(view);
        // Set to null after the release, so that a non-null pointer after the update proves that a
        // new context was made and not an old one used again.
        client.made = nullptr;
        client.preserves = preserves;
        player->updateScreen(view);
        ASSERT_NE(client.made, nullptr);
        // The middle of the view must show the background before a test goes on. A failed
        // assertion only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // as well.
        ASSERT_EQ(pixel(50, 40), 0xFF336699u);
    }
    // Scribbles over the whole canvas, then dirties one small area.
    void scribbleAndDirtyACorner()
    {
        Canvas* canvas = list->displayContext->renderTarget();
        // Rows are found through rowBytes(), which may be larger than four bytes times the width.
        // The green is unlike the background, so a pixel that is still green was not drawn again.
        for (int32_t y = 0; y < canvas->height(); ++y)
            for (int32_t x = 0; x < canvas->width(); ++x)
                reinterpret_cast<uint32_t*>(canvas->pixels() + size_t(y) * canvas->rowBytes())[x] = 0xFF00FF00u;
        list->clearDirtyRegion();
        // Dirty rectangles are given in oversampled units, so the corner of 10 by 10 pixels is
        // scaled: with an oversampling of 4 it would be 0 to 40 each way.
        const int32_t n = list->oversampling();
        list->addDirtyRect(SRECT{0, 10 * n, 0, 10 * n});
    }
    uint32_t pixel(int32_t x, int32_t y)
    {
        Canvas* canvas = list->displayContext->renderTarget();
        // The alpha byte is forced to opaque, so the comparisons look at the colour alone.
        return reinterpret_cast<const uint32_t*>(canvas->pixels() + size_t(y) * canvas->rowBytes())[x] | 0xFF000000u;
    }

    ScriptPlayer* movie = nullptr;
    DisplayList* list = nullptr;
    coreplayer::View* view = nullptr;
    DrawingClient client;
};

// The corner at (2, 2) lies inside the dirty 10 by 10 pixels and is drawn in both rounds. The
// pixel at (90, 70) lies outside: on a target that keeps its pixels it stays green, on one that
// forgets them the whole view is drawn and it shows the background.
TEST_F(ViewDrawingTest, ATargetThatForgetsItsPixelsIsDrawnWholeByAScreenUpdate)
{
    for (const bool preserves : {true, false}) {
        SCOPED_TRACE(preserves);
        ASSERT_NO_FATAL_FAILURE(drawIntoANewContext(preserves));
        scribbleAndDirtyACorner();
        player->updateScreen(view);
        EXPECT_EQ(pixel(2, 2), 0xFF336699u) << "the dirty corner is drawn";
        EXPECT_EQ(pixel(90, 70), preserves ? 0xFF00FF00u : 0xFF336699u);
    }
}

TEST_F(ViewDrawingTest, AFinishedFrameOnATargetThatForgetsItsPixelsIsDrawnWhole)
{
    for (const bool preserves : {true, false}) {
        SCOPED_TRACE(preserves);
        ASSERT_NO_FATAL_FAILURE(drawIntoANewContext(preserves));
        scribbleAndDirtyACorner();
        // Read after the first update, which may itself have presented, so that only the
        // presentation by drawRect() is counted.
        const int32_t presented = client.made->presented;
        EXPECT_TRUE(player->drawRect(view, nullptr, true));
        EXPECT_EQ(client.made->presented, presented + 1);
        EXPECT_EQ(pixel(90, 70), preserves ? 0xFF00FF00u : 0xFF336699u);
    }
}

TEST_F(ViewDrawingTest, TheRendererProfileRecordsTheScreenUpdatesDrawing)
{
    Profiler* profiler = player->profiler();
    ASSERT_NE(profiler, nullptr);
    // Both flags are needed for a record: this one alone leaves the recorder empty, as the first
    // update shows.
    profiler->mProfilingDataWanted = true;
    // Renderer profiling off: nothing recorded.
    player->updateScreen(view);
    EXPECT_EQ(profiler->recorder().length(), 0u);
    profiler->mRendererProfilingOn = true;
    // The first update has already drawn the view, so everything is made dirty again to give the
    // next one something to draw.
    list->invalidateAll();
    player->updateScreen(view);
    // Tag 75, its 8-byte time, tag 76, its time; nothing else.
    const std::vector<uint8_t>& bytes = profiler->recorder().bytes();
    // Two entries of one tag byte and eight bytes of time: 2 * (1 + 8) = 18, with the second tag
    // at index 9.
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(bytes[0], 75);
    EXPECT_EQ(bytes[9], 76);
    // A suspended update draws nothing and records nothing.
    const size_t before = bytes.size();
    // The argument reads the other way round from what one might expect: false suspends rendering
    // and true lets it go on. The two calls have to stay paired.
    player->changeRenderSuspendCount(false);
    player->updateScreen(view);
    player->changeRenderSuspendCount(true);
    EXPECT_EQ(profiler->recorder().length(), before);
    // The flags are put back so that nothing more is recorded while the fixture is torn down.
    profiler->mProfilingDataWanted = false;
    profiler->mRendererProfilingOn = false;
}

// Takes its setup from EditTextStageTest and not from ViewOperationsTest, because it needs a movie
// with a real text field and the helpers at() and engineOf() to reach it.
class FocusedFieldTest : public EditTextStageTest {};

TEST_F(FocusedFieldTest, TheViewAnswersItsFocusedObjectAndTextField)
{
    swftest::DefineEditText field;
    field.id = 1;
    field.bounds = {0, 2000, 0, 400, {}};
    field.initialText = "ab";
    loadMovie(editTextMovie(8, {{1, "name", field}}));
    coreplayer::View* view = list->asView();
    EXPECT_EQ(player->getFocusedScriptObject(view), nullptr);
    EXPECT_EQ(player->getFocusedTextField(view), nullptr);
    SObject* node = at(1);
    ASSERT_NE(node, nullptr);
    DisplayListFocus(player.get(), list).setFocus(node, DisplayListFocus::kReasonScript, false, 0);
    EXPECT_EQ(player->getFocusedTextField(view), engineOf(node));
    // The comparison above would also hold if both sides were null, so the field is checked on its
    // own.
    EXPECT_NE(player->getFocusedTextField(view), nullptr);
    EXPECT_EQ(player->getFocusedScriptObject(view), node->getScriptObject());
    // The focus is still set at this point, so the null answers come from the missing view and not
    // from a missing focus.
    EXPECT_EQ(player->getFocusedTextField(nullptr), nullptr);
    EXPECT_EQ(player->getFocusedScriptObject(nullptr), nullptr);
}

}  // namespace view_operations_test
