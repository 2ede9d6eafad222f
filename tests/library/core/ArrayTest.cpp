// The compiled Array class on a started core: the class object is the native
// one, its constants, construction and its RangeError 1005, the generic join,
// the prototype functions on objects that are no Arrays (join, push,
// unshift, toString's coercion), the AS3 methods forwarding to the statics
// (splice without arguments, indexOf's ToInt32, sort and sortOn) and their
// null receiver.
#include "tests/library/core/TextClassesTest.h"

#include "library/core/CoreBodies.h"

#include "tests/support/vmcore/SpecialDoubles.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace {

constexpr uint32_t kArrayClassIndex = aot::builtin::Array::kClassIndex;
using special_doubles::kNaN;

class CompiledArrayTest : public TextClassesTest {
protected:
    Atom arrayClass() { return builtinClass(kArrayClassIndex)->toAtom(); }
    Atom newArray(std::initializer_list<Atom> args = {}) { return construct(arrayClass(), args); }
    Atom newObject() { return construct(toplevel->objectClass->toAtom()); }
    Atom proto(std::string_view name, Atom self, std::initializer_list<Atom> args = {})
    {
        return callPrototype(kArrayClassIndex, name, self, args);
    }
    uint32_t lengthOf(Atom object) { return static_cast<uint32_t>(numberOf(get(object, "length"))); }
    // The elements 0 .. length - 1 as text ("-" for a missing one).
    std::string elements(Atom object)
    {
        std::string out;
        ScriptObject* o = atomToObject(object);
        const uint32_t length = lengthOf(object);
        for (uint32_t i = 0; i < length; ++i) {
            out += i ? "," : "";
            out += o->hasUintProperty(i) ? text(o->getUintProperty(i)) : "-";
        }
        return out;
    }
};

TEST_F(CompiledArrayTest, TheClassObjectIsTheNativeOneWithItsConstants)
{
    auto* cls = dynamic_cast<ArrayClass*>(builtinClass(kArrayClassIndex));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(toplevel->arrayClass.value(), cls);
    EXPECT_EQ(global("Array"), cls->toAtom());
    const struct {
        const char* name;
        double value;
    } constants[] = {{"CASEINSENSITIVE", 1}, {"DESCENDING", 2}, {"UNIQUESORT", 4},
                     {"RETURNINDEXEDARRAY", 8}, {"NUMERIC", 16}, {"length", 1}};
    for (const auto& c : constants)
        EXPECT_EQ(numberOf(get(cls->toAtom(), c.name)), c.value) << c.name;
    // Creators of the virtual machine make instances of the block's class.
    ArrayObject* made = cls->newArray();
    EXPECT_EQ(made->vtable, atomToObject(newArray())->vtable);
}

TEST_F(CompiledArrayTest, ConstructionWithOneNumberSetsTheLengthOrRaises1005)
{
    const Atom three = newArray({integerToAtom(3)});
    EXPECT_EQ(lengthOf(three), 3u);
    EXPECT_EQ(elements(three), "-,-,-");
    EXPECT_EQ(lengthOf(newArray({number(4294967295.0)})), 4294967295u);
    EXPECT_EQ(lengthOf(newArray({number(-0.0)})), 0u);
    // A string is an element, as are two numbers.
    EXPECT_EQ(elements(newArray({str("3")})), "3");
    EXPECT_EQ(elements(newArray({integerToAtom(3), number(3.5)})), "3,3.5");
    const struct {
        double value;
        const char* text;
    } refused[] = {{3.5, "3.5"}, {-1, "-1"}, {kNaN, "NaN"}, {4294967296.0, "4294967296"}};
    for (const auto& c : refused) {
        const std::string message = expectError([&] { newArray({number(c.value)}); }, "RangeError", 1005);
        EXPECT_NE(message.find(std::string("Array index is not a positive integer (") + c.text + ")."),
                  std::string::npos)
            << message;
    }
    // Calling the class constructs with the same arguments.
    Atom argv[] = {kNullObjectAtom, integerToAtom(2)};
    EXPECT_EQ(lengthOf(builtinClass(kArrayClassIndex)->call(1, argv)), 2u);
    argv[1] = number(-1);
    expectError([&] { builtinClass(kArrayClassIndex)->call(1, argv); }, "RangeError", 1005);
}

