// The Vector classes of the block on a started core: the class objects are
// the native ones, construction sets the length before fixing the vector,
// castToThisType coerces to each specialisation's own type, newThisType
// keeps the element type; the AS3 methods: join and toLocaleString texts,
// the clamp table, slice/splice/indexOf/lastIndexOf cases, shift on empty
// vectors, concat with and without fix 504525, sort; the prototype
// functions: argument defaults, the element-typed search value, receivers of
// another type, push by name, distinct and non-enumerable functions per
// class; map's answers converted to the element type; reversal of each
// element width.
#include "tests/library/core/TextClassesTest.h"

#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <cmath>
#include <limits>

namespace tolvane {
namespace {

namespace B = aot::builtin;

// Builds vectors of the int, uint, double and object specialisations through script-level
// construction and AS3 push, then checks the AS3 methods, the prototype functions and some
// compiled bodies and VTables against literal results. Contents are mostly compared as the text of
// join, so many tests depend on join and push working. Class indices select the specialisation,
// and applied reaches one from its element type instead. Tests that need a C++ callback share the
// single behaviour slot of CallbackFunction, so one behaviour is active at a time.
class VectorClassesTest : public TextClassesTest {
protected:
    // The arguments are the constructor's own: the length, then whether the vector is fixed. None
    // gives an empty, growable vector.
    Atom newVector(uint32_t classIndex, std::initializer_list<Atom> args = {})
    {
        return construct(builtinClass(classIndex)->toAtom(), args);
    }
    // The atom must hold an object, because it is unwrapped before the cast. An object that is no
    // vector gives null.
    VectorBaseObject* vectorOf(Atom value) { return dynamic_cast<VectorBaseObject*>(atomToObject(value)); }
    // A vector of classIndex holding the values, pushed in order.
    Atom vectorOf(uint32_t classIndex, std::initializer_list<Atom> values)
    {
        const Atom v = newVector(classIndex);
        // Values go in one at a time through push, so each is converted to the element type: 7
        // pushed to a double vector is stored as 7.0. The number of values becomes the length.
        for (Atom value : values)
            callAs3(v, "push", {value});
        return v;
    }
    Atom ints(std::initializer_list<int32_t> values)
    {
        const Atom v = newVector(B::Vector_int::kClassIndex);
        for (int32_t value : values)
            callAs3(v, "push", {integerToAtom(value)});
        return v;
    }
    // Uses the default separator "," and shows null and undefined elements by name, so the text
    // tells them apart from empty strings.
    std::string joined(Atom vector) { return text(callAs3(vector, "join")); }
    // Vector.<cls> through the generic class of the block.
    Atom applied(Atom type)
    {
        // The array holds type arguments only. There is no slot for this at the front, unlike the
        // arrays given to call and construct.
        Atom argv[] = {type};
        return builtinClass(B::Vector::kClassIndex)->applyTypeArgs(1, argv);
    }
};

TEST_F(VectorClassesTest, TheClassObjectsAreTheNativeOnes)
{
    // A class object of another C++ type makes the cast null. Later tests use static_cast on these
    // same class objects and depend on what is checked here.
    EXPECT_NE(dynamic_cast<VectorClass*>(builtinClass(B::Vector::kClassIndex)), nullptr);
    EXPECT_NE(dynamic_cast<ObjectVectorClass*>(builtinClass(B::Vector_object::kClassIndex)), nullptr);
    EXPECT_NE(dynamic_cast<IntVectorClass*>(builtinClass(B::Vector_int::kClassIndex)), nullptr);
    EXPECT_NE(dynamic_cast<UIntVectorClass*>(builtinClass(B::Vector_uint::kClassIndex)), nullptr);
    EXPECT_NE(dynamic_cast<DoubleVectorClass*>(builtinClass(B::Vector_double::kClassIndex)), nullptr);
    EXPECT_EQ(global("Vector", "__AS3__.vec"), builtinClass(B::Vector::kClassIndex)->toAtom());
    // Applying a numeric type must give the existing specialisation itself, compared by identity,
    // not a new class with equal behaviour.
    EXPECT_EQ(applied(global("int")), builtinClass(B::Vector_int::kClassIndex)->toAtom());
    EXPECT_EQ(applied(global("Number")), builtinClass(B::Vector_double::kClassIndex)->toAtom());
    // Null as the type argument selects the object vector, whose elements are untyped.
    EXPECT_EQ(applied(kNullObjectAtom), builtinClass(B::Vector_object::kClassIndex)->toAtom());
    // The generic class makes no instances of its own.
    expectError([&] { newVector(B::Vector::kClassIndex); }, "TypeError", 1007);
}

TEST_F(VectorClassesTest, ConstructionSetsTheLengthThenFixes)
{
    for (uint32_t classIndex : {B::Vector_object::kClassIndex, B::Vector_int::kClassIndex,
                                B::Vector_uint::kClassIndex, B::Vector_double::kClassIndex}) {
        // The order inside the constructor matters: a vector that is already fixed refuses a
        // change of length, so fixing first would raise 1126 instead of giving five elements.
        const Atom fixed = newVector(classIndex, {integerToAtom(5), kTrueAtom});
        EXPECT_EQ(numberOf(get(fixed, "length")), 5.0) << classIndex;
        EXPECT_EQ(get(fixed, "fixed"), kTrueAtom) << classIndex;
        expectError([&] { callAs3(fixed, "push", {integerToAtom(1)}); }, "RangeError", 1126);
        const Atom plain = newVector(classIndex);
        EXPECT_EQ(numberOf(get(plain, "length")), 0.0);
        EXPECT_EQ(get(plain, "fixed"), kFalseAtom);
        // push takes several values in one call and answers the new length, here 2.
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
    // The compiled body takes its environment as the last argument, and it has to belong to the
    // very method that is called.
    MethodEnv* env = B::directCallEnv(B::Vector_int::staticMethod::castToThisType);
    const Atom intVector = newVector(B::Vector_int::kClassIndex, {integerToAtom(2)});
    const Atom uintVector = newVector(B::Vector_uint::kClassIndex, {integerToAtom(2)});
    // A vector of the right type comes back as the same object, without a copy.
    EXPECT_EQ(B::Vector_int::castToThisType(ints, intVector, env)->toAtom(), intVector);
    // Null and undefined both pass the cast as null and raise nothing.
    EXPECT_EQ(B::Vector_int::castToThisType(ints, kNullObjectAtom, env), nullptr);
    EXPECT_EQ(B::Vector_int::castToThisType(ints, kUndefinedAtom, env), nullptr);
    // Being a vector is not enough: a uint vector is refused although its elements are also 32
    // bits wide.
    expectError([&] { B::Vector_int::castToThisType(ints, uintVector, env); }, "TypeError", 1034);
    expectError([&] { B::Vector_int::castToThisType(ints, integerToAtom(3), env); }, "TypeError", 1034);
}

TEST_F(VectorClassesTest, NewThisTypeKeepsTheElementType)
{
    // The source has length 1 while 4 is requested below, so a result that copied the source's
    // length would be noticed.
    const Atom strings = construct(applied(global("String")), {integerToAtom(1)});
    auto* source = dynamic_cast<ObjectVectorObject*>(atomToObject(strings));
    ASSERT_NE(source, nullptr);
    // The object vector's version is an instance method, because the element type is known only
    // from the source vector. The double version below is static and receives the class object.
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
    // Reads element 0 by its name; new double elements start at 0, not NaN.
    EXPECT_EQ(numberOf(get(fresh->toAtom(), "0")), 0.0);
}

TEST_F(VectorClassesTest, JoinAndToLocaleStringTexts)
{
    const Atom v = ints({1, 2, 3});
    EXPECT_EQ(joined(v), "1,2,3");
    EXPECT_EQ(text(callAs3(v, "join", {str("")})), "123");
    // The AS3 join turns a null separator into the text "null". The prototype function treats null
    // as a missing separator, which is checked in a later test.
    EXPECT_EQ(text(callAs3(v, "join", {kNullObjectAtom})), "1null2null3");
    EXPECT_EQ(text(callAs3(v, "toString")), "1,2,3");
    const Atom empty = ints({});
    EXPECT_EQ(joined(empty), "");
    EXPECT_EQ(text(callAs3(empty, "toLocaleString")), "");
    // The two methods differ on empty elements: join writes "null" and "undefined", while
    // toLocaleString leaves them blank and keeps the commas.
    const Atom any = vectorOf(B::Vector_object::kClassIndex, {kNullObjectAtom, kUndefinedAtom, integerToAtom(1)});
    EXPECT_EQ(joined(any), "null,undefined,1");
    EXPECT_EQ(text(callAs3(any, "toLocaleString")), ",,1");
}

TEST_F(VectorClassesTest, ClampTable)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A negative value is added to the length before the fraction is cut: -1.5 + 5 = 3.5 gives 3,
    // whereas cutting first would give 4. Results below 0 become 0 and those above the length
    // become the length. The last row needs the whole uint32 range, so an intermediate int32 would
    // break it.
    const struct {
        double value;
        uint32_t length;
        uint32_t expected;
    } cases[] = {{-0.0, 5, 0}, {-kInf, 5, 0}, {kInf, 5, 5}, {2.9, 5, 2}, {-1.5, 5, 3}, {-6, 5, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 5, 0}, {7, 5, 5}, {4294967295.0, 4294967295u, 4294967295u}};
    // An empty receiver is enough, as the length to clamp against is passed as an argument.
    auto* v = static_cast<IntVectorObject*>(atomToObject(ints({})));
    MethodEnv* env = B::directCallEnv(B::Vector_int::method::clamp);
    for (const auto& c : cases)
        EXPECT_EQ(B::Vector_int::clamp(v, c.value, c.length, env), c.expected) << c.value << " " << c.length;
}

TEST_F(VectorClassesTest, SliceSpliceAndSearches)
{
    const Atom four = ints({1, 2, 3, 4});
    EXPECT_EQ(joined(callAs3(four, "slice", {integerToAtom(-2)})), "3,4");
    // An end before the start gives an empty vector and no error; the bounds are not swapped.
    EXPECT_EQ(joined(callAs3(four, "slice", {integerToAtom(3), integerToAtom(1)})), "");
    EXPECT_EQ(joined(callAs3(four, "slice", {number(std::numeric_limits<double>::quiet_NaN())})), "1,2,3,4");

    // Each row starts from 1,2,3. A delete count of 10 is cut to the two elements left after index
    // 1. Start -1 is index 2, where 3 makes way for 9. A delete count of -1 counts from the
    // length, 3 - 1 = 2, and so removes 1 and 2.
    const struct {
        std::initializer_list<Atom> args;
        const char* removed;
        const char* left;
    } splices[] = {
        {{integerToAtom(1), integerToAtom(10)}, "2,3", "1"},
        {{integerToAtom(-1), integerToAtom(1), integerToAtom(9)}, "3", "1,2,9"},
        {{integerToAtom(0), integerToAtom(-1)}, "1,2", "3"},
    };
    for (const auto& c : splices) {
        // splice changes its receiver, so each row needs a fresh vector.
        const Atom v = ints({1, 2, 3});
        EXPECT_EQ(joined(callAs3(v, "splice", c.args)), c.removed);
        EXPECT_EQ(joined(v), c.left);
    }
    // A fixed vector refuses a splice that changes its length, and keeps it.
    const Atom fixed = newVector(B::Vector_int::kClassIndex, {integerToAtom(3), kTrueAtom});
    expectError([&] { callAs3(fixed, "splice", {integerToAtom(0), integerToAtom(1)}); }, "RangeError", 1126);
    EXPECT_EQ(joined(fixed), "0,0,0");

    const Atom v = ints({2, 5, 2});
    // Start -1 means 3 - 1 = 2, which skips the 2 at index 0 and finds the one at the end.
    EXPECT_EQ(numberOf(callAs3(v, "indexOf", {integerToAtom(2), integerToAtom(-1)})), 2.0);
    EXPECT_EQ(numberOf(callAs3(v, "lastIndexOf", {integerToAtom(2)})), 2.0);
    // The backward search begins at index 1, holding 5, and ends at the 2 in index 0.
    EXPECT_EQ(numberOf(callAs3(v, "lastIndexOf", {integerToAtom(2), integerToAtom(1)})), 0.0);
    EXPECT_EQ(numberOf(callAs3(ints({}), "indexOf", {integerToAtom(2)})), -1.0);
    EXPECT_EQ(numberOf(callAs3(ints({}), "lastIndexOf", {integerToAtom(2)})), -1.0);
    const Atom numbers = vectorOf(B::Vector_double::kClassIndex, {number(std::numeric_limits<double>::quiet_NaN())});
    // The elements are compared as numbers, and NaN equals nothing, so a vector cannot find its
    // own NaN.
    EXPECT_EQ(numberOf(callAs3(numbers, "indexOf", {number(std::numeric_limits<double>::quiet_NaN())})), -1.0);
}

TEST_F(VectorClassesTest, ShiftOnEmptyVectorsAndFixedOnes)
{
    // An empty vector answers what undefined becomes in its element type: NaN for double, 0 for
    // int and undefined itself for the object vector.
    EXPECT_TRUE(std::isnan(numberOf(callAs3(newVector(B::Vector_double::kClassIndex), "shift"))));
    EXPECT_EQ(callAs3(newVector(B::Vector_int::kClassIndex), "shift"), integerToAtom(0));
    EXPECT_EQ(callAs3(newVector(B::Vector_object::kClassIndex), "shift"), kUndefinedAtom);
    const Atom v = ints({4, 5});
    EXPECT_EQ(callAs3(v, "shift"), integerToAtom(4));
    EXPECT_EQ(joined(v), "5");
    // The check for a fixed vector comes before the one for emptiness: with nothing to remove,
    // shift still raises instead of answering 0.
    const Atom fixedEmpty = newVector(B::Vector_int::kClassIndex, {integerToAtom(0), kTrueAtom});
    expectError([&] { callAs3(fixedEmpty, "shift"); }, "RangeError", 1126);
}

TEST_F(VectorClassesTest, ConcatOrderFollowsFix504525)
{
    // Writes into the core's current flags in place, so the saved value has to be put back before
    // other calls depend on them. Only the one bit is switched; the others keep their state.
    uint32_t* flags = const_cast<uint32_t*>(core->currentCompatibilityFlags());
    const uint32_t saved = *flags;
    *flags = saved | kCompatBugzilla504525;
    // With the bit set the arguments are appended in the order given; with it cleared they go from
    // last to first, so 3 comes before 2.
    EXPECT_EQ(joined(callAs3(ints({1}), "concat", {ints({2}), ints({3})})), "1,2,3");
    *flags = saved & ~uint32_t{kCompatBugzilla504525};
    EXPECT_EQ(joined(callAs3(ints({1}), "concat", {ints({2}), ints({3})})), "1,3,2");
    *flags = saved;
    // The uint vector is empty, yet its type alone raises the error. A null argument below raises
    // 1009 instead of 1034.
    expectError([&] { callAs3(ints({1}), "concat", {newVector(B::Vector_uint::kClassIndex)}); }, "TypeError", 1034);
    expectError([&] { callAs3(ints({1}), "concat", {kNullObjectAtom}); }, "TypeError", 1009);
}

TEST_F(VectorClassesTest, SortAndReverseAnswerTheReceiver)
{
    // These values tell numeric order from text order: as texts, "10" would sort before "9". Both
    // methods work in place and answer the same vector, which allows chained calls.
    const Atom v = ints({10, 9, 1});
    EXPECT_EQ(callAs3(v, "sort", {integerToAtom(16)}), v);
    EXPECT_EQ(joined(v), "1,9,10");
    EXPECT_EQ(callAs3(v, "reverse"), v);
    EXPECT_EQ(joined(v), "10,9,1");
}

TEST_F(VectorClassesTest, PrototypeFunctionsAdaptTheirArguments)
{
    const uint32_t intIndex = B::Vector_int::kClassIndex;
    const Atom v = ints({1, 2, 3});
    for (Atom separator : {kUndefinedAtom, kNullObjectAtom})
        EXPECT_EQ(text(callPrototype(intIndex, "join", v, {separator})), "1,2,3");
    EXPECT_EQ(text(callPrototype(intIndex, "join", v)), "1,2,3");
    // The number 0 is a real separator and not taken for a missing one: 1, 0, 2, 0, 3 gives
    // "10203".
    EXPECT_EQ(text(callPrototype(intIndex, "join", v, {integerToAtom(0)})), "10203");
    EXPECT_EQ(joined(callPrototype(intIndex, "slice", v, {kNullObjectAtom})), "1,2,3");
    // An undefined end reads to the end of the vector; converted to 0 it would give an empty
    // result.
    EXPECT_EQ(joined(callPrototype(intIndex, "slice", v, {integerToAtom(1), kUndefinedAtom})), "2,3");

    const Atom twos = ints({2, 5, 2});
    EXPECT_EQ(numberOf(callPrototype(intIndex, "lastIndexOf", twos, {integerToAtom(2)})), 2.0);
    // A null start means the default, which is the end for lastIndexOf. Taken as 0, it would find
    // only the first element and answer 0.
    EXPECT_EQ(numberOf(callPrototype(intIndex, "lastIndexOf", twos, {integerToAtom(2), kNullObjectAtom})), 2.0);
    EXPECT_EQ(numberOf(callPrototype(intIndex, "indexOf", twos, {integerToAtom(2), kNullObjectAtom})), 0.0);
    // "2" converts to the int 2; an object vector compares it unchanged.
    EXPECT_EQ(numberOf(callPrototype(intIndex, "indexOf", v, {str("2")})), 1.0);
    const Atom objects = vectorOf(B::Vector_object::kClassIndex, {integerToAtom(1), integerToAtom(2)});
    // No conversion happens here, so the text "2" does not match the number 2.
    EXPECT_EQ(numberOf(callPrototype(B::Vector_object::kClassIndex, "indexOf", objects, {str("2")})), -1.0);

    // The answer is the vector of removed elements, not what remains.
    EXPECT_EQ(joined(callPrototype(intIndex, "splice", ints({1, 2, 3}), {integerToAtom(1), integerToAtom(1)})), "2");
    EXPECT_EQ(callPrototype(intIndex, "shift", ints({})), integerToAtom(0));
    EXPECT_EQ(callPrototype(intIndex, "pop", ints({4, 5})), integerToAtom(5));
    const Atom grown = ints({1});
    EXPECT_EQ(numberOf(callPrototype(intIndex, "unshift", grown, {integerToAtom(0)})), 2.0);
    EXPECT_EQ(joined(grown), "0,1");
    const Atom joinedVector = callPrototype(intIndex, "concat", ints({1}), {ints({2})});
    // Checks the C++ type as well as the text, because an object vector holding 1 and 2 would join
    // to the same string.
    EXPECT_NE(dynamic_cast<IntVectorObject*>(atomToObject(joinedVector)), nullptr);
    EXPECT_EQ(joined(joinedVector), "1,2");
}

TEST_F(VectorClassesTest, PrototypeFunctionsCheckTheirReceiver)
{
    const uint32_t intIndex = B::Vector_int::kClassIndex;
    const Atom uints = newVector(B::Vector_uint::kClassIndex, {integerToAtom(2)});
    expectError([&] { callPrototype(intIndex, "join", uints); }, "TypeError", 1034);
    // A valid function is passed so that the error below can come only from the receiver. The
    // callback check further down does the reverse: a right receiver with a number as callback.
    const Atom callback = prototypeFunction("Object", "valueOf");
    expectError([&] { callPrototype(intIndex, "every", kNullObjectAtom, {callback}); }, "TypeError", 1034);
    expectError([&] { callPrototype(intIndex, "push", uints); }, "TypeError", 1034);
    expectError([&] { callPrototype(intIndex, "every", ints({1}), {integerToAtom(3)}); }, "TypeError", 1034);

    // push works by name: no arguments keep the length; a fixed vector
    // refuses even then.
    const Atom v = ints({7});
    EXPECT_EQ(numberOf(callPrototype(intIndex, "push", v)), 1.0);
    // 9.5 is cut to 9 when it is stored in the int vector, as the joined text shows.
    EXPECT_EQ(numberOf(callPrototype(intIndex, "push", v, {integerToAtom(8), number(9.5)})), 3.0);
    EXPECT_EQ(joined(v), "7,8,9");
    const Atom fixed = newVector(intIndex, {integerToAtom(1), kTrueAtom});
    expectError([&] { callPrototype(intIndex, "push", fixed); }, "RangeError", 1126);

    // Every class has its own, non-enumerable functions.
    ScriptObject* intPrototype = prototypeObject(intIndex);
    ScriptObject* uintPrototype = prototypeObject(B::Vector_uint::kClassIndex);
    for (const char* name : {"join", "every", "push", "unshift", "sort"}) {
        FunctionObject* f = functionAt(intPrototype, name);
        ASSERT_NE(f, nullptr) << name;
        // Identity is compared: a function shared by both classes would check its receiver against
        // the wrong element type for one of them.
        EXPECT_NE(f, functionAt(uintPrototype, name)) << name;
        // Asks through the propertyIsEnumerable method, as a script would.
        EXPECT_EQ(callMethod(intPrototype->toAtom(), "propertyIsEnumerable", {key(name)}), kFalseAtom) << name;
    }
}

TEST_F(VectorClassesTest, AForInWalkOfAPrototypeYieldsNoneOfItsFunctions)
{
    const char* const names[] = {"toString", "toLocaleString", "join", "concat", "every", "filter", "forEach",
                                 "indexOf", "lastIndexOf", "map", "pop", "push", "reverse", "shift",
                                 "slice", "some", "sort", "splice", "unshift"};
    const uint32_t classes[] = {B::Vector_object::kClassIndex, B::Vector_int::kClassIndex,
                                B::Vector_uint::kClassIndex, B::Vector_double::kClassIndex};
    for (uint32_t classIndex : classes) {
        ScriptObject* prototype = prototypeObject(classIndex);
        // Presence is checked first; otherwise the walk below would also pass for a prototype that
        // lacked the functions.
        for (const char* name : names)
            EXPECT_NE(functionAt(prototype, name), nullptr) << classIndex << " " << name;
        // A script's for-in: the enumeration of the prototype object.
        for (int32_t index = prototype->nextNameIndex(0); index > 0; index = prototype->nextNameIndex(index)) {
            const std::string enumerated = text(prototype->nextName(index));
            for (const char* name : names)
                EXPECT_NE(enumerated, name) << classIndex;
        }
    }
    // The same property of two classes holds two functions.
    for (const char* name : names) {
        // The functions were found non-null above, so two missing ones cannot be mistaken for
        // equal or distinct here.
        for (uint32_t a : classes) {
            for (uint32_t b : classes) {
                if (a != b) {
                    EXPECT_NE(functionAt(prototypeObject(a), name), functionAt(prototypeObject(b), name)) << name;
                }
            }
        }
    }
}

TEST_F(VectorClassesTest, MapConvertsTheCallbackAnswersToTheElementType)
{
    // The behaviour captures both variables by reference, so each row can change the answer
    // without making a new callback. They and the behaviour must outlive the last call of mapper,
    // which keeps only a pointer.
    Atom answer = kUndefinedAtom;
    int calls = 0;
    CallbackFunction::Behaviour behaviour = [&](int32_t, Atom*) {
        ++calls;
        return answer;
    };
    // The int prototype's map serves only as a model for the VTable, environment and delegate; its
    // own body does not run when mapper is called.
    CallbackFunction* mapper =
        CallbackFunction::create(functionAt(prototypeObject(B::Vector_int::kClassIndex), "map"), &behaviour);
    // Integer conversion cuts toward zero, so -2.5 gives -2 and not -3. For uint, -1 wraps to
    // 4294967295, while the double vector keeps 1.5.
    const struct {
        uint32_t classIndex;
        double answer;
        double element;
    } cases[] = {{B::Vector_int::kClassIndex, 1.5, 1.0},
                 {B::Vector_int::kClassIndex, -2.5, -2.0},
                 {B::Vector_uint::kClassIndex, 1.5, 1.0},
                 {B::Vector_uint::kClassIndex, -1.0, 4294967295.0},
                 {B::Vector_double::kClassIndex, 1.5, 1.5}};
    for (const auto& c : cases) {
        // Has to be set before map runs, since the callback reads it at each call.
        answer = number(c.answer);
        const Atom source = vectorOf(c.classIndex, {integerToAtom(7), integerToAtom(8), integerToAtom(9)});
        // Through the AS3 method and through the prototype function.
        const Atom mapped[] = {callAs3(source, "map", {mapper->toAtom()}),
                               callPrototype(c.classIndex, "map", source, {mapper->toAtom()})};
        for (Atom result : mapped) {
            VectorBaseObject* v = vectorOf(result);
            ASSERT_NE(v, nullptr);
            EXPECT_NE(result, source) << "map makes a new vector";
            EXPECT_EQ(v->vtable, atomToObject(source)->vtable) << "of the receiver's specialisation";
            // Ends the test on a wrong length, because the loop below reads three elements.
            ASSERT_EQ(v->get_length(), 3u);
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(numberOf(v->getUintProperty(i)), c.element) << c.classIndex << " " << c.answer;
        }
        EXPECT_EQ(joined(source), "7,8,9") << "the receiver keeps its elements";
    }
    // Five rows, two routes and three elements make 30 calls: the callback runs exactly once for
    // each element.
    EXPECT_EQ(calls, 5 * 2 * 3);
}

TEST_F(VectorClassesTest, AVectorSourceThatShrinksDuringAConversionRaisesPastItsEnd)
{
    // Converting the first element cuts the source to one element; the
    // count read before the copy still decides, so index 1 is read past
    // the source's new end.
    const Atom source = newVector(B::Vector_object::kClassIndex);
    int conversions = 0;
    // Runs in the middle of the copy, when the first element is converted to int. The 8 it answers
    // is a valid element, so the conversion itself succeeds and the failure comes at the next
    // read.
    CallbackFunction::Behaviour cut = [&](int32_t, Atom*) {
        ++conversions;
        set(source, "length", integerToAtom(1));
        return integerToAtom(8);
    };
    // A plain object with its own valueOf: converting it to a number calls back into the test.
    const Atom cutting = construct(toplevel->objectClass->toAtom());
    set(cutting, "valueOf",
        CallbackFunction::create(functionAt(prototypeObject(B::Vector_int::kClassIndex), "map"), &cut)->toAtom());
    // Only the first value is an object. The other two convert without running code, so the length
    // is cut once, before index 1 is read.
    for (Atom value : {cutting, integerToAtom(2), integerToAtom(3)})
        callAs3(source, "push", {value});
    // Calling the class converts its argument, which follows the this slot; argc again counts the
    // argument alone.
    Atom argv[] = {kNullObjectAtom, source};
    const std::string message =
        expectError([&] { builtinClass(B::Vector_int::kClassIndex)->call(1, argv); }, "RangeError", 1125);
    // The range in the message is the new length, 1, which shows that the source's current length
    // is checked at the read and not the 3 seen before the copy.
    EXPECT_NE(message.find("The index 1 is out of range 1."), std::string::npos) << message;
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(numberOf(get(source, "length")), 1.0);
}

TEST_F(VectorClassesTest, EachSpecialisationReversesItsOwnElements)
{
    // Lengths 3 and 4 cover a middle element that stays in place and a reversal without one. The
    // values also test the width: 4294967295 does not fit in an int, and the doubles carry
    // fractions and a large exponent that a narrower move would lose.
    const struct {
        uint32_t classIndex;
        std::initializer_list<Atom> values;
        const char* reversed;
    } cases[] = {
        {B::Vector_int::kClassIndex, {integerToAtom(1), integerToAtom(2), integerToAtom(3)}, "3,2,1"},
        {B::Vector_int::kClassIndex, {integerToAtom(-1), integerToAtom(2), integerToAtom(3), number(2147483647.0)},
         "2147483647,3,2,-1"},
        {B::Vector_uint::kClassIndex, {integerToAtom(1), integerToAtom(2), integerToAtom(3)}, "3,2,1"},
        {B::Vector_uint::kClassIndex, {number(4294967295.0), integerToAtom(2), integerToAtom(3), integerToAtom(4)},
         "4,3,2,4294967295"},
        {B::Vector_double::kClassIndex, {integerToAtom(1), integerToAtom(2), integerToAtom(3)}, "3,2,1"},
        {B::Vector_double::kClassIndex, {number(0.5), integerToAtom(2), number(-3.25), number(1e300)},
         "1e+300,-3.25,2,0.5"},
        {B::Vector_object::kClassIndex, {str("a"), integerToAtom(2), kNullObjectAtom, number(0.5)},
         "0.5,null,2,a"},
    };
    for (const auto& c : cases) {
        const Atom v = vectorOf(c.classIndex, c.values);
        EXPECT_EQ(callAs3(v, "reverse"), v);
        EXPECT_EQ(joined(v), c.reversed) << c.classIndex;
        // The prototype function reverses back.
        EXPECT_EQ(callPrototype(c.classIndex, "reverse", v), v);
        // reverse changed v in place, so the original order is rebuilt from the row's values for
        // the comparison.
        const Atom again = vectorOf(c.classIndex, c.values);
        EXPECT_EQ(joined(v), joined(again)) << c.classIndex;
    }
}

// Vector.<T> of a class: the class VTable made from Vector.<*>'s (the
// template) for the element's instance Traits, named "Vector.<T>" and "$".
TEST_F(VectorClassesTest, AParameterizedVTableReusesItsTraitsAndMakesNewVTables)
{
    auto* any = static_cast<ClassClosure*>(builtinClass(B::Vector_object::kClassIndex));
    // Goes from the class object's Traits to those of its instances, because the element type
    // describes the RegExp objects, not the class.
    Traits* element = atomToObject(global("RegExp"))->traits()->itraits();
    String* fullName = core->internLatin1("Vector.<RegExp>");
    // The same element and name are used twice to show what is shared: the Traits are reused while
    // the class VTable and the instance VTable are made anew.
    VTable* first = any->vtable->newParameterizedVTable(element, fullName);
    VTable* second = any->vtable->newParameterizedVTable(element, fullName);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "new VTables each time";
    EXPECT_EQ(first->traits, second->traits) << "the class Traits found by name the second time";
    EXPECT_NE(first->instanceVTable, second->instanceVTable);
    EXPECT_EQ(text(first->traits->name()->toAtom()), "Vector.<RegExp>$");
    EXPECT_EQ(first->traits->ns(), any->traits()->ns());
    EXPECT_EQ(first->traits->kind(), Traits::kRuntime);
    // The new class stands beside Vector.<*>, with the same base, and does not derive from it. Its
    // instances do: their base VTable is that of Vector.<*>'s instances.
    EXPECT_EQ(first->traits->baseTraits(), any->traits()->baseTraits());
    EXPECT_EQ(first->baseVTable, any->vtable->baseVTable);
    // The instances: the parameterised Traits over Vector.<*>'s, sharing its
    // constructor.
    VTable* instances = first->instanceVTable;
    // Needed before the instance VTable is used below.
    ASSERT_NE(instances, nullptr);
    EXPECT_EQ(text(instances->traits->name()->toAtom()), "Vector.<RegExp>");
    EXPECT_EQ(instances->traits, first->traits->itraits());
    EXPECT_EQ(instances->baseVTable, any->ivtable());
    EXPECT_EQ(instances->initEnvironment, any->ivtable()->initEnvironment);
    // Both VTables are already linked when they are handed out, with no further call by the test.
    EXPECT_EQ(first->linked, 1);
    EXPECT_EQ(instances->linked, 1);

    // Applied through the Vector class, the specialisation works as a
    // vector of that type.
    const Atom regexps = construct(applied(global("RegExp")));
    callAs3(regexps, "push", {construct(global("RegExp"), {str("a+")})});
    EXPECT_EQ(text(get(regexps, "length")), "1");
    // The element type is checked, not converted to: a string is refused although the RegExp
    // constructor accepts one.
    expectError([&] { callAs3(regexps, "push", {str("not a RegExp")}); }, "TypeError", 1034);
}

// push in the core's AS3 namespace, the fixed name of a compiled-code routine.
TEST_F(VectorClassesTest, TheFixedPushCallsTheAs3Push)
{
    ASSERT_NE(core->as3Namespace, nullptr);
    // Compares the pointers of two interned strings, so equal text means the same object.
    EXPECT_EQ(core->as3Namespace->getURI(), core->internConstantCString(B::kAS3NamespaceUri));
    MethodEnv* env = toplevel->builtinScriptEnv();
    // The receiver is passed twice, first as the object to call on and then as the first value
    // that the descriptor describes. The descriptor's types must match the values after it in
    // number and kind: here the object and two raw int32 values, for the Array an Atom.
    auto* vector = atomToObject(newVector(B::Vector_int::kClassIndex));
    // Callers drop the result.
    aotCallPropertyOnObjectVoidFixedV(env, vector, descriptorOf<ScriptObject*, int32_t, int32_t>(), vector, 4, 5);
    EXPECT_EQ(joined(vector->toAtom()), "4,5");
    auto* array = atomToObject(construct(global("Array")));
    aotCallPropertyOnObjectVoidFixedV(env, array, descriptorOf<ScriptObject*, Atom>(), array, str("x"));
    EXPECT_EQ(text(callAs3(array->toAtom(), "join")), "x");
    // A null object raises 1009, even with no further arguments to push.
    expectError([&] { aotCallPropertyOnObjectVoidFixedV(env, nullptr, descriptorOf<ScriptObject*>(), nullptr); },
                "TypeError", 1009);
}

}  // namespace
}  // namespace tolvane
