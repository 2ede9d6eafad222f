// The builtin block's natives through the core's generic invoker: the
// argument conversions and defaults of their thunks, the count check, and
// the boxing of Number results.
#include "tests/library/core/StartedCore.h"

#include "builtin.ids.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

class CoreThunks : public StartedCore {
protected:
    static MethodEnv* direct(uint32_t method) { return (*aot::builtin::kAbcInfo.abcEnvCell)->methodForDirectCall(method); }
    // The method of env invoked with receiver and the arguments, as the
    // invoker gets them from a late-bound call.
    Atom invoke(uint32_t method, Atom receiver, std::vector<Atom> values)
    {
        values.insert(values.begin(), receiver);
        RootedAtoms args(gc, std::move(values));
        return direct(method)->invoke(static_cast<int32_t>(args.size() - 1), args.data());
    }
    Atom callGlobal(const char* name, std::initializer_list<Atom> args)
    {
        return call(global(name), kUndefinedAtom, args);
    }
    // An object whose conversion to a number raises TypeError 1034: its
    // valueOf is Date's getTime, which refuses a receiver that is no Date.
    Atom unconvertible()
    {
        const Atom object = construct(global("Object"));
        set(object, "valueOf", get(prototypeOf("Date"), "getTime"));
        return object;
    }
};

