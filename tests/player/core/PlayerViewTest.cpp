// The player's view of its display list: the view client's defaults and
// the neutral client, screen updates through the client, the display
// context's creation, resize and release, and the canvas factory.
#include "tests/player/core/CoreTest.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "tests/support/coreplayer/SizedStageView.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A stage view whose display-context factory answers the candidates a test
// allows with memory contexts, and which records what the player asks.
class RecordingViewClient : public coreplayer_test::SizedStageView {
public:
    // Counts the question before answering, so a test can tell "asked and refused" from "not
    // asked".
    bool deferRender() override
    {
        ++deferAsked;
        return defer;
    }
    void didUpdateScreen() override { ++updatesDone; }
    // Records the area and paints nothing; an entry here means that the player left the drawing to
    // the client.
    void drawDisplayList(const SRECT& area) override { drawnByClient.push_back(area); }
    void invalidateDisplay(const SRECT& rect) override { invalidated.push_back(rect); }
    // Notes the candidate before it may refuse it, so a refused one still shows in
    // candidatesAsked. Candidate 1 is the hardware context and returns null unless makesHardware
    // is set. The canvas takes its size from w and h, while tw and th are just recorded.
    DisplayContext* createDisplayContext(int32_t candidate, int32_t mode, int32_t w, int32_t h, int32_t tw,
                                         int32_t th) override
    {
        candidatesAsked.push_back(candidate);
        lastMode = mode;
        lastTarget = {tw, th};
        if (candidate == 1 && !makesHardware)
            return nullptr;
        auto* context = new MemoryDisplayContext(&contextView, w, h);
        contextsMade.push_back(context);
        return context;
    }
    // The caller owns the returned canvas. The counter tells whether a request came here or was
    // answered by the display context's own factory.
    Canvas* createCanvas(int32_t w, int32_t h, int32_t format, uint32_t flags) override
    {
        ++canvasRequests;
        lastCanvasFlags = flags;
        return new raster_test::MemoryCanvas(w, h, format);
    }

    bool defer = false;
    bool makesHardware = false;
    int32_t deferAsked = 0;
    int32_t updatesDone = 0;
    int32_t canvasRequests = 0;
    uint32_t lastCanvasFlags = 0;
    // Starts at -1, which no test expects as a mode, so a factory that was not called cannot pass
    // for one that was.
    int32_t lastMode = -1;
    std::pair<int32_t, int32_t> lastTarget{0, 0};
    std::vector<SRECT> drawnByClient;
    std::vector<SRECT> invalidated;
    std::vector<int32_t> candidatesAsked;
    // Borrowed pointers: the contexts belong to the display list or to the test that asked for
    // them, so an entry must not be used once its context is deleted.
    std::vector<MemoryDisplayContext*> contextsMade;
    // Each context made here is given a pointer to this member, so the contexts should be released
    // while the client still exists.
    TestContextView contextView;
};

// Gives each test a 100 x 80 stage with the recording client installed. No display context exists
// yet; a test gets one through updateScreen or prepareDisplayContext.
class PlayerViewTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        movie = rootWithPeriod(50);
        // 100 x 80 pixels.
        movie->m_frameRect = SRECT{0, 2000, 0, 1600};
        list = player->mainDisplayList();
        // Agrees with the frame rectangle at 20 units per pixel: 2000 / 20 = 100 and 1600 / 20 =
        // 80. The size is set before the client is installed and the layout is computed from it.
        client.width = 100;
        client.height = 80;
        player->setStageViewClient(&client);
        view = list->asView();
        // The stage takes the content size, as when the root movie's size
        // becomes known.
        player->updateLayout(view);
    }
    // Undoes SetUp in reverse: the context goes while its client is still installed, then the
    // player lets go of the client, and the base fixture ends last.
    void TearDown() override
    {
        player->releaseDisplayContext(view);
        player->setStageViewClient(nullptr);
        CoreTest::TearDown();
    }
    // Null until a context exists. The cast is unchecked and relies on the context coming from
    // RecordingViewClient, whose contexts draw into a MemoryCanvas. Call it again after a resize
    // instead of keeping the pointer.
    raster_test::MemoryCanvas* canvas()
    {
        return list->displayContext ? static_cast<raster_test::MemoryCanvas*>(list->displayContext->renderTarget())
                                    : nullptr;
    }

    ScriptPlayer* movie = nullptr;
    DisplayList* list = nullptr;
    coreplayer::View* view = nullptr;
    RecordingViewClient client;
};

