// Loader, LoaderInfo and the loader URL stream: argument checks of the load
// natives, the load states' event order, the LoaderInfo's readiness checks,
// and every ending of a URL transfer followed by late notifications.
#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/LoaderURLStream.h"
#include "api/system/ApplicationDomainObject.h"
#include "tests/api/display/DisplayFixture.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"

#include "player/core/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityDomain.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/gc/GC.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace loader_natives_test {

using namespace tolvane;

constexpr int32_t kLoaderClassId = 432;

// A transport that records what the stream asks for; decisions wait until
// the test answers them.
class RecordingTransport final : public URLTransport {
public:
    explicit RecordingTransport(SecurityPlayerServices* player) : m_player(player) {}
    ~RecordingTransport() override
    {
        for (SecurityCallbackData* decision : decisions)
            delete decision;
    }
    void adopt(std::unique_ptr<URLStreamBase> stream) override { owned.push_back(std::move(stream)); }
    void start(URLStreamBase*) override { ++starts; }
    void cancel(URLStreamBase*) override { ++cancels; }
    void requestDecision(SecurityCallbackData* decision) override { decisions.push_back(decision); }
    SecurityPlayerServices* securityServices() override { return m_player; }
    bool shuttingDown() override { return stopping; }

    int starts = 0;
    int cancels = 0;
    bool stopping = false;
    std::vector<SecurityCallbackData*> decisions;
    std::vector<std::unique_ptr<URLStreamBase>> owned;

private:
    SecurityPlayerServices* m_player;
};

class LoaderNativesTest : public DisplayFixture {
protected:
    LoaderObject* loader()
    {
        auto* made = make<LoaderObject>(kLoaderClassId, stageRoot());
        made->setTransport(transport.get());
        // Every event of the load is recorded by its type (and id).
        for (const char* type : {"open", "progress", "init", "complete", "ioError", "securityError", "unload",
                                 "httpStatus", "asyncError"}) {
            listen(made->get_contentLoaderInfo(), type, listener([this](EventObject* e) {
                       events.push_back(text(e->get_type()));
                   }));
        }
        return made;
    }
    // A new ApplicationDomain, made by code of the context (the test's own
    // by default).
    ApplicationDomainObject* domain(PlayerCodeContext* by = nullptr)
    {
        Atom made = kNullObjectAtom;
        const Thrown thrown = run([&] {
            const Atom cls = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                              core->internConstantCString("zinth.system.ApplicationDomain"));
            Atom argv[] = {cls, kNullObjectAtom};
            made = static_cast<ClassClosure*>(atomToObject(cls))->construct(1, argv);
        }, by);
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return isNonNullObject(made) ? keep(static_cast<ApplicationDomainObject*>(atomToObject(made))) : nullptr;
    }
    ByteArrayObject* bytes(const std::vector<uint8_t>& data)
    {
        ClassClosure* cls = toplevel->byteArrayClass();
        auto* made = static_cast<ByteArrayObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        if (!data.empty())
            made->byteArray().write(data.data(), static_cast<uint32_t>(data.size()));
        return keep(made);
    }
    void SetUp() override
    {
        DisplayFixture::SetUp();
        transport = std::make_unique<RecordingTransport>(player.get());
    }
    void TearDown() override
    {
        transport.reset();
        m_sandboxes = {};
        m_sandboxRoot.reset();
        DisplayFixture::TearDown();
    }
    // A URL load of the loader through the recording transport, whose queue
    // keeps the stream until the test ends.
    LoaderURLStream* startLoad(LoaderObject* l, LoaderRequest request = {"http://example.test/a.swf"})
    {
        const Thrown thrown = run([&] {
            l->loadRequest(request, false, domain(), nullptr, nullptr, kNullObjectAtom, 0, true, nullptr);
        });
        EXPECT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
        return l->stream();
    }

    // A code context whose security domain has the sandbox type (its access
    // decisions forced open), kept until the test ends.
    PlayerCodeContext* sandboxed(int32_t sandboxType)
    {
        if (!m_sandboxRoot)
            m_sandboxRoot = std::make_unique<Krgc::GCRoot>(gc, &m_sandboxes, sizeof m_sandboxes);
        auto* domain = new (gc) SecurityDomain(nullptr, sandboxType, UrlResolution(), true);
        auto* context = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
        context->setForcedDecision(SecurityContext::kForceAllow);
        const size_t slot = m_sandboxCount++ % kSandboxSlots;
        m_sandboxes.domains[slot] = domain;
        m_sandboxes.contexts[slot] = context;
        m_sandboxes.code[slot] = codeContextFor(context);
        return m_sandboxes.code[slot];
    }

    std::unique_ptr<RecordingTransport> transport;
    std::vector<std::string> events;

