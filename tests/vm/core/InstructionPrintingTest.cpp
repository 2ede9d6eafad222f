// The opcode table, the decoding of one instruction's operands, and the
// printed form of instructions whose operands name entries of a pool loaded
// from a block made with the test builder.
#include "tests/support/abc/CodeAssembler.h"
#include "tests/vm/abc/AbcLoadTest.h"
#include "tests/vm/abc/BuiltinBlock.h"

#include "vm/core/AbcOpcodes.h"
#include "vm/core/OpcodeTable.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/strings/StringBuffer.h"

#include <set>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using abctest::AbcBuilder;
using abctest::CodeAssembler;
using abctest::Label;
using abctest::MethodSpec;
using abctest::MnKind;
using abctest::MultinameSpec;
using abctest::NsKind;
using abctest::Op;

// Checks the instruction tables from the raw entry up to the printed line: the properties of each
// opcode, then how readOperands splits an instruction's bytes, then the text that formatOpcode
// makes of them. The printing tests load a pool first, because operands are indices that get their
// meaning from it, and then assemble code and print it. Printing and stepping are separate: print
// formats the instruction at one offset, while listing uses the opcode table and readOperands to
// find the next offset.
TEST(OpcodeTableTest, LegalOpcodesNamesAndThrowFlags)
{
    int legal = 0;
    std::set<std::string> cannotThrow;
    for (const OpcodeInfo& info : opcodeInfo) {
        EXPECT_EQ(info.reserved, 0);
        // A negative operand count marks a code that may not appear in a method body; its name is
        // still usable for printing.
        if (info.operandCount < 0)
            continue;
        ++legal;
        if (!info.canThrow)
            cannotThrow.insert(info.name);
    }
    EXPECT_EQ(legal, 167);
    const std::set<std::string> expected = {
        "bkpt", "nop", "kill", "label", "jump", "iftrue", "iffalse", "ifstricteq", "ifstrictne",
        "lookupswitch", "pushwith", "popscope", "pushnull", "pushundefined", "pushbyte", "pushshort",
        "pushtrue", "pushfalse", "pushnan", "pop", "dup", "swap", "pushstring", "pushint", "pushuint",
        "pushdouble", "pushscope", "pushnamespace", "returnvoid", "sxi1", "sxi8", "sxi16", "getlocal",
        "setlocal", "getlocal0", "getlocal1", "getlocal2", "getlocal3", "setlocal0", "setlocal1", "setlocal2",
        "setlocal3", "getglobalscope", "getscopeobject", "getouterscope", "getglobalslot", "setglobalslot",
        "typeof", "not", "bkptline", "timestamp"};
    // Comparing whole sets catches a change in either direction: an opcode that newly claims it
    // cannot throw, and one that no longer does.
    EXPECT_EQ(cannotThrow, expected);

    // Unassigned codes are named by their hexadecimal value; internal
    // instructions keep their names but are illegal in a body.
    EXPECT_STREQ(opcodeInfo[0x0A].name, "0x0A");
    EXPECT_STREQ(opcodeInfo[0xFF].name, "0xFF");
    EXPECT_STREQ(opcodeInfo[0x4D].name, "callinterface");
    EXPECT_EQ(opcodeInfo[0x4D].operandCount, -1);
    EXPECT_STREQ(opcodeInfo[OP_getproperty].name, "getproperty");
    // All four operands of debug count here, though readOperands delivers only two of them as u30
    // values.
    EXPECT_EQ(opcodeInfo[OP_debug].operandCount, 4);
}

