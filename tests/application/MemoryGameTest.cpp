// The memory game played on the embedded movie, headless: the manual clock moves one frame
// at 24 frames per second, so the game's one-second interval ticks once every 24 frames;
// Math draws from a fixed seed set before the player exists. The pieces are tapped through
// the player's pointer input where the game puts them; the test reads the draws from the
// document's slots through the machine, as the player reads them from the screen. Each phase
// is drawn and checked against the movie's probes (written as PNGs with
// ZINTH_APPLICATION_DUMP_DIR set).
//
// The game is entered as a player enters it: a tap on the title's "Jugar" (enterGame).
#include "tests/application/CanvasPng.h"
#include "tests/application/ProbeFile.h"
#include "tests/application/RunLength.h"

#include "api.ids.h"
#include "app.ids.h"
#include "application/MemoryPlaces.h"
#include "application/RootMovie.h"

#include "api/display/MovieClipObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "player/display/node/SObject.h"
#include "tests/support/coreplayer/BlockMovieTest.h"
#include "tests/support/coreplayer/InputScript.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "vm/core/AtomConversions.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/numbers/MathClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace application_test {

namespace memory = tolvane::aot::app::memory;
namespace doc_slot = tolvane::aot::app::MainTimeline::slot;

using tolvane::Atom;
using tolvane::MovieClipObject;
using tolvane::ScriptObject;

constexpr int32_t kFramesPerTick = 24;
constexpr double kCheckShownY = 259;
constexpr double kOutOfViewY = -100;

// One game on its own player: the fixture of the tests below, and a session a test may run
// several of in turn (same seed or not).
class GameSession : public coreplayer_test::BlockMovieTest {
public:
    explicit GameSession(uint32_t seed = 138) : BlockMovieTest(&tolvane::aot::app::kAbcInfo), m_seed(seed) {}
    void TestBody() override {}

    void SetUp() override
    {
        // Each Math class object seeds itself when it is made: before the player and its
        // toplevel exist.
        tolvane::MathClass::setFixedSeed(m_seed);
        BlockMovieTest::SetUp();
        std::string error;
        ASSERT_TRUE(probes.load(ZINTH_APP_PROBES, &error)) << error;
        ASSERT_TRUE(canvas.attach(player.get(), globals, probes.width, probes.height));
        ASSERT_NO_FATAL_FAILURE(playUntilDocumentRuns(tolvane::aot::app::rootMovieSection(), movie));
        document = dynamic_cast<MovieClipObject*>(movie->rootNode()->getScriptObject());
        ASSERT_NE(document, nullptr);
        // What the screens before the game reported is theirs.
        m_traceMark = trace->text.size();
    }
    void TearDown() override
    {
        canvas.detach();
        BlockMovieTest::TearDown();
        tolvane::MathClass::setFixedSeed(std::nullopt);
    }

    // ---- Moving the game

