/*
 * Runs HTTP streams end to end against small servers on the loopback interface and checks both
 * sides: the requests that went out, and the events, bytes, status and error that came back. A
 * typical test queues an answer on a server, creates a stream, lets driveOnRunLoop or
 * driveBlocking take it to its end, and compares the returned DrivenStream with the stream's
 * accessors and the server's record. Tests that must act inside a callback or read at their own
 * pace set a client and turn the run loop themselves. Answers are queued before the stream opens,
 * and a scripted server gives them out in the order they were pushed.
 */
#include "host/net/CookieJar.h"
#include "host/net/HttpHeadReader.h"
#include "host/net/HttpStream.h"
#include "host/runloop/RunLoop.h"
#include "host/runloop/Timer.h"
#include "tests/host/HostClockScope.h"
#include "tests/host/net/HttpStreamDriving.h"
#include "tests/support/net/FullBacklogListener.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/ScriptedHttpServer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::HttpRequest;
using host::HttpStream;
using host::HttpStreamOptions;
using host::StreamError;
using host::StreamStatus;

constexpr host::Nanoseconds kSecond = host::kNanosecondsPerSecond;

// A port on 127.0.0.1 where nothing listens.
int closedLoopbackPort()
{
    int port = 0;
    // Listening first yields a port number that was free a moment ago; closing the descriptor
    // gives it up again, so a connect to it is refused. The number is meant for immediate use, as
    // nothing reserves it afterwards.
    const int fd = listenOnLoopback(false, 1, &port);
    if (fd != -1)
        close(fd);
    return port;
}

// The field names differ in case on purpose, and the last value contains blanks, so a transport
// that sorts, respells or trims fields shows up when the received head is compared as text. The
// caller supplies the body, which is binary and may contain NUL bytes.
HttpRequest uploadRequest(const std::string& url, const std::string& body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"X-First", "1"}, {"Content-Type", "application/octet-stream"}, {"x-third", "Three Words Here"}};
    request.body = body;
    return request;
}

TEST(HttpStreamRealUse, PostsExactBytesReportsEventsProgressAndCookiesInBothModes) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::string answer = patternBytes(300 * 1024, 7);
    // A route answers each request for its path, unlike the scripted server's queue, so the three
    // streams below can all be served from this one line.
    server.route("/upload", {200, {"Content-Type: application/octet-stream", "Set-Cookie: session=abc; Path=/"}, answer});
    const std::string body = patternBytes(100 * 1024, 3);
    auto jar = std::make_shared<host::CookieJar>();
    HttpStreamOptions options;
    // The three streams share this jar through the same options, which is how a cookie set by the
    // first response can reach the second request.
    options.cookieJar = jar;
    options.sendCookies = true;

    // Run-loop mode.
    std::unique_ptr<HttpStream> stream = HttpStream::create(uploadRequest(server.url("/upload"), body), options);
    const DrivenStream driven = driveOnRunLoop(*stream);
    ASSERT_TRUE(driven.opened);
    // Only the two ends of the event list are pinned: "open bytes" is 10 characters and " end" is
    // 4. What lies between depends on how the data arrives, so it is merely searched for an error.
    EXPECT_EQ(driven.eventWords().substr(0, 10), "open bytes") << driven.eventWords();
    EXPECT_EQ(driven.eventWords().substr(driven.eventWords().size() - 4), " end") << driven.eventWords();
    EXPECT_EQ(driven.eventWords().find("error"), std::string::npos);
    EXPECT_EQ(driven.body, answer);
    EXPECT_EQ(driven.status, StreamStatus::kAtEnd);
    // The count covers the body alone: 102400 bytes, without the request line and header fields.
    EXPECT_EQ(stream->bytesWritten(), 100 * 1024);
    ASSERT_NE(stream->responseHead(), nullptr);
    EXPECT_EQ(stream->responseHead()->status, 200);
    EXPECT_EQ(stream->responseHead()->field("Set-Cookie")->value, "session=abc; Path=/");

    std::vector<LoopbackHttpServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].requestLine, "POST /upload HTTP/1.1");
    // The jar is still empty when this request is sent, so the exact text has no Cookie field
    // although sendCookies is on. 102400 is 100 * 1024, the size of the body.
    EXPECT_EQ(received[0].headers, "Host: 127.0.0.1:" + std::to_string(server.port())
                                       + "\r\nX-First: 1\r\nContent-Type: application/octet-stream\r\n"
                                         "x-third: Three Words Here\r\nContent-Length: 102400\r\n")
        << "the fields in the given order and spelling, nothing added but Host and Content-Length";
    EXPECT_EQ(received[0].body, body);

    // Blocking mode: the same request reads the same body; the cookie the
    // first response set goes back to the same path.
    std::unique_ptr<HttpStream> blocking = HttpStream::create(uploadRequest(server.url("/upload"), body), options);
    const DrivenStream pulled = driveBlocking(*blocking);
    EXPECT_TRUE(pulled.opened);
    EXPECT_EQ(pulled.body, answer);
    EXPECT_EQ(pulled.status, StreamStatus::kAtEnd);
    EXPECT_EQ(blocking->bytesWritten(), 100 * 1024);
    received = server.received();
    // The server's record grows over the whole test, so the blocking request is entry 1 and the
    // later one to localhost is entry 2.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].header("Cookie"), "session=abc");
    EXPECT_EQ(received[1].body, body);

    // Not to another host (localhost is another host name for the cookie,
    // though the same server).
    HttpRequest elsewhere;
    elsewhere.url = "http://localhost:" + std::to_string(server.port()) + "/upload";
    // The options still hold the jar with the session cookie and sendCookies, so the host name is
    // what must keep the cookie back.
    std::unique_ptr<HttpStream> other = HttpStream::create(elsewhere, options);
    EXPECT_EQ(driveOnRunLoop(*other).status, StreamStatus::kAtEnd);
    received = server.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].header("Cookie"), "");
    EXPECT_EQ(received[2].headers.find("Accept"), std::string::npos);
}

