// decorate.txt played by the product executable, headless, frames every 24
// ticks: at the ticks the table below names, each frame shows its screen as
// probes.json promises it; in each room the second catalogue group stands at
// the group's places; after "Menu" and at the end the title shows with none
// of those pieces left; nothing is written to the output streams; and a
// second run writes the same files, byte for byte.
#include "tests/application/ProbeFile.h"
#include "tests/host/PngTestReader.h"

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

std::string slurpFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string frameName(int tick)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", tick);
    return name;
}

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
        const std::string dump = folder + "/" + name;
        const std::string command = "ZINTH_AUDIO= timeout 300 '" COSVELA_EXECUTABLE "' --headless --script '"
                                    COSVELA_WALKTHROUGHS "/decorate.txt' --dump '" + dump + "' --dump-every "
                                    + std::to_string(kDumpEvery) + " >'" + folder + "/out.txt' 2>&1";
        const int status = std::system(command.c_str());
        *said = slurpFile(folder + "/out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    hosttest::PngPixels frameAt(const std::string& run, int tick)
    {
        std::optional<hosttest::PngPixels> png = hosttest::readPngFile(folder + "/" + run + "/" + frameName(tick));
        return png ? *png : hosttest::PngPixels{};
    }

    // The probes of the screen the frame does not show.
    std::vector<std::string> wrongProbes(const hosttest::PngPixels& png, int screen)
    {
        std::vector<std::string> wrong;
        const application_test::Screen* promised = probes.screen(screen);
        if (!promised)
            return {"no screen " + std::to_string(screen) + " in probes.json"};
        for (const application_test::Probe& p : promised->probes) {
            const uint32_t got = png.at(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)) & 0xFFFFFFu;
            if (got != (p.argb & 0xFFFFFFu)) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d, %d) %s: %06X, not %06X", p.x, p.y, p.owner.c_str(), got,
                              p.argb & 0xFFFFFFu);
                wrong.push_back(line);
            }
        }
        return wrong;
    }

    // Whether catalogue frame `frame` shows its probe colour with the piece
    // placed at (x, y).
    bool showsPiece(const hosttest::PngPixels& png, int frame, int x, int y)
    {
        const application_test::CatalogueProbe& grip = probes.catalogue.at(static_cast<size_t>(frame - 1));
        return (png.at(static_cast<uint32_t>(x + grip.x), static_cast<uint32_t>(y + grip.y)) & 0xFFFFFFu) ==
               (grip.argb & 0xFFFFFFu);
    }

    void expectScreen(const hosttest::PngPixels& png, int screen, int tick)
    {
        ASSERT_EQ(png.width, static_cast<uint32_t>(probes.width)) << "tick " << tick;
        ASSERT_EQ(png.height, static_cast<uint32_t>(probes.height)) << "tick " << tick;
        for (const std::string& line : wrongProbes(png, screen))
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
