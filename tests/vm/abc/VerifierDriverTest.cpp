// The driver: block starts, backward edges and labels, the two passes, the
// work queue with re-queued blocks, merging and the type join.
#include "VerifierTest.h"

#include "vm/objects/DomainMgr.h"
#include "vm/objects/Traits.h"

namespace tolvane {
namespace {

class VerifierDriverTest : public VerifierTest {};

TEST_F(VerifierDriverTest, ALabelAtZeroTakesABackwardJumpAndWithoutItTheJumpFails)
{
    for (bool withLabel : {true, false}) {
        SCOPED_TRACE(withLabel ? "label" : "no label");
        // The fixture keeps the builder, the script traits and the pool between rounds. Without
        // the reset, the second round would add its method to the first round's data.
        b = abctest::AbcBuilder();
        scriptTraits.clear();
        pool = nullptr;
        CodeAssembler code;
        abctest::Label top = code.newLabel();
        code.bind(top);
        // Both instructions are one byte long, so the two rounds have the same offsets and differ
        // only in what stands at the branch target.
        if (withLabel)
            code.op(Op::label);
        else
            code.op(Op::nop);
        code.op(Op::pushtrue).branch(Op::iftrue, top).op(Op::returnvoid);
        RecordingWriter writer;
        auto error = verifyCase(withCode(code.finish()), writer);
        if (withLabel) {
            EXPECT_FALSE(error) << error->message;
            // The branch operand is the relative offset printed as unsigned. iftrue starts at 2
            // and takes four bytes, so the offset counts from 6. Reaching 0 needs -6, which is
            // 4294967296 - 6 = 4294967290.
            EXPECT_EQ(writer.text(), "instruction label\n"
                                     "instruction pushtrue :Boolean\n"
                                     "coerce 4 :Boolean\n"
                                     "operand iftrue 4294967290\n"
                                     "instruction returnvoid\n");
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message,
                      message(1021, "At least one branch target was not on a valid instruction in the method."));
        }
    }
}

TEST_F(VerifierDriverTest, ABackwardBranchToAnExistingBlockStartNeedsNoLabel)
{
    // jump forward to L (making it a block start), then branch back to it.
    CodeAssembler code;
    abctest::Label l = code.newLabel();
    abctest::Label end = code.newLabel();
    code.branch(Op::jump, l);
    // The jump takes bytes 0 to 3, so l is at 4 and iftrue at 5 goes back to it. No label
    // instruction stands there, and the branch is accepted only because the jump came first in the
    // code.
    code.bind(l).op(Op::pushfalse).branch(Op::iftrue, l).branch(Op::jump, end);
    code.bind(end).op(Op::returnvoid);
    EXPECT_FALSE(verifyCase(withCode(code.finish())));
}

// iffalse stands at 1 and its offset counts from 5, so an offset of 2 leads to 7. pushshort starts
// at 5 with its operand in bytes 6 and 7, and the next real instruction is the pop at 8.
TEST_F(VerifierDriverTest, ABranchIntoTheMiddleOfAnInstructionPassesTheFirstPassAndFailsInTheEmitPass)
{
    // iffalse lands on the second operand byte of pushshort, 0x47, which
    // reads as returnvoid on its own.
    const std::vector<uint8_t> code = {0x26, 0x12, 0x02, 0x00, 0x00, 0x25, 0x81, 0x47, 0x29, 0x47};
    RecordingWriter writer;
    std::string trace;
    std::optional<CaughtError> error;
    trace = console([&] { error = verifyCase(withCode(code), writer); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, message(1021, "At least one branch target was not on a valid instruction in the method."));
    // This line of the trace tells the two passes apart. The error text alone cannot, because a
    // target refused in the first pass gives the same message.
    EXPECT_NE(trace.find("\nverify "), std::string::npos) << "the failure came in the emit pass:\n" << trace;
    // The fall-through block starts at 5 and runs pushshort, pop and returnvoid, so it steps over
    // offset 7 without ever stopping there.
    EXPECT_EQ(writer.events.back(), "instruction returnvoid") << "the block before ran to its end first";
}

TEST_F(VerifierDriverTest, ALoopStoringASiblingClassRequeuesTheHeaderWhichEndsWithTheCommonBase)
{
    defineClass("Base");
    defineClass("A", "Base");
    defineClass("B", "Base");
    CodeAssembler code;
    abctest::Label loop = code.newLabel();
    // Register 3 enters the loop as an A. The two instructions take one byte each, so the header
    // is at offset 2 and appears in the trace as B2.
    code.op(Op::getlocal1).op(Op::setlocal3);
    // The loop body stores a B in register 3, so the backward edge joins A with B and widens the
    // header to Base. On the next round B joins Base without a change, which ends the re-queuing.
    code.bind(loop).op(Op::label).op(Op::getlocal2).op(Op::setlocal3);
    code.op(Op::pushfalse).branch(Op::iftrue, loop).op(Op::returnvoid);
    RecordingWriter writer;
    std::string trace;
    std::optional<CaughtError> error;
    core->settings.verboseFlags = 0;
    const uint32_t f = define("f", withCode(code.finish(), {"A", "B"}));
    loadPool();
    // The pool exists only after loadPool, so its flags are set here, ahead of the verification
    // whose trace is searched.
    pool->setVerboseFlags(kVerboseVerify);
    trace = console([&] { error = verify(f, writer); });
    ASSERT_FALSE(error) << error->message;
    ASSERT_EQ(writer.blockStates.size(), 1u) << "the emit pass loads the header once";
    EXPECT_EQ(writer.blockStates[0].locals[3], "Base");
    EXPECT_NE(trace.find("AFTER MERGE B2:"), std::string::npos) << trace;
    size_t headerLoads = 0;
    // The newline in the search text keeps "AFTER MERGE B2:" and similar lines out of the count,
    // since there the block name does not begin the line.
    for (size_t at = trace.find("\nB2:"); at != std::string::npos; at = trace.find("\nB2:", at + 1))
        ++headerLoads;
    EXPECT_EQ(headerLoads, 3u) << "first visit, the widening to Base, and the emit pass:\n" << trace;
}

TEST_F(VerifierDriverTest, AForwardEdgeIntoAVerifiedBlockRequeuesIt)
{
    // The queue is last in, first out: S (pushed last) is verified straight
    // through T before R's forward branch makes T a block start inside it.
    CodeAssembler code;
    abctest::Label r = code.newLabel();
    abctest::Label blockS = code.newLabel();
    abctest::Label t = code.newLabel();
    // The branch to R queues R first and the jump queues S after it, so S is taken first. R starts
    // at 9, S at 15 and T at 16.
    code.op(Op::pushfalse).branch(Op::iftrue, r).branch(Op::jump, blockS);
    code.bind(r).op(Op::pushfalse).branch(Op::iftrue, t).op(Op::returnvoid);
    code.bind(blockS).op(Op::nop);
    // S falls through into T with no branch between them. Once R's branch makes 16 a block start,
    // S has to run again so that it ends there and its state is merged into T.
    code.bind(t).op(Op::nop).op(Op::returnvoid);
    const size_t sOffset = code.offsetOf(blockS);
    std::optional<CaughtError> error;
    const uint32_t f = define("f", withCode(code.finish()));
    loadPool();
    pool->setVerboseFlags(kVerboseVerify);
    const std::string trace = console([&] { error = verify(f); });
    ASSERT_FALSE(error) << error->message;
    // The expected block is B15. It is S that is queued again and not T, because the new block
    // start lies inside the code already verified from S.
    EXPECT_NE(trace.find("------------------------------------\nRE-QUEUE B" + std::to_string(sOffset) + ":"),
              std::string::npos)
        << trace;
}

TEST_F(VerifierDriverTest, TypeJoins)
{
    defineClass("Base");
    defineClass("A", "Base");
    defineClass("B", "Base");
    loadPool();
    // Turns the names in the table into types. The untyped "*" is a null pointer, and the null
    // type is fetched by its builtin id instead of being looked up by name.
    auto t = [&](const char* n) -> Traits* {
        if (std::string(n) == "*")
            return nullptr;
        if (std::string(n) == "null")
            return builtinType(kBuiltinNull);
        Traits* found = core->domainMgr->lookupTraits(pool, intern(n), core->publicNamespaceForCurrentApi());
        EXPECT_TRUE(found) << n;
        return found;
    };
    // Null joins a class type without widening it, but with int, which cannot hold null, the
    // result is untyped. int and Number meet only at Object, as do A and String. Some pairs are
    // listed in both orders because the join must not depend on which side comes first.
    struct Case {
        const char* u;
        const char* v;
        const char* joined;
    } cases[] = {
        {"String", "null", "String"}, {"null", "String", "String"}, {"String", "String", "String"},
        {"String", "*", "*"},         {"*", "int", "*"},            {"A", "B", "Base"},
        {"A", "Base", "Base"},        {"A", "String", "Object"},    {"int", "null", "*"},
        {"int", "Number", "Object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.u) + " with " + c.v);
        EXPECT_EQ(Verifier::joinTypes(core, t(c.u), t(c.v)), t(c.joined));
        // Walks v and its bases up to the root. The flag lives on the shared type objects, so a
        // mark left by one join could mislead the next. For "*" there is no chain and the loop
        // does not run.
        for (Traits* chain = t(c.v); chain; chain = chain->baseTraits())
            EXPECT_FALSE(chain->hasFlag(Traits::kVerifierMark)) << "the marks are cleared";
    }
}

TEST_F(VerifierDriverTest, AValueNonNullOnOnePathOnlyIsNotNonNullAfterTheJoin)
{
    const uint32_t s = b.string("x");
    CodeAssembler code;
    abctest::Label join = code.newLabel();
    // The taken branch reaches the join with the string constant in register 1, which is known not
    // to be null. The fall-through path overwrites it with a null coerced to String, so the type
    // agrees and only the non-null knowledge differs.
    code.op(Op::pushstring, s).op(Op::setlocal1).op(Op::pushfalse).branch(Op::iftrue, join);
    code.op(Op::pushnull).op(Op::coerce_s).op(Op::setlocal1);
    code.bind(join).op(Op::returnvoid);
    RecordingWriter writer;
    ASSERT_FALSE(verifyCase(withCode(code.finish()), writer));
    // The join is the only branch target in the body, so one recorded state is expected and index
    // 0 is that of the join.
    ASSERT_EQ(writer.blockStates.size(), 1u);
    EXPECT_EQ(writer.blockStates[0].locals[1], "String");
}

TEST_F(VerifierDriverTest, UnreachableCodeIsNeverChecked)
{
    RecordingWriter writer;
    // The three bytes after returnvoid are two unassigned codes and an internal one. Each would
    // raise the illegal opcode error if control could reach it.
    auto error = verifyCase(withCode({0x47, 0x00, 0xFF, 0x33}), writer);
    EXPECT_FALSE(error) << error->message;
    EXPECT_EQ(writer.text(), "instruction returnvoid\n");
}

TEST_F(VerifierDriverTest, AJoinWithOneMoreOperandFailsWithBothDepthsCurrentFirst)
{
    CodeAssembler code;
    abctest::Label join = code.newLabel();
    // iftrue pops the boolean, so the branch arrives at the join with depth 0. The fall-through
    // path arrives later with the extra null, at depth 1, and the message puts that current depth
    // ahead of the recorded 0.
    code.op(Op::pushfalse).branch(Op::iftrue, join).op(Op::pushnull);
    code.bind(join).op(Op::returnvoid);
    auto error = verifyCase(withCode(code.finish()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, message(1030, "Stack depth is unbalanced. 1 != 0."));
}

}  // namespace
}  // namespace tolvane