// The outcomes of odd responses, in both modes.
struct OutcomeCase {
    // Becomes part of the generated test name, so it has to be unique in the table and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::string answer;  // empty: nothing listens
    int status;          // of the response head; 0 for none
    // The bytes the reader must have received by the end, also when the stream fails: what arrived
    // before the failure still counts.
    std::string body;
    StreamStatus end;
    StreamError error;
    // Compared word for word in run-loop mode. Blocking mode has no events to compare and uses
    // this only to tell whether the open itself must fail, which is the case for "error" alone.
    const char* runLoopEvents;
};

// Builds a complete chunked response, one chunk per piece. The size line is hexadecimal, so 20000
// bytes are announced as "4e20". An empty piece comes out as "0" and a blank line, which is the
// end marker of the format, so pieces after it lie outside the body.
std::string chunked(const std::vector<std::string>& pieces)
{
    std::string bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const std::string& piece : pieces) {
        // A 64-bit size takes at most 16 hex digits; with the line break and the terminating NUL
        // that is 19 bytes, well within the 32.
        char size[32];
        snprintf(size, sizeof size, "%zx\r\n", piece.size());
        bytes += size + piece + "\r\n";
    }
    return bytes + "0\r\n\r\n";
}

// The parameter pairs a table row with the mode: true drives the stream with blocking calls, false
// on the run loop.
class HttpStreamOutcomes : public testing::TestWithParam<std::tuple<OutcomeCase, bool>> {};

TEST_P(HttpStreamOutcomes, EndAsTheResponseSays) {
    const auto& [row, blocking] = GetParam();
    ScriptedHttpServer server;
    ASSERT_TRUE(server.isListening());
    HttpRequest request;
    // An empty answer stands for a refused connection, so the URL points at a closed port and the
    // scripted server stays idle.
    if (row.answer.empty()) {
        request.url = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
    } else {
        server.push(row.answer);
        request.url = server.url("/thing");
    }
    std::unique_ptr<HttpStream> stream = HttpStream::create(request);
    const DrivenStream driven = blocking ? driveBlocking(*stream) : driveOnRunLoop(*stream);
    EXPECT_EQ(driven.body, row.body);
    EXPECT_EQ(driven.status, row.end);
    EXPECT_EQ(stream->error(), row.error) << stream->errorText();
    // Status 0 marks the rows where no valid head was ever read, the refused port and the reply
    // that is not HTTP. In the others the ASSERT has to come before the head is dereferenced.
    if (row.status == 0) {
        EXPECT_EQ(stream->responseHead(), nullptr);
    } else {
        ASSERT_NE(stream->responseHead(), nullptr);
        EXPECT_EQ(stream->responseHead()->status, row.status);
    }
    if (!blocking) {
        EXPECT_EQ(driven.eventWords(), row.runLoopEvents);
    } else if (row.end == StreamStatus::kAtEnd) {
        EXPECT_TRUE(driven.opened);
    } else if (std::string(row.runLoopEvents) == "error") {
        EXPECT_FALSE(driven.opened);
    }
    // (A stream whose server answers garbage at once may have failed by the
    // time the blocking open returns: either answer is right there.)
    if (!row.answer.empty()) {
        EXPECT_EQ(server.connectionCount(), 1) << "one request, nothing followed or retried";
    }
}