TEST(ReadOperandsTest, OperandsAndCursor)
{
    // The fields are the expected outputs, and length is how far the cursor moves, opcode
    // included. imm8 is the raw byte after the opcode whatever the instruction, without sign
    // extension: pushbyte FE gives 0xFE, not -2.
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        uint32_t imm30, imm30b;
        int32_t imm24, imm8;
        size_t length;
    };
    // Each code ends in an extra 0x99, which shows that the cursor stops before it. The
    // instruction without operands still reports that byte as imm8, so a byte must follow the
    // opcode. A u30 holds seven bits per byte, lowest first: 81 01 is 1 + 128 = 129. Branch
    // offsets are three bytes, lowest first and signed: FC FF FF is -4.
    const Case cases[] = {
        // debug: the type byte and the register byte are skipped.
        {"debug", {0xEF, 0x01, 0x85, 0x01, 0x02, 0x07, 0x99}, 133, 7, 0, 1, 6},
        {"pushbyte", {0x24, 0xFE, 0x99}, 0, 0, 0, 0xFE, 2},
        {"jump backwards", {0x10, 0xFC, 0xFF, 0xFF, 0x99}, 0, 0, -4, 0xFC, 4},
        // lookupswitch: the default offset and the case count; the cases
        // are left to the caller.
        {"lookupswitch", {0x1B, 0x10, 0x00, 0x00, 0x02, 0x99}, 0, 2, 16, 0x10, 5},
        // Five bytes: the fifth supplies bits 28 and up.
        {"u30 of five bytes", {0x62, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x99}, 0xFFFFFFFF, 0, 0, 0xFF, 6},
        {"two u30", {0x32, 0x81, 0x01, 0x05, 0x99}, 129, 5, 0, 0x81, 4},
        {"no operands", {0x47, 0x99}, 0, 0, 0, 0x99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t* pc = c.code.data();
        // Starting from zero, an output that has no operand compares as zero whether readOperands
        // clears it or leaves it alone.
        uint32_t imm30 = 0;
        uint32_t imm30b = 0;
        int32_t imm24 = 0;
        int32_t imm8 = 0;
        // pc is passed by reference and comes back just past the operands, which the length check
        // below relies on.
        AvmCore::readOperands(pc, imm30, imm24, imm30b, imm8);
        EXPECT_EQ(imm30, c.imm30);
        EXPECT_EQ(imm30b, c.imm30b);
        EXPECT_EQ(imm24, c.imm24);
        EXPECT_EQ(imm8, c.imm8);
        EXPECT_EQ(static_cast<size_t>(pc - c.code.data()), c.length);
    }
}

// Keeps the pool under test alive through collections and turns code bytes into text. A test sets
// pool, usually through loadPool, before it prints anything.
class InstructionPrintingTest : public AbcLoadTest {
protected:
    void SetUp() override
    {
        AbcLoadTest::SetUp();
        // The root covers the member itself, not the object it points to, so a pool stored later
        // is held without a new root. It can be made only after the base SetUp has provided gc.
        m_poolRoot = std::make_unique<Krgc::GCRoot>(gc, &pool, sizeof pool);
    }
    void TearDown() override
    {
        // The root is registered with gc, so it goes before the base class takes its state down.
        m_poolRoot.reset();
        AbcLoadTest::TearDown();
    }

    // Returns void because the ASSERT macros leave the function with a plain return. A load error
    // is caught so that its message shows in the failure.
    void loadPool(const AbcBuilder& block)
    {
        auto error = toplevel->catchError([&] { pool = load(block.bytes()); });
        ASSERT_FALSE(error) << error->message;
        ASSERT_TRUE(pool);
    }

    // The printed instruction at offset in code.
    std::string print(const std::vector<uint8_t>& code, size_t offset = 0)
    {
        StringBuffer out(core);
        const uint8_t* pc = code.data() + offset;
        // The end passed is that of the whole code, which lets the printing of a case table notice
        // that it is cut short. The offset is passed as well, since a branch prints as an absolute
        // target and not as the distance stored in the code.
        core->formatOpcode(out, pc, code.data() + code.size(), static_cast<AbcOpcode>(*pc),
                           static_cast<int32_t>(offset), pool);
        return std::string(out.c_str(), static_cast<size_t>(out.length()));
    }

    // Every instruction of well-formed code, printed.
    std::vector<std::string> listing(const std::vector<uint8_t>& code)
    {
        std::vector<std::string> lines;
        for (size_t offset = 0; offset < code.size();) {
            lines.push_back(print(code, offset));
            const uint8_t* pc = code.data() + offset;
            const uint8_t op = *pc;
            // Instructions without operands and illegal codes (count -1) both take one byte. They
            // must not reach readOperands, which also delivers the byte after the opcode: a final
            // returnvoid has none.
            if (opcodeInfo[op].operandCount <= 0) {
                ++offset;
                continue;
            }
            uint32_t imm30 = 0;
            uint32_t imm30b = 0;
            int32_t imm24 = 0;
            int32_t imm8 = 0;
            AvmCore::readOperands(pc, imm30, imm24, imm30b, imm8);
            // readOperands stops before the case offsets. The stored number is the highest case
            // index, so there is one offset more than it says: a value of 1 means two offsets, or
            // 6 bytes. Widening to size_t before the addition keeps the largest u30 from wrapping
            // to 0 where size_t has 64 bits.
            if (op == OP_lookupswitch)
                pc += 3 * (size_t{imm30b} + 1);
            offset = static_cast<size_t>(pc - code.data());
        }
        return lines;
    }

