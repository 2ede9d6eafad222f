/*
 * Drives an HTTP client connection through its two modes. In run-loop mode setServer,
 * beginRequest, appendBody and send come in that order, and the answer then arrives while the
 * calling thread's loop turns. In blocking mode postAndOpen sends a whole POST and read pulls the
 * answer. Loopback servers show what really goes over the wire, while scripted fake streams,
 * prepared on a factory before the connection asks for one, fix the exact order of events. A last
 * group covers the guard that lets one thread at a time hold a busy flag, and both modes under
 * randomly damaged answers.
 */
#include "shell/ios/platform/CTHTTPConnection.h"

#include "host/net/CookieJar.h"
#include "host/runloop/RunLoop.h"
#include "tests/support/net/FakeHttpStream.h"
#include "tests/support/net/FullBacklogListener.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/PlatformCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::HttpHeaderField;
using host::HttpHeaderList;

constexpr host::Nanoseconds kSecond = host::kNanosecondsPerSecond;

// Joins the field names with commas, so one string comparison checks presence, order and
// duplicates together. An empty list gives an empty string.
std::string names(const HttpHeaderList& fields)
{
    std::string text;
    // The comma goes before a field and not after it, so none is left at the end: "Connection"
    // first, then "Connection,User-Agent".
    for (const HttpHeaderField& field : fields)
        text += (text.empty() ? "" : ",") + field.name;
    return text;
}

std::string valueOf(const HttpHeaderList& fields, const std::string& name)
{
    const HttpHeaderField* field = host::findHeaderField(fields, name);
    return field ? field->value : "<none>";
}

// A connection whose cookies come from a jar of the test's own.
struct Connection {
    // Declared before the connection, so the jar exists when the constructor body hands it over.
    // The test shares ownership and can fill the jar or change its policy later.
    std::shared_ptr<host::CookieJar> jar = std::make_shared<host::CookieJar>();
    CTHTTPConnection connection;
    Connection() { connection.setCookieJar(jar); }
};

// Runs the calling thread's loop until the connection's stream has told its
// end (a status other than 0 and 100 is not enough: the body follows it).
bool runUntilEnded(CTHTTPConnection& connection, FakeHttpStream* fake, host::Nanoseconds limit = 10 * kSecond)
{
    // Without a fake only the status is awaited. With one, its script must be used up as well,
    // because a status can be set while body steps are still to come. The limit is an upper bound,
    // so a passing run does not sit it out.
    return host::RunLoop::current().runUntil(
        [&] { return fake ? fake->stepsLeft() == 0 && connection.statusCode() != 0 : connection.statusCode() != 0; },
        limit);
}