TEST_F(CoreThunks, DefaultsConversionsAndResults)
{
    namespace string = aot::builtin::String;
    namespace math = aot::builtin::Math;
    const double twoTo28 = 268435456.0;
    struct Case {
        const char* what;
        std::function<Atom()> run;
        std::function<bool(Atom)> expected;
    };
    const auto isNaNAtom = [&](Atom a) { return isDoubleAtom(a) && std::isnan(core->atomToNumber(a)); };
    const Case cases[] = {
        // A missing Number argument takes its declared default, NaN.
        {"isNaN()", [&] { return callGlobal("isNaN", {}); }, [](Atom a) { return a == kTrueAtom; }},
        // A null String reads as "null" in parseInt and parseFloat.
        {"parseInt(null)", [&] { return callGlobal("parseInt", {kNullObjectAtom}); }, isNaNAtom},
        {"parseFloat(null)", [&] { return callGlobal("parseFloat", {kNullObjectAtom}); }, isNaNAtom},
        {"parseInt(null, 36)",
         [&] { return callGlobal("parseInt", {kNullObjectAtom, integerToAtom(36)}); },
         [&](Atom a) { return core->atomToNumber(a) == 1112745.0; }},
        // Number results: integer Atoms within 29 bits, boxed outside and for -0.
        {"2^28 boxed", [&] { return callGlobal("parseInt", {str("268435456")}); },
         [&](Atom a) { return isDoubleAtom(a) && core->atomToNumber(a) == twoTo28; }},
        {"2^28 - 1 an integer", [&] { return callGlobal("parseInt", {str("268435455")}); },
         [](Atom a) { return a == integerToAtom(268435455); }},
        {"-2^28 an integer", [&] { return callGlobal("parseInt", {str("-268435456")}); },
         [](Atom a) { return a == integerToAtom(-268435456); }},
        {"-0 boxed", [&] { return callGlobal("parseFloat", {str("-0")}); },
         [&](Atom a) { return isDoubleAtom(a) && core->atomToNumber(a) == 0 && std::signbit(core->atomToNumber(a)); }},
        // String's natives: slice() hands 0.0 and 2147483647.0, the whole text.
        {"\"abcdef\".slice()", [&] { return invoke(string::method::slice, str("abcdef"), {}); },
         [&](Atom a) { return text(a) == "abcdef"; }},
        {"\"abcdef\".slice(2)", [&] { return invoke(string::method::slice, str("abcdef"), {integerToAtom(2)}); },
         [&](Atom a) { return text(a) == "cdef"; }},
        {"\"abcdef\".slice(undefined, -1)",
         [&] { return invoke(string::method::slice, str("abcdef"), {kUndefinedAtom, integerToAtom(-1)}); },
         [&](Atom a) { return text(a) == "abcde"; }},
        // charCodeAt: no argument, -0.5 and NaN read index 0; -1, the length
        // and an empty text answer NaN.
        {"\"abc\".charCodeAt()", [&] { return invoke(string::method::charCodeAt, str("abc"), {}); },
         [](Atom a) { return a == integerToAtom(97); }},
        {"\"abc\".charCodeAt(-0.5)", [&] { return invoke(string::method::charCodeAt, str("abc"), {number(-0.5)}); },
         [](Atom a) { return a == integerToAtom(97); }},
        {"\"abc\".charCodeAt(NaN)", [&] { return invoke(string::method::charCodeAt, str("abc"), {number(NAN)}); },
         [](Atom a) { return a == integerToAtom(97); }},
        {"\"abc\".charCodeAt(-1)", [&] { return invoke(string::method::charCodeAt, str("abc"), {integerToAtom(-1)}); },
         isNaNAtom},
        {"\"abc\".charCodeAt(3)", [&] { return invoke(string::method::charCodeAt, str("abc"), {integerToAtom(3)}); },
         isNaNAtom},
        {"\"\".charCodeAt()", [&] { return invoke(string::method::charCodeAt, str(""), {}); }, isNaNAtom},
        // indexOf() looks for "undefined"; a NaN start searches from 0, and
        // lastIndexOf's from the end.
        {"indexOf()", [&] { return invoke(string::method::indexOf, str("is undefined"), {}); },
         [](Atom a) { return a == integerToAtom(3); }},
        {"indexOf(\"a\", NaN)", [&] { return invoke(string::method::indexOf, str("abab"), {str("a"), number(NAN)}); },
         [](Atom a) { return a == integerToAtom(0); }},
        {"lastIndexOf(\"a\", NaN)",
         [&] { return invoke(string::method::lastIndexOf, str("abab"), {str("a"), number(NAN)}); },
         [](Atom a) { return a == integerToAtom(2); }},
        // Math.max and min: the defaults, signed zeros, and a NaN that stops
        // before a later rest value is converted (that one would raise).
        {"Math.max()", [&] { return invoke(math::staticMethod::max, global("Math"), {}); },
         [&](Atom a) { return core->atomToNumber(a) == -INFINITY; }},
        {"Math.min()", [&] { return invoke(math::staticMethod::min, global("Math"), {}); },
         [&](Atom a) { return core->atomToNumber(a) == INFINITY; }},
        {"Math.max(0, -0)", [&] { return invoke(math::staticMethod::max, global("Math"), {integerToAtom(0), number(-0.0)}); },
         [](Atom a) { return a == integerToAtom(0); }},
        {"Math.max(-0, 0)", [&] { return invoke(math::staticMethod::max, global("Math"), {number(-0.0), integerToAtom(0)}); },
         [](Atom a) { return a == integerToAtom(0); }},
        {"Math.min(0, -0)", [&] { return invoke(math::staticMethod::min, global("Math"), {integerToAtom(0), number(-0.0)}); },
         [&](Atom a) { return isDoubleAtom(a) && std::signbit(core->atomToNumber(a)); }},
        {"Math.max(1, NaN, x)",
         [&] { return invoke(math::staticMethod::max, global("Math"), {integerToAtom(1), number(NAN), unconvertible()}); },
         isNaNAtom},
        {"Math.min(1, 2, NaN, x)",
         [&] {
             return invoke(math::staticMethod::min, global("Math"),
                           {integerToAtom(1), integerToAtom(2), number(NAN), unconvertible()});
         },
         isNaNAtom},
        {"Math.max(1, 5, 3, \"7\")",
         [&] {
             return invoke(math::staticMethod::max, global("Math"),
                           {integerToAtom(1), integerToAtom(5), integerToAtom(3), str("7")});
         },
         [](Atom a) { return a == integerToAtom(7); }},
        // A rest parameter with no extras: the handler gets no values.
        {"valueOf.AS3::call(o)",
         [&] {
             return callMethod(prototypeFunction("Object", "valueOf"), as3("call"), {global("Math")});
         },
         [&](Atom a) { return a == global("Math"); }},
    };
    for (const Case& c : cases) {
        Atom result = 0;
        const RaisedError error = raised([&] { result = c.run(); });
        ASSERT_FALSE(error.raised) << c.what << ": " << error.className << " " << error.message;
        EXPECT_TRUE(c.expected(result)) << c.what << ": atom 0x" << std::hex << result;
    }
}

