// A modal dialog holds the host-command queue: before it shows, the
// commands content already sent reach the platform (flushHostCommands),
// commands sent while it shows wait, and its end (resumeHostCommands)
// delivers them unless actions are still collected or another dialog still
// holds the queue. The local-security dialog does exactly that.
#include "tests/player/core/CoreTest.h"

#include "player/security/SecurityAccess.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityPlayerServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host_command_hold_test {

using Commands = std::vector<std::string>;

class HostCommandHoldTest : public CoreTest {};

// Each case is a script of single operations on one player. The deliveries and the hold count are
// checked after every operation, so a command that arrives too early fails at the step that let it
// through.
TEST_F(HostCommandHoldTest, ADialogDeliversWhatWaitedAndHoldsWhatComesWhileItShows)
{
    enum Op { kQueue, kFlush, kResume, kActionsStart, kActionsEnd, kPlayStep };
    struct Step {
        Op op;
        const char* command;
        // Everything delivered since the case began, not only what this step adds.
        Commands delivered;
        int32_t holds;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the case with two dialogs, the second flush delivers "one" although the queue is already
    // held, and raises the holds to 2. The first resumption only lowers them to 1, so "two" waits
    // until the second one reaches 0. In the case resumed while actions run, the holds do reach 0,
    // but the running actions still keep the command back until the play step.
    const Case cases[] = {
        {"kept while actions ran, flushed before the dialog",
         {{kActionsStart, nullptr, {}, 0},
          {kQueue, "fullscreen", {}, 0},
          {kQueue, "allowscale", {}, 0},
          {kFlush, nullptr, {"fullscreen", "allowscale"}, 1},
          {kResume, nullptr, {"fullscreen", "allowscale"}, 0}}},
        {"sent during the dialog, delivered by the resumption",
         {{kFlush, nullptr, {}, 1},
          {kQueue, "showmenu", {}, 1},
          {kQueue, "exec", {}, 1},
          {kResume, nullptr, {"showmenu", "exec"}, 0},
          {kQueue, "trapAllKeys", {"showmenu", "exec", "trapAllKeys"}, 0}}},
        {"two dialogs: only the last resumption delivers",
         {{kFlush, nullptr, {}, 1},
          {kQueue, "one", {}, 1},
          {kFlush, nullptr, {"one"}, 2},
          {kQueue, "two", {"one"}, 2},
          {kResume, nullptr, {"one"}, 1},
          {kResume, nullptr, {"one", "two"}, 0}}},
        {"resumed while actions run: the play step delivers",
         {{kFlush, nullptr, {}, 1},
          {kQueue, "fullscreen", {}, 1},
          {kActionsStart, nullptr, {}, 1},
          {kResume, nullptr, {}, 0},
          {kActionsEnd, nullptr, {}, 0},
          {kPlayStep, nullptr, {"fullscreen"}, 0}}},
        {"a held queue waits through a play step",
         {{kFlush, nullptr, {}, 1},
          {kQueue, "quit", {}, 1},
          {kPlayStep, nullptr, {}, 1},
          {kResume, nullptr, {"quit"}, 0}}},
        {"an unbalanced resumption changes nothing",
         {{kResume, nullptr, {}, 0},
          {kQueue, "fullscreen", {"fullscreen"}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so that no command, hold or running-actions flag carries
        // over from the one before.
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        // The period matches the 10 milliseconds by which kPlayStep advances the clock before it
        // calls doPlay.
        rootWithPeriod(10);
        player->resetFrameClock(false);
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            switch (step.op) {
            case kQueue:
                player->queueHostCommand(step.command, nullptr, false);
                break;
            case kFlush:
                player->flushHostCommands();
                break;
            case kResume:
                player->resumeHostCommands();
                break;
            case kActionsStart:
                // The flag is set by hand, so the case controls exactly when actions count as
                // running without executing any script.
                player->m_runningActions = true;
                break;
            case kActionsEnd:
                player->m_runningActions = false;
                break;
            case kPlayStep:
                clock.advanceMilliseconds(10);
                player->doPlay(true);
                break;
            }
            EXPECT_EQ(player->hostCommands, step.delivered);
            EXPECT_EQ(player->hostCommandHolds(), step.holds);
        }
        // Every script has to end with its queue drained, including the one whose first step is a
        // resumption without a dialog.
        EXPECT_FALSE(player->hostCommandPending()) << "nothing is left behind";
    }
}

// The texts and the flag of a command kept through a dialog are its own
// copies, delivered as they were sent.
TEST_F(HostCommandHoldTest, AHeldCommandKeepsItsArgumentsAndFlag)
{
    std::string command = "fullscreen";
    std::string args = "true";
    player->flushHostCommands();
    player->queueHostCommand(command.c_str(), args.c_str(), true);
    player->queueHostCommand("exec", nullptr, false);
    // Both strings change while the command waits. A queue that had kept only the pointers passed
    // to it would now deliver the changed text or read freed memory.
    command = "changed";
    args = "changed";
    player->resumeHostCommands();
    EXPECT_EQ(player->hostCommands, (Commands{"fullscreen", "exec"}));
    EXPECT_EQ(player->hostCommandArgs, (Commands{"true", "<none>"}));
    EXPECT_EQ(player->hostCommandFlags, (std::vector<bool>{true, false}));
}

// A command a delivery sends during the flush waits for the resumption
// instead of being delivered inside the flush.
class ChainingPlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    // The base records the command first, so "first" is already listed when "second" is queued
    // from inside its delivery. The result is 1 for every command, whatever the base answers.
    int handleHostCommand(const char* command, const char* args, bool flag) override
    {
        HeadlessCorePlayer::handleHostCommand(command, args, flag);
        if (std::string(command) == "first")
            queueHostCommand("second", nullptr, false);
        return 1;
    }
};

TEST_F(HostCommandHoldTest, ACommandSentByADeliveryDuringTheFlushWaitsForTheResumption)
{
    player.reset(new ChainingPlayer(&globals, gc));
    // The flag is up only while "first" is queued, since otherwise the command would be delivered
    // at once. It is cleared before the flush, so what keeps "second" back is the hold and not the
    // flag.
    player->m_runningActions = true;
    player->queueHostCommand("first", nullptr, false);
    player->m_runningActions = false;
    player->flushHostCommands();
    EXPECT_EQ(player->hostCommands, (Commands{"first"}));
    // The flush has returned with "second" still queued. This shows that the hold was already in
    // force while "first" was being delivered.
    EXPECT_TRUE(player->hostCommandPending());
    player->resumeHostCommands();
    EXPECT_EQ(player->hostCommands, (Commands{"first", "second"}));
}

// The local-security dialog: what content sent before it reached the
// platform when the dialog showed; what the dialog's own handling sent
// waited for its end.
class DialogHoldPlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    // Stands in for the dialog and answers immediately. The deliveries are copied once before and
    // once after its own command is queued, so the test can see that queueing delivered nothing at
    // that moment.
    int securityDialog(const char*, const char*, bool) override
    {
        deliveredWhenShown = hostCommands;
        holdsWhenShown = hostCommandHolds();
        queueHostCommand("fromDialog", nullptr, false);
        deliveredAfterQueueing = hostCommands;
        return SecurityPlayerServices::kDialogNone;
    }
    Commands deliveredWhenShown;
    Commands deliveredAfterQueueing;
    // No hold count is negative, so the test's check for 1 fails if the dialog is never shown.
    int32_t holdsWhenShown = -1;
};

TEST_F(HostCommandHoldTest, TheLocalSecurityDialogHoldsTheQueueWhileItShows)
{
    player.reset(new DialogHoldPlayer(&globals, gc));
    // The cast relies on the reset just above. The reference stays valid because the player is not
    // replaced again in this test.
    auto& dialogPlayer = static_cast<DialogHoldPlayer&>(*player);
    SecurityContextTable* table = player->securityContextTableOrNull();
    ASSERT_NE(table, nullptr);
    player->m_runningActions = true;
    player->queueHostCommand("beforeDialog", nullptr, false);
    player->m_runningActions = false;
    // The hold is taken and given back within this call. Checks on dialogPlayer's copies therefore
    // show the state during the dialog, and checks on the player show the state after it.
    showLocalSecurityDialog(table, "file:///tmp/a.swf", kUnknownTarget, false, 6, 6);
    EXPECT_EQ(dialogPlayer.deliveredWhenShown, (Commands{"beforeDialog"}));
    EXPECT_EQ(dialogPlayer.holdsWhenShown, 1);
    EXPECT_EQ(dialogPlayer.deliveredAfterQueueing, (Commands{"beforeDialog"}));
    EXPECT_EQ(player->hostCommands, (Commands{"beforeDialog", "fromDialog"}));
    EXPECT_EQ(player->hostCommandHolds(), 0);
}

}  // namespace host_command_hold_test