// 400 of the 1000 bytes that the closesMidBody head promises. The transfer ends 600 short, and the
// test expects these 400 to be delivered before the error.
const std::string kPartialBody = patternBytes(400, 9);

// Eight rows in two modes make 16 tests. In "chunked" the empty third piece ends the body, so the
// "!" after it must not be delivered. In "truncatedChunked" the second size line, 10, is
// hexadecimal for 16, but only the 5 bytes of "short" follow; they are still handed out before the
// error. "notHttp" expects an open event although no head was ever parsed, so over plain HTTP an
// open stream does not yet mean a valid response.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpStreamOutcomes,
    testing::Combine(
        testing::Values(
            OutcomeCase{"notFound", ScriptedHttpServer::response(404, {}, "missing here"), 404, "missing here",
                        StreamStatus::kAtEnd, StreamError::kNone, "open bytes end"},
            OutcomeCase{"closesMidBody", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + kPartialBody, 200,
                        kPartialBody, StreamStatus::kError, StreamError::kTransfer, "open bytes error"},
            OutcomeCase{"refusedPort", "", 0, "", StreamStatus::kError, StreamError::kCannotConnect, "error"},
            OutcomeCase{"redirectNotFollowed",
                        ScriptedHttpServer::response(302, {"Location: http://127.0.0.1:1/elsewhere"}, "moved"), 302,
                        "moved", StreamStatus::kAtEnd, StreamError::kNone, "open bytes end"},
            OutcomeCase{"chunked", chunked({"alpha ", std::string(20000, 'b'), "", "!"}), 200,
                        "alpha " + std::string(20000, 'b'), StreamStatus::kAtEnd, StreamError::kNone,
                        "open bytes end"},
            OutcomeCase{"truncatedChunked",
                        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nshort", 200,
                        "helloshort", StreamStatus::kError, StreamError::kTransfer, "open bytes error"},
            OutcomeCase{"emptyBody", ScriptedHttpServer::response(204, {}, ""), 204, "", StreamStatus::kAtEnd,
                        StreamError::kNone, "open end"},
            OutcomeCase{"notHttp", "SSH-2.0-OpenSSH\r\n\r\n", 0, "", StreamStatus::kError, StreamError::kTransfer,
                        "open error"}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<OutcomeCase, bool>>& info) {
        // Gives names such as notFoundBlocking and chunkedRunLoop; without the suffix the two
        // modes of a row would clash.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Blocking" : "RunLoop");
    });

TEST(HttpStreamTest, TheRedirectsLocationIsReportedAndFollowingIsAnOption) {
    ScriptedHttpServer server;
    // The Location is relative and has to be resolved against the first URL. The cookie sits on
    // the intermediate response, whose head the caller no longer sees once the redirect has been
    // followed.
    server.push(ScriptedHttpServer::response(302, {"Location: /second", "Set-Cookie: hop=1"}, "moved"));
    server.push(ScriptedHttpServer::response(200, {}, "arrived"));
    HttpRequest request;
    request.url = server.url("/first");
    HttpStreamOptions follow;
    follow.followRedirects = true;
    follow.cookieJar = std::make_shared<host::CookieJar>();
    std::unique_ptr<HttpStream> stream = HttpStream::create(request, follow);
    const DrivenStream driven = driveOnRunLoop(*stream);
    // Only the final response's body is delivered; the "moved" of the redirect must not be mixed
    // into it.
    EXPECT_EQ(driven.body, "arrived");
    EXPECT_EQ(stream->responseHead()->status, 200);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /second HTTP/1.1");
    // The cookie has no Path, so it takes the default derived from /first, which is "/" and
    // matches the URL asked for here. If the jar were empty, at(0) would throw and fail the test.
    EXPECT_EQ(follow.cookieJar->headerFieldsForURL(server.url("/")).at(0).value, "hop=1")
        << "cookies of a followed redirect are kept";
}