TEST_F(CompiledArrayTest, JoinSkipsUndefinedAndNullButKeepsTheirSeparators)
{
    const Atom a = newArray({kUndefinedAtom, kNullObjectAtom, integerToAtom(1)});
    EXPECT_EQ(text(callAs3(a, "join")), ",,1");
    EXPECT_EQ(text(callAs3(a, "join", {str("-")})), "--1");
    EXPECT_EQ(text(callAs3(newArray({integerToAtom(1), integerToAtom(2)}), "join", {kNullObjectAtom})), "1null2");
    EXPECT_EQ(text(proto("toString", a)), ",,1");
    EXPECT_EQ(text(callMethod(a, "toString")), ",,1");
    EXPECT_EQ(text(proto("join", newArray())), "");
}

TEST_F(CompiledArrayTest, PrototypeFunctionsWorkOnPlainObjects)
{
    const Atom o = newObject();
    set(o, "length", integerToAtom(2));
    set(o, "0", str("a"));
    set(o, "1", str("b"));
    EXPECT_EQ(text(proto("join", o)), "a,b");
    expectError([&] { proto("toString", o); }, "TypeError", 1034);
    expectError([&] { proto("toLocaleString", o); }, "TypeError", 1034);
    EXPECT_EQ(text(proto("slice", o, {integerToAtom(1)})), "b");
    EXPECT_EQ(intOf(proto("indexOf", o, {str("b")})), 1);

    // push on an object without a length writes from index 0.
    const Atom bag = newObject();
    EXPECT_EQ(numberOf(proto("push", bag, {integerToAtom(7), integerToAtom(8)})), 2.0);
    EXPECT_EQ(lengthOf(bag), 2u);
    EXPECT_EQ(elements(bag), "7,8");
    EXPECT_EQ(numberOf(proto("push", bag, {integerToAtom(9)})), 3.0);
    EXPECT_EQ(elements(bag), "7,8,9");
}

// push and unshift on a plain object whose length is 2^32 - 1: the new
// length would wrap to a small one, so they raise RangeError 1005 before
// moving or writing anything; an Array's own push does the same.
TEST_F(CompiledArrayTest, PushAndUnshiftPastTheLargestLengthRaise)
{
    const Atom top = number(4294967295.0);
    const Atom o = newObject();
    set(o, "length", top);
    set(o, "0", str("a"));
    for (const char* method : {"push", "unshift"}) {
        expectError([&] { proto(method, o, {str("x")}); }, "RangeError", 1005);
        EXPECT_EQ(numberOf(get(o, "length")), 4294967295.0) << method;
        EXPECT_EQ(text(get(o, "0")), "a") << method;
        EXPECT_EQ(get(o, "4294967295"), kUndefinedAtom) << method;
    }
    // With room for the values the length grows to the largest one.
    set(o, "length", number(4294967294.0));
    EXPECT_EQ(numberOf(proto("push", o, {str("x")})), 4294967295.0);
    EXPECT_EQ(text(get(o, "4294967294")), "x");

    const Atom array = newArray({str("a")});
    set(array, "length", top);
    expectError([&] { callMethod(array, as3("push"), {str("x")}); }, "RangeError", 1005);
    EXPECT_EQ(numberOf(get(array, "length")), 4294967295.0);
    EXPECT_EQ(text(get(array, "0")), "a");
}

