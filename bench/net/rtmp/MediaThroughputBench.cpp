// Media through one connection: ffmpeg publishes a live stream of about
// 2 Mbit/s (640 × 480 at 30 fps, Sorenson video of a test picture with
// noise so that it keeps its rate, Nellymoser audio) to nginx on loopback,
// and a client plays it for 5 s a iteration. The figure is the process's
// CPU time (every thread) a second of stream; nginx and ffmpeg run in
// processes of their own and are not counted.
//   - Ours: the rig's classic connection, "createStream" through the call
//     native, "play" on the stream id it answered, and a stream in the
//     connection's stream list that takes every media message (counts its
//     bytes and frees it), where a NetStream's intake would queue it; the
//     transport's receive and connection threads move the bytes, and the
//     player's service pass runs every 5 ms.
//   - librtmp, through its public API: RTMP_SetupURL with "live=1",
//     RTMP_Connect, RTMP_ConnectStream, then RTMP_ReadPacket in a loop on
//     the bench's thread; media packets counted, the others handed to
//     RTMP_ClientPacket.
// Skipped with a message when nginx, its RTMP module or ffmpeg is missing.
#include <benchmark/benchmark.h>

#include <librtmp/log.h>
#include <librtmp/rtmp.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "bench/net/rtmp/NginxBenchRig.h"
#include "net/rtmp/RtmpStreamChannel.h"
#include "net/rtmp/RtmpStreamServices.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/classic/serialize/WKDataParser.h"