    // Null until a test loads a block; strings, multinames, methods and classes are looked up in
    // it.
    PoolObject* pool = nullptr;

private:
    std::unique_ptr<Krgc::GCRoot> m_poolRoot;
};

TEST_F(InstructionPrintingTest, EveryOperandKind)
{
    AbcBuilder block;
    // The builder returns the index of each entry, which is used as the operand below. Constants
    // count from 1, so index 0 serves as an invalid operand for them, while methods count from 0.
    const uint32_t hello = block.string("hello");
    const uint32_t minusSeven = block.intConst(-7);
    const uint32_t big = block.uintConst(4000000000u);
    const uint32_t half = block.doubleConst(2.5);
    const uint32_t package = block.packageNs("zinth.geom");
    const uint32_t qualified = block.qname(package, block.string("x"));
    const uint32_t set = block.nsSet({block.packageNs(""), package});
    MultinameSpec searched;
    searched.kind = MnKind::Multiname;
    searched.name = block.string("g");
    searched.nsSet = set;
    const uint32_t multiname = block.multiname(searched);
    MultinameSpec runtime;
    // This kind takes both namespace and name from the stack at run time, so the block has neither
    // and each prints as "[]".
    runtime.kind = MnKind::RTQNameL;
    const uint32_t late = block.multiname(runtime);
    MethodSpec named;
    named.name = block.string("doIt");
    // These become methods 0 and 1, which makes 2 the first invalid method index.
    block.method(named);
    block.method(MethodSpec{});
    loadPool(block);

    // The count is the first index out of range. It is read from the loaded pool, so it does not
    // depend on how many strings the builder added.
    const auto strings = pool->stringCount();
    CodeAssembler code;
    Label back = code.newLabel();
    Label out = code.newLabel();
    Label other = code.newLabel();
    code.bind(back)
        .op(Op::pushstring, hello)
        .op(Op::pushstring, 0)
        .op(Op::pushstring, strings)
        .op(Op::debugfile, hello)
        .op(Op::pushint, minusSeven)
        .op(Op::pushint, 99)
        .op(Op::pushuint, big)
        .op(Op::pushdouble, half)
        .op(Op::pushdouble, 0)
        .op(Op::pushnamespace, package)
        .op(Op::pushnamespace, 0)
        .pushByte(-3)
        .op(Op::getproperty, qualified)
        .op(Op::findpropstrict, multiname)
        .op(Op::setproperty, late)
        .op(Op::coerce, 0)
        .op(Op::callproperty, multiname, 2)
        .op(Op::callpropvoid, 1000, 1)
        .op(Op::newfunction, 0)
        .op(Op::newfunction, 2)
        .op(Op::callstatic, 1, 3)
        .op(Op::callstatic, 7, 0)
        .op(Op::newclass, 0)
        .op(Op::getlocal, 300)
        .op(Op::hasnext2, 1, 2)
        .op(Op::getlex, qualified)
        .debug(1, hello, 2, 40)
        .op(Op::nop);
    // An unassigned code and an internal one, each a single byte. If listing stepped over them by
    // any other length, the jump that follows would not be read correctly.
    code.raw(std::vector<uint8_t>{0x0A, 0x33});
    // Positions are taken just before each branch is emitted, so that it can also be printed on
    // its own later.
    const size_t jumpAt = code.position();
    code.branch(Op::jump, back);
    const size_t branchAt = code.position();
    code.branch(Op::iftrue, out);
    code.bind(other).op(Op::pop);
    const size_t switchAt = code.position();
    // The default comes first, then two cases, which prints as maxcase:1. One case points
    // backwards to offset 0, the other to the pop just before the switch.
    code.lookupSwitch(out, {back, other});
    code.bind(out).op(Op::returnvoid);
    const std::vector<uint8_t> bytes = code.finish();

    const std::string n = std::to_string(strings);
    // Targets come from the labels, so adding an instruction above does not mean recounting
    // offsets.
    const std::string outAt = std::to_string(code.offsetOf(out));
    const std::string otherAt = std::to_string(code.offsetOf(other));
    const std::vector<std::string> expected = {
        "pushstring \"hello\"",
        "pushstring invalid string index=0",
        "pushstring invalid string index=" + n,
        "debugfile \"hello\"",
        "pushint -7",
        "pushint invalid index=99",
        "pushuint 4000000000",
        "pushdouble 2.5",
        "pushdouble invalid_index=0",
        "pushnamespace zinth.geom",
        "pushnamespace invalid index=0",
        "pushbyte -3",
        "getproperty zinth.geom::x",
        "findpropstrict {public,zinth.geom}::g",
        "setproperty []::[]",
        "coerce invalid multiname index 0",
        "callproperty {public,zinth.geom}::g 2",
        "callpropvoid invalid multiname index 1000 1",
        "newfunction method_id=0 doIt",
        "newfunction invalid method_id=2",
        // The second method has no name of its own: the method's display
        // name falls back to its id.
        "callstatic method_id=1 argc=3 MethodInfo-1",
        "callstatic invalid method_id=7 argc=0",
        // This block has no classes: every class index is out of range and
        // prints nothing, not even the mnemonic.
        "",
        "getlocal 300",
        "hasnext2 1 2",
        // getlex prints its raw operand.
        "getlex " + std::to_string(qualified),
        "debug",
        "nop",
        "0x0A",
        "lix8",
        "jump 0",
        "iftrue " + outAt,
        "pop",
        "lookupswitch default:" + outAt + " maxcase:1 0 " + otherAt,
        "returnvoid",
    };
    // The whole listing is compared at once: a wrong step in one instruction would shift the lines
    // after it. The empty text of newclass counts as a line too.
    EXPECT_EQ(listing(bytes), expected);

    // Branch targets count from the instruction's own offset as given.
    EXPECT_EQ(print(bytes, jumpAt), "jump 0");
    EXPECT_EQ(print(bytes, branchAt), "iftrue " + outAt);
    EXPECT_EQ(print(bytes, switchAt), "lookupswitch default:" + outAt + " maxcase:1 0 " + otherAt);
}

