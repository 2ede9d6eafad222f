// Function values: the receiver coercion, call and construct through the
// call environment, the type tag, the length and the prototype setter.
#include "tests/support/vmcore/CountingInitializer.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"

namespace tolvane {
namespace {

// Runs a hand-built function value against a native body that notes its receiver and counts its
// runs. SetUp loads a small block, swaps the entry of the last script's initialiser for that body,
// and ties it through a one-entry scope chain and a method environment to the function under test.
// A call or construct thus passes from the function through the environment into the body, whose
// static fields the tests then read. Those fields outlive a single test, so they are reset before
// runs are counted.
class FunctionObjectTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        CountingInitializer::reset();
        ContentBlock block;
        PoolObject* pool = loadContent(block.bytes());
        Traits* scriptTraits = pool->scriptAt(pool->scriptCount() - 1);
        MethodInfo* body = scriptTraits->init();
        body->setEntries(nullptr, CountingInitializer::invoke);
        scriptTraits->checkOverridesInHierarchy(toplevel);
        VTable* scriptVTable = core->newVTable(scriptTraits, toplevel->objectVTable(), toplevel);
        global = ScriptObject::create(scriptVTable, objectClass->prototypePtr());
        // One scope entry: the global object the function was made in.
        const ScopeTypeChain::NewEntry entry{scriptTraits, false};
        ScopeTypeChain* types = ScopeTypeChain::create(gc, scriptTraits, nullptr, &entry, 1, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::create(gc, scriptVTable, abcEnv, types, nullptr, core->publicNamespace);
        scope->setScope(0, global->toAtom());
        env = MethodEnv::create(gc, body, scope);

        VTable* functionVTable = toplevel->functionClass->ivtable();
        functionVTable->instanceVTable = toplevel->objectVTable();
        function = FunctionObject::create(functionVTable, env);
        held = function;
        function->setDelegate(toplevel->functionClass->prototypePtr());
        function->installPlainPrototype();
    }
    void TearDown() override
    {
        // Fixture members are destroyed after TearDown has run, so the counted reference is let go
        // here, before the base class takes down what it set up.
        held = nullptr;
        ToplevelTest::TearDown();
    }

    ScriptObject* global = nullptr;
    MethodEnv* env = nullptr;
    FunctionObject* function = nullptr;
    Krgc::RCPtr<FunctionObject*> held;
};

TEST_F(FunctionObjectTest, NullOrUndefinedReceiverBecomesTheScopesGlobalObject)
{
    for (Atom receiver : {kNullObjectAtom, kUndefinedAtom, global->toAtom()}) {
        // Slot 0 carries the receiver and the count leaves it out: a call with no arguments still
        // needs an array of one element.
        Atom argv[] = {receiver};
        function->call(0, argv);
        EXPECT_EQ(CountingInitializer::receiver, global->toAtom()) << receiver;
    }
    EXPECT_EQ(CountingInitializer::runs, 3);
}

TEST_F(FunctionObjectTest, ConstructKeepsAnObjectOrNullResultAndOtherwiseTheNewObject)
{
    struct Case {
        const char* what;
        Atom result;
        bool newObject;
    };
    ScriptObject* other = newObject();
    // The two empty values part here: a null result is handed back as it is, while undefined gives
    // way to the new object just as a string or an integer does.
    const Case cases[] = {
        {"string", key("s"), true},
        {"integer", integerToAtom(3), true},
        {"undefined", kUndefinedAtom, true},
        {"null", kNullObjectAtom, false},
        {"object", other->toAtom(), false},
    };
    for (const Case& c : cases) {
        // Sets the value the body will return and starts the count again, so each case expects one
        // run and not a running total.
        CountingInitializer::reset(c.result);
        Atom argv[] = {kUndefinedAtom};
        const Atom made = function->construct(0, argv);
        EXPECT_EQ(CountingInitializer::runs, 1) << c.what;
        if (c.newObject) {
            ASSERT_TRUE(isNonNullObject(made)) << c.what;
            EXPECT_EQ(made, CountingInitializer::receiver) << c.what;
            EXPECT_EQ(atomToObject(made)->getDelegate(), function->prototypePtr()) << c.what;
        } else {
            EXPECT_EQ(made, c.result) << c.what;
        }
    }
}

TEST_F(FunctionObjectTest, TypeTagLengthAndCodeContext)
{
    EXPECT_EQ(text(function->typeTagString()),
              "[object Function-" + std::to_string(env->method()->methodId()) + "]");
    EXPECT_EQ(function->get_length(), 0);
    EXPECT_EQ(function->callMethodEnv(), env);
    EXPECT_EQ(function->functionCodeContext(), abcEnv->codeContext());
}

TEST_F(FunctionObjectTest, PrototypeSetterRefusesPrimitivesAndClearsOnUndefined)
{
    EXPECT_EQ(expectError([&] { function->set_prototype(integerToAtom(5)); }, "TypeError", 1049),
              "Error #1049: Prototype objects must be vanilla Objects.");
    EXPECT_NE(function->prototypePtr(), nullptr) << "the old prototype stays";

    ScriptObject* replacement = newObject();
    function->set_prototype(replacement->toAtom());
    EXPECT_EQ(function->prototypePtr(), replacement);

    // A different hook is put in first; without it the last check could pass even if clearing the
    // prototype never touched the hook.
    function->ivtable()->createInstanceHook = plainCreateInstanceHook;
    function->set_prototype(kUndefinedAtom);
    EXPECT_EQ(function->prototypePtr(), nullptr);
    // A cleared prototype is a null pointer inside but reads back as undefined, not as the null
    // atom.
    EXPECT_EQ(function->get_prototype(), kUndefinedAtom);
    EXPECT_EQ(function->ivtable()->createInstanceHook, &defaultCreateInstanceHook);
}

}  // namespace
}  // namespace tolvane
