// XMLSocket framing on a headless player, 64 MB of 1,000-byte messages,
// each ended by a zero byte, arriving in 1,500-byte blocks, every block cut
// by the compiled scanAndSendEvent into "data" events. Two rows:
// - in memory: the blocks are handed to the connected socket's platform
//   receive path one by one, as a platform read of 1,500 bytes hands them
//   ("socketData", then the scan), with no kernel in between;
// - over loopback: a server in the benchmark's process sends the blocks and
//   closes; the player's socket service passes run until it has closed (the
//   transfer itself included).
// - the same in memory with a "data" listener, a native function that
//   counts the events and the characters of their data;
// - over loopback with the passes waiting for the socket to be readable (as
//   a run loop would) instead of one pass after another: the main thread's
//   CPU is then the work of the passes, not the spinning while the sender
//   is slower.
// The player's root movie is an empty one of version 10, as the content of
// a script XMLSocket is (an older movie's sockets receive 1 KiB at a time).
// The peer, in the same run, is a node script that splits the same stream,
// in the same 1,500-byte blocks, at zero bytes with Buffer.indexOf and
// decodes each message (no network); its milliseconds of the best of 5
// rounds appear as the counters "node_ms" (wall time) and "node_cpu_ms" (the
// process's CPU time) (left out, with a note, when node is missing).
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"

#include "api/net/SocketObject.h"
#include "api/net/XMLSocketObject.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "player/security/PolicyFileManager.h"
#include "library/api/events/TextEventClass.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/SocketPolicyResponder.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "platform/sockets/ScriptSocket.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tolvane;

constexpr size_t kStreamBytes = size_t{64} << 20;
constexpr size_t kMessageBytes = 1000;
constexpr size_t kBlockBytes = 1500;
constexpr const char* kProgram = "bench_api_xmlsocket";

std::string benchStream()
{
    std::string stream;
    stream.reserve(kStreamBytes);
    while (stream.size() < kStreamBytes) {
        stream.append(kMessageBytes - 1, static_cast<char>('a' + stream.size() / kMessageBytes % 26));
        stream.push_back('\0');
    }
    return stream;
}

constexpr const char* kNodeScript = R"js(
const fs = require("fs");
const stream = fs.readFileSync(process.argv[2]);
const block = Number(process.argv[3]);
let best = Infinity, bestCpu = Infinity, messages = 0;
for (let r = 0; r < 5; r++) {
  const c0 = process.cpuUsage();
  const t0 = process.hrtime.bigint();
  let kept = [], count = 0;
  for (let at = 0; at < stream.length; at += block) {
    const piece = stream.subarray(at, Math.min(at + block, stream.length));
    let start = 0, zero;
    while ((zero = piece.indexOf(0, start)) !== -1) {
      const text = (kept.length ? Buffer.concat([...kept, piece.subarray(start, zero)]) : piece.subarray(start, zero)).toString("utf8");
      kept = [];
      count += text.length >= 0 ? 1 : 0;
      start = zero + 1;
    }
    if (start < piece.length) kept.push(piece.subarray(start));
  }
  best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e6);
  const cpu = process.cpuUsage(c0);
  bestCpu = Math.min(bestCpu, (cpu.user + cpu.system) / 1e3);
  messages = count;
}
console.log(best, messages, bestCpu);
)js";

struct Held : benchfiles::HeldFiles {
    XMLSocketObject* socket = nullptr;
    TestListener* listener = nullptr;
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime(kProgram, true), stream(benchStream())
    {
        player->policyFileManager().setMasterSocketPort(policy.port());
        swftest::SwfMovieBuilder movie;
        movie.version(10).add(swftest::showFrame()).add(swftest::end());
        const std::vector<uint8_t> file = movie.bytes();
        if (!coreplayer_test::loadRootMovie(player, file) || player->currentVersion() != 10)
            benchfiles::fail(kProgram, "no version 10 root movie");
    }
    XMLSocketObject* connectedSocket(int port)
    {
        XMLSocketObject* socket = nullptr;
        run([&] {
            socket = static_cast<XMLSocketObject*>(held.toplevel->constructWithSignature(
                held.toplevel->getClassByNameInToplevel(core->newStringFromUtf8CString("zinth.net.XMLSocket")), ""));
            held.socket = socket;
            held.toplevel->callMethodWithSignature(socket, "connect", "si", "127.0.0.1", port);
        });
        return socket;
    }
    void pumpOnce()
    {
        PlatformSocket::serviceAll(*player->asyncManager());
        player->policyFileManager().service();
        player->asyncManager()->deleteFinishedClients(nullptr);
    }

