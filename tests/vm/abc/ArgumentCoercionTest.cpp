// The value conversions of calls into compiled methods (native slot to Atom
// and back, slot to slot), the parameter-area size, the result converters
// and the method environment's routines for generated thunks.
#include "tests/vm/abc/CompiledMethodTest.h"

#include "vm/abc/ArgumentCoercion.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"

#include <cmath>
#include <limits>

namespace tolvane {
namespace {

// Fixture that shortens the calls under test. Values travel as raw 64-bit slots, so each helper
// pairs a slot with the type that says how to read its bits.
class ArgumentCoercionTest : public CompiledMethodTest {
protected:
    // A null Traits pointer stands for the untyped `*`, so kBuiltinAny is mapped here and never
    // reaches builtinType().
    Traits* type(BuiltinType code) { return code == kBuiltinAny ? nullptr : builtinType(code); }
    Atom str(std::string_view text) { return latin1(text)->toAtom(); }
    // The target type comes first and the source type last, as in convertArgValue. Swapping them
    // would read the slot under the wrong type.
    uint64_t convert(BuiltinType to, uint64_t value, BuiltinType from)
    {
        return convertArgValue(toplevel, type(to), value, type(from));
    }

    // f(params) : returnType with the ABC flags given.
    MethodEnv* load(std::vector<std::string_view> params, std::string_view returnType, uint8_t flags = 0)
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec f;
        for (std::string_view param : params)
            f.paramTypes.push_back(b.qname("", param));
        f.returnType = b.qname("", returnType);
        f.flags = flags;
        return loadMethod(b, f);
    }
};

// Boxing goes from a native slot to an Atom. Null keeps its kind for String and Namespace, while a
// null Array becomes the plain null object. A void slot is ignored: 1234 still gives undefined. An
// Object slot may hold a bare object pointer or a finished Atom, and the String Atom passes
// through unchanged.
TEST_F(ArgumentCoercionTest, BoxingByTheNativeType)
{
    // One record serves all the cases, so each call has to overwrite what the previous one left in
    // it.
    ConversionRecord record;
    struct Case {
        BuiltinType code;
        uint64_t value;
        Atom expected;
    };
    String* s = intern("s");
    ScriptObject* object = newObject();
    const Case cases[] = {
        {kBuiltinBoolean, 2, kTrueAtom},
        {kBuiltinBoolean, 0, kFalseAtom},
        {kBuiltinInt, intSlot(kMaxIntegerAtom), integerToAtom(kMaxIntegerAtom)},
        {kBuiltinInt, intSlot(kMinIntegerAtom), integerToAtom(kMinIntegerAtom)},
        {kBuiltinUint, 0x0FFFFFFF, integerToAtom(0x0FFFFFFF)},
        {kBuiltinString, pointerSlot(s), s->toAtom()},
        {kBuiltinString, 0, kNullStringAtom},
        {kBuiltinNamespace, 0, kNullNamespaceAtom},
        {kBuiltinObject, pointerSlot(object), object->toAtom()},
        {kBuiltinObject, s->toAtom(), s->toAtom()},
        {kBuiltinObject, 0, kNullObjectAtom},
        {kBuiltinArray, 0, kNullObjectAtom},
        {kBuiltinVoid, 1234, kUndefinedAtom},
        {kBuiltinAny, integerToAtom(-9), integerToAtom(-9)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxNativeValue(&record, c.value, type(c.code)), c.expected) << c.code;
        // The Atom is both returned and stored in the record, and the two must agree.
        EXPECT_EQ(record.atom, c.expected);
    }

    // Past the integer atoms: a temporary double in the record.
    const struct {
        // For uint the limit lies between 0x0FFFFFFF, which still fits an integer Atom in the
        // table above, and 0x10000000 (268435456), which needs a double. 0xFFFFFFFF must come out
        // as 4294967295, not as -1.
        BuiltinType code;
        uint64_t value;
        double number;
    } wide[] = {
        {kBuiltinInt, intSlot(kMaxIntegerAtom + 1), kMaxIntegerAtom + 1.0},
        {kBuiltinInt, intSlot(kMinIntegerAtom - 1), kMinIntegerAtom - 1.0},
        {kBuiltinUint, 0x10000000, 268435456.0},
        {kBuiltinUint, 0xFFFFFFFF, 4294967295.0},
    };
    for (const auto& c : wide) {
        Atom atom = boxNativeValue(&record, c.value, type(c.code));
        // Such an Atom refers to storage inside the record, so it is good only until the record is
        // reused. That is why the number is checked within the same iteration.
        EXPECT_TRUE(record.holdsTemporary(atom)) << c.number;
        EXPECT_EQ(record.number, c.number);
    }
}

// The opposite direction: the record is filled first, then unboxAtom reads it and returns a slot
// for the requested type. For `*` and Object the slot is itself an Atom, which must not point back
// into the record.
TEST_F(ArgumentCoercionTest, UnboxingMakesTemporaryDoublesPermanent)
{
    ConversionRecord record;
    record.holdDouble(-0.0);
    Atom kept = static_cast<Atom>(unboxAtom(&record, toplevel, nullptr));
    ASSERT_TRUE(isDoubleAtom(kept));
    EXPECT_FALSE(record.holdsTemporary(kept)) << "a heap double, not the record";
    // The sign bit is tested because -0.0 == 0.0 would hold even if the sign had been lost, for
    // instance by turning the value into integer 0.
    EXPECT_TRUE(std::signbit(core->atomToNumber(kept)));

    // 2^30 is integral but too large for an integer Atom, so it stays a double, unlike 12.0 below.
    record.holdDouble(1073741824.0);
    kept = static_cast<Atom>(unboxAtom(&record, toplevel, type(kBuiltinObject)));
    EXPECT_FALSE(record.holdsTemporary(kept));
    EXPECT_EQ(core->atomToNumber(kept), 1073741824.0);

    record.holdDouble(12.0);
    EXPECT_EQ(unboxAtom(&record, toplevel, nullptr), integerToAtom(12)) << "an integral value fits an integer Atom";

    record.holdDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(unboxAtom(&record, toplevel, type(kBuiltinBoolean)), 0u);
    record.holdDouble(4294967295.0);
    EXPECT_EQ(slotUint(unboxAtom(&record, toplevel, type(kBuiltinUint))), 4294967295u);
    // The same record is unboxed a second time. As int, 4294967295 wraps modulo 2^32: 4294967295 -
    // 4294967296 = -1.
    EXPECT_EQ(slotInt(unboxAtom(&record, toplevel, type(kBuiltinInt))), -1);
    record.holdDouble(2.5);
    EXPECT_EQ(text(slotPointer<String>(unboxAtom(&record, toplevel, type(kBuiltinString)))), "2.5");

    // Object takes any null and undefined as the null object.
    for (Atom nothing : {kUndefinedAtom, kNullStringAtom, kNullNamespaceAtom, kNullObjectAtom}) {
        // These Atoms are no doubles, so they are put into the record directly instead of through
        // holdDouble.
        record.atom = nothing;
        EXPECT_EQ(unboxAtom(&record, toplevel, type(kBuiltinObject)), kNullObjectAtom) << nothing;
    }
}

TEST_F(ArgumentCoercionTest, ArgumentValuesSlotToSlot)
{
    // Same types are copied as they are.
    EXPECT_EQ(convert(kBuiltinNumber, doubleSlot(-0.0), kBuiltinNumber), doubleSlot(-0.0));
    EXPECT_EQ(convert(kBuiltinInt, intSlot(-7), kBuiltinInt), intSlot(-7));
    // Boolean from Strings: only the empty one is false.
    EXPECT_EQ(convert(kBuiltinBoolean, pointerSlot(latin1("")), kBuiltinString), 0u);
    EXPECT_EQ(convert(kBuiltinBoolean, pointerSlot(latin1("false")), kBuiltinString), 1u);
    EXPECT_EQ(convert(kBuiltinBoolean, kUndefinedAtom, kBuiltinAny), 0u);
    // String from undefined is null; from a number its text.
    EXPECT_EQ(convert(kBuiltinString, kUndefinedAtom, kBuiltinAny), 0u);
    EXPECT_EQ(text(slotPointer<String>(convert(kBuiltinString, intSlot(-3), kBuiltinInt))), "-3");
    // Numbers into integers and back.
    EXPECT_EQ(slotInt(convert(kBuiltinInt, doubleSlot(-3.9), kBuiltinNumber)), -3);
    // Going to uint keeps the 32 bits of -1, which read as 4294967295. The line above truncates
    // toward zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(slotUint(convert(kBuiltinUint, intSlot(-1), kBuiltinInt)), 0xFFFFFFFFu);
    // The uint slot has to be widened without a sign. Read as an int, the same bits would give
    // -1.0.
    EXPECT_EQ(slotDouble(convert(kBuiltinNumber, uintSlot(0xFFFFFFFF), kBuiltinUint)), 4294967295.0);
    EXPECT_EQ(slotDouble(convert(kBuiltinNumber, str("2.5"), kBuiltinAny)), 2.5);
    // A Number as an Atom outlives the conversion.
    Atom atom = static_cast<Atom>(convert(kBuiltinAny, doubleSlot(0.25), kBuiltinNumber));
    ASSERT_TRUE(isDoubleAtom(atom));
    EXPECT_EQ(core->atomToNumber(atom), 0.25);
    // Object receives null for undefined even from Object.
    EXPECT_EQ(convert(kBuiltinObject, kUndefinedAtom, kBuiltinObject), kNullObjectAtom);
}

TEST_F(ArgumentCoercionTest, ObjectTypesAreCoerced)
{
    // The interned instance is kept, since the next check compares pointers, not namespace
    // contents.
    Namespace* ns = core->internNamespace(Namespace::create(gc, kUndefinedAtom, intern("u"), Namespace::kPublic));
    EXPECT_EQ(slotPointer<Namespace>(convert(kBuiltinNamespace, ns->toAtom(), kBuiltinAny)), ns);
    // A null Atom of another kind is accepted and becomes a null pointer slot.
    EXPECT_EQ(convert(kBuiltinNamespace, kNullObjectAtom, kBuiltinAny), 0u);
    // An int is neither null nor a Namespace, so the conversion throws instead of returning a
    // slot.
    auto error = catchError([&] { convert(kBuiltinNamespace, intSlot(5), kBuiltinInt); });
    // Stops the test when nothing was thrown, because the next lines dereference the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->id, 1034);
}

// The size is 16 bytes for receiver and environment, 8 per declared parameter, and 24 more when a
// rest or arguments triple is passed. One String with kNeedArguments gives 16 + 8 + 24 = 48.
TEST_F(ArgumentCoercionTest, ParameterAreaSizes)
{
    const struct {
        std::vector<std::string_view> params;
        uint8_t flags;
        uint64_t bytes;
    } cases[] = {
        {{}, 0, 16},                              // receiver, environment
        {{"int", "Number"}, 0, 32},               // every value one 8-byte slot
        {{}, MethodInfo::kNeedRest, 40},          // and the rest triple
        {{"String"}, MethodInfo::kNeedArguments, 48},
        {{"int"}, MethodInfo::kIgnoreRest, 24},   // extras dropped: no triple
    };
    for (const auto& c : cases) {
        MethodEnv* env = load(c.params, "void", c.flags);
        // The flags are cast because a uint8_t would be streamed as a character.
        EXPECT_EQ(compiledArgAreaSize(env->method()), c.bytes) << c.params.size() << " flags " << int(c.flags);
    }
}

// The choice depends on the declared and the expected type alone. No work is needed when they
// match, when the result is dropped as void, or when int and uint share the same 32 bits. A
// declared Number arrives as a double and takes kDouble, even where an int is expected.
TEST_F(ArgumentCoercionTest, ResultConverterChoice)
{
    const struct {
        BuiltinType declared, expected;
        ResultConversion conversion;
    } cases[] = {
        {kBuiltinInt, kBuiltinInt, ResultConversion::kNone},
        {kBuiltinString, kBuiltinVoid, ResultConversion::kNone},
        {kBuiltinUint, kBuiltinInt, ResultConversion::kNone},
        {kBuiltinNumber, kBuiltinAny, ResultConversion::kDouble},
        {kBuiltinNumber, kBuiltinInt, ResultConversion::kDouble},
        {kBuiltinInt, kBuiltinNumber, ResultConversion::kToNumber},
        {kBuiltinInt, kBuiltinAny, ResultConversion::kWord},
        {kBuiltinAny, kBuiltinBoolean, ResultConversion::kWord},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseResultConversion(type(c.declared), type(c.expected)), c.conversion)
            << c.declared << " as " << c.expected;
}

TEST_F(ArgumentCoercionTest, ResultsConvertedToTheExpectedType)
{
    // The environment tells the converter the declared return type, which decides how the raw
    // result word is read.
    MethodEnv* intMethod = load({}, "int");
    Atom power = convertResult(intResult(1 << 30), nullptr, intMethod);
    ASSERT_TRUE(isDoubleAtom(power)) << "2^30 is past the integer atoms";
    EXPECT_EQ(core->atomToNumber(power), 1073741824.0);
    EXPECT_EQ(convertResultToNumber(intResult(-5), type(kBuiltinNumber), intMethod), -5.0);
    EXPECT_EQ(convertResult(intResult(0), type(kBuiltinBoolean), intMethod), 0u);

    MethodEnv* uintMethod = load({}, "uint");
    // Read through a method returning int, this word would be -1. The declared uint makes it
    // 4294967295.
    EXPECT_EQ(convertResultToNumber(uintResult(0xFFFFFFFF), type(kBuiltinNumber), uintMethod), 4294967295.0);

    // The method is declared int, yet -0.0 survives: the value is already a double, so the
    // declared type does not narrow it.
    Atom negativeZero = convertDoubleResult(-0.0, nullptr, intMethod);
    ASSERT_TRUE(isDoubleAtom(negativeZero)) << "-0 as * is a heap double";
    EXPECT_TRUE(std::signbit(core->atomToNumber(negativeZero)));
    EXPECT_EQ(slotInt(convertDoubleResult(-2.75, type(kBuiltinInt), intMethod)), -2);
    EXPECT_EQ(text(slotPointer<String>(convertDoubleResult(0.5, type(kBuiltinString), intMethod))), "0.5");

    MethodEnv* voidMethod = load({}, "void");
    EXPECT_EQ(convertResult(kUndefinedAtom, nullptr, voidMethod), kUndefinedAtom);
    // Undefined becomes NaN as a Number. NaN is unequal to itself, so isnan is used in place of a
    // comparison.
    EXPECT_TRUE(std::isnan(convertResultToNumber(kUndefinedAtom, type(kBuiltinNumber), voidMethod)));
}

// These routines take the method environment as their first argument. One looks up the native
// handler of its method, the other reports a method without an implementation by throwing.
TEST_F(ArgumentCoercionTest, EnvironmentRoutinesOfGeneratedThunks)
{
    MethodEnv* env = load({}, "void");
    EXPECT_EQ(nativeHandlerOf(env), env->method()->nativeHandler());
    auto error = catchError([&] { aotNotImplemented(env, "zinth.display::Stage/get quality"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "Error");
    EXPECT_EQ(error->id, 1001);
    // Searching for the sentence, which must contain the name exactly as passed in, lets the
    // message carry other text around it.
    EXPECT_NE(error->message.find("The method zinth.display::Stage/get quality is not implemented."), std::string::npos)
        << error->message;
}

}  // namespace
}  // namespace tolvane
