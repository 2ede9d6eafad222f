// Atom conversions at the integer-atom boundaries, ToNumber, ToInt32,
// ToBoolean, ToString and the type tests.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/support/vmcore/TestTypes.h"

#include "vm/core/AtomConversions.h"
#include "vm/objects/Namespace.h"
#include "vm/values/numbers/SaturatingConversion.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tolvane {
namespace {

using special_doubles::kInf;
using special_doubles::kNaNValue;

// Checks how values move between tagged atoms and numbers, strings and booleans, and how atoms are
// tested against types. An integer atom is the value times 8 plus 6 and spans -268435456 to
// 268435455; other numbers live in a box the atom points to. Many cases therefore sit at those
// limits or at the 32-bit ones, and many compare raw atoms or pointers, because which
// representation or object comes back matters as much as its value.
double boxed(Atom atom)
{
    EXPECT_TRUE(isDoubleAtom(atom));
    // Reads the double straight from the box, so the atom must carry the double tag; an integer
    // atom holds no pointer to follow.
    return *static_cast<const double*>(atomPointer(atom));
}

class AtomConversionsTest : public AvmCoreTest {
protected:
    Atom str(std::string_view text) { return latin1(text)->toAtom(); }
    // Goes through the core's own atomToString, so each expected text checks the conversion
    // itself.
    std::u16string text(Atom atom) { return textOf(core->atomToString(atom)); }
};

TEST_F(AtomConversionsTest, IntegerAtomsHoldTwentyNineBits)
{
    struct Case {
        // Held in 64 bits so that one field takes every boundary; each value still fits the
        // int32_t it is cast to.
        int64_t value;
        // 0 can serve as the marker because an integer atom is never 0: even the value 0 gives the
        // atom 6.
        Atom integerAtom;  // 0: boxed
    };
    // The largest integer atom is 268435455 * 8 + 6 = 2147483646, which is 0x7FFFFFFE. One more no
    // longer fits the 29 bits and must be boxed, and the negative side ends the same way after
    // -268435456.
    const Case cases[] = {
        {268435455, 0x7FFFFFFE},
        {268435456, 0},
        {-268435456, static_cast<Atom>(static_cast<intptr_t>(-268435456) * 8 + 6)},
        {-268435457, 0},
        {0, 6},
        {INT32_MAX, 0},
        {INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        const Atom atom = core->intToAtom(static_cast<int32_t>(c.value));
        if (c.integerAtom) {
            EXPECT_EQ(atom, c.integerAtom) << c.value;
        } else {
            EXPECT_EQ(boxed(atom), static_cast<double>(c.value)) << c.value;
        }
    }
    EXPECT_TRUE(isIntegerAtom(core->uintToAtom(268435455)));
    EXPECT_EQ(boxed(core->uintToAtom(268435456)), 268435456.0);
    // The unsigned maximum must stay 4294967295; passing through a signed 32-bit value would turn
    // it into -1.
    EXPECT_EQ(boxed(core->uintToAtom(4294967295u)), 4294967295.0);
}

TEST_F(AtomConversionsTest, DoubleToAtomBoxesWhatIsNotAnExactInteger)
{
    // 3 * 8 + 6 is 30, or 0x1E: a double with an exact small integer value becomes an integer
    // atom, not a box.
    EXPECT_EQ(core->doubleToAtom(3.0), Atom{0x1E});
    EXPECT_EQ(core->doubleToAtom(5.0), integerToAtom(5));
    EXPECT_EQ(core->doubleToAtom(-268435456.0), integerToAtom(-268435456));
    // Whole numbers just outside the integer range are boxed like fractions and infinities, and
    // the box must keep the value unchanged.
    for (double d : {268435456.0, -268435457.0, 0.5, 2147483648.0, 4294967296.0, kInf, -kInf}) {
        const Atom atom = core->doubleToAtom(d);
        EXPECT_EQ(boxed(atom), d);
    }
    // An integer atom cannot carry the sign of negative zero, so it needs a box. The sign bit is
    // tested because -0.0 == 0.0 would hold either way.
    const Atom negativeZero = core->doubleToAtom(-0.0);
    EXPECT_TRUE(std::signbit(boxed(negativeZero)));
    EXPECT_TRUE(std::isnan(boxed(core->doubleToAtom(kNaNValue))));
    // A new box every time.
    EXPECT_NE(core->doubleToAtom(0.5), core->doubleToAtom(0.5));
}

TEST_F(AtomConversionsTest, NumberAtoms)
{
    // A boxed number is already a number atom, so the very same atom must come back, not a second
    // box with an equal value.
    const Atom three = core->doubleToAtom(0.5);
    EXPECT_EQ(core->atomToNumberAtom(three), three);
    EXPECT_EQ(core->atomToNumberAtom(str("3")), integerToAtom(3));
    // Undefined gives the core's own NaN atom, which is why comparing atoms works here although
    // NaN never equals itself as a double.
    EXPECT_EQ(core->atomToNumberAtom(kUndefinedAtom), core->kNaN);
    // True becomes the integer 1, so 1 * 8 + 6 = 14, and false becomes 0, which is the atom 6.
    EXPECT_EQ(core->atomToNumberAtom(kTrueAtom), Atom{14});
    EXPECT_EQ(core->atomToNumberAtom(kFalseAtom), Atom{6});
    // The null atoms differ in their raw value, but each converts to the integer 0.
    for (Atom null : {Atom{1}, Atom{2}, Atom{3}})
        EXPECT_EQ(core->atomToNumberAtom(null), Atom{6});
    EXPECT_EQ(boxed(core->atomToNumberAtom(str("0.25"))), 0.25);
}

TEST_F(AtomConversionsTest, ToNumber)
{
    // Strings may be hexadecimal or have spaces around the number. An empty one gives 0, while
    // text that is no number gives NaN.
    EXPECT_EQ(core->atomToNumber(str("0x1A")), 26);
    EXPECT_EQ(core->atomToNumber(str("")), 0);
    EXPECT_TRUE(std::isnan(core->atomToNumber(str("abc"))));
    EXPECT_EQ(core->atomToNumber(str(" 12.5 ")), 12.5);
    // Undefined and null part ways here: the first is NaN, the second 0.
    EXPECT_TRUE(std::isnan(core->atomToNumber(kUndefinedAtom)));
    EXPECT_EQ(core->atomToNumber(kNullObjectAtom), 0);
    EXPECT_EQ(core->atomToNumber(kTrueAtom), 1);
    EXPECT_EQ(core->atomToNumber(integerToAtom(-7)), -7);
    // A namespace converts through its URI, so the text "12" gives 12.
    Namespace* ns = core->newNamespace(intern("12"), Namespace::kPublic, 0);
    EXPECT_EQ(core->atomToNumber(ns->toAtom()), 12);

    // An object converts through its number hint until a primitive comes.
    TestTraits type(kBuiltinObject);
    // The outer object's primitive value is the inner object, whose own value is the string "8".
    // The conversion must go on past the first answer: outer, inner, "8", then 8. The counters
    // below show that each object was asked exactly once.
    auto* inner = TestScriptObject::create(gc, &type, str("8"));
    auto* outer = TestScriptObject::create(gc, &type, inner->toAtom());
    EXPECT_EQ(core->atomToNumber(outer->toAtom()), 8);
    EXPECT_EQ(outer->numberHints, 1);
    EXPECT_EQ(inner->numberHints, 1);
}

TEST_F(AtomConversionsTest, ToInt32WrapsModuloTwoToThe32)
{
    struct Case {
        double value;
        int32_t expected;
    };
    // The fraction is dropped toward zero first, then the result is taken modulo 4294967296 and
    // read as signed. For instance 6442450944 leaves 2147483648, which reads as INT32_MIN, and
    // -2147483649 plus 4294967296 is 2147483647. NaN and the infinities give 0.
    const Case cases[] = {
        {2147483648.0, INT32_MIN},   {4294967296.0, 0},          {-2147483649.0, INT32_MAX},
        {2147483647.5, INT32_MAX},   {-0.5, 0},                  {-2147483648.0, INT32_MIN},
        {4294967295.0, -1},          {4294967297.0, 1},          {-4294967297.0, -1},
        {1e20, 1661992960},          {-1e20, -1661992960},       {kNaNValue, 0},
        {kInf, 0},                   {-kInf, 0},                 {-0.0, 0},
        {123.9, 123},                {-123.9, -123},             {6442450944.0, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doubleToInt32(c.value), c.expected) << c.value;

    EXPECT_EQ(core->atomToInt32(kTrueAtom), 1);
    EXPECT_EQ(core->atomToInt32(integerToAtom(-5)), -5);
    // 4294967303 is too large for an integer atom, so this takes the boxed path and wraps to 7.
    EXPECT_EQ(core->atomToInt32(core->doubleToAtom(4294967296.0 + 7)), 7);
    EXPECT_EQ(core->atomToInt32(str("0xFFFFFFFF")), -1);
    // ToUint32 is the same bits read unsigned.
    EXPECT_EQ(static_cast<uint32_t>(doubleToInt32(-1.0)), 4294967295u);
    EXPECT_EQ(static_cast<uint32_t>(doubleToInt32(4294967298.0)), 2u);
}

TEST_F(AtomConversionsTest, SaturatingConversion)
{
    // Out-of-range values stop at the nearest limit here instead of wrapping: 3e9 gives INT32_MAX,
    // where doubleToInt32 would give -1294967296. NaN still gives 0.
    EXPECT_EQ(saturatingDoubleToInt32(kNaNValue), 0);
    EXPECT_EQ(saturatingDoubleToInt32(3e9), INT32_MAX);
    EXPECT_EQ(saturatingDoubleToInt32(-3e9), INT32_MIN);
    // Dropping the fraction brings this value back to exactly INT32_MIN, so it is in range after
    // all.
    EXPECT_EQ(saturatingDoubleToInt32(-2147483648.9), INT32_MIN);
    EXPECT_EQ(saturatingDoubleToUint32(-1.0), 0u);
    EXPECT_EQ(saturatingDoubleToUint32(-0.5), 0u);
    EXPECT_EQ(saturatingDoubleToUint32(5e9), UINT32_MAX);
}

TEST_F(AtomConversionsTest, ToBoolean)
{
    TestTraits type(kBuiltinObject);
    struct Case {
        Atom atom;
        bool expected;
    };
    // Numbers are false when zero of either sign or NaN. Strings are judged by length alone, so
    // "0" is true, and a namespace is true even though the public one has empty text.
    const Case cases[] = {
        {integerToAtom(-1), true},
        {integerToAtom(0), false},
        {core->doubleToAtom(-0.0), false},
        {core->doubleToAtom(kNaNValue), false},
        {core->doubleToAtom(0.5), true},
        {str(""), false},
        {str("0"), true},
        {core->publicNamespace->toAtom(), true},
        {kUndefinedAtom, false},
        {kNullStringAtom, false},
        {kFalseAtom, false},
        {kTrueAtom, true},
        {TestScriptObject::create(gc, &type)->toAtom(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core->atomToBoolean(c.atom), c.expected) << std::hex << c.atom;
        // booleanAtom has to agree with atomToBoolean and answer one of the two boolean atoms.
        EXPECT_EQ(core->booleanAtom(c.atom), c.expected ? kTrueAtom : kFalseAtom);
    }
}

TEST_F(AtomConversionsTest, ToString)
{
    // Pointers are compared: booleans, null and undefined must answer the core's shared strings,
    // not new ones with equal text. Index 1 holds the text for true.
    EXPECT_EQ(core->atomToString(kTrueAtom), core->booleanStrings[1]);
    EXPECT_EQ(core->atomToString(kFalseAtom), core->booleanStrings[0]);
    EXPECT_EQ(core->atomToString(kNullNamespaceAtom), core->knull);
    EXPECT_EQ(core->atomToString(kUndefinedAtom), core->kundefined);
    EXPECT_EQ(text(core->doubleToAtom(1e21)), u"1e+21");
    EXPECT_EQ(text(core->doubleToAtom(0.1)), u"0.1");
    // The sign of negative zero does not show in its text, though the box keeps it.
    EXPECT_EQ(text(core->doubleToAtom(-0.0)), u"0");
    EXPECT_EQ(text(core->doubleToAtom(kNaNValue)), u"NaN");
    EXPECT_EQ(text(core->doubleToAtom(-kInf)), u"-Infinity");
    // This value is boxed while its negative below is an integer atom; both must print as plain
    // integers.
    EXPECT_EQ(text(core->doubleToAtom(268435456.0)), u"268435456");
    EXPECT_EQ(text(integerToAtom(-268435456)), u"-268435456");
    EXPECT_EQ(text(integerToAtom(0)), u"0");
    EXPECT_EQ(text(core->publicNamespace->toAtom()), u"");

    // INT32_MIN has no positive counterpart in 32 bits, so digits cannot be taken from a plain
    // negation of it.
    EXPECT_EQ(textOf(core->intToStringDirect(INT32_MIN)), u"-2147483648");
    EXPECT_EQ(textOf(core->intToStringDirect(0)), u"0");
    EXPECT_EQ(textOf(core->intToStringDirect(-7)), u"-7");
    EXPECT_FALSE(core->intToStringDirect(1234)->isInterned());

    // The number 42 and the string "42" must lead to one interned object, so that equal names can
    // be compared by pointer.
    String* interned = core->atomToInternedString(integerToAtom(42));
    EXPECT_TRUE(interned->isInterned());
    EXPECT_EQ(interned, core->atomToInternedString(str("42")));
}

TEST_F(AtomConversionsTest, TypeTests)
{
    TestTraits intType(kBuiltinInt), uintType(kBuiltinUint), numberType(kBuiltinNumber),
        objectType(kBuiltinObject), nullType(kBuiltinNull), stringType(kBuiltinString),
        voidType(kBuiltinVoid), base(kBuiltinNone), other(kBuiltinNone), qname(kBuiltinQName);
    // Lists base as its parent, so its objects pass as base, but base objects do not pass as
    // derived.
    TestTraits derived(kBuiltinNone, {&base});
    struct Case {
        Atom atom;
        const TraitsBase* type;
        bool expected;
    };
    const Atom object = TestScriptObject::create(gc, &derived)->toAtom();
    // An object without Traits: only Object takes it.
    const Atom untyped = TestScriptObject::create(gc, nullptr)->toAtom();
    const Atom ofBase = TestScriptObject::create(gc, &base)->toAtom();
    // Numbers are judged by value, not by representation: a boxed -0.0 is a uint, 4294967296.0 is
    // not. Null fails Object, String and class types but passes the null type, undefined passes
    // void, and a null type pointer accepts the objects and the null tried here.
    const Case cases[] = {
        {core->doubleToAtom(-0.0), &uintType, true},
        {core->doubleToAtom(4294967295.0), &uintType, true},
        {core->doubleToAtom(4294967296.0), &uintType, false},
        {core->doubleToAtom(-1.0), &uintType, false},
        {core->doubleToAtom(kNaNValue), &intType, false},
        {core->doubleToAtom(kNaNValue), &uintType, false},
        {core->doubleToAtom(2147483647.0), &intType, true},
        {core->doubleToAtom(2147483648.0), &intType, false},
        {core->doubleToAtom(0.5), &numberType, true},
        {integerToAtom(-1), &uintType, false},
        {integerToAtom(-1), &intType, true},
        {integerToAtom(-1), &objectType, true},
        {integerToAtom(1), &stringType, false},
        {kNullObjectAtom, &objectType, false},
        {kNullStringAtom, &nullType, true},
        {kNullObjectAtom, nullptr, true},
        {kUndefinedAtom, &voidType, true},
        {kUndefinedAtom, &objectType, false},
        {str("s"), &stringType, true},
        {str("s"), &objectType, true},
        {object, &base, true},
        {object, &derived, true},
        {object, &other, false},
        // Exact classes, a base against its derived class, and the values
        // that must not be taken for objects of a class.
        {ofBase, &base, true},
        {ofBase, &derived, false},
        {object, &objectType, true},
        {untyped, &objectType, true},
        {untyped, &base, false},
        {untyped, nullptr, true},
        {object, nullptr, true},
        {kNullObjectAtom, &derived, false},
        {kNullObjectAtom, &base, false},
        {kNullStringAtom, &stringType, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(atomIsOfType(cases[i].atom, cases[i].type), cases[i].expected) << "case " << i;

    const Atom name = TestScriptObject::create(gc, &qname)->toAtom();
    EXPECT_TRUE(atomIsBuiltinKind(name, kBuiltinQName));
    // The kind test looks at the class of an object, so null and string atoms fail even for the
    // kinds named after them, although atomIsOfType accepts a string atom as String.
    EXPECT_FALSE(atomIsBuiltinKind(kNullObjectAtom, kBuiltinNull));
    EXPECT_FALSE(atomIsBuiltinKind(str("x"), kBuiltinString));
    EXPECT_TRUE(atomIsBuiltinKind(object, kBuiltinNone));
    // The set is a mask with one bit per kind, so one call can ask for several kinds.
    EXPECT_TRUE(atomIsBuiltinKindIn(name, builtinTypeBit(kBuiltinXML) | builtinTypeBit(kBuiltinQName)));
    EXPECT_FALSE(atomIsBuiltinKindIn(name, builtinTypeBit(kBuiltinXML)));
    EXPECT_EQ(atomToQNameObject(name), atomToScriptObject(name));
    // An object of another class answers null, not a pointer to the wrong type.
    EXPECT_EQ(atomToQNameObject(object), nullptr);
}

TEST_F(AtomConversionsTest, StringCreators)
{
    // With false the bytes of each unit are swapped, so 0x4100 becomes 0x0041, the letter A.
    // Length -1 reads up to the zero unit, which is not part of the string; with true the units
    // are taken as they stand.
    const uint16_t swapped[] = {0x4100, 0x4200, 0xAC20, 0};
    EXPECT_EQ(textOf(core->newStringFromUtf16WithByteOrder(false, swapped, -1)), u"AB\u20AC");
    EXPECT_EQ(textOf(core->newStringFromUtf16WithByteOrder(true, swapped, 2)), u"\u4100\u4200");
    EXPECT_EQ(core->newStringFromUtf16WithByteOrder(false, swapped, 0), core->kEmptyString);

    // A copy larger than the stack bound goes through the alloca area.
    std::vector<uint16_t> many(3000, 0x6100);
    // The top of the alloca area must be back where it was after the call, or the temporary copy
    // would stay allocated.
    void* const topBefore = gc->allocaTop();
    String* long16 = core->newStringFromUtf16WithByteOrder(false, many.data(), 3000);
    EXPECT_EQ(long16->length(), 3000);
    // Each unit swaps from 0x6100 to 0x0061, so the text fits in 8 bits and is stored that way
    // despite its 16-bit source.
    EXPECT_TRUE(long16->is8Bit());
    EXPECT_EQ(gc->allocaTop(), topBefore);

    const uint8_t invalid[] = {'a', 0xFF, 'b'};
    // 0xFF never occurs in valid UTF-8. With true the whole string is refused with null; with
    // false the byte still counts as one character, giving length 3.
    EXPECT_EQ(core->newStringFromUtf8(invalid, 3, true), nullptr);
    EXPECT_EQ(core->newStringFromUtf8(invalid, 3, false)->length(), 3);
    EXPECT_EQ(core->newStringFromUtf8CString(nullptr), core->kEmptyString);
    EXPECT_EQ(textOf(core->newStringFromUtf8CString("\xC3\xA9t\xC3\xA9")), u"\u00E9t\u00E9");

    static const char kConstant[] = "constant text";
    String* constant = core->newStringFromConstantCString(kConstant);
    EXPECT_TRUE(constant->isStatic());
    // The string points at the caller's characters without copying them, so they must outlive it;
    // the array is static for that reason.
    EXPECT_EQ(constant->chars8(), reinterpret_cast<const uint8_t*>(kConstant));
    EXPECT_FALSE(core->newStringLatin1(kConstant, 4)->isStatic());
}

}  // namespace
}  // namespace tolvane