TEST(ViewClientTest, NeutralClientAnswersAndDefaults)
{
    coreplayer::ViewClientEmpty empty;
    coreplayer_test::SizedStageView sized;
    // Starts with four nonzero sides, so the zeros expected below prove that the client wrote each
    // of them.
    SRECT display{1, 2, 3, 4};
    empty.getDisplayRect(&display);
    EXPECT_EQ(display, (SRECT{0, 0, 0, 0}));
    // The neutral client never renders; a platform client renders by default.
    EXPECT_FALSE(empty.canRender());
    EXPECT_FALSE(empty.renderReady());
    EXPECT_TRUE(sized.canRender());
    EXPECT_TRUE(sized.renderReady());
    EXPECT_FALSE(empty.deferRender());
    EXPECT_FALSE(sized.deferRender());
    // Input-method answers of both.
    for (const coreplayer::ViewClient* c : {static_cast<const coreplayer::ViewClient*>(&empty),
                                            static_cast<const coreplayer::ViewClient*>(&sized)}) {
        EXPECT_TRUE(c->isIMEEnabled());
        EXPECT_STREQ(c->getIMEConversionMode(), "UNKNOWN");
        EXPECT_TRUE(c->isIMEComposing(nullptr));
        EXPECT_FALSE(c->isIMECompositionPending());
        EXPECT_TRUE(c->isSoftKeyboardActive());
        EXPECT_FALSE(c->supportsSoftKeyboard(true));
        EXPECT_FALSE(c->isCursorSupported());
    }
    // The display rectangle of a platform client is its content size.
    sized.width = 320;
    sized.height = 200;
    // Width lands in xmax and height in ymax, which also shows the side order of SRECT: xmin,
    // xmax, ymin, ymax.
    sized.getDisplayRect(&display);
    EXPECT_EQ(display, (SRECT{0, 320, 0, 200}));
}

TEST(ViewClientTest, FullScreenInteractiveNeedsBoth)
{
    // Full screen is a plain field of the sized view, but interactivity is a virtual answer, so
    // varying it takes a subclass.
    class Interactive : public coreplayer_test::SizedStageView {
    public:
        bool isInteractiveFullScreen() const override { return interactive; }
        bool interactive = false;
    };
    struct Case {
        bool fullScreen;
        bool interactive;
        bool expected;
    };
    // The whole truth table of a logical AND; just the last row gives true.
    const Case cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& k : cases) {
        Interactive c;
        c.fullScreen = k.fullScreen;
        c.interactive = k.interactive;
        EXPECT_EQ(c.isFullScreenInteractive(), k.expected) << k.fullScreen << k.interactive;
        coreplayer::ViewClientEmpty empty;
        EXPECT_FALSE(empty.isFullScreenInteractive());
    }
}

