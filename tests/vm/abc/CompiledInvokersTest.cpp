// Late-bound calls into methods compiled ahead of time, through hand-written
// entry adapters: the parameter words the adapter receives, the count
// checks, and the results converted to what the caller expects.
#include "tests/vm/abc/CompiledMethodTest.h"

#include "vm/abc/CompiledInvokers.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cmath>
#include <string_view>
#include <vector>

namespace tolvane {
namespace {

// What the last adapter received.
struct Received {
    // Stays -1 until an adapter runs, which is how the tests see that a failed call never reached
    // the body.
    int32_t argc = -1;
    std::vector<uint64_t> words;
} received;

constexpr uint8_t kDoubleConstantKind = 0x06;

// f(a:int, b:Number = 2.5):int, returning a; its words are the receiver, a,
// b and the environment.
uintptr_t adapterOfF(MethodEnv*, int32_t argc, uint64_t* args)
{
    // Filled in before the words are recorded, so the recorded copy shows the default as well. The
    // caller's area must have a word for b even when b is omitted.
    if (argc < 2)
        args[2] = doubleSlot(2.5);
    // Four words: receiver, a, b, environment. They are copied because the area belongs to the
    // caller and the tests look at them after the call has returned.
    received = {argc, {args, args + 4}};
    return intResult(slotInt(args[1]));
}

// h(x:int):int with IGNORE_REST; returns 2^30, past the integer Atoms.
uintptr_t adapterOfH(MethodEnv*, int32_t argc, uint64_t* args)
{
    // Three words are recorded whatever argc says: receiver, one parameter, environment. With
    // dropped extras argc is larger than the number of parameter words, so it must not be used as
    // the length of the area.
    received = {argc, {args, args + 3}};
    return intResult(1 << 30);
}

// n():Number, returning -0.
double adapterOfN(MethodEnv*, int32_t argc, uint64_t* args)
{
    // No parameters, so the environment follows the receiver directly.
    received = {argc, {args, args + 2}};
    return -0.0;
}

// q(x:Number):Number, returning x.
double adapterOfQ(MethodEnv*, int32_t argc, uint64_t* args)
{
    received = {argc, {args, args + 3}};
    return slotDouble(args[1]);
}

// A method with the rest triple and declared parameters: what it received,
// the vector's Atoms copied out.
struct ReceivedRest {
    std::vector<uint64_t> params;
    std::vector<Atom> vector;
    bool vectorNull = false;
    uint32_t count = 0;
    ArrayObject* array = nullptr;
    MethodEnv* env = nullptr;
};
ReceivedRest receivedRest;

// Serves methods with a rest or arguments array. The template argument must equal the number of
// parameters the method declares, because the positions of the triple and of the environment are
// computed from it.
template <uint32_t kDeclared>
uintptr_t adapterWithRest(MethodEnv*, int32_t argc, uint64_t* args)
{
    // The slot count covers receiver, declared parameters and the triple, and is also the index of
    // the environment behind them, hence one word more. With no declared parameter that makes 1 +
    // 3 + 1 = 5 words.
    received = {argc, {args, args + CompiledEntry::slotCount(kDeclared, true) + 1}};
    ReceivedRest r;
    r.params.assign(args, args + 1 + kDeclared);
    const Atom* vector = slotPointer<Atom>(args[CompiledEntry::restAtomsSlot(kDeclared)]);
    r.count = slotUint(args[CompiledEntry::restCountSlot(kDeclared)]);
    r.vectorNull = vector == nullptr;
    // The vector may be null when there are no values, so it is copied only when present. Whether
    // it was null is kept apart from its being empty.
    if (vector)
        r.vector.assign(vector, vector + r.count);
    r.array = slotPointer<ArrayObject>(args[CompiledEntry::restArraySlot(kDeclared)]);
    r.env = slotPointer<MethodEnv>(args[CompiledEntry::slotCount(kDeclared, true)]);
    receivedRest = r;
    return kUndefinedAtom;
}

// w(i:int, u:uint, n:Number, b:Boolean, s:String, o:Object, a:*, j:int,
// m:Number):Number, recording its words and returning n + m.
double adapterOfW(MethodEnv*, int32_t argc, uint64_t* args)
{
    // Receiver, nine parameters and environment make eleven words. Parameter n is at index 3 and m
    // at index 9, since index 0 is the receiver.
    received = {argc, {args, args + 11}};
    return slotDouble(args[3]) + slotDouble(args[9]);
}

// k(fail:Boolean):int, a typed body that links its frame, records the head
// it saw and raises when asked.
MethodFrame* headInBody = nullptr;
uintptr_t adapterOfK(MethodEnv* env, int32_t, uint64_t* args)
{
    AvmCore* core = env->toplevel()->core();
    MethodFrameGuard frame(core, env);
    // Read after the guard has linked this method's frame, so it is the body's own frame and not
    // the caller's.
    headInBody = core->methodFrames;
    if (slotBoolean(args[1]))
        env->toplevel()->throwTypeError(1009);
    return intResult(1);
}

// The callee the test installs for arguments Arrays.
Atom testCallee(MethodEnv*, Atom receiver)
{
    // Answering the receiver gives the test a value it already knows to compare the callee
    // property with.
    return receiver;
}

// Loads a method with a hand-written adapter, calls it through the execution manager and inspects
// what the adapter left in the file's global records. Those records are shared by the tests, so
// each test starts with them cleared.
class CompiledInvokersTest : public CompiledMethodTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as making the receiver below needs the running core.
        CompiledMethodTest::SetUp();
        received = Received{};
        receivedRest = ReceivedRest{};
        receiver = newObject()->toAtom();
    }
    void TearDown() override
    {
        CompiledMethodTest::TearDown();
    }

