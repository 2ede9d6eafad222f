// The Atom conversions of the native-call path: coerceToBuiltinFast over
// every builtin code and Atom kind, and the Atom box.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AtomBox.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Namespace.h"

#include <cmath>

namespace tolvane {
namespace {

class NativeConversionsTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        // Objects convert through Object's prototype: valueOf gives 7 and
        // toString "seven".
        TestFunction* valueOf = newFunction();
        valueOf->result = integerToAtom(7);
        TestFunction* toString = newFunction();
        toString->result = key("seven");
        objectClass->prototypePtr()->setAtomProperty(key("valueOf"), valueOf->toAtom());
        objectClass->prototypePtr()->setAtomProperty(key("toString"), toString->toAtom());
    }

    // One value of every kind: null, object, string, namespace, undefined,
    // boolean, integer and number, plus the edge values of the conversions.
    std::vector<Atom> samples()
    {
        return {kNullObjectAtom,
                kNullStringAtom,
                newObject()->toAtom(),
                key("7"),
                key(""),
                core->publicNamespace->toAtom(),
                kUndefinedAtom,
                kTrueAtom,
                kFalseAtom,
                integerToAtom(0),
                integerToAtom(-3),
                core->doubleToAtom(268435456.0),
                core->doubleToAtom(-0.0),
                core->kNaN,
                core->doubleToAtom(2.5)};
    }
    Traits* typeOf(BuiltinType code) { return code == kBuiltinAny ? nullptr : builtinType(code); }
};

TEST_F(NativeConversionsTest, CoerceToBuiltinFastFollowsTheTableOfEveryCode)
{
    for (int32_t c = kBuiltinAny; c <= kBuiltinNone; ++c) {
        const auto code = static_cast<BuiltinType>(c);
        // Codes 1 to 25 have builtin Traits; 26 stands for a content class.
        Traits* type = code == kBuiltinNone ? builtinInstance(Toplevel::kRangeErrorClassIndex) : typeOf(code);
        if (type)
            type->checkOverridesInHierarchy(toplevel);
        for (const Atom value : samples()) {
            std::optional<Atom> fast;
            auto error = catchError([&] { fast = coerceToBuiltinFast(core, value, type, toplevel); });
            const std::string what = "code " + std::to_string(c) + " value " + text(core->formatAtom(value));
            switch (code) {
            case kBuiltinAny:
                EXPECT_EQ(fast, value) << what;
                break;
            case kBuiltinBoolean:
                ASSERT_TRUE(fast) << what;
                EXPECT_EQ(*fast, core->booleanAtom(value)) << what;
                break;
            case kBuiltinInt:
                ASSERT_TRUE(fast) << what;
                EXPECT_EQ(core->atomToNumber(*fast), core->atomToInt32(value)) << what;
                if (isIntegerAtom(value)) {
                    EXPECT_EQ(*fast, value) << what;
                }
                break;
            case kBuiltinUint:
                ASSERT_TRUE(fast) << what;
                EXPECT_EQ(core->atomToNumber(*fast), static_cast<uint32_t>(core->atomToInt32(value))) << what;
                break;
            case kBuiltinNumber: {
                ASSERT_TRUE(fast) << what;
                const double expected = core->atomToNumber(value);
                const double got = core->atomToNumber(*fast);
                EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected))) << what;
                if (isDoubleAtom(value) || isIntegerAtom(value)) {
                    EXPECT_EQ(*fast, value) << what;
                }
                break;
            }
            case kBuiltinObject:
                EXPECT_EQ(fast, value == kUndefinedAtom ? kNullObjectAtom : value) << what;
                break;
            default: {
                // The Atom passes when its kind fits the code; otherwise the
                // answer is that of the full coercion.
                std::optional<Atom> full;
                auto fullError = catchError([&] { full = toplevel->coerce(value, type); });
                const bool admissible = (atomIsNull(value) && code == kBuiltinNull)
                                        || (isStringAtom(value) && !atomIsNull(value) && code == kBuiltinString)
                                        || (isNamespaceAtom(value) && !atomIsNull(value) && code == kBuiltinNamespace)
                                        || (value == kUndefinedAtom && code == kBuiltinVoid);
                if (admissible) {
                    EXPECT_EQ(fast, value) << what;
                } else if (fullError) {
                    ASSERT_TRUE(error) << what;
                    EXPECT_EQ(error->id, fullError->id) << what;
                } else {
                    ASSERT_FALSE(error) << what << ": " << error->message;
                    ASSERT_TRUE(fast && full) << what;
                    EXPECT_EQ(core->strictEquals(*fast, *full), kTrueAtom) << what;
                }
            }
            }
        }
    }
}