    // To the memory game's screen as a player gets there: the movie plays on to the title,
    // where a tap on "Jugar" runs its handler.
    void enterGame()
    {
        constexpr int32_t kTitle = 300;
        // From a later screen, its home button first.
        if (const int32_t now = movie->m_currentFrame + 1; now > kTitle) {
            const Screen* here = probes.screen(now);
            ASSERT_NE(here, nullptr);
            const auto home = here->targets.find("inicio");
            ASSERT_NE(home, here->targets.end()) << "screen " << now;
            tapAt(home->second.tapX, home->second.tapY);
        }
        for (int ticks = 0; movie->m_currentFrame + 1 != kTitle && ticks < 400; ++ticks)
            coreplayer_test::tickOneFrame(player.get(), clock);
        ASSERT_EQ(movie->m_currentFrame + 1, kTitle) << "the movie reaches the title";
        const Screen* title = probes.screen(kTitle);
        ASSERT_NE(title, nullptr);
        const auto jugar = title->targets.find("bjugar");
        ASSERT_NE(jugar, title->targets.end());
        tapAt(jugar->second.tapX, jugar->second.tapY);
        ASSERT_EQ(movie->m_currentFrame + 1, 306) << "\"Jugar\" opens the game";
    }
    void tick(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            coreplayer_test::tickOneFrame(player.get(), clock);
            refresh();
            const size_t running = listedIntervals();
            maxListed = std::max(maxListed, running);
        }
    }
    // A press and release at a stage point (pixels).
    void tapAt(int32_t x, int32_t y)
    {
        coreplayer_test::InputScript input(player.get(), clock, 0);
        for (int kind : {CorePlayer::kMouseMove, CorePlayer::kMouseDown, CorePlayer::kMouseUp})
            input.deliver({0, kind, x, y, 0, kind == CorePlayer::kMouseMove ? 0 : 1});
        refresh();
    }
    // A button of the game's screen at its tap point.
    void tapButton(const char* name)
    {
        const Screen* screen = probes.screen(306);
        ASSERT_NE(screen, nullptr);
        const auto found = screen->targets.find(name);
        ASSERT_NE(found, screen->targets.end()) << name;
        tapAt(found->second.tapX, found->second.tapY);
    }
    // The selector of a place, where the game shows it, on its picture's probe point.
    void tapSelector(int32_t place)
    {
        const memory::Place& p = memory::place(place);
        const VariantPictures& pictures = probes.variants[static_cast<size_t>(place - 1)];
        tapAt(p.x + pictures.x, p.y + pictures.y);
    }
    // Taps the selector until it shows the frame.
    void setSelector(int32_t place, int32_t frame)
    {
        const int32_t shown = clip(memory::place(place).selectorSlot)->get_currentFrame();
        const int32_t taps = ((frame - shown) % 11 + 11) % 11;
        for (int32_t i = 0; i < taps; ++i)
            tapSelector(place);
        EXPECT_EQ(clip(memory::place(place).selectorSlot)->get_currentFrame(), frame) << "place " << place;
    }
    // The level's places answered with the draws, or (wrong) the first one off by one.
    void answer(bool wrong = false)
    {
        const memory::CheckOrder order = memory::checkOrder(level());
        for (int32_t i = 0; i < order.count; ++i) {
            const int32_t place = order.places[static_cast<size_t>(i)];
            int32_t frame = drawn(place);
            if (wrong && i == 0)
                frame = frame % 10 + 1;
            setSelector(place, frame);
        }
    }
    // Frames until the answering phase of the current turn (at most 7 ticks).
    int untilAnswering()
    {
        for (int frames = 0; frames < 7 * kFramesPerTick; ++frames) {
            if (y(slotObject(doc_slot::inicio)) == 18 && number(doc_slot::contador) == 5)
                return frames;
            tick();
        }
        ADD_FAILURE() << "no answering phase";
        return -1;
    }
    // From the answering phase: the right answer checked and its green run played out.
    void passLevel()
    {
        answer();
        tapButton("bcomprobar");
        tick(30);
    }

    // ---- Reading the game

    Atom slot(uint32_t id) { return document->getSlotAtom(id - 1); }
    double number(uint32_t id) { return core->atomToNumber(slot(id)); }
    int32_t level() { return static_cast<int32_t>(number(doc_slot::nivel)); }
    int32_t drawn(int32_t place) { return core->atomToInt32(slot(memory::place(place).drawSlot)); }
    std::array<int32_t, 10> draws()
    {
        std::array<int32_t, 10> out{};
        for (int32_t k = 1; k <= 10; ++k)
            out[static_cast<size_t>(k - 1)] = drawn(k);
        return out;
    }
    ScriptObject* slotObject(uint32_t id)
    {
        const Atom value = slot(id);
        return tolvane::isObjectAtom(value) && !tolvane::atomIsNull(value) ? tolvane::atomToObject(value) : nullptr;
    }
    MovieClipObject* clip(uint32_t id) { return dynamic_cast<MovieClipObject*>(slotObject(id)); }
    Atom read(ScriptObject* object, const char* name)
    {
        Atom value = tolvane::kUndefinedAtom;
        if (object)
            tolvane::catchRaise(core, [&] { value = tolvane::PlayerToplevel::of(document->toplevel())->getPublicProperty(object, name); });
        return value;
    }
    double y(ScriptObject* object) { return object ? core->atomToNumber(read(object, "y")) : NAN; }
    double x(ScriptObject* object) { return object ? core->atomToNumber(read(object, "x")) : NAN; }
    std::string shown(uint32_t field) { return utf8(read(slotObject(field), "text")); }
    std::string utf8(Atom value)
    {
        tolvane::StringUtf8Buffer buffer(core->atomToString(value));
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    Atom text(const char* value) { return core->internConstantCString(value)->toAtom(); }
    int32_t timelineFrame() { return document->get_currentFrame(); }
    // Whether the console reported a script error nobody caught.
    // What the console reported since the game's movie started.
    std::string traceText() const { return trace->text.substr(std::min(m_traceMark, trace->text.size())); }
    bool uncaughtError() const { return traceText().find("Error") != std::string::npos; }

    // The identifiers listed in the interval table of zinth.utils.
    size_t listedIntervals()
    {
        tolvane::ArrayObject* table = intervalTable();
        size_t count = 0;
        for (uint32_t i = 0; table && i < table->getLength(); ++i) {
            const Atom entry = table->getUintProperty(i);
            if (tolvane::isObjectAtom(entry) && !tolvane::atomIsNull(entry))
                ++count;
        }
        return count;
    }
    tolvane::ArrayObject* intervalTable()
    {
        auto* toplevel = tolvane::PlayerToplevel::of(document->toplevel());
        Atom function = tolvane::kUndefinedAtom;
        tolvane::catchRaise(core, [&] {
            function = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                         core->internConstantCString("zinth.utils.setInterval"));
        });
        auto* bound = tolvane::isObjectAtom(function) && !tolvane::atomIsNull(function)
                          ? dynamic_cast<tolvane::MethodClosure*>(tolvane::atomToObject(function))
                          : nullptr;
        if (!bound)
            return nullptr;
        ScriptObject* global = tolvane::atomToObject(bound->receiver());
        const Atom cls = global->getSlotAtom(tolvane::aot::api::script388::slot::SetIntervalTimer - 1);
        if (!tolvane::isObjectAtom(cls) || tolvane::atomIsNull(cls))
            return nullptr;
        const Atom table =
            tolvane::atomToObject(cls)->getSlotAtom(tolvane::aot::api::SetIntervalTimer::staticSlot::intervals - 1);
        return tolvane::isObjectAtom(table) && !tolvane::atomIsNull(table)
                   ? static_cast<tolvane::ArrayObject*>(tolvane::atomToObject(table))
                   : nullptr;
    }

    // ---- Drawing

    void refresh() { canvas.list->refreshTree(); }
    // The screen drawn; written as a PNG when a dump folder is set.
    void draw(const std::string& phase)
    {
        canvas.list->invalidateAll();
        canvas.list->updateScreen();
        if (const char* dir = std::getenv("ZINTH_APPLICATION_DUMP_DIR"))
            canvas.canvas()->writePngFrame(std::string(dir) + "/game-" + phase + ".png");
    }
    uint32_t pixel(int32_t px, int32_t py) { return canvas.canvas()->pixel32(px, py); }
    // Each place of the level shows the variant (0: the selectors' blank) at its probe point.
    void expectPictures(bool selectors, const std::string& phase)
    {
        draw(phase);
        const memory::CheckOrder order = memory::checkOrder(level());
        for (int32_t i = 0; i < order.count; ++i) {
            const int32_t place = order.places[static_cast<size_t>(i)];
            const memory::Place& p = memory::place(place);
            const VariantPictures& pictures = probes.variants[static_cast<size_t>(place - 1)];
            const uint32_t expected = selectors ? pictures.blank : pictures.colors[static_cast<size_t>(drawn(place) - 1)];
            EXPECT_EQ(pixel(p.x + pictures.x, p.y + pictures.y), expected) << phase << ", place " << place;
        }
    }
    // The probes of the game's screen owned by the objects named.
    void expectProbesOf(const std::vector<std::string>& owners, const std::string& phase, int32_t frame = 306)
    {
        draw(phase);
        const Screen* screen = probes.screen(frame);
        ASSERT_NE(screen, nullptr);
        int checked = 0;
        for (const Probe& p : screen->probes) {
            if (std::find(owners.begin(), owners.end(), p.owner) == owners.end())
                continue;
            ++checked;
            EXPECT_EQ(pixel(p.x, p.y), p.argb) << phase << ": (" << p.x << ", " << p.y << ") of " << p.owner;
        }
        EXPECT_GT(checked, 0) << phase;
    }
    // The light's run ("cross" or "ring") drawn where probes.json puts it, or, resting, the
    // screen's own colours there.
    void expectLight(const std::string& run, bool running, const std::string& phase)
    {
        draw(phase);
        const auto found = probes.light.runs.find(run);
        ASSERT_NE(found, probes.light.runs.end()) << run;
        int checked = 0;
        for (const LightProbe& p : found->second.probes) {
            const uint32_t expected = running ? p.argb : p.rest;
            if (!expected)
                continue;
            ++checked;
            EXPECT_EQ(pixel(p.x, p.y), expected) << phase << ": " << run << " at (" << p.x << ", " << p.y << ")";
        }
        EXPECT_GT(checked, 0) << phase;
    }
    // A field shows a text, by its pixels: every ink point is not the colour under the field,
    // every clear point is exactly that colour.
    void expectFieldShows(const std::string& field, const std::string& text, const std::string& phase)
    {
        draw(phase);
        const FieldTexts* texts = probes.field(field);
        ASSERT_NE(texts, nullptr) << field;
        const TextShown* shows = texts->shown(text);
        ASSERT_NE(shows, nullptr) << field << " \"" << text << "\" has no probes";
        for (const TextPoint& p : shows->ink)
            EXPECT_NE(pixel(p.x, p.y), p.under) << phase << ": " << field << " \"" << text << "\" ink at (" << p.x
                                                << ", " << p.y << ")";
        for (const TextPoint& p : shows->clear)
            EXPECT_EQ(pixel(p.x, p.y), p.under) << phase << ": " << field << " \"" << text << "\" clear at ("
                                                << p.x << ", " << p.y << ")";
    }
    // The three counters, by their pixels.
    void expectCounters(const std::string& level, const std::string& restarts, const std::string& failures,
                        const std::string& phase)
    {
        expectFieldShows("caja_nivel", level, phase);
        expectFieldShows("caja_reinicios", restarts, phase);
        expectFieldShows("caja_fallos", failures, phase);
    }

    // The canvas as PNG bytes.
    std::vector<uint8_t> png() { return pngOf(canvas.canvas(), probes.width, probes.height); }
    std::vector<uint32_t> allPixels()
    {
        std::vector<uint32_t> out;
        for (int32_t py = 0; py < probes.height; ++py)
            for (int32_t px = 0; px < probes.width; ++px)
                out.push_back(pixel(px, py));
        return out;
    }

    ProbeFile probes;
    coreplayer_test::MovieCanvas canvas;
    ScriptPlayer* movie = nullptr;
    MovieClipObject* document = nullptr;
    size_t maxListed = 0;

