// Bytes echoed through the script Socket's connection machinery beside
// socat piping the same loopback echo server: ZINTH_BENCH_SOCKET_BYTES (1 GB
// when unset) written in 64 KiB pieces and read back whole. The socket's
// player is a minimal fake whose security decisions allow at once; its main
// thread runs the socket service pass on every turn, writing while less
// than 1 MiB is queued.
#include "platform/sockets/ScriptSocket.h"
#include "platform/sockets/XmlSocketPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

int64_t sizeFromEnvironment(const char* name, int64_t fallback)
{
    const char* text = std::getenv(name);
    const long long value = text ? std::atoll(text) : 0;
    return value > 0 ? value : fallback;
}

// An echo server for both sides: a thread per connection sends back what
// it receives and, at the client's end of stream, what is still to go
// before it closes (a half-closing peer such as socat gets every byte).
class EchoServer {
public:
    EchoServer()
    {
        m_listener = listenOnLoopback(false, 16, &m_port);
        std::thread([this] {
            for (;;) {
                const int fd = accept(m_listener, nullptr, nullptr);
                if (fd == -1)
                    return;
                std::thread([fd] {
                    std::vector<char> buffer(1 << 16);
                    for (;;) {
                        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
                        if (n <= 0)
                            break;
                        for (ssize_t sent = 0; sent < n;) {
                            const ssize_t m = send(fd, buffer.data() + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
                            if (m <= 0) {
                                close(fd);
                                return;
                            }
                            sent += m;
                        }
                    }
                    close(fd);
                }).detach();
            }
        }).detach();
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
};

class AllowingPlayer final : public XmlSocketPlayerServices {
public:
    AllowingPlayer(ClassicPlayer& classic, FakeSecurityPlayer& security) : classic(classic), security(security) {}
    ClassicPlayer& xmlSocketClassicPlayer() override { return classic; }
    SecurityPlayerServices& xmlSocketSecurity() override { return security; }
    SocketRecord*& socketRecordList() override { return records; }
    void evaluateXmlSocketSecurity(SecurityCallbackData* request) override
    {
        request->complete(SecurityCallbackData::kDecisionAllowed);
    }
    bool socketsDisabled() override { return false; }
    const std::vector<std::string>& socketHostsAllowed() override { return hosts; }
    bool classicScriptCallsOff() override { return false; }

    ClassicPlayer& classic;
    FakeSecurityPlayer& security;
    SocketRecord* records = nullptr;
    std::vector<std::string> hosts;
};

class CountingOwner final : public tolvane::SocketOwner {
public:
    using SocketOwner::SocketOwner;
    SecurityContext* socketSecurityContext() override { return nullptr; }
    void stopTimeoutTimer() override {}
    void dispatchConnect() override { connected = true; }
    void dispatchSocketData(uint32_t) override {}
    void dispatchClose() override { ended = true; }
    void dispatchIoError(const char*) override { ended = true; }
    void dispatchSecurityError(const char*, const char*) override { ended = true; }
    bool connected = false;
    bool ended = false;
};

struct World {
    World()
    {
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        classic = std::make_unique<TestClassicPlayer>(gc);
        security = std::make_unique<FakeSecurityPlayer>(gc, &messages);
        player = std::make_unique<AllowingPlayer>(*classic, *security);
    }

    ASyncManager messages;
    Krgc::GC* gc = nullptr;
    std::unique_ptr<TestClassicPlayer> classic;
    std::unique_ptr<FakeSecurityPlayer> security;
    std::unique_ptr<AllowingPlayer> player;
    EchoServer echo;
};

World& world()
{
    static World* instance = new World;
    return *instance;
}

constexpr size_t kPiece = 64 * 1024;
constexpr size_t kQueueLimit = 1024 * 1024;

void BM_ScriptSocketEcho(benchmark::State& state)
{
    World& w = world();
    const int64_t total = sizeFromEnvironment("ZINTH_BENCH_SOCKET_BYTES", int64_t{1} << 30);
    std::vector<uint8_t> piece(kPiece);
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<uint8_t>(i * 31);
    std::vector<uint8_t> sink(kPiece);
    for (auto _ : state) {
        CountingOwner owner(w.player.get());
        owner.doConnect("127.0.0.1", w.echo.port(), false, 0, "");
        while (!owner.connected && !owner.ended)
            PlatformSocket::serviceAll(w.messages);
        tolvane::Socket* socket = owner.requireSocket();
        if (!socket) {
            state.SkipWithError("no connection");
            break;
        }
        int64_t written = 0;
        int64_t read = 0;
        while (read < total && !owner.ended) {
            while (written < total && socket->impl()->queuedOutputBytes() < kQueueLimit) {
                const auto n = static_cast<uint32_t>(std::min<int64_t>(kPiece, total - written));
                socket->write(piece.data(), n);
                written += n;
            }
            PlatformSocket::serviceAll(w.messages);
            while (socket->available() > 0) {
                const uint32_t n = std::min<uint32_t>(socket->available(), kPiece);
                socket->read(sink.data(), n);
                read += n;
            }
        }
        benchmark::DoNotOptimize(sink.data());
        owner.internalClose();
        w.messages.deleteFinishedClients(nullptr);
        if (read != total)
            state.SkipWithError("short echo");
    }
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_ScriptSocketEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

// socat sends the same bytes from a file descriptor to the echo server and
// the echo to /dev/null.
void BM_SocatEcho(benchmark::State& state)
{
    World& w = world();
    const int64_t total = sizeFromEnvironment("ZINTH_BENCH_SOCKET_BYTES", int64_t{1} << 30);
    const std::string command = "head -c " + std::to_string(total)
                                + " /dev/zero | socat -b65536 -t 30 - TCP:127.0.0.1:" + std::to_string(w.echo.port())
                                + " | wc -c";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("popen failed");
            break;
        }
        long long echoed = 0;
        if (std::fscanf(pipe, "%lld", &echoed) != 1)
            echoed = -1;
        if (pclose(pipe) != 0 || echoed != total) {
            state.SkipWithError("socat is needed (apt install socat), or its echo was short");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_SocatEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