TEST_F(PlayerViewTest, ScreenUpdateMakesAContextDrawsAndPresents)
{
    list->setBackgroundColor(0xFF336699, -1);
    player->updateScreen(view);
    ASSERT_EQ(client.contextsMade.size(), 1u);
    EXPECT_EQ(client.candidatesAsked, (std::vector<int32_t>{0})) << "not full screen, CPU mode: software only";
    EXPECT_EQ(client.lastMode, 1);
    // ASSERT on the next line guards the pixel reads, which go through this pointer.
    raster_test::MemoryCanvas* c = canvas();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->width(), 100);
    EXPECT_EQ(c->height(), 80);
    // The whole stage shows the background.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{99, 79}, std::pair{50, 40}})
        EXPECT_EQ(c->pixel32(x, y) | 0xFF000000u, 0xFF336699u) << x << "," << y;
    EXPECT_EQ(client.contextsMade[0]->presented, 1);
    EXPECT_EQ(client.updatesDone, 1);
    // The zero count left by the first update is what makes the second one below skip its present.
    EXPECT_EQ(list->mainSurface->dirtyCount, 0);

    // Nothing dirty: no present, but the client still hears of the update.
    player->updateScreen(view);
    EXPECT_EQ(client.contextsMade[0]->presented, 1);
    EXPECT_EQ(client.updatesDone, 2);
    EXPECT_EQ(client.contextsMade.size(), 1u) << "the context is kept";
}

TEST_F(PlayerViewTest, DeferringClientStillHearsEveryUpdate)
{
    // Makes the context before deferring, so that the presented count checked at the end belongs
    // to a real context.
    ASSERT_TRUE(player->prepareDisplayContext(view, false));
    // Forgets the record only; the context itself stays in list->displayContext. Any later entry
    // would mean that the player made another one.
    client.contextsMade.clear();
    client.defer = true;
    for (int i = 0; i < 3; ++i) {
        // Dirties the stage in each round. Without it an update would have nothing to draw, and
        // the missing present would prove nothing about deferring.
        list->invalidateAll();
        player->updateScreen(view);
    }
    EXPECT_EQ(client.deferAsked, 3);
    EXPECT_EQ(client.updatesDone, 3);
    EXPECT_TRUE(client.contextsMade.empty()) << "no inline drawing";
    EXPECT_EQ(static_cast<MemoryDisplayContext*>(list->displayContext)->presented, 0);
    EXPECT_GT(list->mainSurface->dirtyCount, 0) << "the dirty region waits for the client";
}

TEST_F(PlayerViewTest, ZeroDisplayRectangleCreatesNoContextAndTheClientDraws)
{
    struct Case {
        int32_t width;
        int32_t height;
    };
    // Zero width alone, zero height alone and both: one empty side is enough to rule out a
    // context.
    for (const Case& k : {Case{0, 80}, Case{100, 0}, Case{0, 0}}) {
        client.width = k.width;
        client.height = k.height;
        // Emptied for each row, so the count of 1 below belongs to this row's drawRect call.
        client.drawnByClient.clear();
        EXPECT_EQ(player->createDisplayContext(view, SRECT{0, k.width, 0, k.height}), nullptr);
        EXPECT_FALSE(player->prepareDisplayContext(view, true));
        // A null rectangle is accepted, and the call still answers true because the client was
        // given the drawing.
        EXPECT_TRUE(player->drawRect(view, nullptr, false));
        EXPECT_EQ(client.drawnByClient.size(), 1u);
    }
    EXPECT_TRUE(client.candidatesAsked.empty()) << "the factory is never asked";
    EXPECT_EQ(list->displayContext, nullptr);
}

