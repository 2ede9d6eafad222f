// Class objects: coercion when called, construction through the creation
// hook and the class's constructor, the prototype getter and setter, the
// plain prototype, the type tag, the printed form and the memory estimate.
#include "tests/support/vmcore/CountingInitializer.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/values/strings/StringBuffer.h"

#include <cinttypes>
#include <cstdio>

namespace tolvane {
namespace {

// Each test starts with a freshly loaded pool declaring two classes. Only Plain is made into a
// class object up front; tests that need an unrelated type, or one whose names they can clear,
// make Other themselves from its index.
class ClassClosureTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        // The counters are static members, so without this reset the runs of an earlier test in
        // the same process would still be counted.
        CountingInitializer::reset();
        ContentBlock block;
        plainIndex = block.addClass("Plain");
        otherIndex = block.addClass("Other");
        pool = loadContent(block.bytes());
        plain = newClass(pool, plainIndex);
    }

    // Gives the class's instances a constructor that counts its runs.
    void giveCountingConstructor(ClassClosure* cls)
    {
        Traits* instanceTraits = cls->traits()->itraits();
        MethodInfo* init = instanceTraits->init();
        // The entry must go on the instance traits' init method, the same MethodInfo the
        // environment below is created from; the instance vtable then carries that environment to
        // construct.
        init->setEntries(nullptr, CountingInitializer::invoke);
        ScopeTypeChain* types = ScopeTypeChain::create(gc, instanceTraits, nullptr, nullptr, 0, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::create(gc, cls->ivtable(), abcEnv, types, nullptr, core->publicNamespace);
        cls->ivtable()->initEnvironment = MethodEnv::create(gc, init, scope);
    }

    std::string diagnostic(const ScriptObject* object)
    {
        StringBuffer out(core);
        object->printDiagnostic(out);
        // The text is copied into the returned string before the buffer goes out of scope.
        return out.c_str();
    }
    static std::string hex(Atom atom)
    {
        // Two hex digits per byte and the terminator: 17 characters for an 8-byte atom. The format
        // writes neither a 0x prefix nor leading zeros.
        char text[2 * sizeof(Atom) + 1];
        std::snprintf(text, sizeof text, "%" PRIxPTR, atom);
        return text;
    }

    uint32_t plainIndex = 0;
    uint32_t otherIndex = 0;
    PoolObject* pool = nullptr;
    ClassClosure* plain = nullptr;
};

TEST_F(ClassClosureTest, CallingWithAnotherArgumentCountRaisesArgumentError1112WithTheCount)
{
    struct Case {
        int32_t argc;
        const char* count;
    };
    for (const Case& c : {Case{0, "0"}, Case{2, "2"}}) {
        // Slot 0 is the receiver and is not part of argc, so argc 2 covers the two integers and
        // argc 0 leaves them unread.
        Atom argv[] = {plain->toAtom(), integerToAtom(1), integerToAtom(2)};
        auto error = catchError([&] { plain->call(c.argc, argv); });
        ASSERT_TRUE(error) << c.argc;
        EXPECT_EQ(error->className, "ArgumentError");
        EXPECT_EQ(error->id, 1112);
        EXPECT_EQ(error->message, std::string("Error #1112: Argument count mismatch on class coercion.  Expected 1, got ")
                                      + c.count + ".");
        // Without the debugger the same failure carries only its number, not the explanation or
        // the count.
        auto bare = catchErrorWithoutDebugger([&] { plain->call(c.argc, argv); });
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->message, "Error #1112");
    }
}