// Builds requests without sending them. The header text's first line becomes the Content-Type, and
// later lines become fields split at the colon. "X-Two:c" gives the value "c", a line without a
// colon is left out, and an empty name or value makes the whole build fail.
TEST(CTHTTPConnectionTest, TheRequestCarriesTheFieldsInTheirOrder) {
    struct Row {
        const char* name;
        const char* headerText;
        // When false, the two expectations after it are not looked at and stay empty.
        bool built;
        const char* fieldNames;
        const char* contentType;
    };
    // A text that starts with a line end has no content type, yet its X-One field still counts.
    // Further on, a run such as "\n\n\r\r\n" acts as one separator, so it yields no empty fields.
    const Row rows[] = {
        {"four lines", "text/xml\r\nX-One: a b\r\nX-Two:c\r\nno colon here", true,
         "Connection,User-Agent,x-zinth-version,Accept-Types,Content-Type,X-One,X-Two,Content-Length", "text/xml"},
        {"empty first line", "\r\nX-One: 1", true,
         "Connection,User-Agent,x-zinth-version,Accept-Types,X-One,Content-Length", "<none>"},
        {"runs of line ends", "text/plain\n\n\r\r\nX-One: 1\r\n\r\n", true,
         "Connection,User-Agent,x-zinth-version,Accept-Types,Content-Type,X-One,Content-Length", "text/plain"},
        {"no header text", nullptr, true, "Connection,User-Agent,x-zinth-version,Accept-Types,Content-Length",
         "<none>"},
        {"empty value", "text/plain\r\nX-Empty: ", false, "", ""},
        {"empty value without blank", "text/plain\r\nX-Empty:", false, "", ""},
        {"empty name", "text/plain\r\n: value", false, "", ""},
    };
    for (const Row& row : rows) {
        Connection c;
        c.connection.setServer("127.0.0.1", 8080, false);
        // The 7 is only the announced body length. No body is appended, and Content-Length still
        // reads "7", so the field comes from the announcement and not from the bytes held.
        const bool built = c.connection.beginRequest("/up?x=1", row.headerText, 0, 7, "PUT");
        EXPECT_EQ(built, row.built) << row.name;
        if (!row.built)
            continue;
        const host::HttpRequest& request = c.connection.request();
        EXPECT_EQ(request.url, "http://127.0.0.1:8080/up?x=1") << row.name;
        EXPECT_EQ(request.method, "PUT") << row.name;
        EXPECT_EQ(names(request.headers), row.fieldNames) << row.name;
        EXPECT_EQ(valueOf(request.headers, "Content-Type"), row.contentType) << row.name;
        EXPECT_EQ(valueOf(request.headers, "Connection"), "Close") << row.name;
        EXPECT_EQ(valueOf(request.headers, "User-Agent"), CTHTTPConnection::kDefaultUserAgent) << row.name;
        EXPECT_EQ(valueOf(request.headers, "x-zinth-version"), "10,2,153,1") << row.name;
        EXPECT_EQ(valueOf(request.headers, "Accept-Types"), "text/*") << row.name;
        EXPECT_EQ(valueOf(request.headers, "Content-Length"), "7") << row.name;
    }
    // The secure flag turns the scheme into https, and the port is written out even though 443 is
    // the default for that scheme.
    Connection c;
    c.connection.setServer("example.test", 443, true);
    ASSERT_TRUE(c.connection.beginRequest("/", "text/xml\r\nX-One: a b\r\nX-Two:c", 0, 0, "POST"));
    EXPECT_EQ(c.connection.request().url, "https://example.test:443/");
    EXPECT_EQ(valueOf(c.connection.request().headers, "X-One"), "a b") << "one blank is dropped, the rest kept";
    EXPECT_EQ(valueOf(c.connection.request().headers, "X-Two"), "c");
    EXPECT_EQ(valueOf(c.connection.request().headers, "Content-Length"), "0") << "set also for an empty body";
}

// Each row spoils one input. buildRequest takes a complete URL, so setServer is not needed first,
// and nothing is connected here, so port 1 needs no listener.
TEST(CTHTTPConnectionTest, RequestsThatCannotBeBuiltFail) {
    struct Row {
        const char* name;
        const char* url;
        const char* method;
        // Null leaves the default agent in place; an empty string is set on the connection and
        // must make the build fail.
        const char* userAgent;
    };
    const Row rows[] = {
        {"null URL", nullptr, "GET", nullptr},
        {"empty URL", "", "GET", nullptr},
        {"no network location", "http:///path", "GET", nullptr},
        {"not a URL", "just words", "GET", nullptr},
        {"null method", "http://127.0.0.1:1/", nullptr, nullptr},
        {"empty method", "http://127.0.0.1:1/", "", nullptr},
        {"empty user agent", "http://127.0.0.1:1/", "GET", ""},
    };
    for (const Row& row : rows) {
        Connection c;
        if (row.userAgent)
            c.connection.setUserAgent(row.userAgent);
        EXPECT_FALSE(c.connection.buildRequest(row.url, nullptr, 0, row.method)) << row.name;
    }
    // The same URL and method as in the user agent row now succeed, which ties that row's failure
    // to the empty agent. A non-empty agent replaces the default.
    Connection c;
    c.connection.setUserAgent("Tester/1");
    ASSERT_TRUE(c.connection.buildRequest("http://127.0.0.1:1/", nullptr, 0, "GET"));
    EXPECT_EQ(valueOf(c.connection.request().headers, "User-Agent"), "Tester/1");
}

