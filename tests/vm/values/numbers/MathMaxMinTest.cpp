// Math.max and Math.min: the missing-argument defaults, NaN, the signed
// zeros and the rest arguments converted in order until a NaN.
#include "tests/support/vmcore/RootedAtoms.h"
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/values/numbers/NumberFunctions.h"

#include <cmath>
#include <limits>
#include <vector>

namespace tolvane {
namespace {

using special_doubles::kInf;
using special_doubles::kNaN;

class MathMaxMinTest : public ToplevelTest {
protected:
    static void expectSame(double actual, double expected, const char* context)
    {
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << context << " gave " << actual;
            return;
        }
        EXPECT_EQ(actual, expected) << context;
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << context << ": sign";
    }
    // An object whose valueOf answers value and counts its calls.
    Atom counted(double value, TestFunction*& valueOf)
    {
        ScriptObject* object = newObject();
        valueOf = newFunction();
        valueOf->result = core->doubleToAtom(value);
        object->setAtomProperty(key("valueOf"), valueOf->toAtom());
        return object->toAtom();
    }
};

TEST_F(MathMaxMinTest, DefaultsNaNAndSignedZeros)
{
    struct Case {
        const char* what;
        double x;
        double y;
        std::vector<double> rest;
        double max;
        double min;
    };
    // Missing arguments are the defaults the caller passes: -Infinity for
    // max and +Infinity for min; the rows give both calls the same values.
    const Case cases[] = {
        {"1, 2", 1, 2, {}, 2, 1},
        {"2, 1", 2, 1, {}, 2, 1},
        {"0, -0", 0.0, -0.0, {}, 0.0, -0.0},
        {"-0, 0", -0.0, 0.0, {}, 0.0, -0.0},
        {"-0, -0", -0.0, -0.0, {}, -0.0, -0.0},
        {"NaN first", kNaN, 1, {}, kNaN, kNaN},
        {"NaN second", 1, kNaN, {}, kNaN, kNaN},
        {"rest", 1, 2, {7, -3, 5}, 7, -3},
        {"rest zeros", -0.0, -0.0, {0.0, -0.0}, 0.0, -0.0},
        {"rest NaN", 1, 2, {3, kNaN, 9}, kNaN, kNaN},
        {"infinities", -kInf, kInf, {}, kInf, -kInf},
    };
    for (const Case& c : cases) {
        RootedAtoms rest(gc, c.rest.size(), kUndefinedAtom);
        for (size_t i = 0; i < c.rest.size(); ++i)
            rest.set(i, core->doubleToAtom(c.rest[i]));
        const auto n = static_cast<uint32_t>(rest.size());
        expectSame(mathMax(core, c.x, c.y, rest.data(), n), c.max, c.what);
        expectSame(mathMin(core, c.x, c.y, rest.data(), n), c.min, c.what);
    }
    expectSame(mathMax(core, -kInf, -kInf, nullptr, 0), -kInf, "max()");
    expectSame(mathMin(core, kInf, kInf, nullptr, 0), kInf, "min()");
}

TEST_F(MathMaxMinTest, RestArgumentsAfterANaNAreNeverConverted)
{
    TestFunction* before = nullptr;
    TestFunction* after = nullptr;
    Atom rest[] = {counted(4, before), core->doubleToAtom(kNaN), counted(9, after)};
    expectSame(mathMax(core, 1, 2, rest, 3), kNaN, "max(1, 2, o, NaN, p)");
    EXPECT_EQ(before->calls, 1);
    EXPECT_EQ(after->calls, 0);

    // max(1, NaN, x): the NaN of the fixed arguments stops before the rest.
    Atom only[] = {counted(3, after)};
    expectSame(mathMax(core, 1, kNaN, only, 1), kNaN, "max(1, NaN, x)");
    expectSame(mathMin(core, 1, kNaN, only, 1), kNaN, "min(1, NaN, x)");
    EXPECT_EQ(after->calls, 0);
    // Without a NaN the object's value takes part.
    expectSame(mathMax(core, 1, 2, only, 1), 3, "max(1, 2, x)");
    EXPECT_EQ(after->calls, 1);
}

}  // namespace
}  // namespace tolvane
