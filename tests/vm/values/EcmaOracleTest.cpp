// Where Date component arithmetic and the explicit-digit forms of Number
// follow ECMAScript, a table produced once by an ECMAScript engine checks
// them case by case.
#include "tests/vm/values/dates/ZonePin.h"
#include "tests/vm/values/numbers/NumberClassesFixture.h"

#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Runs UTC date composition, UTC field extraction and Number's text conversion over table rows and
// compares each result exactly. The row types are declared ahead of the include because its tables
// are made of them.
struct UtcComposeCase {
    double year, month, date, hours, minutes, seconds, ms, expected;
};
struct UtcFieldCase {
    double time;
    // Indexed by the date field code itself, so the codes from kDateFieldUTCFullYear to
    // kDateFieldUTCMilliseconds must lie between 0 and 7.
    double fields[8];
};
struct NumberTextCase {
    double value;
    int32_t digits;
    int32_t mode;
    const char* text;
};

#include "tests/vm/values/EcmaOracle.inc"

TEST(EcmaOracle, DateUtcComposition)
{
    for (const UtcComposeCase& c : kUtcComposeCases) {
        double t;
        composeDateTime(&t, c.year, c.month, c.date, c.hours, c.minutes, c.seconds, c.ms, true);
        // The composed time is clipped before it is compared. EXPECT_EQ uses plain equality, under
        // which NaN differs from itself, so a row cannot expect NaN.
        EXPECT_EQ(timeClip(t), c.expected) << c.year << "-" << c.month << "-" << c.date << " " << c.hours << ":"
                                           << c.minutes << ":" << c.seconds << "." << c.ms;
    }
}

TEST(EcmaOracle, UtcFieldsOfTimeValues)
{
    for (const UtcFieldCase& c : kUtcFieldCases) {
        // Relies on the UTC field codes being consecutive.
        for (uint32_t code = kDateFieldUTCFullYear; code <= kDateFieldUTCMilliseconds; ++code)
            EXPECT_EQ(dateFieldFromTime(&c.time, code), c.fields[code]) << c.time << " code " << code;
    }
}

using EcmaOracleNumbers = NumberClassesFixture;

TEST_F(EcmaOracleNumbers, FixedPrecisionAndExponentialTexts)
{
    for (const NumberTextCase& c : kNumberTextCases)
        EXPECT_EQ(text(numberClass->_convert(c.value, c.digits, c.mode)), c.text)
            << c.value << " digits " << c.digits << " mode " << c.mode;
}

}  // namespace
}  // namespace tolvane
