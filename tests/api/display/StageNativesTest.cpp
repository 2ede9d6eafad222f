// The Stage natives: the one stage the core constructs (content cannot),
// frame rate clamps and the frame timer, alignment letters, scale-mode and
// quality names, display state and its trust rule, the full-screen source
// rectangle, the stage size through a view client, focus across sandboxes,
// the owner check and the child permissions.
#include "tests/api/display/DisplayFixture.h"

#include "api/display/StageObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/render/StageViewClient.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/vmcore/SpecialDoubles.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace stage_natives_test {

using special_doubles::kNaN;

// A view that records what the stage asks of it. Its window size is never
// filled: the stage must fall back on the content size.
class FakeStageView final : public coreplayer::StageViewClient {
public:
    // The view reports back whatever setFullScreen last stored, so a test can either drive it
    // through the stage or set the field directly.
    bool isFullScreen() const override { return fullScreen; }
    bool isInteractiveFullScreen() const override { return interactive; }
    // Counts each request, including those that leave full screen, so a test can tell "the view
    // was not asked" (count 0) from "the view was asked for normal" (count 1 with fullScreen still
    // false).
    void setFullScreen(bool on, bool takesKeys) override
    {
        fullScreen = on;
        interactive = takesKeys;
        ++fullScreenRequests;
    }
    void contentSize(int32_t* width, int32_t* height) const override
    {
        *width = contentWidth;
        *height = contentHeight;
    }
    // Answers false and leaves both out parameters unwritten, so a caller must not read them after
    // this answer.
    bool windowSize(int32_t*, int32_t*) const override { return false; }
    void screenPixelSize(int32_t* width, int32_t* height) const override
    {
        *width = screenWidth;
        *height = screenHeight;
    }
    int32_t orientationClass() const override { return orientationKind; }
    // Logs each call in order. The content size follows the window only when resizeSetsContent is
    // on; otherwise a resize is recorded and contentSize() keeps giving the old numbers.
    void resizeWindow(int32_t width, int32_t height, bool widthSet) override
    {
        resizes.push_back({width, height, widthSet});
        // A window whose content fills it.
        if (resizeSetsContent) {
            contentWidth = width;
            contentHeight = height;
        }
    }
    std::string orientation() const override { return currentOrientation; }
    void setOrientation(const std::string& value) override { currentOrientation = value; }
    void setAspectRatio(const std::string& value) override { aspectRatio = value; }
    // Differs from the "default" that currentOrientation starts with and from the "rotatedLeft" a
    // test assigns, so a getter that read the wrong source would show up.
    std::string deviceOrientation() const override { return "upsideDown"; }
    bool autoOrients() const override { return autoOrient; }
    void setAutoOrients(bool value) override { autoOrient = value; }
    std::vector<std::string> supportedOrientations() const override { return {"default", "rotatedLeft"}; }

    struct Resize {
        int32_t width, height;
        // True when the width was the side being set, false when it was the height; the other side
        // is then passed along with its present value.
        bool widthSet;
    };
    bool fullScreen = false;
    bool interactive = false;
    // Off by default, so a test that only inspects the recorded resizes keeps a content size of
    // 550 x 400.
    bool resizeSetsContent = false;
    int fullScreenRequests = 0;
    int32_t contentWidth = 550;
    int32_t contentHeight = 400;
    // Wider than high on purpose: a swap of the two sides for a turned screen can then be seen in
    // the numbers.
    int32_t screenWidth = 1024;
    int32_t screenHeight = 768;
    // The size test expects 0 and 2 to leave the screen size as it is, 1 to swap the sides and 3
    // to give 0 x 0.
    int32_t orientationKind = 0;
    std::vector<Resize> resizes;
    std::string currentOrientation = "default";
    std::string aspectRatio;
    bool autoOrient = false;
};

