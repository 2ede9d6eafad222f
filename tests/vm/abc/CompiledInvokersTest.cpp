// Late-bound calls into methods compiled ahead of time, through hand-written
// entry adapters: the parameter words the adapter receives, the count
// checks, and the results converted to what the caller expects.
#include "tests/vm/abc/CompiledMethodTest.h"

#include "vm/abc/CompiledInvokers.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"

#include <cmath>
#include <vector>

namespace tolvane {
namespace {

// What the last adapter received.
struct Received {
    int32_t argc = -1;
    std::vector<uint64_t> words;
} received;

constexpr uint8_t kDoubleConstantKind = 0x06;

// f(a:int, b:Number = 2.5):int, returning a; its words are the receiver, a,
// b and the environment.
uintptr_t adapterOfF(MethodEnv*, int32_t argc, uint64_t* args)
{
    if (argc < 2)
        args[2] = doubleSlot(2.5);
    received = {argc, {args, args + 4}};
    return intResult(slotInt(args[1]));
}

// h(x:int):int with IGNORE_REST; returns 2^30, past the integer Atoms.
uintptr_t adapterOfH(MethodEnv*, int32_t argc, uint64_t* args)
{
    received = {argc, {args, args + 3}};
    return intResult(1 << 30);
}

// n():Number, returning -0.
double adapterOfN(MethodEnv*, int32_t argc, uint64_t* args)
{
    received = {argc, {args, args + 2}};
    return -0.0;
}

class CompiledInvokersTest : public CompiledMethodTest {
protected:
    void SetUp() override
    {
        CompiledMethodTest::SetUp();
        received = Received{};
        receiver = newObject()->toAtom();
    }

    MethodEnv* load(abctest::AbcBuilder& b, const abctest::MethodSpec& f, void (*adapter)())
    {
        return loadMethod(b, f, adapter);
    }

    MethodEnv* loadF()
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec f;
        f.paramTypes = {b.qname("", "int"), b.qname("", "Number")};
        f.returnType = b.qname("", "int");
        f.options = {{b.doubleConst(2.5), kDoubleConstantKind}};
        return load(b, f, reinterpret_cast<void (*)()>(&adapterOfF));
    }

    Atom call(MethodEnv* env, std::vector<Atom> args)
    {
        return mgr->call(env, receiver, static_cast<int32_t>(args.size()), args.data());
    }

