// Bytes echoed through the script Socket as content uses it, on a headless
// player: writeBytes of 64 KiB pieces while under 1 MiB is queued, flush,
// the player's socket service pass, readBytes of whatever arrived, until
// ZINTH_BENCH_SOCKET_BYTES (1 GB when unset) came back; beside socat piping
// the same bytes through the same loopback echo server in the same run. The
// connection is allowed by the host's socket policy, served on loopback;
// the player's root movie is an empty one of version 10, as the content of
// a script Socket is (an older movie's sockets receive 1 KiB at a time).
#include "bench/HeadlessFilesRuntime.h"
#include "bench/platform/SocketEchoPeers.h"

#include "api/net/SocketObject.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "player/security/PolicyFileManager.h"
#include "tests/support/net/SocketPolicyResponder.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace tolvane;

constexpr const char* kProgram = "bench_platform_script_socket";

// out is the piece that is sent over and over, in the buffer that each read overwrites.
struct Held : benchfiles::HeldFiles {
    ByteArrayObject* out = nullptr;
    ByteArrayObject* in = nullptr;
};

// The members policy and echo are built before the constructor body, which reads policy.port().
// The body then loads the root movie, makes the two byte arrays and looks up the socket class, so
// the benchmark loop has only sockets to create.
struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime(kProgram)
    {
        // Set before the first connect, because the policy served at this port is what allows the
        // connection.
        player->policyFileManager().setMasterSocketPort(policy.port());
        swftest::SwfMovieBuilder movie;
        movie.version(10).add(swftest::showFrame()).add(swftest::end());
        const std::vector<uint8_t> file = movie.bytes();
        // Tests the version the player really took on, since an older one would change the receive
        // size and so the result.
        if (!coreplayer_test::loadRootMovie(player, file) || player->currentVersion() != 10)
            benchfiles::fail(kProgram, "no version 10 root movie");
        run([&] {
            held.out = static_cast<ByteArrayObject*>(
                held.toplevel->constructWithSignature(held.toplevel->byteArrayClass(), ""));
            held.in = static_cast<ByteArrayObject*>(
                held.toplevel->constructWithSignature(held.toplevel->byteArrayClass(), ""));
            socketClass = static_cast<ClassClosure*>(atomToObject(held.toplevel->resolveDefinitionByName(
                held.toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                core->internConstantCString("zinth.net.Socket"))));
        });
        // These references are never given back; the runtime itself lives until the process ends.
        held.out->incrementRef();
        held.in->incrementRef();
        ByteArray& piece = held.out->byteArray();
        // The length has to be set first, so that the buffer covers the bytes written below.
        piece.setLength(static_cast<uint32_t>(socketbench::kPiece));
        for (size_t i = 0; i < socketbench::kPiece; ++i)
            piece.writableBuffer()[i] = static_cast<uint8_t>(i * 31);
    }
    void servicePass()
    {
        // Connecting needs both calls: the policy manager has to get its answer before the socket
        // is allowed through.
        PlatformSocket::serviceAll(*player->asyncManager());
        player->policyFileManager().service();
    }

    // The wildcard for ports covers whatever port the echo server reports.
    SocketPolicyResponder policy{SocketPolicyResponder::Mode::kAnswer,
                                 SocketPolicyResponder::policyAnswer(
                                     "<cross-domain-policy><allow-access-from domain='*' to-ports='*'/>"
                                     "</cross-domain-policy>")};
    socketbench::EchoServer echo;
    ClassClosure* socketClass = nullptr;
};

Runtime& runtime()
{
    static Runtime* r = new Runtime;
    return *r;
}

void BM_ScriptSocketObjectEcho(benchmark::State& state)
{
    Runtime& r = runtime();
    const int64_t total = socketbench::echoBytes();
    for (auto _ : state) {
        int64_t written = 0;
        int64_t read = 0;
        bool connected = false;
        r.run([&] {
            auto* socket = static_cast<SocketObject*>(r.held.toplevel->constructWithSignature(r.socketClass, ""));
            // Keeps the object alive through the service passes; the decrementRef at the end of
            // the lambda balances it.
            socket->incrementRef();
            socket->internalConnect(r.core->newStringFromUtf8CString("127.0.0.1"), r.echo.port());
            // The cap on turns ends the wait when no connection comes; connected is then false and
            // the echo loop is skipped.
            for (int turn = 0; turn < 1000000 && !socket->get_connected(); ++turn)
                r.servicePass();
            connected = socket->get_connected();
            while (connected && read < total) {
                while (written < total && socket->requireSocket()->impl()->queuedOutputBytes() < socketbench::kQueueLimit) {
                    const auto n = static_cast<uint32_t>(std::min<int64_t>(socketbench::kPiece, total - written));
                    socket->writeBytes(r.held.out, 0, n);
                    written += n;
                }
                // One flush covers all the pieces written this turn, ahead of the pass that
                // services the socket.
                socket->flush();
                r.servicePass();
                for (uint32_t available; (available = socket->get_bytesAvailable()) > 0;) {
                    // Each read is capped at one piece and placed at offset 0, so in does not grow
                    // with the total.
                    const uint32_t n = std::min<uint32_t>(available, socketbench::kPiece);
                    socket->readBytes(r.held.in, 0, n);
                    read += n;
                }
                // Read after the drain, so data that arrived together with a close is counted
                // before the loop ends.
                connected = socket->get_connected();
            }
            // The far side may have closed already, so only a live connection is closed here.
            if (socket->get_connected())
                socket->internalClose();
            socket->decrementRef();
        });
        r.player->asyncManager()->deleteFinishedClients(nullptr);
        if (read != total) {
            state.SkipWithError(connected ? "short echo" : "no connection");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_ScriptSocketObjectEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocatEcho(benchmark::State& state)
{
    // Takes the port of the runtime's own echo server, so both benchmarks talk to the same peer.
    socketbench::runSocat(state, runtime().echo.port());
}
BENCHMARK(BM_SocatEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