    // g(...rest) or, with arguments, g(x:String); void.
    MethodEnv* loadWithRest(uint8_t flags)
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec g;
        g.flags = flags;
        // The flag picks both the signature and the matching adapter: one declared String for an
        // arguments method, none for a rest method. Changing one without the other would shift the
        // words the adapter reads.
        if (flags & MethodInfo::kNeedArguments) {
            g.paramTypes = {b.qname("", "String")};
            return load(b, g, reinterpret_cast<void (*)()>(&adapterWithRest<1>));
        }
        return load(b, g, reinterpret_cast<void (*)()>(&adapterWithRest<0>));
    }
    std::vector<Atom> elements(ArrayObject* array)
    {
        std::vector<Atom> out;
        for (uint32_t i = 0; i < array->getLength(); ++i)
            out.push_back(array->getUintProperty(i));
        return out;
    }

    // Adapters come in with their real signature cast away, so the declared return type must agree
    // with the adapter: Number needs one returning double, the others used here return a word.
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
        // One default for two parameters makes b optional. It repeats the adapter's 2.5, and it is
        // the adapter's value that the tests see in the word of b.
        f.options = {{b.doubleConst(2.5), kDoubleConstantKind}};
        return load(b, f, reinterpret_cast<void (*)()>(&adapterOfF));
    }

    Atom call(MethodEnv* env, std::vector<Atom> args)
    {
        // The arguments exclude the receiver, which is passed on its own. An empty list gives a
        // count of 0.
        return mgr->call(env, receiver, static_cast<int32_t>(args.size()), args.data());
    }

    Atom receiver = kUndefinedAtom;
};