private:
    uint32_t m_seed;
    size_t m_traceMark = 0;
};

using MemoryGameTest = GameSession;

// ---- The draws

TEST(MemoryPlacesTable, VariantForDrawAppliesTheRangeTestsInOrder)
{
    const struct {
        double r;
        int32_t variant;
    } rows[] = {{0, 1},     {0.5, 1},   {1, 2},     {1.999, 2}, {2, 3},   {4.5, 5},
                {8.999, 9}, {9, 10},    {9.99, 10}, {-0.5, 1},  {10, 10}, {7, 8}};
    for (const auto& row : rows)
        EXPECT_EQ(memory::variantForDraw(row.r), std::optional<int32_t>(row.variant)) << row.r;
    EXPECT_EQ(memory::variantForDraw(NAN), std::nullopt) << "no test holds: the last draw stays";
}

TEST(MemoryPlacesTable, LevelsUseTheirOwnAndLowerPlacesInAscendingOrder)
{
    const std::vector<std::vector<int32_t>> expected = {
        {3, 6, 9, 10}, {3, 4, 6, 7, 9, 10}, {2, 3, 4, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    for (int32_t level = 1; level <= 4; ++level) {
        const memory::CheckOrder order = memory::checkOrder(level);
        std::vector<int32_t> places(order.places.begin(), order.places.begin() + order.count);
        EXPECT_EQ(places, expected[static_cast<size_t>(level - 1)]) << "level " << level;
        std::vector<int32_t> shown;
        for (const memory::ShowGroup& group : memory::kShowGroups) {
            if (level > group.gate)
                shown.insert(shown.end(), group.places.begin(), group.places.begin() + group.count);
        }
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, places) << "the groups shown at level " << level;
    }
}

TEST_F(MemoryGameTest, TenThousandSeededDrawsGiveEveryVariantAboutATenth)
{
    ASSERT_NO_FATAL_FAILURE(enterGame());
    const Atom function = read(document, "aleatorio");
    ASSERT_TRUE(tolvane::isObjectAtom(function) && !tolvane::atomIsNull(function));
    std::array<int, 11> counts{};
    for (int i = 0; i < 10000; ++i) {
        Atom argv[] = {document->toAtom()};
        Atom result = tolvane::kUndefinedAtom;
        tolvane::catchRaise(core, [&] { result = tolvane::atomToObject(function)->call(0, argv); });
        ASSERT_TRUE(tolvane::isIntegerAtom(result)) << "an int result";
        const int32_t variant = core->atomToInt32(result);
        ASSERT_GE(variant, 1);
        ASSERT_LE(variant, 10);
        ++counts[static_cast<size_t>(variant)];
    }
    for (int32_t v = 1; v <= 10; ++v) {
        EXPECT_GE(counts[static_cast<size_t>(v)], 900) << "variant " << v;
        EXPECT_LE(counts[static_cast<size_t>(v)], 1100) << "variant " << v;
    }
}

// ---- A game played

TEST_F(MemoryGameTest, TheFirstTurnShowsThePiecesFiveSecondsThenBlankSelectors)
{
    ASSERT_NO_FATAL_FAILURE(enterGame());
    EXPECT_EQ(timelineFrame(), 306);
    EXPECT_EQ(shown(doc_slot::caja_nivel), "1");
    EXPECT_EQ(shown(doc_slot::caja_reinicios), "0");
    EXPECT_EQ(shown(doc_slot::caja_fallos), "0");
    expectCounters("1", "0", "0", "entered");
    EXPECT_EQ(y(slotObject(doc_slot::inicio)), kOutOfViewY);
    EXPECT_EQ(listedIntervals(), 1u);
    tick(kFramesPerTick - 1);
    for (const memory::Place& p : memory::kPlaces)
        EXPECT_LT(y(clip(p.iconSlot)), 0) << "no icon before the first tick: place " << p.number;
    for (int32_t second = 1; second <= 5; ++second) {
        tick(second == 1 ? 1 : kFramesPerTick);
        SCOPED_TRACE("second " + std::to_string(second));
        EXPECT_EQ(number(doc_slot::contador), second);
        for (const int32_t place : {3, 6, 9, 10}) {
            const memory::Place& p = memory::place(place);
            EXPECT_EQ(x(clip(p.iconSlot)), p.x) << place;
            EXPECT_EQ(y(clip(p.iconSlot)), p.y) << place;
            EXPECT_EQ(clip(p.iconSlot)->get_currentFrame(), drawn(place)) << place;
            EXPECT_EQ(y(clip(p.selectorSlot)), -250) << place;
        }
        for (const int32_t place : {1, 2, 4, 5, 7, 8})
            EXPECT_LT(y(clip(memory::place(place).iconSlot)), 0) << "not a level-1 place: " << place;
        EXPECT_EQ(y(slotObject(doc_slot::inicio)), kOutOfViewY);
    }
    expectPictures(false, "remembering");
    tick(kFramesPerTick);
    for (const int32_t place : {3, 6, 9, 10}) {
        const memory::Place& p = memory::place(place);
        EXPECT_EQ(x(clip(p.selectorSlot)), p.x) << place;
        EXPECT_EQ(y(clip(p.selectorSlot)), p.y) << place;
        EXPECT_EQ(clip(p.selectorSlot)->get_currentFrame(), 11) << place;
        EXPECT_EQ(y(clip(p.iconSlot)), -250) << place;
    }
    EXPECT_EQ(y(slotObject(doc_slot::inicio)), 18);
    EXPECT_EQ(listedIntervals(), 0u) << "the sixth tick cleared the interval";
    expectPictures(true, "answering");
    expectProbesOf({"inicio", "bcomprobar", "reiniciar"}, "answering-buttons");
    tick(3 * kFramesPerTick);
    EXPECT_EQ(number(doc_slot::contador), 5) << "no tick after the sixth";
    EXPECT_FALSE(uncaughtError()) << traceText();
}

TEST_F(MemoryGameTest, ARightAnswerPlaysTheGreenRunAndStartsLevelTwo)
{
    ASSERT_NO_FATAL_FAILURE(enterGame());
    untilAnswering();
    answer();
    expectLight("ring", false, "answered");
    tapButton("bcomprobar");
    EXPECT_EQ(y(slotObject(doc_slot::bcomprobar)), kOutOfViewY) << "at once";
    expectLight("ring", true, "green-run");
    for (int frame = 1; frame < 29; ++frame) {
        tick();
        ASSERT_EQ(y(slotObject(doc_slot::bcomprobar)), kOutOfViewY) << frame;
        ASSERT_EQ(shown(doc_slot::caja_nivel), "1") << frame;
        if (frame == 14 || frame == 28)
            expectLight("ring", true, "green-run-" + std::to_string(frame));
    }
    tick();
    EXPECT_EQ(y(slotObject(doc_slot::bcomprobar)), kCheckShownY);
    EXPECT_EQ(shown(doc_slot::caja_nivel), "2");
    expectLight("ring", false, "green-run-end");
    expectCounters("2", "0", "0", "level-2");
    EXPECT_EQ(level(), 2);
    EXPECT_EQ(listedIntervals(), 1u) << "the new turn's interval";
    tick(kFramesPerTick);
    int shownPlaces = 0;
    for (const memory::Place& p : memory::kPlaces)
        shownPlaces += y(clip(p.iconSlot)) == p.y && x(clip(p.iconSlot)) == p.x ? 1 : 0;
    EXPECT_EQ(shownPlaces, 6);
    expectPictures(false, "level-2-remembering");
    EXPECT_FALSE(uncaughtError()) << traceText();
}

TEST_F(MemoryGameTest, AWrongAnswerCountsAFailureAfterTheRedRunAndCanBeCorrected)
{
    ASSERT_NO_FATAL_FAILURE(enterGame());
    untilAnswering();
    passLevel();
    ASSERT_EQ(level(), 2);
    untilAnswering();
    answer(true);
    tapButton("bcomprobar");
    expectLight("cross", true, "red-run");
    for (int frame = 1; frame < 27; ++frame) {
        tick();
        ASSERT_EQ(shown(doc_slot::caja_fallos), "0") << "not before the run's end: " << frame;
        if (frame == 13 || frame == 26) {
            expectLight("cross", true, "red-run-" + std::to_string(frame));
            expectFieldShows("caja_fallos", "0", "red-run-" + std::to_string(frame));
        }
    }
    tick();
    EXPECT_EQ(shown(doc_slot::caja_fallos), "1");
    expectLight("cross", false, "red-run-end");
    expectCounters("2", "0", "1", "red-run-end");
    EXPECT_EQ(y(slotObject(doc_slot::bcomprobar)), kCheckShownY);
    EXPECT_EQ(level(), 2) << "the same turn goes on";
    answer();
    tapButton("bcomprobar");
    tick(30);
    EXPECT_EQ(level(), 3) << "the corrected answer passed";
    EXPECT_EQ(shown(doc_slot::caja_fallos), "1");
    EXPECT_FALSE(uncaughtError()) << traceText();
}

// A run's end is what counts a failure or raises the level: leaving through the home button
// while the light plays counts none and raises nothing. The light, off the stage, stops at its
// run's last frame without reaching for the main timeline; no error is reported. The next game
// starts from none.
TEST_F(MemoryGameTest, LeavingDuringARunCountsNothingAndRaisesNoError)
{
    const struct {
        const char* run;
        bool wrong;
        int32_t lightFrame;  // five frames into the run
    } rows[] = {{"red", true, 7}, {"green", false, 36}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.run) + " run");
        ASSERT_NO_FATAL_FAILURE(enterGame());
        untilAnswering();
        answer(row.wrong);
        tapButton("bcomprobar");
        tick(5);
        MovieClipObject* light = clip(doc_slot::semaforo);
        ASSERT_NE(light, nullptr);
        ASSERT_EQ(light->get_currentFrame(), row.lightFrame) << "the run plays";
        tapButton("inicio");
        EXPECT_EQ(timelineFrame(), 300) << "back on the title";
        EXPECT_EQ(clip(doc_slot::semaforo), nullptr);
        tick(40);
        EXPECT_EQ(number(doc_slot::fallos), 0) << "the run was left before its end";
        EXPECT_EQ(level(), 1);
        EXPECT_EQ(timelineFrame(), 300) << "no level's end moved the timeline";
        EXPECT_FALSE(uncaughtError()) << traceText();
        EXPECT_EQ(listedIntervals(), 0u);
        ASSERT_NO_FATAL_FAILURE(enterGame());
        EXPECT_EQ(shown(doc_slot::caja_fallos), "0");
        EXPECT_EQ(shown(doc_slot::caja_nivel), "1");
        EXPECT_EQ(listedIntervals(), 1u) << "one game interval";
        // Back to the title for the next row, from the answering phase.
        untilAnswering();
        tapButton("inicio");
        ASSERT_EQ(timelineFrame(), 300);
    }
}

