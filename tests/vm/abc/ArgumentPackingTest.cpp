// Type-coded argument lists of compiled callers: decoding the codes of a
// type word and a type string, and converting the values into Atoms or into
// a callee's invocation area.
#include "tests/vm/abc/CompiledMethodTest.h"

#include "vm/abc/ArgumentPacking.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cmath>

namespace tolvane {
namespace {

// Wraps the packing functions, which take a va_list, in variadic helpers so that a test can pass
// plain values. The compiler doesn't check the values against the type codes: int, uint and
// Boolean go in as int32_t, Number as double, and a String as its pointer. A value of another
// width would make the decoder misread it and those after it.
class ArgumentPackingTest : public CompiledMethodTest {
protected:
    // f(a:int, b:String, c:Boolean)
    MethodEnv* loadCallee()
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec f;
        f.paramTypes = {b.qname("", "int"), b.qname("", "String"), b.qname("", "Boolean")};
        return loadMethod(b, f);
    }

    static void atomsOf(Atom* atoms, uint32_t word, MethodEnv* env, ...)
    {
        va_list args;
        va_start(args, env);
        coerceNativeArgs(atoms, word, env, args);
        va_end(args);
    }
    static void atomsOfString(Atom* atoms, const uint8_t* text, MethodEnv* env, ...)
    {
        va_list args;
        va_start(args, env);
        coerceNativeArgsFromString(atoms, text, env, args);
        va_end(args);
    }
    static void appendTo(ArrayObject* array, uint32_t word, MethodEnv* env, ...)
    {
        va_list args;
        va_start(args, env);
        appendNativeArgs(array->dense(), word, env, args);
        va_end(args);
        // The append works on the dense part alone, so the array's length is set from the new
        // dense count afterwards. The length of 10 checked by the append test depends on this
        // step.
        array->setDenseLength(array->denseCount());
    }
    static void appendToFromString(ArrayObject* array, const uint8_t* text, MethodEnv* env, ...)
    {
        va_list args;
        va_start(args, env);
        appendNativeArgsFromString(array->dense(), text, env, args);
        va_end(args);
        array->setDenseLength(array->denseCount());
    }
    // The area needs a word for the receiver, one for each declared parameter and one for each
    // extra value. The count handed back leaves the receiver out.
    static int32_t pack(uint64_t* area, uint32_t word, MethodEnv* env, ...)
    {
        va_list args;
        va_start(args, env);
        int32_t count = packTypedArgsForCall(area, word, env, args);
        va_end(args);
        return count;
    }
};

TEST_F(ArgumentPackingTest, TypeWordValuesBecomeAtoms)
{
    MethodEnv* env = loadCallee();
    String* s = intern("s");
    Atom atoms[7] = {};
    // *, int, uint, Number, Boolean, String, Object
    const uint32_t word = 0xA7869510u;
    // Codes are read from the highest four bits down: A is *, 7 int, 8 uint, 6 Number, 9 Boolean,
    // 5 String, 1 Object, and 0 ends the list. The uint travels as an int32_t with the bits
    // 0x80000000 and must come back as 2147483648, not as a negative number.
    atomsOf(atoms, word, env, kUndefinedAtom, int32_t{-4}, int32_t(0x80000000u), 0.5, int32_t{1}, s,
            kNullObjectAtom);
    EXPECT_EQ(atoms[0], kUndefinedAtom);
    EXPECT_EQ(atoms[1], integerToAtom(-4));
    EXPECT_EQ(core->atomToNumber(atoms[2]), 2147483648.0) << "uint past the integer Atoms";
    ASSERT_TRUE(isDoubleAtom(atoms[3]));
    EXPECT_EQ(core->atomToNumber(atoms[3]), 0.5);
    EXPECT_EQ(atoms[4], kTrueAtom);
    EXPECT_EQ(atoms[5], s->toAtom());
    EXPECT_EQ(atoms[6], kNullObjectAtom);
    EXPECT_EQ(invocationAreaSize(word, env), 7 * 8u);
    EXPECT_EQ(invocationAreaSize(0x12345678u, env), 8 * 8u) << "eight codes fill the word";
}

TEST_F(ArgumentPackingTest, TypeStringValuesBecomeAtoms)
{
    MethodEnv* env = loadCallee();
    Atom atoms[3] = {};
    // int, Number, Boolean, end
    const uint8_t text[] = {0x76, 0x90};
    // Each byte holds two codes, high half first: 0x76 is int then Number, 0x90 is Boolean then
    // the end. The -0.0 has to stay a double Atom, as an integer 0 would lose its sign.
    atomsOfString(atoms, text, env, int32_t{3}, -0.0, int32_t{0});
    EXPECT_EQ(atoms[0], integerToAtom(3));
    ASSERT_TRUE(isDoubleAtom(atoms[1]));
    EXPECT_TRUE(std::signbit(core->atomToNumber(atoms[1])));
    EXPECT_EQ(atoms[2], kFalseAtom);
}

TEST_F(ArgumentPackingTest, AppendedValuesGrowAnArraysDensePart)
{
    MethodEnv* env = loadCallee();
    ArrayObject* array = ArrayClass::of(toplevel)->newArray(0);
    // Eight codes: more than the first buffer holds.
    appendTo(array, 0x77777777u, env, 0, 1, 2, 3, 4, 5, 6, 7);
    const uint8_t text[] = {0x69, 0x00};
    // The second append must go on at index 8 behind the eight ints: 0x69 adds a Number and a
    // Boolean, and the following zero byte ends the string.
    appendToFromString(array, text, env, 0.5, int32_t{1});
    ASSERT_EQ(array->getLength(), 10u);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(array->getUintProperty(static_cast<uint32_t>(i)), integerToAtom(i));
    EXPECT_EQ(core->atomToNumber(array->getUintProperty(8)), 0.5);
    EXPECT_EQ(array->getUintProperty(9), kTrueAtom);
}

TEST_F(ArgumentPackingTest, ValuesTakeTheCalleesDeclaredTypes)
{
    MethodEnv* env = loadCallee();
    ScriptObject* receiver = scriptEnv->initGlobalObject();
    // Five words: the receiver, the three declared parameters and one extra value.
    uint64_t area[5] = {};
    // receiver Object; a from Number; b from int; c from String; one extra uint.
    const uint32_t word = 0x16758000u;
    EXPECT_EQ(pack(area, word, env, receiver->toAtom(), -2.75, int32_t{12}, latin1(""), int32_t{-1}), 4);
    EXPECT_EQ(slotPointer<void>(area[0]), static_cast<void*>(receiver)) << "the receiver in its declared form";
    EXPECT_EQ(slotInt(area[1]), -2);
    EXPECT_EQ(text(slotPointer<String>(area[2])), "12");
    EXPECT_EQ(slotAtom(area[4]) & kAtomTagMask, kDoubleType);
    EXPECT_EQ(area[3], 0u) << "the empty String is false";
    EXPECT_EQ(core->atomToNumber(slotAtom(area[4])), 4294967295.0) << "past the declared ones: an Atom";

    // A receiver not of the declaring type fails its coercion.
    auto error = catchError([&] { pack(area, 0x10000000u, env, newObject()->toAtom()); });
    // The word names a receiver and no arguments, so the error comes from the receiver itself.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1034);
}

}  // namespace
}  // namespace tolvane
