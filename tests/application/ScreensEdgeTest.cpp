// The edge cases of the screens, played on the embedded movie through taps: the catalogue's
// clean-up of the catalogue area at its borders, the sixth button of each room, the way home
// from every room whatever was placed, and the preloader on a movie that arrives in two parts.
#include "tests/application/ScreensMovieTest.h"

#include "tests/application/MovieTags.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/Debugger.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <optional>

namespace application_test {

class ScreensEdges : public ScreensOnTitleTest {
protected:
    // A piece put somewhere, as a drag that ends there leaves it.
    void place(tolvane::MovieClipObject* piece, double x, double y)
    {
        tolvane::catchRaise(core, [&] {
            piece->set_x(x);
            piece->set_y(y);
        });
        ASSERT_EQ(piece->get_x(), x);
        ASSERT_EQ(piece->get_y(), y);
    }
    bool onStage(tolvane::MovieClipObject* piece)
    {
        for (tolvane::MovieClipObject* p : pieces()) {
            if (p == piece)
                return true;
        }
        return false;
    }
};

TEST_F(ScreensEdges, TheSameButtonTwiceWithoutMovingLeavesExactlyFivePieces)
{
    enterRoom(1);
    tapCatalogue(1);
    const std::vector<tolvane::MovieClipObject*> first = pieces();
    ASSERT_EQ(first.size(), 5u);
    tapCatalogue(1);
    ASSERT_EQ(pieces().size(), 5u);
    for (tolvane::MovieClipObject* old : first)
        EXPECT_FALSE(onStage(old)) << "every piece of the first call lay in the catalogue area";
    EXPECT_EQ(catalogueFrames(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(trace->text, "");
}

TEST_F(ScreensEdges, APieceGoesAtTheNextPressWhenItLiesBeyondXOf350OrYOf230)
{
    const struct {
        double x, y;
        bool stays;
    } rows[] = {
        {351, 100, false},  // x just inside the catalogue area
        {100, 231, false},  // y just inside it
        {350, 230, true},   // on both borders: the room picture
        {0, 0, true},       // the room's corner
        {351, 231, false},  // both
        {-40, 300, false},  // y alone, x off the stage
        {353, 35, false},   // where piece 1 is brought
    };
    enterRoom(2);
    for (const auto& row : rows) {
        SCOPED_TRACE("(" + std::to_string(row.x) + ", " + std::to_string(row.y) + ")");
        tapCatalogue(3);
        std::vector<tolvane::MovieClipObject*> group = pieces();
        ASSERT_GE(group.size(), 5u);
        group.erase(group.begin(), group.end() - 5);
        ASSERT_NO_FATAL_FAILURE(place(group[0], row.x, row.y));
        tapCatalogue(3);
        EXPECT_EQ(onStage(group[0]), row.stays);
        // Piece 5 is brought at (215, 245): in the catalogue area by its y, so it goes unless moved.
        EXPECT_FALSE(onStage(group[4]));
        const std::vector<PiecePlace> places = piecePlaces();
        for (const PiecePlace& p : places)
            EXPECT_TRUE((p.x <= 350 && p.y <= 230) || p.x >= 353 || p.y == 245) << p.x << ", " << p.y;
    }
    EXPECT_EQ(trace->text, "");
}

TEST_F(ScreensEdges, TheSixthButtonOfEachRoomBringsFiveFramesOfTheVariousGroup)
{
    const struct {
        int room;
        int32_t first;
    } rows[] = {{1, 101}, {2, 111}, {3, 106}, {4, 116}};
    for (const auto& row : rows) {
        SCOPED_TRACE("room " + std::to_string(row.room));
        ASSERT_NO_FATAL_FAILURE(enterRoom(row.room));
        tapCatalogue(6);
        EXPECT_EQ(catalogueFrames(),
                  (std::vector<int32_t>{row.first, row.first + 1, row.first + 2, row.first + 3, row.first + 4}));
        redraw();
        const std::vector<PiecePlace> places = piecePlaces();
        for (size_t k = 0; k < places.size(); ++k)
            EXPECT_TRUE(showsCatalogueFrame(places[k], row.first + static_cast<int32_t>(k))) << "piece " << k + 1;
        tapNamed(frame(), "inicio");
        ASSERT_EQ(frame(), kTitleFrame);
    }
    EXPECT_EQ(trace->text, "");
}

TEST_F(ScreensEdges, MenuLeavesTheDocumentAloneOnTheStageFromEveryRoomWhateverWasPlaced)
{
    for (int room = 1; room <= 4; ++room) {
        for (const int presses : {0, 1, 4}) {
            SCOPED_TRACE("room " + std::to_string(room) + ", " + std::to_string(presses) + " presses");
            ASSERT_NO_FATAL_FAILURE(enterRoom(room));
            for (int press = 0; press < presses; ++press) {
                tapCatalogue(press % 6 + 1);
                // Piece 1 of each group is moved into the room and kept.
                const std::vector<tolvane::MovieClipObject*> all = pieces();
                ASSERT_NO_FATAL_FAILURE(place(all[all.size() - 5], 20.0 + 40 * press, 60));
            }
            EXPECT_EQ(stageChildren(), presses == 0 ? 1 : 1 + 5 + presses - 1);
            tapNamed(frame(), "inicio");
            EXPECT_EQ(frame(), kTitleFrame);
            EXPECT_EQ(stageChildren(), 1);
            EXPECT_EQ(stageListeners("mouseUp"), 0u);
        }
    }
    EXPECT_EQ(trace->text, "");
}

// traeraescenario with arguments that are no numbers, as a caller other than the catalogue
// buttons may pass them: piece 1 takes the argument itself, pieces 2 to 5 the ActionScript sum
// with 1 to 4, which concatenates a string. The catalogue clip takes a string of digits as
// that frame, any other string as a label.
TEST_F(ScreensEdges, AnArgumentThatIsNoNumberGoesToPieceOneAsItIsAndIsAddedToForTheOthers)
{
    ASSERT_NO_FATAL_FAILURE(enterRoom(3));
    tolvane::MethodEnv* method =
        document->vtable->methodEnv(tolvane::aot::app::MainTimeline::disp::traeraescenario - 1);
    const auto bring = [&](tolvane::Atom argument) {
        tolvane::Atom argv[] = {document->toAtom(), argument};
        return tolvane::catchRaise(core, [&] {
            tolvane::MethodFrameGuard running(core,
                                              tolvane::PlayerToplevel::of(document->toplevel())->codeContext());
            method->invoke(1, argv);
        });
    };
    // The argument is made when its row runs: a string of an earlier row would be held by
    // nothing the collector sees once the movie's ticks ran.
    const struct {
        const char* label;
        const char* text;  // a String argument, or null for the int (0: undefined)
        int32_t number;
        std::vector<int32_t> frames;  // the catalogue frames of the pieces placed, bottom first
    } rows[] = {
        {"the int 51", nullptr, 51, {51, 52, 53, 54, 55}},
        {"\"5\"", "5", 0, {5, 51, 52, 53, 54}},
        {"\"1\"", "1", 0, {1, 11, 12, 13, 14}},
        // " 7 " is frame 7 to the clip; " 7 1" and the rest are no whole numbers but labels
        // it does not have, which leave it on its first frame (its movie raises no error for
        // a missing label).
        {"\" 7 \"", " 7 ", 0, {7, 1, 1, 1, 1}},
        {"\"habitacion\"", "habitacion", 0, {51, 1, 1, 1, 1}},
        // undefined: null for piece 1 (the label "null"), NaN for the others.
        {"undefined", nullptr, 0, {1, 1, 1, 1, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_EQ(stageChildren(), 1);
        const tolvane::Atom argument = row.text     ? core->newStringFromUtf8CString(row.text)->toAtom()
                                       : row.number ? core->intToAtom(row.number)
                                                    : tolvane::kUndefinedAtom;
        EXPECT_FALSE(bring(argument).has_value());
        EXPECT_EQ(catalogueFrames(), row.frames);
        EXPECT_EQ(stageListeners("mouseUp"), 5u);
        tapNamed(frame(), "inicio");
        ASSERT_EQ(frame(), kTitleFrame);
        ASSERT_NO_FATAL_FAILURE(enterRoom(3));
    }
    EXPECT_EQ(trace->text, "");
}

// The movie split after frame 1 (its definitions, script block and symbol classes, and the
// loading clip): the first part stays on frame 1 however long it plays; the rest plays on at
// the next enterFrame, where the bytes loaded equal the bytes total.
class ScreensPreloader : public ScreensMovieTest {};

TEST_F(ScreensPreloader, AMovieArrivingInTwoPartsStaysOnFrameOneUntilTheSecondArrives)
{
    const std::span<const uint8_t> bytes = tolvane::aot::app::rootMovieSection();
    const MovieTags tags = splitMovie(bytes);
    ASSERT_FALSE(tags.tags.empty());
    // The end of frame 1: the header and every tag up to its ShowFrame, walked as they stand
    // (short and long tag headers).
    size_t cut = tags.header.size();
    while (cut + 2 <= bytes.size()) {
        const uint16_t word = static_cast<uint16_t>(bytes[cut] | bytes[cut + 1] << 8);
        cut += 2;
        size_t length = word & 0x3Fu;
        if (length == 0x3F) {
            ASSERT_LE(cut + 4, bytes.size());
            length = static_cast<size_t>(bytes[cut]) | static_cast<size_t>(bytes[cut + 1]) << 8 |
                     static_cast<size_t>(bytes[cut + 2]) << 16 | static_cast<size_t>(bytes[cut + 3]) << 24;
            cut += 4;
        }
        cut += length;
        if (word >> 6 == 1)
            break;
    }
    ASSERT_LT(cut, bytes.size());

    ASSERT_NO_FATAL_FAILURE(load(bytes.first(cut)));
    tick(48);
    EXPECT_EQ(frame(), 1) << "the loading clip waits";
    EXPECT_EQ(trace->text, "");

    movie->pushData(bytes.data() + cut, static_cast<int32_t>(bytes.size() - cut));
    tick();
    EXPECT_GT(frame(), 1) << "complete at the first enterFrame after the rest came";
    int steps = 1;
    while (frame() != kTitleFrame && steps < 400) {
        tick();
        ++steps;
    }
    EXPECT_EQ(frame(), kTitleFrame);
    EXPECT_EQ(steps, 299);
    EXPECT_EQ(trace->text, "");
}

}  // namespace application_test

namespace application_test {

// A debugger that keeps out of the way: attached, error messages carry their English text.
class ScreensQuietDebugger final : public tolvane::Debugger {
public:
    bool filterException(tolvane::Exception*, bool) override { return false; }
};

// traeraescenario with the document off the stage: its first read of the stage raises TypeError
// 1009 and nothing is placed; with a debugger attached the message has its text.
TEST_F(ScreensEdges, BringingAGroupWithTheDocumentOffTheStageRaises1009AndPlacesNothing)
{
    ASSERT_NO_FATAL_FAILURE(enterRoom(1));
    tapCatalogue(1);
    tolvane::StageObject* theStage = stage();
    ASSERT_FALSE(tolvane::catchRaise(core, [&] {
                     // As the movie's own code: its code context.
                     tolvane::MethodFrameGuard running(
                         core, tolvane::PlayerToplevel::of(document->toplevel())->codeContext());
                     theStage->removeChildAt(0);
                 }).has_value());
    ASSERT_EQ(document->get_stage(), nullptr);
    const int32_t before = theStage->get_numChildren();
    tolvane::MethodEnv* method =
        document->vtable->methodEnv(tolvane::aot::app::MainTimeline::disp::traeraescenario - 1);
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "debugger" : "no debugger");
        ScreensQuietDebugger debugger;
        if (attached)
            core->debugger = &debugger;
        tolvane::Atom argv[] = {document->toAtom(), core->intToAtom(1)};
        const std::optional<tolvane::Atom> thrown = tolvane::catchRaise(core, [&] { method->invoke(1, argv); });
        core->debugger = nullptr;
        ASSERT_TRUE(thrown.has_value());
        tolvane::StringBuffer text(core);
        text.writeString(core->atomToString(*thrown));
        EXPECT_STREQ(text.c_str(), attached
                                       ? "TypeError: Error #1009: Cannot access a property or method of a null object "
                                         "reference."
                                       : "TypeError: Error #1009");
        EXPECT_EQ(theStage->get_numChildren(), before);
    }
}

}  // namespace application_test
