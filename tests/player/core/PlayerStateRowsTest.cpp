// The full-screen source rectangle's clamp (each side is cut to 2880 pixels
// from its minimum, empty and extreme rectangles included) and host commands
// queued to the platform's handler.
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>

namespace player_state_rows_test {

class PlayerStateRowsTest : public CoreTest {};

TEST_F(PlayerStateRowsTest, FullScreenSourceRectIsCutTo2880EachWay)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        SRECT given;
        SRECT clamped;
    };
    const Case cases[] = {
        {"4000 wide", {0, 4000, 0, 100}, {0, 2880, 0, 100}},
        {"4000 high from an offset", {10, 110, -500, 3500}, {10, 110, -500, 2380}},
        {"exactly 2880 both ways", {5, 2885, 7, 2887}, {5, 2885, 7, 2887}},
        {"2879 wide stays", {0, 2879, 0, 2879}, {0, 2879, 0, 2879}},
        {"empty stays empty",
         {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate},
         {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate}},
        {"inverted stays", {100, 0, 100, 0}, {100, 0, 100, 0}},
        {"whole 32-bit range", {kMin, kMax, kMin, kMax}, {kMin, kMin + 2880, kMin, kMin + 2880}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->m_fullScreenSourceRect = c.given;
        player->clampFullScreenSourceRect();
        EXPECT_EQ(player->m_fullScreenSourceRect, c.clamped);
        player->clampFullScreenSourceRect();
        EXPECT_EQ(player->m_fullScreenSourceRect, c.clamped) << "a clamped rectangle stays as it is";
    }
}

TEST_F(PlayerStateRowsTest, QueuedHostCommandsReachThePlatformHandlerWithTheirArguments)
{
    struct Case {
        const char* command;
        const char* args;
        bool flag;
        const char* recordedArgs;
    };
    const Case cases[] = {
        {"fullscreen", "true", false, "true"},
        {"exec", "notepad.exe", true, "notepad.exe"},
        {"quit", nullptr, false, "<none>"},
    };
    for (const Case& c : cases)
        player->queueHostCommand(c.command, c.args, c.flag);
    ASSERT_EQ(player->hostCommands.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].command);
        EXPECT_EQ(player->hostCommands[i], cases[i].command);
        EXPECT_EQ(player->hostCommandArgs[i], cases[i].recordedArgs);
        EXPECT_EQ(player->hostCommandFlags[i], cases[i].flag);
    }
}

}  // namespace player_state_rows_test