TEST(HttpStreamTest, RequestsThatCannotBeSentFailAtOnceWithoutEvents) {
    ScriptedHttpServer server;
    struct Row {
        const char* name;
        HttpRequest request;
    };
    std::vector<Row> rows;
    // Yields a request that could be sent as it stands. Each row then spoils one aspect of it, so
    // a refusal can be traced to that aspect.
    auto base = [&] {
        HttpRequest request;
        request.url = server.url("/x");
        return request;
    };
    rows.push_back({"lineBreakInValue", base()});
    rows.back().request.headers = {{"X-Evil", "a\r\nInjected: yes"}};
    rows.push_back({"nulInValue", base()});
    // The explicit length of 3 is needed: built from the bare literal, the string would stop at
    // the NUL and hold a harmless "a".
    rows.back().request.headers = {{"X-Nul", std::string("a\0b", 3)}};
    rows.push_back({"colonInName", base()});
    rows.back().request.headers = {{"X-Bad:Name", "v"}};
    rows.push_back({"methodWithBlank", base()});
    // With the blank let through, the request line would hold a second target, /other, in front of
    // the real one.
    rows.back().request.method = "GET /other";
    rows.push_back({"ftpUrl", base()});
    rows.back().request.url = "ftp://127.0.0.1/file";
    rows.push_back({"fileUrl", base()});
    rows.back().request.url = "file:///etc/passwd";
    rows.push_back({"lengthContradictsBody", base()});
    rows.back().request.method = "POST";
    rows.back().request.body = "12345";
    // The body has 5 bytes and the field claims 4. Sent like this, the server would take the fifth
    // byte for the start of another request.
    rows.back().request.headers = {{"Content-Length", "4"}};
    for (const Row& row : rows) {
        for (const bool blocking : {false, true}) {
            std::unique_ptr<HttpStream> stream = HttpStream::create(row.request);
            bool heard = false;
            stream->setClient(kClientEvents, [&heard](HttpStream&, unsigned) { heard = true; });
            // Both ways of opening must report the refusal through their return value, before any
            // turn of the loop.
            const bool opened = blocking ? stream->openAndWait() : stream->open(host::RunLoop::current());
            EXPECT_FALSE(opened) << row.name;
            // One turn gives an event that was queued rather than delivered directly the chance to
            // show up before heard is checked.
            host::RunLoop::current().runOneTurn(0);
            EXPECT_FALSE(heard) << row.name;
            EXPECT_EQ(stream->status(), StreamStatus::kError) << row.name;
            EXPECT_EQ(stream->error(), StreamError::kInvalidRequest) << row.name;
            // Asking for zero bytes still gives -1, so the result reflects the failed stream and
            // not the size of the request.
            EXPECT_EQ(stream->read(nullptr, 0), -1) << row.name;
        }
    }
    // Checked once after 14 streams, seven rows in two modes: none of them may have got as far as
    // connecting.
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(HttpStreamTest, AConnectThatGetsNoAnswerTimesOutOnTheVirtualClock) {
    // With its accept queue full, the listener leaves a new connection unanswered: it is neither
    // accepted nor refused, so only the connect timeout can end the attempt.
    FullBacklogListener blackHole;
    if (!blackHole.isFull())
        GTEST_SKIP() << "the accept queue could not be filled here";
    // Has to be in place before start is read and the stream is created, so that the start time
    // and the timeout are measured on the same virtual clock. steady_clock is unaffected and keeps
    // measuring real time.
    HostVirtualClockScope clock;
    const uint64_t start = host::Clock::now();
    const auto realStart = std::chrono::steady_clock::now();
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(blackHole.port()) + "/";
    std::unique_ptr<HttpStream> stream = HttpStream::create(request);
    const DrivenStream driven = driveOnRunLoop(*stream, 120 * kSecond);
    EXPECT_EQ(driven.eventWords(), "error");
    EXPECT_EQ(stream->error(), StreamError::kTimedOut) << stream->errorText();
    // The stream was created without options, so the expected timeout is read from
    // default-constructed ones and this test follows if the default changes. The error may not
    // come early, and at most two virtual seconds late.
    EXPECT_GE(host::Clock::now() - start, static_cast<uint64_t>(HttpStreamOptions().connectTimeout));
    EXPECT_LT(host::Clock::now() - start, static_cast<uint64_t>(HttpStreamOptions().connectTimeout + 2 * kSecond));
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(20)) << "virtual seconds, not real ones";
}