TEST_F(CompiledInvokersTest, OmittedOptionalParametersAreTheAdaptersToFill)
{
    MethodEnv* env = loadF();
    EXPECT_EQ(call(env, {integerToAtom(7)}), integerToAtom(7));
    // The area has its full four words though one argument was given, and argc still reports 1.
    ASSERT_EQ(received.words.size(), 4u);
    EXPECT_EQ(received.argc, 1);
    EXPECT_EQ(slotPointer<void>(received.words[0]), atomPointer(receiver)) << "the receiver untagged";
    EXPECT_EQ(slotInt(received.words[1]), 7);
    EXPECT_EQ(slotDouble(received.words[2]), 2.5);
    EXPECT_EQ(slotPointer<MethodEnv>(received.words[3]), env);

    // Supplied: converted to the declared types by the invoker.
    EXPECT_EQ(call(env, {core->doubleToAtom(-3.5), latin1("0.25")->toAtom()}), integerToAtom(-3));
    // The string "0.25" has become a double before the adapter runs, while -3.5 was cut to -3,
    // toward zero.
    EXPECT_EQ(slotDouble(received.words[2]), 0.25);
    EXPECT_EQ(slotPointer<MethodEnv>(received.words[3]), env);
}

// Each parameter unboxed to its declared type, with more parameters than
// the late-bound path keeps on the machine stack.
TEST_F(CompiledInvokersTest, EveryDeclaredTypeIsUnboxedPastTheInlineSlots)
{
    abctest::AbcBuilder b;
    abctest::MethodSpec w;
    // Type 0 stands for the untyped parameter, which has no name to look up.
    for (const char* type : {"int", "uint", "Number", "Boolean", "String", "Object", "*", "int", "Number"})
        w.paramTypes.push_back(std::string_view(type) == "*" ? 0 : b.qname("", type));
    w.returnType = b.qname("", "Number");
    MethodEnv* env = load(b, w, reinterpret_cast<void (*)()>(&adapterOfW));
    ScriptObject* object = newObject();
    const Atom result = call(env, {core->doubleToAtom(-2.75), core->doubleToAtom(4294967295.0),
                                   latin1("1.5")->toAtom(), latin1("")->toAtom(), integerToAtom(12),
                                   kUndefinedAtom, kUndefinedAtom, kTrueAtom, integerToAtom(3)});
    // n + m with the string and the integer both turned into doubles: 1.5 + 3 = 4.5.
    EXPECT_EQ(core->atomToNumber(result), 4.5);
    ASSERT_EQ(received.words.size(), 11u);
    EXPECT_EQ(received.argc, 9);
    EXPECT_EQ(slotInt(received.words[1]), -2);
    EXPECT_EQ(slotUint(received.words[2]), 4294967295u);
    EXPECT_EQ(slotDouble(received.words[3]), 1.5);
    EXPECT_FALSE(slotBoolean(received.words[4])) << "the empty string is false";
    EXPECT_EQ(text(slotPointer<String>(received.words[5])), "12");
    EXPECT_EQ(slotAtom(received.words[6]), kNullObjectAtom) << "an undefined Object is null";
    EXPECT_EQ(slotAtom(received.words[7]), kUndefinedAtom) << "an untyped value stays as it is";
    // The value true given for an int parameter becomes 1.
    EXPECT_EQ(slotInt(received.words[8]), 1);
    EXPECT_EQ(slotDouble(received.words[9]), 3.0);
    EXPECT_EQ(slotPointer<MethodEnv>(received.words[10]), env);
    // An object for the Object parameter is passed as its Atom.
    call(env, {integerToAtom(0), integerToAtom(0), integerToAtom(0), kFalseAtom, latin1("")->toAtom(),
               object->toAtom(), object->toAtom(), integerToAtom(0), integerToAtom(0)});
    EXPECT_EQ(slotAtom(received.words[6]), object->toAtom());
    EXPECT_EQ(slotAtom(received.words[7]), object->toAtom());
    EXPECT_FALSE(env->method()->directCallShape().ready) << "nine parameters keep the signature's path";
}

TEST_F(CompiledInvokersTest, ArgumentCountsOutsideTheSignature)
{
    MethodEnv* env = loadF();
    // The method accepts one or two arguments. The message names the required count in both cases,
    // so three arguments still report an expected 1.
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
    // Holds because the records were cleared in the set-up and both calls failed on the count,
    // before any adapter was entered.
    EXPECT_EQ(received.argc, -1) << "nothing was called";
    EXPECT_EQ(call(env, {integerToAtom(5)}), integerToAtom(5)) << "a normal call afterwards";
}

