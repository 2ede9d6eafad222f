// The numbers the classic media natives read from their arguments: never NaN
// or infinite, integers rounded half away from zero and saturated.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "media/sound/live/ClassicMediaArguments.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

namespace {

// Each test gets a fresh player on the collector that the base fixture sets up.
class ClassicMediaArgumentsTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // Needs gc, so the base SetUp has to run first.
        player = std::make_unique<TestClassicPlayer>(gc);
    }
    void TearDown() override
    {
        // Destroyed here, because the member's own destructor would run only after the base
        // TearDown.
        player.reset();
        CollectorTest::TearDown();
    }
    std::unique_ptr<TestClassicPlayer> player;
};

TEST_F(ClassicMediaArgumentsTest, NumbersAndIntegersOfEveryKindOfArgument)
{
    struct Case {
        const char* label;
        ScriptAtom value;
        double number;
        int32_t integer;
    };
    // Built inside the test because many atoms come from the live player. The negative ties tell
    // rounding away from zero from floor(x + 0.5), which would turn -2.5 into -2 and -0.5 into 0.
    // 2147483647.5 rounds to 2^31, one above INT32_MAX, so it saturates; infinities give 0
    // instead, unlike the finite 1e20.
    const Case cases[] = {
        {"integer", ScriptAtom::integer(7), 7, 7},
        {"NaN", player->number(NAN), 0, 0},
        {"+Infinity", player->number(INFINITY), 0, 0},
        {"-Infinity", player->number(-INFINITY), 0, 0},
        {"1e20", player->number(1e20), 1e20, INT32_MAX},
        {"-1e20", player->number(-1e20), -1e20, INT32_MIN},
        {"2^31 - 0.5", player->number(2147483647.5), 2147483647.5, INT32_MAX},
        {"2.5", player->number(2.5), 2.5, 3},
        {"-2.5", player->number(-2.5), -2.5, -3},
        {"0.49", player->number(0.49), 0.49, 0},
        {"-0.5", player->number(-0.5), -0.5, -1},
        {"text number", player->string("12.5"), 12.5, 13},
        {"text", player->string("loud"), 0, 0},
        {"undefined", ScriptAtom::undefined(), 0, 0},
        {"null", ScriptAtom::null(), 0, 0},
        {"true", ScriptAtom::boolean(true), 1, 1},
        {"object", TestClassicPlayer::objectAtom(player->keep(player->newScriptObject(0))), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A NaN result fails this comparison, since NaN equals nothing.
        EXPECT_DOUBLE_EQ(classicArgToNumber(player.get(), c.value), c.number);
        EXPECT_EQ(classicArgToInt(player.get(), c.value), c.integer);
    }
}

}  // namespace