// The accept policy governs sending too: under kNever the request carries no Cookie field,
// although the jar was given k=v beforehand.
TEST(CTHTTPConnectionTest, CookiesFollowTheJarAndItsPolicy) {
    const std::string url = "http://127.0.0.1:9/a";
    struct Row {
        const char* name;
        bool enabled;
        host::CookieAcceptPolicy policy;
        const char* cookie;
    };
    const Row rows[] = {
        {"always", true, host::CookieAcceptPolicy::kAlways, "k=v"},
        {"main document", true, host::CookieAcceptPolicy::kOnlyFromMainDocumentDomain, "k=v"},
        {"never accept", true, host::CookieAcceptPolicy::kNever, "<none>"},
        {"cookies off", false, host::CookieAcceptPolicy::kAlways, "<none>"},
    };
    for (const Row& row : rows) {
        Connection c;
        // Stored before the row's policy is set, so every row starts with the cookie in the jar
        // and differs only in what is then allowed out.
        ASSERT_TRUE(c.jar->setCookie(url, "k=v; Path=/"));
        c.jar->setAcceptPolicy(row.policy);
        c.connection.setCookiesEnabled(row.enabled);
        c.connection.setServer("127.0.0.1", 9, false);
        ASSERT_TRUE(c.connection.beginRequest("/a", nullptr, 0, 0, "GET")) << row.name;
        EXPECT_EQ(valueOf(c.connection.request().headers, "Cookie"), row.cookie) << row.name;
        // The field order is compared only where a cookie is expected, since the list without one
        // is different.
        if (std::string(row.cookie) != "<none>") {
            EXPECT_EQ(names(c.connection.request().headers),
                      "Connection,Cookie,User-Agent,x-zinth-version,Accept-Types,Content-Length")
                << row.name << ": cookies come right after Connection";
        }
    }
}

// A refused append must leave the body untouched. "abc" makes 3 of 5 bytes, "def" would make 6 and
// is refused as a whole, and "de" then still fits and fills it exactly. Had part of "def" been
// kept, that last append would fail.
TEST(CTHTTPConnectionTest, TheBodyNeverGrowsPastItsAnnouncedLength) {
    Connection c;
    c.connection.setServer("127.0.0.1", 9, false);
    ASSERT_TRUE(c.connection.beginRequest("/", nullptr, 0, 5, "POST"));
    EXPECT_TRUE(c.connection.appendBody("abc", 3));
    EXPECT_TRUE(c.connection.appendBody("x", 0)) << "nothing to append";
    EXPECT_FALSE(c.connection.appendBody("def", 3)) << "6 bytes in a body of 5";
    EXPECT_TRUE(c.connection.appendBody("de", 2));
    EXPECT_FALSE(c.connection.appendBody(nullptr, 1));
}

// The wire and the server's answer, in run-loop mode.
TEST(CTHTTPConnectionTest, AStreamedPostReachesTheServerAndItsAnswerIsRead) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // The body is put together from pieces because a single literal converted to a string would
    // end at its NUL. The server sends "reply", a NUL and "hidden", and the connection's text
    // keeps the first 5 characters.
    server.route("/post", {201, {"Content-Type: text/plain", "Location: /there", "Set-Cookie: s=1; Path=/"},
                           std::string("reply") + '\0' + "hidden"});
    Connection c;
    c.connection.setServer("127.0.0.1", server.port(), false);
    const std::string body = "field=value&x=1";
    ASSERT_TRUE(c.connection.beginRequest("/post", "application/x-www-form-urlencoded\r\nX-Extra: yes", 0,
                                          static_cast<int64_t>(body.size()), "POST"));
    ASSERT_TRUE(c.connection.appendBody(body.data(), static_cast<int64_t>(body.size())));
    ASSERT_EQ(c.connection.send(), 0);
    // send returning 0 means only that the transfer has started; the status appears once this
    // thread's loop has run.
    ASSERT_TRUE(host::RunLoop::current().runUntil([&] { return c.connection.statusCode() != 0; }, 10 * kSecond));
    // The status comes with the head and the body may follow later, hence a second wait for the 5
    // bytes of "reply". Its result is not checked, as the comparisons below report a body that
    // never came.
    host::RunLoop::current().runUntil([&] { return c.connection.responseBody().size() >= 5; }, 5 * kSecond);
    EXPECT_EQ(c.connection.statusCode(), 201);
    EXPECT_EQ(c.connection.responseBody(), "reply") << "the chunk's text ends at its NUL";
    EXPECT_EQ(c.connection.location(), "/there");
    EXPECT_NE(c.connection.responseHeaders().find("Content-Type: text/plain\r\n"), std::string::npos);
    // Counts body bytes only: 15 for this form text, without the request line or the fields.
    EXPECT_EQ(c.connection.bytesWritten(), static_cast<int32_t>(body.size()));
    const std::vector<LoopbackHttpServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].requestLine, "POST /post HTTP/1.1");
    EXPECT_EQ(received[0].body, body);
    // Host leads the list on the wire although it is not among the fields of request(), so the
    // transport adds it.
    std::string expected = "Host: 127.0.0.1:" + std::to_string(server.port()) +
                           "\r\nConnection: Close\r\nUser-Agent: " + CTHTTPConnection::kDefaultUserAgent +
                           "\r\nx-zinth-version: 10,2,153,1\r\nAccept-Types: text/*\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nX-Extra: yes\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\n";
    EXPECT_EQ(received[0].headers, expected) << "exactly these fields, in this order";
    // The cookie of that answer goes back with the next request.
    c.connection.close();
    // setServer also puts the status back to 0. Without that the wait below would end at once on
    // the 201 of the first answer.
    c.connection.setServer("127.0.0.1", server.port(), false);
    ASSERT_TRUE(c.connection.beginRequest("/post", nullptr, 0, 0, "GET"));
    ASSERT_EQ(c.connection.send(), 0);
    ASSERT_TRUE(host::RunLoop::current().runUntil([&] { return c.connection.statusCode() != 0; }, 10 * kSecond));
    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.received()[1].header("Cookie"), "s=1");
}