TEST_F(MemoryGameTest, ARestartWhileThePiecesShowCountsAndStartsTheFiveSecondsAgain)
{
    ASSERT_NO_FATAL_FAILURE(enterGame());
    tick(2 * kFramesPerTick);
    ASSERT_EQ(number(doc_slot::contador), 2);
    const std::array<int32_t, 10> before = draws();
    tapButton("reiniciar");
    EXPECT_EQ(shown(doc_slot::caja_reinicios), "1");
    expectCounters("1", "1", "0", "restarted");
    EXPECT_EQ(number(doc_slot::contador), 0) << "the count starts from zero";
    EXPECT_NE(draws(), before) << "new variants";
    EXPECT_EQ(listedIntervals(), 1u);
    for (const memory::Place& p : memory::kPlaces)
        EXPECT_EQ(y(clip(p.iconSlot)), -250) << p.number;
    EXPECT_EQ(untilAnswering(), 6 * kFramesPerTick) << "six full ticks after the restart";
    EXPECT_EQ(level(), 1);
    EXPECT_FALSE(uncaughtError()) << traceText();
}

// The end screen's verdict after four levels, for each way of playing them.
TEST_F(MemoryGameTest, FourLevelsEndOnTheVerdictOfTheCounters)
{
    const struct {
        bool restart;
        bool fail;
        const char* verdict;
    } rows[] = {{false, false, "Bien hecho. Juego finalizado."},
                {true, false, "Trata de hacerlo sin reinicios."},
                {false, true, "Trata de hacerlo sin fallos."},
                {true, true, "Trata de hacerlo sin fallos ni reinicios."}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.verdict);
        ASSERT_NO_FATAL_FAILURE(enterGame());
        ASSERT_EQ(level(), 1) << "entering the game starts it again";
        for (int32_t level = 1; level <= 4; ++level) {
            if (row.restart && level == 3) {
                tapButton("reiniciar");
            }
            untilAnswering();
            if (row.fail && level == 2) {
                answer(true);
                tapButton("bcomprobar");
                tick(28);
            }
            passLevel();
        }
        EXPECT_EQ(timelineFrame(), 307);
        EXPECT_EQ(level(), 4) << "the level stays 4";
        tick();
        EXPECT_EQ(shown(doc_slot::caja_testofinal), row.verdict);
        EXPECT_EQ(listedIntervals(), 0u);
        expectFieldShows("caja_testofinal", row.verdict,
                         std::string("end-") + (row.restart ? "r" : "") + (row.fail ? "f" : ""));
    }
    EXPECT_LE(maxListed, 1u);
    EXPECT_FALSE(uncaughtError()) << traceText();
}