// Fixture with a root movie, a recording view and one stage owned by ownerContext. Test bodies act
// through run(), by default as ownerCode; passing stranger as the second argument runs the same
// body as code of a different sandbox.
class StageNatives : public DisplayFixture {
protected:
    static constexpr int32_t kStageClassId = 434;
    // Access setting given to both contexts. Since owner and stranger carry the same setting, they
    // differ only in identity, and that alone must decide the owner check.
    static constexpr int32_t kRefuse = 2;

    void SetUp() override
    {
        DisplayFixture::SetUp();
        // A fatal assertion only returns from the function it stands in, so a failed base SetUp
        // would otherwise carry on here with a player or collector that may not exist.
        if (HasFatalFailure())
            return;
        // Registers the memory of m_movies with the collector by address and size. It comes before
        // the allocation below, so the ScriptPlayer is reachable from the moment its pointer is
        // stored.
        m_moviesRoot = std::make_unique<Krgc::GCRoot>(gc, &m_movies, sizeof m_movies);
        m_movies.root = new (gc) ScriptPlayer(player.get());
        // Version 10 makes the stage size getters read the display list's size when it is known;
        // the size test lowers it to 9 to reach the older path.
        m_movies.root->m_version = 10;
        m_movies.root->m_frameRate = 12;
        // Kept in step with the frame rate above: 1000 / 12 is about 83.3 ms for each frame.
        m_movies.root->m_frameInterval = 1000.0 / 12;
        player->setRootMovie(m_movies.root);
        // The player gets a plain pointer to a fixture member, so TearDown has to take it back
        // before the fixture goes away.
        player->setStageViewClient(&view);
        // The stage belongs to a sandbox whose objects others may not
        // access; the test's own code runs in it.
        ownerContext = securityContext(kRefuse);
        ownerCode = codeContextFor(ownerContext);
        runningContext = ownerCode;
        // A separate context from the owner's, although made with the same setting.
        stranger = codeContextFor(securityContext(kRefuse));
        ScriptObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = core->createStageObject(toplevel, ownerCode, player->mainDisplayList());
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        // The cast gives null both for a missing object and for one of another class, so the
        // single check below covers both cases.
        stage = dynamic_cast<StageObject*>(made);
        ASSERT_NE(stage, nullptr);
        keep(stage);
    }
    // Googletest calls this even when SetUp stopped early, hence the null check on the player. The
    // view and the root movie are unhooked first, then the pointer is cleared and its GC root
    // released, all before the base class takes down its own state.
    void TearDown() override
    {
        if (player) {
            player->setStageViewClient(nullptr);
            player->setRootMovie(nullptr);
        }
        m_movies = {};
        m_moviesRoot.reset();
        DisplayFixture::TearDown();
    }

    std::string str(String* s) { return text(s); }
    // Null stays null rather than turning into an empty string, so the tables of names can carry a
    // null row that tests the refusal of a null argument.
    String* str(const char* s) { return s ? core->newStringFromUtf8CString(s) : nullptr; }
    DisplayList* list() { return player->mainDisplayList(); }
    // Counts trace lines that equal "relayout 2" exactly. The trace also holds what happened
    // during SetUp, so callers compare with a count taken beforehand instead of expecting an
    // absolute number.
    int relayouts()
    {
        int count = 0;
        for (const std::string& line : player->trace)
            count += line == "relayout 2" ? 1 : 0;
        return count;
    }

    FakeStageView view;
    StageObject* stage = nullptr;
    SecurityContext* ownerContext = nullptr;
    PlayerCodeContext* ownerCode = nullptr;
    PlayerCodeContext* stranger = nullptr;

private:
    // A plain struct, so that its address and size describe exactly the memory the GC root has to
    // cover.
    struct Movies {
        ScriptPlayer* root;
    } m_movies = {};
    std::unique_ptr<Krgc::GCRoot> m_moviesRoot;
};

