// HTTP loads against a hostile loopback server, a bounded run of answers
// made from a fixed seed: random status lines, header floods (some above
// the header bound), chunked codings that lie about their sizes, lengths
// smaller and larger than the body, a gigabyte promised and one byte sent
// (closed, or held open until the idle time-out), a slow drip of a valid
// answer, and random bytes. Every load ends in exactly one of finishLoad and
// failLoad within its time-out, and the message manager deletes every
// stream. ZINTH_HTTP_FUZZ_ITERATIONS runs it longer.
#include "tests/platform/url/UrlStreamFixture.h"
#include "tests/support/net/HostileHttpAnswers.h"
#include "tests/support/net/ScriptedHttpServer.h"

#include <cstdlib>
#include <random>
#include <string>

namespace urltest {

using testsupport::hostileAnswer;

namespace {

// The idle time-out of each load (API version 668 and later honour it).
constexpr double kIdleTimeoutMs = 300;
// How long one load may take before the test calls it hung.
constexpr int kLoadLimitMs = 10000;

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
