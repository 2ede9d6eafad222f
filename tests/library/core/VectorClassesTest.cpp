// The Vector classes of the block on a started core: the class objects are
// the native ones, construction sets the length before fixing the vector,
// castToThisType coerces to each specialisation's own type, and newThisType
// keeps the element type.
#include "tests/library/core/TextClassesTest.h"

#include "library/core/CoreBodies.h"

#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

namespace tolvane {
namespace {

namespace B = aot::builtin;

class VectorClassesTest : public TextClassesTest {
protected:
    Atom newVector(uint32_t classIndex, std::initializer_list<Atom> args = {})
    {
        return construct(builtinClass(classIndex)->toAtom(), args);
    }
    VectorBaseObject* vectorOf(Atom value) { return dynamic_cast<VectorBaseObject*>(atomToObject(value)); }
    // Vector.<cls> through the generic class of the block.
    Atom applied(Atom type)
    {
        Atom argv[] = {type};
        return builtinClass(B::Vector::kClassIndex)->applyTypeArgs(1, argv);
    }
};

TEST_F(VectorClassesTest, TheClassObjectsAreTheNativeOnes)
{
    EXPECT_NE(dynamic_cast<VectorClass*>(builtinClass(B::Vector::kClassIndex)), nullptr);
    EXPECT_NE(dynamic_cast<ObjectVectorClass*>(builtinClass(B::Vector_object::kClassIndex)), nullptr);
    EXPECT_NE(dynamic_cast<IntVectorClass*>(builtinClass(B::Vector_int::kClassIndex)), nullptr);
    EXPECT_NE(dynamic_cast<UIntVectorClass*>(builtinClass(B::Vector_uint::kClassIndex)), nullptr);
    EXPECT_NE(dynamic_cast<DoubleVectorClass*>(builtinClass(B::Vector_double::kClassIndex)), nullptr);
    EXPECT_EQ(global("Vector", "__AS3__.vec"), builtinClass(B::Vector::kClassIndex)->toAtom());
    EXPECT_EQ(applied(global("int")), builtinClass(B::Vector_int::kClassIndex)->toAtom());
    EXPECT_EQ(applied(global("Number")), builtinClass(B::Vector_double::kClassIndex)->toAtom());
    EXPECT_EQ(applied(kNullObjectAtom), builtinClass(B::Vector_object::kClassIndex)->toAtom());
    // The generic class makes no instances of its own.
    expectError([&] { newVector(B::Vector::kClassIndex); }, "TypeError", 1007);
}

TEST_F(VectorClassesTest, ConstructionSetsTheLengthThenFixes)
{
    for (uint32_t classIndex : {B::Vector_object::kClassIndex, B::Vector_int::kClassIndex,
                                B::Vector_uint::kClassIndex, B::Vector_double::kClassIndex}) {
        const Atom fixed = newVector(classIndex, {integerToAtom(5), kTrueAtom});
        EXPECT_EQ(numberOf(get(fixed, "length")), 5.0) << classIndex;
        EXPECT_EQ(get(fixed, "fixed"), kTrueAtom) << classIndex;
        expectError([&] { callAs3(fixed, "push", {integerToAtom(1)}); }, "RangeError", 1126);
        const Atom plain = newVector(classIndex);
        EXPECT_EQ(numberOf(get(plain, "length")), 0.0);
        EXPECT_EQ(get(plain, "fixed"), kFalseAtom);
        EXPECT_EQ(numberOf(callAs3(plain, "push", {integerToAtom(7), integerToAtom(8)})), 2.0);
    }
    const Atom numbers = newVector(B::Vector_double::kClassIndex, {integerToAtom(3), kTrueAtom});
    EXPECT_EQ(numberOf(get(numbers, "length")), 3.0);
    // A length past the capacity raises from the native setter.
    expectError([&] { newVector(B::Vector_int::kClassIndex, {number(2147483647.0)}); }, "RangeError", 1125);
}

TEST_F(VectorClassesTest, CastToThisTypeCoercesToTheSpecialisation)
{
    auto* ints = static_cast<IntVectorClass*>(builtinClass(B::Vector_int::kClassIndex));
    MethodEnv* env = B::directCallEnv(B::Vector_int::staticMethod::castToThisType);
    const Atom intVector = newVector(B::Vector_int::kClassIndex, {integerToAtom(2)});
    const Atom uintVector = newVector(B::Vector_uint::kClassIndex, {integerToAtom(2)});
    EXPECT_EQ(B::Vector_int::castToThisType(ints, intVector, env)->toAtom(), intVector);
    EXPECT_EQ(B::Vector_int::castToThisType(ints, kNullObjectAtom, env), nullptr);
    EXPECT_EQ(B::Vector_int::castToThisType(ints, kUndefinedAtom, env), nullptr);
    expectError([&] { B::Vector_int::castToThisType(ints, uintVector, env); }, "TypeError", 1034);
    expectError([&] { B::Vector_int::castToThisType(ints, integerToAtom(3), env); }, "TypeError", 1034);
}

TEST_F(VectorClassesTest, NewThisTypeKeepsTheElementType)
{
    const Atom strings = construct(applied(global("String")), {integerToAtom(1)});
    auto* source = dynamic_cast<ObjectVectorObject*>(atomToObject(strings));
    ASSERT_NE(source, nullptr);
    ObjectVectorObject* made =
        B::Vector_object::newThisType(source, 4, B::directCallEnv(B::Vector_object::method::newThisType));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->vtable, source->vtable);
    EXPECT_EQ(made->get_type(), global("String"));
    EXPECT_EQ(made->get_length(), 4u);
    EXPECT_FALSE(made->get_fixed());

    auto* doubles = static_cast<DoubleVectorClass*>(builtinClass(B::Vector_double::kClassIndex));
    DoubleVectorObject* fresh =
        B::Vector_double::newThisType(doubles, 3, B::directCallEnv(B::Vector_double::staticMethod::newThisType));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->get_length(), 3u);
    EXPECT_EQ(numberOf(get(fresh->toAtom(), "0")), 0.0);
}

}  // namespace
}  // namespace tolvane