private:
    static constexpr size_t kSandboxSlots = 6;
    struct Sandboxes {
        SecurityDomain* domains[kSandboxSlots];
        SecurityContext* contexts[kSandboxSlots];
        PlayerCodeContext* code[kSandboxSlots];
    } m_sandboxes = {};
    size_t m_sandboxCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_sandboxRoot;
};

TEST_F(LoaderNativesTest, LocalLoadArgumentErrors)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool nullBytes, checkPolicy, securityDomain, nullDomain;
        const char* policy;
        int32_t id;
    } cases[] = {
        {"null bytes", {}, true, false, false, false, nullptr, LoaderObject::kNullArgument},
        {"empty bytes", {}, false, false, false, false, nullptr, LoaderObject::kEmptyBytes},
        {"unknown decoding policy", {1}, false, false, false, false, "later", LoaderObject::kInvalidEnum},
        {"security domain", {1}, false, false, true, false, nullptr, LoaderObject::kMustBeNull},
        {"policy file", {1}, false, true, false, false, nullptr, LoaderObject::kMustBeFalse},
        {"no application domain", {1}, false, false, false, true, nullptr, LoaderObject::kNullDomain},
    };
    for (const Case& c : cases) {
        LoaderObject* l = loader();
        ByteArrayObject* array = c.nullBytes ? nullptr : bytes(c.data);
        tolvane::ScriptObject* securityDomain = c.securityDomain ? domain() : nullptr;
        ApplicationDomainObject* appDomain = c.nullDomain ? nullptr : domain();
        const Thrown thrown = run([&] {
            l->_loadBytes(array, c.checkPolicy, appDomain, securityDomain, nullptr, kNullObjectAtom, 0, true,
                          c.policy ? fresh(c.policy) : nullptr);
        });
        EXPECT_TRUE(thrown.raised) << c.name;
        EXPECT_EQ(thrown.id, c.id) << c.name;
        EXPECT_EQ(l->state(), LoaderObject::kIdle) << c.name;
    }
}

TEST_F(LoaderNativesTest, EmptyBytesRemoveContentFirstAndUnloadOnlyWithContent)
{
    LoaderObject* l = loader();
    const Thrown first = run([&] {
        l->_loadBytes(bytes({}), false, domain(), nullptr, nullptr, kNullObjectAtom, 0, true, nullptr);
    });
    EXPECT_EQ(first.id, LoaderObject::kEmptyBytes);
    EXPECT_TRUE(events.empty()) << "no content: no unload";

    DisplayObject* content = displayObject();
    run([&] { l->attachContentOrDecode(content); });
    EXPECT_EQ(l->content(), content);
    const Thrown second = run([&] {
        l->_loadBytes(bytes({}), false, domain(), nullptr, nullptr, kNullObjectAtom, 0, true, nullptr);
    });
    EXPECT_EQ(second.id, LoaderObject::kEmptyBytes);
    EXPECT_EQ(l->content(), nullptr);
    EXPECT_EQ(events, std::vector<std::string>({"unload"}));
}

TEST_F(LoaderNativesTest, DigestRaisedBeforeOtherChecksAndCloseNeedsAStream)
{
    LoaderObject* l = loader();
    LoaderRequest request{"http://example.test/a.swf", "abc"};
    const Thrown digest = run([&] {
        l->loadRequest(request, false, nullptr, nullptr, nullptr, kNullObjectAtom, 0, true, fresh("bad"));
    });
    EXPECT_EQ(digest.id, LoaderObject::kDigestUnsupported);
    EXPECT_EQ(digest.className, "IOError");
    const Thrown close = run([&] { l->close(); });
    EXPECT_EQ(close.id, LoaderObject::kNoStream);
}

