// The full-screen source rectangle's clamp (each side is cut to 2880 pixels
// from its minimum, empty and extreme rectangles included) and host commands
// queued to the platform's handler, kept while actions are collected.
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace player_state_rows_test {

// Adds nothing to CoreTest. The tests read the player's three record vectors side by side: entry i
// of hostCommands, hostCommandArgs and hostCommandFlags belongs to the same delivered command.
class PlayerStateRowsTest : public CoreTest {};

TEST_F(PlayerStateRowsTest, FullScreenSourceRectIsCutTo2880EachWay)
{
    // The span from kMin to kMax is 4294967295, which does not fit in int32_t, so the last row
    // fails for a clamp that subtracts the sides in plain 32-bit arithmetic.
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        SRECT given;
        SRECT clamped;
    };
    // Sides are listed xmin, xmax, ymin, ymax, and a cut moves the maximum while the minimum
    // stays: -500 to 3500 spans 4000, so ymax becomes -500 + 2880 = 2380.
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
        // The second call meets a span of exactly 2880 in the cut rows, so this also checks that
        // the limit itself is not cut.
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
    // Must be an ASSERT: the loop below indexes the vectors by case and would read past the end of
    // a shorter one.
    ASSERT_EQ(player->hostCommands.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].command);
        EXPECT_EQ(player->hostCommands[i], cases[i].command);
        EXPECT_EQ(player->hostCommandArgs[i], cases[i].recordedArgs);
        EXPECT_EQ(player->hostCommandFlags[i], cases[i].flag);
    }
}

// While classic actions are being collected a host command is kept, with
// its own copies of the texts; the play step delivers every kept command in
// order once the actions are done, and a command queued when no actions run
// is delivered at once. The delivery hook answers 1.
TEST_F(PlayerStateRowsTest, HostCommandsQueuedWhileActionsAreCollectedWaitForThePlayStep)
{
    rootWithPeriod(10);
    player->resetFrameClock(false);
    // Held in std::string so the test can overwrite the texts after queueing. A queue that kept
    // the bare pointers could not deliver "fullscreen" and "true" later.
    std::string command = "fullscreen";
    std::string args = "true";
    player->m_runningActions = true;
    player->queueHostCommand(command.c_str(), args.c_str(), false);
    player->queueHostCommand("exec", nullptr, true);
    command = "changed";
    args = "changed";
    EXPECT_TRUE(player->hostCommands.empty()) << "nothing reaches the platform while actions are collected";
    EXPECT_TRUE(player->hostCommandPending());

    // The lists are cumulative, since the test never empties the record. The third row repeats the
    // second to show that a play step does not deliver a command twice.
    struct Step {
        const char* name;
        bool runningActions;
        std::vector<std::string> commands;
        std::vector<std::string> args;
        std::vector<bool> flags;
    };
    const Step steps[] = {
        {"actions still collected", true, {}, {}, {}},
        {"actions done", false, {"fullscreen", "exec"}, {"true", "<none>"}, {false, true}},
        {"nothing left", false, {"fullscreen", "exec"}, {"true", "<none>"}, {false, true}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        player->m_runningActions = step.runningActions;
        // Advances by the same 10 that was given to rootWithPeriod, before each play step.
        clock.advanceMilliseconds(10);
        player->doPlay(true);
        EXPECT_EQ(player->hostCommands, step.commands);
        EXPECT_EQ(player->hostCommandArgs, step.args);
        EXPECT_EQ(player->hostCommandFlags, step.flags);
        // Both commands leave the queue in the same step, so something is pending exactly in the
        // row where actions still run.
        EXPECT_EQ(player->hostCommandPending(), step.runningActions);
    }

    // No doPlay follows, so the third entry can come only from the queueing call itself.
    player->queueHostCommand("allowscale", "false", false);
    ASSERT_EQ(player->hostCommands.size(), 3u) << "delivered at once when no actions run";
    EXPECT_EQ(player->hostCommands.back(), "allowscale");
    // Calls the delivery hook directly, past the queue, to see its return value.
    EXPECT_EQ(player->deliverHostCommand("showmenu", "true", false), 1);
    EXPECT_EQ(player->hostCommands.back(), "showmenu");
}

}  // namespace player_state_rows_test