TEST_F(StageNatives, TheCoreMakesOneStageAndContentCannotConstructOne)
{
    EXPECT_EQ(core->stageObject(), stage);
    EXPECT_EQ(stageRoot()->getScriptObject(), stage);
    // The owner is the security context behind the code context passed to createStageObject, which
    // later owner checks compare with.
    EXPECT_EQ(stage->creatorSecurityContext(), ownerContext);
    // A second request answers the same stage.
    EXPECT_EQ(core->createStageObject(toplevel, ownerCode, list()), stage);
    // Construction by content has no permission.
    ClassClosure* cls = toplevel->resolveClassById(kStageClassId);
    // The argument count leaves out the receiver: argv[0] holds the class itself and 0 means that
    // no further arguments follow.
    const Thrown thrown = run([&] {
        Atom argv[1] = {cls->toAtom()};
        cls->construct(0, argv);
    });
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.className, "ArgumentError");
    EXPECT_EQ(thrown.id, 2012);
    // The refused construction must not have replaced the stage the core already holds.
    EXPECT_EQ(core->stageObject(), stage);
    // The soft-keyboard rectangle starts empty.
    RectangleObject* keyboard = stage->get_softKeyboardRect();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->slots.width, 0);
}

TEST_F(StageNatives, ObjectsUnderTheStageReadItAndOthersReadNull)
{
    // Three positions in the tree: directly under the stage root, one level deeper, and with no
    // parent at all. Only the last one has no path up to the stage and reads null.
    InteractiveObject* top = interactive(stageRoot());
    DisplayObject* below = displayObject(top->node());
    DisplayObject* apart = displayObject();
    // The stage counts as being on itself, so it answers with itself and not with null.
    EXPECT_EQ(stage->get_stage(), stage);
    EXPECT_EQ(top->get_stage(), stage);
    EXPECT_EQ(below->get_stage(), stage);
    EXPECT_EQ(apart->get_stage(), nullptr);
}

