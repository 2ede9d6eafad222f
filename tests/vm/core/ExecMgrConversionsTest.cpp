// The execution manager's conversions between Atoms and the native argument
// and result forms: receivers, declared arguments and results by their
// builtin type codes.
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "tests/support/abc/AbcBuilder.h"

#include "vm/compiled/CompiledEntry.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"

#include <cmath>
#include <limits>

namespace tolvane {
namespace {

using special_doubles::kNaNValue;

// Follows a native call from Atoms to machine values and back. The receiver and arguments are
// unboxed by declared type into 64-bit slots, the slots live in an ArgumentArea, the entry reads
// them, and its word or double is boxed again by the return type. The first tests take these steps
// one by one, the signature tests add argument counts and slot layout from a loaded block, and the
// last ones run the whole path through invokeNativeWithAtoms with hand-written entries.
class ExecMgrConversionsTest : public ToplevelTest {
protected:
    Atom str(std::string_view text) { return latin1(text)->toAtom(); }
    // The any type has no Traits, so a null pointer stands for it.
    Traits* type(BuiltinType code) { return code == kBuiltinAny ? nullptr : builtinType(code); }
    uint64_t unbox(BuiltinType code, Atom atom) { return unboxArgument(core, toplevel, type(code), atom); }
    Atom box(BuiltinType code, uintptr_t word) { return boxWordResult(core, type(code), word); }
};

TEST_F(ExecMgrConversionsTest, ReceiversByTheirType)
{
    Atom object = newObject()->toAtom();
    // With no type, or with Object, the slot holds the Atom itself, tag included; the other types
    // below get a native value.
    EXPECT_EQ(unboxReceiver(core, nullptr, object), object);
    EXPECT_EQ(unboxReceiver(core, type(kBuiltinObject), object), object);
    EXPECT_EQ(unboxReceiver(core, type(kBuiltinBoolean), kTrueAtom), 1u);
    EXPECT_EQ(unboxReceiver(core, type(kBuiltinBoolean), kFalseAtom), 0u);
    EXPECT_EQ(slotInt(unboxReceiver(core, type(kBuiltinInt), integerToAtom(-5))), -5);
    // A number held as a heap double is accepted for an int receiver and cut toward zero, 3.75 to
    // 3.
    EXPECT_EQ(slotInt(unboxReceiver(core, type(kBuiltinInt), core->doubleToAtom(3.75))), 3);
    EXPECT_EQ(slotUint(unboxReceiver(core, type(kBuiltinUint), core->doubleToAtom(4294967295.0))), 4294967295u);
    EXPECT_EQ(slotDouble(unboxReceiver(core, type(kBuiltinNumber), integerToAtom(7))), 7.0);
    EXPECT_EQ(slotDouble(unboxReceiver(core, type(kBuiltinNumber), core->doubleToAtom(0.5))), 0.5);
    String* s = intern("s");
    EXPECT_EQ(slotPointer<String>(unboxReceiver(core, type(kBuiltinString), s->toAtom())), s) << "untagged";
}

TEST_F(ExecMgrConversionsTest, ArgumentsByTheirType)
{
    Atom object = newObject()->toAtom();
    // Only an untyped parameter can hold undefined; Object turns it into null.
    EXPECT_EQ(unbox(kBuiltinAny, kUndefinedAtom), kUndefinedAtom);
    EXPECT_EQ(unbox(kBuiltinObject, kUndefinedAtom), kNullObjectAtom) << "undefined becomes null";
    EXPECT_EQ(unbox(kBuiltinObject, object), object);

    struct BooleanCase {
        Atom value;
        uint64_t expected;
    };
    // The empty string, NaN, -0, null and undefined are false. Everything else in the table is
    // true, negative numbers and objects included.
    const BooleanCase booleans[] = {
        {str(""), 0}, {core->doubleToAtom(kNaNValue), 0}, {core->doubleToAtom(-0.0), 0},
        {str("a"), 1}, {kNullObjectAtom, 0},          {kUndefinedAtom, 0},
        {object, 1},   {integerToAtom(-3), 1},        {kTrueAtom, 1},
    };
    for (const BooleanCase& c : booleans)
        EXPECT_EQ(unbox(kBuiltinBoolean, c.value), c.expected) << textOf(c.value);

    // Conversion to int cuts toward zero, so -3.9 gives -3 and not -4. Conversion to uint wraps
    // modulo 2^32, so -1 gives 4294967295.
    EXPECT_EQ(slotInt(unbox(kBuiltinInt, core->doubleToAtom(-3.9))), -3);
    EXPECT_EQ(slotUint(unbox(kBuiltinUint, integerToAtom(-1))), 0xFFFFFFFFu);
    EXPECT_EQ(slotDouble(unbox(kBuiltinNumber, str("2.5"))), 2.5);
    // These two types carry no value, so the slot is 0 whatever was passed.
    EXPECT_EQ(unbox(kBuiltinVoid, object), 0u);
    EXPECT_EQ(unbox(kBuiltinNull, object), 0u);
    // Undefined and null become a null pointer, not the texts "undefined" and "null", while a
    // number is converted to its digits.
    EXPECT_EQ(unbox(kBuiltinString, kUndefinedAtom), 0u);
    EXPECT_EQ(unbox(kBuiltinString, kNullObjectAtom), 0u);
    EXPECT_EQ(text(slotPointer<String>(unbox(kBuiltinString, integerToAtom(12)))), "12");
}

TEST_F(ExecMgrConversionsTest, NamespaceArgumentsAreCheckedNotConverted)
{
    Namespace* ns = core->internNamespace(Namespace::create(gc, kUndefinedAtom, intern("u"), Namespace::kPublic));
    EXPECT_EQ(unbox(kBuiltinNamespace, kUndefinedAtom), 0u);
    EXPECT_EQ(slotPointer<Namespace>(unbox(kBuiltinNamespace, ns->toAtom())), ns);
    // The string matches the namespace's URI, but no namespace is made from it; the call raises a
    // TypeError.
    auto error = catchError([&] { unbox(kBuiltinNamespace, str("u")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->id, 1034);
}

TEST_F(ExecMgrConversionsTest, ResultsByTheReturnType)
{
    // 0x0FFFFFFF (268435455) is the largest integer Atom, so one more has to become a heap double.
    // The full 32-bit value must come out as 4294967295 and not as -1.
    EXPECT_EQ(box(kBuiltinUint, 0x0FFFFFFF), integerToAtom(0x0FFFFFFF));
    Atom big = box(kBuiltinUint, 0x10000000);
    ASSERT_TRUE(isDoubleAtom(big)) << "above the integer atoms";
    EXPECT_EQ(core->atomToNumber(big), 268435456.0);
    EXPECT_EQ(core->atomToNumber(box(kBuiltinUint, 0xFFFFFFFF)), 4294967295.0);

    // 1 << 30 is also beyond the integer Atoms, while -1 must keep its sign on its way through the
    // unsigned word.
    Atom power = box(kBuiltinInt, intResult(1 << 30));
    ASSERT_TRUE(isDoubleAtom(power));
    EXPECT_EQ(core->atomToNumber(power), 1073741824.0);
    EXPECT_EQ(box(kBuiltinInt, intResult(-1)), integerToAtom(-1));

    // Any nonzero word counts as true, not just 1.
    EXPECT_EQ(box(kBuiltinBoolean, 2), kTrueAtom);
    EXPECT_EQ(box(kBuiltinBoolean, 0), kFalseAtom);
    EXPECT_EQ(box(kBuiltinVoid, kUndefinedAtom), kUndefinedAtom);
    EXPECT_EQ(box(kBuiltinAny, integerToAtom(9)), integerToAtom(9));

    String* s = intern("r");
    EXPECT_EQ(box(kBuiltinString, pointerResult(s)), s->toAtom());
    // The return type picks which null a zero word becomes: the string null for String, the object
    // null for Array.
    EXPECT_EQ(box(kBuiltinString, 0), kNullStringAtom);
    EXPECT_EQ(box(kBuiltinArray, 0), kNullObjectAtom);
    ScriptObject* object = newObject();
    EXPECT_EQ(box(kBuiltinArray, pointerResult(object)), object->toAtom());

    EXPECT_EQ(boxDoubleResult(core, 3.0), integerToAtom(3));
    Atom negativeZero = boxDoubleResult(core, -0.0);
    ASSERT_TRUE(isDoubleAtom(negativeZero)) << "-0 keeps its sign in a heap double";
    // The sign bit is tested because -0.0 == 0.0 holds, so an ordinary comparison could not see a
    // lost sign.
    EXPECT_TRUE(std::signbit(core->atomToNumber(negativeZero)));
    EXPECT_TRUE(isDoubleAtom(boxDoubleResult(core, 0.5)));
}

TEST_F(ExecMgrConversionsTest, ArgumentAreasTakeTheMachineStackThenTheCollectorsStack)
{
    // The top of the collector's stack is noted first; each later check against it tells whether
    // an area took space there or gave it back.
    void* top = gc->allocaTop();
    {
        ArgumentArea small(toplevel, ArgumentArea::slotBytes(500));
        EXPECT_TRUE(small.onStack()) << "4000 bytes stay on the machine stack";
        EXPECT_EQ(gc->allocaTop(), top);
    }
    {
        // One slot more makes 501 * 8 = 4008 bytes, which moves the area to the collector's stack.
        ArgumentArea large(toplevel, ArgumentArea::slotBytes(501));
        EXPECT_FALSE(large.onStack());
        EXPECT_NE(gc->allocaTop(), top);
        // Index 500 is the last of the 501 slots, so this write reaches the end of the area.
        large.slots()[500] = 42;
        EXPECT_EQ(large.slots()[500], 42u);
    }
    EXPECT_EQ(gc->allocaTop(), top) << "released on return";

    struct Unwind {};
    try {
        // The throw leaves the scope early, so only the area's destructor can give the space back.
        ArgumentArea large(toplevel, ArgumentArea::slotBytes(2000));
        throw Unwind{};
    } catch (const Unwind&) {
    }
    EXPECT_EQ(gc->allocaTop(), top) << "released on unwind";
}

TEST_F(ExecMgrConversionsTest, AnAreaPastTheCollectorsLimitRaisesError1000)
{
    void* top = gc->allocaTop();
    // The atoms of 4294967295 arguments and their receiver.
    for (uint64_t slots : {uint64_t{4294967296}, uint64_t{0x3FFFFFFF} + 1, uint64_t{1} << 40}) {
        // Each count times 8 is a multiple of 2^32, for example 2^30 * 8 = 2^33. A size cut to 32
        // bits would be 0 and pass as a tiny area, so the limit has to be checked on the 64-bit
        // value.
        auto error = catchError([&] { ArgumentArea huge(toplevel, ArgumentArea::slotBytes(slots)); });
        ASSERT_TRUE(error) << slots;
        EXPECT_EQ(error->id, 1000);
        EXPECT_EQ(error->className, "Error");
        EXPECT_EQ(gc->allocaTop(), top) << "nothing was taken";
    }
    ArgumentArea normal(toplevel, ArgumentArea::slotBytes(4));
    EXPECT_TRUE(normal.onStack()) << "a normal area works afterwards";
}

// The signature of f(a:int, b:Number = 2.5), a method of a loaded block,
// with or without extra arguments allowed (the rest flag).
class ExecMgrSignatureTest : public ExecMgrConversionsTest {
protected:
    // Builds the block in memory, loads it and resolves the method's signature before reading it.
    MethodSignature* signatureOfF(uint8_t flags)
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec f;
        f.paramTypes = {b.qname("", "int"), b.qname("", "Number")};
        // One default for two parameters belongs to the last one, so a stays required and b is
        // optional.
        f.options = {{b.doubleConst(2.5), 0x06}};
        f.flags = flags;
        uint32_t index = b.method(f);
        b.script({b.method({}), {}});
        PoolObject* pool = loadContent(b.bytes());
        MethodInfo* method = pool->methodAt(index);
        method->resolveSignature(toplevel);
        return method->getSignature();
    }
};

TEST_F(ExecMgrSignatureTest, ArgumentCounts)
{
    MethodSignature* fixed = signatureOfF(0);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->requiredParamCount(), 1);
    // The fixed form takes 1 or 2 arguments. The rest flag lifts the upper bound only, so 0 is
    // still refused below.
    EXPECT_FALSE(argumentCountFits(fixed, 0));
    EXPECT_TRUE(argumentCountFits(fixed, 1));
    EXPECT_TRUE(argumentCountFits(fixed, 2));
    EXPECT_FALSE(argumentCountFits(fixed, 3));
    MethodSignature* rest = signatureOfF(0x04);
    EXPECT_TRUE(argumentCountFits(rest, 3)) << "a rest method takes extras";
    EXPECT_FALSE(argumentCountFits(rest, 0));

    // The area has one slot for the receiver plus the larger of the argument count and the
    // declared count. No arguments still need (1 + 2) * 8 = 24 bytes, and five need (1 + 5) * 8 =
    // 48.
    EXPECT_EQ(nativeAreaBytes(fixed, 0), 24u) << "receiver and both declared parameters";
    EXPECT_EQ(nativeAreaBytes(rest, 5), 48u) << "receiver and five arguments";
    EXPECT_EQ(nativeAreaBytes(rest, INT32_MAX), (uint64_t{INT32_MAX} + 1) * 8) << "computed in 64 bits";
}

TEST_F(ExecMgrSignatureTest, UnboxedIntoTheirSlots)
{
    MethodSignature* rest = signatureOfF(0x04);
    ASSERT_NE(rest, nullptr);
    Atom receiver = newObject()->toAtom();
    const Atom atoms[] = {receiver, core->doubleToAtom(7.9), str("0.25"), str("x"), integerToAtom(3)};
    // The last element is a marker just past the receiver and four arguments, there to reveal a
    // write beyond them.
    uint64_t area[6] = {0, 0, 0, 0, 0, 0x5A5A};
    unboxArguments(core, toplevel, rest, 4, atoms, area);
    EXPECT_EQ(area[0], receiver);
    EXPECT_EQ(slotInt(area[1]), 7);
    EXPECT_EQ(slotDouble(area[2]), 0.25);
    EXPECT_EQ(area[3], atoms[3]) << "extras stay Atoms";
    EXPECT_EQ(area[4], atoms[4]);
    EXPECT_EQ(area[5], 0x5A5Au) << "nothing past the supplied arguments";

    uint64_t omitted[3] = {0, 0, 0x77};
    // The count is now 1 and leaves out the receiver, so only the first two Atoms are used. The
    // slot of b is not written, and an entry must check the count before reading it.
    unboxArguments(core, toplevel, rest, 1, atoms, omitted);
    EXPECT_EQ(slotInt(omitted[1]), 7);
    EXPECT_EQ(omitted[2], 0x77u) << "an omitted optional parameter's slot is the callee's";
}

// What the hand-written entry below last received.
struct Received {
    Atom receiver = 0;
    // No call passes -1, so finding it afterwards proves that the entry did not run.
    int32_t argc = -1;
    int32_t a = 0;
    double b = 0;
};
// An entry is a plain function with no room for a test's own data, so it reports through this
// global.
Received received;

// The entry adapter of f(a:int, b:Number = 2.5):Number, written by hand:
// it fills the omitted optional parameter with its default.
double entryOfF(MethodEnv*, int32_t argc, uint64_t* args)
{
    received.receiver = slotAtom(args[CompiledEntry::kReceiverSlot]);
    received.argc = argc;
    received.a = slotInt(args[CompiledEntry::paramSlot(0)]);
    // The slot is read only when the count says it was supplied, since unboxing leaves it unset
    // otherwise.
    received.b = argc >= 2 ? slotDouble(args[CompiledEntry::paramSlot(1)]) : 2.5;
    return received.a + received.b;
}

// An entry of a method returning uint: its one argument, as it came.
uintptr_t entryOfUint(MethodEnv*, int32_t, uint64_t* args)
{
    return uintResult(slotUint(args[CompiledEntry::paramSlot(0)]));
}

class InvokeNativeTest : public ExecMgrConversionsTest {
protected:
    void SetUp() override
    {
        ExecMgrConversionsTest::SetUp();
        // The record outlives each test, so it is cleared before the next one.
        received = Received{};
    }