TEST(HttpStreamTest, AStalledBodyEndsAfterTheIdleTimeoutInBothModes) {
    for (const bool blocking : {false, true}) {
        ScriptedHttpServer server;
        // The head promises 100 bytes and 10 are sent. The connection then has to stay open
        // without data, because a close would end the stream as a transfer error instead of a
        // timeout.
        server.push(ScriptedHttpServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", true});
        HttpRequest request;
        request.url = server.url("/stall");
        HttpStreamOptions options;
        // No virtual clock is installed here, so this is a real second per mode and is kept short
        // for that reason.
        options.idleTimeout = kSecond;
        std::unique_ptr<HttpStream> stream = HttpStream::create(request, options);
        const auto start = std::chrono::steady_clock::now();
        const DrivenStream driven = blocking ? driveBlocking(*stream) : driveOnRunLoop(*stream);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(driven.body, "0123456789");
        EXPECT_EQ(stream->error(), StreamError::kTimedOut) << stream->errorText();
        EXPECT_EQ(driven.status, StreamStatus::kError);
        // The lower bound lies a little under the one-second timeout to allow for timer rounding,
        // yet still catches a stream that gives up at once. The upper bound is generous and grows
        // with the sanitizer factor.
        EXPECT_GE(elapsed, std::chrono::milliseconds(900));
        EXPECT_LT(elapsed, std::chrono::seconds(8) * testsupport::kSanitizerSlowdown);
    }
}

TEST(HttpStreamTest, AnOversizedHeadFailsTheStreamQuickly) {
    // Many short fields, each harmless by itself, adding up to more than half a million bytes. The
    // response is otherwise complete and valid, so the size of the head is the one thing that can
    // fail it.
    std::string flood = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 20'000; ++i)
        flood += "X-Field-" + std::to_string(i) + ": some value\r\n";
    flood += "Content-Length: 2\r\n\r\nok";
    // One line of a megabyte: the transport refuses it before the head
    // reader sees it, and that is a head above the bound too.
    const std::string line = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'h') + "\r\nContent-Length: 2\r\n\r\nok";
    // The cast is needed because flood is not const and line is: the two addresses have different
    // types, and the braced list could not deduce one element type from them.
    for (const std::string* answer : {static_cast<const std::string*>(&flood), &line}) {
        for (const bool blocking : {false, true}) {
            ScriptedHttpServer server;
            server.push(*answer);
            HttpRequest request;
            request.url = server.url("/");
            std::unique_ptr<HttpStream> stream = HttpStream::create(request);
            const auto start = std::chrono::steady_clock::now();
            const DrivenStream driven = blocking ? driveBlocking(*stream) : driveOnRunLoop(*stream);
            EXPECT_EQ(stream->error(), StreamError::kHeadTooLarge) << stream->errorText();
            EXPECT_EQ(driven.status, StreamStatus::kError);
            // The "ok" after the head must not come through, since a refused head leaves no body
            // to deliver.
            EXPECT_EQ(driven.body, "");
            EXPECT_LT(std::chrono::steady_clock::now() - start,
                      std::chrono::seconds(5) * testsupport::kSanitizerSlowdown);
        }
    }
}

TEST(HttpStreamTest, AMegabyteOfOneByteChunksArrivesWhole) {
    std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Every body byte costs six on the wire, the size line "1" with its line break, the byte, and
    // another line break, so this 1 MiB body travels as about 6 MiB. Work done per chunk
    // dominates, which the time limit below keeps in check.
    std::string body = patternBytes(1 << 20, 5);
    for (char c : body) {
        answer += "1\r\n";
        answer += c;
        answer += "\r\n";
    }
    answer += "0\r\n\r\n";
    ScriptedHttpServer server;
    server.push(answer);
    HttpRequest request;
    request.url = server.url("/");
    std::unique_ptr<HttpStream> stream = HttpStream::create(request);
    const auto start = std::chrono::steady_clock::now();
    const DrivenStream driven = driveOnRunLoop(*stream);
    EXPECT_EQ(driven.status, StreamStatus::kAtEnd) << stream->errorText();
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both megabyte strings on failure.
    EXPECT_TRUE(driven.body == body) << "body of " << driven.body.size() << " bytes differs";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10) * testsupport::kSanitizerSlowdown);
}

TEST(HttpStreamTest, ASlowReaderGetsEveryByteThroughThePausedTransfer) {
    const std::string body = patternBytes(4 << 20, 11);
    ScriptedHttpServer server;
    server.push(ScriptedHttpServer::response(200, {}, body));
    HttpRequest request;
    request.url = server.url("/big");
    std::unique_ptr<HttpStream> stream = HttpStream::create(request);
    // The client ignores the bytes events and reads 32 KB a turn from a
    // timer, far behind the transfer.
    std::string got;
    bool ended = false;
    // The callback only notes the end. As it never reads, bytes pile up in the stream until the
    // timer below fetches them.
    stream->setClient(kClientEvents, [&ended](HttpStream&, unsigned event) {
        if (event == host::StreamEvent::kEndEncountered || event == host::StreamEvent::kErrorOccurred)
            ended = true;
    });
    host::RunLoop& loop = host::RunLoop::current();
    ASSERT_TRUE(stream->open(loop));
    // Repeats every millisecond. At 32 KiB a read, the 4 MiB body needs at least 128 ticks. A tick
    // that finds nothing, or gets -1, adds nothing and leaves the matter to the next one.
    auto reader = host::Timer::schedule(loop, host::kNanosecondsPerMillisecond, true, [&](host::Timer&) {
        char buffer[32 * 1024];
        const int64_t n = stream->read(buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<size_t>(n));
    });
    // The loop stops at the end event, so the body can only be complete if that event is held back
    // until the last bytes have been read.
    loop.runUntil([&] { return ended; }, 60 * kSecond);
    // The repeating timer refers to the stream and the string by reference, so it is stopped
    // before they go out of scope.
    reader->invalidate();
    EXPECT_TRUE(ended);
    EXPECT_EQ(stream->status(), StreamStatus::kAtEnd);
    EXPECT_TRUE(got == body) << got.size() << " of " << body.size() << " bytes";
}

