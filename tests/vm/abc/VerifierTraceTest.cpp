// Exception handlers and the verbose trace: the handler table kept on the
// method, the handler edges, and the trace lines compared whole.
#include "VerifierTest.h"

#include "vm/abc/FrameState.h"
#include "vm/core/ExceptionHandler.h"

namespace tolvane {
namespace {

using abctest::ExceptionSpec;
using abctest::MnKind;

// Builds small method bodies with exception entries, verifies them, and compares the console text
// and the handler table with exact expectations. A test first describes its bodies, then loads the
// pool, and then uses the index from define to find the method in that pool. Two tests verify
// nothing: they call the trace functions of a Verifier directly, on a frame state or a scope chain
// built by hand. The others read the captured text, the recorded block states or the table left on
// the method.
class VerifierTraceTest : public VerifierTest {
protected:
    std::string failingTrace(const MethodCase& c, std::optional<CaughtError>& error)
    {
        // The text is the return value, so the error comes back through the reference, set inside
        // the lambda that console runs. No verbose flag is set here, yet the callers expect a
        // trace, because the verification fails.
        const uint32_t f = define("f", c);
        loadPool();
        return console([&] { error = verify(f); });
    }
};

TEST_F(VerifierTraceTest, TheTraceOfAFailingMethodIsWrittenByTheRerunAndEndsAtTheFailingCheck)
{
    std::optional<CaughtError> error;
    const std::string trace = failingTrace(withCode({0x20, 0x29, 0x29, 0x47}), error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, message(1024, "Stack underflow occurred."));
    // Each state line shows the frame before the instruction under it. The second pop, at offset
    // 2, finds an empty stack: its own line is already written when the check fails, and offset 3
    // gets none.
    EXPECT_EQ(trace, "\n"
                     "typecheck global/f()\n"
                     "  outer-scope = null\n"
                     "                       [global~ *] {} ()\n"
                     "  0:pushnull\n"
                     "                       [global~ *] {} (null)\n"
                     "  1:pop\n"
                     "                       [global~ *] {} ()\n"
                     "  2:pop\n");
}

TEST_F(VerifierTraceTest, TheExceptionLineIsWrittenBeforeItsRangeIsChecked)
{
    MethodCase c = withCode({0x02, 0x47});
    // The code has offsets 0 and 1, so target 2 lies just past its end, while from 0 and to 1 do
    // not.
    c.exceptions = {ExceptionSpec{0, 1, 2, 0, 0}};
    std::optional<CaughtError> error;
    const std::string trace = failingTrace(c, error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, message(1054, "Illegal range or target offsets in exception handler."));
    EXPECT_EQ(trace, "\n"
                     "typecheck global/f()\n"
                     "            exception[0] from=0 to=1 target=2 type=* name=(none)\n");
}

TEST_F(VerifierTraceTest, AFrameStateLineShowsTheTopTwentyOperandsAndMarksNonNullValues)
{
    const uint32_t f = define("f", withCode({0x47}));
    loadPool();
    MethodInfo* method = pool->methodAt(f);
    method->resolveSignature(toplevel);
    Verifier verifier(method, method->getSignature(), toplevel, scriptEnv->abcEnv());
    FrameLayout layout;
    // Slots 0 to 2 are locals, slot 3 is the one scope and slots 4 to 29 are operands: 26 places
    // for the 25 pushes below.
    layout.slotCount = 30;
    layout.firstScopeSlot = 3;
    layout.firstStackSlot = 4;
    FrameState* state = FrameState::create(layout);
    state->value(0) = FrameValue{builtinType(kBuiltinInt), true, false};
    state->value(1) = FrameValue{nullptr, true, false};
    state->value(2) = FrameValue{builtinType(kBuiltinString), true, false};
    state->scopeValue(0) = FrameValue{builtinType(kBuiltinBoolean), true, false};
    state->scopeCount = 1;
    // Five Strings go in first, then twenty ints, so the Strings at the bottom are the operands
    // left out. The 9 in the expected line is firstStackSlot 4 plus those 5. The int and Boolean
    // values carry the same flag as the String but print without the ~ mark.
    for (int32_t i = 0; i < 25; ++i)
        state->push(i < 5 ? builtinType(kBuiltinString) : builtinType(kBuiltinInt), true);
    const std::string line = console([&] { verifier.traceFrameState("B12:", state); });
    FrameState::destroy(state);
    std::string ints;
    for (int i = 0; i < 20; ++i)
        ints += i ? " int" : "int";
    EXPECT_EQ(line, "B12:                   [int *~ String~] {Boolean} (...9: " + ints + ")\n");
}

TEST_F(VerifierTraceTest, AScopeChainLineNamesItsOuterEntries)
{
    const uint32_t f = define("f", withCode({0x47}));
    loadPool();
    MethodInfo* method = pool->methodAt(f);
    method->resolveSignature(toplevel);
    Verifier verifier(method, method->getSignature(), toplevel, scriptEnv->abcEnv());
    // A null type prints as * and a true flag as !, so the pair reads "Object *!" in array order.
    const ScopeTypeChain::NewEntry entries[] = {{builtinType(kBuiltinObject), false}, {nullptr, true}};
    ScopeTypeChain* chain = ScopeTypeChain::create(core->gc, nullptr, nullptr, entries, 2, nullptr, nullptr);
    const std::string text = console([&] {
        verifier.traceScopeChain("function-scope", chain);
        verifier.traceScopeChain("outer-scope", nullptr);
    });
    EXPECT_EQ(text, "  function-scope = [Object *!]\n  outer-scope = null\n");
}

TEST_F(VerifierTraceTest, HandlersFlowFromTheirRangeAndNewcatchPushesTheCatchScope)
{
    // try { pushnull; throw } catch (e) { newcatch 0; pop; returnvoid }:
    // the handler's entry has one operand of the caught type and no scope.
    const uint32_t e = b.qname("", "e");
    // The body pops twice because the caught value is already on the stack at offset 2 and
    // newcatch puts the catch scope above it.
    MethodCase named = withCode({0x20, 0x03, 0x5A, 0x00, 0x29, 0x29, 0x47});
    named.exceptions = {ExceptionSpec{0, 2, 2, name("Error"), e}};
    MethodCase unnamed = named;
    unnamed.exceptions = {ExceptionSpec{0, 2, 2, 0, 0}};
    const uint32_t f = define("f", named);
    const uint32_t g = define("g", unnamed);
    loadPool();
    RecordingWriter withName;
    auto error = verify(f, withName);
    ASSERT_FALSE(error) << error->message;
    ASSERT_EQ(withName.blockStates.size(), 1u);
    EXPECT_EQ(withName.blockStates[0].stack, std::vector<std::string>{"Error"});
    const ExceptionHandlerTable* table = pool->methodAt(f)->exceptionHandlers();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->count, 1);
    const auto* scope = reinterpret_cast<const Traits*>(table->handlers()[0].scopeTraits);
    EXPECT_EQ(scope->kind(), Traits::kCatch);
    EXPECT_EQ(withName.tops[2], RecordingWriter::typeText(scope) + "!") << "newcatch pushes the catch scope";

