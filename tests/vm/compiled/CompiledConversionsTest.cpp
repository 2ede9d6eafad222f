// Boxing at the edges of the integer Atom range, the comparisons with native
// operands, the coercions to object types and the string-number sum.
#include "tests/vm/compiled/CompiledSupportTest.h"

#include "vm/compiled/CompiledConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane {
namespace {

using CompiledConversionsTest = CompiledSupportTest;

// The integer range is that of a signed 29-bit number, -268435456 to 268435455, so the table holds
// both end values and the first value past either end. A value outside must still box, as a double
// that reads back exactly.
TEST_F(CompiledConversionsTest, IntegersBoxAtTheEdgesOfTheAtomRange)
{
    struct Case {
        int32_t value;
        bool integer;
    };
    for (const Case c : {Case{268435455, true}, Case{268435456, false}, Case{-268435456, true},
                         Case{-268435457, false}, Case{0, true}}) {
        const Atom a = intToAtom(core, c.value);
        EXPECT_EQ(isIntegerAtom(a), c.integer) << c.value;
        EXPECT_EQ(core->atomToNumber(a), c.value);
    }
    // The unsigned path shares the upper edge: 0x0FFFFFFF is 268435455 and stays an integer, while
    // 0x10000000 is one more and becomes a double.
    EXPECT_TRUE(isIntegerAtom(uintToAtom(core, 0x0FFFFFFF)));
    const Atom big = uintToAtom(core, 0x10000000);
    ASSERT_TRUE(isDoubleAtom(big));
    EXPECT_EQ(doubleOf(big), 268435456.0);
}

TEST_F(CompiledConversionsTest, DoublesBoxUnlessIntegralInRangeAndNotNegativeZero)
{
    const Atom negativeZero = doubleToAtom(core, -0.0);
    ASSERT_TRUE(isDoubleAtom(negativeZero));
    // The sign bit is tested because -0.0 == 0.0 holds, so an equality check would pass even if
    // the sign had been lost in boxing.
    EXPECT_TRUE(std::signbit(doubleOf(negativeZero)));
    // An integral double takes the integer form: 3 shifted left by three bits, plus the tag 6, is
    // 24 + 6 = 0x1E.
    EXPECT_EQ(doubleToAtom(core, 3.0), Atom{0x1E});
    const Atom half = doubleToAtom(core, 0.5);
    ASSERT_TRUE(isDoubleAtom(half));
    EXPECT_EQ(doubleOf(half), 0.5);
    EXPECT_TRUE(isDoubleAtom(doubleToAtom(core, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(isDoubleAtom(doubleToAtom(core, 268435456.0)));
}

TEST_F(CompiledConversionsTest, ComparisonsWithNativeOperands)
{
    const Atom nan = boxedDouble(std::numeric_limits<double>::quiet_NaN());
    // NaN is unordered, so both "less" and "not less" answer 0. Neither helper may be written as
    // the negation of the other.
    EXPECT_EQ(aotAtomLessThanInt(env, nan, 1), 0);
    EXPECT_EQ(aotAtomNotLessThanInt(env, nan, 1), 0);

    const Atom three = integerToAtom(3);
    struct Case {
        int32_t (*compare)(MethodEnv*, Atom, int32_t);
        int32_t operand;
        int32_t expected;
    };
    // The operand order differs from the name for aotIntLessThanAtom: the atom is still passed
    // first, but the test computed is operand < atom. With the atom 3, operand 2 gives 2 < 3, so
    // 1, and operand 3 gives 0.
    for (const Case c : {Case{aotAtomLessThanInt, 4, 1}, Case{aotAtomLessThanInt, 3, 0},
                         Case{aotIntLessThanAtom, 2, 1}, Case{aotIntLessThanAtom, 3, 0},
                         Case{aotAtomNotLessThanInt, 3, 1}, Case{aotAtomNotLessThanInt, 4, 0},
                         Case{aotAtomEqualsInt, 3, 1}, Case{aotAtomStrictEqualsInt, 3, 1},
                         Case{aotAtomStrictEqualsInt, 4, 0}})
        EXPECT_EQ(c.compare(env, three, c.operand), c.expected) << c.operand;

    EXPECT_EQ(aotIntFirstLessThanAtom(env, 2, three), 1);
    // The operand must be compared as unsigned: 0x80000000 is 2147483648, not below 3. Read as a
    // signed number it would be negative and the answer would turn to 1.
    EXPECT_EQ(aotUintLessThanAtom(env, 0x80000000u, three), 0);
    EXPECT_EQ(aotUintLessThanAtom(env, 2, three), 1);
    // Loose equality converts the string; strict equality does not.
    EXPECT_EQ(aotIntEqualsAtom(env, 3, key("3")), 1);
    EXPECT_EQ(aotAtomStrictEqualsInt(env, key("3"), 3), 0);

    const Atom boxedFive = boxedDouble(5.0);
    // Strict equality compares numeric values, not representations. This box holds 5.0 as a double
    // and still equals the native 5, and the integer atom 2 equals 2.0 below.
    EXPECT_EQ(aotAtomStrictEqualsInt(env, boxedFive, 5), 1);
    // 4294967295.0 matches 0xFFFFFFFF if the native side is widened as unsigned; taken as signed
    // it would be -1 and differ.
    EXPECT_EQ(aotAtomStrictEqualsUint(env, boxedDouble(4294967295.0), 0xFFFFFFFFu), 1);
    EXPECT_EQ(aotAtomStrictEqualsNumber(env, integerToAtom(2), 2.0), 1);
    EXPECT_EQ(aotAtomStrictEqualsNumber(env, nan, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(CompiledConversionsTest, CoercionToObjectTypes)
{
    Traits* stringType = builtinType(kBuiltinString);
    String* text = name("text");
    // Undefined and null both coerce to a null pointer for an object type, without an error. A
    // string comes back as the very same object, not a copy.
    EXPECT_EQ(aotCoerceToTraits(env, stringType, kUndefinedAtom), nullptr);
    EXPECT_EQ(aotCoerceToTraits(env, stringType, kNullObjectAtom), nullptr);
    EXPECT_TRUE(atomKindAccepts(text->toAtom(), stringType));
    EXPECT_EQ(aotCoerceToTraits(env, stringType, text->toAtom()), text);

    ScriptObject* plain = newObject();
    EXPECT_FALSE(atomKindAccepts(plain->toAtom(), stringType));
    Traits* arrayType = builtinType(kBuiltinArray);
    ASSERT_NE(arrayType, nullptr);
    // A plain object is not an Array, so the coercion raises instead of answering null. That is
    // the difference from aotAsType.
    auto raised = catchError([&] { aotCoerceToTraits(env, arrayType, plain->toAtom()); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "TypeError");
    EXPECT_EQ(raised->id, 1034);

    // A class whose cell is still empty.
    raised = catchError([&] { aotCoerceToTraits(env, nullptr, integerToAtom(7)); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1034);
    // With no Traits there is no type name to print, so the message ends in "to ." with nothing
    // before the full stop. The error id stays 1034, as for a known type.
    EXPECT_NE(raised->message.find("cannot convert 7 to ."), std::string::npos) << raised->message;

    Traits* objectType = builtinType(kBuiltinObject);
    EXPECT_EQ(aotCoerceToTraits(env, objectType, plain->toAtom()), plain);
    Namespace* ns = core->publicNamespace;
    EXPECT_EQ(aotCoerceToCachedType2(env, ns->toAtom()), ns);
    raised = catchError([&] { aotCoerceToCachedType(env, plain->toAtom()); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1034);
}

TEST_F(CompiledConversionsTest, AsAndIsDoNotRaise)
{
    Traits* stringType = builtinType(kBuiltinString);
    ScriptObject* plain = newObject();
    // A failed "as" answers the null atom and a failed "is" answers false, also when the type
    // itself is null. The same null type makes aotCoerceToTraits raise.
    EXPECT_EQ(aotAsType(env, stringType, plain->toAtom()), kNullObjectAtom);
    EXPECT_FALSE(aotIsType(env, stringType, plain->toAtom()));
    EXPECT_EQ(aotAsType(env, stringType, key("s")), key("s"));
    EXPECT_TRUE(aotIsType(env, builtinType(kBuiltinObject), plain->toAtom()));
    EXPECT_FALSE(aotIsType(env, nullptr, plain->toAtom()));
}

TEST_F(CompiledConversionsTest, StringPlusNumber)
{
    EXPECT_EQ(text(aotAddStringNumber(core, toplevel, name("x="), 1.5)), "x=1.5");
    // A null string joins as the text "null", and the double 2 is written without a decimal part.
    EXPECT_EQ(text(aotAddStringNumber(core, toplevel, nullptr, 2)), "null2");
}

}  // namespace
}  // namespace tolvane
