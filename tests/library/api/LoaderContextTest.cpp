// LoaderContext as content builds it (its fields after construction, code
// import by the constructing code's sandbox, the second name of
// allowCodeImport) and as the compiled Loader takes it: with no context and
// with a given one, the load natives' argument errors reach the caller.
#include "tests/library/api/EventClassesFixture.h"

#include "api/display/LoaderObject.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace loader_context_test {

constexpr int32_t kLoaderId = 432;
constexpr const char* kContextClass = "zinth.system.LoaderContext";

class LoaderContextTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_contextsRoot = std::make_unique<Krgc::GCRoot>(gc, &m_contexts, sizeof m_contexts);
    }
    void TearDown() override
    {
        m_contexts = {};
        m_contextsRoot.reset();
        EventClassesFixture::TearDown();
    }

    // A code context whose security domain has the sandbox type.
    PlayerCodeContext* codeContextOf(int32_t sandboxType)
    {
        auto* domain = new (gc) SecurityDomain(nullptr, sandboxType, UrlResolution(), true);
        auto* security =
            new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
        CodeContext* api = toplevel->codeContext();
        auto* made = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
        m_contexts.last = made;
        return made;
    }
    // new LoaderContext(args...) run as code of the context (none: no code
    // runs).
    ScriptObject* newContext(std::initializer_list<Atom> args, PlayerCodeContext* running = nullptr)
    {
        if (!running)
            return constructNamed(kContextClass, args);
        MethodFrameGuard pushed(core, running);
        return constructNamed(kContextClass, args);
    }
    bool flag(ScriptObject* object, const char* name) { return core->atomToBoolean(read(object, name)); }
    ByteArrayObject* byteArray(size_t length)
    {
        ClassClosure* cls = toplevel->byteArrayClass();
        auto* made = keep(static_cast<ByteArrayObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr())));
        const std::vector<uint8_t> data(length, 0x41);
        if (length)
            made->byteArray().write(data.data(), static_cast<uint32_t>(length));
        return made;
    }

private:
    // The context made last, kept while it runs.
    struct Contexts {
        PlayerCodeContext* last = nullptr;
    };
    Contexts m_contexts;
    std::unique_ptr<Krgc::GCRoot> m_contextsRoot;
};

