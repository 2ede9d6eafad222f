// RTMP tunnelled in HTTP: an RTMPT session's sends of 8192-byte buffers
// through a loopback gateway (each a POST, its answer read by the session's
// reader on a thread of its own), over the tests' HTTP adapter, over the
// shell's HTTP connection (CTHTTPConnection's blocking post and reads) and
// over the library's own HTTP client (what the player answers by default),
// beside the same bodies posted with curl's easy interface to the same
// gateway, one handle reused. The gateway relays every body to a server that
// drains it and answers at once.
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
#include "net/rtmp/RtmptHttpClient.h"
#include "net/rtmp/RtmptSession.h"
#include "player/foundation/platform/WKMessage.h"
#include "shell/ios/platform/CTHTTPConnection.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/RtmptGateway.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace {

constexpr int kBodyBytes = 8192;
constexpr int kPostsPerIteration = 16;

// A server on loopback that drains the connections it takes, one after
// another (each session of the gateway relays over a connection of its own).
struct DrainServer {
    DrainServer()
    {
        listener = listenOnLoopback(false, 4, &port);
        thread = std::thread([this] {
            while (!stop) {
                pollfd wait{listener, POLLIN, 0};
                if (::poll(&wait, 1, 50) != 1)
                    continue;
                const int fd = ::accept(listener, nullptr, nullptr);
                char buffer[65536];
                while (!stop && fd >= 0) {
                    pollfd ready{fd, POLLIN, 0};
                    if (::poll(&ready, 1, 50) != 1)
                        continue;
                    if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                        break;
                }
                if (fd >= 0)
                    ::close(fd);
            }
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
    }
    DrainServer server;
    // The session keeps at most 8 answers unread, so its connections stay
    // within the gateway's accept queue (16): a connect past a full queue
    // waits a second for the SYN to go again, which the wall time then
    // measured instead of the exchanges.
    RtmptGateway gateway{server.port, 8, 0};
    Krgc::GC* gc = nullptr;
    TestClassicPlayer* classic = nullptr;
    FakeRtmpPlayer* rtmp = nullptr;
};

Rig& rig()
{
    static Rig* shared = new Rig;
    return *shared;
}

// An exchange over the shell's HTTP connection: one blocking post, then
// blocking reads (a close waits for the read it does not interrupt: the
// gateway always answers here).
class ShellRtmptRequest final : public RtmptHttpRequest {
public:
    bool post(const char* host, const char* path, int port, const void* body, int length, bool secure,
              const char* contentType) override
    {
        m_closed = false;
        return m_connection.postAndOpen(host, path, port, body, length, secure, contentType);
    }
    int read(void* buffer, int size) override { return m_closed ? -1 : m_connection.read(buffer, size); }
    const char* responseHeaderText() override { return m_connection.responseHeaders().c_str(); }
    void close() override { m_closed = true; }

private:
    CTHTTPConnection m_connection;
    std::atomic<bool> m_closed{false};
};

// Each run a session of its own (a closed session is not opened again).
void sessionSends(benchmark::State& state)
{
    Rig& r = rig();
    auto* connection = new NetConnection(r.rtmp);
    RtmptSession* session = connection->io->rtmptSession();
    if (!session->open("127.0.0.1", r.gateway.port(), false)) {
        state.SkipWithError("the session did not open");
        delete connection;
        return;
    }
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        char buffer[4096];
        while (reading && session->read(buffer, sizeof buffer) >= 0) {
        }
    });
    const std::vector<char> body(kBodyBytes, 'r');
    for (auto _ : state) {
        for (int k = 0; k < kPostsPerIteration; ++k)
            benchmark::DoNotOptimize(session->send(body.data(), kBodyBytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPostsPerIteration * kBodyBytes);
    reading = false;
    session->interruptRead();
    reader.join();
    session->close();
    delete connection;
    r.rtmp->reapClosing();
}

void BM_OursRtmptSend(benchmark::State& state)
{
    rig().rtmp->rtmptRequestMaker = nullptr;
    sessionSends(state);
}

void BM_ShellHttpRtmptSend(benchmark::State& state)
{
    rig().rtmp->rtmptRequestMaker = [] { return std::make_unique<ShellRtmptRequest>(); };
    sessionSends(state);
    rig().rtmp->rtmptRequestMaker = nullptr;
}

void BM_ClientRtmptSend(benchmark::State& state)
{
    rig().rtmp->rtmptRequestMaker = [] { return std::make_unique<RtmptHttpClient>(); };
    sessionSends(state);
    rig().rtmp->rtmptRequestMaker = nullptr;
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
BENCHMARK(BM_ShellHttpRtmptSend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientRtmptSend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlEasyPost)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
