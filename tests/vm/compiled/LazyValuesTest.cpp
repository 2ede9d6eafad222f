// Lazy values: each value resolved on its first load and read directly
// afterwards, separately per value, retried after a raising resolver, bound
// once per pool, names that no script defines stored as 0.
#include "tests/vm/compiled/CompiledSupportTest.h"

#include "vm/compiled/LazyValues.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

int s_stringResolutions = 0;
int s_failuresLeft = 0;

uintptr_t countingStringResolver(MethodEnv* env, uint32_t index)
{
    ++s_stringResolutions;
    return resolveLazyString(env, index);
}

// Raises while failures are left, then resolves the string.
uintptr_t failingResolver(MethodEnv* env, uint32_t index)
{
    if (s_failuresLeft > 0) {
        --s_failuresLeft;
        env->toplevel()->throwError(1001);
    }
    return resolveLazyString(env, index);
}

// The values of the test block: a string twice (same method, same index),
// the name of the script's method f, a name no script defines, and a string
// whose resolver fails at first.
enum LazyIndex : uint32_t { kHello, kHelloAgain, kDefinedName, kUndefinedName, kFlaky, kLazyCount };

class LazyValuesTest : public CompiledSupportTest {
protected:
    void SetUp() override
    {
        CompiledSupportTest::SetUp();
        abctest::AbcBuilder b;
        const uint32_t hello = b.string("hello");
        const uint32_t defined = b.qname("", "f");
        const uint32_t undefined = b.qname("", "nowhere");
        caller = loadMethod(b, {});
        pool = caller->method()->pool();
        const uint32_t method = static_cast<uint32_t>(caller->method()->methodId());
        records[kHello] = {method, lazyResolver(countingStringResolver), hello};
        records[kHelloAgain] = {method, lazyResolver(countingStringResolver), hello};
        records[kDefinedName] = {method, lazyResolver(resolveLazyName), defined};
        records[kUndefinedName] = {method, lazyResolver(resolveLazyName), undefined};
        records[kFlaky] = {method, lazyResolver(failingResolver), hello};
        info.lazyValues = records;
        info.lazyCells = cells;
        info.lazyStorage = storage;
        info.lazyCount = kLazyCount;
        info.abcEnvCell = &envCell;
        // Stale words of an earlier binding: the first guard clears them.
        cells[kHello] = &storage[kHello];
        storage[kHello] = 1;
        pool->setAotInfo(&info);
        s_stringResolutions = 0;
        s_failuresLeft = 0;
    }

    uintptr_t load(uint32_t index) { return aotLoadLazy(caller, &info, index); }
    // A new environment of the block's pool (the caller's was made before
    // the pool had its descriptor).
    AbcEnv* newEnvironment() { return AbcEnv::create(core->gc, pool, caller->abcEnv()->codeContext()); }

    MethodEnv* caller = nullptr;
    PoolObject* pool = nullptr;
    AotLazyValue records[kLazyCount] = {};
    uintptr_t* cells[kLazyCount] = {};
    uintptr_t storage[kLazyCount] = {};
    AbcEnv* envCell = nullptr;
    AotAbcInfo info{};
};

TEST_F(LazyValuesTest, FirstLoadResolvesAndLaterLoadsReadTheStorage)
{
    AbcEnv* bound = newEnvironment();
    AOTLazyEvalGuard& guard = bound->lazyGuard();
    ASSERT_EQ(guard.env(), bound);
    EXPECT_EQ(envCell, bound);
    EXPECT_NE(pool->lazyStorageRoot(), nullptr);
    for (uint32_t i = 0; i < kLazyCount; ++i)
        EXPECT_FALSE(lazyValueResolved(&info, i)) << i;

    const auto* first = reinterpret_cast<String*>(load(kHello));
    EXPECT_EQ(first, pool->getString(records[kHello].poolIndex));
    EXPECT_EQ(text(first), "hello");
    EXPECT_EQ(s_stringResolutions, 1);
    EXPECT_TRUE(lazyValueResolved(&info, kHello));
    EXPECT_EQ(reinterpret_cast<String*>(load(kHello)), first);
    EXPECT_EQ(s_stringResolutions, 1);

    // The same method and index under another value: resolved on its own.
    EXPECT_FALSE(lazyValueResolved(&info, kHelloAgain));
    EXPECT_EQ(reinterpret_cast<String*>(load(kHelloAgain)), first);
    EXPECT_EQ(s_stringResolutions, 2);
    EXPECT_EQ(guard.redirectAddress(kHelloAgain), &storage[kHelloAgain]);
    EXPECT_EQ(s_stringResolutions, 2);
}

TEST_F(LazyValuesTest, NamesResolveToTheGlobalOfTheirScriptOrZero)
{
    AOTLazyEvalGuard guard(caller->abcEnv());
    // f is defined first by the fixture's script, which has run: its global
    // object exists (the initialisers here have no compiled code to run).
    ScriptObject* expected = fixtureScript->initGlobalObject();
    ScriptObject* global = nullptr;
    auto raised = catchError([&] { global = reinterpret_cast<ScriptObject*>(load(kDefinedName)); });
    EXPECT_FALSE(raised) << raised->message;
    EXPECT_EQ(global, expected);
    EXPECT_EQ(load(kUndefinedName), 0u);
    EXPECT_TRUE(lazyValueResolved(&info, kUndefinedName));
}

TEST_F(LazyValuesTest, RaisingResolverLeavesTheValueUnresolvedAndALaterLoadRetries)
{
    AOTLazyEvalGuard guard(caller->abcEnv());
    s_failuresLeft = 1;
    auto raised = catchError([&] { load(kFlaky); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1001);
    EXPECT_FALSE(lazyValueResolved(&info, kFlaky));
    EXPECT_EQ(storage[kFlaky], 0u);
    EXPECT_EQ(text(reinterpret_cast<String*>(load(kFlaky))), "hello");
    EXPECT_TRUE(lazyValueResolved(&info, kFlaky));
}

TEST_F(LazyValuesTest, SecondEnvironmentOfTheBlockBindsNothing)
{
    AbcEnv* first = newEnvironment();
    ASSERT_EQ(first->lazyGuard().env(), first);
    const uintptr_t hello = load(kHello);
    Krgc::GCRoot* root = pool->lazyStorageRoot();

    AbcEnv* second = newEnvironment();
    EXPECT_EQ(second->lazyGuard().env(), nullptr);
    EXPECT_EQ(envCell, first);
    EXPECT_EQ(pool->lazyStorageRoot(), root);
    EXPECT_TRUE(lazyValueResolved(&info, kHello));
    EXPECT_EQ(storage[kHello], hello);
    EXPECT_FALSE(lazyValueResolved(&info, kHelloAgain));
}

}  // namespace
}  // namespace tolvane
