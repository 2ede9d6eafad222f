// decorate.txt played by the product executable, headless, frames every 8 ticks: each frame
// equals the in-process run of the same script at that tick (one player, two drivers); at the
// ticks the table below names, each frame shows its screen as probes.json promises it; in each
// room the second catalogue group stands at the group's places, and the dragged one where the
// finger left it; after "Menu" and at the end the title shows with none of those pieces left;
// nothing is written to the output streams; and a second run writes the same files, byte for
// byte.
#include "tests/application/walkthrough/ProductRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using application_test::ProbeFile;

constexpr int kDumpEvery = 8;
constexpr int kTitleScreen = 300;
constexpr int kRoomChoiceScreen = 301;
// The script's rooms start every 120 ticks from tick 320 ("Decorar"); the room is tapped 24
// ticks later, its catalogue buttons at 40 and 52, the drag ends at 66 and "Menu" is at 80.
constexpr int kFirstRoomTick = 320;
constexpr int kRoomTicks = 120;
constexpr int kRooms = 4;
constexpr int kLastTick = 792;
// Where the catalogue puts a group's five pieces; the first catalogue frame
// of the rooms' second groups; where the script drags that group's first piece.
constexpr int kGroupPlaces[5][2] = {{353, 35}, {353, 105}, {353, 175}, {353, 245}, {215, 245}};
constexpr int kSecondGroupFrame[kRooms] = {6, 31, 56, 81};
constexpr int kDraggedTo[2] = {100, 100};

class DecorateWalkthrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/cosvelawalkXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::string error;
        ASSERT_TRUE(probes.load(ZINTH_APP_PROBES, &error)) << error;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Plays the walkthrough into folder/name; the exit status, with the
    // output streams' text in *said.
    int play(const std::string& name, std::string* said)
    {
        return product_run::runProduct("--script '" COSVELA_WALKTHROUGHS "/decorate.txt' --dump '" + folder + "/" +
                                           name + "' --dump-every " + std::to_string(kDumpEvery),
                                       folder + "/out.txt", said);
    }

    hosttest::PngPixels frameAt(const std::string& run, int tick)
    {
        return product_run::readFrame(folder + "/" + run, tick);
    }

    // Whether catalogue frame `frame` shows its probe colour with the piece
    // placed at (x, y).
    bool showsPiece(const hosttest::PngPixels& png, int frame, int x, int y)
    {
        if (png.width != static_cast<uint32_t>(probes.width) || png.height != static_cast<uint32_t>(probes.height))
            return false;
        const application_test::CatalogueProbe& grip = probes.catalogue.at(static_cast<size_t>(frame - 1));
        return (png.at(static_cast<uint32_t>(x + grip.x), static_cast<uint32_t>(y + grip.y)) & 0xFFFFFFu) ==
               (grip.argb & 0xFFFFFFu);
    }

    void expectScreen(const hosttest::PngPixels& png, int screen, int tick)
    {
        for (const std::string& line : product_run::wrongProbes(probes, png, screen))
            ADD_FAILURE() << "tick " << tick << ", screen " << screen << ": " << line;
    }

    // No piece of any room's second group at the group's places.
    void expectNoPieces(const hosttest::PngPixels& png, int tick)
    {
        for (int room = 0; room < kRooms; ++room) {
            for (int k = 0; k < 5; ++k)
                EXPECT_FALSE(showsPiece(png, kSecondGroupFrame[room] + k, kGroupPlaces[k][0], kGroupPlaces[k][1]))
                    << "tick " << tick << ": room " << room + 1 << "'s piece " << k + 1 << " is still there";
        }
    }

    std::string folder;
    ProbeFile probes;
};