// A request body computed on the fly: the byte at offset n is the low eight bits of n * 7, so any
// position of a large upload can be checked without keeping a copy. It can be told to fail
// part-way, and it records the largest piece taken from it.
class CountingBodySource : public host::HttpBodySource {
public:
    CountingBodySource(int64_t length, int64_t failAt = -1) : m_length(length), m_failAt(failAt) {}
    int64_t length() const override { return m_length; }
    int64_t read(void* buffer, size_t size) override {
        // Tested before the read and not within it, so a read that starts below failAt may run
        // past it and the next one fails. The default of -1 turns this off.
        if (m_failAt >= 0 && m_offset >= m_failAt)
            return -1;
        // Limited to what is left, so the last read may be short and a read at the end returns 0.
        const int64_t take = std::min<int64_t>(static_cast<int64_t>(size), m_length - m_offset);
        auto* out = static_cast<unsigned char*>(buffer);
        for (int64_t i = 0; i < take; ++i)
            out[i] = static_cast<unsigned char>((m_offset + i) * 7);
        m_offset += take;
        largestRead = std::max(largestRead, static_cast<size_t>(take));
        return take;
    }
    size_t largestRead = 0;

private:
    int64_t m_length;
    int64_t m_failAt;
    int64_t m_offset = 0;
};

TEST(HttpStreamTest, ABodySourceIsStreamedAndItsFailureEndsTheStream) {
    const int64_t length = 6 << 20;
    {
        ScriptedHttpServer server;
        server.push(ScriptedHttpServer::response(201, {}, "stored"));
        HttpRequest request;
        request.method = "PUT";
        request.url = server.url("/file");
        auto source = std::make_shared<CountingBodySource>(length);
        // Kept in a variable of its own so that largestRead can be examined after the transfer;
        // the request shares the same object.
        request.bodySource = source;
        std::unique_ptr<HttpStream> stream = HttpStream::create(request);
        const DrivenStream driven = driveOnRunLoop(*stream);
        EXPECT_EQ(driven.body, "stored");
        EXPECT_EQ(stream->bytesWritten(), length);
        EXPECT_LE(source->largestRead, size_t{1} << 20) << "pulled in pieces, not at once";
        const std::string received = server.requests().at(0);
        const size_t headEnd = received.find("\r\n\r\n");
        EXPECT_EQ(received.substr(0, received.find("\r\n")), "PUT /file HTTP/1.1");
        EXPECT_NE(received.find("Content-Length: " + std::to_string(length)), std::string::npos);
        // What remains after the head and its four-byte blank line must be the whole body. This is
        // an ASSERT because the next line indexes into it.
        ASSERT_EQ(static_cast<int64_t>(received.size() - headEnd - 4), length);
        // Spot check far into the body: 12345 * 7 is 86415, whose low eight bits are 143.
        EXPECT_EQ(static_cast<unsigned char>(received[headEnd + 4 + 12345]), static_cast<unsigned char>(12345 * 7));
    }
    {
        ScriptedHttpServer server;
        HttpRequest request;
        request.method = "POST";
        request.url = server.url("/file");
        // The source announces 6 MiB but fails once 1 MiB has been read, after the stream has
        // opened and part of the body may be on its way. The error must name the source and not
        // the transfer.
        request.bodySource = std::make_shared<CountingBodySource>(length, 1 << 20);
        std::unique_ptr<HttpStream> stream = HttpStream::create(request);
        const DrivenStream driven = driveOnRunLoop(*stream);
        EXPECT_EQ(driven.status, StreamStatus::kError);
        EXPECT_EQ(stream->error(), StreamError::kBodySource) << stream->errorText();
        EXPECT_EQ(driven.eventWords(), "open error");
    }
}