TEST_F(NativeConversionsTest, CoerceToBuiltinFastBoxesWhatLeavesTheIntegerRange)
{
    const Atom big = coerceToBuiltinFast(core, integerToAtom(-1), builtinType(kBuiltinUint), toplevel);
    ASSERT_TRUE(isDoubleAtom(big));
    EXPECT_EQ(core->atomToNumber(big), 4294967295.0);
    const Atom twoTo28 = core->doubleToAtom(268435456.0);
    EXPECT_TRUE(isDoubleAtom(coerceToBuiltinFast(core, twoTo28, builtinType(kBuiltinInt), toplevel)));
    EXPECT_EQ(coerceToBuiltinFast(core, key("12"), builtinType(kBuiltinInt), toplevel), integerToAtom(12));
    EXPECT_EQ(coerceToBuiltinFast(core, key(""), builtinType(kBuiltinBoolean), toplevel), kFalseAtom);
    EXPECT_EQ(coerceToBuiltinFast(core, core->kNaN, builtinType(kBuiltinBoolean), toplevel), kFalseAtom);
}

// ---- The Atom box

TEST_F(NativeConversionsTest, BoxSetFromALargeIntHoldsADouble)
{
    AtomBox box;
    box.setNative(0x10000000, builtinType(kBuiltinInt));
    EXPECT_TRUE(box.holdsBoxedDouble());
    EXPECT_EQ(box.boxedDouble(), 268435456.0);
    const Atom object = box.toNative(toplevel, builtinType(kBuiltinObject));
    ASSERT_TRUE(isDoubleAtom(object));
    EXPECT_FALSE(box.holdsBoxedDouble()) << "the double moved to the heap";
    EXPECT_EQ(box.atom(), object);
    EXPECT_EQ(core->atomToNumber(object), 268435456.0);

    box.setNative(0x0FFFFFFF, builtinType(kBuiltinInt));
    EXPECT_FALSE(box.holdsBoxedDouble());
    EXPECT_EQ(box.atom(), integerToAtom(0x0FFFFFFF));
    box.setNative(0x80000000u, builtinType(kBuiltinInt));
    EXPECT_EQ(box.boxedDouble(), -2147483648.0);
    EXPECT_EQ(box.toNative(toplevel, builtinType(kBuiltinInt)), 0x80000000u);
    box.setNative(0x80000000u, builtinType(kBuiltinUint));
    EXPECT_EQ(box.boxedDouble(), 2147483648.0);
    EXPECT_EQ(box.toNative(toplevel, builtinType(kBuiltinUint)), 0x80000000u);
    box.setNative(3, builtinType(kBuiltinUint));
    EXPECT_EQ(box.atom(), integerToAtom(3));
}

TEST_F(NativeConversionsTest, TheIntegerRangeDecidesBetweenAtomAndBox)
{
    AtomBox box;
    box.setNative(0xF0000000u, builtinType(kBuiltinInt));  // -2^28 fits
    EXPECT_EQ(box.atom(), integerToAtom(kMinIntegerAtom));
    box.setNative(0xEFFFFFFFu, builtinType(kBuiltinInt));  // -2^28 - 1 does not
    ASSERT_TRUE(box.holdsBoxedDouble());
    const Atom any = box.toNative(toplevel, nullptr);
    ASSERT_TRUE(isDoubleAtom(any));
    EXPECT_NE(atomPointer(any), static_cast<const void*>(&box)) << "a heap double, not the box";
    EXPECT_EQ(core->atomToNumber(any), -268435457.0);
}