TEST_F(LoaderNativesTest, DataBeforeFirstFrameSendsInitThenComplete)
{
    LoaderObject* l = loader();
    LoaderURLStream* stream = startLoad(l);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(transport->starts, 1);
    run([&] {
        stream->onOpen();
        // An unknown length reaches the movie as 0.
        stream->onResponse(-1, 0);
        l->onComplete();
    });
    ASSERT_NE(l->movie(), nullptr);
    EXPECT_EQ(l->movie()->m_bytesTotal, 0);
    EXPECT_EQ(l->state(), LoaderObject::kDataCompleteBeforeInit);
    EXPECT_TRUE(l->isPendingCompletion());
    // The script core lists it once, however often the data ends.
    run([&] { l->onComplete(); });
    ASSERT_EQ(core->pendingCompletions.size(), 1u);
    EXPECT_EQ(core->pendingCompletions.at(0), l);
    run([&] { l->onInit(); });
    EXPECT_EQ(core->pendingCompletions.size(), 0u);
    EXPECT_EQ(events, std::vector<std::string>({"open", "progress", "init", "complete"}));
    EXPECT_EQ(l->state(), LoaderObject::kIdle);
    EXPECT_FALSE(l->isPendingCompletion());
}

TEST_F(LoaderNativesTest, SecondLoadCancelsTheFirstStream)
{
    LoaderObject* l = loader();
    LoaderURLStream* first = startLoad(l);
    LoaderURLStream* second = startLoad(l);
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->closed());
    EXPECT_EQ(first->loader(), nullptr);
    EXPECT_EQ(transport->cancels, 1);
    EXPECT_EQ(l->stream(), second);
    EXPECT_TRUE(events.empty()) << "no content: no unload";
    // The bytes load leaves a running URL transfer alone.
    run([&] { l->_loadBytes(bytes({1, 2, 3}), false, domain(), nullptr, nullptr, kNullObjectAtom, 0, true, nullptr); });
    EXPECT_FALSE(second->closed());
    EXPECT_EQ(transport->cancels, 1);
}

TEST_F(LoaderNativesTest, LoaderInfoReadinessChecks)
{
    LoaderObject* l = loader();
    LoaderInfoObject* info = l->get_contentLoaderInfo();
    const Thrown width = run([&] { info->get_width(); });
    EXPECT_EQ(width.id, LoaderInfoObject::kNotInitialised);
    EXPECT_EQ(info->get_bytesTotal(), 0u);
    run([&] { info->initialise(); });
    const Thrown version = run([&] { info->get_swfVersion(); });
    EXPECT_EQ(version.id, LoaderInfoObject::kNotSwf);
    EXPECT_EQ(run([&] { info->get_width(); }).raised, false);
}