TEST_F(CompiledArrayTest, UnshiftOnPlainObjectsMovesAndDeletes)
{
    const Atom full = newObject();
    set(full, "length", integerToAtom(2));
    set(full, "0", str("a"));
    set(full, "1", str("b"));
    EXPECT_EQ(numberOf(proto("unshift", full, {str("x")})), 3.0);
    EXPECT_EQ(elements(full), "x,a,b");

    // A hole at 0 deletes index 1 as it moves.
    const Atom holed = newObject();
    set(holed, "length", integerToAtom(2));
    set(holed, "1", str("b"));
    set(holed, "2", str("stale"));
    EXPECT_EQ(numberOf(proto("unshift", holed, {str("x")})), 3.0);
    EXPECT_EQ(elements(holed), "x,-,b");

    // An Array goes to the native.
    const Atom array = newArray({integerToAtom(1), integerToAtom(2)});
    EXPECT_EQ(numberOf(proto("unshift", array, {integerToAtom(0)})), 3.0);
    EXPECT_EQ(elements(array), "0,1,2");
}

TEST_F(CompiledArrayTest, As3MethodsForwardToTheStatics)
{
    const Atom a = newArray({integerToAtom(10), integerToAtom(9), integerToAtom(1)});
    // Without arguments splice answers undefined and changes nothing.
    EXPECT_EQ(callAs3(a, "splice"), kUndefinedAtom);
    EXPECT_EQ(proto("splice", a), kUndefinedAtom);
    EXPECT_EQ(elements(a), "10,9,1");

    EXPECT_EQ(text(callAs3(a, "sort")), "1,10,9");
    EXPECT_EQ(text(callAs3(a, "sort", {integerToAtom(16)})), "1,9,10");
    EXPECT_EQ(text(callAs3(a, "reverse")), "10,9,1");
    EXPECT_EQ(text(callAs3(a, "concat", {integerToAtom(0), newArray({integerToAtom(5), integerToAtom(6)})})),
              "10,9,1,0,5,6");
    EXPECT_EQ(text(callAs3(a, "slice", {integerToAtom(-2)})), "9,1");
    EXPECT_EQ(text(callAs3(a, "splice", {integerToAtom(1), integerToAtom(1)})), "9");
    EXPECT_EQ(elements(a), "10,1");
    EXPECT_EQ(numberOf(callAs3(a, "shift")), 10.0);
    EXPECT_EQ(elements(a), "1");

    // fromIndex goes through ToInt32: 4294967297 searches from 1.
    const Atom fives = newArray({integerToAtom(5), integerToAtom(5)});
    EXPECT_EQ(intOf(callAs3(fives, "indexOf", {integerToAtom(5), number(4294967297.0)})), 1);
    EXPECT_EQ(intOf(proto("indexOf", fives, {integerToAtom(5), number(4294967297.0)})), 1);
    EXPECT_EQ(intOf(callAs3(fives, "lastIndexOf", {integerToAtom(5)})), 1);

    // sortOn with two fields.
    auto record = [&](int a, const char* b) {
        const Atom o = newObject();
        set(o, "a", integerToAtom(a));
        set(o, "b", str(b));
        return o;
    };
    const Atom records = newArray({record(2, "x"), record(1, "z"), record(1, "y")});
    callAs3(records, "sortOn", {newArray({str("a"), str("b")})});
    std::string order;
    for (uint32_t i = 0; i < 3; ++i)
        order += text(get(atomToObject(records)->getUintProperty(i), "b"));
    EXPECT_EQ(order, "yzx");
}

TEST_F(CompiledArrayTest, NullReceiversAndPrototypeFunctionsNotEnumerable)
{
    MethodEnv* env = aot::builtin::directCallEnv(aot::builtin::Array::method::join);
    expectError([&] { aot::builtin::Array::join(nullptr, kUndefinedAtom, env); }, "TypeError", 1009);
    MethodEnv* spliceEnv = aot::builtin::directCallEnv(aot::builtin::Array::method::splice);
    expectError([&] { aot::builtin::Array::splice(nullptr, nullptr, 0, nullptr, spliceEnv); }, "TypeError", 1009);
    const Atom prototype = prototypeOf("Array");
    for (const char* name : {"join", "push", "toString", "sortOn", "some"}) {
        EXPECT_NE(functionAt(atomToObject(prototype), name), nullptr) << name;
        EXPECT_EQ(callMethod(prototype, "propertyIsEnumerable", {key(name)}), kFalseAtom) << name;
    }
}

}  // namespace
}  // namespace tolvane
