// HTTP loads against a hostile loopback server, a bounded run of answers
// made from a fixed seed: random status lines, header floods (some above
// the header bound), chunked codings that lie about their sizes, lengths
// smaller and larger than the body, a gigabyte promised and one byte sent
// (closed, or held open until the idle time-out), a slow drip of a valid
// answer, and random bytes. Every load ends in exactly one of finishLoad and
// failLoad within its time-out, and the message manager deletes every
// stream. ZINTH_HTTP_FUZZ_ITERATIONS runs it longer.
#include "tests/platform/url/UrlStreamFixture.h"
#include "tests/support/net/ScriptedHttpServer.h"

#include <cstdlib>
#include <random>
#include <string>

namespace urltest {

namespace {

// The idle time-out of each load (API version 668 and later honour it).
constexpr double kIdleTimeoutMs = 300;
// How long one load may take before the test calls it hung.
constexpr int kLoadLimitMs = 10000;

std::string randomBytes(std::mt19937& random, size_t length, bool printable)
{
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(printable ? 0x20 + random() % 0x5F : random() % 256);
    return bytes;
}

std::string hex(size_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zx", value);
    return text;
}

// One hostile answer, and a name for the failure message.
ScriptedHttpServer::Answer hostileAnswer(std::mt19937& random, std::string& kind)
{
    ScriptedHttpServer::Answer answer;
    const std::string body = randomBytes(random, random() % 3000, false);
    switch (random() % 9) {
    case 0: {
        kind = "random status line";
        const char* versions[] = {"HTTP/1.1", "HTTP/1.0", "HTTP/9.9", "HTTP/", "http/1.1", ""};
        const std::string status = random() % 2 ? std::to_string(random() % 1000) : randomBytes(random, 5, true);
        answer.bytes = std::string(versions[random() % std::size(versions)]) + " " + status + " " +
                       randomBytes(random, random() % 40, random() % 2) + "\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
        break;
    }
    case 1: {
        kind = "header flood";
        std::string head = "HTTP/1.1 200 OK\r\n";
        const size_t lines = 100 + random() % 4000;
        for (size_t i = 0; i < lines; ++i)
            head += "X-F" + std::to_string(i) + ": " + randomBytes(random, random() % 60, true) + "\r\n";
        answer.bytes = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        break;
    }
    case 2: {
        kind = "chunked lies";
        std::string coded = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const int chunks = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < chunks; ++i) {
            const std::string piece = randomBytes(random, random() % 500, false);
            switch (random() % 4) {
            case 0: coded += hex(piece.size() + 1 + random() % 100000) + "\r\n" + piece + "\r\n"; break;
            case 1: coded += "zz" + hex(piece.size()) + "\r\n" + piece + "\r\n"; break;
            case 2: coded += "-" + hex(piece.size()) + "\r\n" + piece; break;
            default: coded += hex(piece.size()) + "\r\n" + piece + "\r\n"; break;
            }
        }
        if (random() % 2)
            coded += "0\r\n\r\n";
        answer.bytes = coded;
        break;
    }
    case 3:
        kind = "length smaller than the body";
        answer.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() / 2) + "\r\n\r\n" + body;
        break;
    case 4:
        kind = "length larger than the body";
        answer.bytes =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 1 + random() % 5000) + "\r\n\r\n" + body;
        break;
    case 5:
        kind = "a gigabyte promised, one byte sent";
        answer.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\nx";
        // Now and then the server keeps the connection: the idle time-out
        // ends the load.
        answer.holdOpen = random() % 8 == 0;
        break;
    case 6:
        kind = "slow drip";
        answer.bytes = ScriptedHttpServer::response(200, {"Content-Type: text/plain"}, body.substr(0, 300));
        answer.dripBytes = 1 + random() % 40;
        answer.dripPauseMs = 1;
        break;
    case 7:
        kind = "random bytes";
        answer.bytes = randomBytes(random, 1 + random() % 2000, false);
        break;
    default:
        kind = "a valid answer";
        answer.bytes = ScriptedHttpServer::response(200, {}, body);
        break;
    }
    return answer;
}

}  // namespace

class HostileServerFuzzTest : public UrlStreamFixture {
protected:
    void SetUp() override
    {
        UrlStreamFixture::SetUp();
        hub.setURLStreamHooks(URLStream::hooks());
        player->apiVersion = 668;
    }
};

TEST_F(HostileServerFuzzTest, EveryLoadEndsOnceWithinItsTimeOut)
{
    long iterations = 60;
    if (const char* env = std::getenv("ZINTH_HTTP_FUZZ_ITERATIONS"))
        iterations = std::max(1L, std::atol(env));
    ScriptedHttpServer server;
    ASSERT_TRUE(server.isListening());
    std::mt19937 random(0x160F);
    int completed = 0;
    int failed = 0;
    for (long i = 0; i < iterations; ++i) {
        std::string kind;
        server.push(hostileAnswer(random, kind));
        SCOPED_TRACE("iteration " + std::to_string(i) + ": " + kind);
        URLStream::OpenRequest request;
        request.idleTimeout = kIdleTimeoutMs;
        TestStream* stream = newStream(server.url("/hostile"), request);
        const int id = stream->clientId();
        stream->startTransfer();
        ASSERT_TRUE(driveToEnd(stream, kLoadLimitMs)) << "the load hung";
        // Nothing more arrives for it afterwards.
        for (int turn = 0; turn < 3; ++turn) {
            host::RunLoop::main().runOneTurn(host::kNanosecondsPerMillisecond);
            pump();
        }
        const std::vector<std::string> log = player->log(id);
        const long ends = std::count(log.begin(), log.end(), "complete") + std::count(log.begin(), log.end(), "failed");
        ASSERT_EQ(ends, 1);
        ASSERT_TRUE(log.back() == "complete" || log.back() == "failed") << log.back();
        (log.back() == "complete" ? completed : failed)++;
        reap();
        EXPECT_FALSE(listed(id)) << "the manager deleted the stream";
    }
    // The run met both endings (the valid answers complete, the lies fail).
    if (iterations >= 20) {
        EXPECT_GT(completed, 0);
        EXPECT_GT(failed, 0);
    }
}

}  // namespace urltest
