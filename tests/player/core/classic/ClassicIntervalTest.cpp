// setInterval, clearInterval and setTimeout reached through "ASnative"(250,
// n) on a built movie, with native test functions as callbacks and the
// manual clock: the function and method forms with their extra arguments,
// one-shot intervals, arguments that create nothing, identifiers truncated
// on clearing, the clear rule across content, a target that is gone, and a
// firing completed from the deferred list.
#include "tests/player/core/ClassicNativesMovie.h"

#include "player/classic/model/ScriptObjectHandle.h"
#include "player/core/classic/ClassicInterval.h"
#include "player/core/classic/DoLaterNode.h"
#include "player/core/tick/IntervalMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace classic_interval_test {

// Registers intervals through the native table and checks what they do to three pieces of shared
// state: the strings recorder callbacks append to `calls`, the interval manager's entries, and the
// player's argument stack and deferred list. Time moves only when a test advances the manual
// clock, and intervals are serviced only when `frameAfter` runs a pass, so each expectation names
// an exact moment. Tests usually register, run one pass with `frameAfter(0)`, then advance by the
// period to make the interval due. Clearing is likewise checked after a further pass.
constexpr int32_t kIntervalClass = 250;
constexpr int32_t kSetInterval = 0;
constexpr int32_t kClearInterval = 1;
constexpr int32_t kSetTimeout = 2;

class ClassicIntervalTest : public ClassicNativesMovieTest {
protected:
    IntervalMgr& manager() { return *player->intervalManager(); }
    // A callback that records the texts of its arguments, one line a call.
    ScriptObject* recorder()
    {
        // The lambda writes into the fixture, so all recorders share one list in firing order. A
        // call without arguments still adds an empty string, which keeps it countable.
        return function([this](NativeCallInfo& c) {
            std::string line;
            for (uint32_t k = 0; k < c.argc; ++k)
                line += (k ? "," : "") + text(c.argv[k]);
            calls.push_back(line);
            return ScriptAtom::undefined();
        });
    }
    ScriptAtom setInterval(std::vector<ScriptAtom> args) { return native(kIntervalClass, kSetInterval, nullptr, args); }
    ScriptAtom setTimeout(std::vector<ScriptAtom> args) { return native(kIntervalClass, kSetTimeout, nullptr, args); }
    ScriptAtom clearInterval(std::vector<ScriptAtom> args)
    {
        return native(kIntervalClass, kClearInterval, nullptr, args);
    }
    void frameAfter(int64_t ms)
    {
        // The clock moves before the pass, so an interval that falls due exactly at the new time
        // fires in this same call. With 0 the pass runs at an unchanged time.
        clock.advanceMilliseconds(ms);
        manager().runFramePass();
    }

    std::vector<std::string> calls;
};