// A case table cut short by the end of the code: only whole offsets print.
// The code is copied into a vector of exactly its length, so that a read
// beyond the end is a fault the address sanitizer reports.
TEST_F(InstructionPrintingTest, LookupSwitchCaseTableCutByTheCodeEnd)
{
    // An empty block is enough, as lookupswitch names no entry of the pool.
    loadPool(AbcBuilder{});
    CodeAssembler code;
    Label a = code.newLabel();
    Label b = code.newLabel();
    // Label a is at offset 0 and b at 1, with the switch at 2, so the uncut table prints its cases
    // as 0 1 1.
    code.bind(a).op(Op::nop).bind(b).op(Op::nop);
    const size_t switchAt = code.position();
    code.lookupSwitch(a, {a, b, b});
    const std::vector<uint8_t> whole = code.finish();
    // One byte of opcode, three of default offset, one of case count and nine of case offsets. The
    // table is thus the last nine bytes, and the cuts below never touch the count.
    ASSERT_EQ(whole.size(), switchAt + 1 + 3 + 1 + 3 * 3);

    const std::string head = "lookupswitch default:0 maxcase:2 0 1";
    struct Case {
        size_t cut;
        std::string text;
    };
    // Losing one byte of an offset is the same as losing all three. The first incomplete offset
    // prints "invalid" and ends the list: a cut of 4 leaves five bytes, one whole offset, and
    // prints a single "invalid" for the two missing cases.
    const Case cases[] = {
        {0, head + " 1"},
        {1, head + " invalid"},
        {2, head + " invalid"},
        {3, head + " invalid"},
        {4, "lookupswitch default:0 maxcase:2 0 invalid"},
        {9, "lookupswitch default:0 maxcase:2 invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bytes cut: " + std::to_string(c.cut));
        const std::vector<uint8_t> cut(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.cut));
        EXPECT_EQ(print(cut, switchAt), c.text);
    }
}

TEST_F(InstructionPrintingTest, NewClassPrintsTheClassTraitsInRangeAndNothingBeyond)
{
    // Loaded here and not through loadPool, because the builtin block needs its table of natives.
    auto error = toplevel->catchError([&] { pool = load(builtinBlockBytes(), builtinNatives()); });
    ASSERT_FALSE(error) << error->message;
    // Guarantees that class index 1, printed below, is in range.
    ASSERT_GT(pool->classCount(), 1u);
    // Class 1 of the builtin block is Class; its class-side type prints.
    const uint8_t count = static_cast<uint8_t>(pool->classCount());
    EXPECT_EQ(print({OP_newclass, 1}), "newclass Class$");
    // Classes count from 0, so the count itself is the first index beyond them. As a u30 it fits
    // the single byte given here only while it is below 128.
    EXPECT_EQ(print({OP_newclass, count}), "");
}

}  // namespace
}  // namespace tolvane