// A restart pressed during the last level's green run starts an interval of its own. The end
// screen clears it: ten seconds there pass with no error and the home button where the movie
// placed it, and the next game runs one interval, one tick a second.
TEST_F(MemoryGameTest, ARestartDuringTheLastGreenRunLeavesNoIntervalBehind)
{
    ASSERT_NO_FATAL_FAILURE(enterGame());
    for (int32_t level = 1; level < 4; ++level) {
        untilAnswering();
        passLevel();
    }
    ASSERT_EQ(level(), 4);
    untilAnswering();
    answer();
    tapButton("bcomprobar");
    tick(10);
    tapButton("reiniciar");
    EXPECT_EQ(listedIntervals(), 1u) << "the restart's interval";
    tick(20);
    ASSERT_EQ(timelineFrame(), 307);
    EXPECT_EQ(listedIntervals(), 0u);
    const Screen* end = probes.screen(307);
    ASSERT_NE(end, nullptr);
    const double placedY = end->targets.at("inicio").y;
    tick(10 * kFramesPerTick);
    EXPECT_FALSE(uncaughtError()) << traceText();
    EXPECT_EQ(y(slotObject(doc_slot::inicio)), placedY);
    EXPECT_EQ(shown(doc_slot::caja_testofinal), "Trata de hacerlo sin reinicios.");
    expectProbesOf({"inicio"}, "end-after-restart", 307);
    ASSERT_NO_FATAL_FAILURE(enterGame());
    EXPECT_EQ(listedIntervals(), 1u);
    tick(kFramesPerTick);
    EXPECT_EQ(number(doc_slot::contador), 1);
    tick(kFramesPerTick);
    EXPECT_EQ(number(doc_slot::contador), 2) << "one tick a second";
    EXPECT_LE(maxListed, 1u);
}

