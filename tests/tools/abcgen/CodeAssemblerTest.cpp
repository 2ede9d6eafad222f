/*
 * Checks the bytes CodeAssembler emits by decoding them again. A test creates labels, emits
 * instructions while noting positions, binds the labels and calls finish, then compares the
 * distances stored in the code with those worked out from offsetOf. The base of a distance depends
 * on the instruction: the end of a four-byte branch, but the opcode itself for lookupswitch.
 */
#include "tests/support/abc/CodeAssembler.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace abctest {
namespace {

// Joins three little-endian bytes, then sign-extends: the shift left puts bit 23 in the sign
// position and the shift back copies it down, so FE FF FF reads as -2.
int32_t s24At(const std::vector<uint8_t>& code, size_t at)
{
    const uint32_t raw = code[at] | code[at + 1] << 8 | code[at + 2] << 16;
    return static_cast<int32_t>(raw << 8) >> 8;
}

TEST(CodeAssemblerTest, BranchOffsetsCountFromTheEndOfTheInstruction)
{
    CodeAssembler a;
    Label top = a.newLabel();
    Label out = a.newLabel();
    a.bind(top).op(Op::getlocal0);
    const size_t forward = a.position();
    a.branch(Op::iffalse, out);
    a.op(Op::pushint, 300);
    const size_t backward = a.position();
    a.branch(Op::jump, top);
    a.bind(out).op(Op::returnvoid);
    const auto code = a.finish();

    EXPECT_EQ(static_cast<uint8_t>(Op::iffalse), code[forward]);
    // The branch at 1 ends at 5 and out lies at 12, since pushint with 300 takes three bytes and
    // the jump four: the stored distance is 7. The jump ends at 12 and goes back to 0, which gives
    // -12.
    EXPECT_EQ(static_cast<int64_t>(a.offsetOf(out)) - static_cast<int64_t>(forward + 4), s24At(code, forward + 1));
    EXPECT_EQ(static_cast<int64_t>(a.offsetOf(top)) - static_cast<int64_t>(backward + 4), s24At(code, backward + 1));
    EXPECT_LT(s24At(code, backward + 1), 0);
    EXPECT_EQ(code.size(), a.offsetOf(out) + 1);
}

TEST(CodeAssemblerTest, LookupSwitchOffsetsCountFromTheSwitchItself)
{
    CodeAssembler a;
    Label before = a.newLabel();
    Label dflt = a.newLabel();
    Label one = a.newLabel();
    a.bind(before).op(Op::nop).op(Op::getlocal1);
    const size_t sw = a.position();
    a.lookupSwitch(dflt, {before, one, one});
    a.bind(one).op(Op::returnvoid);
    a.bind(dflt).op(Op::returnvoid);
    const auto code = a.finish();

    ASSERT_EQ(static_cast<uint8_t>(Op::lookupswitch), code[sw]);
    EXPECT_EQ(static_cast<int32_t>(a.offsetOf(dflt) - sw), s24At(code, sw + 1));
    EXPECT_EQ(2, code[sw + 4]) << "case count is the number of cases less one";
    // The switch stands at 2 and is 14 bytes long, so before gives -2 and one gives 14 twice.
    const int64_t expected[] = {static_cast<int64_t>(a.offsetOf(before)) - static_cast<int64_t>(sw),
                                static_cast<int64_t>(a.offsetOf(one) - sw), static_cast<int64_t>(a.offsetOf(one) - sw)};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(expected[i], s24At(code, sw + 5 + 3 * i)) << "case " << i;
    EXPECT_EQ(sw + 1 + 3 + 1 + 3 * 3, a.offsetOf(one));
}

TEST(CodeAssemblerTest, OperandsAreEncodedByTheInstructionsForm)
{
    CodeAssembler a;
    a.op(Op::callproperty, 200, 2).pushByte(-1).debug(1, 5, 2, 130).op(Op::getlocal, 4);
    const std::vector<uint8_t> expected {0x46, 0xC8, 0x01, 0x02, 0x24, 0xFF, 0xEF, 0x01, 0x05, 0x02, 0x82, 0x01,
                                         0x62, 0x04};
    EXPECT_EQ(expected, a.finish());
}

TEST(CodeAssemblerTest, MisuseIsReportedNotWritten)
{
    CodeAssembler a;
    EXPECT_THROW(a.op(Op::callproperty, 1), std::invalid_argument);
    EXPECT_THROW(a.op(Op::getlocal0, 1), std::invalid_argument);
    EXPECT_THROW(a.op(Op::jump), std::invalid_argument);
    EXPECT_THROW(a.branch(Op::pushnull, a.newLabel()), std::invalid_argument);
    EXPECT_THROW(a.lookupSwitch(a.newLabel(), {}), std::invalid_argument);
    // A refused instruction must leave no byte behind, not even its opcode.
    EXPECT_EQ(0u, a.position());

    Label unbound = a.newLabel();
    a.branch(Op::jump, unbound);
    EXPECT_THROW(a.finish(), std::logic_error);
    // The failed finish must leave the assembler usable: binding the label now lets the same code
    // finish.
    a.bind(unbound);
    EXPECT_THROW(a.bind(unbound), std::logic_error);
    EXPECT_NO_THROW(a.finish());
}

TEST(CodeAssemblerTest, OffsetsBeyondTheSignedTwentyFourBitRangeAreRefused)
{
    CodeAssembler a;
    Label far = a.newLabel();
    a.branch(Op::jump, far);
    // The distance becomes 8388608, one more than the greatest signed 24-bit value.
    a.raw(std::vector<uint8_t>(1 << 23, static_cast<uint8_t>(Op::nop)));
    a.bind(far);
    EXPECT_THROW(a.finish(), std::out_of_range);
}

}  // namespace
}  // namespace abctest