namespace {

using rtmpbench::Rig;
using rtmpbench::rig;

constexpr int kSecondsPerIteration = 5;
// The player ticks every 5 ms while the stream plays.
constexpr int kPlayerTickUs = 5000;
constexpr const char* kStreamName = "throughput";

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The process's and the bench thread's CPU time.
struct CpuReading {
    double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
};

// The publisher, started once for the program and stopped at its end.
struct Publisher {
    pid_t pid = -1;
    ~Publisher() { rtmptest::stop(pid); }
    bool start(int port)
    {
        if (pid > 0)
            return true;
        if (::access(rtmptest::kFfmpeg, X_OK) != 0)
            return false;
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/" + kStreamName;
        pid = rtmptest::spawn({rtmptest::kFfmpeg, "-nostdin", "-re", "-f", "lavfi", "-i", "testsrc=size=640x480:rate=30",
                               "-f", "lavfi", "-i", "sine=frequency=440", "-vf", "noise=alls=30:allf=t+u", "-c:v",
                               "flv1", "-b:v", "1950k", "-minrate", "1950k", "-maxrate", "1950k", "-bufsize", "2M",
                               "-c:a", "nellymoser", "-ar", "44100", "-f", "flv", url});
        return pid > 0;
    }
};

Publisher& publisher()
{
    static Publisher instance;
    return instance;
}

// Counts what a played stream receives.
struct Tally {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> messages{0};
    void add(uint64_t size)
    {
        bytes.fetch_add(size, std::memory_order_relaxed);
        messages.fetch_add(1, std::memory_order_relaxed);
    }
};

// CPU a second of stream: the process's, and the part of it on the bench's
// thread (ours: the player's service passes; librtmp: everything).
void report(benchmark::State& state, const CpuReading& before, double wall, uint64_t bytes, uint64_t messages)
{
    const CpuReading after;
    state.counters["cpu_ms_per_s"] = wall > 0 ? 1000 * (after.process - before.process) / wall : 0;
    state.counters["bench_thread_ms_per_s"] = wall > 0 ? 1000 * (after.thread - before.thread) / wall : 0;
    state.counters["mbit_per_s"] = wall > 0 ? static_cast<double>(bytes) * 8 / wall / 1e6 : 0;
    state.counters["messages_per_s"] = wall > 0 ? static_cast<double>(messages) / wall : 0;
}

// Receives for 5 s a iteration (receive(end) answers false when the session
// ended) and reports the iteration's figures.
template <class Receive>
void measure(benchmark::State& state, Tally& tally, Receive receive)
{
    for (auto _ : state) {
        const uint64_t bytes = tally.bytes.load();
        const uint64_t messages = tally.messages.load();
        const CpuReading cpu;
        const auto start = std::chrono::steady_clock::now();
        const bool open = receive(start + std::chrono::seconds(kSecondsPerIteration));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report(state, cpu, wall, tally.bytes.load() - bytes, tally.messages.load() - messages);
        if (!open) {
            state.SkipWithError("the session ended");
            break;
        }
    }
}

// A stream that takes every media message the receive thread routes to it.
class SinkStream final : public RtmpStreamServices {
public:
    explicit SinkStream(uint32_t id, Tally& tally)
        : m_id(id)
        , m_tally(tally)
    {
    }
    void close() override {}
    void handleCommand(WKMessage* message) override { deleteMessage(message); }
    bool deliverNextDataMessage() override { return false; }
    void tick() override {}
    uint32_t nextServiceTime() override { return 0xFFFFFFFFu; }
    uint32_t streamId() override { return m_id; }
    void countMessage(uint32_t, int8_t) override {}
    void statusEvent(const char*, const char*, const char* const*, const ScriptAtom*) override {}
    void multicastReset() override {}
    bool hasScriptInstance() override { return false; }
    RtmpStreamChannel* dataChannel() override { return nullptr; }
    bool takeIncomingMedia(WKMessage* message) override
    {
        const int8_t type = message->type();
        if (type != 8 && type != 9 && type != 15 && type != 18)
            return false;
        if (type == 8 || type == 9)
            m_tally.add(message->dataSize());
        deleteMessage(message);
        return true;
    }

private:
    uint32_t m_id;
    Tally& m_tally;
};

bool ready(benchmark::State& state, Rig& r)
{
    if (!r.serverUp) {
        state.SkipWithError("nginx with libnginx-mod-rtmp is not installed or did not start");
        return false;
    }
    if (!publisher().start(r.server.port)) {
        state.SkipWithError("ffmpeg is not installed or did not start");
        return false;
    }
    return true;
}

void BM_OursMediaThroughput(benchmark::State& state)
{
    Rig& r = rig();
    if (!ready(state, r))
        return;
    ScriptObject* nc = r.connected();
    NetConnection* connection = nc ? NetConnection::ofScriptObject(nc) : nullptr;
    if (!connection) {
        state.SkipWithError("the connect to nginx did not succeed");
        return;
    }
    double streamId = 0;
    ScriptObject* responder = r.classic->keep(r.classic->newScriptObject(0));
    responder->setVariableByCString("onResult", ScriptAtom::object(r.classic->newFunction([&](NativeCallInfo& info) {
                                        if (info.argc)
                                            streamId = info.argv[0].numberValue();
                                        info.result = ScriptAtom::undefined();
                                    })),
                                    0);
    RCScriptAtom name;
    name.setCString(r.classic, "createStream", 8);
    r.call(nc, NetConnection::kCall, {name.atom(), ScriptAtom::object(responder)});
    if (!r.serviceUntil([&] { return streamId > 0; }, 5) || streamId >= 0xFFFFFFFFu) {
        state.SkipWithError("createStream was not answered");
        r.close(nc);
        return;
    }
    Tally tally;
    auto* sink = new SinkStream(static_cast<uint32_t>(streamId), tally);
    connection->addStream(sink);
    WKDataParser play;
    rtmptest::writeAmfString(play, "play");
    rtmptest::writeAmfNumber(play, 0);
    play.writeU8(5);
    rtmptest::writeAmfString(play, kStreamName);
    WKMessage* command = buildRtmpMessage(&connection->controlChannel, 20, play.buffer(), play.length(), 0);
    command->setStreamId(sink->streamId());
    connection->controlChannel.queueOutgoing(command);
    if (!r.serviceUntil([&] { return tally.messages.load() > 0; }, 15, kPlayerTickUs)) {
        state.SkipWithError("no media arrived");
    } else {
        measure(state, tally, [&](std::chrono::steady_clock::time_point end) {
            const bool done = r.serviceUntil([&] { return std::chrono::steady_clock::now() >= end; },
                                             kSecondsPerIteration + 5, kPlayerTickUs);
            // The service pass destroys a connection whose transport closed.
            NetConnection* still = NetConnection::ofScriptObject(nc);
            return done && still && still->io && still->io->isOpen();
        });
    }
    // The connection's teardown destroys its streams, the sink with them.
    r.close(nc);
}
BENCHMARK(BM_OursMediaThroughput)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Reads one packet; media packets are counted, the others go to
// RTMP_ClientPacket. False when the session ended.
bool readOne(RTMP* session, Tally& tally)
{
    RTMPPacket packet{};
    if (!RTMP_IsConnected(session) || !RTMP_ReadPacket(session, &packet))
        return false;
    if (RTMPPacket_IsReady(&packet)) {
        if (packet.m_packetType == RTMP_PACKET_TYPE_AUDIO || packet.m_packetType == RTMP_PACKET_TYPE_VIDEO)
            tally.add(packet.m_nBodySize);
        else
            RTMP_ClientPacket(session, &packet);
        RTMPPacket_Free(&packet);
    }
    return true;
}

void BM_LibrtmpMediaThroughput(benchmark::State& state)
{
    Rig& r = rig();
    if (!ready(state, r))
        return;
    RTMP_LogSetLevel(RTMP_LOGCRIT);
    RTMP* session = RTMP_Alloc();
    RTMP_Init(session);
    std::string url = "rtmp://127.0.0.1:" + std::to_string(r.server.port) + "/live/" + kStreamName + " live=1";
    if (!RTMP_SetupURL(session, url.data()) || !RTMP_Connect(session, nullptr) || !RTMP_ConnectStream(session, 0)) {
        state.SkipWithError("librtmp did not connect and play");
        RTMP_Free(session);
        return;
    }
    Tally tally;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool open = true;
    while (open && tally.messages.load() == 0 && std::chrono::steady_clock::now() < limit)
        open = readOne(session, tally);
    if (tally.messages.load() == 0) {
        state.SkipWithError("no media arrived");
    } else {
        measure(state, tally, [&](std::chrono::steady_clock::time_point end) {
            while (open && std::chrono::steady_clock::now() < end)
                open = readOne(session, tally);
            return open;
        });
    }
    RTMP_Close(session);
    RTMP_Free(session);
}
BENCHMARK(BM_LibrtmpMediaThroughput)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
