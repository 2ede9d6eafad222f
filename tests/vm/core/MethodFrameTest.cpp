// Method frames: the guard links and unlinks on return and on unwind, and the
// core's walks (API version, code context, compatibility record, default XML
// namespace) read the innermost frame of content code, passing over builtin
// methods and empty records.
#include "tests/support/vmcore/ToplevelTest.h"

#include "tests/support/abc/AbcBuilder.h"

#include "vm/core/AvmCore.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class MethodFrameTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        abctest::AbcBuilder b;
        b.script({b.method({}), {abctest::Trait::slot(b.qname("", "v"), 0, 0)}});
        pool = loadContent(b.bytes());
        env = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
        ASSERT_NE(env, nullptr);
        ASSERT_FALSE(pool->isBuiltin());
    }

    PoolObject* pool = nullptr;
    ScriptEnv* env = nullptr;
};

TEST_F(MethodFrameTest, TheGuardRestoresTheHeadOnReturnAndOnUnwind)
{
    MethodFrame* const outer = core->methodFrames;
    {
        MethodFrameGuard guard(core, env);
        EXPECT_EQ(core->methodFrames, &guard.frame());
        EXPECT_EQ(guard.frame().previous, outer);
        EXPECT_EQ(guard.frame().env(), env);
        EXPECT_EQ(guard.frame().codeContext(), nullptr);
    }
    EXPECT_EQ(core->methodFrames, outer);

    auto error = catchError([&] {
        MethodFrameGuard first(core, env);
        MethodFrameGuard second(core, env);
        toplevel->throwTypeError(1009);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1009);
    EXPECT_EQ(core->methodFrames, outer);
}

TEST_F(MethodFrameTest, WalksAnswerForTheInnermostContentMethod)
{
    core->apiVersionBits = 0x0008;
    EXPECT_EQ(core->apiVersionOf(nullptr), 0x0008u) << "no frame: the embedder's answer";
    EXPECT_EQ(core->currentCodeContext(), nullptr);

    CodeContext* context = abcEnv->codeContext();
    MethodFrameGuard content(core, env);
    EXPECT_EQ(core->apiVersionOf(nullptr), pool->apiMask());
    EXPECT_EQ(core->currentCodeContext(), env->abcEnv()->codeContext());
    EXPECT_EQ(core->currentCompatibilityFlags(), context->compatibilityFlags());
    EXPECT_EQ(toplevel->currentDefaultNamespace(), env->scope()->getDefaultNamespace());
    {
        // A builtin method above it is passed over by the version and
        // context walks.
        pool->setBuiltin(true);
        MethodFrameGuard builtin(core, env);
        pool->setBuiltin(false);
        EXPECT_EQ(core->currentCodeContext(), context);
    }
    {
        // A pushed code context answers for the code context.
        CodeContext* pushed = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
            CodeContext(domainEnv, core->currentCompatibilityFlags());
        MethodFrameGuard contextFrame(core, pushed);
        EXPECT_EQ(core->currentCodeContext(), pushed);
        EXPECT_EQ(core->apiVersionOf(nullptr), pool->apiMask()) << "code contexts are skipped for the version";
        EXPECT_EQ(toplevel->currentDefaultNamespace(), env->scope()->getDefaultNamespace());
    }
}

TEST_F(MethodFrameTest, TheRunningToplevelIsTheInnermostFramesBuiltinIncluded)
{
    EXPECT_EQ(core->runningToplevel(), nullptr) << "no frame names a toplevel";
    {
        // A code context of a domain with no toplevel anywhere on its chain
        // names none, and the walk goes on outward.
        Domain* bare = Domain::create(core, nullptr);
        DomainEnv* bareEnv = DomainEnv::create(core, bare, nullptr);
        CodeContext* orphan = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
            CodeContext(bareEnv, core->currentCompatibilityFlags());
        MethodFrameGuard content(core, env);
        MethodFrameGuard contextFrame(core, orphan);
        EXPECT_EQ(core->runningToplevel(), toplevel);
    }
    {
        pool->setBuiltin(true);
        MethodFrameGuard builtin(core, env);
        pool->setBuiltin(false);
        EXPECT_EQ(core->runningToplevel(), toplevel) << "builtin methods count";
    }
    CodeContext* pushed = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
        CodeContext(domainEnv, core->currentCompatibilityFlags());
    MethodFrameGuard contextFrame(core, pushed);
    EXPECT_EQ(core->runningToplevel(), domainEnv->findToplevel());
    EXPECT_NE(core->runningToplevel(), nullptr);
}

TEST_F(MethodFrameTest, OnlyBuiltinFramesGiveTheBuiltinRecord)
{
    pool->setBuiltin(true);
    MethodFrameGuard builtin(core, env);
    EXPECT_EQ(core->currentCodeContext(), nullptr);
    EXPECT_EQ(core->currentCompatibilityFlags(), core->builtinApiVersions);
    core->apiVersionBits = 0x0010;
    EXPECT_EQ(core->apiVersionOf(nullptr), 0x0010u);
    pool->setBuiltin(false);
}

TEST_F(MethodFrameTest, BugzillaAnswersBit3OfTheCallingContentsRecord)
{
    ScriptObject* self = newObject();
    auto* contentFlags = const_cast<uint32_t*>(abcEnv->codeContext()->compatibilityFlags());
    const uint32_t saved = *contentFlags;
    MethodFrameGuard content(core, env);
    *contentFlags = 0;
    EXPECT_FALSE(Toplevel::bugzilla(self, 504525));
    *contentFlags = kCompatBugzilla504525;
    EXPECT_TRUE(Toplevel::bugzilla(self, 504525));
    for (int32_t other : {0, 504524, 504526, -504525, 0x7B2CD + 0x10000})
        EXPECT_FALSE(Toplevel::bugzilla(self, other)) << other;
    {
        // A builtin method that calls it (a native of the core library) is
        // passed over: the content below still answers.
        pool->setBuiltin(true);
        MethodFrameGuard builtin(core, env);
        pool->setBuiltin(false);
        EXPECT_TRUE(Toplevel::bugzilla(self, 504525));
    }
    {
        // A code context the player pushed answers with its own record.
        uint32_t* pushedFlags = core->newApiVersionSet(0);
        *pushedFlags = 0;
        CodeContext* pushed = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) CodeContext(domainEnv, pushedFlags);
        MethodFrameGuard contextFrame(core, pushed);
        EXPECT_FALSE(Toplevel::bugzilla(self, 504525));
    }
    *contentFlags = saved;
}

}  // namespace
}  // namespace tolvane