// ---- Edges of the checks

TEST_F(MemoryGameTest, ChecksCompareOnlyTheLevelsPlacesAndBlankSelectorsNeverMatch)
{
    ASSERT_NO_FATAL_FAILURE(enterGame());
    // While the pieces show, the selectors are still on frame 1: the check fails unless every
    // level place drew 1.
    tick(kFramesPerTick);
    bool allOnes = true;
    for (const int32_t place : {3, 6, 9, 10})
        allOnes = allOnes && drawn(place) == 1;
    ASSERT_FALSE(allOnes) << "the seed draws other variants";
    const tolvane::Atom check = read(document, "fcomprobar");
    const auto callCheck = [&] {
        Atom argv[] = {document->toAtom(), tolvane::kNullObjectAtom};
        tolvane::catchRaise(core, [&] { tolvane::atomToObject(check)->call(1, argv); });
    };
    callCheck();
    EXPECT_EQ(clip(doc_slot::semaforo)->get_currentFrame(), 2) << "red";
    tick(30);
    EXPECT_EQ(shown(doc_slot::caja_fallos), "1");
    // Wrong selectors outside level 1's places do not matter.
    untilAnswering();
    for (const int32_t place : {1, 2, 4, 5, 7, 8})
        tolvane::catchRaise(core, [&] {
            clip(memory::place(place).selectorSlot)->gotoAndStop(core->intToAtom(drawn(place) % 10 + 1), nullptr);
        });
    answer();
    tapButton("bcomprobar");
    EXPECT_EQ(clip(doc_slot::semaforo)->get_currentFrame(), 31) << "green";
    // A restart during the green run counts and the level still rises.
    tick(5);
    tapButton("reiniciar");
    tick(25);
    EXPECT_EQ(shown(doc_slot::caja_reinicios), "1");
    EXPECT_EQ(level(), 2);
    EXPECT_EQ(listedIntervals(), 1u) << "the level's new turn cleared the restart's interval";
    // After fnuevonivel the selectors are blank: a check now never matches.
    callCheck();
    EXPECT_EQ(clip(doc_slot::semaforo)->get_currentFrame(), 2);
    EXPECT_FALSE(uncaughtError()) << traceText();
}

