// Mouse input on a played movie: pointer scripts replayed on the manual
// clock give event logs recorded by real listeners ("type target related
// clickCount", at the target only): roll-over chains entered and left below
// the ancestors they share, their order by content version, leaving the
// view, press and release targets, platform and timed double clicks, the
// right button, a paused player, the static-text stand-in, and a rollOut
// listener that removes an ancestor still to be visited.
#include "tests/player/core/PointerTest.h"

#include "api/display/DisplayObject.h"
#include "api/display/InteractiveObject.h"
#include "vm/gc/GC.h"

namespace pointer_test {

using coreplayer_test::InputRow;
using Log = std::vector<std::string>;

// Points (pixels) over each square and over nothing.
constexpr int32_t kAx = 10, kAy = 10;
constexpr int32_t kBx = 10, kBy = 50;
constexpr int32_t kCx = 45, kCy = 5;
constexpr int32_t kDx = 55, kDy = 5;
// Serves as both x and y: (80, 80) hits nothing, while the menu button used by one test is hit at
// (80, 10).
constexpr int32_t kEmpty = 80;

// Kinds for the second column of an input row. The first column is the tick, then come x and y in
// pixels, a value that is 0 in these tests, and the click count.
constexpr int kMove = CorePlayer::kMouseMove;
constexpr int kDown = CorePlayer::kMouseDown;
constexpr int kUp = CorePlayer::kMouseUp;
constexpr int kLeave = CorePlayer::kMouseLeave;

class MouseInputTest : public PointerTest {
protected:
    // The ASSERT leaves only this function, so a test that goes on to use the movie's nodes has to
    // check HasFatalFailure itself.
    void play(uint8_t version = kMovieVersion, bool menuButton = false)
    {
        playMovie(version, menuButton);
        ASSERT_FALSE(HasFatalFailure());
        recordAll();
        startScript();
    }
    // Rows replayed and the press, release and click lines they give (moves
    // and roll-overs left out).
    struct PressCase {
        const char* what;
        // Ticks keep rising from one case to the next, because the cases of a test share one run
        // of the clock.
        std::vector<InputRow> rows;
        Log expected;
    };
    // Cases are replayed in order on the same player, so the over node and the press state left by
    // one case are the starting point of the next.
    void expectPresses(std::span<const PressCase> cases)
    {
        for (const PressCase& c : cases) {
            SCOPED_TRACE(c.what);
            Log events;
            for (const std::string& line : replay(c.rows)) {
                // rfind(prefix, 0) is 0 when the line starts with the prefix, so a line is kept
                // only if all three results are non-zero. The prefix "mouseO" covers mouseOver and
                // mouseOut but lets mouseDown and mouseUp through.
                if (line.rfind("mouseMove", 0) && line.rfind("mouseO", 0) && line.rfind("roll", 0))
                    events.push_back(line);
            }
            EXPECT_EQ(events, c.expected);
        }
    }
    void setDoubleClickEnabled(const std::string& name, bool on)
    {
        auto* o = dynamic_cast<tolvane::InteractiveObject*>(object(name));
        ASSERT_NE(o, nullptr);
        o->set_doubleClickEnabled(on);
    }
};

TEST_F(MouseInputTest, TheHitTestFindsEachSquareAndNothingElsewhere)
{
    play();
    const struct {
        int32_t x, y;
        const char* name;
    } cases[] = {{kAx, kAy, "a"}, {kBx, kBy, "b"}, {kCx, kCy, "c"}, {kDx, kDy, "d"}, {kEmpty, kEmpty, nullptr}};
    for (const auto& c : cases) {
        SObject* hit = list->hitTest(SPOINT{c.x, c.y}, 0);
        // The null name is tested before node() is called, so the empty point expects a null hit.
        EXPECT_EQ(hit, c.name ? node(c.name) : nullptr) << c.x << "," << c.y;
    }
}

TEST_F(MouseInputTest, MovesLeaveAndEnterOnlyTheChainsBelowSharedAncestors)
{
    play();
    // Each step starts from the over node the previous one left, so the order matters. From d to
    // a, the chain d, p, root is compared with a, root: the shared root hears nothing, d and p get
    // rollOut and a gets rollOver. A "-" means no related object, which is also what the empty
    // stage gives.
    const struct {
        const char* what;
        InputRow row;
        Log expected;
    } steps[] = {
        {"onto c from nothing: every entry below the stage, innermost first",
         {1, kMove, kCx, kCy, 0, 0},
         {"mouseMove c - 0", "rollOver c - 0", "rollOver p - 0", "rollOver root - 0", "mouseOver c - 0"}},
        {"c to its sibling d: only the two leaves change",
         {2, kMove, kDx, kDy, 0, 0},
         {"mouseMove d - 0", "mouseOut c d 0", "rollOut c d 0", "rollOver d c 0", "mouseOver d c 0"}},
        {"d to a: d and p are left, a entered",
         {3, kMove, kAx, kAy, 0, 0},
         {"mouseMove a - 0", "mouseOut d a 0", "rollOut d a 0", "rollOut p a 0", "rollOver a d 0",
          "mouseOver a d 0"}},
        {"within a: only the move",
         {4, kMove, kAx + 1, kAy, 0, 0},
         {"mouseMove a - 0"}},
        {"a to empty stage: the move goes to the stage, a and root are left",
         {5, kMove, kEmpty, kEmpty, 0, 0},
         {"mouseMove stage - 0", "mouseOut a - 0", "rollOut a - 0", "rollOut root - 0"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Wraps the single row as a span of length one, so every step is checked on its own.
        EXPECT_EQ(replay({&s.row, 1}), s.expected);
    }
    // The stage took the last mouseMove, yet it is not recorded as the over node.
    EXPECT_EQ(corePlayer().overNode(), nullptr);
}

TEST_F(MouseInputTest, RollOrderFollowsTheContentVersion)
{
    // Version 9 walks the roll chain from the outermost node inwards, version 10 from the
    // innermost outwards. Only rollOver and rollOut change places; mouseOut still comes first and
    // mouseOver last.
    const struct {
        uint8_t version;
        Log enter;
        Log leave;
    } cases[] = {
        {9,
         {"mouseMove c - 0", "mouseOut a c 0", "rollOut a c 0", "rollOver p a 0", "rollOver c a 0", "mouseOver c a 0"},
         {"mouseOut c - 0", "rollOut root - 0", "rollOut p - 0", "rollOut c - 0"}},
        {10,
         {"mouseMove c - 0", "mouseOut a c 0", "rollOut a c 0", "rollOver c a 0", "rollOver p a 0", "mouseOver c a 0"},
         {"mouseOut c - 0", "rollOut c - 0", "rollOut p - 0", "rollOut root - 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.version));
        // The framework has already set the fixture up, so it is torn down first to get a fresh
        // player for this version. The framework's own TearDown then matches the last SetUp.
        TearDown();
        SetUp();
        play(c.version);
        // Starting over a makes root a shared ancestor, which is why root is missing from the
        // enter lists but present in the leave lists.
        const InputRow ontoA[] = {{1, kMove, kAx, kAy, 0, 0}};
        replay(ontoA);
        const InputRow ontoC[] = {{2, kMove, kCx, kCy, 0, 0}};
        EXPECT_EQ(replay(ontoC), c.enter);
        // Leaving the view: everything below the stage is left; the stage
        // itself gets no rollOut.
        const InputRow leave[] = {{3, kLeave, -1, -1, 0, 0}};
        EXPECT_EQ(replay(leave), c.leave);
    }
}

TEST_F(MouseInputTest, PressAndReleaseTargetsDecideClicks)
{
    play();
    // A release carries the press's count only when it lands on the press's target. Down on a and
    // up on b logs "mouseUp b - 0" and no click. The click line itself shows 0 even after a
    // counted release, and the middle button follows the same rule with its own event names.
    const PressCase cases[] = {
        {"press and release on a",
         {{1, kDown, kAx, kAy, 0, 1}, {2, kUp, kAx, kAy, 0, 1}},
         {"mouseDown a - 1", "mouseUp a - 1", "click a - 0"}},
        {"press on a, release on b: no click, count 0",
         {{3, kDown, kAx, kAy, 0, 1}, {4, kUp, kBx, kBy, 0, 1}},
         {"mouseDown a - 1", "mouseUp b - 0"}},
        {"press on empty stage, release on a",
         {{5, kDown, kEmpty, kEmpty, 0, 1}, {6, kUp, kAx, kAy, 0, 1}},
         {"mouseDown stage - 1", "mouseUp a - 0"}},
        {"middle button on c",
         {{7, CorePlayer::kMiddleMouseDown, kCx, kCy, 0, 1}, {8, CorePlayer::kMiddleMouseUp, kCx, kCy, 0, 1}},
         {"middleMouseDown c - 1", "middleMouseUp c - 1", "middleClick c - 0"}},
    };
    expectPresses(cases);
}

TEST_F(MouseInputTest, AButtonTrackedAsAMenuClicksOnAReleaseAfterAPressElsewhere)
{
    play(kMovieVersion, true);
    // A fatal failure in play() returns only from play(), so without this check the next line
    // could use a node that was never made.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(node("m")->getTrackAsMenu());
    constexpr int32_t kMx = 80, kMy = 10;
    // The release target decides: m clicks after a press on a or on the empty stage, but a press
    // on m released over b gives nothing. The release on m still logs count 0, because the press
    // was elsewhere.
    const PressCase cases[] = {
        {"press on a, release on the menu button: a click on it",
         {{1, kDown, kAx, kAy, 0, 1}, {2, kUp, kMx, kMy, 0, 1}},
         {"mouseDown a - 1", "mouseUp m - 0", "click m - 0"}},
        {"press on the menu button, release on b: b is no menu, no click",
         {{3, kDown, kMx, kMy, 0, 1}, {4, kUp, kBx, kBy, 0, 1}},
         {"mouseDown m - 1", "mouseUp b - 0"}},
        {"press on empty stage, release on the menu button",
         {{5, kDown, kEmpty, kEmpty, 0, 1}, {6, kUp, kMx, kMy, 0, 1}},
         {"mouseDown stage - 1", "mouseUp m - 0", "click m - 0"}},
    };
    expectPresses(cases);
}

TEST_F(MouseInputTest, PlatformDoubleClicksNeedDoubleClickEnabled)
{
    // Each setting gets a fresh player, so no click state carries over from the first round to the
    // second.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        TearDown();
        SetUp();
        play();
        setDoubleClickEnabled("a", enabled);
        // The last column is the platform's click count: 2 on the second press and release marks
        // them as a double click, whatever the time between them.
        const InputRow rows[] = {{1, kDown, kAx, kAy, 0, 1}, {1, kUp, kAx, kAy, 0, 1},
                                 {2, kDown, kAx, kAy, 0, 2}, {2, kUp, kAx, kAy, 0, 2}};
        // Without doubleClickEnabled the second release still clicks, as a plain click; the counts
        // on the press and release lines are the same either way.
        Log expected = {"mouseDown a - 1", "mouseUp a - 1", "click a - 0", "mouseDown a - 2", "mouseUp a - 2",
                        enabled ? "doubleClick a - 0" : "click a - 0"};
        Log events;
        for (const std::string& line : replay(rows)) {
            // "lick" matches both "click" and the capital C of "doubleClick".
            if (line.rfind("mouseDown", 0) == 0 || line.rfind("mouseUp", 0) == 0 || line.find("lick") != std::string::npos)
                events.push_back(line);
        }
        EXPECT_EQ(events, expected);
    }
}

TEST_F(MouseInputTest, TimedDoubleClicksOnTheManualClock)
{
    play();
    setDoubleClickEnabled("a", true);
    // A release with this count leaves the decision to the player, which judges by the time
    // between the clicks instead of a count from the platform.
    const int32_t timed = CorePlayer::kTimedClickCount;
    // Ticks are 50 ms: tick 1 to tick 10 is 450 ms, tick 1 to 11 is 500 ms.
    const struct {
        const char* what;
        // The cases share one clock and one click history. The click at tick 11 comes only 50 ms
        // after the double click at tick 10 and is still plain, so a double click does not start
        // another. Ticks 30 and 50 lie 950 ms and 900 ms after the preceding release, too late to
        // pair with it.
        std::vector<InputRow> rows;
        Log clicks;
    } cases[] = {
        {"two clicks 450 ms apart: click, doubleClick",
         {{1, kDown, kAx, kAy, 0, 1}, {1, kUp, kAx, kAy, 0, timed}, {10, kDown, kAx, kAy, 0, 1},
          {10, kUp, kAx, kAy, 0, timed}},
         {"click a - 0", "doubleClick a - 0"}},
        {"a third quick click: click again",
         {{11, kDown, kAx, kAy, 0, 1}, {11, kUp, kAx, kAy, 0, timed}},
         {"click a - 0"}},
        {"a move between two quick clicks cancels the double click",
         {{30, kDown, kAx, kAy, 0, 1}, {30, kUp, kAx, kAy, 0, timed}, {31, kMove, kAx + 1, kAy, 0, 0},
          {32, kDown, kAx, kAy, 0, 1}, {32, kUp, kAx, kAy, 0, timed}},
         {"click a - 0", "click a - 0"}},
        {"two clicks 500 ms apart: two clicks",
         {{50, kDown, kAx, kAy, 0, 1}, {50, kUp, kAx, kAy, 0, timed}, {60, kDown, kAx, kAy, 0, 1},
          {60, kUp, kAx, kAy, 0, timed}},
         {"click a - 0", "click a - 0"}},
    };
    // The first and last cases bracket the limit: 450 ms still pairs two clicks and 500 ms no
    // longer does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Log clicks;
        for (const std::string& line : replay(c.rows)) {
            if (line.find("lick") != std::string::npos)
                clicks.push_back(line);
        }
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(MouseInputTest, ARightReleaseClicksTheLastRightPressEvenAfterAPressNothingTook)
{
    play();
    const InputRow first[] = {{1, CorePlayer::kRightMouseDown, kCx, kCy, 0, 1},
                              {2, CorePlayer::kRightMouseUp, kCx, kCy, 0, 1}};
    Log events;
    for (const std::string& line : replay(first)) {
        if (line.rfind("right", 0) == 0)
            events.push_back(line);
    }
    EXPECT_EQ(events, (Log{"rightMouseDown c - 1", "rightMouseUp c - 1", "rightClick c - 0"}));

    // A right press that no object takes (here: the stage without its
    // object) keeps the last right press; the release on c clicks it.
    SObject* root = list->getRootNode();
    tolvane::ScriptObject* stageObject = root->getScriptObject();
    // Holds the object while the root node does not, so its count cannot fall to zero in between.
    stageObject->incrementRef();
    root->setScriptObject(nullptr);
    const InputRow outside[] = {{3, CorePlayer::kRightMouseDown, kEmpty, kEmpty, 0, 1}};
    // With the stage's object gone, the press over empty space has no target, and no line at all
    // is logged.
    EXPECT_TRUE(replay(outside).empty());
    // The node takes the object back before the extra reference is dropped; the other way round,
    // the count could reach zero first.
    root->setScriptObject(stageObject);
    stageObject->decrementRef();
    // The latest press was over empty space, so the count of 1 and the click on c can only come
    // from the press at tick 1.
    const InputRow release[] = {{4, CorePlayer::kRightMouseUp, kCx, kCy, 0, 1}};
    events.clear();
    for (const std::string& line : replay(release)) {
        if (line.rfind("right", 0) == 0)
            events.push_back(line);
    }
    EXPECT_EQ(events, (Log{"rightMouseUp c - 1", "rightClick c - 0"}));
}

TEST_F(MouseInputTest, APausedPlayerAndAStaticTextStandInTakeNoInput)
{
    play();
    const InputRow move[] = {{1, kMove, kAx, kAy, 0, 0}};
    corePlayer().m_paused = true;
    // The result tells whether a listener heard the event. The direct call and the replay are both
    // tried, since each is a way for input to reach the player.
    EXPECT_FALSE(corePlayer().processMouseEvent(list, kMove, kAx, kAy, 0, nullptr));
    EXPECT_TRUE(replay(move).empty());
    EXPECT_EQ(corePlayer().overNode(), nullptr) << "no state changed";
    corePlayer().m_paused = false;
    // One pixel further on and still over a; the same kind of event is now heard and sets the over
    // node.
    EXPECT_TRUE(corePlayer().processMouseEvent(list, kMove, kAx + 1, kAy, 0, nullptr)) << "listeners heard it";
    EXPECT_EQ(corePlayer().overNode(), node("a"));
}

TEST_F(MouseInputTest, TheTickRechecksTheOverNodeWhenContentMovesUnderAStillPointer)
{
    play();
    const InputRow onto[] = {{1, kMove, kAx, kAy, 0, 0}};
    replay(onto);
    ASSERT_EQ(corePlayer().overNode(), node("a"));
    // a moves away from under the pointer; b moves under it.
    MATRIX m = node("a")->matrix;
    // Matrix translations are in twips, 20 to the pixel: 70 * 20 = 1400 moves a well below the
    // pointer at (10, 10), and b with ty 0 takes its place.
    m.ty = 70 * 20;
    node("a")->setMatrix(m);
    m = node("b")->matrix;
    m.ty = 0;
    node("b")->setMatrix(m);
    // The moved matrices have to reach the tree and the cached hit has to be dropped before the
    // recheck; otherwise the unmoved pointer could still be answered with a.
    list->refreshTree();
    list->invalidateHitCache();
    log.clear();
    corePlayer().recheckMouseTarget(node("a"));
    // The pointer itself did not move, so there is no mouseMove, only the change from a to b.
    EXPECT_EQ(log, (Log{"mouseOut a b 0", "rollOut a b 0", "rollOver b a 0", "mouseOver b a 0"}));
    EXPECT_EQ(corePlayer().overNode(), node("b"));
}

TEST_F(MouseInputTest, ARollOutListenerRemovingTheNextAncestorLeavesItOutOfTheWalk)
{
    play();
    const InputRow onto[] = {{1, kMove, kCx, kCy, 0, 0}};
    replay(onto);
    // c's rollOut removes p (c's parent, the next to be visited) the way a
    // timeline does, which frees it, and collects; the walk goes on without
    // touching it.
    SObject* p = node("p");
    // Read now, because the node is freed by the removal inside the listener.
    const int32_t depth = p->depth;
    record(object("c"), {"rollOut"}, [&](tolvane::EventObject*) {
        // The captured pointer doubles as a flag: it is cleared on the first call, so the removal
        // runs only once.
        if (!p)
            return;
        p = nullptr;
        EXPECT_NE(DisplayList::removeObject(player.get(), movie->rootNode(), depth, nullptr), nullptr);
        // Collecting while the roll walk is still under way means that a walk holding on to p
        // would meet freed memory here, not at some later time.
        gc->collect();
    });
    const InputRow away[] = {{2, kMove, kAx, kAy, 0, 0}};
    const Log events = replay(away);
    // Guards the three indexed reads below when fewer lines were logged.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "mouseMove a - 0");
    EXPECT_EQ(events[1], "mouseOut c a 0");
    EXPECT_EQ(events[2], "rollOut c a 0");
    // The rollOut of the test's listener on c is logged once more.
    EXPECT_EQ(events, (Log{"mouseMove a - 0", "mouseOut c a 0", "rollOut c a 0", "rollOut c a 0", "rollOver a - 0",
                           "mouseOver a - 0"}))
        << "no rollOut for the freed ancestor; the old over node is gone, so no related object";
    EXPECT_EQ(corePlayer().overNode(), node("a"));
}

}  // namespace pointer_test

namespace pointer_test {

namespace {
// The hit walk's signature has no place for test data, so the node to answer is handed over
// through this variable.
SObject* gStandInHit = nullptr;
SObject* standInHitWalk(DisplayList*, const SPOINT&, uint8_t, int32_t, SObject** nearest)
{
    // The nearest node is an optional result; clearing it keeps the caller from reading a stale
    // value.
    if (nearest)
        *nearest = nullptr;
    return gStandInHit;
}
}  // namespace

TEST_F(MouseInputTest, AFieldStandingInForStaticTextSwallowsThePointer)
{
    play();
    // A text field under the pointer (the hit walk answers it), first as a
    // stand-in for static text, then as an ordinary field.
    auto* field = keep(new (gc) SObject());
    field->kind = SCharacter::kEditText;
    field->flags |= SObject::Visible;
    // Only the address of this int matters: it identifies the engine in wasStatic. There is no
    // RichEdit behind it, so nothing may read through the pointer.
    int engineTag = 0;
    auto* engine = reinterpret_cast<RichEdit*>(&engineTag);
    field->setEditText(engine);
    gStandInHit = field;
    // Put back at the end of the test, so later hit tests on the list walk the real tree again.
    const auto saved = list->hitWalk;
    list->hitWalk = standInHitWalk;
    list->invalidateHitCache();
    const struct {
        bool wasStatic;
        bool heard;
        SObject* over;
    } cases[] = {{true, false, nullptr}, {false, false, field}};
    int32_t x = kAx;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wasStatic);
        pointerPlayer->wasStatic.clear();
        if (c.wasStatic)
            pointerPlayer->wasStatic.insert(engine);
        log.clear();
        // Without this the second case could be answered from the hit cached by the first.
        list->invalidateHitCache();
        // x rises with each case, to 11 and then 12, so each call is a move to a new position.
        const bool heard = corePlayer().processMouseEvent(list, kMove, ++x, kAy, 0, nullptr);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(corePlayer().overNode(), c.over);
        // The field has no object of its own: nothing is heard either way;
        // only the ordinary field becomes the over node.
        EXPECT_TRUE(log.empty());
    }
    list->hitWalk = saved;
    list->invalidateHitCache();
    // The engine's address belongs to a local of this test, so the field must let go of it before
    // the test returns.
    field->setEditText(nullptr);
    gStandInHit = nullptr;
}

}  // namespace pointer_test

namespace pointer_test {

TEST_F(MouseInputTest, ARemovedOverNodeIsLeftThroughTheChainSavedAtItsRemoval)
{
    play();
    const InputRow onto[] = {{1, kMove, kCx, kCy, 0, 0}};
    replay(onto);
    ASSERT_EQ(corePlayer().overNode(), node("c"));
    // Script takes p (holding c) off the stage: the display list keeps the
    // chain c was in; the next update leaves all of it but the stage.
    DisplayList::removeChild(player.get(), node("p"), false);
    // Saved while c is still under p and p under the root: once p is detached, the chain can no
    // longer be read from the tree.
    EXPECT_EQ(corePlayer().savedRollChainCount(), 4u) << "c, p, the movie's root and the stage";
    const InputRow away[] = {{2, kMove, kEmpty, kEmpty, 0, 0}};
    // Of the four saved entries the stage gets no rollOut, which leaves c, p and root, innermost
    // first.
    EXPECT_EQ(replay(away), (Log{"mouseMove stage - 0", "mouseOut c - 0", "rollOut c - 0", "rollOut p - 0",
                                 "rollOut root - 0"}));
    // A chain that stayed behind would be left a second time by the next update.
    EXPECT_EQ(corePlayer().savedRollChainCount(), 0u) << "consumed";
    EXPECT_EQ(corePlayer().overNode(), nullptr);
}

TEST_F(MouseInputTest, HandlersOfPressesAndReleasesMayNavigateAndNoOtherCode)
{
    play();
    ASSERT_FALSE(HasFatalFailure());
    // What the navigation check would read while each handler runs.
    Log heard;
    record(object("a"), {"mouseMove", "mouseOver", "mouseDown", "mouseUp", "click", "rightMouseDown", "rightClick"},
           [&](tolvane::EventObject* e) {
               // The flag is read inside the handler, as it goes back to its earlier value once
               // the input is handled.
               heard.push_back(text(e->get_type()) + (corePlayer().m_scriptCallFlag ? " may" : " may not"));
           });
    const struct Case {
        const char* name;
        // The flag's value before the input. Starting from true shows that handling restores the
        // earlier value and does not simply clear it.
        bool flagBefore;
        std::vector<InputRow> rows;
        Log expected;
    } cases[] = {
        {"moves are no user action; a click is",
         false,
         {{1, kMove, kAx, kAy, 0, 0}, {2, kDown, kAx, kAy, 0, 1}, {3, kUp, kAx, kAy, 0, 1}},
         {"mouseMove may not", "mouseOver may not", "mouseDown may", "mouseUp may", "click may"}},
        {"the right button",
         false,
         {{4, CorePlayer::kRightMouseDown, kAx, kAy, 0, 1}, {5, CorePlayer::kRightMouseUp, kAx, kAy, 0, 1}},
         {"rightMouseDown may", "rightClick may"}},
        {"an outer user action keeps its flag",
         true,
         {{6, kDown, kAx, kAy, 0, 1}, {7, kUp, kAx, kAy, 0, 1}},
         {"mouseDown may", "mouseUp may", "click may"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        heard.clear();
        // Set by hand to play the part of an outer user action; the last check of the loop
        // compares against the same value.
        corePlayer().m_scriptCallFlag = k.flagBefore;
        replay(k.rows);
        EXPECT_EQ(heard, k.expected);
        EXPECT_EQ(corePlayer().m_scriptCallFlag, k.flagBefore) << "restored once the input is handled";
    }
}

}  // namespace pointer_test
