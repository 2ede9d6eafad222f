// The RTMPT session against a scripted server in memory: opening (the ident
// host rule, the second-choice host, the session id's bounds, the
// pipelining header), the request paths and their sequence, the polling
// byte and the idle polls it asks for on the manual clock, interrupts,
// close, responses read in request order under the pipelining limit while
// another thread sends, and hostile polling bytes and bodies.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/RtmptSession.h"
#include "tests/net/rtmp/ScriptedRtmptServer.h"
#include "tests/support/foundation/ScopedTestClock.h"

#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace rtmptsessiontest {
namespace {

using rtmptest::ScriptedRtmptServer;
using Answer = ScriptedRtmptServer::Answer;
using Post = ScriptedRtmptServer::Post;

using rtmpconnectiontest::eventually;
// The first field is false in kRefused, the answer that fails. The last one, false here, is what
// the silent-server test sets to keep an answer back.
Answer ok(const std::string& body, const std::string& headers = "")
{
    return Answer{true, body, headers, false};
}

const Answer kRefused{false, {}, {}, false};

// Gives a test a scripted server, a connection whose exchanges go to it, and that connection's
// session. Tests call the session directly and compare what it returns with the posts the server
// recorded.
class RtmptSessionTest : public rtmpconnectiontest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        // Set before the connection is built. The maker holds its own share of the server and does
        // not go through the fixture to reach it.
        rtmp->rtmptRequestMaker = [server = server] { return server->newExchange(); };
        connection = new NetConnection(rtmp.get());
        io = connection->io;
        session = io->rtmptSession();
        // Gives the server the session's queue length, which the pipelining test reads back as
        // queuedAtPost.
        server->setQueueProbe([this] { return session->queuedResponses(); });
    }
    void TearDown() override
    {
        // The last close posts once more: to answers that capture nothing of
        // the test body that has ended.
        server->setAnswers([](const Post&) { return ok("\x01"); });
        session->close();
        delete connection;
        rtmp->reapClosing();
        ConnectionFixture::TearDown();
    }

    // A server that opens the session "sid" and answers every other post
    // with the polling byte and the bytes the function gives.
    void serveSession(std::function<Answer(const Post&)> others, const std::string& headers = "")
    {
        // Both values are copied, because the server calls this function after the helper has
        // returned. Whatever others refers to must outlive the last post, the one from close
        // included.
        server->setAnswers([others, headers](const Post& post) {
            if (post.path == "/kcs/ident2")
                return ok("");
            if (post.path == "/open/1")
                return ok("sid\n", headers);
            return others(post);
        });
    }
    void openSession(std::function<Answer(const Post&)> others, const std::string& headers = "")
    {
        serveSession(std::move(others), headers);
        ASSERT_TRUE(session->open("h", 8080, false));
    }
    // Everything the reader gives until it has want bytes (or fails).
    std::string readBytes(size_t want)
    {
        // The result may be longer than want if the last read brings more. A negative read ends
        // the loop early, which the caller sees as a string that is too short; a read of 0 adds
        // nothing and the loop goes on.
        std::string out;
        char buffer[4096];
        while (out.size() < want) {
            const int n = session->read(buffer, sizeof buffer);
            if (n < 0)
                break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

    std::shared_ptr<ScriptedRtmptServer> server = std::make_shared<ScriptedRtmptServer>();
    // Owned by the fixture and deleted in TearDown; the two pointers below are taken from it and
    // are not deleted.
    NetConnection* connection = nullptr;
    NetConnectionIO* io = nullptr;
    RtmptSession* session = nullptr;
};

TEST_F(RtmptSessionTest, OpeningFollowsTheIdentHostAndTheSessionIdRules)
{
    const std::string id31(31, 'i');
    struct Row {
        const char* name;
        bool secure;
        Answer ident;
        // The "/open/1" answer by host ("*" for any other host).
        std::vector<std::pair<std::string, Answer>> opens;
        bool opened;
        std::string host;
        std::string id;
        // Host, a space and the path, in the order asked.
        std::vector<std::string> paths;
    };
    const std::vector<Row> rows = {
        {"8-character ident replaces the host", false, ok("10.0.0.1\n"), {{"*", ok("abc\n")}}, true, "10.0.0.1",
         "abc", {"h /kcs/ident2", "10.0.0.1 /open/1"}},
        {"7-character ident is ignored", false, ok("1.2.3.4\n"), {{"*", ok("abc\n")}}, true, "h", "abc",
         {"h /kcs/ident2", "h /open/1"}},
        {"ident ended by the body's end", false, ok("10.0.0.12"), {{"*", ok("abc\n")}}, true, "10.0.0.12", "abc",
         {"h /kcs/ident2", "10.0.0.12 /open/1"}},
        {"40 ident bytes without a line feed", false, ok(std::string(40, 'a') + "\n"), {{"*", ok("abc\n")}}, true,
         "h", "abc", {"h /kcs/ident2", "h /open/1"}},
        {"refused ident keeps the host", false, kRefused, {{"*", ok("abc\n")}}, true, "h", "abc",
         {"h /kcs/ident2", "h /open/1"}},
        {"ident host fails, the given host is the second choice", false, ok("10.0.0.1\n"),
         {{"10.0.0.1", kRefused}, {"*", ok("abc\n")}}, true, "h", "abc",
         {"h /kcs/ident2", "10.0.0.1 /open/1", "h /open/1"}},
        {"without an ident host there is no second try", false, ok(""), {{"*", kRefused}}, false, "", "",
         {"h /kcs/ident2", "h /open/1"}},
        {"over HTTPS no ident is asked", true, ok("10.0.0.1\n"), {{"*", ok("abc\n")}}, true, "h", "abc",
         {"h /open/1"}},
        {"31-character id", false, ok(""), {{"*", ok(id31 + "\n")}}, true, "h", id31,
         {"h /kcs/ident2", "h /open/1"}},
        {"32 characters without a line feed", false, ok(""), {{"*", ok(id31 + "jj\n")}}, false, "", "",
         {"h /kcs/ident2", "h /open/1"}},
        {"a line feed first", false, ok(""), {{"*", ok("\nabc\n")}}, false, "", "", {"h /kcs/ident2", "h /open/1"}},
        {"the body ends before a line feed", false, ok(""), {{"*", ok("abc")}}, false, "", "",
         {"h /kcs/ident2", "h /open/1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A server of its own for this row, so that paths() and posts() hold no requests from
        // earlier rows.
        auto fresh = std::make_shared<ScriptedRtmptServer>();
        rtmp->rtmptRequestMaker = [fresh] { return fresh->newExchange(); };
        // The function refers to row, so the session has to be closed before the pass ends.
        fresh->setAnswers([&row](const Post& post) {
            if (post.path == "/kcs/ident2")
                return row.ident;
            for (const auto& [host, answer] : row.opens) {
                if (host == post.host || host == "*")
                    return answer;
            }
            return kRefused;
        });
        session->setContentType("application/x-kcs");
        EXPECT_EQ(session->open("h", 8080, row.secure), row.opened);
        EXPECT_EQ(session->hasSession(), row.opened);
        EXPECT_STREQ(session->sessionId().buffer(), row.id.c_str());
        if (row.opened) {
            EXPECT_STREQ(session->host().buffer(), row.host.c_str());
            EXPECT_EQ(session->port(), 8080);
            EXPECT_EQ(session->secure(), row.secure);
        }
        // Compared before the close, which posts a request of its own that the rows do not list.
        EXPECT_EQ(fresh->paths(), row.paths);
        for (const Post& post : fresh->posts()) {
            // An opening post carries one zero byte. It is built by count, because a literal
            // holding just that byte would convert to an empty string.
            EXPECT_EQ(post.body, std::string(1, '\0'));
            EXPECT_EQ(post.contentType, "application/x-kcs");
            EXPECT_EQ(post.secure, row.secure);
        }
        session->close();
    }
}

TEST_F(RtmptSessionTest, ThePipeliningHeaderSetsTheLimit)
{
    struct Row {
        const char* headers;
        int limit;
    };
    // The name matches whatever its letter case and spaces before the number are skipped, so the
    // second row gives 7. Zero, a negative number, a missing colon, a line without its line end
    // and a missing header all give 1.
    const Row rows[] = {
        {"X-RTMPT-Max-Pipelined-Requests: 4\r\n", 4},
        {"Server: x\r\nx-rtmpt-max-pipelined-requests:   7\r\nVia: y\r\n", 7},
        {"X-RTMPT-Max-Pipelined-Requests: 0\r\n", 1},
        {"X-RTMPT-Max-Pipelined-Requests: -3\r\n", 1},
        {"X-RTMPT-Max-Pipelined-Requests 4\r\n", 1},
        {"X-RTMPT-Max-Pipelined-Requests: 4", 1},
        {"Server: x\r\n", 1},
        {"", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.headers);
        openSession([](const Post&) { return ok("\x01"); }, row.headers);
        EXPECT_EQ(session->pipeliningLimit(), row.limit);
        session->close();
        EXPECT_EQ(session->pipeliningLimit(), 1) << "close sets the limit back";
    }
}

TEST_F(RtmptSessionTest, RequestsCarryTheSessionIdAndASequence)
{
    openSession([](const Post& post) {
        return ok(post.path.rfind("/send", 0) == 0 ? "\x01" + post.body : std::string("\x01"));
    });
    EXPECT_EQ(session->send("abc", 3), 3);
    // A queued response: no idle poll goes out.
    EXPECT_EQ(session->idle(), 0);
    EXPECT_EQ(readBytes(3), "abc");
    // The response's end is read on the next pass, which then waits; an
    // interrupt ends it.
    session->interruptRead();
    // The interrupt came before this read began and still ends it. The spent response has left the
    // queue as well, which is why the next idle call goes out.
    EXPECT_EQ(session->read(nullptr, 0), -1);
    EXPECT_EQ(session->queuedResponses(), 0);
    EXPECT_EQ(session->idle(), 1);
    session->close();
    EXPECT_FALSE(session->hasSession());
    // Five posts: ident, open, then send 0, idle 1 and close 2. One counter runs through all three
    // kinds of request, and the idle call that returned 0 used no number.
    const std::vector<Post> posts = server->posts();
    ASSERT_EQ(posts.size(), 5u);
    EXPECT_EQ(posts[2].path, "/send/sid/0");
    EXPECT_EQ(posts[2].body, "abc");
    EXPECT_EQ(posts[3].path, "/idle/sid/1");
    EXPECT_EQ(posts[3].body, std::string(1, '\0'));
    EXPECT_EQ(posts[4].path, "/close/sid/2");
    EXPECT_EQ(posts[4].body, std::string(1, '\0'));
    // Without a session nothing is asked.
    EXPECT_EQ(session->send("x", 1), -1);
    // Without a session a send fails with -1 while this zero-length read gives 0.
    EXPECT_EQ(session->read(nullptr, 0), 0);
    EXPECT_EQ(server->posts().size(), 5u);
}

TEST_F(RtmptSessionTest, ThePollingByteSetsTheIntervalAndBadOnesFail)
{
    struct Row {
        std::string body;
        int result;
        uint32_t interval;
    };
    // For an odd byte the interval is the byte shifted right by one, times 32 ms: 0x05 gives 2 *
    // 32 = 64 and 0x21 gives 16 * 32 = 512. Even bytes, zero among them, and an empty body fail
    // the read. The literals are split after the escape because the d and a of "data" are hex
    // digits and would join it; the zero byte needs the explicit length.
    const std::vector<Row> rows = {
        {"\x01" "data", 4, 0},  {"\x03" "data", 4, 32},   {"\x05" "data", 4, 64},
        {"\x09" "data", 4, 128}, {"\x11" "data", 4, 256}, {"\x21" "data", 4, 512},
        {"\xFF" "data", 4, 127 * 32}, {"\x02" "data", -1, 0}, {std::string("\0data", 5), -1, 0},
        {"", -1, 0},
    };
    for (const Row& row : rows) {
        // The cast through uint8_t shows 0xFF as 255; a signed char would show it as -1, the mark
        // for an empty body.
        SCOPED_TRACE(static_cast<int>(row.body.empty() ? -1 : static_cast<uint8_t>(row.body[0])));
        openSession([&row](const Post&) { return ok(row.body); });
        ASSERT_EQ(session->send("x", 1), 1);
        char buffer[16];
        EXPECT_EQ(session->read(buffer, sizeof buffer), row.result);
        if (row.result > 0) {
            EXPECT_EQ(std::string(buffer, 4), "data");
            EXPECT_EQ(session->pollingInterval(), row.interval);
        }
        session->close();
    }
}

TEST_F(RtmptSessionTest, AnEmptyQueueAsksForAnIdlePollOnceTheIntervalHasPassed)
{
    // The interval is measured on this clock, which stands still until the test advances it. The
    // sleeps below take real time and give the reader a chance to act too early.
    ScopedManualClock clock(1'000'000'000ull);
    // 1 means an interval of 0, and 33 means 16 * 32 = 512 ms.
    for (uint8_t polling : {uint8_t{1}, uint8_t{33}}) {
        SCOPED_TRACE(static_cast<int>(polling));
        openSession([polling](const Post&) { return ok(std::string(1, static_cast<char>(polling)) + "r"); });
        ASSERT_EQ(session->send("x", 1), 1);
        char buffer[4];
        ASSERT_EQ(session->read(buffer, sizeof buffer), 1);
        // Taken before the reader starts, so that a signal it gives at once still counts. The
        // reader asks for an idle poll through this signal.
        const int signalsBefore = io->sendSignals();
        auto reader = std::async(std::launch::async, [&] { return session->read(buffer, sizeof buffer); });
        if (polling == 1) {
            // Interval 0: the reader asks as soon as it finds nothing queued.
            EXPECT_TRUE(eventually([&] { return io->sendSignals() > signalsBefore; }));
        } else {
            // 512 ms on a clock that stands still: it has not passed yet, so
            // however long the reader waits it asks for nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(io->sendSignals(), signalsBefore);
            clock.advanceMilliseconds(511);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            EXPECT_EQ(io->sendSignals(), signalsBefore);
            // 511 ms was one short; this makes it 512, and reaching the interval exactly is
            // enough.
            clock.advanceMilliseconds(1);
            EXPECT_TRUE(eventually([&] { return io->sendSignals() > signalsBefore; }));
        }
        // The reader would otherwise wait on, and the future's destructor would wait for it.
        session->interruptRead();
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(reader.get(), -1);
        session->close();
    }
}

TEST_F(RtmptSessionTest, AnInterruptEndsAReadWaitingForASilentServer)
{
    std::atomic<bool> hold{true};
    openSession([&hold](const Post&) { return Answer{true, "\x01" "late", {}, hold.load()}; });
    ASSERT_EQ(session->send("x", 1), 1);
    char buffer[8];
    auto reader = std::async(std::launch::async, [&] { return session->read(buffer, sizeof buffer); });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    session->interruptRead();
    const bool ended = reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // If the interrupt did not end the read, the held answer is let go so that get() below returns
    // and the test fails instead of hanging.
    if (!ended)
        server->release();
    EXPECT_TRUE(ended) << "the read waited for the server";
    EXPECT_EQ(reader.get(), -1);
    // The interrupt is used up: the next response reads normally.
    hold = false;
    ASSERT_EQ(session->send("y", 1), 1);
    EXPECT_EQ(readBytes(4), "late");
}

TEST_F(RtmptSessionTest, ResponsesArriveInRequestOrderUnderThePipeliningLimit)
{
    for (int limit : {1, 4}) {
        SCOPED_TRACE(limit);
        // Seeded with the limit, so a pass draws the same series of pauses in every run. The
        // generator must not be used by two threads at once, hence the lock.
        std::mt19937 random(limit);
        std::mutex randomLock;
        openSession(
            [&](const Post& post) {
                // The server answers after a random short while.
                int pause;
                {
                    std::lock_guard<std::mutex> guard(randomLock);
                    pause = static_cast<int>(random() % 3);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                return ok("\x01" + post.body + ";");
            },
            "X-RTMPT-Max-Pipelined-Requests: " + std::to_string(limit) + "\r\n");
        ASSERT_EQ(session->pipeliningLimit(), limit);
        constexpr int kSends = 40;
        std::string expected;
        for (int k = 0; k < kSends; ++k)
            expected += std::to_string(k) + ";";
        // Sending needs its own thread: once more responses than the limit are queued, send blocks
        // until a reader takes one, so forty sends before the first read would not finish.
        std::thread sender([&] {
            for (int k = 0; k < kSends; ++k) {
                const std::string body = std::to_string(k);
                session->send(body.data(), static_cast<int>(body.size()));
            }
        });
        EXPECT_EQ(readBytes(expected.size()), expected);
        sender.join();
        // queuedAtPost is the queue length when a request started. The limit itself is allowed:
        // with limit 1 a request may start beside one queued response, with limit 4 beside four.
        int most = 0;
        for (const Post& post : server->posts()) {
            if (post.path.rfind("/send", 0) == 0)
                most = std::max(most, post.queuedAtPost);
        }
        EXPECT_LE(most, limit) << "a request started while more responses than the limit were queued";
        // The answer function refers to random and randomLock, which end with this pass, so the
        // session is closed first.
        session->close();
    }
}

TEST_F(RtmptSessionTest, ARequestWaitsWhileTwoResponsesAreQueuedWithLimitOne)
{
    openSession([](const Post& post) { return ok("\x01" + post.body); });
    // With no header the limit is 1. The first send finds an empty queue and the second finds one
    // response, which is not above the limit, so both go out and leave two.
    ASSERT_EQ(session->send("a", 1), 1);
    ASSERT_EQ(session->send("b", 1), 1);
    ASSERT_EQ(session->queuedResponses(), 2);
    auto third = std::async(std::launch::async, [&] { return session->send("c", 1); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(server->posts().size(), 4u) << "the third request has not gone out";
    // The reader takes one response: one is left, and the request goes.
    char buffer[4];
    ASSERT_EQ(session->read(buffer, sizeof buffer), 1);
    ASSERT_EQ(third.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(third.get(), 1);
    EXPECT_EQ(readBytes(2), "bc");
}

TEST_F(RtmptSessionTest, QueuedResponsesAreReadWithoutPausesBetweenThem)
{
    // Fifty answered requests waiting: the reader pauses only when it finds
    // nothing to read, not after each polling byte or at each response's end
    // (two pauses of 20 ms a response would take two seconds here).
    openSession([](const Post& post) { return ok("\x05" + post.body); }, "X-RTMPT-Max-Pipelined-Requests: 64\r\n");
    std::string expected;
    // The limit of 64 is above fifty, so these sends finish on this thread although nobody is
    // reading yet.
    for (int k = 0; k < 50; ++k) {
        const std::string body = "<" + std::to_string(k) + ">";
        ASSERT_EQ(session->send(body.data(), static_cast<int>(body.size())), static_cast<int>(body.size()));
        expected += body;
    }
    // The polling byte 5 means 64 ms; waiting that long after each response would take 3.2
    // seconds, well over the bound below.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readBytes(expected.size()), expected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(RtmptSessionTest, AReaderWithNothingQueuedEndsOnceItsTransportHasClosed)
{
    // A failed send closes the transport and ends its send loop: no idle
    // poll will ever be sent, so a reader that waited on would never end.
    openSession([](const Post&) { return ok("\x01" "last"); });
    ASSERT_EQ(session->send("x", 1), 1);
    // The response to x is already queued at this point, so the test can check that it outlives
    // the transport and that the read after it ends.
    io->close(true);
    ASSERT_TRUE(io->closed());
    EXPECT_EQ(readBytes(4), "last") << "what was queued is still read";
    char buffer[8];
    auto reader = std::async(std::launch::async, [&] { return session->read(buffer, sizeof buffer); });
    // The outcome is stored first, so that a reader that hangs can be interrupted and get() still
    // returns.
    const bool ended = reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended)
        session->interruptRead();
    EXPECT_TRUE(ended);
    EXPECT_EQ(reader.get(), -1);
}

TEST_F(RtmptSessionTest, HostileResponsesEndWithinTheirBound)
{
    std::mt19937 random(1830);
    const auto start = std::chrono::steady_clock::now();
    // A megabyte body arrives whole.
    std::string big(1 << 20, '\0');
    for (char& c : big)
        c = static_cast<char>(random());
    openSession([&big](const Post&) { return ok("\x01" + big); });
    ASSERT_EQ(session->send("x", 1), 1);
    // A read takes at most 4096 bytes, so the megabyte comes in at least 256 pieces that must join
    // without a gap.
    EXPECT_EQ(readBytes(big.size()), big);
    session->close();
    // Random polling bytes and bodies: an odd byte gives the body back, an
    // even one fails the read.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        std::string body(random() % 300, '\0');
        for (char& c : body)
            c = static_cast<char>(random());
        const uint8_t polling = static_cast<uint8_t>(random());
        openSession([&](const Post&) { return ok(std::string(1, static_cast<char>(polling)) + body); });
        ASSERT_EQ(session->send("x", 1), 1);
        // The rule of the polling table again: 33 is odd and gives 16 * 32 = 512, while 34 is even
        // and fails whatever bytes follow it.
        if (polling & 1) {
            EXPECT_EQ(readBytes(body.size()), body);
            EXPECT_EQ(session->pollingInterval(), (polling >> 1) * 32u);
        } else {
            char buffer[8];
            EXPECT_EQ(session->read(buffer, sizeof buffer), -1);
        }
        session->close();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace rtmptsessiontest
