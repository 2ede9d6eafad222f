// The classic Math natives (class 200) and the global functions (class 100)
// on the core player: every Math index with its argument rules, random from
// the process's generator, escape and unescape, parseInt with its prefixes
// and radixes, parseFloat, the output hook and the XML entities; and a fuzz
// of radix texts and of escape/unescape over random bytes.
#include "player/core/globals/CoreGlobals.h"
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdlib>
#include <random>

namespace classic_math_globals_test {

// Both helpers go through "ASnative" with no receiver, so the tests cover the lookup in the table
// as well as the native.
class ClassicMathAndGlobalsTest : public ClassicNativesMovieTest {
protected:
    ScriptAtom math(int index, std::vector<ScriptAtom> args) { return native(200, index, nullptr, std::move(args)); }
    ScriptAtom global(int index, std::vector<ScriptAtom> args) { return native(100, index, nullptr, std::move(args)); }
    // Numbers are compared as text because NaN never equals itself and 0 equals -0 as doubles.
    // Seventeen significant digits tell any two different doubles apart.
    static std::string show(double x)
    {
        if (std::isnan(x))
            return "NaN";
        char out[64];
        std::snprintf(out, sizeof out, "%.17g", x);
        return std::signbit(x) && x == 0 ? "-0" : out;
    }
};

TEST_F(ClassicMathAndGlobalsTest, MathIndexes)
{
    const double inf = INFINITY;
    struct Case {
        int index;
        std::vector<ScriptAtom> args;
        std::string expected;
    };
    // Indexes 1 and 2 give the infinities without arguments but NaN with just one, even a number.
    // Index 10 rounds halves upward: -2.5 + 0.5 has the floor -2, and 2.5 + 0.5 gives 3. Index 11
    // is random and has its own test; 18 and 19 answer booleans and follow below; 20 and 1000 show
    // that an unknown index gives NaN.
    const Case cases[] = {
        {0, {num(-0.0)}, "0"},          {0, {i(-3)}, "3"},
        {1, {}, "inf"},                 {2, {}, "-inf"},
        {1, {i(4)}, "NaN"},             {2, {i(4), num(NAN)}, "NaN"},
        {1, {i(4), i(2)}, "2"},         {2, {i(4), i(2)}, "4"},
        {1, {num(-0.0), num(0.0)}, "0"}, {2, {num(0.0), num(-0.0)}, "0"},  // atoms keep no -0
        {3, {i(0)}, "0"},               {4, {i(0)}, "1"},
        {5, {i(1), i(0)}, show(std::atan2(1.0, 0.0))},
        {6, {i(0)}, "0"},               {7, {i(0)}, "1"},
        {8, {i(1)}, "0"},               {9, {i(9)}, "3"},
        {10, {num(-2.5)}, "-2"},        {10, {num(2.5)}, "3"},
        {10, {num(-0.4)}, "0"},        {12, {num(-1.5)}, "-2"},
        {13, {num(-1.5)}, "-1"},        {14, {i(0)}, "0"},
        {15, {i(0)}, "0"},              {16, {i(1)}, "0"},
        {17, {i(2), i(10)}, "1024"},    {17, {i(2)}, "NaN"},
        {9, {str("16")}, "4"},          {20, {i(1)}, "NaN"},
        {1000, {}, "NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " expects " << c.expected);
        const ScriptAtom answer = math(c.index, c.args);
        ASSERT_TRUE(answer.isNumberType());
        // The infinities go through show() too, so the test does not depend on how the C library
        // spells them.
        EXPECT_EQ(show(answer.numberValue()), c.expected == "inf" ? show(inf) : c.expected == "-inf" ? show(-inf) : c.expected);
    }
    struct Test {
        int index;
        std::vector<ScriptAtom> args;
        bool expected;
    };
    // A missing argument counts as undefined, which is not a number: index 18 answers true and
    // index 19 false.
    const Test tests[] = {
        {18, {}, true},         {18, {ScriptAtom::undefined()}, true}, {18, {i(1)}, false},
        {18, {str("x")}, true}, {19, {num(-inf)}, false},               {19, {num(NAN)}, false},
        {19, {i(7)}, true},     {19, {}, false},
    };
    for (const Test& t : tests)
        EXPECT_EQ(math(t.index, t.args), ScriptAtom::boolean(t.expected)) << t.index;
}

TEST_F(ClassicMathAndGlobalsTest, RandomDrawsTheProcessGenerator)
{
    const double first = number(math(11, {}));  // seeds the generator on its first draw
    EXPECT_GE(first, 0.0);
    // The copy must be taken after the first draw, once the generator is seeded; from then on both
    // step through the same sequence, as long as nothing else draws from the shared one.
    TRandomFast replay = globals.random();
    for (int k = 0; k < 100; ++k) {
        const double r = number(math(11, {}));
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        // The next 31-bit value of the one shared sequence, times 2^-31.
        ASSERT_EQ(r, replay.random() / 2147483648.0) << k;
    }
}

TEST_F(ClassicMathAndGlobalsTest, GlobalFunctions)
{
    struct Case {
        const char* what;
        int index;
        std::vector<ScriptAtom> args;
        std::string expected;
    };
    // In "-0x1F" the prefix is found behind the sign, but two characters are dropped from the
    // start of the text. That leaves "x1F", and x is no hexadecimal digit, hence NaN. In "019" the
    // 9 rules out octal, so the text is read as decimal.
    const Case cases[] = {
        {"escape", 0, {str("a b-c_9\xC3\xA9")}, "a%20b%2Dc%5F9%C3%A9"},
        {"unescape", 1, {str("a%20b+c%2D%C3%A9")}, "a b c-\xC3\xA9"},
        {"hex", 2, {str("0x1F")}, "31"},
        {"octal", 2, {str("017")}, "15"},
        {"not octal", 2, {str("019")}, "19"},
        {"signed hex skips the sign and the zero", 2, {str("-0x1F")}, "NaN"},
        {"radix 1", 2, {str("1"), i(1)}, "NaN"},
        {"radix 37", 2, {str("1"), i(37)}, "NaN"},
        {"z in radix 36", 2, {str("z"), i(36)}, "35"},
        {"hex prefix with a radix", 2, {str("0x10"), i(16)}, "16"},
        {"spaces and sign", 2, {str(" \t\r\n-12abc")}, "-12"},
        {"no digits", 2, {str("abc")}, "NaN"},
        {"float with letters", 3, {str("3.5abc")}, "3.5"},
        {"float of letters", 3, {str("abc")}, "NaN"},
        {"exponent", 3, {str(" -1.5e3x")}, "-1500"},
        {"entities", 5, {str("<a href=\"x\">&'</a>")}, "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"},
        {"no entity", 5, {str("plain")}, "plain"},
        {"output answers nothing", 4, {str("to the debugger")}, "undefined"},
        {"escape without argument", 0, {}, "undefined"},
        {"parseInt without argument", 2, {}, "undefined"},
        {"index 6", 6, {str("x")}, "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScriptAtom answer = global(c.index, c.args);
        EXPECT_EQ(answer.isUndefined() ? "undefined" : text(answer), c.expected);
    }
}

// Random radix texts against a reference accumulation, and escape then
// unescape of random bytes giving the bytes back.
TEST_F(ClassicMathAndGlobalsTest, RadixTextsAndEscapesFuzz)
{
    const char* env = std::getenv("ZINTH_CLASSIC_TOKENS_FUZZ_ITERATIONS");
    // A value that is not a number makes atoi give 0, and the loop then runs no iteration.
    const int iterations = env ? std::atoi(env) : 400;
    // The fixed seed repeats the same texts in each run, so a failure can be reproduced.
    std::mt19937 random(174);
    const double start = testsupport::threadCpuSeconds();
    // Signs, blanks, x and the point are mixed in to hit the prefix and stop rules; the size less
    // one leaves out the closing null.
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCXYZ +-xX.\t";
    for (int n = 0; n < iterations; ++n) {
        // Values from 0 to 39 include the invalid radixes 0, 1 and 37 to 39, for which the
        // expected answer stays NaN.
        const int radix = static_cast<int>(random() % 40);
        std::string textIn;
        const int length = static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k)
            textIn += kDigits[random() % (sizeof kDigits - 1)];
        // The reference: the rules of parseInt written out once more.
        double expected = NAN;
        if (radix >= 2 && radix <= 36) {
            const char* p = textIn.c_str();
            // q looks past one sign while p stays at the start. "0x1F" therefore continues at
            // "1F", but "-0x1F" at "x1F". The prefix is skipped for any valid radix, so "0x10" in
            // radix 10 is 10.
            const char* q = p + ((*p == '-' || *p == '+') ? 1 : 0);
            if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))
                p += 2;
            // Blanks are skipped after the prefix test, so " 0x1F" keeps its prefix and in radix
            // 16 reads just the 0 before the x.
            while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
                ++p;
            const bool negative = *p == '-';
            if (*p == '-' || *p == '+')
                ++p;
            double value = 0;
            bool digits = false;
            for (;; ++p) {
                const int c = static_cast<unsigned char>(*p);
                // Any other character, the closing null included, counts as 99, above every valid
                // radix, and so ends the loop.
                const int d = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'z' ? c - 'a' + 10
                              : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                                     : 99;
                if (d >= radix)
                    break;
                // Up to 23 digits can exceed the 53 bits a double holds exactly, so the order of
                // these steps decides the rounding and the native must match it.
                value = value * radix + d;
                // Tells a text that reads as 0 from one without digits, which gives NaN.
                digits = true;
            }
            expected = digits ? (negative ? -value : value) : NAN;
        }
        const ScriptAtom answer = global(2, {str(textIn.c_str()), i(radix)});
        ASSERT_EQ(show(number(answer)), show(expected)) << "'" << textIn << "' radix " << radix;

        std::string bytes;
        // At least one byte, so the round trip never runs on an empty string.
        const int byteCount = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < byteCount; ++k)
            bytes += static_cast<char>(1 + random() % 127);  // ASCII: version 8 strings are UTF-8
        const ScriptAtom escaped = global(0, {str(bytes.c_str())});
        // This also rules out a bare '+', which unescape would turn into a space and so break the
        // round trip.
        for (char c : text(escaped))
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '%');
        EXPECT_EQ(text(global(1, {escaped})), bytes);
    }
    // Processor time of this thread is measured, so other load on the machine does not count. The
    // limit does not grow with the iteration count from the environment.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace classic_math_globals_test