// ---- Repeatable draws

// A whole game played the same way under a seed: each phase's screen as PNG bytes, and the
// draws of every turn. Level 2 fails once before it passes; level 3 is restarted while its
// pieces show.
struct SeededGame {
    std::vector<std::array<int32_t, 10>> draws;
    std::vector<std::string> phases;
    std::vector<std::vector<uint8_t>> pngs;
};

SeededGame playSeededGame(uint32_t seed)
{
    SeededGame game;
    GameSession session(seed);
    session.SetUp();
    const auto snapshot = [&](const std::string& phase) {
        session.draw("seed-" + std::to_string(seed) + "-" + phase);
        game.phases.push_back(phase);
        game.pngs.push_back(session.png());
    };
    if (!::testing::Test::HasFatalFailure()) {
        session.enterGame();
        for (int32_t level = 1; level <= 4 && session.level() == level; ++level) {
            const std::string at = "level-" + std::to_string(level);
            session.tick(2 * kFramesPerTick);
            snapshot(at + "-remembering");
            game.draws.push_back(session.draws());
            if (level == 3) {
                session.tapButton("reiniciar");
                session.tick(2 * kFramesPerTick);
                snapshot(at + "-restarted");
                game.draws.push_back(session.draws());
            }
            session.untilAnswering();
            snapshot(at + "-answering");
            if (level == 2) {
                session.answer(true);
                session.tapButton("bcomprobar");
                session.tick(10);
                snapshot(at + "-red-run");
                session.tick(18);
                snapshot(at + "-failed");
            }
            session.answer();
            session.tapButton("bcomprobar");
            session.tick(10);
            snapshot(at + "-green-run");
            session.tick(20);
        }
        session.tick();
        snapshot("end");
        EXPECT_EQ(session.timelineFrame(), 307) << "seed " << seed;
        EXPECT_EQ(session.shown(doc_slot::caja_testofinal), "Trata de hacerlo sin fallos ni reinicios.");
        EXPECT_FALSE(session.uncaughtError()) << session.traceText();
    }
    session.TearDown();
    return game;
}