TEST_F(ClassicIntervalTest, TheFunctionAndMethodFormsCallWithTheirExtraArguments)
{
    ScriptObject* owner = newObject();
    set(owner, "tick", ScriptAtom::object(recorder()));
    const struct {
        const char* what;
        bool timeout;
        std::vector<ScriptAtom> args;
        // Expected lines after three passes 25 ms apart. The row with period 25.9 expects three
        // calls, which shows the fraction is dropped: a period of 25.9 would not be due at 25.
        std::vector<std::string> afterThreeFirings;
    } cases[] = {
        {"function, repeating", false, {ScriptAtom::object(recorder()), i(25), str("a"), str("b")}, {"a,b", "a,b", "a,b"}},
        {"function, one-shot", true, {ScriptAtom::object(recorder()), i(25), str("a"), str("b")}, {"a,b"}},
        {"method, repeating", false, {ScriptAtom::object(owner), str("tick"), num(25.9), i(7)}, {"7", "7", "7"}},
        {"method the object lacks", false, {ScriptAtom::object(owner), str("missing"), i(25)}, {}},
        {"no extra arguments", false, {ScriptAtom::object(recorder()), str("25")}, {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        const ScriptAtom id = c.timeout ? setTimeout(c.args) : setInterval(c.args);
        // Stops the test here if no identifier came back, because the lines below read the atom as
        // a number.
        ASSERT_TRUE(id.isNumberType());
        EXPECT_TRUE(manager().hasInterval(id.numberValue()));
        frameAfter(0);
        EXPECT_TRUE(calls.empty()) << "not in the pass after its registration";
        for (int k = 0; k < 3; ++k)
            frameAfter(25);
        EXPECT_EQ(calls, c.afterThreeFirings);
        // The row whose method is missing also expects its interval to remain: a failed lookup
        // calls nothing but does not end the repetition.
        EXPECT_EQ(manager().hasInterval(id.numberValue()), !c.timeout) << "a one-shot goes after its firing";
        EXPECT_EQ(player->argumentStack().m_iCount, 0) << "every result was dropped";
        // For the one-shot row the identifier is already gone, so this also covers clearing an
        // interval that no longer exists.
        clearInterval({id});
        frameAfter(25);
        EXPECT_FALSE(manager().hasInterval(id.numberValue())) << "cleared";
    }
}

TEST_F(ClassicIntervalTest, IdentifiersCountUpAndClearingTruncatesThem)
{
    ScriptObject* f = recorder();
    const ScriptAtom first = setInterval({ScriptAtom::object(f), i(10)});
    const ScriptAtom second = setInterval({ScriptAtom::object(f), i(10)});
    const ScriptAtom third = setInterval({ScriptAtom::object(f), i(10)});
    EXPECT_EQ(number(first), 1);
    EXPECT_EQ(number(second), 2);
    EXPECT_EQ(number(third), 3);
    // 3.7 tells truncation from rounding: rounding would give 4, which no interval has yet, and 3
    // would survive.
    EXPECT_TRUE(clearInterval({num(3.7)}).isUndefined()) << "the result is never set";
    EXPECT_TRUE(clearInterval({str("1")}).isUndefined());
    frameAfter(0);
    EXPECT_FALSE(manager().hasInterval(3)) << "3.7 cleared 3";
    EXPECT_FALSE(manager().hasInterval(1)) << "a text converts to its number";
    EXPECT_TRUE(manager().hasInterval(2));
    // Identifiers 1 and 3 are free by now, yet the next one is 4. It also shows that setTimeout
    // draws from the same counter as setInterval.
    EXPECT_EQ(number(setTimeout({ScriptAtom::object(f), i(10)})), 4) << "never reused";
}

TEST_F(ClassicIntervalTest, ArgumentsThatMakeNoIntervalLeaveTheResultUndefined)
{
    ScriptObject* f = recorder();
    ScriptObject* owner = newObject();
    // `owner` has no "tick" method, but that is not why its rows fail: a missing method still gets
    // an interval when a period is given. The absent or undefined period is what decides here.
    const struct {
        const char* what;
        std::vector<ScriptAtom> args;
    } cases[] = {
        {"no argument", {}},
        {"no period", {ScriptAtom::object(f)}},
        {"undefined period", {ScriptAtom::object(f), ScriptAtom::undefined()}},
        {"a number as target", {i(5), i(10)}},
        {"a text as target", {str("f"), i(10)}},
        {"null target", {ScriptAtom::null(), i(10)}},
        {"method form without period", {ScriptAtom::object(owner), str("tick")}},
        {"method form with undefined period", {ScriptAtom::object(owner), str("tick"), ScriptAtom::undefined()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(setInterval(c.args).isUndefined());
        EXPECT_TRUE(setTimeout(c.args).isUndefined());
    }
    // These arguments would make an interval at index 0, so only the index can be the reason for
    // the undefined result.
    EXPECT_TRUE(native(kIntervalClass, 3, nullptr, {ScriptAtom::object(f), i(10)}).isUndefined()) << "index 3";
    EXPECT_EQ(manager().size(), 0u);
    clearInterval({});
    clearInterval({ScriptAtom::undefined()});
    // Sixteen refused calls (eight rows, two natives each) came before this one, so getting 1
    // proves that refusals do not advance the counter.
    EXPECT_EQ(number(setInterval({ScriptAtom::object(f), i(10)})), 1) << "nothing took an identifier";
}

TEST_F(ClassicIntervalTest, AZeroOrNegativePeriodFiresOnEveryPass)
{
    setInterval({ScriptAtom::object(recorder()), i(0), str("z")});
    setInterval({ScriptAtom::object(recorder()), i(-20), str("n")});
    // The clock stands still for both passes, so these firings come from the passes themselves and
    // not from elapsed time.
    frameAfter(0);
    frameAfter(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"z", "z", "n"})) << "period 0 from the first pass, -20 from the second";
}

TEST_F(ClassicIntervalTest, AnIntervalWhoseTargetIsGoneEndsSilently)
{
    ScriptObject* f = recorder();
    const ScriptAtom id = setInterval({ScriptAtom::object(f), i(10)});
    frameAfter(0);
    frameAfter(10);
    // One firing first proves the interval worked, so the later silence can only come from the
    // detached handle.
    ASSERT_EQ(calls.size(), 1u);
    // What the object's destruction does to its handles.
    f->getHandle()->detach();
    // Another full period makes the interval due again; it is this pass that meets the missing
    // target.
    frameAfter(10);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(manager().hasInterval(number(id))) << "removed and purged";
}

// Content of version 7 or lower makes intervals without a context, which
// any content may clear; later content's intervals refuse a stranger.
class ClassicIntervalClearTest : public ClassicIntervalTest, public ::testing::WithParamInterface<int> {
protected:
    int version() const override { return GetParam(); }
};

TEST_P(ClassicIntervalClearTest, OnlyContentThatMayAccessTheCreatorClearsFromVersion8)
{
    const ScriptAtom id = setInterval({ScriptAtom::object(recorder()), i(10)});
    ASSERT_TRUE(id.isNumberType());
    SecurityContext* stranger = player->securityContextTable().contextForUrl("http://two.test/other.swf", version());
    // If the table returned the same context for both, the refusal below would not be exercised.
    ASSERT_NE(stranger, own);
    player->setActiveSecurityContext(stranger);
    EXPECT_EQ(manager().isClearDenied(number(id), stranger), version() > 7);
    // The stranger's own call of the handler (its content reaches its own
    // globals' natives).
    ScriptAtom argument = id;
    NativeCallInfo call{};
    call.player = player.get();
    call.argc = 1;
    call.argv = &argument;
    call.result = ScriptAtom::undefined();
    call.thisAtom = ScriptAtom::undefined();
    call.methodIndex = kClearInterval;
    classicIntervalNative(&call);
    // Script sees undefined whether the clear was refused or accepted; only the manager's entry
    // tells them apart.
    EXPECT_TRUE(call.result.isUndefined());
    // Must come before the last clear, which has to run as the creator to succeed for versions 8
    // and 9.
    player->setActiveSecurityContext(own);
    frameAfter(0);
    EXPECT_EQ(manager().hasInterval(number(id)), version() > 7);
    clearInterval({id});
    frameAfter(0);
    EXPECT_FALSE(manager().hasInterval(number(id))) << "its own content clears it";
}

// Two versions on each side of the boundary: 6 and 7 let the stranger clear, 8 and 9 refuse.
INSTANTIATE_TEST_SUITE_P(Versions, ClassicIntervalClearTest, ::testing::Values(6, 7, 8, 9));

// While the core player defers script, the callback call waits on the
// deferred list, and so does the rest of the firing: the result is dropped
// and the interval rescheduled when the list runs. A one-shot is purged at
// the end of its pass, which cancels its completion: its placeholder result
// is dropped at once.
TEST_F(ClassicIntervalTest, AFiringWhileScriptIsDeferredCompletesFromTheDeferredList)
{
    for (bool repeat : {true, false}) {
        SCOPED_TRACE(repeat ? "repeating" : "one-shot");
        calls.clear();
        const ScriptAtom id = (repeat ? setInterval({ScriptAtom::object(recorder()), i(10), str("x")})
                                      : setTimeout({ScriptAtom::object(recorder()), i(10), str("x")}));
        frameAfter(0);
        // The flag is set only around the pass that fires, so registration and the later run of
        // the list happen undeferred.
        player->m_runningActions = true;
        frameAfter(10);
        player->m_runningActions = false;
        EXPECT_TRUE(calls.empty());
        ASSERT_EQ(player->deferredCallCount(), 2u) << "the call, then the completion";
        EXPECT_EQ(player->deferredCalls()[1]->kind, DoLaterNode::kIntervalComplete);
        EXPECT_EQ(player->deferredCalls()[1]->cancelled, repeat ? 0 : 1);
        EXPECT_EQ(player->argumentStack().m_iCount, repeat ? 1 : 0)
            << "the deferred call's placeholder waits for the completion";
        // The pass fired at 10 ms and the completion runs at 13, so the next firing is due at 23.
        // The pass at 22 stays silent and the one at 23 calls. Counting from 10 would have made it
        // due at 20, and the pass at 22 would already have fired.
        clock.advanceMilliseconds(3);
        player->runDeferredCalls();
        // The one-shot's call still runs: only its completion was cancelled.
        EXPECT_EQ(calls, std::vector<std::string>{"x"});
        EXPECT_EQ(player->argumentStack().m_iCount, 0);
        EXPECT_EQ(manager().hasInterval(number(id)), repeat);
        if (repeat) {
            frameAfter(9);
            EXPECT_EQ(calls.size(), 1u) << "rescheduled when the completion ran";
            frameAfter(1);
            EXPECT_EQ(calls.size(), 2u);
        }
        // Without this the repeating interval would live on into the one-shot round and disturb
        // its counts of calls and deferred entries.
        clearInterval({id});
        frameAfter(0);
    }
}

}  // namespace classic_interval_test
