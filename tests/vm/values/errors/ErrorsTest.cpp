// The native error classes' instance factory and size, and raising an error
// by id with Error.throwError's message substitution.
#include "tests/support/abc/AbcSpecs.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"

#include <typeinfo>

namespace tolvane {
namespace {

class ErrorsTest : public ToplevelTest {
protected:
    ErrorClass* error() { return static_cast<ErrorClass*>(toplevel->errorClass()); }
    std::string substitute(std::string_view message, std::vector<Atom> args)
    {
        return text(ErrorClass::substituteMessageArguments(core, name(message), args.data(),
                                                           static_cast<uint32_t>(args.size())));
    }
};

TEST_F(ErrorsTest, CreateInstanceLeavesMessageAndNameNullAndTheIdZero)
{
    struct Case {
        uint32_t index;
        const std::type_info& instanceType;
    };
    const Case cases[] = {
        {Toplevel::kDefinitionErrorClassIndex, typeid(DefinitionErrorObject)},
        {Toplevel::kEvalErrorClassIndex, typeid(EvalErrorObject)},
        {Toplevel::kRangeErrorClassIndex, typeid(RangeErrorObject)},
        {Toplevel::kReferenceErrorClassIndex, typeid(ReferenceErrorObject)},
        {Toplevel::kSecurityErrorClassIndex, typeid(SecurityErrorObject)},
        {Toplevel::kSyntaxErrorClassIndex, typeid(SyntaxErrorObject)},
        {Toplevel::kTypeErrorClassIndex, typeid(TypeErrorObject)},
        {Toplevel::kURIErrorClassIndex, typeid(URIErrorObject)},
        {Toplevel::kVerifyErrorClassIndex, typeid(VerifyErrorObject)},
        {Toplevel::kUninitializedErrorClassIndex, typeid(UninitializedErrorObject)},
        {Toplevel::kArgumentErrorClassIndex, typeid(ArgumentErrorObject)},
    };
    for (const Case& c : cases) {
        ClassClosure* cls = toplevel->builtinClass(c.index);
        ASSERT_NE(dynamic_cast<NativeErrorClass*>(cls), nullptr) << c.index;
        ScriptObject* made = cls->createInstance(cls->ivtable(), cls->prototypePtr());
        EXPECT_EQ(typeid(*made), c.instanceType) << c.index;
        auto* instance = static_cast<ErrorObject*>(made);
        EXPECT_EQ(instance->messageAtom(), kNullObjectAtom) << c.index;
        EXPECT_EQ(instance->nameAtom(), kNullObjectAtom) << c.index;
        EXPECT_EQ(instance->errorID(), 0) << c.index;
        EXPECT_EQ(instance->getDelegate(), cls->prototypePtr()) << c.index;
        EXPECT_EQ(instance->errorStackTrace(), nullptr) << "no trace without a debugger";
        // The class object's plain prototype delegates to Error's.
        EXPECT_EQ(cls->prototypePtr()->getDelegate(), toplevel->errorClass()->prototypePtr()) << c.index;
        EXPECT_EQ(dynamic_cast<ErrorObject*>(cls->prototypePtr()), nullptr) << "a plain object";
    }
}

TEST_F(ErrorsTest, AContentSubclassOfAnErrorClassHasErrorObjectsSizePlusItsSlots)
{
    ContentBlock block;
    using abctest::Trait;
    const uint32_t number = block.qname("Number");
    block.addClass("DetailedError", "TypeError", false,
                   {Trait::slot(block.qname("detail"), 0, 0), Trait::slot(block.qname("weight"), 0, number)});
    PoolObject* pool = nullptr;
    auto failure = catchError([&] { pool = loadContent(block.bytes()); });
    ASSERT_FALSE(failure) << failure->message;
    ClassClosure* detailed = newClass(pool, 0, toplevel->typeErrorClass());
    // Creation of a content class goes up to its nearest native base class
    // (the object model's walk); TypeError's factory then sizes the instance
    // by the content class's traits.
    ScriptObject* made = toplevel->typeErrorClass()->createInstance(detailed->ivtable(), detailed->prototypePtr());
    auto* instance = dynamic_cast<TypeErrorObject*>(made);
    ASSERT_NE(instance, nullptr) << "the native base class makes the instance";
    const Traits* traits = instance->traits();
    EXPECT_EQ(traits->nativeSize(), sizeof(ErrorObject));
    EXPECT_GE(traits->instanceSize(), sizeof(ErrorObject) + sizeof(Atom) + sizeof(double)) << "two slots of its own";
    // The object covers the native part and every slot.
    EXPECT_GE(Krgc::GC::Size(instance), traits->instanceSize());
    EXPECT_LT(Krgc::GC::Size(instance), traits->instanceSize() + 16u);
    EXPECT_EQ(instance->errorID(), 0);
    EXPECT_EQ(instance->messageAtom(), kNullObjectAtom);
    EXPECT_EQ(instance->getDelegate(), detailed->prototypePtr());
}

TEST_F(ErrorsTest, SubstitutionReplacesTheFirstSixArgumentsAndDropsOtherPlaceholders)
{
    const Atom x = key("x");
    const Atom seven[] = {key("a"), key("b"), key("c"), key("d"), key("e"), key("f"), key("g")};
    const std::vector<Atom> all(std::begin(seven), std::end(seven));
    struct Case {
        const char* message;
        std::vector<Atom> args;
        const char* expected;
    };
    const Case cases[] = {
        {"Type Coercion failed: cannot convert %1 to %2.", {x}, "Type Coercion failed: cannot convert x to ."},
        {"%1 and %1", {x}, "x and x"},
        {"n=%1", {integerToAtom(5)}, "n=5"},
        {"n=%1", {core->doubleToAtom(2.5)}, "n=2.5"},
        {"%1/%2", {kNullObjectAtom, kUndefinedAtom}, "null/undefined"},
        {"%1%2%3%4%5%6%7", all, "abcdef"},
        {"[%0][%7][%8][%9]", all, "[][][][]"},
        {"100% sure, 50%", {x}, "100% sure, 50%"},
        {"%%1%", {x}, "%x%"},
        {"Error #1004", {x}, "Error #1004"},
        {"%1", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(substitute(c.message, c.args), c.expected) << c.message;
    EXPECT_EQ(text(ErrorClass::substituteMessageArguments(core, nullptr, nullptr, 0)), "null");
}

TEST_F(ErrorsTest, ThrowErrorByIdRaisesTheGivenClassWithBothMessageForms)
{
    const Atom typeError = toplevel->typeErrorClass()->toAtom();
    auto raise1004 = [&] {
        const Atom args[] = {key("Boolean.prototype.toString")};
        error()->throwErrorById(typeError, 1004, args, 1);
    };
    auto bare = catchErrorWithoutDebugger(raise1004);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->className, "TypeError");
    EXPECT_EQ(bare->id, 1004);
    EXPECT_EQ(bare->message, "Error #1004");
    EXPECT_EQ(expectError(raise1004, "TypeError", 1004),
              "Error #1004: Method Boolean.prototype.toString was invoked on an incompatible object.");

    // 1034 has %1 and %2: with one argument %2 disappears; a number is
    // written as its string.
    EXPECT_EQ(expectError(
                  [&] {
                      const Atom args[] = {integerToAtom(12)};
                      error()->throwErrorById(typeError, 1034, args, 1);
                  },
                  "TypeError", 1034),
              "Error #1034: Type Coercion failed: cannot convert 12 to .");
    EXPECT_EQ(expectError([&] { error()->throwErrorById(toplevel->rangeErrorClass()->toAtom(), 1125, nullptr, 0); },
                          "RangeError", 1125)
                  .rfind("Error #1125: ", 0),
              0u);
}

TEST_F(ErrorsTest, ThrowErrorByIdRaisesTheErrorOfAnArgumentsConversionInstead)
{
    ScriptObject* argument = newObject();
    TestFunction* toString = newFunction();
    toString->behaviour = [&](int32_t, Atom*) -> Atom { toplevel->throwRangeError(1125); };
    argument->setAtomProperty(key("toString"), toString->toAtom());
    const Atom args[] = {argument->toAtom()};
    expectError([&] { error()->throwErrorById(toplevel->typeErrorClass()->toAtom(), 1004, args, 1); }, "RangeError",
                1125);
    EXPECT_EQ(toString->calls, 1);
}

TEST_F(ErrorsTest, ThrowErrorByIdWithATypeThatIsNoObjectRaises1007)
{
    for (Atom type : {kNullObjectAtom, kUndefinedAtom, integerToAtom(3)})
        expectError([&] { error()->throwErrorById(type, 1004, nullptr, 0); }, "TypeError", 1007);
}

}  // namespace
}  // namespace tolvane
