// Loader, LoaderInfo and the loader URL stream: argument checks of the load
// natives, the load states' event order, the LoaderInfo's readiness checks,
// and every ending of a URL transfer followed by late notifications.
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "api/display/GraphicsObject.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/LoaderURLStream.h"
#include "api/display/StageObject.h"
#include "api/system/ApplicationDomainObject.h"
#include "host/cg/PngWriter.h"
#include "tests/api/display/DisplayFixture.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/coreplayer/LoopbackStreamTransport.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/PythonHttpServer.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/support/raster/TestBackgroundWork.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"

#include "host/runloop/RunLoop.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/GC.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The Bitmap that shows a loaded image's content (the content itself or its
// first Bitmap child).
BitmapObject* shownImageOf(DisplayObject* content);

// A loaded image shown at once, with the image movie's bitmap character
// (the movie's first character), its bitmap and the Bitmap and BitmapData
// that show it.
struct ShownImage {
    LoaderObject* loader = nullptr;
    SCharacter* character = nullptr;
    SBitmapCore* bitmap = nullptr;
    BitmapObject* image = nullptr;
    BitmapDataObject* data = nullptr;
};

class LoaderNativesTest : public DisplayFixture {
protected:
    // Loads the image's bytes ("onDemand", through a held queue) and finds
    // its parts; the name of the first part missing, empty when none is.
    std::string loadShownImage(const std::vector<uint8_t>& file, ScopedManualClock& clock, ShownImage& out)
    {
        out.loader = loadImageBytes(file, "onDemand", true, clock);
        if (!out.loader || !out.loader->content())
            return "content";
        ScriptThread* timeline = out.loader->content()->node()->thread.value();
        ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
        out.character = movie ? CharacterDictionary::find(movie, 1) : nullptr;
        if (!out.character || out.character->m_type != SCharacter::kBitmap)
            return "bitmap character";
        out.bitmap = out.character->u.bitmap.bitmap;
        out.image = shownImageOf(out.loader->content());
        out.data = out.image ? out.image->get_bitmapData() : nullptr;
        if (!out.bitmap || !out.data || out.data->bitmap() != out.bitmap)
            return "bitmap shown through the BitmapData";
        return {};
    }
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
    // A new Loader loads an image's bytes with the decoding policy, through
    // a held background queue (or none), and one frame passes; null when
    // the load throws.
    LoaderObject* loadImageBytes(const std::vector<uint8_t>& file, const char* policy, bool queue,
                                 ScopedManualClock& clock)
    {
        events.clear();
        decodes = std::make_unique<raster_test::TestBackgroundManager>();
        player->setLoaderDecodeQueue(queue ? decodes.get() : nullptr);
        decodes->holdWorker();
        LoaderObject* l = loader();
        const Thrown thrown = run([&] {
            l->_loadBytes(bytes(file), false, domain(), nullptr, nullptr, kNullObjectAtom, 0, true,
                          core->internConstantCString(policy));
        });
        if (thrown.raised) {
            ADD_FAILURE() << thrown.id << " " << thrown.message;
            return nullptr;
        }
        player->m_started = true;
        player->resetFrameClock(false);
        coreplayer_test::tickOneFrame(player.get(), clock);
        return l;
    }
    // The player stops using the image decode queue, whose worker goes.
    void dropDecodeQueue()
    {
        player->setLoaderDecodeQueue(nullptr);
        if (decodes) {
            decodes->releaseWorker();
            decodes.reset();
        }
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
        // A failed case may leave the decode worker held.
        dropDecodeQueue();
        transport.reset();
        m_sandboxes = {};
        m_sandboxRoot.reset();
        DisplayFixture::TearDown();
    }
    // A URL load of the loader through the recording transport, whose queue
    // keeps the stream until the test ends.
    LoaderURLStream* startLoad(LoaderObject* l,
                               LoaderRequest request = {"http://example.test/a.swf", {}, {}, {}, {}, {}})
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
    // The background queue images are decoded on, when a case installs one.
    std::unique_ptr<raster_test::TestBackgroundManager> decodes;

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
    LoaderRequest request{"http://example.test/a.swf", "abc", {}, {}, {}, {}};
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

TEST_F(LoaderNativesTest, DetachingTheStreamKeepsItsStatusOnce)
{
    LoaderObject* l = loader();
    l->detachStream();
    l->detachStream();
    EXPECT_EQ(l->httpStatus(), -1) << "no stream: the kept status stays";

    const struct {
        const char* what;
        int32_t recorded;  // the stream's status for its last response
        int32_t kept;
    } rows[] = {
        {"a response's status", 404, 404},
        {"a redirect's status", 302, 302},
        {"no response yet", 0, -1},
    };
    for (const auto& row : rows) {
        LoaderURLStream* stream = startLoad(l);
        ASSERT_NE(stream, nullptr) << row.what;
        stream->setHttpStatus(row.recorded);
        l->detachStream();
        EXPECT_EQ(l->stream(), nullptr) << row.what;
        EXPECT_EQ(l->httpStatus(), row.kept) << row.what;
        stream->setHttpStatus(500);
        l->detachStream();
        EXPECT_EQ(l->httpStatus(), row.kept) << row.what << ": a second detach changes nothing";
        stream->detach();
    }
}

TEST_F(LoaderNativesTest, TheContentDisplayListReachesOnlyTheLoadedMovie)
{
    LoaderObject* l = loader();
    l->setContentDisplayList(player->mainDisplayList());
    EXPECT_EQ(l->movie(), nullptr) << "nothing loaded: nothing to point";

    swftest::SwfMovieBuilder movie;
    movie.add(swftest::showFrame()).add(swftest::end());
    const std::vector<uint8_t> file = movie.bytes();
    ASSERT_FALSE(run([&] {
        l->_loadBytes(bytes(file), false, domain(), nullptr, nullptr, kNullObjectAtom, 0, true, nullptr);
    }).raised);
    ScriptPlayer* loaded = l->movieHandle() ? l->movieHandle()->movie : nullptr;
    ASSERT_NE(loaded, nullptr);
    const int32_t state = l->state();
    l->setContentDisplayList(nullptr);
    EXPECT_EQ(loaded->m_view, nullptr);
    l->setContentDisplayList(player->mainDisplayList());
    EXPECT_EQ(loaded->m_view, player->mainDisplayList()->asView());
    EXPECT_EQ(l->state(), state) << "no other field changes";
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
        LoaderRequest request{"http://example.test/a.swf", {}, {}, {}, {}, {}};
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
        LoaderRequest request{"http://example.test/a.swf", {}, {}, {}, {}, {}};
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
    movie.frameRect({0, 11000, 0, 8000, std::nullopt});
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
                l->loadRequest({"http://example.test/a.swf", {}, {}, {}, {}, {}}, false, appDomain, securityDomain,
                               nullptr, kNullObjectAtom, 0, true, nullptr);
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

namespace loader_natives_test {

LoaderRequest requestFor(const char* url)
{
    LoaderRequest request;
    request.url = url;
    return request;
}

// A PNG written for the test.
std::vector<uint8_t> pngFile(uint32_t width, uint32_t height)
{
    host::PngImage png;
    png.width = width;
    png.height = height;
    png.colorType = host::PngColorType::Rgba;
    png.seed = 11;
    return host::writePng(png);
}

// The Bitmap that shows a loaded image: the content, or a child of it.
BitmapObject* shownImageOf(DisplayObject* content)
{
    auto* image = dynamic_cast<BitmapObject*>(content);
    for (SObject* child = content ? content->node()->firstChild.value() : nullptr; !image && child;
         child = child->nextSibling)
        image = dynamic_cast<BitmapObject*>(DisplayObject::ofNode(child));
    return image;
}

// An image loaded from bytes with the "onLoad" policy is decoded on the
// background queue before it is shown: the frame that shows the image
// movie starts the decode (held by the queue), content stays null and
// "init" waits; the decode's completion attaches the content, then "init"
// and "complete" follow. Without that policy or without a queue the image
// shows at once; an unload during the decode cancels it and nothing
// follows.
TEST_F(LoaderNativesTest, OnLoadImagesShowOnlyAfterTheirBackgroundDecode)
{
    struct Row {
        const char* name;
        const char* policy;
        bool queue;
        bool unloadWhileDecoding;
        bool decodes;
    } rows[] = {
        {"onLoad with a queue: decoded in the background", "onLoad", true, false, true},
        {"onDemand: shown at once", "onDemand", true, false, false},
        {"no queue: shown at once", "onLoad", false, false, false},
        {"an unload during the decode cancels it", "onLoad", true, true, true},
    };
    constexpr uint32_t kWidth = 64;
    constexpr uint32_t kHeight = 48;
    const std::vector<uint8_t> file = pngFile(kWidth, kHeight);
    for (const Row& row : rows) {
        ScopedManualClock loaderClock{0};
        LoaderObject* l = loadImageBytes(file, row.policy, row.queue, loaderClock);
        ASSERT_NE(l, nullptr) << row.name;

        if (row.decodes) {
            EXPECT_EQ(l->state(), LoaderObject::kDecoding) << row.name;
            EXPECT_NE(l->decoder(), nullptr) << row.name;
            // Code that may reach the content reads it.
            DisplayObject* shown = l;
            const Thrown read = run([&] { shown = l->get_content(); },
                                    codeContextFor(l->content() ? l->content()->creatorSecurityContext() : nullptr));
            EXPECT_FALSE(read.raised) << row.name << ": " << read.id << " " << read.className << " " << read.message;
            EXPECT_EQ(shown, nullptr) << row.name;
            EXPECT_EQ(std::count(events.begin(), events.end(), "init"), 0) << row.name;
            EXPECT_EQ(std::count(events.begin(), events.end(), "complete"), 0) << row.name;
            if (row.unloadWhileDecoding)
                run([&] { l->_unload(false, false); });
            decodes->releaseWorker();
            ASSERT_TRUE(decodes->pumpOne(10000)) << row.name;
        } else {
            EXPECT_EQ(l->decoder(), nullptr) << row.name;
        }

        if (row.unloadWhileDecoding) {
            EXPECT_EQ(l->state(), LoaderObject::kIdle) << row.name;
            EXPECT_EQ(l->content(), nullptr) << row.name;
            EXPECT_EQ(std::count(events.begin(), events.end(), "init"), 0) << row.name;
            EXPECT_EQ(std::count(events.begin(), events.end(), "complete"), 0) << row.name;
        } else {
            const auto init = std::find(events.begin(), events.end(), "init");
            const auto complete = std::find(events.begin(), events.end(), "complete");
            ASSERT_NE(init, events.end()) << row.name;
            ASSERT_NE(complete, events.end()) << row.name;
            EXPECT_LT(init - events.begin(), complete - events.begin()) << row.name;
            EXPECT_EQ(l->state(), LoaderObject::kIdle) << row.name;
            DisplayObject* content = nullptr;
            const Thrown read = run([&] { content = l->get_content(); },
                                    codeContextFor(l->content() ? l->content()->creatorSecurityContext() : nullptr));
            EXPECT_FALSE(read.raised) << row.name << ": " << read.id;
            ASSERT_NE(content, nullptr) << row.name;
            EXPECT_EQ(content->node()->parent.value(), l->node()) << row.name;
            // The LoaderInfo describes the image, with its pixel size.
            LoaderInfoObject* info = l->get_contentLoaderInfo();
            EXPECT_EQ(text(info->get_contentType()), "image/png") << row.name;
            EXPECT_EQ(run([&] {
                          EXPECT_EQ(info->get_width(), kWidth) << row.name;
                          EXPECT_EQ(info->get_height(), kHeight) << row.name;
                      }).raised,
                      false)
                << row.name;
            BitmapObject* image = shownImageOf(content);
            ASSERT_NE(image, nullptr) << row.name;
            EXPECT_EQ(image->get_width(), kWidth) << row.name;
            EXPECT_EQ(image->get_height(), kHeight) << row.name;
            ASSERT_NE(image->loadedImageBitmap(), nullptr) << row.name;
            EXPECT_EQ(image->loadedImageBitmap()->m_width, static_cast<int32_t>(kWidth)) << row.name;
            EXPECT_EQ(image->loadedImageBitmap()->m_height, static_cast<int32_t>(kHeight)) << row.name;
            if (row.decodes) {
                // The decode left the pixels in the shown bitmap.
                EXPECT_NE(image->loadedImageBitmap()->pixels, nullptr) << row.name;
            }
        }
        dropDecodeQueue();
    }
}

// A loaded image's Bitmap, its BitmapData and the LoaderInfo report the
// image's pixel size (3 x 2), whether the image shows at once (pixels not
// decoded yet) or after its background decode (held until the frame has
// passed). Disposing the BitmapData leaves it unusable and the Bitmap empty.
TEST_F(LoaderNativesTest, ALoadedImageReportsItsPixelSize)
{
    struct Row {
        const char* name;
        const char* policy;
        bool decodes;
    } rows[] = {
        {"shown at once", "onDemand", false},
        {"decoded in the background", "onLoad", true},
    };
    const std::vector<uint8_t> file = pngFile(3, 2);
    for (const Row& row : rows) {
        ScopedManualClock loaderClock{0};
        LoaderObject* l = loadImageBytes(file, row.policy, true, loaderClock);
        ASSERT_NE(l, nullptr) << row.name;
        ASSERT_EQ(l->state() == LoaderObject::kDecoding, row.decodes) << row.name;
        if (row.decodes) {
            decodes->releaseWorker();
            ASSERT_TRUE(decodes->pumpOne(10000)) << row.name;
        }
        ASSERT_EQ(l->state(), LoaderObject::kIdle) << row.name;
        BitmapObject* image = shownImageOf(l->content());
        ASSERT_NE(image, nullptr) << row.name;
        BitmapDataObject* data = image->get_bitmapData();
        ASSERT_NE(data, nullptr) << row.name;
        LoaderInfoObject* info = l->get_contentLoaderInfo();
        const Thrown read = run([&] {
            EXPECT_EQ(l->content()->get_width(), 3) << row.name;
            EXPECT_EQ(l->content()->get_height(), 2) << row.name;
            EXPECT_EQ(image->get_width(), 3) << row.name;
            EXPECT_EQ(image->get_height(), 2) << row.name;
            EXPECT_EQ(data->get_width(), 3) << row.name;
            EXPECT_EQ(data->get_height(), 2) << row.name;
            EXPECT_EQ(info->get_width(), 3) << row.name;
            EXPECT_EQ(info->get_height(), 2) << row.name;
        });
        EXPECT_FALSE(read.raised) << row.name << ": " << read.id << " " << read.className << " " << read.message;
        // Disposing the BitmapData drops the image's pixels from the Bitmap
        // only: the BitmapData is unusable after it and the Bitmap is empty.
        const Thrown disposed = run([&] {
            data->dispose();
            data->get_width();
        });
        EXPECT_EQ(disposed.id, 2015) << row.name;
        EXPECT_EQ(image->loadedImageBitmap()->m_width, 0) << row.name;
        EXPECT_EQ(run([&] { EXPECT_EQ(image->get_width(), 0) << row.name; }).raised, false) << row.name;
        dropDecodeQueue();
    }
}

// The uses of a loaded image's character bitmap: the character holds one
// and the image's BitmapData one. Disposing the BitmapData gives its use
// back once (a second dispose nothing), unloading gives back none, and
// freeing the character gives back its own once, whichever of the two
// comes first; the player then no longer counts the bitmap. The test holds
// a use of its own so that the bitmap outlives both and its count can be
// read; its release at the end frees the bitmap.
TEST_F(LoaderNativesTest, ACharacterBitmapsUsesGoBackOnceEach)
{
    struct Row {
        const char* name;
        bool characterFirst;
    } rows[] = {
        {"disposed, unloaded, then the character freed", false},
        {"the character freed, then disposed and unloaded", true},
    };
    const std::vector<uint8_t> file = pngFile(3, 2);
    for (const Row& row : rows) {
        const size_t before = player->characterBitmapCount();
        ScopedManualClock loaderClock{0};
        ShownImage shown;
        ASSERT_EQ(loadShownImage(file, loaderClock, shown), "") << row.name;
        LoaderObject* l = shown.loader;
        SCharacter* character = shown.character;
        SBitmapCore* bitmap = shown.bitmap;
        BitmapDataObject* data = shown.data;
        EXPECT_EQ(player->characterBitmapCount(), before + 1) << row.name;

        bitmap->addUser();
        ASSERT_NE(bitmap->ref, nullptr) << row.name;
        const int32_t held = bitmap->ref->refCount;
        EXPECT_EQ(held, 4) << row.name << ": the character, the BitmapData, the Bitmap's node link and the test";

        auto freeCharacter = [&] {
            character->freeData();
            EXPECT_EQ(character->u.bitmap.bitmap, nullptr) << row.name;
            character->freeData();
        };
        int32_t expected = held;
        if (row.characterFirst) {
            freeCharacter();
            --expected;
            EXPECT_EQ(bitmap->ref->refCount, expected) << row.name;
            EXPECT_EQ(player->characterBitmapCount(), before) << row.name;
            // The BitmapData still reads the image.
            EXPECT_FALSE(run([&] { EXPECT_EQ(data->get_width(), 3) << row.name; }).raised) << row.name;
        }
        run([&] { data->dispose(); });
        // The BitmapData lets go, and the Bitmap then shows an empty bitmap.
        expected -= 2;
        EXPECT_EQ(bitmap->ref->refCount, expected) << row.name << ": dispose";
        run([&] { data->dispose(); });
        EXPECT_EQ(bitmap->ref->refCount, expected) << row.name << ": a second dispose";
        run([&] { l->_unload(false, false); });
        EXPECT_EQ(l->content(), nullptr) << row.name;
        EXPECT_EQ(bitmap->ref->refCount, expected) << row.name << ": unload";
        if (!row.characterFirst) {
            EXPECT_EQ(player->characterBitmapCount(), before + 1) << row.name;
            freeCharacter();
            --expected;
            EXPECT_EQ(bitmap->ref->refCount, expected) << row.name << ": the character freed";
        }
        EXPECT_EQ(expected, 1) << row.name;
        EXPECT_EQ(player->characterBitmapCount(), before) << row.name;
        bitmap->releaseUser();
        dropDecodeQueue();
    }
}

// The bitmap link of a drawing's bitmap fill (and of the drawing's copy)
// holds a use of the bitmap it shows: the loaded image's BitmapData is
// disposed, the image unloaded and its character freed, and the fills still
// show the 3x2 image (a link without a use would point at a freed bitmap
// here). Clearing the drawings gives the last uses back and frees it.
TEST_F(LoaderNativesTest, BitmapFillsKeepTheBitmapTheyShow)
{
    constexpr int32_t kGraphicsClassId = 47;
    struct Row {
        const char* name;
        bool lineStyle;
    } rows[] = {
        {"beginBitmapFill", false},
        {"lineBitmapStyle", true},
    };
    auto fillLinkOf = [](GraphicsObject* g) -> BitmapUserLink* {
        const ShapeDrawer* d = g->node() ? g->node()->ext().shapeDrawer : nullptr;
        const drawing::Word* r = d ? d->firstCommand() : nullptr;
        for (int32_t i = 0; r && i < d->commandCount(); ++i, r = drawing::nextRecord(r)) {
            if (drawing::recordType(r) == drawing::kCommandBitmapFill)
                return drawing::readField<BitmapUserLink*>(r, drawing::field::kBitmapLink);
        }
        return nullptr;
    };
    const std::vector<uint8_t> file = pngFile(3, 2);
    for (const Row& row : rows) {
        ScopedManualClock loaderClock{0};
        ShownImage image;
        ASSERT_EQ(loadShownImage(file, loaderClock, image), "") << row.name;
        SBitmapCore* bitmap = image.bitmap;

        auto* drawn = make<GraphicsObject>(kGraphicsClassId, stageRoot());
        auto* copy = make<GraphicsObject>(kGraphicsClassId, stageRoot());
        ASSERT_FALSE(run([&] {
            if (row.lineStyle) {
                drawn->lineStyle(2, 0, 1, false, nullptr, nullptr, nullptr, 3);
                drawn->lineBitmapStyle(image.data, nullptr, true, false);
            } else {
                drawn->beginBitmapFill(image.data, nullptr, true, false);
            }
            drawn->drawRect(0, 0, 30, 20);
            copy->copyFrom(drawn);
        }).raised) << row.name;
        BitmapUserLink* drawnLink = fillLinkOf(drawn);
        BitmapUserLink* copiedLink = fillLinkOf(copy);
        ASSERT_NE(drawnLink, nullptr) << row.name;
        ASSERT_NE(copiedLink, nullptr) << row.name;
        ASSERT_NE(drawnLink, copiedLink) << row.name;
        ASSERT_EQ(drawnLink->bitmap(), bitmap) << row.name;
        ASSERT_EQ(copiedLink->bitmap(), bitmap) << row.name;
        ASSERT_NE(bitmap->ref, nullptr) << row.name;
        EXPECT_EQ(bitmap->ref->refCount, 5)
            << row.name << ": the character, the BitmapData, the Bitmap's node link and the two fills";

        run([&] { image.data->dispose(); });
        run([&] { image.loader->_unload(false, false); });
        image.character->freeData();
        ASSERT_EQ(image.character->u.bitmap.bitmap, nullptr) << row.name;
        // Only the fills hold the bitmap now, and they still read it.
        ASSERT_NE(bitmap->ref, nullptr) << row.name;
        EXPECT_EQ(bitmap->ref->refCount, 2) << row.name;
        EXPECT_EQ(drawnLink->bitmap()->m_width, 3) << row.name;
        EXPECT_EQ(copiedLink->bitmap()->m_height, 2) << row.name;

        // The last uses go with the drawings (the leak check sees a bitmap
        // whose use was never given back).
        run([&] { drawn->clear(); });
        EXPECT_EQ(fillLinkOf(drawn), nullptr) << row.name;
        EXPECT_EQ(bitmap->ref->refCount, 1) << row.name;
        run([&] { copy->clear(); });
        dropDecodeQueue();
    }
}

}  // namespace loader_natives_test

namespace loader_natives_test {

// Content from another security domain gets its own application domain
// through the player's line: a new one bound to the movie and the content's
// context, or, once the security domain has an environment, that
// environment wrapped for the context. The Loader and its LoaderInfo hold
// it, and the security domain records the environment.
TEST_F(LoaderNativesTest, ContentFromAnotherSecurityDomainGetsItsOwnApplicationDomain)
{
    LoaderObject* l = loader();
    ASSERT_NE(startLoad(l, requestFor("http://other.test/picture.png")), nullptr);
    ScriptPlayer* movie = l->movie();
    ASSERT_NE(movie, nullptr);
    ApplicationDomainObject* callersDomain = l->applicationDomain();
    auto* theirs = new (gc) SecurityDomain(nullptr, kSandboxRemote, UrlResolution(), true);
    auto* context = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, theirs, theirs);
    Krgc::GCRoot held(gc, &context, sizeof context);

    struct Row {
        const char* name;
        bool newDomain;
    } rows[] = {
        {"a security domain without a toplevel: a new domain", true},
        {"a security domain with an environment: it is wrapped", false},
    };
    DomainEnv* recorded = nullptr;
    for (const Row& row : rows) {
        DomainEnv* env = nullptr;
        const Thrown thrown = run([&] { env = player->createContentDomain(movie, l, context, row.newDomain); });
        ASSERT_FALSE(thrown.raised) << row.name << ": " << thrown.id;
        ASSERT_NE(env, nullptr) << row.name;
        ApplicationDomainObject* domain = l->applicationDomain();
        ASSERT_NE(domain, nullptr) << row.name;
        EXPECT_NE(domain, callersDomain) << row.name;
        EXPECT_EQ(domain->getDomainEnv(), env) << row.name;
        EXPECT_EQ(domain->getSecurityContext(), context) << row.name;
        EXPECT_EQ(theirs->secondObjectSlot(), env) << row.name;
        if (row.newDomain) {
            EXPECT_NE(env, callersDomain ? callersDomain->getDomainEnv() : nullptr) << row.name;
            recorded = env;
        } else {
            EXPECT_EQ(env, recorded) << row.name << ": the recorded environment";
        }
    }
    // Without a Loader the line answers nothing.
    EXPECT_EQ(player->createContentDomain(movie, nullptr, context, true), nullptr);
}

}  // namespace loader_natives_test

namespace loader_natives_test {

// A load that asks for a policy file waits for that decision before its
// transfer starts; granted or refused, the transfer then starts once. A
// stream cancelled meanwhile (by a second load) never starts.
TEST_F(LoaderNativesTest, PolicyFileDecisionComesBeforeTheTransfer)
{
    struct Row {
        const char* name;
        int32_t decision;
        bool cancelFirst;
        int32_t starts;
    } rows[] = {
        {"granted", SecurityCallbackData::kDecisionAllowed, false, 1},
        {"refused: the transfer starts all the same", SecurityCallbackData::kDecisionDenied, false, 1},
        {"the load was replaced meanwhile", SecurityCallbackData::kDecisionAllowed, true, 0},
    };
    for (const Row& row : rows) {
        transport = std::make_unique<RecordingTransport>(player.get());
        LoaderObject* l = loader();
        const Thrown thrown = run([&] {
            l->loadRequest(requestFor("http://other.test/a.swf"), true, domain(), nullptr, nullptr, kNullObjectAtom, 0, true,
                           nullptr);
        });
        ASSERT_FALSE(thrown.raised) << row.name << ": " << thrown.id;
        ASSERT_EQ(transport->decisions.size(), 1u) << row.name;
        EXPECT_EQ(transport->starts, 0) << row.name;
        if (row.cancelFirst)
            run([&] { l->close(); });
        SecurityCallbackData* decision = transport->decisions.back();
        transport->decisions.pop_back();
        run([&] { decision->complete(row.decision); });
        EXPECT_EQ(transport->starts, row.starts) << row.name;
    }
}

}  // namespace loader_natives_test

namespace loader_natives_test {

// The root movie's LoaderInfo lines of the player: a root whose object sits
// right under the Stage has a LoaderInfo there, hears "progress" with its
// byte counts and "complete"; one elsewhere has none and hears neither, but
// a failed root load reaches its LoaderInfo as ioError 2036 wherever it is.
TEST_F(LoaderNativesTest, RootLoaderInfoLinesReachTheRootsLoaderInfo)
{
    ASSERT_NE(stageRoot(), nullptr);
    tolvane::ScriptObject* stage = nullptr;
    run([&] { stage = core->createStageObject(toplevel, runningContext, player->mainDisplayList()); });
    keep(stage);
    ASSERT_NE(dynamic_cast<StageObject*>(DisplayObject::ofNode(stageRoot())), nullptr);
    struct Row {
        const char* name;
        bool onStage;
    } rows[] = {
        {"a root on the Stage", true},
        {"a root inside another object", false},
    };
    std::vector<std::string> heard;
    std::set<LoaderInfoObject*> listened;
    for (const Row& row : rows) {
        bool listenToThisOne = true;
        ContainerObject* root = container(row.onStage ? stageRoot() : container(stageRoot())->node());
        LoaderInfoObject* info = nullptr;
        run([&] { info = root->get_loaderInfo(); });
        ASSERT_NE(info, nullptr) << row.name;
        heard.clear();
        // Roots without a movie of their own may share one LoaderInfo.
        if (!listened.insert(info).second)
            listenToThisOne = false;
        for (const char* type : {"progress", "complete", "ioError"}) {
            if (!listenToThisOne)
                break;
            listen(info, type, listener([&heard, this, type](EventObject* e) {
                       std::string line = type;
                       if (std::string(type) == "ioError") {
                           const std::string said = text(core->atomToString(toplevel->getPublicProperty(e, "text")));
                           line += said.rfind("Error #2036", 0) == 0 ? " 2036" : " " + said;
                       }
                       heard.push_back(line);
                   }));
        }
        bool hasStageInfo = false;
        run([&] {
            hasStageInfo = player->nodeHasStageLoaderInfo(root->node(), nullptr);
            player->dispatchLoaderInfoProgress(root->node(), nullptr);
            player->rootLoaderInfoComplete(root->node(), nullptr);
            player->rootLoaderInfoIoError(root->node(), nullptr);
        });
        EXPECT_EQ(hasStageInfo, row.onStage) << row.name;
        const std::vector<std::string> expected =
            row.onStage ? std::vector<std::string>{"progress", "complete", "ioError 2036"}
                        : std::vector<std::string>{"ioError 2036"};
        EXPECT_EQ(heard, expected) << row.name;
    }
    // No node: nothing.
    EXPECT_FALSE(player->nodeHasStageLoaderInfo(nullptr, nullptr));
}

}  // namespace loader_natives_test

namespace loader_natives_test {

// Loader.load over the core player's own transport: the transfers run on the
// player's URL stream queue over real sockets to a loopback server, and the
// security decisions (policy files included) go through the player's URL
// checks. The loading content comes from www.example.com, so the loopback
// server is another site whose policy file decides what needs deciding.
// The player's request pump and policy-file step run as a frame runs them,
// without the frame work: a movie of the loopback site would run in a
// toplevel of its own, which this fixture's API block does not serve, so
// these tests end where the bytes have reached the movie (the load's data
// complete, its "init" and "complete" waiting for the movie's first frame).
// The core player's child-content movie test plays such a load to its end.
class LoaderLoopbackTest : public LoaderNativesTest {
protected:
    void SetUp() override
    {
        LoaderNativesTest::SetUp();
        player->setStreamTransport(&platform);
        player->pumpLoadResults = true;
        m_remoteRoot = std::make_unique<Krgc::GCRoot>(gc, &m_remoteHeld, sizeof m_remoteHeld);
        remote = remoteCode();
    }
    void TearDown() override
    {
        player->setStreamTransport(nullptr);
        m_remoteHeld = {};
        m_remoteRoot.reset();
        LoaderNativesTest::TearDown();
    }
    // Code of a web page's movie in the remote sandbox, its access decided
    // by the security rules.
    PlayerCodeContext* remoteCode()
    {
        UrlResolution url;
        url.set("http://www.example.com/movie.swf", nullptr, false);
        auto* context = new (gc) SecurityContext(nullptr, nullptr, url, 10, true, false, nullptr, nullptr);
        m_remoteHeld.context = context;
        auto* sandbox = new (gc) SecurityDomain(&player->securityContextTable(), kSandboxRemote, context->url(), true);
        player->securityContextTable().appendDomain(sandbox);
        context->setDomains(sandbox, nullptr);
        m_remoteHeld.code = codeContextFor(context);
        return m_remoteHeld.code;
    }
    // A Loader of the player's transport (none set on it), whose error
    // events' ids are recorded too.
    LoaderObject* playerLoader()
    {
        LoaderObject* l = loader();
        l->setTransport(nullptr);
        for (const char* type : {"ioError", "securityError"}) {
            listen(l->get_contentLoaderInfo(), type, listener([this](EventObject* e) {
                       // "Error #N" leads the event's text.
                       const std::string said = text(core->atomToString(toplevel->getPublicProperty(e, "text")));
                       const size_t mark = said.find('#');
                       errorIds.push_back(mark == std::string::npos ? -1 : std::atoi(said.c_str() + mark + 1));
                   }));
        }
        return l;
    }
    // The remote movie loads the request; what the load raised.
    Thrown load(LoaderObject* l, const LoaderRequest& request, bool checkPolicyFile)
    {
        ApplicationDomainObject* target = domain(remote);
        return run([&] {
            l->loadRequest(request, checkPolicyFile, target, nullptr, nullptr, kNullObjectAtom, 0, true, nullptr);
        }, remote);
    }
    // The request pump and the policy files' step, as frames run them.
    void pump(int count)
    {
        for (int i = 0; i < count; ++i) {
            player->CorePlayer::processLoadResults(false);
            player->policyFileManager().service();
        }
    }
    static std::string policyFile(bool headers)
    {
        return std::string("<?xml version=\"1.0\"?><cross-domain-policy>"
                           "<site-control permitted-cross-domain-policies=\"all\"/>"
                           "<allow-access-from domain=\"*\"/>") +
               (headers ? "<allow-http-request-headers-from domain=\"*\" headers=\"*\"/>" : "") +
               "</cross-domain-policy>";
    }
    // The paths the server was asked for, in order.
    static std::vector<std::string> pathsOf(const LoopbackHttpServer& server)
    {
        std::vector<std::string> paths;
        for (const LoopbackHttpServer::Received& r : server.received())
            paths.push_back(r.path);
        return paths;
    }