TEST_F(LoaderContextTest, ConstructionSetsEveryField)
{
    ScriptObject* plain = newContext({});
    ASSERT_NE(plain, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_FALSE(flag(plain, "checkPolicyFile"));
    for (const char* empty : {"applicationDomain", "securityDomain", "requestedContentParent", "parameters"})
        EXPECT_TRUE(atomIsNull(read(plain, empty))) << empty;
    EXPECT_EQ(printed(read(plain, "imageDecodingPolicy")), "onDemand");
    EXPECT_TRUE(flag(plain, "allowCodeImport"));

    ScriptObject* domain = constructNamed("zinth.system.ApplicationDomain", {});
    ASSERT_NE(domain, nullptr);
    ScriptObject* given = newContext({kTrueAtom, domain->toAtom(), kNullObjectAtom});
    ASSERT_NE(given, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_TRUE(flag(given, "checkPolicyFile"));
    EXPECT_EQ(read(given, "applicationDomain"), domain->toAtom());
    EXPECT_TRUE(atomIsNull(read(given, "securityDomain")));
}

TEST_F(LoaderContextTest, CodeImportFollowsTheConstructingSandbox)
{
    struct Row {
        const char* name;
        int32_t sandbox;  // -1: no code runs
        bool allowed;
    } rows[] = {
        {"no running code", -1, true},
        {"remote", kSandboxRemote, true},
        {"local trusted", kSandboxLocalTrusted, true},
        {"application", kSandboxApplication, false},
    };
    for (const Row& row : rows) {
        ScriptObject* made = newContext({}, row.sandbox < 0 ? nullptr : codeContextOf(row.sandbox));
        ASSERT_NE(made, nullptr) << row.name << ": " << lastError.className << " " << lastError.id;
        EXPECT_EQ(flag(made, "allowCodeImport"), row.allowed) << row.name;
        EXPECT_EQ(flag(made, "allowLoadBytesCodeExecution"), row.allowed) << row.name;
    }
}

TEST_F(LoaderContextTest, AllowLoadBytesCodeExecutionIsAllowCodeImport)
{
    struct Row {
        const char* written;
        bool value;
        const char* readBack;
    } rows[] = {
        {"allowCodeImport", false, "allowLoadBytesCodeExecution"},
        {"allowLoadBytesCodeExecution", false, "allowCodeImport"},
        {"allowLoadBytesCodeExecution", true, "allowCodeImport"},
        {"allowCodeImport", true, "allowLoadBytesCodeExecution"},
    };
    ScriptObject* context = newContext({});
    ASSERT_NE(context, nullptr);
    for (const Row& row : rows) {
        lastError = raised([&] { toplevel->setPublicProperty(context, row.written, row.value ? kTrueAtom : kFalseAtom); });
        ASSERT_FALSE(lastError.raised) << row.written;
        EXPECT_EQ(flag(context, row.readBack), row.value) << row.written << " = " << row.value;
    }
}

// The compiled Loader builds a context when none is given and passes the
// given one on: either way the natives' checks reach the caller, and a
// context without an application domain gets one before them.
TEST_F(LoaderContextTest, LoadsWithAndWithoutAContextReachTheNatives)
{
    struct Row {
        const char* name;
        const char* method;
        bool nullArgument;
        bool withContext;
        const char* field;  // a field of the given context written first
        Atom value;
        int32_t id;
        const char* errorClass;
    } rows[] = {
        {"loadBytes, no context, empty bytes", "loadBytes", false, false, nullptr, kNullObjectAtom,
         LoaderObject::kEmptyBytes, "ArgumentError"},
        {"loadBytes, no context, null bytes", "loadBytes", true, false, nullptr, kNullObjectAtom,
         LoaderObject::kNullArgument, "TypeError"},
        {"loadBytes, context, empty bytes", "loadBytes", false, true, nullptr, kNullObjectAtom,
         LoaderObject::kEmptyBytes, "ArgumentError"},
        {"loadBytes, context asking for a policy file", "loadBytes", false, true, "checkPolicyFile", kTrueAtom,
         LoaderObject::kMustBeFalse, "IllegalOperationError"},
        {"load, no context, null request", "load", true, false, nullptr, kNullObjectAtom,
         LoaderObject::kNullArgument, "TypeError"},
        {"load, context, null request", "load", true, true, nullptr, kNullObjectAtom, LoaderObject::kNullArgument,
         "TypeError"},
        {"load, context without a decoding policy", "load", true, true, "imageDecodingPolicy", kNullStringAtom, 0,
         "ArgumentError"},
    };
    for (const Row& row : rows) {
        ScriptObject* loader = construct(kLoaderId, {});
        ASSERT_NE(loader, nullptr) << row.name;
        ScriptObject* context = row.withContext ? newContext({}) : nullptr;
        if (context && row.field)
            toplevel->setPublicProperty(context, row.field, row.value);
        const bool bytes = std::string(row.method) == "loadBytes";
        // Empty bytes fail before the context is checked (2100): a context
        // row gets a byte to load.
        const size_t length = row.id == LoaderObject::kMustBeFalse ? 1 : 0;
        const Atom first =
            row.nullArgument ? kNullObjectAtom : (bytes ? byteArray(length)->toAtom() : kNullObjectAtom);
        {
            // Content's code calls it (the current domain is the caller's).
            MethodFrameGuard running(core, codeContextOf(kSandboxRemote));
            call(loader, row.method, {first, context ? context->toAtom() : kNullObjectAtom});
        }
        EXPECT_TRUE(lastError.raised) << row.name;
        EXPECT_EQ(lastError.id, row.id) << row.name;
        EXPECT_EQ(lastError.className, row.errorClass) << row.name;
        if (context && row.id != 0) {
            EXPECT_TRUE(isNonNullObject(read(context, "applicationDomain"))) << row.name << ": a domain was made";
        }
    }
}

}  // namespace loader_context_test
}  // namespace tolvane
