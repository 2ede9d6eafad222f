// 10,000 stream commands: "play", "seek" (while playing) and "pause"
// (toggling, live content) built and queued through the stream's native
// method 202, the queued messages freed after each batch; beside librtmp's
// RTMP_SendSeek and RTMP_SendPause writing the same commands into a
// socketpair whose far end drains them. librtmp does not export its play
// command, so its "play" is built from its public AMF encoders (the same
// values: "play", 0, null, "clip", 0) and sent with RTMP_SendPacket. The
// drained variants free the queue every 64 commands, as the connection
// thread takes them; the others leave all 10,000 queued (the channel keeps
// its tail and length, so a long queue costs no more an append).
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <librtmp/amf.h>
#include <librtmp/log.h>
#include <librtmp/rtmp.h>

#include "bench/streams/StreamBenchRig.h"
#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnection.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace {

using streambench::LibrtmpPeer;
using streambench::Rig;

constexpr int kCommands = 10000;

// kind 0 play, 1 seek, 2 pause; drainEvery > 0 frees the queued messages
// after that many commands, as a connection thread taking them would.
void runOurs(benchmark::State& state, int kind, int drainEvery = 0)
{
    Rig rig;
    const ScriptAtom target = rig.number(5000);
    RCScriptAtom start;
    start.setDouble(0, rig.classic);
    for (auto _ : state) {
        // Seek and pause act while playing.
        rig.call(NetStream::kCommand, {ScriptAtom::object(rig.object), rig.names[0].atom(), ScriptAtom::null(),
                                       rig.clip.atom()});
        for (int k = 0; k < kCommands; ++k) {
            switch (kind) {
            case 0:
                rig.call(NetStream::kCommand, {ScriptAtom::object(rig.object), rig.names[0].atom(),
                                               ScriptAtom::null(), rig.clip.atom(), start.atom()});
                break;
            case 1:
                rig.call(NetStream::kCommand,
                         {ScriptAtom::object(rig.object), rig.names[1].atom(), ScriptAtom::null(), target});
                break;
            default:
                rig.call(NetStream::kCommand, {ScriptAtom::object(rig.object), rig.names[2].atom(),
                                               ScriptAtom::null()});
                break;
            }
            if (drainEvery && (k + 1) % drainEvery == 0)
                rig.streamOf()->discardOutgoing();
        }
        rig.streamOf()->discardOutgoing();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
}

void BM_OursPlay(benchmark::State& state) { runOurs(state, 0); }
void BM_OursSeek(benchmark::State& state) { runOurs(state, 1); }
void BM_OursPause(benchmark::State& state) { runOurs(state, 2); }
void BM_OursPlayDrained(benchmark::State& state) { runOurs(state, 0, 64); }
void BM_OursSeekDrained(benchmark::State& state) { runOurs(state, 1, 64); }
void BM_OursPauseDrained(benchmark::State& state) { runOurs(state, 2, 64); }

void runLibrtmp(benchmark::State& state, bool seek)
{
    LibrtmpPeer peer;
    RTMP* rtmp = peer.rtmp;
    for (auto _ : state) {
        for (int k = 0; k < kCommands; ++k) {
            const int ok = seek ? RTMP_SendSeek(rtmp, 5000) : RTMP_SendPause(rtmp, k & 1, 5000);
            if (!ok)
                state.SkipWithError("librtmp failed");
        }
        // librtmp remembers each call it sent; forget them as our queue is freed.
        for (int k = 0; k < rtmp->m_numCalls; ++k)
            free(rtmp->m_methodCalls[k].name.av_val);
        free(rtmp->m_methodCalls);
        rtmp->m_methodCalls = nullptr;
        rtmp->m_numCalls = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
}

// "play" as librtmp's own play command is made, through its public API: the
// AMF0 values into a packet body, RTMP_SendPacket on the stream's channel.
void BM_LibrtmpPlayPacket(benchmark::State& state)
{
    LibrtmpPeer peer;
    RTMP* rtmp = peer.rtmp;
    char name[] = "play";
    char clip[] = "clip";
    const AVal playName = {name, 4};
    const AVal clipName = {clip, 4};
    for (auto _ : state) {
        for (int k = 0; k < kCommands; ++k) {
            char buffer[256];
            RTMPPacket packet;
            packet.m_nChannel = 0x08;
            packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
            packet.m_packetType = RTMP_PACKET_TYPE_INVOKE;
            packet.m_nTimeStamp = 0;
            packet.m_nInfoField2 = rtmp->m_stream_id;
            packet.m_hasAbsTimestamp = 0;
            packet.m_body = buffer + RTMP_MAX_HEADER_SIZE;
            char* end = buffer + sizeof(buffer);
            char* at = AMF_EncodeString(packet.m_body, end, &playName);
            at = AMF_EncodeNumber(at, end, 0);
            *at++ = AMF_NULL;
            at = AMF_EncodeString(at, end, &clipName);
            at = AMF_EncodeNumber(at, end, 0);
            packet.m_nBodySize = static_cast<uint32_t>(at - packet.m_body);
            if (!RTMP_SendPacket(rtmp, &packet, FALSE))
                state.SkipWithError("librtmp failed");
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
}

void BM_LibrtmpSendSeek(benchmark::State& state) { runLibrtmp(state, true); }
void BM_LibrtmpSendPause(benchmark::State& state) { runLibrtmp(state, false); }

}  // namespace

BENCHMARK(BM_OursPlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrtmpPlayPacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursSeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrtmpSendSeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPause)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrtmpSendPause)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPlayDrained)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursSeekDrained)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPauseDrained)->Unit(benchmark::kMillisecond);
