// XMLSocket framing on a headless player: a loopback server in the
// benchmark's process sends 64 MB of 1,000-byte messages, each ended by a
// zero byte, in 1,500-byte blocks; the player's socket service passes run
// until the server has closed, every block cut by the compiled
// scanAndSendEvent into "data" events. The peer, in the same run, is a node
// script that splits the same stream, in the same 1,500-byte blocks, at
// zero bytes with Buffer.indexOf (no network); its milliseconds appear as
// the counter "node_ms" (left out, with a note, when node is missing).
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"

#include "api/net/SocketObject.h"
#include "api/net/XMLSocketObject.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "player/security/PolicyFileManager.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/SocketPolicyResponder.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace tolvane;

constexpr size_t kStreamBytes = size_t{64} << 20;
constexpr size_t kMessageBytes = 1000;
constexpr size_t kBlockBytes = 1500;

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
let best = Infinity, messages = 0;
for (let r = 0; r < 5; r++) {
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
  messages = count;
}
console.log(best, messages);
)js";

struct Held : benchfiles::HeldFiles {
    XMLSocketObject* socket = nullptr;
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime("bench_api_xmlsocket", true), stream(benchStream())
    {
        player->policyFileManager().setMasterSocketPort(policy.port());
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

// A server for one connection that sends the stream in blocks and closes.
struct StreamSender {
    explicit StreamSender(const std::string& stream)
    {
        listener = listenOnLoopback(false, 1, &port);
        thread = std::thread([this, &stream] {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer == -1)
                return;
            for (size_t at = 0; at < stream.size(); at += kBlockBytes) {
                const size_t n = std::min(kBlockBytes, stream.size() - at);
                if (::send(peer, stream.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                    break;
            }
            ::close(peer);
        });
    }
    ~StreamSender()
    {
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
    int listener = -1;
    int port = 0;
    std::thread thread;
};

void BM_FrameSixtyFourMegabytesInBlocks(benchmark::State& state)
{
    Runtime& r = runtime();
    static double nodeFigures[2] = {};
    static const bool nodePresent = [&] {
        const bool present = benchpeer::takeNumbers(
            benchpeer::runNodeScript(kNodeScript, "", {std::to_string(kBlockBytes)}, {r.stream}), nodeFigures, 2);
        if (!present)
            benchpeer::reportNodeMissing();
        return present;
    }();
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        StreamSender sender(r.stream);
        XMLSocketObject* socket = nullptr;
        r.run([&] {
            socket = static_cast<XMLSocketObject*>(
                r.held.toplevel->constructWithSignature(r.held.toplevel->getClassByNameInToplevel(
                                                            r.core->newStringFromUtf8CString("zinth.net.XMLSocket")),
                                                        ""));
            r.held.socket = socket;
            r.held.toplevel->callMethodWithSignature(socket, "connect", "si", "127.0.0.1", sender.port);
        });
        state.ResumeTiming();
        bool connected = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        r.run([&] {
            while (std::chrono::steady_clock::now() < limit) {
                r.pumpOnce();
                SocketObject* internal = socket->xmlSlots._internalSocket;
                const bool now = internal->get_connected();
                if (connected && !now)
                    break;
                connected = connected || now;
            }
        });
        state.PauseTiming();
        whole = whole && connected && socket->xmlSlots._bytesInPacket == 0;
        state.ResumeTiming();
    }
    if (!whole)
        state.SkipWithError("a message was left incomplete");
    state.counters["bytes"] = static_cast<double>(kStreamBytes);
    if (nodePresent) {
        state.counters["node_ms"] = nodeFigures[0];
        state.counters["node_messages"] = nodeFigures[1];
    }
}
BENCHMARK(BM_FrameSixtyFourMegabytesInBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