    LoopbackStreamTransport platform;
    PlayerCodeContext* remote = nullptr;
    std::vector<int32_t> errorIds;

private:
    struct {
        SecurityContext* context;
        PlayerCodeContext* code;
    } m_remoteHeld = {};
    std::unique_ptr<Krgc::GCRoot> m_remoteRoot;
};

// Every ending of a loopback load, as a table: the bytes of a served image
// arrive whole after "open" (the expected length is the answer's, each
// making a "progress"); a missing
// file and a URL no transfer can reach fail before opening (2035, the former
// after its status); a policy-file check fetches the policy file before the
// file whether or not one is served; custom headers need the policy file's
// permission, and without it the file is never asked for (2170).
TEST_F(LoaderLoopbackTest, LoadsEndAsTheServerAndItsPolicyFileDecide)
{
    const std::vector<uint8_t> image = pngFile(5, 4);
    const std::string imageText(image.begin(), image.end());
    struct Row {
        const char* name;
        const char* path;
        bool policyServed;
        bool headerPolicy;
        bool checkPolicyFile;
        bool customHeader;
        bool unreachable;
        std::vector<std::string> asked;
        std::vector<std::string> heard;
        std::vector<int32_t> errors;
        int32_t status;
    } rows[] = {
        {"a served image", "/a.png", false, false, false, false, false, {"/a.png"}, {"open", "progress", "progress"}, {}, 200},
        {"a missing file", "/none.png", false, false, false, false, false, {"/none.png"}, {"httpStatus", "ioError"},
         {2035}, 404},
        {"a URL no transfer reaches", "", false, false, false, false, true, {}, {"ioError"}, {2035}, -1},
        {"a policy check with a policy file", "/a.png", true, false, true, false, false,
         {"/crossdomain.xml", "/a.png"}, {"open", "progress", "progress"}, {}, 200},
        {"a policy check without a policy file", "/a.png", false, false, true, false, false,
         {"/crossdomain.xml", "/a.png"}, {"open", "progress", "progress"}, {}, 200},
        {"custom headers the policy file allows", "/a.png", true, true, false, true, false,
         {"/crossdomain.xml", "/a.png"}, {"open", "progress", "progress"}, {}, 200},
        {"custom headers the policy file does not allow", "/a.png", true, false, false, true, false,
         {"/crossdomain.xml"}, {"securityError"}, {2170}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A server of its own: no policy file of an earlier row is cached.
        LoopbackHttpServer server;
        ASSERT_TRUE(server.isListening());
        server.serve("/a.png", "image/png", imageText);
        if (row.policyServed)
            server.serve("/crossdomain.xml", "text/x-cross-domain-policy", policyFile(row.headerPolicy));
        events.clear();
        errorIds.clear();
        LoaderObject* l = playerLoader();
        LoaderRequest request;
        request.url = row.unreachable ? "http://unreachable.test/a.png" : server.url(row.path);
        if (row.customHeader)
            request.headers = "X-Token: t\r\n";
        const Thrown thrown = load(l, request, row.checkPolicyFile);
        ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
        pump(6);

        EXPECT_EQ(pathsOf(server), row.asked);
        EXPECT_EQ(events, row.heard);
        EXPECT_EQ(errorIds, row.errors);
        EXPECT_EQ(l->httpStatus(), row.status);
        EXPECT_EQ(l->stream(), nullptr) << "the transfer is over";
        if (row.errors.empty()) {
            // Every byte reached the movie, and the data is complete.
            EXPECT_EQ(l->bytesLoaded(), image.size());
            EXPECT_EQ(l->bytesTotal(), image.size());
            EXPECT_EQ(l->state(), LoaderObject::kDataCompleteBeforeInit);
        } else {
            EXPECT_EQ(l->state(), LoaderObject::kIdle);
        }
        if (row.customHeader && row.headerPolicy) {
            const std::vector<LoopbackHttpServer::Received> sent = server.received();
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[1].header("X-Token"), "t");
        }
        EXPECT_EQ(player->pendingStreamCount(), 0u) << "no stream is left waiting";
    }
}

// Loader.load of a script's URLRequest sends what the request holds: a GET's
// data as the URL's query; a POST's data as the body with its content type,
// and the request's own header lines (which the policy file allows here).
TEST_F(LoaderLoopbackTest, AScriptRequestSendsItsDataAndHeaders)
{
    const std::vector<uint8_t> image = pngFile(2, 2);
    const struct Row {
        const char* name;
        const char* method;
        bool header;
        const char* path;
        const char* body;
    } rows[] = {
        {"GET with data", "GET", false, "/a.png?a=1", ""},
        {"POST with data", "POST", false, "/a.png", "a=1"},
        {"POST with data and a header", "POST", true, "/a.png", "a=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackHttpServer server;
        ASSERT_TRUE(server.isListening());
        server.serve("/a.png", "image/png", std::string(image.begin(), image.end()));
        server.serve("/crossdomain.xml", "text/x-cross-domain-policy", policyFile(true));
        events.clear();
        tolvane::ScriptObject* request = nullptr;
        const Thrown made = run([&] {
            ClassClosure* cls = toplevel->getClassByNameInToplevel(core->newStringFromUtf8CString("zinth.net.URLRequest"));
            request = keep(toplevel->constructWithSignature(cls, "s", server.url("/a.png").c_str()));
            toplevel->setPublicProperty(request, "method", core->newStringFromUtf8CString(row.method)->toAtom());
            toplevel->setPublicProperty(request, "data", core->newStringFromUtf8CString("a=1")->toAtom());
            if (row.header) {
                ClassClosure* headerClass =
                    toplevel->getClassByNameInToplevel(core->newStringFromUtf8CString("zinth.net.URLRequestHeader"));
                ArrayObject* headers = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
                const Atom header = toplevel->constructWithSignature(headerClass, "ss", "X-Token", "t")->toAtom();
                headers->push(&header, 1);
                toplevel->setPublicProperty(request, "requestHeaders", headers->toAtom());
            }
        });
        ASSERT_FALSE(made.raised) << made.id << " " << made.message;
        LoaderObject* l = playerLoader();
        ApplicationDomainObject* target = domain(remote);
        const Thrown thrown = run([&] {
            l->_load(request, false, target, nullptr, nullptr, kNullObjectAtom, 0, true, nullptr);
        }, remote);
        ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
        pump(6);
        const std::vector<LoopbackHttpServer::Received> sent = server.received();
        ASSERT_FALSE(sent.empty());
        const LoopbackHttpServer::Received& file = sent.back();
        EXPECT_EQ(file.method, row.method);
        EXPECT_EQ(file.path, row.path);
        EXPECT_EQ(file.body, row.body);
        EXPECT_EQ(file.header("X-Token"), row.header ? "t" : "");
        if (std::string(row.method) == "POST") {
            EXPECT_EQ(file.header("Content-Type"), "application/x-www-form-urlencoded");
        }
        EXPECT_EQ(events, std::vector<std::string>({"open", "progress", "progress"}));
    }
}

// A Loader closed while its transfer is held by the platform hears nothing
// more: the answer that arrives later is dropped and the loader keeps no
// stream; a second load on the same Loader then goes through on its own.
// A load replaced by another while its policy decision is pending never
// reaches the server, and its stream does not stay with the player.
TEST_F(LoaderLoopbackTest, ACloseOrASecondLoadDropsTheFirstTransfer)
{
    const std::vector<uint8_t> image = pngFile(2, 2);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/a.png", "image/png", std::string(image.begin(), image.end()));
    server.serve("/b.png", "image/png", std::string(image.begin(), image.end()));
    LoaderObject* l = playerLoader();
    platform.hold = true;
    ASSERT_FALSE(load(l, requestFor(server.url("/a.png").c_str()), false).raised);
    pump(3);
    EXPECT_TRUE(events.empty());
    ASSERT_NE(l->stream(), nullptr);
    EXPECT_FALSE(run([&] { l->close(); }).raised);
    EXPECT_EQ(l->stream(), nullptr);
    platform.hold = false;
    pump(3);
    EXPECT_TRUE(events.empty()) << "nothing after close";
    EXPECT_TRUE(errorIds.empty());

    ASSERT_FALSE(load(l, requestFor(server.url("/a.png").c_str()), false).raised);
    pump(3);
    // The expected length and then the bytes make a progress each.
    EXPECT_EQ(events, std::vector<std::string>({"open", "progress", "progress"}));
    EXPECT_EQ(l->bytesLoaded(), image.size());

    // The policy file is held back: the first load waits for its decision
    // when the second replaces it.
    events.clear();
    platform.hold = true;
    ASSERT_FALSE(load(l, requestFor(server.url("/b.png").c_str()), true).raised);
    pump(2);
    EXPECT_EQ(player->pendingStreamCount(), 1u);
    platform.hold = false;
    run([&] { l->close(); });
    pump(4);
    EXPECT_EQ(player->pendingStreamCount(), 0u);
    EXPECT_TRUE(events.empty());
    const std::vector<std::string> asked = pathsOf(server);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/b.png"), 0);
}

// Content of a bytes load above version 10 goes to the requested parent
// through the parent's own addChild when the parent's sandbox may reach the
// content; content whose sandbox refuses the parent stays under the Loader
// with securityError 2047, and an addChild that throws (the parent lies inside the content)
// leaves it there with asyncError 2195.
TEST_F(LoaderNativesTest, ARequestedParentGetsTheContentOnlyWhenItMayAndItsAddChildWorks)
{
    // A root movie of version 11 makes the content version.
    ScriptPlayer* root = new (gc) ScriptPlayer(player.get());
    Krgc::GCRoot rootHeld(gc, &root, sizeof root);
    root->m_version = 11;
    player->setRootMovie(root);
    struct RootReset {
        CorePlayer* player;
        ~RootReset() { player->setRootMovie(nullptr); }
    } rootReset{player.get()};
    ASSERT_GT(player->currentVersion(), 10);
    swftest::SwfMovieBuilder movie;
    movie.version(11);
    movie.add(swftest::showFrame()).add(swftest::end());
    const std::vector<uint8_t> file = movie.bytes();

    struct Row {
        const char* name;
        bool contentRefuses;
        bool parentInsideContent;
        bool underParent;
        const char* event;
        int32_t id;
    } rows[] = {
        {"a parent that may reach the content", false, false, true, nullptr, 0},
        {"content whose sandbox refuses the parent", true, false, false, "securityError", LoaderObject::kRequestedParentRefused},
        {"an addChild that throws", false, true, false, "asyncError", LoaderObject::kAsyncAddChild},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoaderObject* l = loader();
        ContainerObject* parent = container(stageRoot());
        std::vector<std::string> errors;
        for (const char* type : {"securityError", "asyncError"})
            listen(l->get_contentLoaderInfo(), type, listener([&errors, this, type](EventObject* e) {
                       errors.push_back(std::string(type) + " " +
                                        text(core->atomToString(toplevel->getPublicProperty(e, "text"))));
                   }));
        const Thrown thrown = run([&] {
            l->_loadBytes(bytes(file), false, domain(), nullptr, parent, kNullObjectAtom, 0, true, nullptr);
        });
        ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
        ASSERT_TRUE(errors.empty()) << errors.front();

        // The content, as the load hands it over.
        DisplayObject* content = container();
        content->setSecurityContext(row.contentRefuses ? securityContext(SecurityContext::kForceNone + 2) : ownContext);
        parent->setSecurityContext(ownContext);
        if (row.parentInsideContent)
            run([&] { static_cast<ContainerObject*>(content)->addChild(parent); });
        run([&] { l->attachContentOrDecode(content); });

        EXPECT_EQ(l->content(), content);
        SObject* shownUnder = content->node() ? content->node()->parent.value() : nullptr;
        EXPECT_EQ(shownUnder, row.underParent ? parent->node() : l->node());
        if (!row.event) {
            EXPECT_TRUE(errors.empty()) << errors.front();
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        const std::string expected = std::string(row.event) + " Error #" + std::to_string(row.id);
        EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
    }
}

}  // namespace loader_natives_test

namespace loader_natives_test {

// Loader.load over the platform's own transport from a server that is not
// ours (python3's http.server in a temporary folder): a movie, an image and
// a 100 MB movie each open once, their progress follows the transfer (the
// bytes loaded only grow, each event's total is the file's and the last
// event reaches it), every byte reaches the content movie, and the data
// completes once with no error.
class LoaderPlatformTransportTest : public LoaderLoopbackTest {
protected:
    void SetUp() override
    {
        LoaderLoopbackTest::SetUp();
        player->setStreamTransport(&real);
        folder = std::filesystem::temp_directory_path() / ("loader-platform-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        LoaderLoopbackTest::TearDown();
    }
    // Turns the main run loop, the message manager and the player's load
    // steps until the condition holds; false after a minute.
    bool drive(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            ++turns;
            host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
            player->asyncManager()->pump(ASyncManager::kServicePumpBudgetMs);
            pump(1);
        }
        return true;
    }

    coreplayer::PlatformStreamTransport real;
    // The turns drive has made.
    int turns = 0;
    std::filesystem::path folder;
};

TEST_F(LoaderPlatformTransportTest, FilesOfPythonsServerLoadWithProgressThatFollowsTheTransfer)
{
    if (!PythonHttpServer::available())
        GTEST_SKIP() << "python3 is not installed: the real-use load needs its http.server";
    const auto movieOf = [](size_t payload) {
        swftest::SwfMovieBuilder b;
        b.version(10).frameRate(30 << 8);
        b.add(swftest::fileAttributes());
        if (payload > 0) {
            std::vector<uint8_t> data(payload);
            for (size_t i = 0; i < payload; ++i)
                data[i] = static_cast<uint8_t>(i * 13 + i / 4093);
            b.add(swftest::defineBinaryData(1, data));
        }
        b.add(swftest::showFrame());
        b.add(swftest::end());
        return b.bytes();
    };
    struct Row {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"movie.swf", movieOf(0)},
        {"image.png", pngFile(40, 30)},
        {"large.swf", movieOf(size_t{100} * 1000 * 1000)},
    };
    for (const Row& row : rows)
        std::ofstream(folder / row.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(row.bytes.data()), static_cast<std::streamsize>(row.bytes.size()));
    PythonHttpServer server(folder.string());
    ASSERT_TRUE(server.started()) << "python3 -m http.server did not print its port";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        errorIds.clear();
        LoaderObject* l = playerLoader();
        std::vector<uint32_t> loaded;
        std::vector<uint32_t> totals;
        std::vector<int> atTurns;
        listen(l->get_contentLoaderInfo(), "progress", listener([&](EventObject*) {
                   loaded.push_back(l->bytesLoaded());
                   totals.push_back(l->bytesTotal());
                   atTurns.push_back(turns);
               }));
        const Thrown thrown = load(l, requestFor(server.url("/" + row.name).c_str()), false);
        ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
        ASSERT_TRUE(drive([&] { return l->stream() == nullptr; }));
        EXPECT_TRUE(errorIds.empty());
        EXPECT_EQ(std::count(events.begin(), events.end(), "open"), 1);
        EXPECT_EQ(events.front(), "open");
        ASSERT_FALSE(loaded.empty());
        EXPECT_TRUE(std::is_sorted(loaded.begin(), loaded.end()));
        EXPECT_EQ(loaded.back(), row.bytes.size());
        EXPECT_EQ(std::count(totals.begin(), totals.end(), static_cast<uint32_t>(row.bytes.size())),
                  static_cast<std::ptrdiff_t>(totals.size()))
            << "every progress tells the file's length";
        if (row.bytes.size() > 1000000) {
            // Not replayed at the end: the events came over many turns of
            // the transfer.
            EXPECT_GT(std::set<int>(atTurns.begin(), atTurns.end()).size(), 10u)
                << "the progress of a large file follows its transfer";
        }
        EXPECT_EQ(l->bytesLoaded(), row.bytes.size());
        EXPECT_EQ(l->state(), LoaderObject::kDataCompleteBeforeInit) << "the data completed";
        ASSERT_NE(l->movie(), nullptr);
        EXPECT_EQ(l->movie()->m_bytesPushed, static_cast<int32_t>(row.bytes.size())) << "every byte reached the movie";
        EXPECT_EQ(player->pendingStreamCount(), 0u);
    }
    EXPECT_EQ(real.connectionsStarted(), 3);
}

// A loopback server that answers one GET with a 200 for the whole body and
// then sends the body a block at a time, only as the test allows blocks. It
// watches its connection meanwhile and notes when the client closes it.
class GatedBodyServer {
public:
    static constexpr size_t kBlockBytes = 65536;

