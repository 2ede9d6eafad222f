// Bytes echoed through the script Socket's connection machinery beside
// socat piping the same loopback echo server: ZINTH_BENCH_SOCKET_BYTES (1 GB
// when unset) written in 64 KiB pieces and read back whole. The socket's
// player is a minimal fake whose security decisions allow at once; its main
// thread runs the socket service pass on every turn, writing while less
// than 1 MiB is queued.
#include "bench/platform/SocketEchoPeers.h"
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

// Holds references, so the classic and security players must outlive it; World declares it after
// both, which would destroy it first.
class AllowingPlayer final : public XmlSocketPlayerServices {
public:
    AllowingPlayer(ClassicPlayer& classic, FakeSecurityPlayer& security) : classic(classic), security(security) {}
    ClassicPlayer& xmlSocketClassicPlayer() override { return classic; }
    SecurityPlayerServices& xmlSocketSecurity() override { return security; }
    SocketRecord*& socketRecordList() override { return records; }
    void evaluateXmlSocketSecurity(SecurityCallbackData* request) override
    {
        // Answers before the call returns, so no later event has to deliver the decision.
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

// Despite the name it counts nothing: it turns the socket's callbacks into two flags for the
// polling loops of BM_ScriptSocketEcho. A close and both kinds of error set ended; data events are
// dropped because the loop asks available() itself.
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

// The constructor body builds from the bottom up: the collector needs the heap, the classic and
// security players need the collector, and AllowingPlayer needs those two. messages and echo are
// members built before the body runs, so &messages is valid there.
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
    socketbench::EchoServer echo;
};

World& world()
{
    // Never deleted, so the heap is set up once and both benchmarks use the same echo server.
    static World* instance = new World;
    return *instance;
}


void BM_ScriptSocketEcho(benchmark::State& state)
{
    World& w = world();
    const int64_t total = socketbench::echoBytes();
    std::vector<uint8_t> piece(socketbench::kPiece);
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<uint8_t>(i * 31);
    std::vector<uint8_t> sink(socketbench::kPiece);
    for (auto _ : state) {
        // A new owner each time starts with both flags clear; connecting is part of the measured
        // time.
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
        // Testing ended stops the loop if the connection dies. The drain below still runs in the
        // turn that sets it, so bytes that came in with the close are counted.
        while (read < total && !owner.ended) {
            // Without the limit the whole total would be queued before the first service pass of
            // this loop.
            while (written < total && socket->impl()->queuedOutputBytes() < socketbench::kQueueLimit) {
                const auto n = static_cast<uint32_t>(std::min<int64_t>(socketbench::kPiece, total - written));
                socket->write(piece.data(), n);
                written += n;
            }
            PlatformSocket::serviceAll(w.messages);
            while (socket->available() > 0) {
                // Caps the read at the size of sink: with 64 KiB pieces, 150000 available bytes
                // are taken as 65536, 65536 and 18928.
                const uint32_t n = std::min<uint32_t>(socket->available(), socketbench::kPiece);
                socket->read(sink.data(), n);
                read += n;
            }
        }
        benchmark::DoNotOptimize(sink.data());
        owner.internalClose();
        // messages outlives the iteration, so finished clients are cleared here instead of staying
        // on for the next connection.
        w.messages.deleteFinishedClients(nullptr);
        if (read != total)
            state.SkipWithError("short echo");
    }
    // Each echoed byte is counted once, though it crosses the loopback both ways.
    state.SetBytesProcessed(state.iterations() * total);
}
// Wall time, so that waiting for the echo server counts.
BENCHMARK(BM_ScriptSocketEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

// socat sends the same bytes from a file descriptor to the echo server and
// the echo to /dev/null.
void BM_SocatEcho(benchmark::State& state)
{
    socketbench::runSocat(state, world().echo.port());
}
BENCHMARK(BM_SocatEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