// Every ending of a URL transfer, then late data, responses and openings:
// exactly the ending's events, the loader forgets the stream and the
// stream no longer holds the loader.
TEST_F(LoaderNativesTest, StreamEndingsReportOnceAndReleaseTheLoader)
{
    enum class Ending { Complete, FailBeforeOpen, FailAfterOpen, RefusedUpload, RefusedHeaders, Close, Shutdown };
    struct Case {
        const char* name;
        Ending ending;
        std::vector<std::string> events;
    } cases[] = {
        {"complete", Ending::Complete, {"open", "progress", "progress"}},
        {"failure before open", Ending::FailBeforeOpen, {"ioError"}},
        {"failure after open", Ending::FailAfterOpen, {"open", "ioError"}},
        {"refused upload", Ending::RefusedUpload, {"securityError"}},
        {"refused headers", Ending::RefusedHeaders, {"securityError"}},
        {"close during transfer", Ending::Close, {"open"}},
        {"shutdown", Ending::Shutdown, {"open"}},
    };
    swftest::SwfMovieBuilder movie;
    for (int frame = 0; frame < 8; ++frame)
        movie.add(swftest::showFrame());
    movie.add(swftest::end());
    const std::vector<uint8_t> movieBytes = movie.bytes();
    for (const Case& c : cases) {
        events.clear();
        transport->stopping = false;
        LoaderObject* l = loader();
        LoaderRequest request{"http://example.test/a.swf"};
        if (c.ending == Ending::RefusedUpload) {
            request.body = "a=1";
            request.contentType = "application/octet-stream";
        }
        if (c.ending == Ending::RefusedHeaders)
            request.headers = "X-One: 1\r\n";
        const size_t decisionsBefore = transport->decisions.size();
        LoaderURLStream* stream = startLoad(l, request);
        ASSERT_NE(stream, nullptr) << c.name;
        run([&] {
            switch (c.ending) {
            case Ending::Complete:
                stream->onOpen();
                stream->onResponse(static_cast<int32_t>(movieBytes.size()), 0);
                stream->onData(movieBytes.data(), static_cast<int32_t>(movieBytes.size()));
                stream->finishLoad(0, 0);
                // The data ended before the first frame: the loader waits
                // for its content.
                EXPECT_EQ(l->state(), LoaderObject::kDataCompleteBeforeInit);
                break;
            case Ending::FailBeforeOpen: stream->failLoad(0, 0); break;
            case Ending::FailAfterOpen:
                stream->onOpen();
                stream->failLoad(0, 0);
                break;
            case Ending::RefusedUpload:
            case Ending::RefusedHeaders:
                ASSERT_EQ(transport->decisions.size(), decisionsBefore + 1) << c.name;
                transport->decisions.back()->complete(SecurityCallbackData::kDecisionDenied);
                transport->decisions.pop_back();
                break;
            case Ending::Close:
                stream->onOpen();
                l->close();
                break;
            case Ending::Shutdown:
                stream->onOpen();
                transport->stopping = true;
                stream->failLoad(0, 0);
                break;
            }
        });
        EXPECT_TRUE(stream->closed()) << c.name;
        EXPECT_EQ(stream->loader(), nullptr) << c.name;
        EXPECT_EQ(l->stream(), nullptr) << c.name;
        const uint8_t late[4] = {'F', 'W', 'S', 10};
        run([&] {
            stream->onResponse(-1, 0);
            stream->onData(late, 4);
            EXPECT_EQ(stream->onOpen(), 0);
            stream->failLoad(0, 0);
            stream->finishLoad(0, 0);
        });
        EXPECT_EQ(events, c.events) << c.name;
    }
}

TEST_F(LoaderNativesTest, RefusedDecisionIdsFollowTheRequest)
{
    struct Case {
        const char* name;
        const char* body;
        const char* headers;
        int32_t id;
    } cases[] = {
        {"flagged body", "a", "", LoaderObject::kUploadRefused},
        {"custom headers", "", "X-A: b\r\n", LoaderObject::kHeadersRefused},
    };
    for (const Case& c : cases) {
        LoaderObject* l = loader();
        std::string seen;
        listen(l->get_contentLoaderInfo(), "securityError", listener([&](EventObject* e) {
                   seen = text(core->atomToString(toplevel->getPublicProperty(e, "text")));
               }));
        LoaderRequest request{"http://example.test/a.swf"};
        request.body = c.body;
        request.contentType = *c.body ? "application/octet-stream" : "";
        request.headers = c.headers;
        startLoad(l, request);
        ASSERT_FALSE(transport->decisions.empty()) << c.name;
        run([&] { transport->decisions.back()->complete(SecurityCallbackData::kDecisionDenied); });
        transport->decisions.pop_back();
        // The event's text starts with the error's number.
        EXPECT_EQ(seen.rfind("Error #" + std::to_string(c.id), 0), 0u) << c.name << ": " << seen;
    }
}