    explicit GatedBodyServer(const std::vector<uint8_t>& body) : m_body(body)
    {
        m_listener = listenOnLoopback(false, 4, &m_port);
        if (m_listener != -1 && m_wake.isOpen())
            m_thread = std::thread([this] { serve(); });
    }
    ~GatedBodyServer()
    {
        if (m_thread.joinable()) {
            m_wake.send('q');
            m_thread.join();
        }
        if (m_listener != -1)
            close(m_listener);
    }
    GatedBodyServer(const GatedBodyServer&) = delete;
    GatedBodyServer& operator=(const GatedBodyServer&) = delete;

    bool started() const { return m_thread.joinable(); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // Lets the server send blocks more blocks.
    void allow(int blocks)
    {
        m_allowed.fetch_add(blocks);
        m_wake.send('a');
    }
    int allowed() const { return m_allowed.load(); }
    int sent() const { return m_sent.load(); }
    bool peerClosed() const { return m_peerClosed.load(); }

private:
    // Waits for the fd (or a command); false when the server is to stop.
    bool waitFor(int fd)
    {
        for (;;) {
            pollfd waits[] = {{m_wake.readEnd(), POLLIN, 0}, {fd, POLLIN, 0}};
            if (poll(waits, 2, -1) < 0)
                return false;
            if (waits[0].revents & POLLIN) {
                if (m_wake.receive() == 'q')
                    return false;
                if (fd != m_listener)
                    return true;
            }
            if (waits[1].revents != 0)
                return true;
        }
    }
    bool sendAll(int fd, const char* bytes, size_t length)
    {
        while (length > 0) {
            const ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }
    void serve()
    {
        if (!waitFor(m_listener))
            return;
        const int fd = accept(m_listener, nullptr, nullptr);
        if (fd == -1)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            if (!waitFor(fd)) {
                close(fd);
                return;
            }
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(fd);
                return;
            }
            request.append(buffer, static_cast<size_t>(n));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/x-shockwave-flash\r\nContent-Length: " +
                                 std::to_string(m_body.size()) + "\r\n\r\n";
        bool open = sendAll(fd, head.data(), head.size());
        size_t at = 0;
        // Each round sends what is allowed, then waits for a new allowance
        // or for the client.
        for (bool first = true; open && (first || waitFor(fd)); first = false) {
            // The client's close shows first: nothing is sent after it.
            pollfd peer{fd, POLLIN, 0};
            if (poll(&peer, 1, 0) > 0) {
                const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    m_peerClosed = true;
                    break;
                }
            }
            while (open && m_sent.load() < m_allowed.load() && at < m_body.size()) {
                const size_t length = std::min(kBlockBytes, m_body.size() - at);
                open = sendAll(fd, reinterpret_cast<const char*>(m_body.data() + at), length);
                if (open) {
                    at += length;
                    ++m_sent;
                }
            }
            if (!open)
                m_peerClosed = true;
        }
        close(fd);
    }