// send gives 1 on failure and 0 on a start. A failed send also drops the request, so a new one
// must be built before trying again.
TEST(CTHTTPConnectionTest, SendFailsAndClosesWhenTheRequestCannotGo) {
    Connection c;
    EXPECT_EQ(c.connection.send(), 1) << "no request built";
    c.connection.setServer("127.0.0.1", 9, false);
    ASSERT_TRUE(c.connection.beginRequest("/", nullptr, 0, 4, "POST"));
    ASSERT_TRUE(c.connection.appendBody("ab", 2));
    // Two bytes under a Content-Length of 4: the transport refuses it.
    EXPECT_EQ(c.connection.send(), 1);
    EXPECT_FALSE(c.connection.hasRequest()) << "closed";
}

// The status handling of the stream callback, through scripted streams.
TEST(CTHTTPConnectionTest, TheStatusFollowsTheStreamEvents) {
    struct Row {
        const char* name;
        // Adds the steps to a prepared fake. It runs before the connection exists, and the steps
        // play out once send has opened the stream.
        std::function<void(FakeHttpStream&)> script;
        int status;
        const char* body;
    };
    // Under a 100 head the real status is looked for in the body text gathered so far, which takes
    // 12 bytes, the length of "HTTP/1.1 200". "HTTP/1.1 2" has 10, so the status stays 100. A line
    // split as "HTTP/1." and "1 200 OK" is found once both parts are in. The status line stays in
    // the body text. An error sets -1 but keeps the body received before it.
    const Row rows[] = {
        {"200 with a body",
         [](FakeHttpStream& s) { s.connects().respondsWith(200).sends("hello").ends(); }, 200, "hello"},
        {"100, then the real status line in the body",
         [](FakeHttpStream& s) { s.connects().respondsWith(100).sends("HTTP/1.1 200 OK\r\n\r\nok").ends(); }, 200,
         "HTTP/1.1 200 OK\r\n\r\nok"},
        {"100, the status line split across chunks",
         [](FakeHttpStream& s) { s.connects().respondsWith(100).sends("HTTP/1.").sends("1 200 OK\r\n").ends(); },
         200, "HTTP/1.1 200 OK\r\n"},
        {"100, the real status then more chunks under the 100 head",
         [](FakeHttpStream& s) {
             // The first chunk already settles the status as 404. The later ones are only appended
             // and must not disturb it, even though the stream's own head still says 100.
             s.connects().respondsWith(100).sends("HTTP/1.1 404 Nope\r\n\r\n").sends("more").sends("and more").ends();
         },
         404, "HTTP/1.1 404 Nope\r\n\r\nmoreand more"},
        {"100 and a body that is no status line",
         [](FakeHttpStream& s) { s.connects().respondsWith(100).sends("not a status line").ends(); }, 100,
         "not a status line"},
        {"100 and fewer than 12 bytes in all",
         [](FakeHttpStream& s) { s.connects().respondsWith(100).sends("HTTP/1.1 2").ends(); }, 100, "HTTP/1.1 2"},
        {"the text stops at a chunk's NUL",
         [](FakeHttpStream& s) { s.connects().respondsWith(200).sends(std::string("ab\0cd", 5)).sends("ef").ends(); },
         200, "abef"},
        {"204 and no body: the head at the end", [](FakeHttpStream& s) { s.connects().respondsWith(204).ends(); }, 204,
         ""},
        {"an error", [](FakeHttpStream& s) { s.connects().fails(); }, -1, ""},
        {"an error after the head",
         [](FakeHttpStream& s) { s.connects().respondsWith(200).sends("part").fails(); }, -1, "part"},
    };
    for (const Row& row : rows) {
        // Declared before the connection, so the factory outlives the connection that uses it.
        FakeHttpStreamFactory streams;
        row.script(streams.prepare());
        Connection c;
        c.connection.setStreamFactory(streams.factory());
        c.connection.setServer("127.0.0.1", 80, false);
        ASSERT_TRUE(c.connection.beginRequest("/", nullptr, 0, 0, "GET")) << row.name;
        ASSERT_EQ(c.connection.send(), 0) << row.name;
        FakeHttpStream* fake = streams.handedOut().at(0);
        // Waits for the end of the script and not for a status, because a 100 may still be
        // replaced by what the body brings.
        host::RunLoop::current().runUntil([&] { return fake->stepsLeft() == 0; }, 5 * kSecond);
        // One more turn for the last step's event.
        host::RunLoop::current().runOneTurn(0);
        EXPECT_EQ(c.connection.statusCode(), row.status) << row.name;
        // Each chunk is cut at its own NUL, not the whole text: "ab\0cd" followed by "ef" gives
        // "abef".
        EXPECT_EQ(c.connection.responseBody(), row.body) << row.name;
        EXPECT_FALSE(fake->openedBlocking()) << row.name;
    }
}

