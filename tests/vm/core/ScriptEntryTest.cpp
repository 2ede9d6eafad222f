// Pool environments and script entry: the order scripts are prepared in,
// shared initialisers, a block without scripts, and the run of an entry
// script whose initialiser returns or throws.
#include "tests/support/vmcore/CountingInitializer.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

namespace tolvane {
namespace {

using abctest::Trait;

uintptr_t throwTypeError(MethodEnv* env, int32_t, uintptr_t*)
{
    ++CountingInitializer::runs;
    env->toplevel()->throwTypeError(1009);
}

class ScriptEntryTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        CountingInitializer::reset(integerToAtom(7));
    }

    // A block of three scripts, each defining one variable ("s0", "s1",
    // "s2").
    PoolObject* threeScripts()
    {
        abctest::AbcBuilder b;
        for (uint32_t i = 0; i < 3; ++i)
            b.script({b.method({}), {Trait::slot(b.qname("", "s" + std::to_string(i)), 0, 0)}});
        return loadContent(b.bytes());
    }
};

TEST_F(ScriptEntryTest, TheEntryScriptIsPreparedFirstAndItsEnvironmentAnswered)
{
    PoolObject* pool = threeScripts();
    ScriptEnv* entry = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->method(), pool->scriptAt(2)->init());
    AbcEnv* env = entry->abcEnv();
    EXPECT_EQ(env->pool(), pool);
    EXPECT_EQ(entry->vtable()->initEnvironment, entry);
    EXPECT_EQ(entry->vtable()->baseVTable, toplevel->objectVTable());
    EXPECT_EQ(entry->global(), nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        // Each script's environment is registered: its names are found.
        MethodInfo* init = pool->scriptAt(i)->init();
        MethodEnv* registered = env->getMethod(static_cast<uint32_t>(init->methodId()));
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(registered->method(), init);
        const Multiname name = publicName("s" + std::to_string(i));
        init->setEntries(nullptr, CountingInitializer::invoke);
        ScriptObject* global = entry->findDefinition(&name);
        EXPECT_EQ(global, static_cast<ScriptEnv*>(registered)->global());
    }
    EXPECT_EQ(CountingInitializer::runs, 3);
}

TEST_F(ScriptEntryTest, AnInitialiserPreparedTwiceKeepsTheEnvironmentPreparedFirst)
{
    // The loader refuses two scripts with one initialiser; preparing one
    // script twice takes the same path.
    PoolObject* pool = threeScripts();
    ScriptEnv* entry = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
    AbcEnv* env = entry->abcEnv();
    ScriptEnv* again = core->prepareScript(toplevel, env, pool->scriptAt(2));
    ASSERT_NE(again, entry);
    EXPECT_EQ(env->getMethod(static_cast<uint32_t>(entry->method()->methodId())), entry);
    EXPECT_EQ(again->vtable()->initEnvironment, again);
    EXPECT_EQ(again->scope()->scopeTraits(), entry->scope()->scopeTraits()) << "the script's cached scope types";
}

TEST_F(ScriptEntryTest, ABlockWithoutScriptsHasNoEntryPoint)
{
    // A well-formed block of one method and no script: the loader takes it,
    // and only the making of its environment finds no entry.
    abctest::AbcBuilder b;
    b.method({});
    PoolObject* pool = nullptr;
    const auto loading = catchError([&] { pool = loadContent(b.bytes()); });
    ASSERT_FALSE(loading) << "the loader refused the block: " << loading->message;
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->scriptCount(), 0u);
    auto error = catchError([&] { core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "VerifyError");
    EXPECT_EQ(error->id, 1047);
    EXPECT_EQ(error->message, "Error #1047: No entry point was found.");
}

TEST_F(ScriptEntryTest, RunningTheEntryMakesTheGlobalObjectAndAnswersTheInitialisersResult)
{
    PoolObject* pool = threeScripts();
    pool->scriptAt(2)->init()->setEntries(nullptr, CountingInitializer::invoke);
    ScriptEnv* entry = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
    ExceptionFrame* frameBefore = core->exceptionFrame;
    EXPECT_EQ(core->runScriptEntry(entry), integerToAtom(7));
    EXPECT_EQ(CountingInitializer::runs, 1);
    EXPECT_EQ(CountingInitializer::argc, 0);
    ASSERT_NE(entry->global(), nullptr);
    EXPECT_EQ(CountingInitializer::receiver, entry->global()->toAtom());
    EXPECT_TRUE(entry->vtable()->linked);
    EXPECT_EQ(core->exceptionFrame, frameBefore) << "the frame is closed";
}

TEST_F(ScriptEntryTest, AThrowingInitialiserPassesItsErrorOutAfterTheCoreIsRestored)
{
    PoolObject* pool = threeScripts();
    pool->scriptAt(2)->init()->setEntries(nullptr, throwTypeError);
    ScriptEnv* entry = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
    bool sawRestoredState = false;
    auto error = catchError([&] {
        ExceptionFrame* frame = core->exceptionFrame;
        MethodFrame* methodFrames = core->methodFrames;
        CallStackEntry* callStack = core->callStack;
        try {
            core->runScriptEntry(entry);
        } catch (const ScriptErrorUnwind&) {
            // Between the entry's frame and the test's: the state is the one
            // found before the entry ran.
            sawRestoredState = core->exceptionFrame == frame && core->methodFrames == methodFrames &&
                               core->callStack == callStack;
            throw;
        }
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->id, 1009);
    EXPECT_TRUE(sawRestoredState);
    EXPECT_EQ(CountingInitializer::runs, 1);
}

}  // namespace
}  // namespace tolvane