    SocketPolicyResponder policy{SocketPolicyResponder::Mode::kAnswer,
                                 SocketPolicyResponder::policyAnswer(
                                     "<cross-domain-policy><allow-access-from domain='*' to-ports='*'/>"
                                     "</cross-domain-policy>")};
    const std::string stream;
};

Runtime& runtime()
{
    static Runtime* r = new Runtime;
    return *r;
}

// A loopback server for one connection, served by the body on its own
// thread; the connection is closed when the body returns.
struct OneConnectionServer {
    explicit OneConnectionServer(std::function<void(int peer)> body)
    {
        listener = listenOnLoopback(false, 1, &port);
        thread = std::thread([this, body = std::move(body)] {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer == -1)
                return;
            body(peer);
            ::close(peer);
        });
    }
    ~OneConnectionServer()
    {
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
    int listener = -1;
    int port = 0;
    std::thread thread;
};

// Sends the stream in blocks.
void sendInBlocks(int peer, const std::string& stream)
{
    for (size_t at = 0; at < stream.size(); at += kBlockBytes) {
        const size_t n = std::min(kBlockBytes, stream.size() - at);
        if (::send(peer, stream.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
            return;
    }
}

// Sends nothing and holds the connection until the client ends it.
void holdUntilClosed(int peer)
{
    char sink[256];
    while (::recv(peer, sink, sizeof sink, 0) > 0) {
    }
}

// The node peer's best time and message count, run once.
struct NodeFigures {
    NodeFigures()
    {
        double numbers[3] = {};
        present = benchpeer::takeNumbers(
            benchpeer::runNodeScript(kNodeScript, "", {std::to_string(kBlockBytes)}, {runtime().stream}), numbers, 3);
        if (!present)
            benchpeer::reportNodeMissing();
        ms = numbers[0];
        messages = numbers[1];
        cpuMs = numbers[2];
    }
    bool present = false;
    double ms = 0;
    double messages = 0;
    // The process's CPU time of the best round.
    double cpuMs = 0;
};

void addPeerCounters(benchmark::State& state)
{
    static const NodeFigures figures;
    state.counters["bytes"] = static_cast<double>(runtime().stream.size());
    if (figures.present) {
        state.counters["node_ms"] = figures.ms;
        state.counters["node_messages"] = figures.messages;
        state.counters["node_cpu_ms"] = figures.cpuMs;
    }
}

// Runs the service passes until done answers true or a minute has passed;
// before each pass, waitForReadable waits up to 10 ms for the socket's
// descriptor (when it has one) to become readable.
template <class Done>
bool pumpUntil(Runtime& r, const Done& done, SocketObject* waitForReadable = nullptr)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool reached = false;
    r.run([&] {
        while (!reached && std::chrono::steady_clock::now() < limit) {
            Socket* stream = waitForReadable ? waitForReadable->requireSocket() : nullptr;
            PlatformSocketImpl* platform = stream ? stream->impl() : nullptr;
            if (platform && platform->state() == NetSocket::kStateConnected) {
                pollfd readable{platform->stream().descriptor(), POLLIN, 0};
                ::poll(&readable, 1, 10);
            }
            r.pumpOnce();
            reached = done();
        }
    });
    return reached;
}

// The "data" events counted by the bench's listener, and their characters.
struct Heard {
    uint64_t events = 0;
    uint64_t characters = 0;
};
Heard& heard()
{
    static Heard counts;
    return counts;
}

// Whether the socket's last message was cut whole and nothing is left.
bool nothingLeft(XMLSocketObject* socket)
{
    return socket->xmlSlots._bytesInPacket == 0 && socket->xmlSlots._rcvBuffer->byteArray().length() == 0;
}

// The main thread's minor page faults so far.
double pageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// The stream handed to a connected socket's platform receive path in
// blocks, in memory; with listened, a "data" listener counts what it hears.
void frameInMemory(benchmark::State& state, bool listened)
{
    Runtime& r = runtime();
    static TestListener::Behaviour count = [](EventObject* event) {
        auto* data = dynamic_cast<TextEventObject*>(event);
        String* text = data ? data->slots.m_text : nullptr;
        ++heard().events;
        heard().characters += text ? static_cast<uint64_t>(text->length()) : 0;
    };
    if (listened && !r.held.listener)
        r.held.listener = TestListener::make(r.held.toplevel, &count);
    const Heard before = heard();
    uint64_t expected = 0;
    bool whole = true;
    double faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OneConnectionServer server(holdUntilClosed);
        XMLSocketObject* socket = r.connectedSocket(server.port);
        SocketObject* internal = socket->xmlSlots._internalSocket;
        if (listened) {
            r.run([&] {
                r.held.toplevel->callMethodWithSignature(socket, "addEventListener", "so", "data",
                                                         static_cast<tolvane::ScriptObject*>(r.held.listener));
            });
        }
        if (!pumpUntil(r, [&] { return internal->get_connected(); })) {
            state.SkipWithError("the socket did not connect");
            break;
        }
        PlatformSocketImpl* platform = internal->requireSocket()->impl();
        const auto* bytes = reinterpret_cast<const uint8_t*>(r.stream.data());
        const size_t total = r.stream.size();
        expected += listened ? total / kMessageBytes : 0;
        const double faultsBefore = pageFaults();
        state.ResumeTiming();
        r.run([&] {
            for (size_t at = 0; at < total; at += kBlockBytes)
                platform->onData(false, bytes + at, static_cast<int>(std::min(kBlockBytes, total - at)));
        });
        state.PauseTiming();
        faults += pageFaults() - faultsBefore;
        whole = whole && nothingLeft(socket);
        r.run([&] { r.held.toplevel->callMethodWithSignature(socket, "close", ""); });
        state.ResumeTiming();
    }
    const uint64_t events = heard().events - before.events;
    const uint64_t characters = heard().characters - before.characters;
    if (!whole)
        state.SkipWithError("a message was left incomplete");
    else if (events != expected || characters != expected * (kMessageBytes - 1))
        state.SkipWithError("the listener did not hear every message whole");
    if (listened)
        state.counters["heard"] = static_cast<double>(events);
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    addPeerCounters(state);
}

