// Object, Class, Function, the errors, raising by id, Namespace and Boolean,
// used as content uses them: through the started core's property operations
// and calls.
#include "tests/library/core/StartedCore.h"

#include "builtin.ids.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorClass.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolvane {
namespace {

class CoreClasses : public StartedCore {
protected:
    // The names a for-in loop over object yields (its own and its
    // prototypes' enumerable properties).
    std::set<std::string> forInNames(Atom object)
    {
        std::set<std::string> names;
        for (ScriptObject* o = atomToObject(object); o; o = o->getDelegate()) {
            for (int32_t index = o->nextNameIndex(0); index > 0; index = o->nextNameIndex(index))
                names.insert(text(o->nextName(index)));
        }
        return names;
    }
    Atom newObject() { return construct(global("Object")); }
    // The environment through which compiled code calls a method of the
    // block directly (early bound).
    static MethodEnv* direct(uint32_t method) { return (*aot::builtin::kAbcInfo.abcEnvCell)->methodForDirectCall(method); }
    // Error.throwError(type, index, rest...) as compiled code calls it.
    RaisedError throwError(const char* type, uint32_t index, std::vector<Atom> values)
    {
        RootedAtoms rest(gc, std::move(values));
        return raised([&] {
            auto* error = static_cast<ErrorClass*>(atomToObject(global("Error")));
            aot::builtin::Error::throwError(error, static_cast<ClassClosure*>(atomToObject(global(type))), index,
                                            rest.data(), static_cast<uint32_t>(rest.size()), nullptr,
                                            direct(aot::builtin::Error::staticMethod::throwError));
        });
    }
};

const char* const kObjectPrototypeNames[] = {"hasOwnProperty", "propertyIsEnumerable", "setPropertyIsEnumerable",
                                             "isPrototypeOf",  "toString",             "toLocaleString",
                                             "valueOf"};

// ---- Object, Class and Function

TEST_F(CoreClasses, ObjectPrototypeFunctionsAreHiddenFromForInWhileWrittenPropertiesAreNot)
{
    const Atom prototype = prototypeOf("Object");
    EXPECT_EQ(get(prototype, "toString"), get(prototype, "toLocaleString"));
    for (const Atom object : {newObject(), prototype}) {
        const std::set<std::string> names = forInNames(object);
        for (const char* name : kObjectPrototypeNames)
            EXPECT_EQ(names.count(name), 0u) << name;
    }
    set(prototype, "written", integerToAtom(1));
    EXPECT_EQ(forInNames(newObject()).count("written"), 1u);
    EXPECT_EQ(callMethod(prototype, as3("propertyIsEnumerable"), {str("written")}), kTrueAtom);
    EXPECT_EQ(callMethod(prototype, as3("propertyIsEnumerable"), {str("valueOf")}), kFalseAtom);
}

TEST_F(CoreClasses, ObjectPrototypeFunctionsAndTheNamesTheyPass)
{
    EXPECT_EQ(call(prototypeFunction("Object", "valueOf"), integerToAtom(5)), integerToAtom(5));
    const Atom object = newObject();
    set(object, "12", kTrueAtom);
    set(object, "undefined", kTrueAtom);
    const Atom hasOwn = prototypeFunction("Object", "hasOwnProperty");
    // 12 is passed as "12"; no argument is a null name, not "undefined".
    EXPECT_EQ(call(hasOwn, object, {integerToAtom(12)}), kTrueAtom);
    EXPECT_EQ(call(hasOwn, object), kFalseAtom);
    EXPECT_EQ(callMethod(object, as3("hasOwnProperty")), kFalseAtom);
    EXPECT_EQ(callMethod(object, as3("hasOwnProperty"), {integerToAtom(12)}), kTrueAtom);
    // The prototype function propertyIsEnumerable answers unconverted, the
    // other two always a Boolean.
    EXPECT_EQ(call(prototypeFunction("Object", "propertyIsEnumerable"), object, {str("12")}), kTrueAtom);
    EXPECT_EQ(call(prototypeFunction("Object", "isPrototypeOf"), prototypeOf("Object"), {object}), kTrueAtom);
    EXPECT_EQ(call(prototypeFunction("Object", "isPrototypeOf"), object, {object}), kFalseAtom);
}

TEST_F(CoreClasses, FunctionPrototypeFunctions)
{
    const Atom toStringFn = prototypeFunction("Function", "toString");
    EXPECT_EQ(get(prototypeOf("Function"), "toLocaleString"), toStringFn);
    for (const Atom receiver : {integerToAtom(3), newObject(), toStringFn, kUndefinedAtom})
        EXPECT_EQ(text(call(toStringFn, receiver)), "function Function() {}");
    // A closure called with a null or undefined this runs on the global
    // object, which is no function; the bodies themselves raise the null
    // receiver's error for both, so both are called directly here.
    namespace fn = aot::builtin::Function;
    const Atom applyFn = prototypeFunction("Function", "apply");
    for (const Atom self : {kUndefinedAtom, kNullObjectAtom}) {
        EXPECT_EQ(raised([&] { fn::prototype::call(self, kUndefinedAtom, nullptr, 0, nullptr,
                                                   direct(fn::prototypeMethod::call)); }).id,
                  kConvertNullToObjectError);
        EXPECT_EQ(raised([&] { fn::prototype::apply(self, kUndefinedAtom, kUndefinedAtom,
                                                    direct(fn::prototypeMethod::apply)); }).id,
                  kConvertNullToObjectError);
    }
    EXPECT_EQ(raised([&] { call(applyFn, kUndefinedAtom); }).id, kCheckTypeFailedError);
    const RaisedError notAFunction = raised([&] { call(applyFn, newObject()); });
    EXPECT_EQ(notAFunction.className, "TypeError");
    EXPECT_EQ(notAFunction.id, kCheckTypeFailedError);
    // apply.call(f, o, null): f runs with this o and no arguments.
    const Atom valueOf = prototypeFunction("Object", "valueOf");
    const Atom object = newObject();
    EXPECT_EQ(call(applyFn, valueOf, {object, kNullObjectAtom}), object);
    const Atom hasOwn = prototypeFunction("Object", "hasOwnProperty");
    set(object, "undefined", kTrueAtom);
    EXPECT_EQ(call(applyFn, hasOwn, {object, kNullObjectAtom}), kFalseAtom);
    EXPECT_EQ(raised([&] { call(applyFn, hasOwn, {object, integerToAtom(1)}); }).id, kApplyNotAnArrayError);
    EXPECT_TRUE(isNonNullObject(prototypeFunction("Function", "call")));
    const std::set<std::string> names = forInNames(prototypeOf("Function"));
    for (const char* name : {"toString", "toLocaleString", "call", "apply"})
        EXPECT_EQ(names.count(name), 0u) << name;
}

// call and apply reached as closures, late-bound: call's extra arguments
// come through the invoker as its rest Array and go on as the arguments of
// the function called.
TEST_F(CoreClasses, CallAndApplyThroughClosuresPassTheirArguments)
{
    const Atom callFn = prototypeFunction("Function", "call");
    const Atom applyFn = prototypeFunction("Function", "apply");
    const Atom max = get(global("Math"), "max");
    const Atom valueOf = prototypeFunction("Object", "valueOf");
    const Atom object = newObject();
    const auto numberOf = [&](Atom a) { return core->atomToNumber(a); };
    // Function.prototype.call.call(Math.max, null, 3, 9, 4): the rest values
    // reach max's own rest.
    EXPECT_EQ(numberOf(call(callFn, max, {kNullObjectAtom, integerToAtom(3), integerToAtom(9), integerToAtom(4)})), 9.0);
    EXPECT_EQ(numberOf(callMethod(max, as3("call"), {kNullObjectAtom, integerToAtom(-2), integerToAtom(-7)})), -2.0);
    // No extra argument: max sees none.
    EXPECT_EQ(numberOf(call(callFn, max, {kNullObjectAtom})), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(call(callFn, valueOf, {object}), object);
    EXPECT_EQ(call(callFn, valueOf, {integerToAtom(5)}), integerToAtom(5));
    // call through call: the inner call gets the extras as its arguments.
    EXPECT_EQ(numberOf(call(callFn, callFn, {max, kNullObjectAtom, integerToAtom(1), integerToAtom(8)})), 8.0);
    // apply spreads an Array; a value that is no Array is refused.
    const Atom values = construct(global("Array"), {integerToAtom(3), integerToAtom(11), integerToAtom(4)});
    EXPECT_EQ(numberOf(call(applyFn, max, {kNullObjectAtom, values})), 11.0);
    EXPECT_EQ(numberOf(callMethod(max, as3("apply"), {kNullObjectAtom, values})), 11.0);
    EXPECT_EQ(raised([&] { call(applyFn, max, {kNullObjectAtom, newObject()}); }).id, kApplyNotAnArrayError);
    // call.call(undefined): the closure runs on the global object, which is
    // no function (the bodies entered directly raise 1009, above).
    const RaisedError onUndefined = raised([&] { call(callFn, callFn, {kUndefinedAtom}); });
    EXPECT_EQ(onUndefined.className, "TypeError");
    EXPECT_EQ(onUndefined.id, kCheckTypeFailedError);
    EXPECT_EQ(raised([&] { call(callFn, kUndefinedAtom); }).id, kCheckTypeFailedError);
}

TEST_F(CoreClasses, LengthOfTheCoreClasses)
{
    EXPECT_EQ(get(global("Object"), "length"), integerToAtom(1));
    EXPECT_EQ(get(global("Class"), "length"), integerToAtom(1));
    EXPECT_EQ(get(global("Function"), "length"), integerToAtom(1));
    EXPECT_EQ(get(global("Boolean"), "length"), integerToAtom(1));
    EXPECT_EQ(get(global("Namespace"), "length"), integerToAtom(2));
}

// ---- Errors

TEST_F(CoreClasses, NewErrorsTakeTheirMessageIdAndName)
{
    const Atom plain = construct(global("Error"));
    EXPECT_EQ(text(get(plain, "message")), "");
    EXPECT_EQ(get(plain, "errorID"), integerToAtom(0));
    EXPECT_EQ(text(get(plain, "name")), "Error");
    EXPECT_EQ(text(callMethod(plain, "toString")), "Error");
    const Atom five = construct(global("Error"), {integerToAtom(5)});
    EXPECT_EQ(get(five, "message"), integerToAtom(5));
    EXPECT_EQ(text(callMethod(five, "toString")), "Error: 5");
    const Atom typeError = construct(global("TypeError"), {str("x"), integerToAtom(1034)});
    EXPECT_EQ(text(get(typeError, "name")), "TypeError");
    EXPECT_EQ(get(typeError, "errorID"), integerToAtom(1034));
    EXPECT_EQ(text(callMethod(typeError, "toString")), "TypeError: x");
    // Calling an error class constructs.
    const Atom called = call(global("TypeError"), kUndefinedAtom, {str("x")});
    EXPECT_EQ(text(callMethod(called, "toString")), "TypeError: x");
    EXPECT_EQ(toplevel->vtableOfAtom(called), toplevel->vtableOfAtom(typeError));
}

TEST_F(CoreClasses, TheErrorsOfThePackageKeepErrorsName)
{
    for (const char* name : {"IOError", "MemoryError", "EOFError"}) {
        const Atom error = construct(global(name, "zinth.errors"), {str("x")});
        EXPECT_EQ(text(get(error, "name")), "Error") << name;
        EXPECT_EQ(text(callMethod(error, "toString")), "Error: x") << name;
        EXPECT_EQ(text(get(prototypeOf(name, "zinth.errors"), "name")), name);
    }
}

TEST_F(CoreClasses, APrototypesNameReachesOnlyLaterErrors)
{
    const Atom before = construct(global("RangeError"), {str("r")});
    set(prototypeOf("RangeError"), "name", str("Renamed"));
    const Atom after = construct(global("RangeError"), {str("r")});
    EXPECT_EQ(text(get(before, "name")), "RangeError");
    EXPECT_EQ(text(get(after, "name")), "Renamed");
    EXPECT_EQ(text(callMethod(after, "toString")), "Renamed: r");
}

TEST_F(CoreClasses, ErrorPrototypeAndItsToString)
{
    const Atom prototype = prototypeOf("Error");
    // Error.prototype is an Error: name and message are its variables,
    // which the initialiser leaves unmarked; toString is hidden.
    EXPECT_EQ(text(get(prototype, "message")), "Error");
    EXPECT_EQ(text(get(prototype, "name")), "Error");
    EXPECT_EQ(callMethod(prototype, as3("propertyIsEnumerable"), {str("toString")}), kFalseAtom);
    EXPECT_EQ(forInNames(prototype).count("toString"), 0u);
    const Atom error = construct(global("Error"), {str("")});
    set(error, "name", kNullObjectAtom);
    EXPECT_TRUE(atomIsNull(call(get(prototype, "toString"), error)));
    const RaisedError notAnError = raised([&] { call(get(prototype, "toString"), newObject()); });
    EXPECT_EQ(notAnError.id, kCheckTypeFailedError);
}

// ---- Raising by id

TEST_F(CoreClasses, ThrowErrorRaisesTheClassWithTheTableMessage)
{
    const RaisedError bare = throwError("TypeError", 1004, {str("Boolean.prototype.toString")});
    EXPECT_EQ(bare.className, "TypeError");
    EXPECT_EQ(bare.id, 1004);
    EXPECT_EQ(bare.message, "Error #1004");
    withDebugger([&] {
        EXPECT_EQ(throwError("TypeError", 1004, {str("Boolean.prototype.toString")}).message,
                  "Error #1004: Method Boolean.prototype.toString was invoked on an incompatible object.");
        // %1 and %2 with one argument: %2 goes; a number is written as its string.
        EXPECT_EQ(throwError("TypeError", 1034, {integerToAtom(7)}).message,
                  "Error #1034: Type Coercion failed: cannot convert 7 to .");
        // Arguments past the sixth are dropped.
        EXPECT_EQ(throwError("RangeError", 1034,
                             {str("a"), str("b"), str("c"), str("d"), str("e"), str("f"), str("g")})
                      .message,
                  "Error #1034: Type Coercion failed: cannot convert a to b.");
        // No extra arguments: every placeholder goes.
        EXPECT_EQ(throwError("RangeError", 1125, {}).message, "Error #1125: The index  is out of range .");
    });
    EXPECT_EQ(throwError("RangeError", 1034, {str("a")}).className, "RangeError");
}

// The placeholders of any message, through throwError's RegExp, the native
// replace and its replacement function: %1 to %6 are the first six extra
// arguments converted to strings, every other "%" and digit goes.
TEST_F(CoreClasses, ThrowErrorReplacesThePlaceholdersOfAnyMessage)
{
    constexpr int32_t kMessageId = 9001;  // an id the table does not know
    // The table's strings live in lists outside the collected heap: rooted.
    const RootedAtoms kept(gc, {str("x"), str("%2"), number(2.5)});
    const Atom x = kept[0];
    const RootedAtoms seven(gc, {str("a"), str("b"), str("c"), str("d"), str("e"), str("f"), str("g")});
    struct Case {
        std::optional<std::string> message;
        std::vector<Atom> rest;
        const char* expected;
    };
    const Case cases[] = {
        {"Type Coercion failed: cannot convert %1 to %2.", {x}, "Type Coercion failed: cannot convert x to ."},
        {"%1 and %1", {x}, "x and x"},
        {"n=%1", {integerToAtom(5)}, "n=5"},
        {"n=%1", {kept[2]}, "n=2.5"},
        {"%1/%2", {kNullObjectAtom, kUndefinedAtom}, "null/undefined"},
        {"%1%2%3%4%5%6%7", seven.values(), "abcdef"},
        {"[%0][%7][%8][%9]", seven.values(), "[][][][]"},
        {"100% sure, 50%", {x}, "100% sure, 50%"},
        {"%%1%", {x}, "%x%"},
        {"%1%", {kept[1]}, "%2%"},
        {"no placeholder", {x}, "no placeholder"},
        {"%1", {}, ""},
        {"", {x}, ""},
        {std::nullopt, {x}, "null"},
    };
    for (const Case& c : cases) {
        core->errorMessages[kMessageId] = c.message;
        const RaisedError error = throwError("RangeError", kMessageId, c.rest);
        EXPECT_EQ(error.className, "RangeError") << c.expected;
        EXPECT_EQ(error.id, kMessageId);
        EXPECT_EQ(error.message, c.expected) << c.message.value_or("(none)");
    }
    core->errorMessages.clear();
}

TEST_F(CoreClasses, ThrowErrorRaisesTheErrorOfAnArgumentsConversionInstead)
{
    // An object whose toString is Boolean's prototype function: converting
    // it raises TypeError 1004 through a throwError call of its own, whose
    // replacement function reads its own call's arguments.
    const Atom argument = newObject();
    set(argument, "toString", prototypeFunction("Boolean", "toString"));
    withDebugger([&] {
        const RaisedError inner = throwError("RangeError", 1034, {argument});
        EXPECT_EQ(inner.className, "TypeError");
        EXPECT_EQ(inner.id, 1004);
        EXPECT_EQ(inner.message, "Error #1004: Method Boolean.prototype.toString was invoked on an incompatible object.");
        // A message without placeholders converts nothing.
        const RaisedError outer = throwError("RangeError", 1126, {argument});
        EXPECT_EQ(outer.className, "RangeError");
        EXPECT_EQ(outer.id, 1126);
        EXPECT_EQ(outer.message, "Error #1126: Cannot change the length of a fixed Vector.");
    });
    // Without a debugger the message has no placeholders at all.
    const RaisedError bare = throwError("RangeError", 1034, {argument});
    EXPECT_EQ(bare.className, "RangeError");
    EXPECT_EQ(bare.message, "Error #1034");
}

TEST_F(CoreClasses, ThrowErrorWithATypeThatCannotConstruct)
{
    // A null class: the construction raises TypeError 1007, as new does.
    const RaisedError nullType = raised([&] {
        auto* error = static_cast<ErrorClass*>(atomToObject(global("Error")));
        aot::builtin::Error::throwError(error, nullptr, 1004, nullptr, 0, nullptr,
                                        direct(aot::builtin::Error::staticMethod::throwError));
    });
    EXPECT_EQ(nullType.className, "TypeError");
    EXPECT_EQ(nullType.id, kConstructOfNonFunctionError);
    // A null receiver is the null-receiver error.
    const RaisedError nullReceiver = raised([&] {
        aot::builtin::Error::throwError(nullptr, static_cast<ClassClosure*>(atomToObject(global("TypeError"))), 1004,
                                        nullptr, 0, nullptr, direct(aot::builtin::Error::staticMethod::throwError));
    });
    EXPECT_EQ(nullReceiver.id, kConvertNullToObjectError);
}

// Error.throwError reached as a property of Error and as a closure: its
// index and rest arguments come through the invoker.
TEST_F(CoreClasses, ThrowErrorCalledLateBound)
{
    const Atom error = global("Error");
    const Atom throwErrorFn = get(error, "throwError");
    const auto byProperty = [&](const char* type, std::initializer_list<Atom> rest) {
        std::vector<Atom> values{error, global(type), integerToAtom(1004)};
        values.insert(values.end(), rest);
        RootedAtoms argv(gc, std::move(values));
        return raised([&] {
            const Multiname n = name("throwError");
            VTable* vtable = toplevel->vtableOfAtom(error);
            toplevel->callPropertyWithBinding(error, &n, static_cast<int32_t>(argv.size() - 1), argv.data(), vtable,
                                              toplevel->getBinding(vtable->traits, &n));
        });
    };
    const RaisedError bare = byProperty("TypeError", {str("Boolean.prototype.toString")});
    EXPECT_EQ(bare.className, "TypeError");
    EXPECT_EQ(bare.id, 1004);
    EXPECT_EQ(bare.message, "Error #1004");
    withDebugger([&] {
        EXPECT_EQ(byProperty("RangeError", {str("x.y")}).message,
                  "Error #1004: Method x.y was invoked on an incompatible object.");
        // No argument for %1: it disappears.
        const RaisedError noArgument = byProperty("ArgumentError", {});
        EXPECT_EQ(noArgument.className, "ArgumentError");
        EXPECT_EQ(noArgument.message, "Error #1004: Method  was invoked on an incompatible object.");
        // Through the closure, with a number argument and more than six.
        const RaisedError viaClosure = raised([&] {
            call(throwErrorFn, kNullObjectAtom,
                 {global("TypeError"), integerToAtom(1034), number(2.5), str("b"), str("c"), str("d"), str("e"),
                  str("f"), str("g")});
        });
        EXPECT_EQ(viaClosure.className, "TypeError");
        EXPECT_EQ(viaClosure.id, 1034);
        EXPECT_EQ(viaClosure.message, "Error #1034: Type Coercion failed: cannot convert 2.5 to b.");
    });
    // The type must be a class: anything else is refused before raising.
    const RaisedError notAClass = raised([&] { call(throwErrorFn, kNullObjectAtom, {newObject(), integerToAtom(1004)}); });
    EXPECT_EQ(notAClass.className, "TypeError");
    EXPECT_EQ(notAClass.id, kCheckTypeFailedError);
}

// ---- Namespace and Boolean

TEST_F(CoreClasses, NamespaceAndBooleanPrototypes)
{
    const Atom nsPrototype = prototypeOf("Namespace");
    EXPECT_EQ(text(callMethod(nsPrototype, "toString")), "");
    EXPECT_EQ(text(callMethod(nsPrototype, "valueOf")), "");
    // As compiled code calls the body (a closure would run on the global).
    namespace ns = aot::builtin::Namespace;
    EXPECT_EQ(raised([&] { ns::prototype::valueOf(kUndefinedAtom, direct(ns::prototypeMethod::valueOf)); }).id,
              kConvertNullToObjectError);
    EXPECT_EQ(raised([&] { call(get(nsPrototype, "toString"), integerToAtom(1)); }).id, kCheckTypeFailedError);
    const Atom as3Value = global("AS3");
    EXPECT_EQ(text(call(get(nsPrototype, "toString"), as3Value)), text(as3Value));
    EXPECT_EQ(text(callMethod(as3Value, as3("valueOf"))), text(as3Value));
    // The native getters.
    EXPECT_EQ(text(get(as3Value, "uri")), aot::builtin::kAS3NamespaceUri);
    const Atom made = construct(global("Namespace"), {str("p"), str("u:v")});
    EXPECT_EQ(text(get(made, "prefix")), "p");
    EXPECT_EQ(text(get(made, "uri")), "u:v");
    EXPECT_EQ(text(callMethod(made, "toString")), "u:v");

    const Atom boolPrototype = prototypeOf("Boolean");
    EXPECT_EQ(text(callMethod(boolPrototype, "toString")), "false");
    EXPECT_EQ(callMethod(boolPrototype, "valueOf"), kFalseAtom);
    EXPECT_EQ(call(get(boolPrototype, "valueOf"), kTrueAtom), kTrueAtom);
    EXPECT_EQ(text(call(get(boolPrototype, "toString"), kTrueAtom)), "true");
    EXPECT_EQ(text(callMethod(kTrueAtom, as3("toString"))), "true");
    EXPECT_EQ(callMethod(kFalseAtom, as3("valueOf")), kFalseAtom);
    const RaisedError bare = raised([&] { call(get(boolPrototype, "toString"), integerToAtom(1)); });
    EXPECT_EQ(bare.className, "TypeError");
    EXPECT_EQ(bare.id, 1004);
    withDebugger([&] {
        EXPECT_EQ(raised([&] { call(get(boolPrototype, "toString"), integerToAtom(1)); }).message,
                  "Error #1004: Method Boolean.prototype.toString was invoked on an incompatible object.");
        EXPECT_EQ(raised([&] { call(get(boolPrototype, "valueOf"), str("x")); }).message,
                  "Error #1004: Method Boolean.prototype.valueOf was invoked on an incompatible object.");
    });
    // The class object is the toplevel's, and it converts.
    EXPECT_EQ(global("Boolean"), toplevel->booleanClass->toAtom());
    EXPECT_EQ(call(global("Boolean"), kUndefinedAtom, {integerToAtom(2)}), kTrueAtom);
    EXPECT_EQ(construct(global("Boolean")), kFalseAtom);
}

}  // namespace
}  // namespace tolvane