    RecordingWriter withoutName;
    ASSERT_FALSE(verify(g, withoutName));
    EXPECT_EQ(withoutName.blockStates[0].stack, std::vector<std::string>{"*"}) << "type 0 catches anything";
    EXPECT_EQ(withoutName.tops[2], "Object!") << "a handler without a name has the catch scope Object";
}

TEST_F(VerifierTraceTest, ASecondVerificationDoesNotReadTheExceptionEntriesAgain)
{
    MethodCase c = withCode({0x20, 0x03, 0x29, 0x47});
    c.exceptions = {ExceptionSpec{0, 2, 2, 0, 0}};
    const uint32_t f = define("f", c);
    loadPool();
    pool->setVerboseFlags(kVerboseVerify);
    std::optional<CaughtError> first;
    const std::string once = console([&] { first = verify(f); });
    ASSERT_FALSE(first) << first->message;
    // Proves that a first run does print the entries; without this, their absence from the second
    // text would show nothing.
    EXPECT_NE(once.find("exception[0]"), std::string::npos);
    const ExceptionHandlerTable* table = pool->methodAt(f)->exceptionHandlers();
    std::optional<CaughtError> second;
    const std::string again = console([&] { second = verify(f); });
    ASSERT_FALSE(second) << second->message;
    EXPECT_EQ(again.find("exception["), std::string::npos) << again;
    // The same pointer means the table of the first run was kept, not replaced by an equal one.
    EXPECT_EQ(pool->methodAt(f)->exceptionHandlers(), table);
}

TEST_F(VerifierTraceTest, AMethodWithoutExceptionEntriesGetsNoTable)
{
    const uint32_t f = define("f", withCode({0x20, 0x03}));
    RecordingWriter writer;
    ASSERT_FALSE(verify(f, writer));
    // No entries means a null pointer, not a table whose count is 0, so the pointer has to be
    // tested before the count is read.
    EXPECT_EQ(pool->methodAt(f)->exceptionHandlers(), nullptr);
}

}  // namespace
}  // namespace tolvane