    Atom receiver = kUndefinedAtom;
};

TEST_F(CompiledInvokersTest, OmittedOptionalParametersAreTheAdaptersToFill)
{
    MethodEnv* env = loadF();
    EXPECT_EQ(call(env, {integerToAtom(7)}), integerToAtom(7));
    ASSERT_EQ(received.words.size(), 4u);
    EXPECT_EQ(received.argc, 1);
    EXPECT_EQ(slotPointer<void>(received.words[0]), atomPointer(receiver)) << "the receiver untagged";
    EXPECT_EQ(slotInt(received.words[1]), 7);
    EXPECT_EQ(slotDouble(received.words[2]), 2.5);
    EXPECT_EQ(slotPointer<MethodEnv>(received.words[3]), env);

    // Supplied: converted to the declared types by the invoker.
    EXPECT_EQ(call(env, {core->doubleToAtom(-3.5), latin1("0.25")->toAtom()}), integerToAtom(-3));
    EXPECT_EQ(slotDouble(received.words[2]), 0.25);
    EXPECT_EQ(slotPointer<MethodEnv>(received.words[3]), env);
}

TEST_F(CompiledInvokersTest, ArgumentCountsOutsideTheSignature)
{
    MethodEnv* env = loadF();
    const struct {
        std::vector<Atom> args;
        const char* expected;
    } cases[] = {
        {{}, "Expected 1, got 0."},
        {{integerToAtom(1), integerToAtom(2), integerToAtom(3)}, "Expected 1, got 3."},
    };
    for (const auto& c : cases) {
        auto error = catchError([&] { call(env, c.args); });
        ASSERT_TRUE(error) << c.expected;
        EXPECT_EQ(error->className, "ArgumentError");
        EXPECT_EQ(error->id, 1063);
        EXPECT_NE(error->message.find(c.expected), std::string::npos) << error->message;
    }
    EXPECT_EQ(received.argc, -1) << "nothing was called";
    EXPECT_EQ(call(env, {integerToAtom(5)}), integerToAtom(5)) << "a normal call afterwards";
}

TEST_F(CompiledInvokersTest, IgnoreRestDropsExtrasAndWideIntResultsBecomeDoubles)
{
    abctest::AbcBuilder b;
    abctest::MethodSpec h;
    h.paramTypes = {b.qname("", "int")};
    h.returnType = b.qname("", "int");
    h.flags = MethodInfo::kIgnoreRest;
    MethodEnv* env = load(b, h, reinterpret_cast<void (*)()>(&adapterOfH));
    Atom result = call(env, {integerToAtom(4), kTrueAtom, kNullObjectAtom});
    ASSERT_TRUE(isDoubleAtom(result));
    EXPECT_EQ(core->atomToNumber(result), 1073741824.0);
    EXPECT_EQ(received.argc, 3);
    EXPECT_EQ(slotInt(received.words[1]), 4);
    EXPECT_EQ(slotPointer<MethodEnv>(received.words[2]), env) << "the environment right after the parameters";
}

TEST_F(CompiledInvokersTest, NumberMethodsAreEnteredInTheDoubleShape)
{
    abctest::AbcBuilder b;
    abctest::MethodSpec n;
    n.returnType = b.qname("", "Number");
    MethodEnv* env = load(b, n, reinterpret_cast<void (*)()>(&adapterOfN));
    Atom result = call(env, {});
    ASSERT_TRUE(isDoubleAtom(result)) << "-0 is a heap double";
    EXPECT_TRUE(std::signbit(core->atomToNumber(result)));
    EXPECT_EQ(slotPointer<MethodEnv>(received.words[1]), env);
    EXPECT_EQ(env->method()->entry(), reinterpret_cast<MethodInfo::Entry>(&invokeCompiledMethodNumber));
}

ResultConversion marshalTyped(MethodEnv* env, Traits* expected, uint32_t word, uint64_t* words, ...)
{
    va_list args;
    va_start(args, words);
    ResultConversion conversion = marshalArgsFromTypedList(env, expected, word, args, words);
    va_end(args);
    return conversion;
}

TEST_F(CompiledInvokersTest, TypedListsAreMarshalledLikeAreas)
{
    MethodEnv* env = loadF();
    ScriptObject* global = scriptEnv->initGlobalObject();
    uint64_t words[4] = {};
    // receiver as *, a from Number: the declared return int is expected as *.
    EXPECT_EQ(marshalTyped(env, nullptr, 0xA6000000u, words, global->toAtom(), -2.75), ResultConversion::kWord);
    EXPECT_EQ(slotPointer<void>(words[0]), static_cast<void*>(global));
    EXPECT_EQ(slotInt(words[1]), -2);
    EXPECT_EQ(slotPointer<MethodEnv>(words[3]), env);
    EXPECT_EQ(adapterOfF(env, 1, words), intResult(-2));
    EXPECT_EQ(slotDouble(words[2]), 2.5);

    // Both supplied, as int and String; int expected as uint needs nothing.
    Traits* uintType = static_cast<Traits*>(core->builtinTraits[kBuiltinUint - 1]);
    EXPECT_EQ(marshalTyped(env, uintType, 0xA7500000u, words, global->toAtom(), int32_t{9}, latin1("0.125")),
              ResultConversion::kNone);
    EXPECT_EQ(slotInt(words[1]), 9);
    EXPECT_EQ(slotDouble(words[2]), 0.125);

    auto error = catchError([&] { marshalTyped(env, nullptr, 0xA0000000u, words, global->toAtom()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1063);
}

}  // namespace
}  // namespace tolvane