TEST(MemoryGameSeeds, TheSameSeedPlaysTheSameWholeGameAndAnotherSeedAnother)
{
    const SeededGame first = playSeededGame(5);
    const SeededGame again = playSeededGame(5);
    const SeededGame other = playSeededGame(6);
    ASSERT_EQ(first.phases.size(), 16u) << "four levels of three phases, a failure, a restart and the end";
    ASSERT_EQ(first.draws.size(), 5u);
    EXPECT_EQ(again.phases, first.phases);
    EXPECT_EQ(other.phases, first.phases);
    EXPECT_EQ(again.draws, first.draws);
    for (size_t k = 0; k < first.pngs.size() && k < again.pngs.size(); ++k)
        EXPECT_TRUE(first.pngs[k] == again.pngs[k]) << "byte-identical PNGs: " << first.phases[k];
    for (size_t k = 0; k < first.draws.size() && k < other.draws.size(); ++k)
        EXPECT_NE(other.draws[k], first.draws[k]) << "turn " << k << " of another seed";
    // Another seed's pieces show other pictures while they are remembered.
    size_t differing = 0;
    for (size_t k = 0; k < first.pngs.size() && k < other.pngs.size(); ++k)
        differing += first.pngs[k] != other.pngs[k] ? 1 : 0;
    EXPECT_GE(differing, 5u);
}

// ---- Monkey run

// Random taps on the game's screen, its buttons included, in every phase. Nothing crashes,
// no script error goes uncaught (a light left in its run included), and at most one of the
// game's intervals is listed at a time. 20 seeded sessions of 300 ticks; ZINTH_MONKEY_TICKS
// sets the ticks of a session (RunLength.h; 5000 for the long run).
TEST(MemoryGameMonkey, RandomTapsNeverBreakTheGame)
{
    const int sessions = 20;
    const int ticks = monkeyTicksPerSession();
    int runsLeft = 0;
    for (int s = 0; s < sessions; ++s) {
        SCOPED_TRACE("session " + std::to_string(s));
        GameSession session(1000 + static_cast<uint32_t>(s));
        session.SetUp();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        std::mt19937 random(static_cast<uint32_t>(s));
        ASSERT_NO_FATAL_FAILURE(session.enterGame());
        for (int t = 0; t < ticks; ++t) {
            const uint32_t roll = random() % 100;
            if (roll < 20) {
                session.tapSelector(1 + static_cast<int32_t>(random() % 10));
            } else if (roll < 24) {
                session.tapButton("bcomprobar");
            } else if (roll < 26) {
                session.tapButton("reiniciar");
            } else if (roll < 27) {
                // Leaving while the light runs, when the home button is on screen then.
                MovieClipObject* light = session.clip(doc_slot::semaforo);
                const int32_t shown = light ? light->get_currentFrame() : 1;
                session.tapButton("inicio");
                const bool inRun = (shown > 1 && shown < 29) || (shown > 30 && shown < 60);
                runsLeft += inRun && session.timelineFrame() == 300 ? 1 : 0;
            } else if (roll < 30) {
                session.tapAt(static_cast<int32_t>(random() % 480), static_cast<int32_t>(random() % 320));
            }
            session.tick();
            if (session.timelineFrame() != 306) {
                ASSERT_NO_FATAL_FAILURE(session.enterGame()) << "tick " << t;
            }
            ASSERT_LE(session.listedIntervals(), 1u) << "tick " << t;
        }
        EXPECT_FALSE(session.uncaughtError()) << session.traceText();
        session.TearDown();
    }
    EXPECT_GT(runsLeft, 0) << "the sessions left the game while the light ran";
}

}  // namespace application_test