    // The environment of a block's one script, whose initialiser takes
    // (a:int, b:Number = 2.5) and returns the given type, entered through
    // entry.
    MethodEnv* scriptEnvironment(std::string_view returnType, void (*entry)())
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec f;
        f.paramTypes = {b.qname("", "int"), b.qname("", "Number")};
        f.options = {{b.doubleConst(2.5), 0x06}};
        f.returnType = b.qname("", returnType);
        b.script({b.method(f), {}});
        PoolObject* pool = loadContent(b.bytes());
        MethodEnv* env = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
        // The stored pointer has lost its real type, and the two entries differ: one returns a
        // double, the other a word. The return type given here must therefore match the entry, or
        // the result would be read in the wrong form.
        env->implEntry = entry;
        return env;
    }
};

TEST_F(InvokeNativeTest, ArgumentsReachTheEntryAndTheDoubleComesBackBoxed)
{
    MethodEnv* env = scriptEnvironment("Number", reinterpret_cast<void (*)()>(&entryOfF));
    Atom receiver = newObject()->toAtom();
    Atom one[] = {receiver, integerToAtom(7)};
    Atom result = invokeNativeWithAtoms(env, 1, one);
    // The slot holds the pointer without its tag, even though entryOfF reads it with slotAtom, so
    // the tag bits are masked off before comparing.
    EXPECT_EQ(received.receiver, receiver & ~kAtomTagMask) << "the script's receiver as its object pointer";
    EXPECT_EQ(received.argc, 1);
    EXPECT_EQ(received.a, 7);
    EXPECT_EQ(received.b, 2.5) << "the default of the omitted parameter";
    ASSERT_TRUE(isDoubleAtom(result));
    EXPECT_EQ(core->atomToNumber(result), 9.5);

    // The strings are converted by the declared types to int 3 and Number 1.0, and their sum 4.0
    // comes back as an integer Atom.
    Atom two[] = {receiver, str("3"), str("1")};
    EXPECT_EQ(invokeNativeWithAtoms(env, 2, two), integerToAtom(4)) << "an integral double as an integer atom";
    EXPECT_EQ(received.b, 1.0);

    struct CountCase {
        int32_t argc;
        std::string argument3;
    };
    // The array holds the receiver and three arguments, enough for both counts tried below.
    Atom three[] = {receiver, integerToAtom(1), integerToAtom(2), integerToAtom(3)};
    for (const CountCase& c : {CountCase{0, "0"}, CountCase{3, "3"}}) {
        received = Received{};
        auto error = catchError([&] { invokeNativeWithAtoms(env, c.argc, three); });
        ASSERT_TRUE(error) << c.argc;
        EXPECT_EQ(error->className, "ArgumentError");
        EXPECT_EQ(error->id, 1063);
        // The message names the required count, 1, even when 3 arguments are passed and 2 would
        // have fitted.
        EXPECT_NE(error->message.find("Expected 1, got " + c.argument3), std::string::npos) << error->message;
        EXPECT_EQ(received.argc, -1) << "the entry was not called";
    }
    EXPECT_EQ(core->atomToNumber(invokeNativeWithAtoms(env, 1, one)), 9.5) << "a normal call works afterwards";
}

TEST_F(InvokeNativeTest, AWordResultIsBoxedByTheReturnType)
{
    MethodEnv* env = scriptEnvironment("uint", reinterpret_cast<void (*)()>(&entryOfUint));
    // entryOfUint does not look at the receiver, so undefined will do.
    Atom args[] = {kUndefinedAtom, integerToAtom(0x0FFFFFFF)};
    EXPECT_EQ(invokeNativeWithAtoms(env, 1, args), integerToAtom(0x0FFFFFFF));
    // 268435456 fits the int parameter and passes through the entry unchanged. Only on the way out
    // is it too large for an integer Atom.
    args[1] = core->doubleToAtom(268435456.0);
    Atom big = invokeNativeWithAtoms(env, 1, args);
    ASSERT_TRUE(isDoubleAtom(big)) << "0x10000000 is past the integer atoms";
    EXPECT_EQ(core->atomToNumber(big), 268435456.0);
}

}  // namespace
}  // namespace tolvane
