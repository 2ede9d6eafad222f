// The natives of the script URLStream on a headless core player against
// loopback servers: the closed object's errors (one table over every
// member), the byte order and encoding settings, the typed reads of served
// bytes with the end of the data, readBytes' overflow, the event order of a
// good load, a 404 with and without a status listener, a final URL that
// climbs above its root, a second load that silences the first even for
// its queued messages, a stream that content no longer references, many
// streams opened and closed at random while collections run, random bodies
// read by random typed reads, and python3's http.server serving a large
// file read in progress handlers and an AMF3 file read back with
// readObject.
#include "api/net/URLStreamObject.h"
#include "api/net/DataURLStream.h"
#include "tests/api/net/NetFixture.h"

#include "api/events/EventObject.h"
#include "host/runloop/RunLoop.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/core/loading/CrossDomainCache.h"
#include "tests/player/core/TempFolder.h"
#include "tests/support/coreplayer/DriveLoads.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/PythonHttpServer.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

// The class index of zinth.net.URLStream in the API block.
constexpr int32_t kURLStreamClassId = 370;

constexpr const char* kEventTypes[] = {"open", "progress", "httpStatus", "httpResponseStatus",
                                       "complete", "ioError", "securityError"};

class URLStreamNativesTest : public NetFixture {
protected:
    void SetUp() override
    {
        NetFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(server.isListening());
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, &m_held, sizeof m_held);
        sameOrigin = codeFor("http://127.0.0.1:" + std::to_string(server.port()) + "/movie.swf");
        const Thrown thrown = run([&] { streamClass = toplevel->resolveClassById(kURLStreamClassId); });
        ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        ASSERT_NE(streamClass, nullptr);
        keep(streamClass);
        // One recording listener per event type, shared by every stream.
        for (size_t i = 0; i < std::size(kEventTypes); ++i) {
            recorders[i] = listener([this](EventObject* e) {
                auto* target = dynamic_cast<URLStreamObject*>(atomToObject(e->get_target()));
                const std::string line = describe(e);
                events.push_back(line);
                if (line == "complete" || line.rfind("ioError", 0) == 0)
                    ++endsOf[target];
                if (onEvent)
                    onEvent(target, line);
            });
        }
    }
    void TearDown() override
    {
        // The transfers go before the objects they report to.
        ::ASyncManager* manager = player->asyncManager();
        for (NetworkASync* client = manager->firstClient(); client; client = client->next()) {
            if (auto* stream = dynamic_cast<DataURLStream*>(client))
                stream->detach();
        }
        manager->deleteFinishedClients(nullptr);
        onEvent = nullptr;
        m_held = {};
        m_heldRoot.reset();
        NetFixture::TearDown();
    }

    // The code of a movie served from the URL, in the remote sandbox.
    PlayerCodeContext* codeFor(const std::string& movieUrl)
    {
        UrlResolution url;
        url.set(movieUrl.c_str(), nullptr, false);
        auto* context = new (gc) SecurityContext(nullptr, nullptr, url, 10, true, false, nullptr, nullptr);
        m_held.contexts[m_contexts++ % 4] = context;
        auto* sandbox = new (gc) SecurityDomain(&player->securityContextTable(), kSandboxRemote, context->url(), true);
        player->securityContextTable().appendDomain(sandbox);
        context->setDomains(sandbox, nullptr);
        return codeContextFor(context);
    }

    // A new URLStream (its compiled constructor only runs the dispatcher's,
    // which the instance creation has done), every event recorded.
    URLStreamObject* newStream(bool record = true, bool statusListener = true)
    {
        URLStreamObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = static_cast<URLStreamObject*>(streamClass->createInstance(streamClass->ivtable(),
                                                                             streamClass->prototypePtr()));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        if (record)
            keep(made);
        for (size_t i = 0; i < std::size(kEventTypes); ++i) {
            if (statusListener || std::string(kEventTypes[i]) != "httpResponseStatus")
                listen(made, kEventTypes[i], recorders[i]);
        }
        return made;
    }
    // A request for the URL made by running code (privileged: application
    // content), held by the fixture while the next few are made.
    URLRequestObject* requestFor(const std::string& url, bool privileged = true)
    {
        ClassClosure* cls = requestClass();
        URLRequestObject* made = nullptr;
        const Thrown thrown = run([&] {
            Atom argv[] = {cls->toAtom(), str(url)->toAtom()};
            made = static_cast<URLRequestObject*>(atomToObject(cls->construct(1, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        m_held.requests[m_requests++ % std::size(m_held.requests)] = made;
        if (!privileged)
            made = request(false, url.c_str());
        return made;
    }
    std::string describe(EventObject* e)
    {
        const std::string type = text(e->get_type());
        std::string line = type;
        if (type == "httpStatus" || type == "httpResponseStatus")
            line += " " + text(core->atomToString(toplevel->getPublicProperty(e, "status")));
        if (type == "ioError" || type == "securityError") {
            // "Error #N" leads the event's text.
            const std::string said = text(core->atomToString(toplevel->getPublicProperty(e, "text")));
            const size_t mark = said.find('#');
            line += " " + (mark == std::string::npos ? said : said.substr(mark + 1, 4));
        }
        return line;
    }
    // The events with "progress" runs written once.
    std::vector<std::string> eventsFolded() const
    {
        std::vector<std::string> folded;
        for (const std::string& e : events) {
            if (e == "progress" && !folded.empty() && folded.back() == "progress")
                continue;
            folded.push_back(e);
        }
        return folded;
    }

    Thrown load(URLStreamObject* s, const std::string& url, PlayerCodeContext* code = nullptr,
                bool privileged = true)
    {
        URLRequestObject* r = requestFor(url, privileged);
        return run([&] { s->load(r); }, code ? code : sameOrigin);
    }
    // Turns the main run loop and the player's message manager until the
    // condition holds; false after a minute.
    bool drive(const std::function<bool()>& done, int seconds = 60)
    {
        return coreplayer_test::driveLoads(player.get(), done, seconds);
    }
    bool ended() const
    {
        for (const std::string& e : events) {
            if (e == "complete" || e.rfind("ioError", 0) == 0 || e.rfind("securityError", 0) == 0)
                return true;
        }
        return false;
    }
    ByteArrayObject* byteArray()
    {
        return keep(static_cast<ByteArrayObject*>(toplevel->constructWithSignature(toplevel->byteArrayClass(), "")));
    }
    static std::string contentOf(ByteArrayObject* array)
    {
        ByteArray& a = array->byteArray();
        return std::string(reinterpret_cast<const char*>(a.writableBuffer()), a.length());
    }
    // A stream loaded from the path to its end.
    URLStreamObject* loaded(const std::string& path)
    {
        URLStreamObject* s = newStream();
        EXPECT_FALSE(load(s, server.url(path)).raised);
        EXPECT_TRUE(drive([&] { return ended(); }));
        return s;
    }

    LoopbackHttpServer server;
    PlayerCodeContext* sameOrigin = nullptr;
    ClassClosure* streamClass = nullptr;
    std::vector<std::string> events;
    std::map<URLStreamObject*, int> endsOf;
    // Called after each recorded event with its stream and line.
    std::function<void(URLStreamObject*, const std::string&)> onEvent;
    TestListener* recorders[std::size(kEventTypes)] = {};

private:
    struct Held {
        SecurityContext* contexts[4];
        URLRequestObject* requests[8];
    } m_held = {};
    int m_requests = 0;
    int m_contexts = 0;
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
};

// Without a stream every member that needs one raises 2029; the settings
// answer their defaults.
TEST_F(URLStreamNativesTest, AClosedStream)
{
    URLStreamObject* s = newStream();
    ByteArrayObject* target = byteArray();
    struct Row {
        const char* member;
        std::function<void()> call;
        int32_t id;
    };
    const std::vector<Row> rows = {
        {"bytesAvailable", [&] { s->get_bytesAvailable(); }, 2029},
        {"close", [&] { s->close(); }, 2029},
        {"readBytes", [&] { s->readBytes(target, 0, 0); }, 2029},
        {"readBytes without a target", [&] { s->readBytes(nullptr, 0, 0); }, 2029},
        {"readBoolean", [&] { s->readBoolean(); }, 2029},
        {"readByte", [&] { s->readByte(); }, 2029},
        {"readUnsignedByte", [&] { s->readUnsignedByte(); }, 2029},
        {"readShort", [&] { s->readShort(); }, 2029},
        {"readUnsignedShort", [&] { s->readUnsignedShort(); }, 2029},
        {"readInt", [&] { s->readInt(); }, 2029},
        {"readUnsignedInt", [&] { s->readUnsignedInt(); }, 2029},
        {"readFloat", [&] { s->readFloat(); }, 2029},
        {"readDouble", [&] { s->readDouble(); }, 2029},
        {"readUTF", [&] { s->readUTF(); }, 2029},
        {"readUTFBytes", [&] { s->readUTFBytes(1); }, 2029},
        {"readObject", [&] { s->readObject(); }, 2029},
        {"readMultiByte", [&] { s->readMultiByte(1, str("utf-8")); }, 2029},
        // The character set is checked before the stream.
        {"readMultiByte without a character set", [&] { s->readMultiByte(1, nullptr); }, 2007},
        {"endian set to null", [&] { s->set_endian(nullptr); }, 2007},
        {"endian in another case", [&] { s->set_endian(str("BigEndian")); }, 2008},
        {"objectEncoding 1", [&] { s->set_objectEncoding(1); }, 2008},
        {"load without a request", [&] { s->load(nullptr); }, 2007},
    };
    for (const Row& row : rows) {
        const Thrown thrown = run(row.call, sameOrigin);
        EXPECT_TRUE(thrown.raised) << row.member;
        EXPECT_EQ(thrown.id, row.id) << row.member;
    }
    EXPECT_FALSE(s->get_connected());
    EXPECT_EQ(text(s->get_endian()), "bigEndian");
    EXPECT_EQ(s->get_objectEncoding(), 3u);
    EXPECT_TRUE(events.empty());
}

// Right after load the stream is open and empty and nothing was raised;
// the settings made before go into the new buffer.
TEST_F(URLStreamNativesTest, LoadOpensAtOnceAndRaisesLater)
{
    server.serve("/data", "application/octet-stream", "abcd");
    URLStreamObject* s = newStream();
    ASSERT_FALSE(run([&] {
                     s->set_objectEncoding(0);
                     s->set_endian(str("littleEndian"));
                 }).raised);
    ASSERT_FALSE(load(s, server.url("/data")).raised);
    EXPECT_TRUE(s->get_connected());
    uint32_t available = 99;
    ASSERT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
    EXPECT_EQ(available, 0u);
    EXPECT_TRUE(events.empty()) << "no event during load";
    ASSERT_NE(s->buffer(), nullptr);
    EXPECT_EQ(s->buffer()->objectEncoding(), 0u);
    EXPECT_EQ(s->buffer()->endian(), 1u);
    ASSERT_TRUE(drive([&] { return ended(); }));
    // A privileged request hears "httpResponseStatus" too.
    EXPECT_EQ(eventsFolded(), (std::vector<std::string>{"open", "httpResponseStatus 200", "progress", "httpStatus 200",
                                                        "complete"}));
    // Closing after the end succeeds and loses the unread bytes; a second
    // close has no stream.
    EXPECT_FALSE(run([&] { s->close(); }).raised);
    EXPECT_FALSE(s->get_connected());
    EXPECT_EQ(run([&] { s->close(); }).id, 2029);
}

// A load that names a content digest asks the asset cache (in a temporary
// data folder) first: a copy there is read instead of the network and the
// load completes without a transfer; without one the network answers; a
// copy that goes before the start fails the load. A load with a digest
// keeps none of its bytes for the script to read.
class URLStreamDigestTest : public URLStreamNativesTest {
protected:
    // The player's data folder (and its asset cache) is a temporary one.
    void SetUp() override
    {
        globals.setResourceFolder(folder.path().c_str());
        URLStreamNativesTest::SetUp();
    }
    core_test_files::TempFolder folder;
};

TEST_F(URLStreamDigestTest, ALoadWithADigestReadsTheCachedCopy)
{
    CrossDomainCache* cache = player->crossDomainCache();
    ASSERT_FALSE(cache->directory().isEmpty());
    const std::string library(5000, 'L');
    const std::string digest = CrossDomainCache::sha256Hex(library.data(), library.size());
    const std::string copy = std::string(cache->directory().utf8()) + "/" + digest.substr(0, 40) + ".swz";
    server.serve("/lib.swz", "application/octet-stream", library);
    struct Case {
        const char* what;
        bool cached;
        bool goesBeforeTheStart;
        std::vector<std::string> events;
        size_t served;
    };
    const Case cases[] = {
        {"the cache holds the copy", true, false, {"httpStatus 0", "complete"}, 0},
        {"the cache has none", false, false, {"open", "httpResponseStatus 200", "progress", "httpStatus 200", "complete"}, 1},
        {"the copy goes before the start", true, true, {"httpStatus 0", "ioError 2032"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        std::filesystem::remove(copy);
        if (c.cached)
            std::ofstream(copy, std::ios::binary) << library;
        const size_t servedBefore = server.requests().size();
        URLStreamObject* s = newStream();
        URLRequestObject* r = requestFor(server.url("/lib.swz"));
        ASSERT_FALSE(run([&] { r->set_digest(str(digest)); }).raised);
        ASSERT_FALSE(run([&] { s->load(r); }, sameOrigin).raised);
        auto* transfer = dynamic_cast<DataURLStream*>(s->stream());
        ASSERT_NE(transfer, nullptr);
        EXPECT_TRUE(transfer->hasDigest());
        EXPECT_EQ(transfer->cachedPath() != nullptr, c.cached);
        if (c.goesBeforeTheStart)
            std::filesystem::remove(copy);
        ASSERT_TRUE(drive([&] { return ended(); }));
        EXPECT_EQ(eventsFolded(), c.events);
        EXPECT_EQ(server.requests().size() - servedBefore, c.served);
        uint32_t available = 99;
        if (c.goesBeforeTheStart) {
            EXPECT_FALSE(run([&] { s->close(); }).raised);
            continue;
        }
        ASSERT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
        EXPECT_EQ(available, 0u);
        EXPECT_FALSE(run([&] { s->close(); }).raised);
    }
}

// Once the VM core's life has ended (the first step of its destruction) a
// running transfer raises nothing: no "open", no "httpResponseStatus", no
// "progress" from its data, no "complete"; its bytes are not taken either.
TEST_F(URLStreamNativesTest, NoTransferEventOnceTheCoresLifeHasEnded)
{
    server.serve("/data", "application/octet-stream", std::string(100000, 'x'));
    URLStreamObject* s = newStream();
    ASSERT_FALSE(load(s, server.url("/data")).raised);
    ASSERT_NE(s->stream(), nullptr);
    const int id = s->stream()->clientId();
    core->endLife();
    ASSERT_TRUE(drive([&] {
        NetworkASync* client = player->asyncManager()->findClient(id);
        return !client || client->isClosed();
    }));
    EXPECT_EQ(server.requests().size(), 1u) << "the transfer itself ran";
    EXPECT_TRUE(events.empty()) << testing::PrintToString(events);
    EXPECT_EQ(s->bytesLoaded(), 0u);
}

// Typed reads of served bytes in both orders; a short read raises 2030 and
// consumes nothing; readBytes' end is checked in 64 bits.
TEST_F(URLStreamNativesTest, TypedReadsOfServedBytes)
{
    const std::string body = std::string("\x3F\x80\x00\x00" "\xFF\xFE" "\xFF\xFE" "\x00\x03" "abc" "\x01\x02\x03", 16);
    server.serve("/typed", "application/octet-stream", body);
    URLStreamObject* s = loaded("/typed");
    double f = 0;
    int32_t shortValue = 0;
    uint32_t unsignedShort = 0;
    std::string utf;
    ASSERT_FALSE(run([&] {
                     f = s->readFloat();
                     shortValue = s->readShort();
                     unsignedShort = s->readUnsignedShort();
                     utf = text(s->readUTF());
                 }).raised);
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(shortValue, -2);
    EXPECT_EQ(unsignedShort, 65534u);
    EXPECT_EQ(utf, "abc");
    const Thrown shortRead = run([&] { s->readInt(); });
    EXPECT_EQ(shortRead.id, 2030);
    EXPECT_EQ(shortRead.className, "EOFError");
    uint32_t left = 0;
    ASSERT_FALSE(run([&] { left = s->get_bytesAvailable(); }).raised);
    EXPECT_EQ(left, 3u) << "the short read consumed nothing";
    ByteArrayObject* target = byteArray();
    EXPECT_EQ(run([&] { s->readBytes(target, 0xFFFFFFFFu, 2); }).id, 2006);
    ASSERT_FALSE(run([&] { left = s->get_bytesAvailable(); }).raised);
    EXPECT_EQ(left, 3u);
    ASSERT_FALSE(run([&] { s->readBytes(target, 1, 0); }).raised);
    EXPECT_EQ(contentOf(target), std::string("\0\x01\x02\x03", 4));
    // A length prefix with its text not whole stays unread.
    server.serve("/cut", "application/octet-stream", std::string("\x00\x09" "abc", 5));
    events.clear();
    URLStreamObject* cut = loaded("/cut");
    EXPECT_EQ(run([&] { cut->readUTF(); }).id, 2030);
    ASSERT_FALSE(run([&] { left = cut->get_bytesAvailable(); }).raised);
    EXPECT_EQ(left, 5u);
}

// A 404's body reaches content that listened for "httpResponseStatus" before
// load (privileged requests only hear it); other content gets "ioError".
TEST_F(URLStreamNativesTest, AnErrorStatusByListener)
{
    server.route("/missing", {404, {"Content-Type: text/plain"}, "not here"});
    struct Row {
        bool statusListener;
        bool privileged;
        std::vector<std::string> folded;
        uint32_t body;
    };
    const std::vector<Row> rows = {
        {true, true, {"open", "httpResponseStatus 404", "progress", "httpStatus 404", "complete"}, 8},
        // Content of version 10 reads the body of any status.
        {false, true, {"open", "progress", "httpStatus 404", "ioError 2032"}, 8},
        {true, false, {"open", "progress", "httpStatus 404", "complete"}, 8},
    };
    for (const Row& row : rows) {
        events.clear();
        URLStreamObject* s = newStream(true, row.statusListener);
        const Thrown thrown = load(s, server.url("/missing"), nullptr, row.privileged);
        ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
        ASSERT_TRUE(drive([&] { return ended(); }, 10)) << ::testing::PrintToString(events);
        EXPECT_EQ(eventsFolded(), row.folded) << row.statusListener << row.privileged;
        uint32_t available = 0;
        ASSERT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
        EXPECT_EQ(available, row.body) << "the stream stays open after its end";
    }
}

// Content of another domain without a policy file that allows it: the
// decision refuses before the transfer, "httpStatus" 0 then
// "securityError" 2048, or 2170 for a request with a header of its own.
TEST_F(URLStreamNativesTest, ARefusedDecision)
{
    server.serve("/data", "text/plain", "data");
    server.route("/crossdomain.xml", {404, {"Content-Type: text/plain"}, "none"});
    PlayerCodeContext* elsewhere = codeFor("http://elsewhere.test/movie.swf");
    // The policy file is fetched over the platform's transport.
    coreplayer::PlatformStreamTransport transport;
    player->setStreamTransport(&transport);
    struct Row {
        bool withHeader;
        std::vector<std::string> events;
    };
    const std::vector<Row> rows = {
        {false, {"httpStatus 0", "securityError 2048"}},
        {true, {"httpStatus 0", "securityError 2170"}},
    };
    for (const Row& row : rows) {
        events.clear();
        URLStreamObject* s = newStream();
        URLRequestObject* r = requestFor(server.url("/data"));
        if (row.withHeader)
            r->setRequestHeaders(array({header("X-Probe", "1")}));
        const size_t before = server.received().size();
        ASSERT_FALSE(run([&] { s->load(r); }, elsewhere).raised);
        ASSERT_TRUE(drive([&] { return ended(); }, 20)) << ::testing::PrintToString(events);
        EXPECT_EQ(events, row.events) << row.withHeader;
        for (size_t i = before; i < server.received().size(); ++i)
            EXPECT_NE(server.received()[i].path, "/data") << "the refused transfer never started";
    }
    player->setStreamTransport(nullptr);
}

// A final URL whose path climbs above its root fails the load.
TEST_F(URLStreamNativesTest, AFinalUrlAboveItsRoot)
{
    server.redirect("/climb", "/a/%2e%2e%2F..%2Fsecret");
    server.serve("/a/%2e%2e%2F..%2Fsecret", "text/plain", "secret");
    URLStreamObject* s = loaded("/climb");
    EXPECT_EQ(events.back(), "ioError 2032");
    uint32_t available = 1;
    ASSERT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
    EXPECT_EQ(available, 0u) << "nothing of the answer is readable";
}

// A second load stops the first silently: no event of an earlier load
// arrives, also for its messages already queued, while the first streams
// one byte at a time.
TEST_F(URLStreamNativesTest, ASecondLoadSilencesTheFirst)
{
    const int kLoads = 500;
    const std::string first(1 << 20, 'a');
    server.serve("/first", "application/octet-stream", first);
    server.serve("/second", "application/octet-stream", "bb");
    URLStreamObject* s = newStream();
    int loadsMade = 0;
    onEvent = [&](URLStreamObject* target, const std::string& line) {
        if (line != "progress" || loadsMade >= kLoads)
            return;
        ++loadsMade;
        // Every load but the last is of the big body; each starts over and
        // drops what the earlier one queued.
        URLRequestObject* r = requestFor(server.url(loadsMade == kLoads ? "/second" : "/first"));
        const Thrown thrown = run([&] { target->load(r); }, sameOrigin);
        EXPECT_FALSE(thrown.raised) << thrown.message;
        events.push_back("load");
    };
    ASSERT_FALSE(load(s, server.url("/first")).raised);
    ASSERT_TRUE(drive([&] {
        return loadsMade == kLoads && !events.empty() && (events.back() == "complete" || events.back() == "ioError 2032");
    }, 120)) << loadsMade << " " << ::testing::PrintToString(std::vector<std::string>(events.end() - std::min<size_t>(events.size(), 12), events.end()));
    // After the last load only its own events: never more than its 2 bytes.
    const auto last = std::find(events.rbegin(), events.rend(), "load");
    ASSERT_NE(last, events.rend());
    std::vector<std::string> after(last.base(), events.end());
    after.erase(std::unique(after.begin(), after.end()), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{"open", "httpResponseStatus 200", "progress", "httpStatus 200",
                                               "complete"}));
    EXPECT_EQ(s->bytesLoaded(), 2u);
    ByteArrayObject* target = byteArray();
    ASSERT_FALSE(run([&] { s->readBytes(target, 0, 0); }).raised);
    EXPECT_EQ(contentOf(target), "bb");
}

// A stream that content no longer references keeps its events.
TEST_F(URLStreamNativesTest, AnUnreferencedStreamKeepsLoading)
{
    server.serve("/data", "text/plain", std::string(200000, 'd'));
    ASSERT_FALSE(load(newStream(false), server.url("/data")).raised);
    for (int i = 0; i < 3; ++i)
        gc->collect();
    const auto completes = [&] { return std::count(events.begin(), events.end(), "complete"); };
    ASSERT_TRUE(drive([&] {
        gc->collect();
        return completes() > 0;
    }));
    EXPECT_EQ(completes(), 1);
}

// Many streams loading and closing at random while collections run; each
// ends at most once.
TEST_F(URLStreamNativesTest, ManyStreamsWhileCollectionsRun)
{
    server.serve("/data", "text/plain", std::string(50000, 'x'));
    constexpr int kStreams = 100;
    struct Streams {
        URLStreamObject* items[kStreams];
    } streams = {};
    Krgc::GCRoot root(gc, &streams, sizeof streams);
    std::mt19937 random(161);
    // The root holds plain words: each stream is counted as well, so that
    // the zero-count reaper leaves it alone.
    for (int i = 0; i < kStreams; ++i) {
        streams.items[i] = newStream(false);
        streams.items[i]->incrementRef();
        ASSERT_FALSE(load(streams.items[i], server.url("/data")).raised);
    }
    int turns = 0;
    ASSERT_TRUE(drive([&] {
        ++turns;
        const int pick = static_cast<int>(random() % kStreams);
        if (random() % 3 == 0 && streams.items[pick]->get_connected()) {
            EXPECT_FALSE(run([&] { streams.items[pick]->close(); }).raised);
        }
        if (turns % 7 == 0)
            gc->collect();
        for (int i = 0; i < kStreams; ++i) {
            if (streams.items[i]->get_connected() && endsOf[streams.items[i]] == 0)
                return false;
        }
        return true;
    }));
    for (int i = 0; i < kStreams; ++i) {
        EXPECT_LE(endsOf[streams.items[i]], 1) << i;
        streams.items[i]->decrementRef();
    }
}

// Random bodies read by random typed reads until the end: bounded, every
// failure an EOFError or the object coder's own error.
TEST_F(URLStreamNativesTest, RandomBodiesByRandomReads)
{
    std::mt19937 random(4161);
    const double start = threadCpuSeconds();
    for (int round = 0; round < 20; ++round) {
        std::string body(1 + random() % 4096, '\0');
        for (char& c : body)
            c = static_cast<char>(random());
        if (round % 2)
            body[0] = static_cast<char>(0x0A);  // an AMF3 object marker first
        const std::string path = "/random" + std::to_string(round);
        server.serve(path, "application/octet-stream", body);
        events.clear();
        URLStreamObject* s = loaded(path);
        for (int reads = 0; reads < 10000; ++reads) {
            uint32_t available = 0;
            ASSERT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
            if (available == 0)
                break;
            const int which = static_cast<int>(random() % 8);
            const Thrown thrown = run([&] {
                switch (which) {
                case 0: s->readInt(); break;
                case 1: s->readDouble(); break;
                case 2: s->readUTF(); break;
                case 3: s->readUTFBytes(random() % 64); break;
                case 4: s->readObject(); break;
                case 5: s->readMultiByte(random() % 16, str("utf-8")); break;
                case 6: s->readShort(); break;
                default: s->readUnsignedByte(); break;
                }
            });
            if (thrown.raised && which != 4) {
                EXPECT_EQ(thrown.id, 2030) << which;
                break;
            }
        }
    }
    EXPECT_LT(threadCpuSeconds() - start, 30.0 * kSanitizerSlowdown);
}

// A megabyte of nested AMF3 arrays read with readObject through the stream:
// bounded in time, and it ends as a value or a raised error (no crash).
TEST_F(URLStreamNativesTest, DeeplyNestedObjectsUnderATimeBound)
{
    std::string body;
    const size_t kLevels = (size_t{1} << 20) / 3;
    body.reserve(kLevels * 3 + 1);
    for (size_t i = 0; i < kLevels; ++i)
        body += std::string("\x09\x03\x01", 3);  // an array of one dense element
    body += '\x01';                                // null at the bottom
    server.serve("/deep", "application/octet-stream", body);
    URLStreamObject* s = loaded("/deep");
    const double start = threadCpuSeconds();
    const Thrown thrown = run([&] { s->readObject(); });
    EXPECT_LT(threadCpuSeconds() - start, 10.0 * kSanitizerSlowdown);
    if (thrown.raised) {
        EXPECT_FALSE(thrown.className.empty());
    }
}

// python3's http.server: a large file read with readBytes in progress
// handlers, and an AMF3 file written by the encoder read back whole.
TEST_F(URLStreamNativesTest, FilesOfPythonsServer)
{
    if (!PythonHttpServer::available())
        GTEST_SKIP() << "python3 is not installed: the real-use load needs its http.server";
    const auto folder = std::filesystem::temp_directory_path() / ("urlstream-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const size_t kBig = size_t{50} << 20;
    {
        std::ofstream out(folder / "big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t offset = 0; offset < kBig; offset += block.size()) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>((offset + i) * 7 + (offset + i) / 65521);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // The graph: an object with a number, a text, an array and a nested
    // object, as the encoder writes it in AMF3.
    Atom graph = 0;
    ASSERT_FALSE(run([&] {
                     const auto plain = [this] {
                         Atom argv[1] = {toplevel->objectClass->toAtom()};
                         return atomToObject(toplevel->objectClass->construct(0, argv));
                     };
                     ScriptObject* inner = plain();
                     toplevel->setPublicProperty(inner, "name", str("inner")->toAtom());
                     ScriptObject* top = plain();
                     toplevel->setPublicProperty(top, "n", core->doubleToAtom(2.5));
                     toplevel->setPublicProperty(top, "t", str("text")->toAtom());
                     ArrayObject* list = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
                     for (int i = 0; i < 3; ++i) {
                         const Atom item = core->intToAtom(i);
                         list->push(&item, 1);
                     }
                     toplevel->setPublicProperty(top, "list", list->toAtom());
                     toplevel->setPublicProperty(top, "inner", inner->toAtom());
                     graph = keep(top)->toAtom();
                 }).raised);
    ByteArrayObject* encoded = byteArray();
    ASSERT_FALSE(run([&] { encoded->byteArray().writeObject(graph); }).raised);
    const std::string amf = contentOf(encoded);
    {
        std::ofstream out(folder / "graph.amf", std::ios::binary);
        out.write(amf.data(), static_cast<std::streamsize>(amf.size()));
    }
    PythonHttpServer python(folder.string());
    ASSERT_TRUE(python.started());
    PlayerCodeContext* pythonOrigin = codeFor("http://127.0.0.1:" + std::to_string(python.port()) + "/movie.swf");

    URLStreamObject* big = newStream();
    ByteArrayObject* received = byteArray();
    std::string bytes;
    bytes.reserve(kBig);
    bool completed = false;
    onEvent = [&](URLStreamObject* target, const std::string& line) {
        if (target != big)
            return;
        completed = completed || line == "complete";
        if (line != "progress")
            return;
        received->byteArray().setLength(0);
        big->readBytes(received, 0, 0);
        bytes += contentOf(received);
    };
    ASSERT_FALSE(load(big, python.url("/big.bin"), pythonOrigin).raised);
    ASSERT_TRUE(drive([&] { return completed; }, 300));
    ASSERT_EQ(bytes.size(), kBig);
    bool same = true;
    for (size_t i = 0; i < kBig && same; ++i)
        same = bytes[i] == static_cast<char>(i * 7 + i / 65521);
    EXPECT_TRUE(same);

    onEvent = nullptr;
    events.clear();
    URLStreamObject* object = newStream();
    ASSERT_FALSE(load(object, python.url("/graph.amf"), pythonOrigin).raised);
    ASSERT_TRUE(drive([&] { return ended(); }));
    Atom read = 0;
    ASSERT_FALSE(run([&] { read = object->readObject(); }).raised);
    ScriptObject* top = atomToObject(read);
    ASSERT_NE(top, nullptr);
    const auto field = [&](ScriptObject* object, const char* name) {
        return text(core->atomToString(toplevel->getPublicProperty(object, name)));
    };
    EXPECT_EQ(field(top, "n"), "2.5");
    EXPECT_EQ(field(top, "t"), "text");
    EXPECT_EQ(field(top, "list"), "0,1,2");
    ScriptObject* inner = atomToObject(toplevel->getPublicProperty(top, "inner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(field(inner, "name"), "inner");
    uint32_t left = 1;
    ASSERT_FALSE(run([&] { left = object->get_bytesAvailable(); }).raised);
    EXPECT_EQ(left, 0u) << "the whole file was one object";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace tolvane