TEST_F(ClassClosureTest, CallingWithOneArgumentCoercesToTheInstanceType)
{
    ScriptObject* instance = newInstance(plain);
    Atom argv[] = {plain->toAtom(), instance->toAtom()};
    EXPECT_EQ(plain->call(1, argv), instance->toAtom()) << "an instance is returned unchanged";

    // Null belongs to the instance type as far as coercion goes, so it comes back as null instead
    // of raising an error.
    argv[1] = kNullObjectAtom;
    EXPECT_EQ(plain->call(1, argv), kNullObjectAtom);

    // Other does not derive from Plain, so its instance cannot be coerced.
    ClassClosure* other = newClass(pool, otherIndex);
    argv[1] = newInstance(other)->toAtom();
    auto error = catchError([&] { plain->call(1, argv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->id, 1034);

    // Builtin types convert: String(7) is "7", int("12") is 12.
    Atom toString[] = {toplevel->stringClass->toAtom(), integerToAtom(7)};
    EXPECT_EQ(textOf(toplevel->stringClass->call(1, toString)), "7");
    Atom toInt[] = {toplevel->intClass->toAtom(), key("12")};
    EXPECT_EQ(toplevel->intClass->call(1, toInt), integerToAtom(12));
}

TEST_F(ClassClosureTest, ConstructMakesAnInstanceRunsTheConstructorAndIgnoresItsResult)
{
    giveCountingConstructor(plain);
    // A string is set up as the constructor's result. If construct handed it on, made would hold a
    // string atom and the object check below would fail.
    CountingInitializer::reset(key("ignored"));
    // Even with no arguments the receiver slot must exist and be writable: construct replaces the
    // undefined here with the new object, as the last check shows.
    Atom argv[] = {kUndefinedAtom};
    Atom made = 0;
    auto raised = catchError([&] { made = plain->construct(0, argv); });
    ASSERT_FALSE(raised) << raised->className << " " << raised->message;
    ASSERT_TRUE(isNonNullObject(made));
    ScriptObject* object = atomToObject(made);
    EXPECT_EQ(object->vtable, plain->ivtable());
    EXPECT_EQ(object->getDelegate(), plain->prototypePtr());
    EXPECT_EQ(CountingInitializer::runs, 1);
    EXPECT_EQ(CountingInitializer::receiver, made) << "the new object is the constructor's receiver";
    EXPECT_EQ(CountingInitializer::argc, 0);
    EXPECT_EQ(argv[0], made);
}

TEST_F(ClassClosureTest, PrototypeGetterSetterAndPlainPrototype)
{
    const Atom before = plain->get_prototype();
    EXPECT_EQ(before, plain->prototypePtr()->toAtom());

    // A hook other than the default is installed first, so that the check below proves
    // setPrototype put the default back.
    plain->ivtable()->createInstanceHook = plainCreateInstanceHook;
    plain->setPrototype(nullptr);
    EXPECT_EQ(plain->get_prototype(), kUndefinedAtom) << "undefined, not null";
    EXPECT_EQ(plain->ivtable()->createInstanceHook, &defaultCreateInstanceHook);

    plain->installPlainPrototype();
    ScriptObject* prototype = plain->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->vtable, toplevel->objectVTable());
    EXPECT_EQ(prototype->getDelegate(), objectClass->prototypePtr());

    // The instance takes its vtable from the class but its delegate from the prototype just
    // installed.
    ScriptObject* bare = plain->newScriptObjectInstance();
    EXPECT_EQ(bare->vtable, plain->ivtable());
    EXPECT_EQ(bare->getDelegate(), prototype);
}

TEST_F(ClassClosureTest, TypeTagPrintedFormAndBytesUsed)
{
    EXPECT_EQ(text(plain->typeTagString()), "[class Plain]");
    const std::string named = diagnostic(plain);
    EXPECT_EQ(named.find("CC{}@"), std::string::npos) << named;
    EXPECT_NE(named.find("Plain"), std::string::npos) << named;

    ClassClosure* anonymous = newClass(pool, otherIndex);
    Traits* classTraits = anonymous->traits();
    // Both the class traits and the instance traits lose their names while keeping their
    // namespaces, so neither can supply a name to the printed form.
    classTraits->setNames(classTraits->ns(), nullptr);
    Traits* instanceTraits = anonymous->ivtable()->traits;
    instanceTraits->setNames(instanceTraits->ns(), nullptr);
    EXPECT_EQ(diagnostic(anonymous), "CC{}@" + hex(anonymous->toAtom()));
    EXPECT_EQ(text(anonymous->typeTagString()), "[class null]");

    const ScriptObject& asObject = *plain;
    // The qualified call bypasses virtual dispatch and yields the base share alone; an ordinary
    // call through the reference would reach any override and compare the estimate with itself.
    EXPECT_EQ(plain->bytesUsed(), asObject.ScriptObject::bytesUsed() + plain->vtable->bytesUsed());
    // A vtable size of zero would let the sum above hold even if the vtable were left out.
    EXPECT_GT(plain->vtable->bytesUsed(), 0u);
}

}  // namespace
}  // namespace tolvane
