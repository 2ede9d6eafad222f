// RTMP tunnelled in HTTP: an RTMPT session's sends of 8192-byte buffers
// through a loopback gateway (each a POST, its answer read by the session's
// reader on a thread of its own) beside the same bodies posted with curl's
// easy interface to the same gateway, one handle reused. The gateway relays
// every body to a server that drains it and answers at once.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/BenchCollector.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmptSession.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/RtmptGateway.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace {

constexpr int kBodyBytes = 8192;
constexpr int kPostsPerIteration = 16;

// A server on loopback that takes one connection and drains it.
struct DrainServer {
    DrainServer()
    {
        listener = listenOnLoopback(false, 4, &port);
        thread = std::thread([this] {
            pollfd wait{listener, POLLIN, 0};
            while (!stop && ::poll(&wait, 1, 50) != 1) {
            }
            if (stop)
                return;
            const int fd = ::accept(listener, nullptr, nullptr);
            char buffer[65536];
            while (!stop) {
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, 50) != 1)
                    continue;
                if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
            ::close(fd);
        });
    }
    ~DrainServer()
    {
        stop = true;
        thread.join();
        ::close(listener);
    }
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
};

struct Rig {
    Rig()
    {
        gc = benchsupport::newUnlimitedCollector();
        classic = new TestClassicPlayer(gc);
        rtmp = new FakeRtmpPlayer(*classic, gc);
        rtmp->httpRequests = true;
        connection = new NetConnection(rtmp);
        session = connection->io->rtmptSession();
    }
    DrainServer server;
    RtmptGateway gateway{server.port, 64, 0};
    Krgc::GC* gc = nullptr;
    TestClassicPlayer* classic = nullptr;
    FakeRtmpPlayer* rtmp = nullptr;
    NetConnection* connection = nullptr;
    RtmptSession* session = nullptr;
};

Rig& rig()
{
    static Rig* shared = new Rig;
    return *shared;
}

void BM_OursRtmptSend(benchmark::State& state)
{
    Rig& r = rig();
    if (!r.session->open("127.0.0.1", r.gateway.port(), false)) {
        state.SkipWithError("the session did not open");
        return;
    }
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        char buffer[4096];
        while (reading && r.session->read(buffer, sizeof buffer) >= 0) {
        }
    });
    const std::vector<char> body(kBodyBytes, 'r');
    for (auto _ : state) {
        for (int k = 0; k < kPostsPerIteration; ++k)
            benchmark::DoNotOptimize(r.session->send(body.data(), kBodyBytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPostsPerIteration * kBodyBytes);
    reading = false;
    r.session->interruptRead();
    reader.join();
    r.session->close();
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void BM_CurlEasyPost(benchmark::State& state)
{
    Rig& r = rig();
    CURL* easy = curl_easy_init();
    const std::vector<char> body(kBodyBytes, 'c');
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-kcs");
    // As the session's HTTP layer: no "Expect: 100-continue" wait.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    const std::string base = "http://127.0.0.1:" + std::to_string(r.gateway.port());
    curl_easy_setopt(easy, CURLOPT_URL, (base + "/open/1").c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 1L);
    curl_easy_perform(easy);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(kBodyBytes));
    int sequence = 0;
    for (auto _ : state) {
        for (int k = 0; k < kPostsPerIteration; ++k) {
            const std::string url = base + "/send/gw1/" + std::to_string(sequence++);
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            if (curl_easy_perform(easy) != CURLE_OK) {
                state.SkipWithError("a POST failed");
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPostsPerIteration * kBodyBytes);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

BENCHMARK(BM_OursRtmptSend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlEasyPost)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