void BM_FrameSixtyFourMegabytesHandedInBlocks(benchmark::State& state)
{
    frameInMemory(state, false);
}
BENCHMARK(BM_FrameSixtyFourMegabytesHandedInBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FrameSixtyFourMegabytesHandedToAListener(benchmark::State& state)
{
    frameInMemory(state, true);
}
BENCHMARK(BM_FrameSixtyFourMegabytesHandedToAListener)->Unit(benchmark::kMillisecond)->Iterations(5);

// The stream sent by a loopback server; the passes run one after another,
// or with whenReadable each after waiting for readable bytes.
void frameOverLoopback(benchmark::State& state, bool whenReadable)
{
    Runtime& r = runtime();
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        OneConnectionServer sender([&r](int peer) { sendInBlocks(peer, r.stream); });
        XMLSocketObject* socket = r.connectedSocket(sender.port);
        SocketObject* internal = socket->xmlSlots._internalSocket;
        state.ResumeTiming();
        bool connected = false;
        const bool closed = pumpUntil(
            r,
            [&] {
                const bool now = internal->get_connected();
                const bool ended = connected && !now;
                connected = connected || now;
                return ended;
            },
            whenReadable ? internal : nullptr);
        state.PauseTiming();
        whole = whole && closed && nothingLeft(socket);
        state.ResumeTiming();
    }
    if (!whole)
        state.SkipWithError("a message was left incomplete");
    addPeerCounters(state);
}

void BM_FrameSixtyFourMegabytesOverLoopback(benchmark::State& state)
{
    frameOverLoopback(state, false);
}
BENCHMARK(BM_FrameSixtyFourMegabytesOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FrameSixtyFourMegabytesOverLoopbackWhenReadable(benchmark::State& state)
{
    frameOverLoopback(state, true);
}
BENCHMARK(BM_FrameSixtyFourMegabytesOverLoopbackWhenReadable)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
