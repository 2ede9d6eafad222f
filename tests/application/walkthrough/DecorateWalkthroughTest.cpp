// decorate.txt played by the product executable, headless, frames every 24
// ticks: at the ticks the table below names, each frame shows its screen as
// probes.json promises it; in each room the second catalogue group stands at
// the group's places, and the dragged one where the finger left it; after
// "Menu" and at the end the title shows with none
// of those pieces left; nothing is written to the output streams; and a
// second run writes the same files, byte for byte.
#include "tests/application/walkthrough/ProductRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using application_test::ProbeFile;

constexpr int kDumpEvery = 24;
constexpr int kTitleScreen = 300;
constexpr int kRoomChoiceScreen = 301;
// The script's rooms start every 240 ticks from tick 840 ("Decorar").
constexpr int kFirstRoomTick = 840;
constexpr int kRoomTicks = 240;
constexpr int kRooms = 4;
constexpr int kLastTick = 1800;
// Where the catalogue puts a group's five pieces; the first catalogue frame
// of the rooms' second groups; where the script drags that group's first piece.
constexpr int kGroupPlaces[5][2] = {{353, 35}, {353, 105}, {353, 175}, {353, 245}, {215, 245}};
constexpr int kSecondGroupFrame[kRooms] = {6, 31, 56, 81};
constexpr int kDraggedTo[2] = {100, 100};

using product_run::frameName;
using product_run::slurpFile;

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
        expectScreen(frameAt("first", start + 24), kRoomChoiceScreen, start + 24);
        expectScreen(frameAt("first", start + 48), kRoomChoiceScreen + 1 + room, start + 48);
        const hosttest::PngPixels furnished = frameAt("first", start + 96);
        expectScreen(furnished, kRoomChoiceScreen + 1 + room, start + 96);
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(showsPiece(furnished, kSecondGroupFrame[room] + k, kGroupPlaces[k][0], kGroupPlaces[k][1]))
                << "tick " << start + 96 << ": piece " << k + 1 << " of the second group";
        // The finger lifted at start + 112: the first piece stands where it
        // was dragged, and its place in the group is empty.
        const hosttest::PngPixels dragged = frameAt("first", start + 120);
        EXPECT_TRUE(showsPiece(dragged, kSecondGroupFrame[room], kDraggedTo[0], kDraggedTo[1]))
            << "tick " << start + 120 << ": the dragged piece";
        EXPECT_FALSE(showsPiece(dragged, kSecondGroupFrame[room], kGroupPlaces[0][0], kGroupPlaces[0][1]))
            << "tick " << start + 120 << ": the dragged piece is still at its place";
        const hosttest::PngPixels home = frameAt("first", start + 144);
        expectScreen(home, kTitleScreen, start + 144);
        expectNoPieces(home, start + 144);
    }
    const hosttest::PngPixels last = frameAt("first", kLastTick);
    expectScreen(last, kTitleScreen, kLastTick);
    expectNoPieces(last, kLastTick);

    // The same files, byte for byte, on a second run.
    ASSERT_EQ(play("second", &said), 0) << said;
    std::map<std::string, std::string> first, second;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/first"))
        first[entry.path().filename().string()] = slurpFile(entry.path().string());
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/second"))
        second[entry.path().filename().string()] = slurpFile(entry.path().string());
    EXPECT_EQ(first.size(), static_cast<size_t>(kLastTick / kDumpEvery + 1));
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first)
        EXPECT_TRUE(second.count(name) && second[name] == bytes) << name << " differs between runs";
}

}  // namespace