TEST(CTHTTPConnectionTest, BytesWrittenStaysWithin32Bits) {
    // 5,000,000,000 lies above INT32_MAX (2,147,483,647) and must come back as that maximum. Plain
    // truncation to 32 bits would give 705,032,704 instead.
    for (const int64_t written : {int64_t{0}, int64_t{4096}, int64_t{5'000'000'000}}) {
        FakeHttpStreamFactory streams;
        streams.prepare().connects().wrote(written).respondsWith(200).ends();
        Connection c;
        c.connection.setStreamFactory(streams.factory());
        EXPECT_EQ(c.connection.bytesWritten(), 0) << "no stream yet";
        c.connection.setServer("127.0.0.1", 80, false);
        ASSERT_TRUE(c.connection.beginRequest("/", nullptr, 0, 0, "GET"));
        ASSERT_EQ(c.connection.send(), 0);
        runUntilEnded(c.connection, streams.handedOut().at(0), 5 * kSecond);
        EXPECT_EQ(c.connection.bytesWritten(), static_cast<int32_t>(std::min<int64_t>(written, INT32_MAX)));
    }
}

// Blocking mode: the tunnel's whole POST and its reads.
TEST(CTHTTPConnectionTest, APostAndOpenSendsOnlyItsContentTypeAndReadsTheAnswer) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Far longer than the read buffer: 100,000 bytes in pieces of at most 4096 take at least 25
    // reads, so the loop has to join many parts.
    const std::string answer(100'000, 'r');
    server.route("/open/1", {200, {"Content-Type: application/x-fcs"}, answer});
    Connection c;
    const std::string body(1537, 'b');
    ASSERT_TRUE(c.connection.postAndOpen("127.0.0.1", "/open/1", server.port(), body.data(),
                                         static_cast<int32_t>(body.size()), false, "application/x-fcs"));
    EXPECT_TRUE(c.connection.isOpened());
    std::string got;
    char buffer[4096];
    int n;
    // read returns the number of bytes stored, which may be less than the buffer holds, so exactly
    // n are appended. The end shows as -1, not 0.
    while ((n = c.connection.read(buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(n, -1) << "the end";
    EXPECT_FALSE(c.connection.isOpened()) << "a read clears the flag";
    EXPECT_EQ(got, answer);
    EXPECT_EQ(c.connection.statusCode(), 200);
    EXPECT_NE(c.connection.responseHeaders().find("Content-Type: application/x-fcs\r\n"), std::string::npos);
    const std::vector<LoopbackHttpServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].requestLine, "POST /open/1 HTTP/1.1");
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[0].headers, "Host: 127.0.0.1:" + std::to_string(server.port()) +
                                       "\r\nContent-Type: application/x-fcs\r\nContent-Length: 1537\r\n")
        << "no user agent, version or cookies on this road";
    // Reading on after the end keeps giving -1, both while the stream is still held and after
    // close has dropped it.
    EXPECT_EQ(c.connection.read(buffer, sizeof buffer), -1);
    c.connection.close();
    EXPECT_EQ(c.connection.read(buffer, sizeof buffer), -1) << "no stream";
}

// With the listener's accept queue full, the connection attempt hangs instead of being refused, so
// only the connect timeout can end postAndOpen.
TEST(CTHTTPConnectionTest, APostAndOpenThatNeverConnectsEndsAfterTheConnectTimeout) {
    FullBacklogListener blackHole;
    if (!blackHole.isFull())
        GTEST_SKIP() << "the accept queue could not be filled here";
    Connection c;
    // Has to be set before postAndOpen, which connects within the call.
    c.connection.streamOptions().connectTimeout = kSecond / 2;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.connection.postAndOpen("127.0.0.1", "/", blackHole.port(), "x", 1, false, "text/plain"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call really waited and did not fail at once; it sits below
    // the 500 ms timeout to leave slack. The upper bound is wide so that a slow machine still
    // passes.
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    EXPECT_FALSE(c.connection.hasRequest()) << "closed";
    EXPECT_FALSE(c.connection.isOpened());
}

// Refuses a null or empty host, a null body with a length, and a negative length. The null content
// type is not the cause, since the scripted tests below open successfully with one.
TEST(CTHTTPConnectionTest, APostAndOpenRefusesWhatCannotBeSent) {
    Connection c;
    EXPECT_FALSE(c.connection.postAndOpen(nullptr, "/", 80, "x", 1, false, nullptr));
    EXPECT_FALSE(c.connection.postAndOpen("", "/", 80, "x", 1, false, nullptr));
    EXPECT_FALSE(c.connection.postAndOpen("127.0.0.1", "/", 80, nullptr, 5, false, nullptr));
    EXPECT_FALSE(c.connection.postAndOpen("127.0.0.1", "/", 80, "x", -1, false, nullptr));
}

// The redirect is not followed: 302 stays the status and its target is only reported through
// location().
TEST(CTHTTPConnectionTest, ABlockingReadParsesTheHeadFromAScriptedStream) {
    FakeHttpStreamFactory streams;
    streams.prepare().connects().respondsWith(302, {{"Location", "http://elsewhere/"}}).sends("abc").ends();
    Connection c;
    c.connection.setStreamFactory(streams.factory());
    ASSERT_TRUE(c.connection.postAndOpen("127.0.0.1", "/idle/1", 80, "x", 1, false, nullptr));
    EXPECT_TRUE(streams.handedOut().at(0)->openedBlocking());
    char buffer[16];
    // The 16-byte buffer has room to spare, and the read still returns with the 3 bytes of the
    // chunk instead of waiting to fill up.
    ASSERT_EQ(c.connection.read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(c.connection.statusCode(), 302);
    EXPECT_EQ(c.connection.location(), "http://elsewhere/");
    // Each field is given as "name: value" with a line end, without the status line in front.
    EXPECT_EQ(c.connection.responseHeaders(), "Location: http://elsewhere/\r\n");
    EXPECT_EQ(c.connection.read(buffer, sizeof buffer), -1);
    // The request handed to the stream has no fields at all. The Host and Content-Length seen on
    // the wire in the loopback test are added below this level.
    EXPECT_EQ(streams.requests().at(0).headers, (HttpHeaderList{})) << "no content type given, none sent";
}

// Closing a POST that was opened but never read first reads from the stream, which brings in the
// answer's head. That is why the status goes from 0 to 200 across close.
TEST(CTHTTPConnectionTest, CloseCompletesAnOpenedPostBeforeDroppingIt) {
    FakeHttpStreamFactory streams;
    streams.prepare().connects().respondsWith(200).sends("z").ends();
    Connection c;
    c.connection.setStreamFactory(streams.factory());
    ASSERT_TRUE(c.connection.postAndOpen("127.0.0.1", "/send/1", 80, "x", 1, false, nullptr));
    // Shows that postAndOpen itself reads nothing. The fake may be looked at only before close,
    // which drops the stream.
    EXPECT_EQ(streams.handedOut().at(0)->readCalls(), 0);
    EXPECT_EQ(c.connection.statusCode(), 0) << "nothing read yet";
    c.connection.close();
    // The stream is gone with the close; the status its head gave shows
    // that a byte was read first.
    EXPECT_EQ(c.connection.statusCode(), 200);
    EXPECT_FALSE(c.connection.hasRequest());
}

TEST(CTHTTPConnectionTest, SetServerResetsTheStatusAndTheBody) {
    FakeHttpStreamFactory streams;
    streams.prepare().connects().respondsWith(500).sends("err").ends();
    Connection c;
    c.connection.setStreamFactory(streams.factory());
    c.connection.setServer("127.0.0.1", 80, false);
    ASSERT_TRUE(c.connection.beginRequest("/", nullptr, 0, 0, "GET"));
    ASSERT_EQ(c.connection.send(), 0);
    runUntilEnded(c.connection, streams.handedOut().at(0), 5 * kSecond);
    // The script can be used up before its last event has been delivered, so the loop gets one
    // more turn.
    host::RunLoop::current().runOneTurn(0);
    EXPECT_EQ(c.connection.statusCode(), 500);
    EXPECT_EQ(c.connection.responseBody(), "err");
    EXPECT_TRUE(c.connection.setServer("127.0.0.1", 81, false));
    EXPECT_EQ(c.connection.statusCode(), 0);
    EXPECT_EQ(c.connection.responseBody(), "");
}

// One gate: the first guard holds the flag until the test opens it.
TEST(CTHTTPConnectionTest, BusyFlagGuardsTakeTheFlagOneAtATime) {
    // The section and the flag are what the guards work on. The mutex, the condition variable and
    // the two bools only steer the order of the threads and play no part in the guarding.
    PlatformCriticalSection section;
    uint8_t flag = 0;
    std::mutex lock;
    std::condition_variable changed;
    bool firstHeld = false;
    bool releaseFirst = false;
    // Atomic because the first thread reads it while the second may be writing it, with no lock in
    // common.
    std::atomic<bool> secondIn{false};
    std::thread first([&] {
        // Lives until the end of the lambda, past the inner block, so the flag is still held when
        // secondIn is checked. The wait inside gives up only the test's mutex, not the flag.
        BusyFlagGuard guard(&section, &flag);
        {
            std::unique_lock<std::mutex> hold(lock);
            firstHeld = true;
            changed.notify_all();
            changed.wait(hold, [&] { return releaseFirst; });
        }
        EXPECT_FALSE(secondIn.load()) << "the second waits while the first holds the flag";
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        // The second thread is started only after this, which makes sure that the first one gets
        // the flag. The predicate also covers a notification sent before this wait began.
        changed.wait(hold, [&] { return firstHeld; });
    }
    EXPECT_EQ(flag, 1);
    std::thread second([&] {
        // Blocks here until the first guard is destroyed; only then can secondIn become true.
        BusyFlagGuard guard(&section, &flag);
        secondIn = true;
        EXPECT_EQ(flag, 1);
    });
    {
        // Changed under the mutex so that the first thread cannot miss it between testing its
        // predicate and going to sleep.
        std::lock_guard<std::mutex> hold(lock);
        releaseFirst = true;
    }
    changed.notify_all();
    // Both threads use this function's locals by reference, so they must be joined before those go
    // away and before the flag is read for the last time.
    first.join();
    second.join();
    EXPECT_TRUE(secondIn.load());
    EXPECT_EQ(flag, 0) << "cleared by the last guard";
}

// Mutated answers through both modes: every transfer ends, nothing reads
// outside its buffers (asan), and huge heads and bodies stay bounded.
TEST(CTHTTPConnectionTest, FuzzedAnswersEndInBothModes) {
    // Unset means 300 rounds. atoi gives 0 for text that is no number, and the max then still
    // leaves one round.
    const char* env = std::getenv("ZINTH_SHELL_HTTP_FUZZ_ITERATIONS");
    const int iterations = env ? std::max(1, std::atoi(env)) : 300;
    // A fixed seed repeats the same sequence on every run, so a failing round can be reproduced.
    std::mt19937 random(130);
    // Holds whole, broken and partial status lines; "HTTP/1." and "1 200" can meet across chunks.
    // The explicit length of 8 keeps the three leading NULs, and the largest seed is 1 MiB.
    const std::vector<std::string> seeds = {
        "HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.", "1 200", std::string("\0\0\0HTTP/", 8), "HTTP/1.1 abc",
        std::string(5000, 'x'), "HTTP/9.9 999 ", "\r\n\r\n", std::string(1024, 'y'), std::string(1 << 20, 'z'),
    };
    // CPU time of this thread, so time spent waiting or lost to other load does not count against
    // the budget.
    const double cpuStart = testsupport::threadCpuSeconds();
    for (int i = 0; i < iterations; ++i) {
        FakeHttpStreamFactory streams;
        FakeHttpStream& script = streams.prepare();
        script.connects();
        HttpHeaderList fields;
        const int fieldCount = static_cast<int>(random() % 4);
        for (int f = 0; f < fieldCount; ++f)
            fields.push_back({"X-F" + std::to_string(f), std::string(random() % 3 == 0 ? 70'000 : 8, 'v')});
        if (random() % 3 == 0)
            fields.push_back({"Location", "http://x/" + std::to_string(i)});
        // Half the rounds use 100, which makes the connection search the body for a status. The
        // others range from 0 to 599, and 0 looks like no answer yet, so the streamed branch waits
        // on the script and not on the status.
        const int status = random() % 2 ? 100 : static_cast<int>(random() % 600);
        script.respondsWith(status, fields);
        const int chunks = static_cast<int>(random() % 5);
        for (int k = 0; k < chunks; ++k) {
            // A copy, so that the damage done below does not change the seeds for later rounds.
            std::string bytes = seeds[random() % seeds.size()];
            // The emptiness check also keeps the modulo below from dividing by zero.
            if (!bytes.empty() && random() % 2)
                bytes[random() % bytes.size()] = static_cast<char>(random());
            // The added 1 lets the cut keep anything from no bytes up to the whole chunk.
            if (random() % 4 == 0)
                bytes = bytes.substr(0, random() % (bytes.size() + 1));
            script.sends(bytes);
        }
        if (random() % 5 == 0)
            script.fails();
        else
            script.ends();
        Connection c;
        c.connection.setStreamFactory(streams.factory());
        // Even rounds are streamed and odd ones blocking, so 300 rounds give 150 of each.
        const bool blocking = i % 2 == 1;
        if (blocking) {
            // A refused open is accepted here, as a script may fail; what matters is that the
            // transfer ends.
            if (c.connection.postAndOpen("127.0.0.1", "/f", 80, "b", 1, false, "text/plain")) {
                char buffer[700];
                int reads = 0;
                // At most 4 chunks of 1 MiB arrive. With full reads of 700 bytes that makes 1,498
                // per chunk and 5,992 in all, so 10,000 is reached only if reading does not come
                // to an end.
                while (c.connection.read(buffer, sizeof buffer) > 0)
                    ASSERT_LT(++reads, 10'000) << "a blocking transfer ends";
            }
        } else {
            c.connection.setServer("127.0.0.1", 80, false);
            ASSERT_TRUE(c.connection.beginRequest("/f", nullptr, 0, 0, "GET"));
            ASSERT_EQ(c.connection.send(), 0);
            FakeHttpStream* fake = streams.handedOut().at(0);
            ASSERT_TRUE(host::RunLoop::current().runUntil([&] { return fake->stepsLeft() == 0; }, 10 * kSecond))
                << "a streamed transfer ends";
            host::RunLoop::current().runOneTurn(0);
            // The chunks add up to at most 4 MiB, so the 5 MiB bound is passed only if the text
            // grows beyond what was sent.
            EXPECT_LE(c.connection.responseBody().size(), size_t{5} << 20);
        }
        c.connection.close();
    }
    // One budget for all rounds together, stretched for builds that run slower under a sanitizer.
    EXPECT_LT(testsupport::threadCpuSeconds() - cpuStart, 30.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