TEST_F(CoreThunks, StringParametersTakeUndefinedAndNullAsNull)
{
    namespace object = aot::builtin::Object;
    const Atom objectClass = global("Object");
    const Atom o = construct(objectClass);
    set(o, "undefined", kTrueAtom);
    set(o, "null", kTrueAtom);
    // Object._hasOwnProperty(o, V:String): undefined and null arrive as the
    // null String (the lookup of a null name finds nothing), not as a text.
    EXPECT_EQ(invoke(object::staticMethod::_hasOwnProperty, objectClass, {o, str("undefined")}), kTrueAtom);
    EXPECT_EQ(invoke(object::staticMethod::_hasOwnProperty, objectClass, {o, kUndefinedAtom}),
              invoke(object::staticMethod::_hasOwnProperty, objectClass, {o, kNullObjectAtom}));
    EXPECT_EQ(invoke(object::staticMethod::_propertyIsEnumerable, objectClass, {o, kUndefinedAtom}),
              invoke(object::staticMethod::_propertyIsEnumerable, objectClass, {o, kNullObjectAtom}));
}

TEST_F(CoreThunks, ABooleanWordArrivesAsTrue)
{
    namespace object = aot::builtin::Object;
    const Atom o = construct(global("Object"));
    set(o, "p", kTrueAtom);
    MethodEnv* env = direct(object::staticMethod::_setPropertyIsEnumerable);
    const auto* records = aot::builtin::kNativeMethods;
    const NativeMethodEntry* record = nullptr;
    for (const NativeMethodEntry* r = records; !r->isEnd(); ++r) {
        if (r->methodId == static_cast<int32_t>(object::staticMethod::_setPropertyIsEnumerable))
            record = r;
    }
    ASSERT_NE(record, nullptr);
    String* name = core->internLatin1("p");
    for (const uint64_t word : {uint64_t{0}, uint64_t{7}, uint64_t{1}}) {
        uint64_t args[] = {reinterpret_cast<uintptr_t>(atomToObject(global("Object"))), o,
                           reinterpret_cast<uintptr_t>(name), word, reinterpret_cast<uintptr_t>(env)};
        EXPECT_EQ(record->thunk(env, 3, args), kUndefinedAtom);
        EXPECT_EQ(callMethod(o, as3("propertyIsEnumerable"), {str("p")}), word ? kTrueAtom : kFalseAtom)
            << "word " << word;
    }
}

// Function's prototype setter is declared `*` while its member returns
// nothing: the invoker's call answers undefined, and the value is stored.
TEST_F(CoreThunks, AVoidHandlerUnderAStarDeclarationYieldsUndefined)
{
    const Atom function = prototypeFunction("Object", "valueOf");
    const Atom prototype = construct(global("Object"));
    EXPECT_EQ(invoke(aot::builtin::Function::method::set_prototype, function, {prototype}), kUndefinedAtom);
    EXPECT_EQ(get(function, "prototype"), prototype);
    EXPECT_EQ(invoke(aot::builtin::Function::method::set_prototype, function, {kUndefinedAtom}), kUndefinedAtom);
    // No prototype reads back as undefined.
    EXPECT_EQ(get(function, "prototype"), kUndefinedAtom);
    // A value that is no object is refused by the member.
    EXPECT_EQ(raised([&] { invoke(aot::builtin::Function::method::set_prototype, function, {integerToAtom(5)}); }).id,
              kPrototypeTypeError);
}