    const std::vector<uint8_t>& m_body;
    int m_listener = -1;
    int m_port = 0;
    WakePipe m_wake;
    std::atomic<int> m_allowed{0};
    std::atomic<int> m_sent{0};
    std::atomic<bool> m_peerClosed{false};
    std::thread m_thread;
};

// Loader.close from the first progress of a 100 MB load over HTTP stops the
// transfer: the server sees its connection closed after at most a few more
// blocks, script hears nothing more, and the stream with its receiver goes
// at once, not when the body would have ended.
TEST_F(LoaderPlatformTransportTest, ACloseInTheMiddleOfALargeLoadStopsItsTransfer)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.add(swftest::fileAttributes());
    b.add(swftest::defineBinaryData(1, std::vector<uint8_t>(size_t{100} * 1000 * 1000, 0x5a)));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    const std::vector<uint8_t> body = b.bytes();
    GatedBodyServer server(body);
    ASSERT_TRUE(server.started());
    // Blocks the server may send after the close before it sees the
    // connection go; blocks the test keeps allowing before it gives up.
    constexpr int kFewBlocks = 4;
    constexpr int kGiveUpBlocks = 64;

    events.clear();
    LoaderObject* l = playerLoader();
    size_t eventsAtClose = 0;
    int sentAtClose = -1;
    listen(l->get_contentLoaderInfo(), "progress", listener([&](EventObject*) {
               if (sentAtClose >= 0)
                   return;
               sentAtClose = server.sent();
               l->close();
               eventsAtClose = events.size();
           }));
    server.allow(1);
    const Thrown thrown = load(l, requestFor(server.url("/large.swf").c_str()), false);
    ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
    ASSERT_NE(l->stream(), nullptr);
    const int32_t streamId = l->stream()->clientId();
    ASSERT_TRUE(drive([&] { return sentAtClose >= 0; })) << "the first block reached script";
    EXPECT_EQ(l->stream(), nullptr);

    // The body goes on flowing as far as the server is concerned: one more
    // block each turn, until the transfer has stopped (or it plainly runs
    // on: every allowed block was taken).
    ASSERT_TRUE(drive([&] {
        if (server.peerClosed() && URLStreamBase::findByClientId(streamId) == nullptr)
            return true;
        if (server.allowed() < sentAtClose + kGiveUpBlocks) {
            server.allow(1);
            return false;
        }
        return server.sent() >= server.allowed();
    }));
    EXPECT_TRUE(server.peerClosed()) << "the transfer ran on after the close";
    EXPECT_LE(server.sent() - sentAtClose, kFewBlocks) << "blocks sent after the close";
    EXPECT_EQ(URLStreamBase::findByClientId(streamId), nullptr) << "the closed stream is gone";
    EXPECT_EQ(real.cancelled(), 1) << "the transfer was stopped";
    EXPECT_EQ(events.size(), eventsAtClose) << "nothing reached script after the close";
    EXPECT_EQ(std::count(events.begin(), events.end(), "complete"), 0);
    EXPECT_TRUE(errorIds.empty());
    EXPECT_EQ(player->pendingStreamCount(), 0u);
}

}  // namespace loader_natives_test