TEST(HttpStreamTest, ALoginAnswersTheFirstChallengeOnly) {
    ScriptedHttpServer server;
    const std::string challenge =
        ScriptedHttpServer::response(401, {"WWW-Authenticate: Basic realm=\"test\""}, "who are you");
    // The first stream uses up the challenge and the 200, the second stream the two challenges
    // after them.
    server.push(challenge);
    server.push(ScriptedHttpServer::response(200, {}, "welcome"));
    server.push(challenge);
    server.push(challenge);
    HttpRequest request;
    request.url = server.url("/private");
    HttpStreamOptions options;
    options.hasLogin = true;
    options.user = "ana";
    options.password = "s3cret";
    std::unique_ptr<HttpStream> first = HttpStream::create(request, options);
    EXPECT_EQ(driveOnRunLoop(*first).body, "welcome");
    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos) << "no login before the server asks";
    // Basic authentication sends the user, a colon and the password in Base64; this is that text
    // for the login above.
    EXPECT_NE(requests[1].find("Authorization: Basic YW5hOnMzY3JldA=="), std::string::npos);

    // A login the server refuses again ends with its 401, without a loop.
    std::unique_ptr<HttpStream> second = HttpStream::create(request, options);
    const DrivenStream refused = driveOnRunLoop(*second);
    EXPECT_EQ(second->responseHead()->status, 401);
    // To the stream a final 401 is an ordinary response with a body, so it reaches its end without
    // an error and the caller has to look at the status.
    EXPECT_EQ(refused.status, StreamStatus::kAtEnd);
    // Two requests for each stream. A fifth would mean that the refused login had been tried
    // again.
    EXPECT_EQ(server.requests().size(), 4u);
}

// A body held in memory is sent again, whole, when a followed redirect that
// keeps the method or a login asks for the request a second time; a 303 turns
// the POST into a GET without it.
TEST(HttpStreamTest, AnInMemoryBodyGoesAgainWhenTheRequestIsRepeated) {
    struct Row {
        const char* name;
        std::string firstAnswer;
        bool login;
        const char* secondRequestLine;
        // False for the 303 alone, where the repeated request must arrive with nothing after its
        // head.
        bool bodyAgain;
    };
    const Row rows[] = {
        {"307 followed", ScriptedHttpServer::response(307, {"Location: /again"}, "moved"), false,
         "POST /again HTTP/1.1", true},
        {"308 followed", ScriptedHttpServer::response(308, {"Location: /again"}, "moved"), false,
         "POST /again HTTP/1.1", true},
        {"303 followed", ScriptedHttpServer::response(303, {"Location: /again"}, "see there"), false,
         "GET /again HTTP/1.1", false},
        {"a login asked for", ScriptedHttpServer::response(401, {"WWW-Authenticate: Basic realm=\"r\""}, "who"), true,
         "POST /upload HTTP/1.1", true},
    };
    const std::string body = patternBytes(3000, 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedHttpServer server;
        server.push(row.firstAnswer);
        server.push(ScriptedHttpServer::response(200, {}, "stored"));
        HttpStreamOptions options;
        options.followRedirects = true;
        // The name and password are set in all rows, but this flag decides whether they count, so
        // the redirect rows run without a login.
        options.hasLogin = row.login;
        options.user = "ana";
        options.password = "s3cret";
        std::unique_ptr<HttpStream> stream = HttpStream::create(uploadRequest(server.url("/upload"), body), options);
        EXPECT_EQ(driveOnRunLoop(*stream).body, "stored");
        const std::vector<std::string> requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        // Skips the four bytes of the blank line that ends the head; the rest is the body, empty
        // if nothing follows.
        const auto bodyOf = [](const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); };
        EXPECT_EQ(bodyOf(requests[0]), body);
        EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), row.secondRequestLine);
        EXPECT_EQ(bodyOf(requests[1]), row.bodyAgain ? body : std::string());
    }
}