TEST_F(NativeConversionsTest, SetNativeByDeclaredType)
{
    ScriptObject* object = newObject();
    String* string = core->newStringFromUtf8CString("s");
    Namespace* ns = core->publicNamespace;
    const auto word = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    const struct {
        uintptr_t value;
        BuiltinType code;
        Atom atom;
    } cases[] = {
        {integerToAtom(9), kBuiltinAny, integerToAtom(9)},
        {2, kBuiltinBoolean, kTrueAtom},
        {0, kBuiltinBoolean, kFalseAtom},
        {word(ns), kBuiltinNamespace, ns->toAtom()},
        {0, kBuiltinNamespace, kNullNamespaceAtom},
        {word(string), kBuiltinString, string->toAtom()},
        {0, kBuiltinString, kNullStringAtom},
        {word(object), kBuiltinObject, object->toAtom()},
        {key("tagged"), kBuiltinObject, key("tagged")},
        {0, kBuiltinObject, kNullObjectAtom},
        {0, kBuiltinVoid, kUndefinedAtom},
        {word(object), kBuiltinArray, object->toAtom()},
        {0, kBuiltinArray, kNullObjectAtom},
    };
    for (const auto& c : cases) {
        AtomBox box;
        box.setNative(c.value, c.code == kBuiltinAny ? nullptr : builtinType(c.code));
        EXPECT_EQ(box.atom(), c.atom) << "code " << c.code;
    }
}

TEST_F(NativeConversionsTest, ToNativeByDeclaredType)
{
    ScriptObject* object = newObject();
    auto native = [&](Atom atom, Traits* type) {
        AtomBox box;
        box.setNative(atom, nullptr);
        return box.toNative(toplevel, type);
    };
    EXPECT_EQ(native(key("x"), builtinType(kBuiltinBoolean)), 1u);
    EXPECT_EQ(native(key(""), builtinType(kBuiltinBoolean)), 0u);
    EXPECT_EQ(native(core->doubleToAtom(-1.5), builtinType(kBuiltinInt)), 0xFFFFFFFFu);
    EXPECT_EQ(native(key("5"), builtinType(kBuiltinUint)), 5u);
    EXPECT_EQ(native(kUndefinedAtom, builtinType(kBuiltinString)), 0u);
    EXPECT_EQ(text(reinterpret_cast<String*>(native(integerToAtom(4), builtinType(kBuiltinString)))), "4");
    EXPECT_EQ(native(kUndefinedAtom, builtinType(kBuiltinObject)), kNullObjectAtom);
    EXPECT_EQ(native(object->toAtom(), builtinType(kBuiltinObject)), object->toAtom());
    EXPECT_EQ(native(core->publicNamespace->toAtom(), builtinType(kBuiltinNamespace)),
              reinterpret_cast<uintptr_t>(core->publicNamespace));
    EXPECT_EQ(native(kNullNamespaceAtom, builtinType(kBuiltinNamespace)), 0u);
    EXPECT_EQ(native(kUndefinedAtom, builtinType(kBuiltinNamespace)), 0u);
    auto notNamespace = catchError([&] { native(key("not a namespace"), builtinType(kBuiltinNamespace)); });
    ASSERT_TRUE(notNamespace);
    EXPECT_EQ(notNamespace->id, 1034);
    ScriptObject* error = newInstance(newClass(builtinPool, Toplevel::kRangeErrorClassIndex));
    Traits* rangeError = builtinInstance(Toplevel::kRangeErrorClassIndex);
    EXPECT_EQ(native(error->toAtom(), rangeError), reinterpret_cast<uintptr_t>(error)) << "the object's pointer";
    EXPECT_EQ(native(kNullObjectAtom, rangeError), 0u);
    auto wrongType = catchError([&] { native(object->toAtom(), rangeError); });
    ASSERT_TRUE(wrongType);
    EXPECT_EQ(wrongType->id, 1034);
}

TEST_F(NativeConversionsTest, ABoxHeldDoubleThatLeavesTheBoxStopsDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is a debug-build assertion";
#else
    AtomBox box;
    box.setNative(0x7FFFFFFF, builtinType(kBuiltinInt));
    ASSERT_TRUE(box.holdsBoxedDouble());
    EXPECT_DEATH(box.atom(), "leaves it only through toNative");
#endif
}

}  // namespace
}  // namespace tolvane
