// HTTP through the platform URL stream, against loopback servers: the
// status rules by requester version and acceptAnyStatus, redirects (POST
// turned into GET by 302 and 303, 307 not followed, redirects switched off),
// a stored login answering the first challenge only, the time-outs by API
// version, the URL texts that cannot be requested, the header block as it
// goes on the wire, and the bound on the response's header text.
#include "tests/platform/url/UrlStreamFixture.h"
#include "platform/url/PlayerURLAdapter.h"
#include "platform/url/URLStreamResults.h"
#include "platform/url/UrlStreamSecurity.h"
#include "player/security/SecurityContext.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/ScriptedHttpServer.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <chrono>

namespace urltest {

class HttpStreamEdgeTest : public UrlStreamFixture {
protected:
    void SetUp() override
    {
        UrlStreamFixture::SetUp();
        hub.setURLStreamHooks(URLStream::hooks());
        ASSERT_TRUE(server.isListening());
    }
    TestStream* load(const std::string& url, URLStream::OpenRequest request = {})
    {
        TestStream* stream = newStream(url, request);
        EXPECT_TRUE(stream->startTransfer()) << url;
        EXPECT_TRUE(driveToEnd(stream)) << url;
        return stream;
    }

    LoopbackHttpServer server;
};

// A 404: no response and no body for requesters of version 9, the body
// (and a failure) from version 10, success with acceptAnyStatus.
TEST_F(HttpStreamEdgeTest, AnErrorStatusByVersionAndAcceptAnyStatus)
{
    server.route("/missing", {404, {"Content-Type: text/plain"}, "not here"});
    struct Row {
        int32_t version;
        bool acceptAny;
        std::vector<std::string> log;
        std::string body;
    };
    const std::vector<Row> rows = {
        {9, false, {"start", "failed"}, ""},
        {10, false, {"start", "response 8", "failed"}, "not here"},
        {9, true, {"start", "response 8", "complete"}, "not here"},
        {10, true, {"start", "response 8", "complete"}, "not here"},
    };
    for (const Row& row : rows) {
        URLStream::OpenRequest request;
        request.requesterVersion = row.version;
        TestStream* stream = newStream(server.url("/missing"), request);
        stream->m_acceptAnyStatus = row.acceptAny;
        ASSERT_TRUE(stream->startTransfer());
        ASSERT_TRUE(driveToEnd(stream));
        EXPECT_EQ(player->log(stream), row.log) << row.version << row.acceptAny;
        EXPECT_EQ(player->body(stream), row.body) << row.version << row.acceptAny;
        EXPECT_EQ(stream->m_httpStatus, 404u);
        EXPECT_EQ(stream->finalUrls, std::vector<std::string>{server.url("/missing")});
    }
}

TEST_F(HttpStreamEdgeTest, RedirectsByStatusAndMethod)
{
    server.serve("/target", "text/plain", "arrived");
    for (int status : {301, 302, 303, 307, 308})
        server.route("/r" + std::to_string(status), {status, {"Location: /target"}, "moved"});
    struct Row {
        const char* method;
        int status;
        bool followed;
        const char* sentAgain;
    };
    const std::vector<Row> rows = {
        {"POST", 302, true, "GET"},  {"POST", 303, true, "GET"},  {"POST", 301, true, "GET"},
        {"POST", 307, false, ""},    {"GET", 307, true, "GET"},   {"GET", 302, true, "GET"},
        {"PUT", 302, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + std::to_string(row.status));
        const size_t before = server.received().size();
        URLStream::OpenRequest request;
        request.method = row.method;
        request.postData = "a=1";
        request.postDataLength = 3;
        request.requesterVersion = 10;
        TestStream* stream = load(server.url("/r" + std::to_string(row.status)), request);
        const std::vector<LoopbackHttpServer::Received> received = server.received();
        ASSERT_EQ(received.size() - before, row.followed ? 2u : 1u);
        EXPECT_EQ(received[before].method, row.method);
        EXPECT_EQ(received[before].body, std::string(row.method) == "GET" ? "" : "a=1");
        if (row.followed) {
            EXPECT_EQ(received[before + 1].method, row.sentAgain);
            EXPECT_EQ(received[before + 1].path, "/target");
            EXPECT_EQ(received[before + 1].body, "") << "the body goes with the redirect";
            EXPECT_EQ(received[before + 1].header("Content-Type"), "");
            EXPECT_EQ(player->log(stream).back(), "complete");
            EXPECT_EQ(player->body(stream), "arrived");
            EXPECT_EQ(stream->m_httpStatus, 200u);
        } else {
            // Not followed: the redirect's answer is the response.
            EXPECT_EQ(stream->m_httpStatus, static_cast<uint32_t>(row.status));
            EXPECT_EQ(player->log(stream).back(), "failed");
            EXPECT_EQ(player->body(stream), "moved");
        }
    }
}

TEST_F(HttpStreamEdgeTest, RedirectsSwitchedOffReportTheRedirect)
{
    server.serve("/target", "text/plain", "arrived");
    server.redirect("/moved", "/target");
    for (const bool acceptAny : {false, true}) {
        URLStream::OpenRequest request;
        request.followRedirects = false;
        request.requesterVersion = 10;
        const size_t before = server.received().size();
        TestStream* stream = newStream(server.url("/moved"), request);
        stream->m_acceptAnyStatus = acceptAny;
        ASSERT_TRUE(stream->startTransfer());
        ASSERT_TRUE(driveToEnd(stream));
        EXPECT_EQ(stream->m_httpStatus, 302u);
        EXPECT_EQ(player->log(stream).back(), acceptAny ? "complete" : "failed");
        EXPECT_EQ(server.received().size() - before, 1u) << "the target is never asked for";
        EXPECT_EQ(player->body(stream), "") << "the redirect's body is not delivered";
    }
}

// A stored login answers the first challenge; a second is cancelled and the
// load ends as status 401 (success only with acceptAnyStatus).
TEST_F(HttpStreamEdgeTest, AStoredLoginAnswersTheFirstChallengeOnly)
{
    ScriptedHttpServer scripted;
    const std::string challenge =
        ScriptedHttpServer::response(401, {"WWW-Authenticate: Basic realm=\"zinth\""}, "who are you");
    struct Row {
        const char* name;
        bool login;
        std::vector<std::string> answers;
        bool acceptAny;
        uint32_t status;
        const char* end;
        size_t requests;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"login accepted", true, {challenge, ScriptedHttpServer::response(200, {}, "welcome")}, false, 200, "complete",
         2, "welcome"},
        {"login refused", true, {challenge, challenge}, false, 401, "failed", 2, ""},
        {"login refused, any status", true, {challenge, challenge}, true, 401, "complete", 2, ""},
        {"no login", false, {challenge}, false, 401, "failed", 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = scripted.requests().size();
        for (const std::string& answer : row.answers)
            scripted.push(answer);
        URLStream::OpenRequest request;
        request.requesterVersion = 10;
        TestStream* stream = newStream(scripted.url("/private"), request);
        stream->m_acceptAnyStatus = row.acceptAny;
        if (row.login) {
            stream->m_userName = "ana";
            stream->m_password = "s3cret";
        }
        ASSERT_TRUE(stream->startTransfer());
        ASSERT_TRUE(driveToEnd(stream));
        EXPECT_EQ(stream->m_httpStatus, row.status);
        EXPECT_EQ(player->log(stream).back(), row.end);
        EXPECT_EQ(player->body(stream), row.body);
        const std::vector<std::string> requests = scripted.requests();
        ASSERT_EQ(requests.size() - before, row.requests);
        EXPECT_EQ(requests[before].find("Authorization"), std::string::npos) << "no login before it is asked for";
        if (row.login) {
            EXPECT_NE(requests[before + 1].find("Authorization: Basic YW5hOnMzY3JldA=="), std::string::npos);
        }
    }
}

TEST_F(HttpStreamEdgeTest, TimeOutsByApiVersion)
{
    server.serve("/quick", "text/plain", "q");
    struct Row {
        int32_t apiVersion;
        double idleTimeoutMs;
        double seconds;
    };
    const std::vector<Row> rows = {
        {665, 0, 0},   {665, 5000, 0}, {666, 0, 3600}, {667, 2500, 3600},
        {668, 0, 0},   {668, 2500, 2.5}, {671, 90000, 90},
    };
    for (const Row& row : rows) {
        player->apiVersion = row.apiVersion;
        URLStream::OpenRequest request;
        request.idleTimeout = row.idleTimeoutMs;
        TestStream* stream = newStream(server.url("/quick"), request);
        ASSERT_TRUE(stream->startTransfer());
        ASSERT_NE(stream->request(), nullptr);
        EXPECT_DOUBLE_EQ(stream->request()->timeoutSeconds, row.seconds) << row.apiVersion << " " << row.idleTimeoutMs;
        ASSERT_TRUE(driveToEnd(stream));
    }
    // A stalled server ends the load at the idle time-out, as a failure with
    // the transport's code.
    ScriptedHttpServer stalled;
    stalled.push(ScriptedHttpServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", true});
    player->apiVersion = 668;
    URLStream::OpenRequest request;
    request.idleTimeout = 300;
    TestStream* stream = newStream(stalled.url("/slow"), request);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(stream->startTransfer());
    ASSERT_TRUE(driveToEnd(stream));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.25);
    EXPECT_LT(waited, 10.0);
    EXPECT_EQ(stream->m_errorCode, URLStreamResult::kTimedOut);
    EXPECT_EQ(player->log(stream).back(), "failed");
}

TEST_F(HttpStreamEdgeTest, UrlTextsThatCannotBeRequested)
{
    struct Row {
        const char* url;
        int32_t code;
    };
    // The texts the request is made from: a scheme without its "//" and a
    // text that is no URL read as relative ones, which no absolute URL
    // comes from; bytes that are not UTF-8 cannot make a request at all.
    const std::vector<Row> rows = {
        {"http//x", URLStreamResult::kNoAbsoluteUrl},
        {"//127.0.0.1/a", URLStreamResult::kNoAbsoluteUrl},
        {"1http://127.0.0.1/", URLStreamResult::kNoAbsoluteUrl},
        {"http://127.0.0.1/\xff\xfe", URLStreamResult::kCannotMakeRequest},
        {"http://127.0.0.1/\xc3", URLStreamResult::kCannotMakeRequest},
        {"http://127.0.0.1/\xc0\xaf", URLStreamResult::kCannotMakeRequest},
        {"http://127.0.0.1/a\x01" "b", URLStreamResult::kNoAbsoluteUrl},
    };
    const int64_t connectionsBefore = PlatformURLStream::openCounts().connections.load();
    for (const Row& row : rows) {
        TestStream* stream = newStream(row.url);
        EXPECT_EQ(stream->createRequest(row.url), row.code) << row.url;
        stream->failLoad();
    }
    // Through the start: a network URL that cannot be requested ran only
    // its start, nothing else is reported to the load.
    for (const char* url : {"http://127.0.0.1/\xff", "http://127.0.0.1/a\x01"}) {
        TestStream* stream = newStream(url);
        EXPECT_EQ(stream->m_currentUrl.m_protocol, UrlResolution::kProtocolWeb);
        EXPECT_FALSE(stream->startTransfer()) << url;
        EXPECT_EQ(player->log(stream), std::vector<std::string>{"start"}) << url;
        stream->failLoad();
    }
    EXPECT_EQ(PlatformURLStream::openCounts().connections.load(), connectionsBefore);
    // A scheme the transport cannot reach fails to connect: -108.
    TestStream* ftp = newStream("ftp://127.0.0.1/a");
    EXPECT_FALSE(ftp->startTransfer());
    ftp->failLoad();
    // Non-ASCII text in a valid URL goes escaped.
    server.serve("/%C3%A9t%C3%A9", "text/plain", "summer");
    TestStream* escaped = load(server.url("/\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(player->body(escaped), "summer");
}

// The header block on the wire: content type first, the script's headers in
// their order, "User-Agent", "Referer" as the rule allows, and the runtime's
// version; the transport adds Host first and the body's length last.
TEST_F(HttpStreamEdgeTest, TheHeaderBlockGoesOutInItsOrder)
{
    server.serve("/post", "text/plain", "ok");
    FakeSecurityPlayer security(gc);
    SecurityContext* remote = security.securityContextTable().contextForUrl("http://example.org/movie.swf", 9);
    SecurityContext* local = security.securityContextTable().contextForUrl("file:///movie.swf", 9);
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(local, nullptr);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    const std::string agent = std::string("User-Agent: ") + PlatformURLStream::kDefaultUserAgent + "\r\n";
    struct Row {
        const char* name;
        const char* block;
        const char* body;
        SecurityContext* context;
        const char* userAgent;
        std::string wire;
    };
    const std::vector<Row> rows = {
        {"form post", "application/x-www-form-urlencoded\r\nX-One: 1\r\nX-Two:   two\r\nReferer: http://asked.example/",
         "a=1", remote, nullptr,
         host + "Content-Type: application/x-www-form-urlencoded\r\nX-One: 1\r\nX-Two: two\r\n" + agent +
             "Referer: http://example.org/movie.swf\r\nx-zinth-version: 10,2,153,1\r\nContent-Length: 3\r\n"},
        {"no body: no content type", "text/xml\r\nX-One: 1", nullptr, nullptr, "Agent/1",
         host + "X-One: 1\r\nUser-Agent: Agent/1\r\nx-zinth-version: 10,2,153,1\r\n"},
        {"a body without a block", nullptr, "b=2", nullptr, nullptr,
         host + "Content-Type: application/x-www-form-urlencoded\r\n" + agent +
             "x-zinth-version: 10,2,153,1\r\nContent-Length: 3\r\n"},
        {"local content sends no referrer", "text/plain\r\nReferer: http://asked.example/", "c", local, nullptr,
         host + "Content-Type: text/plain\r\n" + agent + "x-zinth-version: 10,2,153,1\r\nContent-Length: 1\r\n"},
        {"lines without a colon and empty lines are skipped", "text/plain\r\n\r\nno colon\r\n\r\nX-A: a", nullptr,
         nullptr, nullptr, host + "X-A: a\r\n" + agent + "x-zinth-version: 10,2,153,1\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        URLStream::OpenRequest request;
        request.requestHeaders = row.block;
        request.method = row.body ? "POST" : "GET";
        request.postData = row.body;
        request.postDataLength = row.body ? static_cast<uint32_t>(std::strlen(row.body)) : 0;
        request.userAgent = row.userAgent;
        if (row.context)
            request.security = new UrlStreamSecurity(gc, row.context, UrlStreamSecurity::kKindScriptData);
        const size_t before = server.received().size();
        TestStream* stream = load(server.url("/post"), request);
        EXPECT_EQ(player->log(stream).back(), "complete");
        const std::vector<LoopbackHttpServer::Received> received = server.received();
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received.back().headers, row.wire);
        EXPECT_EQ(received.back().body, row.body ? row.body : "");
    }
}

TEST_F(HttpStreamEdgeTest, ARangeHeaderSwitchesTheCacheOff)
{
    server.serve("/part", "text/plain", "ok");
    URLStream::OpenRequest request;
    request.requestHeaders = "text/plain\r\nRange: bytes=0-1";
    TestStream* stream = newStream(server.url("/part"), request);
    ASSERT_TRUE(stream->startTransfer());
    EXPECT_EQ(stream->request()->cachePolicy, PlatformURLRequest::CachePolicy::kReloadIgnoringCache);
    EXPECT_EQ(host::findHeaderField(stream->request()->http.headers, "Content-Type"), nullptr);
    ASSERT_NE(host::findHeaderField(stream->request()->http.headers, "Range"), nullptr);
    ASSERT_TRUE(driveToEnd(stream));
    TestStream* plain = newStream(server.url("/part"));
    ASSERT_TRUE(plain->startTransfer());
    EXPECT_EQ(plain->request()->cachePolicy, PlatformURLRequest::CachePolicy::kProtocol);
    ASSERT_TRUE(driveToEnd(plain));
}

// The response's header text has a bound (below the transport's own limit
// per header line): a megabyte of header ends the load as -108, without the
// text being kept.
TEST_F(HttpStreamEdgeTest, AMegabyteHeaderEndsTheLoadAsACannotMakeRequest)
{
    server.route("/huge", {200, {"X-Big: " + std::string(1 << 20, 'h')}, "body"});
    server.route("/fine", {200, {"X-Fine: " + std::string(60000, 'f')}, "body"});
    const double cpuStart = testsupport::threadCpuSeconds();
    TestStream* huge = load(server.url("/huge"));
    EXPECT_EQ(huge->m_errorCode, URLStreamResult::kCannotMakeRequest);
    EXPECT_EQ(player->log(huge), (std::vector<std::string>{"start", "failed"}));
    EXPECT_EQ(huge->m_responseHeaderText, nullptr);
    EXPECT_LT(testsupport::threadCpuSeconds() - cpuStart, 2.0 * testsupport::kSanitizerSlowdown);
    // Just below the bound the text is kept, name, ": ", value and CR LF,
    // in the order of the response.
    URLStream::OpenRequest extended;
    extended.extendedRequest = true;
    TestStream* fine = load(server.url("/fine"), extended);
    EXPECT_EQ(player->log(fine).back(), "complete");
    EXPECT_EQ(fine->responseStatusCalls, 1);
    EXPECT_EQ(fine->statusAtStatus, 200u);
    EXPECT_EQ(fine->headerTextAtStatus,
              "X-Fine: " + std::string(60000, 'f') + "\r\nContent-Length: 4\r\nConnection: close\r\n");
    // The responding URL and the expected length came with the response.
    EXPECT_EQ(fine->m_responseUrl, server.url("/fine"));
    EXPECT_EQ(fine->expectedLength(), 4);
}

// A synchronous request runs its connection on a thread of its own: on the
// main thread the events arrive in order, all of them before startTransfer
// returns; from another thread they are delivered on that thread.
TEST_F(HttpStreamEdgeTest, SynchronousRequestsDeliverBeforeTheStartReturns)
{
    const std::string body(300000, 's');
    server.serve("/sync", "text/plain", body);
    server.redirect("/sync-moved", "/sync");
    for (const char* path : {"/sync", "/sync-moved"}) {
        URLStream::OpenRequest request;
        request.synchronous = true;
        TestStream* stream = newStream(server.url(path), request);
        ASSERT_TRUE(stream->startTransfer());
        // Nothing was pumped: the events came in the private mode.
        EXPECT_EQ(player->log(stream), (std::vector<std::string>{"start", "response 300000", "complete"})) << path;
        EXPECT_EQ(player->body(stream), body);
    }
    // From a thread that is not the main one.
    TestStream* stream = nullptr;
    std::thread::id deliveredOn;
    std::thread requester([&] {
        URLStream::OpenRequest request;
        request.synchronous = true;
        stream = newStream(server.url("/sync"), request);
        stream->m_backgroundThread = true;
        player->onData = [&](URLStream*, int32_t) { deliveredOn = std::this_thread::get_id(); };
        stream->startTransfer();
    });
    const std::thread::id requesterId = requester.get_id();
    requester.join();
    player->onData = nullptr;
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(player->log(stream), (std::vector<std::string>{"start", "response 300000", "complete"}));
    EXPECT_EQ(player->body(stream), body);
    EXPECT_EQ(deliveredOn, requesterId);
}

}  // namespace urltest