TEST_F(DecorateWalkthrough, VisitsEveryRoomAndEndsOnAnEmptyTitleTheSameWayTwice)
{
    std::string said;
    ASSERT_EQ(play("first", &said), 0) << said;
    EXPECT_EQ(said, "") << "the run reports nothing";

    // The title before the first "Decorar".
    expectScreen(frameAt("first", kFirstRoomTick - kDumpEvery), kTitleScreen, kFirstRoomTick - kDumpEvery);
    for (int room = 0; room < kRooms; ++room) {
        SCOPED_TRACE("room " + std::to_string(room + 1));
        const int start = kFirstRoomTick + room * kRoomTicks;
        expectScreen(frameAt("first", start + 8), kRoomChoiceScreen, start + 8);
        expectScreen(frameAt("first", start + 32), kRoomChoiceScreen + 1 + room, start + 32);
        const hosttest::PngPixels furnished = frameAt("first", start + 56);
        expectScreen(furnished, kRoomChoiceScreen + 1 + room, start + 56);
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(showsPiece(furnished, kSecondGroupFrame[room] + k, kGroupPlaces[k][0], kGroupPlaces[k][1]))
                << "tick " << start + 56 << ": piece " << k + 1 << " of the second group";
        // The finger lifted at start + 66: the first piece stands where it
        // was dragged, and its place in the group is empty.
        const hosttest::PngPixels dragged = frameAt("first", start + 72);
        EXPECT_TRUE(showsPiece(dragged, kSecondGroupFrame[room], kDraggedTo[0], kDraggedTo[1]))
            << "tick " << start + 72 << ": the dragged piece";
        EXPECT_FALSE(showsPiece(dragged, kSecondGroupFrame[room], kGroupPlaces[0][0], kGroupPlaces[0][1]))
            << "tick " << start + 72 << ": the dragged piece is still at its place";
        const hosttest::PngPixels home = frameAt("first", start + 88);
        expectScreen(home, kTitleScreen, start + 88);
        expectNoPieces(home, start + 88);
    }
    const hosttest::PngPixels last = frameAt("first", kLastTick);
    expectScreen(last, kTitleScreen, kLastTick);
    expectNoPieces(last, kLastTick);

    // One player, two drivers: the in-process run of the same script gives the product's frame
    // at every tick the product dumped (the product's tick 0 launches, before the movie's first
    // frame).
    std::vector<host::ScriptProblem> problems;
    std::string error;
    const std::optional<host::FrontendScript> script =
        host::FrontendScript::read(COSVELA_WALKTHROUGHS "/decorate.txt", &problems, &error);
    ASSERT_TRUE(script && problems.empty()) << error;
    walkthrough::InProcessRun run(std::nullopt);
    run.SetUp();
    ASSERT_FALSE(HasFatalFailure());
    for (int tick = kDumpEvery; tick <= kLastTick; tick += kDumpEvery) {
        run.playUntil(*script, tick);
        EXPECT_EQ(product_run::pixelsDiffering(frameAt("first", tick), run), 0u)
            << "tick " << tick << ", frame " << run.frame();
    }
    EXPECT_EQ(run.traceText().find("Error"), std::string::npos) << run.traceText();
    run.TearDown();

    // The same files, byte for byte, on a second run.
    ASSERT_EQ(play("second", &said), 0) << said;
    EXPECT_EQ(product_run::fileCount(folder + "/first"), static_cast<size_t>(kLastTick / kDumpEvery + 1));
    EXPECT_TRUE(product_run::sameFiles(folder + "/first", folder + "/second"));
}

// The window a user plays in, on SDL's offscreen driver and the real clock with the media
// thread: 340 ticks of decorate.txt (about 14 s) end on the room choice ("Decorar" at tick
// 320, the room at 344), and the frame the window last presented (written as the product
// writes every frame it shows) is the headless frame of that tick. Nothing up to that tick is
// timed by an interval, so the real clock gives the frames the virtual one gives.
TEST_F(DecorateWalkthrough, AWindowsLastPresentIsTheHeadlessFrameOfItsTick)
{
    constexpr int kWindowTicks = 340;
    const std::string options = "--script '" COSVELA_WALKTHROUGHS "/decorate.txt' --ticks " +
                                std::to_string(kWindowTicks) + " --dump-every " + std::to_string(kWindowTicks - 1) +
                                " --dump '" + folder + "/";
    std::string said;
    ASSERT_EQ(product_run::runProductInWindow(options + "window'", folder + "/window.txt", &said), 0) << said;
    ASSERT_EQ(product_run::runProduct(options + "headless'", folder + "/headless.txt", &said), 0) << said;
    const hosttest::PngPixels shown = frameAt("window", kWindowTicks - 1);
    expectScreen(shown, kRoomChoiceScreen, kWindowTicks - 1);
    const hosttest::PngPixels headless = frameAt("headless", kWindowTicks - 1);
    ASSERT_EQ(shown.width, headless.width);
    ASSERT_EQ(shown.height, headless.height);
    EXPECT_TRUE(shown.argb == headless.argb) << "the window's last present differs from the headless frame";
}

}  // namespace