TEST_F(StageNatives, FrameRateIsClampedAndRestartsTheTimerWithARoundedInterval)
{
    // The timer restarts are expected while the player counts as playing, so the flag is raised
    // for the loop and lowered again after it.
    player->m_playing = true;
    // The rate is held within 0.01 to 1000, and the interval is 1000 / rate rounded to whole
    // milliseconds. So 0 becomes 0.01 and gives 100000 ms, 5000 becomes 1000 and gives 1 ms, 24
    // gives 41.67 and so 42, and 30 gives 33.33 and so 33.
    const struct {
        double value;
        double rate;
        int32_t timerMs;
    } cases[] = {
        {0, 0.01, 100000}, {-1, 0.01, 100000}, {5000, 1000, 1}, {1000, 1000, 1}, {24, 24, 42}, {30, 30, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Emptied for each row, so that a size of 1 below means this one assignment started the
        // timer exactly once.
        player->timerStarts.clear();
        const Thrown thrown = run([&] { stage->set_frameRate(c.value); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        EXPECT_DOUBLE_EQ(stage->get_frameRate(), c.rate);
        ASSERT_EQ(player->timerStarts.size(), 1u);
        EXPECT_EQ(player->timerStarts.back(), c.timerMs);
    }
    player->m_playing = false;
}

TEST_F(StageNatives, ANaNFrameRateLeavesTheRateAsItWas)
{
    // 24 differs from the 12 of the root movie, so the final check can tell a rate that was kept
    // from one that fell back to the movie's.
    run([&] { stage->set_frameRate(24); });
    // NaN compares false with every number, so a clamp made only of comparisons would let it
    // through. It has to be dropped without an error.
    const Thrown thrown = run([&] { stage->set_frameRate(kNaN); });
    EXPECT_FALSE(thrown.raised);
    EXPECT_DOUBLE_EQ(stage->get_frameRate(), 24);
}

TEST_F(StageNatives, AlignmentReadsItsLettersInOrderTopBottomLeftRight)
{
    // Case and order of the input don't matter and other characters are skipped: "rb" reads "BR"
    // because bottom comes before right, "T-B-R-L" loses its hyphens, and "xyz" leaves no letter
    // at all.
    const struct {
        const char* value;
        const char* read;
    } cases[] = {
        {"tl", "TL"}, {"TL", "TL"}, {"LT", "TL"}, {"rb", "BR"}, {"xyz", ""}, {"", ""}, {"T-B-R-L", "TBLR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        String* read = nullptr;
        const Thrown thrown = run([&] {
            stage->set_align(str(c.value));
            read = stage->get_align();
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(str(read), c.read);
    }
    // The scale mode is kept beside the letters.
    run([&] { stage->set_scaleMode(str("noScale")); });
    run([&] { stage->set_align(str("B")); });
    // The letters and the scale mode share the stageSettings word. The mode bits hold 3 after
    // "noScale" and must still hold 3 once the alignment has been written.
    EXPECT_EQ(list()->stageSettings & DisplayList::kScaleModeMask, 3u);
    // Null is an error here, unlike the empty string, which is accepted and clears the letters.
    const Thrown null = run([&] { stage->set_align(nullptr); });
    EXPECT_EQ(null.id, 2007);
}

TEST_F(StageNatives, ScaleModeNamesAreExactAndOnlyAChangeLaysTheStageOut)
{
    // Taken before the first assignment, because SetUp may already have laid the stage out.
    const int before = relayouts();
    String* read = nullptr;
    run([&] {
        stage->set_scaleMode(str("noScale"));
        stage->set_scaleMode(str("noScale"));
        read = stage->get_scaleMode();
    });
    EXPECT_EQ(str(read), "noScale");
    // Two assignments of the same mode add one relayout: the first changes the mode, the second
    // finds it already set.
    EXPECT_EQ(relayouts(), before + 1);

    // Unlike the alignment and the quality, a scale mode must match in case. A wrong name is an
    // ArgumentError, while null is a TypeError with its own number.
    const struct {
        const char* value;
        const char* errorClass;
        int32_t id;
    } refused[] = {{"NOSCALE", "ArgumentError", 2008}, {"showall", "ArgumentError", 2008}, {nullptr, "TypeError", 2007}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.value ? c.value : "null");
        const Thrown thrown = run([&] { stage->set_scaleMode(str(c.value)); });
        EXPECT_EQ(thrown.className, c.errorClass);
        EXPECT_EQ(thrown.id, c.id);
    }
    // Read after all the refusals, to show that none of them touched the mode set earlier.
    run([&] { read = stage->get_scaleMode(); });
    EXPECT_EQ(str(read), "noScale");
}

TEST_F(StageNatives, QualityNamesIgnoreCaseAndAnUnknownNameChangesNothing)
{
    // The rows build on each other: "ultra" is unknown and raises nothing, so it reads the
    // "MEDIUM" left by the row before it. The getter gives the plain level in capitals, without
    // the "auto" part.
    const struct {
        const char* value;
        const char* read;
    } cases[] = {
        {"high", "HIGH"}, {"AUTOHIGH", "HIGH"}, {"low", "LOW"}, {"Best", "BEST"}, {"autoMedium", "MEDIUM"},
        {"ultra", "MEDIUM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        String* read = nullptr;
        const Thrown thrown = run([&] {
            stage->set_quality(str(c.value));
            read = stage->get_quality();
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(str(read), c.read);
    }
    // The automatic switch is still on from "autoMedium"; the unknown name after it must not have
    // cleared it.
    EXPECT_TRUE(player->m_autoQuality);
    const Thrown null = run([&] { stage->set_quality(nullptr); });
    EXPECT_EQ(null.className, "TypeError");
    EXPECT_EQ(null.id, 2007);
}

TEST_F(StageNatives, FullScreenNeedsTrustedAccessWhileNormalAlwaysApplies)
{
    // Without trust the request must fail before it reaches the view, which the request count of 0
    // confirms.
    Thrown thrown = run([&] { stage->set_displayState(str("fullScreen")); });
    EXPECT_EQ(thrown.className, "SecurityError");
    EXPECT_EQ(thrown.id, 2152);
    EXPECT_EQ(view.fullScreenRequests, 0);

    thrown = run([&] { stage->set_displayState(str("normal")); });
    EXPECT_FALSE(thrown.raised);
    // Leaving full screen needs no trust, and the view is asked even though it was not in full
    // screen.
    EXPECT_EQ(view.fullScreenRequests, 1);

    // Trust is still off at this point, yet the error is 2008 for a bad name and not 2152 for
    // missing access: the name is judged first, and its case matters.
    thrown = run([&] { stage->set_displayState(str("FULLSCREEN")); });
    EXPECT_EQ(thrown.id, 2008);

    // From here on full screen is allowed. The flag is put back to 0 at the end of the test.
    player->m_trustA = 1;
    String* read = nullptr;
    thrown = run([&] {
        stage->set_displayState(str("fullScreenInteractive"));
        read = stage->get_displayState();
    });
    EXPECT_FALSE(thrown.raised) << thrown.message;
    EXPECT_TRUE(view.fullScreen);
    EXPECT_TRUE(view.interactive);
    EXPECT_EQ(str(read), "fullScreenInteractive");
    // Goes from interactive to plain full screen without passing through normal; the state read
    // back must drop the interactive part.
    run([&] {
        stage->set_displayState(str("fullScreen"));
        read = stage->get_displayState();
    });
    EXPECT_EQ(str(read), "fullScreen");
    player->m_trustA = 0;
}

TEST_F(StageNatives, FullScreenSourceRectangleRoundsTiesToEven)
{
    // The edges are rounded, not the size, and ties go to the even number. For 2.5, 3.5, 1, 1 the
    // left edge becomes 2 and the right edge 3.5 becomes 4, so the width is 2; the top becomes 4
    // and the bottom 4.5 also becomes 4, so the height is 0. That rectangle still reads back as an
    // object, whereas a negative width reads as null.
    const struct {
        double x, y, width, height;
        bool empty;
        double read[4];
    } cases[] = {
        {0.5, 1.5, 10, 10, false, {0, 2, 10, 10}},
        {2.5, 3.5, 0.5, 1.5, false, {2, 4, 1, 1}},
        {2.5, 3.5, 1, 1, false, {2, 4, 2, 0}},
        {10, 10, -5, 4, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        RectangleObject* read = nullptr;
        const Thrown thrown = run([&] {
            stage->set_fullScreenSourceRect(rectangle(c.x, c.y, c.width, c.height));
            read = stage->get_fullScreenSourceRect();
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        if (c.empty) {
            EXPECT_EQ(read, nullptr);
            continue;
        }
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->slots.x, c.read[0]);
        EXPECT_EQ(read->slots.y, c.read[1]);
        EXPECT_EQ(read->slots.width, c.read[2]);
        EXPECT_EQ(read->slots.height, c.read[3]);
    }
    // Starts as a real object, so the null below can only have come from the getter.
    RectangleObject* read = rectangle(1, 1, 1, 1);
    run([&] {
        stage->set_fullScreenSourceRect(nullptr);
        read = stage->get_fullScreenSourceRect();
    });
    EXPECT_EQ(read, nullptr);
}

TEST_F(StageNatives, StageSizeOfOldContentFallsBackOnTheContentSize)
{
    // A scale other than 1 shows that the fallback below gives the content size as it stands, not
    // multiplied or divided.
    list()->contentScale = 2.0f;
    int32_t width = -1;
    int32_t height = -1;
    // SWF 9: the view reports no window size; the content size answers.
    player->rootMovie()->m_version = 9;
    run([&] {
        width = stage->get_stageWidth();
        height = stage->get_stageHeight();
    });
    EXPECT_EQ(width, 550);
    EXPECT_EQ(height, 400);
    // SWF 10 with a known list size reads the list's.
    player->rootMovie()->m_version = 10;
    // Unlike the view's 550, so the value tells which source answered.
    list()->stageWidthPixels = 800;
    run([&] { width = stage->get_stageWidth(); });
    EXPECT_EQ(width, 800);
    // Back to an unknown list width, so that the height set further down goes with the width 550
    // taken from the view.
    list()->stageWidthPixels = 0;
    list()->contentScale = 1.0f;

    // Setting: 0 or less, or while in full screen, does nothing (and runs
    // no owner check); otherwise the window is resized.
    Thrown thrown = run([&] { stage->set_stageWidth(0); }, stranger);
    EXPECT_FALSE(thrown.raised);
    view.fullScreen = true;
    run([&] { stage->set_stageHeight(300); });
    view.fullScreen = false;
    EXPECT_TRUE(view.resizes.empty());
    run([&] { stage->set_stageHeight(300); });
    ASSERT_EQ(view.resizes.size(), 1u);
    // Only the height was set, so the width passed on is the present content width.
    EXPECT_EQ(view.resizes[0].width, 550);
    EXPECT_EQ(view.resizes[0].height, 300);
    EXPECT_FALSE(view.resizes[0].widthSet);
    thrown = run([&] { stage->set_stageWidth(100); }, stranger);
    EXPECT_EQ(thrown.id, 2070);
}

// Setting a stage side resizes the window and makes the display list take
// its stage size from the view at once: the list holds the new side and the
// other one, and the getter of new content reads them.
TEST_F(StageNatives, SettingAStageSideRecomputesTheListsStageSize)
{
    // The fake's content now follows its window, which lets a recomputed stage size differ from
    // the first 550 x 400.
    view.resizeSetsContent = true;
    ASSERT_FALSE(run([&] { stage->set_scaleMode(str("noScale")); }).raised);
    // The rows run on one stage and add up: the width becomes 640 beside the old height 400, then
    // the height becomes 300 while 640 stays, and a width of 0 leaves both.
    const struct Row {
        const char* side;
        bool width;
        int32_t value;
        int32_t listWidth, listHeight;
    } rows[] = {
        {"width", true, 640, 640, 400},
        {"height", false, 300, 640, 300},
        {"width 0 changes nothing", true, 0, 640, 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.side);
        int32_t width = -1;
        int32_t height = -1;
        // Set and read happen in the same run, so a size that was only recomputed later would fail
        // here.
        const Thrown thrown = run([&] {
            if (row.width)
                stage->set_stageWidth(row.value);
            else
                stage->set_stageHeight(row.value);
            width = stage->get_stageWidth();
            height = stage->get_stageHeight();
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(list()->stageWidthPixels, row.listWidth);
        EXPECT_EQ(list()->stageHeightPixels, row.listHeight);
        EXPECT_EQ(width, row.listWidth);
        EXPECT_EQ(height, row.listHeight);
    }
}

TEST_F(StageNatives, FullScreenSizeFollowsTheOrientationClass)
{
    const struct {
        int32_t kind;
        uint32_t width, height;
    } cases[] = {{0, 1024, 768}, {1, 768, 1024}, {2, 1024, 768}, {3, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        view.orientationKind = c.kind;
        // Starts at 1, so the 0 expected for class 3 has to be a real answer.
        uint32_t width = 1;
        uint32_t height = 1;
        run([&] {
            width = stage->get_fullScreenWidth();
            height = stage->get_fullScreenHeight();
        });
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(StageNatives, OwnerCheckRefusesCodeOfAnotherSandbox)
{
    // Getters and setters alike are guarded. Each entry runs twice, first as the stranger and then
    // as the owner, so the refusal is shown to come from the caller and not from the call.
    const std::function<void()> ownerOnly[] = {
        [&] { stage->get_scaleMode(); },       [&] { stage->set_align(str("T")); },
        [&] { stage->get_quality(); },         [&] { stage->get_displayState(); },
        [&] { stage->requireOwnerPermissions(); }, [&] { stage->set_frameRate(20); },
        [&] { stage->get_showDefaultContextMenu(); },
    };
    for (size_t i = 0; i < std::size(ownerOnly); ++i) {
        SCOPED_TRACE(i);
        const Thrown refused = run(ownerOnly[i], stranger);
        EXPECT_EQ(refused.className, "SecurityError");
        EXPECT_EQ(refused.id, 2070);
        EXPECT_FALSE(run(ownerOnly[i]).raised);
    }
    // The frame rate and the focus are open to every sandbox.
    EXPECT_FALSE(run([&] { stage->get_frameRate(); }, stranger).raised);
    EXPECT_FALSE(run([&] { stage->get_focus(); }, stranger).raised);
}

TEST_F(StageNatives, FocusOfAnInaccessibleObjectReadsNull)
{
    InteractiveObject* target = interactive(stageRoot());
    run([&] { stage->set_focus(target); });
    // The display list holds the focus as a node, not as a script object, so the comparison goes
    // through node().
    EXPECT_EQ(list()->focusNode.value(), target->node());

    InteractiveObject* seen = nullptr;
    bool inaccessible = true;
    run([&] {
        seen = stage->get_focus();
        inaccessible = stage->isFocusInaccessible();
    });
    EXPECT_EQ(seen, target);
    EXPECT_FALSE(inaccessible);

    // The target was made by the test's own code, whose sandbox refuses
    // others.
    seen = target;
    run([&] {
        seen = stage->get_focus();
        inaccessible = stage->isFocusInaccessible();
    }, stranger);
    EXPECT_EQ(seen, nullptr);
    // Null alone is ambiguous to a caller; this flag says that something has the focus but is
    // hidden from it.
    EXPECT_TRUE(inaccessible);

    run([&] { stage->set_focus(nullptr); });
    EXPECT_EQ(list()->focusNode.value(), nullptr);
    // With no focus at all the stranger gets false: nothing is hidden, so the null is to be taken
    // as it is.
    run([&] { inaccessible = stage->isFocusInaccessible(); }, stranger);
    EXPECT_FALSE(inaccessible);
}

// Focus moved by script raises "focusOut" on the object that had it, then
// "focusIn" on the new one, each naming the other as its related object.
TEST_F(StageNatives, ScriptFocusRaisesFocusOutThenFocusIn)
{
    InteractiveObject* first = interactive(stageRoot());
    InteractiveObject* second = interactive(stageRoot());
    std::vector<std::string> seen;
    // Builds one listener for each object and expected partner. The returned lambda outlives this
    // call, so who and related are captured by value; seen is captured by reference and lives
    // until the test ends.
    auto record = [&](const char* who, InteractiveObject* related) {
        return listener([&seen, who, related, this](EventObject* event) {
            const Atom relatedAtom = toplevel->getPublicProperty(event, "relatedObject");
            // The atom is checked before conversion, since the event carries no related object
            // when the focus comes from or goes to nothing.
            ScriptObject* other = isNonNullObject(relatedAtom) ? atomToObject(relatedAtom) : nullptr;
            seen.push_back(std::string(who) + " " + text(event->get_type()) + (other == related ? " related" : ""));
        });
    };
    for (const char* type : {"focusIn", "focusOut"}) {
        listen(first, type, record("first", second));
        listen(second, type, record("second", first));
    }

    // Nothing had the focus before, so only "first focusIn" is raised, without a related object.
    run([&] { stage->set_focus(first); });
    EXPECT_EQ(list()->focusNode.value(), first->node());
    run([&] { stage->set_focus(second); });
    EXPECT_EQ(list()->focusNode.value(), second->node());
    // Focusing the focused object again changes nothing.
    run([&] { stage->set_focus(second); });
    run([&] { stage->set_focus(nullptr); });
    EXPECT_EQ(list()->focusNode.value(), nullptr);

    // Four entries for four calls: the move from first to second gives two, the repeated focus
    // gives none, and clearing it gives a last "focusOut" with no related object.
    const std::vector<std::string> expected = {"first focusIn", "first focusOut related", "second focusIn related",
                                               "second focusOut"};
    EXPECT_EQ(seen, expected);
}

TEST_F(StageNatives, ChildPermissionsCheckTheIndexAndTheChildsSandbox)
{
    // The only child, so index 0 is valid and index 1 is already past the end.
    interactive(stageRoot());
    bool answer = false;
    Thrown thrown = run([&] { answer = stage->requirePermissionForRemoveChildAt(0); });
    EXPECT_FALSE(thrown.raised) << thrown.message;
    EXPECT_TRUE(answer);

    thrown = run([&] { stage->requirePermissionForRemoveChildAt(1); });
    EXPECT_EQ(thrown.className, "RangeError");
    EXPECT_EQ(thrown.id, 2006);

    // Refused with 2047, not with the 2070 of the owner check, so the two kinds of refusal can be
    // told apart.
    thrown = run([&] { stage->requirePermissionForRemoveChildAt(0); }, stranger);
    EXPECT_EQ(thrown.className, "SecurityError");
    EXPECT_EQ(thrown.id, 2047);

    // A valid first index does not excuse the second: 5 is out of range and gives the same error
    // number as for removal.
    thrown = run([&] { stage->requirePermissionForSwapChildrenAt(0, 5); });
    EXPECT_EQ(thrown.id, 2006);
}

TEST_F(StageNatives, SwitchesAndRenderRequests)
{
    // Only the difference counts, since earlier setup may have sent host commands of its own.
    const size_t before = player->hostCommands.size();
    run([&] {
        stage->set_showDefaultContextMenu(false);
        stage->set_showDefaultContextMenu(false);
        stage->set_stageFocusRect(false);
        stage->invalidate();
        stage->invalidate();
    });
    // Two equal assignments send one command. The check is fatal because the lines below read the
    // last entry.
    ASSERT_EQ(player->hostCommands.size(), before + 1);
    EXPECT_EQ(player->hostCommands.back(), "QXCommand:showmenu");
    EXPECT_EQ(player->hostCommandArgs.back(), "false");
    EXPECT_FALSE(list()->stageFocusRect);
    // A second invalidate() from the same sandbox adds no entry; the list holds security contexts,
    // not single requests.
    ASSERT_EQ(list()->renderRequesters.count(), 1u);
    EXPECT_EQ(list()->renderRequesters.at(0), ownerContext);
}

TEST_F(StageNatives, OrientationReachesTheViewClient)
{
    String* orientation = nullptr;
    String* device = nullptr;
    run([&] {
        stage->set__orientation(str("rotatedLeft"));
        stage->set__aspectRatio(str("landscape"));
        stage->setAutoOrients(true);
        // The value comes back from the view: the fake starts with "default", so "rotatedLeft"
        // shows that the setter reached it.
        orientation = stage->get_orientation();
        device = stage->get_deviceOrientation();
    });
    EXPECT_EQ(str(orientation), "rotatedLeft");
    EXPECT_EQ(str(device), "upsideDown");
    EXPECT_EQ(view.aspectRatio, "landscape");
    EXPECT_TRUE(stage->get_autoOrients());
    // Without a view client there is no orientation.
    player->setStageViewClient(nullptr);
    // The variable still holds the earlier string, so the null must come from this call.
    run([&] { orientation = stage->get_orientation(); });
    EXPECT_EQ(orientation, nullptr);
    // The fake view's own flag is still true; without a client the stage answers false instead of
    // remembering it.
    EXPECT_FALSE(stage->get_autoOrients());
}

}  // namespace stage_natives_test
}  // namespace tolvane