TEST_F(PlayerViewTest, CandidateOrderFollowsModeFullScreenAndSafeSetting)
{
    // The asked list holds the candidates in order up to the first one that was made. With
    // hardware refused, candidate 1 returns null and 0 follows, giving {1, 0}; with hardware made
    // the list stops at {1}.
    struct Case {
        const char* name;
        int32_t mode;
        bool fullScreen;
        bool hardware;
        std::vector<int32_t> asked;
        int32_t modeGiven;
    };
    // Falling back does not change the mode handed to the factory: the refused row still passes 3
    // for its software context, and full screen in CPU mode still passes 1.
    const Case cases[] = {
        {"CPU mode", 1, false, true, {0}, 1},
        {"GPU mode, hardware made", 3, false, true, {1}, 3},
        {"GPU mode, hardware refused: falls back", 3, false, false, {1, 0}, 3},
        {"mode 4 is taken as 3", 4, false, true, {1}, 3},
        {"full screen in CPU mode asks hardware first", 1, true, false, {1, 0}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        client.candidatesAsked.clear();
        client.fullScreen = k.fullScreen;
        client.makesHardware = k.hardware;
        player->setViewRenderMode(k.mode);
        // The result belongs to the caller, so each row's context is deleted at the end of its
        // pass.
        std::unique_ptr<DisplayContext> made(player->createDisplayContext(view, SRECT{0, 100, 0, 80}));
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(client.candidatesAsked, k.asked);
        EXPECT_EQ(client.lastMode, k.modeGiven);
        // Holds in every row, so neither CPU mode nor a refused hardware context turns this
        // setting off.
        EXPECT_EQ(list->allowHardwareContext, 1);
        // Drops the borrowed pointer just before the unique_ptr deletes its context.
        client.contextsMade.clear();
    }
    // The target size is the screen's in full screen, else the rectangle's.
    client.fullScreen = true;
    client.width = 640;
    client.height = 480;
    // The rectangle stays 100 x 80 while the client now reports 640 x 480, so the two possible
    // sources of the target size can be told apart.
    std::unique_ptr<DisplayContext> made(player->createDisplayContext(view, SRECT{0, 100, 0, 80}));
    EXPECT_EQ(client.lastTarget, (std::pair<int32_t, int32_t>{640, 480}));
}

TEST_F(PlayerViewTest, ResizeFollowsTheDisplayRectangleAndReleaseInvalidates)
{
    player->updateScreen(view);
    ASSERT_NE(canvas(), nullptr);
    // Kept to compare identity: a resize must leave the same context object in the list, not
    // replace it.
    DisplayContext* first = list->displayContext;
    client.width = 60;
    client.height = 50;
    EXPECT_TRUE(player->prepareDisplayContext(view, false));
    EXPECT_EQ(list->displayContext, first) << "resized in place";
    EXPECT_EQ(canvas()->width(), 60);
    EXPECT_EQ(canvas()->height(), 50);
    EXPECT_FALSE(first->resizePending());
    EXPECT_GT(list->mainSurface->dirtyCount, 0) << "a resize redraws everything";

    // A forced size check resizes even at the same size.
    list->clearDirtyRegion();
    // The client is still 60 x 50, so only this mark can cause the resize that the next
    // prepareDisplayContext performs. The dirty region was emptied first for the same reason: its
    // later count must come from that resize.
    player->markContextDirty(view);
    EXPECT_TRUE(first->resizePending());
    EXPECT_TRUE(first->recreatePending());
    EXPECT_TRUE(player->prepareDisplayContext(view, false));
    EXPECT_FALSE(first->resizePending());
    EXPECT_FALSE(first->recreatePending());
    EXPECT_GT(list->mainSurface->dirtyCount, 0);

    // Emptied again, so the count checked at the end shows that the release itself invalidates the
    // stage.
    list->clearDirtyRegion();
    player->releaseDisplayContext(view);
    EXPECT_EQ(list->displayContext, nullptr);
    // The surface has to lose its target together with the context, or it would keep pointing at a
    // canvas that went with it.
    EXPECT_EQ(list->mainSurface->target, nullptr);
    EXPECT_GT(list->mainSurface->dirtyCount, 0);
}

TEST_F(PlayerViewTest, InvalidateClientTurnsDirtyAreasIntoRedrawRequests)
{
    ASSERT_TRUE(player->prepareDisplayContext(view, false));
    list->clearDirtyRegion();
    // Dirty rectangles are in render units, n to a device pixel. With n = 4, the x range 80 to 160
    // comes back as pixels 20 to 40.
    const int32_t n = list->oversampling();
    list->addDirtyRect(SRECT{20 * n, 40 * n, 10 * n, 30 * n});
    player->invalidateClient(view);
    ASSERT_FALSE(client.invalidated.empty());
    SRECT all = client.invalidated[0];
    // The area (render units at one unit per pixel) in device pixels, as
    // the surface records it (maybe widened, never narrowed).
    EXPECT_LE(all.xmin, 20);
    EXPECT_GE(all.xmax, 40);
    EXPECT_LE(all.ymin, 10);
    EXPECT_GE(all.ymax, 30);
    // The exact width would be 20 pixels. The bound leaves room for widening but fails if the
    // whole 100-pixel stage is requested.
    EXPECT_LT(all.xmax - all.xmin, 100) << "only the dirty area";
    // Passing the areas on also clears them, which is why the second call below requests nothing.
    EXPECT_EQ(list->mainSurface->dirtyCount, 0);
    client.invalidated.clear();
    player->invalidateClient(view);
    EXPECT_TRUE(client.invalidated.empty());
}

TEST_F(PlayerViewTest, CanvasFactoryGoesThroughTheContextElseTheClientForFlag0x100)
{
    struct Case {
        uint32_t flags;
        bool expected;
    };
    // No context exists yet. 0x4900 is 0x4800 with the 0x100 bit added, so this pair shows that
    // the one bit decides and that other bits do not block it.
    for (const Case& k : {Case{0x100, true}, Case{0x4900, true}, Case{0x4800, false}, Case{0, false}}) {
        std::unique_ptr<Canvas> made(player->createCanvas(view, 16, 8, 8, k.flags));
        EXPECT_EQ(made != nullptr, k.expected) << std::hex << k.flags;
    }
    // Two of the four rows carry the bit; the others got null without the client being asked.
    EXPECT_EQ(client.canvasRequests, 2);
    EXPECT_EQ(client.lastCanvasFlags, 0x4900u);
    // With a display context, the context's factory answers.
    ASSERT_TRUE(player->prepareDisplayContext(view, false));
    ASSERT_NE(list->displayContext, nullptr);
    std::unique_ptr<Canvas> made(player->createCanvas(view, 16, 8, 8, 0x100));
    EXPECT_NE(made, nullptr);
    // Still 2 from the rows above: once a context exists, the request no longer reaches the
    // client.
    EXPECT_EQ(client.canvasRequests, 2);
    EXPECT_EQ(static_cast<MemoryDisplayContext*>(list->displayContext)->canvasesMade, 1);
}

TEST_F(PlayerViewTest, InvalidationClipStartsEmptyAndOrientationKindIsRead)
{
    // Starts as a zero rectangle, which differs from the empty marker, so the check shows that the
    // call wrote xmin.
    SRECT clip{0, 0, 0, 0};
    player->getInvalidationClip(view, clip);
    EXPECT_EQ(clip.xmin, kRectEmptyCoordinate);
    list->orientationKind = 2;
    EXPECT_EQ(player->getOrientationKind(view), 2);
}

TEST_F(PlayerViewTest, PlayStepDrawsOnlyWithAPlatformClient)
{
    list->setBackgroundColor(0xFF102030, -1);
    // Passing null puts the neutral client in place. It answers false to canRender, and no context
    // is made.
    player->setStageViewClient(nullptr);
    // The qualified name calls the base class's version directly, past any override in the test
    // player.
    player->CorePlayer::updateViewsScreen();
    EXPECT_EQ(list->displayContext, nullptr) << "the neutral client draws nothing";
    player->setStageViewClient(&client);
    player->CorePlayer::updateViewsScreen();
    ASSERT_NE(canvas(), nullptr);
    // Setting the top byte on the pixel leaves alpha out of the comparison, so just the colour
    // 102030 is checked.
    EXPECT_EQ(canvas()->pixel32(5, 5) | 0xFF000000u, 0xFF102030u);
    // One, not two: the pass made while the client was not installed did not reach it.
    EXPECT_EQ(client.updatesDone, 1);
}

}  // namespace