// A movie loaded from bytes: its data ends inside loadBytes, before its
// first frame; the frame shown on the next tick brings init, then complete.
TEST_F(LoaderNativesTest, BytesLoadCompletesAfterTheFirstFrame)
{
    ScopedManualClock loaderClock{0};
    swftest::SwfMovieBuilder movie;
    movie.frameRect({0, 11000, 0, 8000});
    for (int frame = 0; frame < 8; ++frame)
        movie.add(swftest::showFrame());
    movie.add(swftest::end());
    const std::vector<uint8_t> file = movie.bytes();

    LoaderObject* l = loader();
    const Thrown thrown = run([&] {
        l->_loadBytes(bytes(file), false, domain(), nullptr, nullptr, kNullObjectAtom, 0, true, nullptr);
    });
    ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
    EXPECT_EQ(l->state(), LoaderObject::kDataCompleteBeforeInit);
    EXPECT_EQ(std::count(events.begin(), events.end(), "init"), 0);
    LoaderInfoObject* info = l->get_contentLoaderInfo();
    EXPECT_EQ(info->get_bytesTotal(), file.size());

    player->m_started = true;
    player->resetFrameClock(false);
    coreplayer_test::tickOneFrame(player.get(), loaderClock);
    const auto init = std::find(events.begin(), events.end(), "init");
    const auto complete = std::find(events.begin(), events.end(), "complete");
    ASSERT_NE(init, events.end());
    ASSERT_NE(complete, events.end());
    EXPECT_LT(init - events.begin(), complete - events.begin());
    EXPECT_EQ(l->state(), LoaderObject::kIdle);
    // 11000 x 8000 twips.
    EXPECT_EQ(run([&] { EXPECT_EQ(info->get_width(), 550); EXPECT_EQ(info->get_height(), 400); }).raised, false);
    EXPECT_EQ(info->get_swfVersion(), 10u);
}

// The domain checks of a URL load, against the caller's sandbox.
TEST_F(LoaderNativesTest, UrlLoadDomainChecks)
{
    struct Row {
        const char* name;
        int32_t callerSandbox;
        bool foreignApplicationDomain;
        bool securityDomain;
        int32_t id;  // 0: the load starts
    } rows[] = {
        {"application domain of another security domain", kSandboxRemote, true, false,
         LoaderObject::kDisallowedApplicationDomain},
        {"security domain asked by local content", kSandboxLocalTrusted, false, true,
         LoaderObject::kLocalSecurityDomain},
        {"security domain that is not the caller's", kSandboxRemote, false, true,
         LoaderObject::kDisallowedSecurityDomain},
        {"the caller's own application domain", kSandboxRemote, false, false, 0},
    };
    for (const Row& row : rows) {
        LoaderObject* l = loader();
        PlayerCodeContext* caller = sandboxed(row.callerSandbox);
        ApplicationDomainObject* appDomain = domain(row.foreignApplicationDomain ? sandboxed(kSandboxRemote) : caller);
        ASSERT_NE(appDomain, nullptr) << row.name;
        tolvane::ScriptObject* securityDomain = row.securityDomain ? domain() : nullptr;
        const Thrown thrown = run(
            [&] {
                l->loadRequest({"http://example.test/a.swf"}, false, appDomain, securityDomain, nullptr,
                               kNullObjectAtom, 0, true, nullptr);
            },
            caller);
        EXPECT_EQ(thrown.raised, row.id != 0) << row.name;
        EXPECT_EQ(thrown.id, row.id) << row.name << ": " << thrown.message;
        if (row.id != 0) {
            EXPECT_EQ(thrown.className, "SecurityError") << row.name;
            EXPECT_EQ(l->stream(), nullptr) << row.name;
        } else {
            EXPECT_NE(l->stream(), nullptr) << row.name;
        }
    }
}