// The first late-bound call of a method entered directly records the shape
// of its signature; later calls convert by that shape without the
// signature. Each case runs on both paths (the shape forgotten before the
// first) and gives the same words, result and errors.
TEST_F(CompiledInvokersTest, TheRecordedShapeGivesWhatTheSignatureGives)
{
    MethodEnv* f = loadF();
    abctest::AbcBuilder b;
    abctest::MethodSpec q;
    q.paramTypes = {b.qname("", "Number")};
    q.returnType = b.qname("", "Number");
    MethodEnv* qEnv = load(b, q, reinterpret_cast<void (*)()>(&adapterOfQ));
    // The first calls prepare the methods and install their direct entries.
    call(f, {integerToAtom(1)});
    // Both methods are called once up front, so the loop below compares the two conversion paths
    // and not the first-time preparation.
    call(qEnv, {integerToAtom(1)});
    // 2^31, one more than the largest int, so the conversion to int has to wrap.
    const double big = 2147483648.0;
    const struct {
        MethodEnv* env;
        std::vector<Atom> args;
    } cases[] = {
        {f, {integerToAtom(7)}},
        {f, {core->doubleToAtom(-3.5), latin1("0.25")->toAtom()}},
        {f, {latin1("12")->toAtom(), kTrueAtom}},
        {f, {kUndefinedAtom, kNullObjectAtom}},
        {f, {core->doubleToAtom(big), core->doubleToAtom(std::nan(""))}},
        {f, {}},
        {f, {integerToAtom(1), integerToAtom(2), integerToAtom(3)}},
        {qEnv, {core->doubleToAtom(-0.0)}},
        {qEnv, {core->doubleToAtom(7.5)}},
        {qEnv, {integerToAtom(3)}},
        {qEnv, {latin1("x")->toAtom()}},
        {qEnv, {core->doubleToAtom(big)}},
    };
    for (const auto& c : cases) {
        // Results are compared as text because a double Atom points to its own heap value, and two
        // equal results need not be the same Atom. The integer flag keeps what the text hides:
        // whether 3 came back as an integer Atom or as a boxed double.
        struct Outcome {
            std::string value;
            bool integer = false;
            int32_t error = 0;
            Received words;
        } outcomes[2];
        // Forgotten: the first call takes the signature's path.
        c.env->method()->setDirectCallShape({});
        // The first round runs without a shape and records one, and the second round uses it. The
        // two outcomes therefore stand for the two paths.
        for (Outcome& o : outcomes) {
            // Cleared in each round, so that a call failing on its count shows argc -1 and no
            // words instead of those of the round before.
            received = Received{};
            auto error = catchError([&] {
                const Atom result = call(c.env, c.args);
                o.integer = isIntegerAtom(result);
                o.value = text(core->atomToString(result));
            });
            o.error = error ? error->id : 0;
            o.words = received;
            // Checked for successful calls only, since the error cases make no claim about a
            // shape.
            if (!o.error) {
                EXPECT_TRUE(c.env->method()->directCallShape().ready) << "recorded after the call";
            }
        }
        // The label is the position of the case in the table, counted from 0.
        const std::string label = std::to_string(&c - cases);
        EXPECT_EQ(outcomes[0].value, outcomes[1].value) << label;
        EXPECT_EQ(outcomes[0].integer, outcomes[1].integer) << label;
        EXPECT_EQ(outcomes[0].error, outcomes[1].error) << label;
        EXPECT_EQ(outcomes[0].words.argc, outcomes[1].words.argc) << label;
        // Words are compared bit by bit, so a NaN equals itself and -0 differs from 0, which a
        // comparison of doubles would not give.
        EXPECT_EQ(outcomes[0].words.words, outcomes[1].words.words) << label;
    }
    // -0 stays a boxed double on the recorded path.
    const Atom negativeZero = call(qEnv, {core->doubleToAtom(-0.0)});
    // The loop can't see this, because the text of -0 is "0" just like that of 0.
    ASSERT_TRUE(isDoubleAtom(negativeZero));
    EXPECT_TRUE(std::signbit(core->atomToNumber(negativeZero)));
    EXPECT_EQ(call(f, {integerToAtom(1)}), integerToAtom(1));
}

