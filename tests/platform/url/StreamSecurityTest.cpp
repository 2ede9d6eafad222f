// The security steps of a URL stream: the URL rules (scripting schemes, the
// texts derived from a final URL, the origin of a redirect), the check of
// the URL that answers by the kind of the stream's security record, the
// decision callback with its late and refused answers, and redirects of a
// request with extra headers against a loopback server (same origin
// followed, another origin waiting for the decision, refused with 2170).
#include "tests/platform/url/UrlStreamFixture.h"

#include "platform/url/URLStreamSecurityRequest.h"
#include "platform/url/UrlStreamChecks.h"
#include "platform/url/UrlStreamSecurity.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace urltest {
namespace {

using testsupport::kSanitizerSlowdown;

TEST(UrlStreamChecksTest, ScriptingSchemes)
{
    struct Row {
        const char* url;
        bool script;
    };
    const Row rows[] = {
        {"javascript:alert(1)", true},   {"JavaScript:x", true},         {"vbscript:x", true},
        {"java script:x", true},         {"j-a-v-a-script:x", true},     {"script:x", true},
        {"ascript:x", true},             {"scrip:x", false},             {"data:text/html,x", true},     {"DATA:x", true},
        {"qxcommand:run", true},         {"QXCommandos:run", true},      {"http://h/javascript:x", false},
        {"asfunction:f,x", false},       {"nocolon", false},             {"", false},
        {"xdata:x", false},              {"scriptx:x", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isScriptUrlScheme(row.url), row.script) << row.url;
    EXPECT_FALSE(isScriptUrlScheme(nullptr));
}

TEST(UrlStreamChecksTest, TheTextsOfAFinalUrl)
{
    struct Row {
        const char* response;
        const char* requested;
        const char* check;
        const char* show;
    };
    const Row rows[] = {
        // The requested query replaces the answer's own.
        {"http://h/r/m.swf?b=2", "http://h/m.swf?a=1", "http://h/r/m.swf?a=1", "http://h/r/m.swf"},
        {"http://h/r/m.swf", "http://h/m.swf?a=1", "http://h/r/m.swf?a=1", "http://h/r/m.swf"},
        // Without a requested query the answer stands as it is.
        {"http://h/r/m.swf?b=2", "http://h/m.swf", "http://h/r/m.swf?b=2", "http://h/r/m.swf?b=2"},
        {"http://h/m.swf", nullptr, "http://h/m.swf", "http://h/m.swf"},
        // An mhtml answer names its inner URL, up to the "!".
        {"mhtml:http://h/a.mht!x.swf", "http://h/m.swf", "http://h/a.mht", "http://h/a.mht"},
        {"MHTML:http://h/a.mht", "http://h/m.swf?q", "http://h/a.mht", "http://h/a.mht"},
    };
    for (const Row& row : rows) {
        const FinalUrlTexts texts = deriveFinalUrlTexts(row.response, row.requested);
        EXPECT_EQ(texts.check, row.check) << row.response;
        EXPECT_EQ(texts.show, row.show) << row.response;
    }
}

class RedirectOriginTest : public tolvane::CollectorTest {};

TEST_F(RedirectOriginTest, TheOriginOfARedirect)
{
    ASyncManager hub;
    FakeSecurityPlayer security(gc, &hub);
    struct Row {
        const char* target;
        const char* opened;
        bool same;
    };
    const Row rows[] = {
        {"http://a.test/other", "http://a.test/first", true},
        {"HTTPS://A.TEST/other", "http://a.test/first", true},
        {"ftp://a.test/x", "http://a.test/first", true},
        {"rtmp://a.test/x", "http://a.test/first", true},
        {"http://b.test/x", "http://a.test/first", false},
        {"http://sub.a.test/x", "http://a.test/first", false},
        // Relative and other-scheme targets are never the same origin.
        {"/other", "http://a.test/first", false},
        {"file:///a.test/x", "http://a.test/first", false},
        {"javascript:alert(1)", "http://a.test/first", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isSameOriginRedirect(&security, row.target, row.opened), row.same) << row.target;
    EXPECT_FALSE(isSameOriginRedirect(nullptr, "http://a.test/", "http://a.test/"));
}

// A stream whose target is a movie of the test's SWF player.
class MovieStream : public TestStream {
public:
    using TestStream::TestStream;
    void resolveTarget() override { m_scriptPlayer = target; }
    ScriptPlayer* target = nullptr;
};

class StreamSecurityTest : public UrlStreamFixture {
protected:
    void SetUp() override
    {
        UrlStreamFixture::SetUp();
        hub.setURLStreamHooks(URLStream::hooks());
        swf = std::make_unique<TestSwfPlayer>(gc);
        movieRoot = std::make_unique<Krgc::GCRoot>(gc, &movie, sizeof movie);
        movie = new (gc) ScriptPlayer(swf.get());
        player->security.enforcement.m_enforce = true;
    }
    void TearDown() override
    {
        reap();
        movie = nullptr;
        movieRoot.reset();
        swf.reset();
        UrlStreamFixture::TearDown();
    }
    SecurityContext* context(const char* url, int32_t version = 10)
    {
        return player->security.securityContextTable().contextForUrl(url, version);
    }
    // A stream for the movie, requested as the URL, with a security record
    // of the kind for the requesting context (kind 0: none).
    MovieStream* movieStream(const std::string& requested, int32_t kind, SecurityContext* requester)
    {
        auto* stream = new MovieStream(player.get());
        URLStream::OpenRequest request;
        request.url.set(requested.c_str(), nullptr, false);
        if (kind != 0)
            request.security = new UrlStreamSecurity(gc, requester, kind);
        stream->open(request);
        stream->target = movie;
        movie->m_secondUrl.set(requested.c_str(), nullptr, false);
        return stream;
    }
    bool saw(const std::string& event) const
    {
        const std::vector<std::string>& events = player->events;
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool failed(URLStream* stream) { return player->log(stream) == std::vector<std::string>{"failed"}; }

    std::unique_ptr<TestSwfPlayer> swf;
    std::unique_ptr<Krgc::GCRoot> movieRoot;
    ScriptPlayer* movie = nullptr;
};

// The check of the URL that answers, by the kind of the security record.
TEST_F(StreamSecurityTest, TheFinalUrlByKind)
{
    struct Row {
        const char* name;
        int32_t kind;
        const char* requester;
        const char* requested;
        const char* answered;
        bool answer;
        bool failed;
        // The first security event, or "" for none.
        const char* event;
        // The movie's URL afterwards ("" when it keeps the requested one).
        const char* movieUrl;
    };
    const Row rows[] = {
        {"a movie load refuses a scripting scheme", 2, "http://c.test/m.swf", "http://c.test/x.swf",
         "javascript:alert(1)", false, true, "", ""},
        {"a classic decided load refuses a scripting scheme", 4, "http://c.test/m.swf", "http://c.test/x.swf",
         "vbscript:x", false, true, "", ""},
        {"a data load asks the manager about a scripting scheme", 1, "http://c.test/m.swf", "http://c.test/x.txt",
         "javascript:x", true, false, "hold 1", "javascript:x"},
        {"the requested query stays", 2, "http://c.test/m.swf", "http://c.test/m.swf?a=1",
         "http://c.test/r/m.swf?b=2", true, false, "final url differs", "http://c.test/r/m.swf?a=1"},
        {"an unmoved movie load", 2, "http://c.test/m.swf", "http://c.test/x.swf", "http://c.test/x.swf", true, false,
         "final url same", "http://c.test/x.swf"},
        {"an escaped climb above the root", 2, "http://c.test/m.swf", "http://c.test/x.swf",
         "http://c.test/a/%2e%2e%2F..%2Fetc", false, true, "", ""},
        {"a climb without a security record", 0, "http://c.test/m.swf", "http://c.test/x.swf",
         "http://c.test/../x", false, true, "", ""},
        {"no security record", 0, "http://c.test/m.swf", "http://c.test/x.swf", "http://d.test/y.swf", true, false, "",
         "http://d.test/y.swf"},
        {"remote content asks for a local file", 2, "http://c.test/m.swf", "file:///tmp/x.swf", "file:///tmp/x.swf",
         false, true, "", ""},
        {"local content reads a local file", 2, "file:///tmp/m.swf", "file:///tmp/x.swf", "file:///tmp/x.swf", true,
         false, "final url same", "file:///tmp/x.swf"},
        {"a kind 3 load of remote content asks for a local file", 3, "http://c.test/m.swf", "file:///tmp/x.swf",
         "file:///tmp/x.swf", false, true, "", ""},
        {"a classic decided load asks the manager", 4, "http://c.test/m.swf", "http://d.test/x.txt",
         "http://d.test/x.txt", true, false, "hold 4", "http://d.test/x.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        player->events.clear();
        MovieStream* stream = movieStream(row.requested, row.kind, context(row.requester));
        EXPECT_EQ(stream->checkFinalURL(row.answered), row.answer);
        EXPECT_EQ(failed(stream), row.failed);
        if (*row.event) {
            EXPECT_TRUE(!player->events.empty() && player->events.front() == row.event)
                << ::testing::PrintToString(player->events);
        } else {
            EXPECT_TRUE(std::none_of(player->events.begin(), player->events.end(), [](const std::string& e) {
                return e.rfind("hold", 0) == 0 || e.rfind("final", 0) == 0 || e.rfind("check", 0) == 0;
            })) << ::testing::PrintToString(player->events);
        }
        if (*row.movieUrl) {
            EXPECT_STREQ(movie->m_url.url(), row.movieUrl);
        }
        for (SecurityCallbackData* decision : player->decisions)
            delete decision;
        player->decisions.clear();
        if (!stream->isClosed())
            stream->failLoad();
        movie->m_url.clear();
    }
}

// Remote content is kept from local files only while local security is
// enforced; the administrators' local-file setting stops the check without
// failing the load (the caller's failure path decides).
TEST_F(StreamSecurityTest, LocalFilesBySettings)
{
    player->security.enforcement.m_enforce = false;
    MovieStream* open = movieStream("file:///tmp/x.swf", 2, context("http://c.test/m.swf"));
    EXPECT_TRUE(open->checkFinalURL("file:///tmp/x.swf"));
    EXPECT_TRUE(saw("final url same"));
    open->failLoad();

    player->localFileReadDisabled = true;
    player->events.clear();
    MovieStream* disabled = movieStream("file:///tmp/x.swf", 2, context("file:///tmp/m.swf"));
    EXPECT_FALSE(disabled->checkFinalURL("file:///tmp/x.swf"));
    EXPECT_FALSE(disabled->isClosed()) << "the caller's failure path ends the load";
    EXPECT_TRUE(player->events.empty());
    disabled->failLoad();
    // Network answers are not local reads.
    MovieStream* network = movieStream("http://c.test/x.swf", 2, context("file:///tmp/m.swf"));
    EXPECT_TRUE(network->checkFinalURL("http://c.test/x.swf"));
    network->failLoad();
}

// The settings-manager pages load only for content of their own domain.
TEST_F(StreamSecurityTest, TheSettingsManagerPages)
{
    player->security.settingsBase = "http://settings.test/manager/";
    struct Row {
        const char* requester;
        const char* answered;
        bool allowed;
    };
    const Row rows[] = {
        {"http://other.test/m.swf", "http://settings.test/manager/page.swf", false},
        {"http://SETTINGS.test/m.swf", "http://settings.test/manager/page.swf", true},
        {"http://other.test/m.swf", "http://settings.test/elsewhere/page.swf", true},
        {"http://other.test/m.swf", "http://settings2.test/manager/page.swf", true},
    };
    for (const Row& row : rows) {
        MovieStream* stream = movieStream(row.answered, 3, context(row.requester));
        EXPECT_EQ(stream->checkFinalURL(row.answered), row.allowed) << row.requester << " " << row.answered;
        EXPECT_EQ(failed(stream), !row.allowed);
        if (!stream->isClosed())
            stream->failLoad();
    }
}

// A decision of the manager about a final URL: the record, the hold and its
// release, a refusal reported to a script loader or a classic XML owner.
TEST_F(StreamSecurityTest, TheDecisionOnAFinalUrl)
{
    SecurityContext* requester = context("http://c.test/m.swf");
    MovieStream* stream = movieStream("http://d.test/x.txt", 4, requester);
    ASSERT_TRUE(stream->checkFinalURL("http://d.test/x.txt?b=1"));
    ASSERT_EQ(player->decisions.size(), 1u);
    auto* record = dynamic_cast<URLStreamSecurityRequest*>(player->decisions.front());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->holdsMovie());
    EXPECT_FALSE(record->isStreamRequest());
    EXPECT_TRUE(record->quiet());
    EXPECT_EQ(record->requestId(), stream->clientId());
    EXPECT_EQ(record->movie(), movie);
    EXPECT_EQ(record->kind(), 1) << "content of version 10 uses strict domains";
    EXPECT_STREQ(record->requesterUrl().buffer(), "http://c.test/m.swf");
    EXPECT_STREQ(record->targetUrl().buffer(), "http://d.test/x.txt?b=1");
    player->decide(true);
    EXPECT_EQ(player->events, (std::vector<std::string>{"hold 4", "check http://d.test/x.txt?b=1", "release allowed"}));
    EXPECT_FALSE(stream->isClosed());
    stream->failLoad();

    // Refused: the script loader hears 2048, the stream fails.
    player->events.clear();
    player->scriptLoader = true;
    MovieStream* refused = movieStream("http://d.test/y.txt", 4, requester);
    ASSERT_TRUE(refused->checkFinalURL("http://d.test/y.txt"));
    player->decide(false);
    EXPECT_TRUE(saw("loader error 2048 http://c.test/m.swf http://d.test/y.txt")) << ::testing::PrintToString(player->events);
    EXPECT_TRUE(failed(refused));
    EXPECT_FALSE(saw("release refused")) << "a stream that is found fails; its movie's hold goes with it";

    // Refused after the stream has closed: the movie drops its hold.
    player->events.clear();
    player->scriptLoader = false;
    MovieStream* closedFirst = movieStream("http://d.test/z.txt", 4, context("http://c.test/m7.swf", 7));
    ASSERT_TRUE(closedFirst->checkFinalURL("http://d.test/z.txt"));
    closedFirst->failLoad();
    reap();
    player->decide(false);
    EXPECT_TRUE(saw("release refused")) << ::testing::PrintToString(player->events);
}

// A refusal reported to classic content without a script loader: the
// classic XML owners of content of version 7 and above hear "onData" with
// undefined; a remoting request object hears of it through the player only
// while its connection is listed; other owners and older content hear
// nothing.
TEST_F(StreamSecurityTest, TheClassicReportOfARefusal)
{
    struct Row {
        const char* what;
        uint8_t ownerKind;  // 0: no owner object
        int32_t version;
        bool listed;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {"an XML document of version 8", ScriptObject::kKindXMLDocument, 8, false, {"classic onData ?"}},
        {"an object that loads as XML, version 7", ScriptObject::kKindLoadsAsXML, 7, false, {"classic onData ?"}},
        {"an XML document of version 6", ScriptObject::kKindXMLDocument, 6, false, {}},
        {"a listed remoting request", 24, 8, true, {"remoting prohibited"}},
        {"a remoting request no longer listed", 24, 8, false, {"remoting not listed"}},
        {"a remoting request of version 6", 24, 6, true, {}},
        {"a plain object", 3, 8, false, {}},
        {"no owner", 0, 8, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        player->events.clear();
        player->remotingListed = row.listed;
        ScriptObject* owner = row.ownerKind ? swf->newScriptObject(0) : nullptr;
        if (owner) {
            owner->incrementRef();
            owner->setKind(row.ownerKind);
        }
        movie->m_loadTarget = owner ? ScriptAtom::object(owner) : ScriptAtom::undefined();
        URLStream::reportRefusal(player.get(), movie,
                                 context(("http://c.test/m" + std::to_string(row.version) + ".swf").c_str(), row.version),
                                 "http://d.test/x",
                                 false);
        EXPECT_EQ(player->events, row.heard);
        movie->m_loadTarget = ScriptAtom::undefined();
        if (owner)
            owner->decrementRef();
    }
}

// A decision that arrives after its movie has gone does nothing.
TEST_F(StreamSecurityTest, ALateDecisionFindsNothing)
{
    MovieStream* stream = movieStream("http://d.test/x.txt", 1, context("http://c.test/m.swf"));
    ASSERT_TRUE(stream->checkFinalURL("http://d.test/x.txt"));
    ASSERT_EQ(player->decisions.size(), 1u);
    auto* record = dynamic_cast<URLStreamSecurityRequest*>(player->decisions.front());
    ASSERT_NE(record, nullptr);
    // The movie goes: its handle forgets it.
    movie->getHandle()->movie = nullptr;
    player->events.clear();
    player->decide(false);
    EXPECT_TRUE(player->events.empty()) << ::testing::PrintToString(player->events);
    EXPECT_FALSE(stream->isClosed());
    movie->getHandle()->movie = movie;
    stream->failLoad();
}

// Redirects of a request with an extra header, against a loopback server
// that answers as two domains (127.0.0.1 and localhost).
class HeaderRedirectTest : public StreamSecurityTest {
protected:
    void SetUp() override
    {
        StreamSecurityTest::SetUp();
        ASSERT_TRUE(server.isListening());
        server.serve("/target", "text/plain", "arrived");
        server.redirect("/same", "/target");
        server.redirect("/other", otherDomain("/target"));
    }
    std::string otherDomain(const std::string& path) const
    {
        return "http://localhost:" + std::to_string(server.port()) + path;
    }
    // A stream for the movie with the header "X-Probe: 1" and a security
    // record of kind 1, started.
    MovieStream* start(const std::string& path, bool withRecord)
    {
        auto* stream = new MovieStream(player.get());
        URLStream::OpenRequest request;
        request.url.set(server.url(path).c_str(), nullptr, false);
        request.requestHeaders = "\r\nX-Probe: 1";
        request.requesterVersion = 10;
        if (withRecord)
            request.security = new UrlStreamSecurity(gc, context("http://c.test/m.swf"), 1);
        stream->open(request);
        stream->target = movie;
        EXPECT_TRUE(stream->startTransfer());
        return stream;
    }
    void dropDecisions()
    {
        for (SecurityCallbackData* decision : player->decisions)
            delete decision;
        player->decisions.clear();
    }
    size_t targetRequests() const
    {
        size_t count = 0;
        for (const LoopbackHttpServer::Received& received : server.received())
            count += received.path == "/target";
        return count;
    }

    LoopbackHttpServer server;
};

TEST_F(HeaderRedirectTest, SameOriginIsFollowedWithoutAsking)
{
    player->autoDecision = SecurityCallbackData::kDecisionAllowed;
    MovieStream* stream = start("/same", true);
    ASSERT_TRUE(driveToEnd(stream));
    EXPECT_EQ(player->log(stream).back(), "complete");
    EXPECT_EQ(player->body(stream), "arrived");
    // The only question is the one about the final URL.
    EXPECT_EQ(std::count_if(player->events.begin(), player->events.end(),
                            [](const std::string& e) { return e.rfind("check", 0) == 0; }),
              1);
    EXPECT_TRUE(saw("check " + server.url("/target")));
    ASSERT_EQ(targetRequests(), 1u);
    EXPECT_EQ(server.received().back().header("X-Probe"), "1") << "the header goes with the redirect";
}

TEST_F(HeaderRedirectTest, AnotherOriginWaitsForTheDecision)
{
    struct Row {
        bool withRecord;
        bool allowed;
    };
    for (const Row row : {Row{true, true}, Row{true, false}, Row{false, false}}) {
        SCOPED_TRACE(std::to_string(row.withRecord) + " " + std::to_string(row.allowed));
        player->events.clear();
        dropDecisions();
        player->scriptLoader = true;
        const size_t before = targetRequests();
        MovieStream* stream = start("/other", row.withRecord);
        if (!row.withRecord) {
            ASSERT_TRUE(driveToEnd(stream));
            EXPECT_EQ(player->log(stream).back(), "failed") << "without a record nothing can allow the headers";
            EXPECT_EQ(targetRequests(), before);
            continue;
        }
        ASSERT_TRUE(drive([&] { return !player->decisions.empty(); }));
        auto* record = dynamic_cast<URLStreamSecurityRequest*>(player->decisions.front());
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->isStreamRequest());
        EXPECT_FALSE(record->holdsMovie());
        ASSERT_EQ(record->headerNames().size(), 1u);
        EXPECT_STREQ(record->headerNames().front().buffer(), "X-Probe");
        EXPECT_EQ(player->ends(stream), 0) << "the transfer waits";
        EXPECT_EQ(targetRequests(), before);
        player->decide(row.allowed);
        ASSERT_TRUE(driveToEnd(stream));
        if (row.allowed) {
            EXPECT_EQ(player->log(stream).back(), "complete");
            EXPECT_EQ(player->body(stream), "arrived");
            EXPECT_EQ(targetRequests(), before + 1);
            EXPECT_EQ(server.received().back().header("X-Probe"), "1");
        } else {
            EXPECT_EQ(player->log(stream).back(), "failed");
            EXPECT_EQ(targetRequests(), before);
            EXPECT_EQ(player->ends(stream), 1);
            EXPECT_TRUE(saw("loader error 2170 http://c.test/m.swf " + otherDomain("/target")))
                << ::testing::PrintToString(player->events);
        }
        reap();
    }
}

// A hostile server's redirect chains: a loop, a hundred hops, and targets of
// scripting schemes. Every load ends exactly once within its time-out, a
// scripting target never answers a movie load, and nothing is left behind.
TEST_F(HeaderRedirectTest, HostileRedirectChains)
{
    server.redirect("/loop", "/loop");
    for (int hop = 0; hop < 100; ++hop)
        server.redirect("/hop" + std::to_string(hop), hop == 99 ? "/target" : "/hop" + std::to_string(hop + 1));
    server.redirect("/script", "javascript:alert(1)");
    server.redirect("/asfunction", "asfunction:f,x");
    server.redirect("/data", "data:text/plain,x");
    struct Row {
        const char* path;
        int32_t kind;
        bool mayComplete;
    };
    const Row rows[] = {
        {"/loop", 0, false},       {"/loop", 2, false},       {"/hop0", 0, true},    {"/hop0", 2, true},
        {"/script", 0, false},     {"/script", 2, false},     {"/asfunction", 2, false},
        {"/data", 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " kind " + std::to_string(row.kind));
        auto* stream = new MovieStream(player.get());
        URLStream::OpenRequest request;
        request.url.set(server.url(row.path).c_str(), nullptr, false);
        request.requesterVersion = 10;
        request.idleTimeout = 5000;
        if (row.kind != 0)
            request.security = new UrlStreamSecurity(gc, context("http://c.test/m.swf"), row.kind);
        stream->open(request);
        stream->target = movie;
        movie->m_secondUrl.set(server.url(row.path).c_str(), nullptr, false);
        const auto started = std::chrono::steady_clock::now();
        stream->startTransfer();
        const int limitMs = static_cast<int>(20000 * kSanitizerSlowdown);
        ASSERT_TRUE(driveToEnd(stream, limitMs));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(limitMs));
        const int clientId = stream->clientId();
        // A few more turns: no second end arrives.
        for (int i = 0; i < 20; ++i)
            pump();
        EXPECT_EQ(player->ends(stream), 1);
        const std::vector<std::string> log = player->log(clientId);
        if (!row.mayComplete) {
            EXPECT_EQ(log.back(), "failed") << ::testing::PrintToString(log);
        }
        reap();
        EXPECT_FALSE(listed(clientId)) << "the ended stream is deleted";
    }
}

}  // namespace
}  // namespace urltest
