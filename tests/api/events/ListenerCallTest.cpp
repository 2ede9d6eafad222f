// What happens around each call of an event listener: the script start time
// the time-out counts from is taken when no script runs, and the core's
// post-listener hook runs after every call, also after a listener that
// throws.
#include "tests/api/events/RaisingFixture.h"

#include "player/core/CorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "vm/core/ElapsedClock.h"

#include <string>
#include <vector>

namespace tolvane {
namespace listener_call_test {

// Raises events on a plain dispatcher and watches two side effects around each listener call: the
// player's script start time and the core's hook. The listeners write what they see into locals of
// the test, which are compared after the dispatch. The call depth is set by hand to play the part
// of running script.
class ListenerCallTest : public RaisingFixture {
protected:
    void SetUp() override
    {
        RaisingFixture::SetUp();
        start(/*debugger=*/false);
        target = dispatcher(kEventDispatcherClassId);
    }
    void TearDown() override
    {
        // The hook refers to a local of a finished test, so it is removed before the base class
        // shuts anything down. The core is null if the start failed.
        if (core)
            core->postListenerHook = nullptr;
        RaisingFixture::TearDown();
    }

    EventDispatcherObject* target = nullptr;
};

TEST_F(ListenerCallTest, AListenerCalledOutsideScriptStartsTheScriptRun)
{
    ScopedManualClock clock(1'000'000'000);
    // Any write of the start time replaces this marker, so finding it afterwards proves that
    // nothing was recorded.
    constexpr int32_t kUntouched = -12345;
    // The first listener lets 30 ms pass: the start time is taken again
    // for the second.
    int32_t seenByFirst = 0;
    int32_t timeAtFirst = 0;
    listen(target, "tick", listener([&](EventObject*) {
               seenByFirst = player->m_scriptStartTime;
               timeAtFirst = getElapsedMilliseconds();
               // The time moves after both values are read, so the second listener starts exactly
               // 30 ms after the first.
               clock.advanceMilliseconds(30);
           }));
    // Does nothing itself, but without it no second call would take the start time again.
    listen(target, "tick", listener([](EventObject*) {}));
    const struct {
        const char* what;
        uint16_t callDepth;
        bool recorded;
    } rows[] = {{"no script runs", 0, true}, {"called from running script", 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Depth 0 lets the dispatch record a start time; with 1 the running script's own start
        // time must stand.
        player->m_callDepth = row.callDepth;
        player->m_scriptStartTime = kUntouched;
        clock.advanceMilliseconds(1000);
        target->dispatchBasicEvent(name("tick"), false, false);
        if (row.recorded) {
            EXPECT_EQ(seenByFirst, timeAtFirst) << "taken before the first call";
            EXPECT_EQ(player->m_scriptStartTime, timeAtFirst + 30) << "taken again before the second";
        } else {
            EXPECT_EQ(seenByFirst, kUntouched);
            EXPECT_EQ(player->m_scriptStartTime, kUntouched);
        }
    }
    // The last row leaves the depth at 1, which would look like running script to whatever
    // follows.
    player->m_callDepth = 0;
}

TEST_F(ListenerCallTest, ThePostListenerHookRunsAfterEveryCall)
{
    std::vector<std::string> log;
    core->postListenerHook = [&log] { log.push_back("hook"); };
    // Each row has its own event type, because listeners of earlier rows stay registered on the
    // same target.
    const struct {
        const char* type;
        std::vector<bool> throws;
        std::vector<std::string> expected;
    } rows[] = {
        {"none", {}, {}},
        {"two", {false, false}, {"0", "hook", "1", "hook"}},
        {"first throws", {true, false}, {"0", "hook", "1", "hook"}},
        {"last throws", {false, true}, {"0", "hook", "1", "hook"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        for (size_t i = 0; i < row.throws.size(); ++i) {
            const bool throws = row.throws[i];
            const std::string label = std::to_string(i);
            // The flag and the label are loop locals, gone by the time of the dispatch, so they
            // are copied; the log is shared by reference.
            listen(target, row.type, listener([this, &log, throws, label](EventObject*) {
                       log.push_back(label);
                       if (throws)
                           core->throwAtom(name("thrown by a listener")->toAtom());
                   }));
        }
        log.clear();
        target->dispatchBasicEvent(name(row.type), false, false);
        EXPECT_EQ(log, row.expected);
    }
}

}  // namespace listener_call_test
}  // namespace tolvane