// A parameter of a class type keeps the signature's path.
TEST_F(CompiledInvokersTest, ClassTypedParametersAreNotRecorded)
{
    abctest::AbcBuilder b;
    abctest::MethodSpec g;
    g.paramTypes = {b.qname("", "Array")};
    g.returnType = b.qname("", "int");
    // The adapter of h fits here too, as both methods have one parameter and return int.
    MethodEnv* env = load(b, g, reinterpret_cast<void (*)()>(&adapterOfH));
    // Null is a valid Array value, so this call gets through to the adapter and returns its 2^30.
    EXPECT_EQ(core->atomToNumber(call(env, {kNullObjectAtom})), 1073741824.0);
    EXPECT_FALSE(env->method()->directCallShape().ready);
    auto error = catchError([&] { call(env, {integerToAtom(1)}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1034) << "the coercion to Array still runs";
}

TEST_F(CompiledInvokersTest, IgnoreRestDropsExtrasAndWideIntResultsBecomeDoubles)
{
    abctest::AbcBuilder b;
    abctest::MethodSpec h;
    h.paramTypes = {b.qname("", "int")};
    h.returnType = b.qname("", "int");
    h.flags = MethodInfo::kIgnoreRest;
    MethodEnv* env = load(b, h, reinterpret_cast<void (*)()>(&adapterOfH));
    // Two values more than declared are accepted instead of raising a count error. The result 2^30
    // does not fit an integer Atom and must be boxed.
    Atom result = call(env, {integerToAtom(4), kTrueAtom, kNullObjectAtom});
    ASSERT_TRUE(isDoubleAtom(result));
    EXPECT_EQ(core->atomToNumber(result), 1073741824.0);
    // argc counts the values supplied, dropped ones included, while the area holds just the one
    // declared parameter.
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

TEST_F(CompiledInvokersTest, RestParametersReceiveAVectorItsCountAndTheArray)
{
    MethodEnv* env = loadWithRest(MethodInfo::kNeedRest);
    // Three kinds of value, all of which must arrive as the same Atoms, since rest values have no
    // declared type to be converted to.
    const std::vector<Atom> args = {integerToAtom(1), latin1("two")->toAtom(), kNullObjectAtom};
    EXPECT_EQ(call(env, args), kUndefinedAtom);
    EXPECT_EQ(receivedRest.vector, args);
    EXPECT_EQ(receivedRest.count, 3u);
    ASSERT_NE(receivedRest.array, nullptr);
    // The values come twice, as a plain vector and as an Array, and both must agree in content and
    // order.
    EXPECT_EQ(elements(receivedRest.array), args);
    EXPECT_EQ(receivedRest.array->getDelegate(), toplevel->arrayClass->prototypePtr());
    EXPECT_EQ(receivedRest.env, env);

    // Without arguments the vector is null and the count 0, but the Array is still made, so a body
    // can use it without a null check.
    EXPECT_EQ(call(env, {}), kUndefinedAtom);
    EXPECT_TRUE(receivedRest.vectorNull);
    EXPECT_EQ(receivedRest.count, 0u);
    ASSERT_NE(receivedRest.array, nullptr) << "an empty Array, never null";
    EXPECT_EQ(receivedRest.array->getLength(), 0u);
    EXPECT_EQ(receivedRest.env, env);
}

TEST_F(CompiledInvokersTest, ArgumentsHoldEveryValueAfterTheReceiverWithAHiddenCallee)
{
    // Has to be installed before the call, as the arguments Array gets its callee property from
    // this function.
    core->argumentsCalleeMaker = &testCallee;
    MethodEnv* env = loadWithRest(MethodInfo::kNeedArguments);
    const Atom extra = core->doubleToAtom(0.5);
    EXPECT_EQ(call(env, {integerToAtom(12), extra}), kUndefinedAtom);
    // The receiver and the one declared parameter.
    ASSERT_EQ(receivedRest.params.size(), 2u);
    EXPECT_EQ(text(slotPointer<String>(receivedRest.params[1])), "12") << "x converted to String";
    EXPECT_EQ(receivedRest.count, 2u);
    ASSERT_EQ(receivedRest.vector.size(), 2u);
    // The Array is built after the conversion: x was given as the integer 12 and shows up as the
    // String "12". The extra value has no declared type and keeps its Atom.
    EXPECT_EQ(textOf(receivedRest.vector[0]), "12") << "the declared parameter boxed from its type";
    EXPECT_EQ(receivedRest.vector[1], extra);
    EXPECT_EQ(receivedRest.env, env);

    ArrayObject* arguments = receivedRest.array;
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(arguments->getLength(), 2u);
    EXPECT_EQ(arguments->getAtomProperty(key("callee")), receiver);
    EXPECT_FALSE(arguments->getAtomPropertyIsEnumerable(key("callee")));
    std::vector<Atom> names;
    // Enumeration starts from 0 and is over when the next index is 0 again. The two element
    // indices are found and callee is not, as it was made non-enumerable.
    for (int32_t i = arguments->nextNameIndex(0); i != 0; i = arguments->nextNameIndex(i))
        names.push_back(arguments->nextName(i));
    EXPECT_EQ(names, (std::vector<Atom>{integerToAtom(0), integerToAtom(1)}));
}

TEST_F(CompiledInvokersTest, TheMethodFrameHeadIsTheOneFoundOnEntryAfterReturnAndThrow)
{
    abctest::AbcBuilder b;
    abctest::MethodSpec k;
    k.paramTypes = {b.qname("", "Boolean")};
    k.returnType = b.qname("", "int");
    MethodEnv* env = load(b, k, reinterpret_cast<void (*)()>(&adapterOfK));
    // The head before any call. It must be the head again after a normal return and after an
    // error, or later code would run on top of a frame that no longer exists.
    MethodFrame* const entryHead = core->methodFrames;
    EXPECT_EQ(call(env, {kFalseAtom}), integerToAtom(1));
    ASSERT_NE(headInBody, nullptr);
    EXPECT_EQ(headInBody->env(), env);
    EXPECT_EQ(headInBody->previous, entryHead);
    EXPECT_EQ(core->methodFrames, entryHead);
    // Cleared so that a non-null value after the second call proves that the body was entered
    // before it raised.
    headInBody = nullptr;
    auto error = catchError([&] { call(env, {kTrueAtom}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1009);
    EXPECT_NE(headInBody, nullptr);
    // The error left the body by unwinding, and the frame has to be unlinked on that way out as
    // well.
    EXPECT_EQ(core->methodFrames, entryHead);
}

TEST_F(CompiledInvokersTest, ApplyCallsWithTheArraysElements)
{
    MethodEnv* env = loadWithRest(MethodInfo::kNeedRest);
    ArrayObject* args = ArrayClass::of(toplevel)->newArray();
    args->setUintProperty(0, integerToAtom(5));
    // Index 1 is skipped on purpose, which makes the length 3 with a gap in the middle.
    args->setUintProperty(2, integerToAtom(7));
    EXPECT_EQ(mgr->apply(env, receiver, args), kUndefinedAtom);
    EXPECT_EQ(receivedRest.vector, (std::vector<Atom>{integerToAtom(5), kUndefinedAtom, integerToAtom(7)}))
        << "a gap is passed as undefined";
    // A null Array counts as an empty argument list.
    mgr->apply(env, receiver, nullptr);
    EXPECT_EQ(receivedRest.count, 0u);

    // A length whose atom array the collector cannot hold: Error 1000, then
    // a normal call works.
    ArrayObject* huge = ArrayClass::of(toplevel)->newArray();
    // Only the length is set and no elements are stored, so the failure comes from the space the
    // arguments would need.
    huge->setLength(4294967295u);
    // Without this reset the environment recorded by the calls above would hide whether the
    // failing call reached the adapter.
    receivedRest = ReceivedRest{};
    auto error = catchError([&] { mgr->apply(env, receiver, huge); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "Error");
    EXPECT_EQ(error->id, 1000);
    EXPECT_EQ(receivedRest.env, nullptr) << "nothing was called";
    EXPECT_EQ(mgr->apply(env, receiver, args), kUndefinedAtom);
    // The three elements of the first Array, so the failed call left the manager usable.
    EXPECT_EQ(receivedRest.count, 3u);
}

// Turns its trailing values into the va_list the marshaller takes. A null for the expected traits
// means the caller takes the result as *. The words must have room for receiver, parameters, any
// rest triple and the environment.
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
    // Passed as an Atom under the code A and stored untagged, as in a late-bound call.
    EXPECT_EQ(slotPointer<void>(words[0]), static_cast<void*>(global));
    EXPECT_EQ(slotInt(words[1]), -2);
    EXPECT_EQ(slotPointer<MethodEnv>(words[3]), env);
    // The marshalled area is handed straight to the adapter with argc 1, which shows that it has
    // the layout an invoker would build. The word of b was left for the adapter, which then writes
    // 2.5 into it.
    EXPECT_EQ(adapterOfF(env, 1, words), intResult(-2));
    EXPECT_EQ(slotDouble(words[2]), 2.5);

    // Both supplied, as int and String; int expected as uint needs nothing.
    Traits* uintType = static_cast<Traits*>(core->builtinTraits[kBuiltinUint - 1]);
    // 0xA75 reads as receiver, int, String, so "0.125" is converted to the Number that b declares.
    // An int and a uint share the same result word, hence no conversion for the caller.
    EXPECT_EQ(marshalTyped(env, uintType, 0xA7500000u, words, global->toAtom(), int32_t{9}, latin1("0.125")),
              ResultConversion::kNone);
    EXPECT_EQ(slotInt(words[1]), 9);
    EXPECT_EQ(slotDouble(words[2]), 0.125);

    // This word holds the receiver's code alone, so the required a is missing and the count check
    // raises as it does for late-bound calls.
    auto error = catchError([&] { marshalTyped(env, nullptr, 0xA0000000u, words, global->toAtom()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1063);
}

TEST_F(CompiledInvokersTest, TypedListsCollectExtraValuesIntoTheRestArray)
{
    MethodEnv* env = loadWithRest(MethodInfo::kNeedRest);
    ScriptObject* global = scriptEnv->initGlobalObject();
    // The method declares no parameters: one word for the receiver, three for the rest triple and
    // one for the environment.
    uint64_t words[5] = {};
    // receiver as *, then an int and a Number as extra values.
    marshalTyped(env, nullptr, 0xA7600000u, words, global->toAtom(), int32_t{3}, 0.5);
    // Only the values after the receiver count as rest: the int and the Number, boxed in that
    // order into the Array.
    EXPECT_EQ(slotUint(words[CompiledEntry::restCountSlot(0)]), 2u);
    ArrayObject* rest = slotPointer<ArrayObject>(words[CompiledEntry::restArraySlot(0)]);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->getUintProperty(0), integerToAtom(3));
    EXPECT_EQ(core->atomToNumber(rest->getUintProperty(1)), 0.5);
    EXPECT_EQ(slotPointer<MethodEnv>(words[CompiledEntry::slotCount(0, true)]), env);
}

}  // namespace
}  // namespace tolvane