TEST_F(CoreThunks, OneArgumentTooManyWithoutRestIsRefused)
{
    const RaisedError tooMany = raised([&] { callGlobal("isNaN", {integerToAtom(1), integerToAtom(2)}); });
    EXPECT_EQ(tooMany.className, "ArgumentError");
    EXPECT_EQ(tooMany.id, kWrongArgumentCountError);
    // parseInt has two parameters: three are one too many.
    EXPECT_EQ(raised([&] { callGlobal("parseInt", {str("1"), integerToAtom(10), integerToAtom(3)}); }).id,
              kWrongArgumentCountError);
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// Object's inline isPrototypeOf through the started core (String's and
// Math's inline natives are rows of the table above).
TEST_F(CoreThunks, IsPrototypeOfWalksTheChainOfTheCandidatesPrototype)
{
    const Atom objectPrototype = prototypeOf("Object");
    EXPECT_EQ(callMethod(objectPrototype, as3("isPrototypeOf"), {kNullObjectAtom}), kFalseAtom);
    EXPECT_EQ(callMethod(objectPrototype, as3("isPrototypeOf"), {kUndefinedAtom}), kFalseAtom);
    EXPECT_EQ(callMethod(objectPrototype, as3("isPrototypeOf"), {integerToAtom(5)}), kTrueAtom);
    EXPECT_EQ(callMethod(prototypeOf("Number"), as3("isPrototypeOf"), {integerToAtom(5)}), kTrueAtom);
    EXPECT_EQ(callMethod(prototypeOf("Boolean"), as3("isPrototypeOf"), {integerToAtom(5)}), kFalseAtom);
    EXPECT_EQ(callMethod(objectPrototype, as3("isPrototypeOf"), {objectPrototype}), kFalseAtom);
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// ByteArray.readBytes(bytes:ByteArray, ...): an argument of an unrelated
// class is refused by the invoker's coercion with TypeError 1034, so the
// native never sees it; null and a ByteArray pass the coercion and reach it.
TEST_F(CoreThunks, AClassParameterOfAnUnrelatedClassIsRefusedBeforeTheThunk)
{
    namespace bytes = aot::builtin::ByteArray;
    const Atom byteArrayClass = global("ByteArray", "zinth.utils");
    const Atom receiver = construct(byteArrayClass);
    callMethod(receiver, "writeByte", {integerToAtom(65)});
    set(receiver, "position", integerToAtom(0));
    for (const Atom unrelated : {construct(global("Date"), {integerToAtom(0)}), construct(global("Object")),
                                 str("text"), integerToAtom(3)}) {
        const RaisedError refused = raised([&] { invoke(bytes::method::readBytes, receiver, {unrelated}); });
        EXPECT_EQ(refused.className, "TypeError") << text(unrelated);
        EXPECT_EQ(refused.id, kCheckTypeFailedError) << text(unrelated);
        EXPECT_EQ(get(receiver, "position"), integerToAtom(0)) << text(unrelated);
    }
    withDebugger([&] {
        const RaisedError refused =
            raised([&] { invoke(bytes::method::readBytes, receiver, {construct(global("Date"), {integerToAtom(0)})}); });
        EXPECT_NE(refused.message.find("ByteArray"), std::string::npos) << refused.message;
    });
    // A ByteArray reaches the native, which reads the receiver's byte into it.
    const Atom target = construct(byteArrayClass);
    EXPECT_EQ(invoke(bytes::method::readBytes, receiver, {target}), kUndefinedAtom);
    EXPECT_EQ(get(target, "length"), integerToAtom(1));
    EXPECT_EQ(get(receiver, "position"), integerToAtom(1));
    // null passes the coercion: the native's own check answers.
    const RaisedError nullBytes = raised([&] { invoke(bytes::method::readBytes, receiver, {kNullObjectAtom}); });
    EXPECT_EQ(nullBytes.className, "TypeError");
    EXPECT_EQ(nullBytes.id, kNullArgumentError);
}

}  // namespace
}  // namespace tolvane