TEST_F(LoaderNativesTest, LoaderInfoByDefinition)
{
    auto* infos = static_cast<LoaderInfoClass*>(toplevel->resolveClassById(352));
    ASSERT_NE(infos, nullptr);
    LoaderObject* l = loader();
    Debugger* attached = core->debugger;
    ASSERT_NE(attached, nullptr);
    struct Row {
        const char* name;
        bool debugger;
        int32_t sandbox;
        bool object;
        int32_t id;
        const char* errorClass;
    } rows[] = {
        {"no debugger", false, kSandboxRemote, true, 0, ""},
        {"not an object", true, kSandboxLocalTrusted, false, LoaderInfoObject::kInvalidArgument, "ArgumentError"},
        {"remote code", true, kSandboxRemote, true, LoaderInfoObject::kApplicationDomainAccess, "SecurityError"},
        {"local trusted code, the player's own definitions", true, kSandboxLocalTrusted, true, 0, ""},
    };
    for (const Row& row : rows) {
        core->debugger = row.debugger ? attached : nullptr;
        LoaderInfoObject* found = l->get_contentLoaderInfo();
        const Thrown thrown = run(
            [&] { found = infos->getLoaderInfoByDefinition(row.object ? l->toAtom() : core->intToAtom(3)); },
            sandboxed(row.sandbox));
        core->debugger = attached;
        EXPECT_EQ(thrown.id, row.id) << row.name << ": " << thrown.message;
        EXPECT_EQ(thrown.className, row.errorClass) << row.name;
        if (!thrown.raised) {
            EXPECT_EQ(found, nullptr) << row.name;
        }
    }
}

// The player's lines about a Loader, answered by the Loader: its display
// list, the end of its load, its domain's binding to the loaded movie's
// context, and a security error about loaded content.
TEST_F(LoaderNativesTest, PlayerLinesReachTheLoader)
{
    LoaderObject* l = loader();
    EXPECT_EQ(player->loaderDisplayList(l), l->node()->getSurfaceDisplayList());
    EXPECT_EQ(player->loaderVersion(l), player->currentVersion());

    LoaderURLStream* stream = startLoad(l);
    ASSERT_NE(stream, nullptr);
    ScriptPlayer* movie = l->movie();
    ASSERT_NE(movie, nullptr);
    SObject* root = movie->rootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(LoaderObject::ofContentRoot(root), l);
    EXPECT_EQ(LoaderObject::ofContentRoot(l->node()), nullptr) << "the loader's own node is no content root";

    // The movie's context binds the loader's application domain.
    ApplicationDomainObject* appDomain = l->applicationDomain();
    ASSERT_NE(appDomain, nullptr);
    SecurityContext* movieContext = securityContext(SecurityContext::kForceAllow);
    run([&] { player->loaderSetContent(l, movie, movieContext); });
    EXPECT_EQ(appDomain->getSecurityContext(), movieContext);
    EXPECT_NE(appDomain->getBoundToplevel(), nullptr);

    run([&] { player->loaderInfoSecurityError(root, 2190, "one", "two"); });
    run([&] { player->loaderInfoSecurityError(l->node(), 2190, "one", "two"); });
    EXPECT_EQ(std::count(events.begin(), events.end(), "securityError"), 1);

    run([&] { player->loaderStop(l); });
    EXPECT_TRUE(stream->closed());
    EXPECT_EQ(l->stream(), nullptr);
    EXPECT_EQ(l->state(), LoaderObject::kIdle);
    EXPECT_EQ(transport->cancels, 1);
}

// unloadAndStop with the collector flag asks for a full collection; without
// it, or without stopping, it does not.
TEST_F(LoaderNativesTest, UnloadAndStopAsksTheCollectorOnlyWithItsFlag)
{
    struct Row {
        bool stop, collect, queued;
    } rows[] = {{true, true, true}, {true, false, false}, {false, false, false}};
    for (const Row& row : rows) {
        gc->policy().fullCollectionQueued = false;
        LoaderObject* l = loader();
        DisplayObject* content = displayObject();
        run([&] { l->attachContentOrDecode(content); });
        ASSERT_EQ(l->content(), content);
        run([&] { l->_unload(row.stop, row.collect); });
        EXPECT_EQ(l->content(), nullptr);
        EXPECT_EQ(gc->policy().fullCollectionQueued, row.queued) << row.stop << " " << row.collect;
    }
    gc->policy().fullCollectionQueued = false;
}

}  // namespace loader_natives_test