TEST(HttpStreamTest, AClientMayCloseOrDestroyTheStreamInItsCallback) {
    for (const unsigned closeOn : {host::StreamEvent::kOpenCompleted, host::StreamEvent::kHasBytesAvailable}) {
        for (const bool destroy : {false, true}) {
            ScriptedHttpServer server;
            server.push(ScriptedHttpServer::response(200, {}, patternBytes(200000)));
            HttpRequest request;
            request.url = server.url("/");
            std::unique_ptr<HttpStream> stream = HttpStream::create(request);
            // Outlives the stream, so the events can still be examined after the callback has
            // destroyed it.
            std::vector<unsigned> heard;
            stream->setClient(kClientEvents, [&](HttpStream& s, unsigned event) {
                heard.push_back(event);
                if (event != closeOn)
                    return;
                // After reset() the reference s dangles, and the callback object itself may be
                // gone with the stream. The event is therefore recorded first, and nothing is
                // touched after this step.
                if (destroy)
                    stream.reset();
                else
                    s.close();
            });
            host::RunLoop& loop = host::RunLoop::current();
            ASSERT_TRUE(stream->open(loop));
            // Waits on the recorded events and not on the stream, whose pointer is null once the
            // callback has destroyed it.
            loop.runUntil([&] { return !heard.empty() && heard.back() == closeOn; }, 10 * kSecond);
            // Turns after the close bring nothing more.
            loop.runUntil(nullptr, 200 * host::kNanosecondsPerMillisecond);
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.back(), closeOn) << "an event after the close";
            // Only a closed stream still exists to be asked; it reports kClosed and refuses to
            // read, even though part of the 200000 bytes may have been waiting.
            if (!destroy) {
                EXPECT_EQ(stream->status(), StreamStatus::kClosed);
                char byte;
                EXPECT_EQ(stream->read(&byte, 1), -1);
            }
        }
    }
}

TEST(HttpStreamTest, WorkerThreadsRunStreamsInBothModesOnTheirOwn) {
    // Each worker makes, drives and ends its streams by itself (the test
    // thread only joins it); a worker's run-loop driver goes with the thread,
    // before the thread's loop.
    LoopbackHttpServer server;
    const std::string body = patternBytes(50000, 21);
    server.serve("/w", "application/octet-stream", body);
    // Written by the worker and read here after join(), which orders the accesses, so no lock is
    // needed. The checks stay on the test thread.
    std::string pulled, looped;
    StreamStatus pulledStatus = StreamStatus::kNotOpen, loopedStatus = StreamStatus::kNotOpen;
    std::thread worker([&] {
        HttpRequest request;
        request.url = server.url("/w");
        std::unique_ptr<HttpStream> blocking = HttpStream::create(request);
        const DrivenStream first = driveBlocking(*blocking);
        pulled = first.body;
        pulledStatus = first.status;
        std::unique_ptr<HttpStream> onLoop = HttpStream::create(request);
        const DrivenStream second = driveOnRunLoop(*onLoop);
        looped = second.body;
        loopedStatus = second.status;
    });
    worker.join();
    EXPECT_EQ(pulled, body);
    EXPECT_EQ(pulledStatus, StreamStatus::kAtEnd);
    EXPECT_EQ(looped, body);
    EXPECT_EQ(loopedStatus, StreamStatus::kAtEnd);
}

TEST(HttpStreamTest, ManyStreamsShareTheThreadsLoop) {
    LoopbackHttpServer server;
    for (int i = 0; i < 8; ++i)
        server.serve("/f" + std::to_string(i), "text/plain", patternBytes(10000 + i * 1000, i));
    host::RunLoop& loop = host::RunLoop::current();
    std::vector<std::unique_ptr<HttpStream>> streams;
    // Sized up front because the callbacks index into it from the first event on.
    std::vector<std::string> bodies(8);
    int ended = 0;
    for (int i = 0; i < 8; ++i) {
        HttpRequest request;
        request.url = server.url("/f" + std::to_string(i));
        streams.push_back(HttpStream::create(request));
        // i is captured by value, since the loop variable has moved on by the time the events
        // arrive; the rest outlives the streams' use of it.
        streams.back()->setClient(kClientEvents, [&, i](HttpStream& s, unsigned event) {
            char buffer[4096];
            int64_t n;
            // Empties the stream on each event, whichever it is, so bytes that are ready with the
            // end event are collected before the stream is counted as ended.
            while ((n = s.read(buffer, sizeof buffer)) > 0)
                bodies[i].append(buffer, static_cast<size_t>(n));
            if (event == host::StreamEvent::kEndEncountered || event == host::StreamEvent::kErrorOccurred)
                ++ended;
        });
        ASSERT_TRUE(streams.back()->open(loop));
    }
    // Counts ends and errors alike, so a failed stream cannot stall the wait; the status checks
    // below tell the two apart.
    loop.runUntil([&] { return ended == 8; }, 20 * kSecond);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bodies[i], patternBytes(10000 + i * 1000, i)) << i;
        EXPECT_EQ(streams[i]->status(), StreamStatus::kAtEnd) << i;
    }
    // The streams have to go before the count is taken. It covers the whole loop, so 0 means that
    // nothing else is registered there either.
    streams.clear();
    EXPECT_EQ(loop.sourceCount(), 0u) << "closed streams leave no descriptor source behind";
}

}  // namespace
