// Round trips to a real server: nginx's RTMP module on loopback (started in
// a temporary folder as the tests start it), 10,000 "createStream" calls a
// iteration, at most the argument's number of them in flight (128, or 1 for
// the latency of one round trip).
//   - Ours: a classic NetConnection connected to "rtmp://127.0.0.1:PORT/live"
//     over the transport's threads and a host socket; the calls go through
//     the connection's call native, each with the same responder, and the
//     bench runs the player's service pass every 20 µs until every reply
//     has reached the responder's onResult.
//   - librtmp, through its public API: RTMP_Connect, then the same invokes
//     (name, transaction id, null) with RTMP_SendPacket, and the replies read
//     with RTMP_ReadPacket and decoded with AMF_Decode; control messages go
//     to RTMP_ClientPacket (the server's chunk size). librtmp leaves the
//     kernel's delayed acknowledgement on, and nginx holds a small reply
//     until the one before it is acknowledged, so its last replies wait for
//     that delay; the second librtmp row sets TCP_QUICKACK on its socket
//     (RTMP_Socket) after every reply, as our host socket does after every
//     read.
// Skipped with a message when nginx or its RTMP module is missing.
#include <benchmark/benchmark.h>

#include <librtmp/amf.h>
#include <librtmp/log.h>
#include <librtmp/rtmp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/net/rtmp/NginxBenchRig.h"

namespace {

using rtmpbench::Rig;
using rtmpbench::rig;

constexpr int kCalls = 10000;
// Calls in flight at most, on both sides (the benchmarks' argument): nginx
// queues at most 256 messages for a client and drops the rest, and the
// transport's send thread writes many calls in one buffer, which nginx
// answers all at once.
constexpr int kWindow = 128;

void BM_OursCreateStreamRoundTrips(benchmark::State& state)
{
    Rig& r = rig();
    if (!r.serverUp) {
        state.SkipWithError("nginx with libnginx-mod-rtmp is not installed or did not start");
        return;
    }
    ScriptObject* nc = r.connected();
    if (!nc) {
        state.SkipWithError("the connect to nginx did not succeed");
        return;
    }
    int64_t heard = 0;
    ScriptObject* responder = r.classic->keep(r.classic->newScriptObject(0));
    responder->setVariableByCString("onResult", ScriptAtom::object(r.classic->newFunction([&heard](NativeCallInfo& info) {
                                        ++heard;
                                        info.result = ScriptAtom::undefined();
                                    })),
                                    0);
    RCScriptAtom name;
    name.setCString(r.classic, "createStream", 8);
    const int64_t window = state.range(0);
    for (auto _ : state) {
        heard = 0;
        int64_t sent = 0;
        const bool all = r.serviceUntil(
            [&] {
                while (sent < kCalls && sent - heard < window) {
                    r.call(nc, NetConnection::kCall, {name.atom(), ScriptAtom::object(responder)});
                    ++sent;
                }
                return heard == kCalls;
            },
            20);
        if (!all) {
            NetConnection* c = NetConnection::ofScriptObject(nc);
            const std::string text = "not every reply arrived: " + std::to_string(heard) + " of " +
                                     std::to_string(kCalls) + (c && c->io && c->io->isOpen() ? " (open)" : " (closed)");
            state.SkipWithError(text.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    r.close(nc);
}
BENCHMARK(BM_OursCreateStreamRoundTrips)->ArgName("window")->Arg(kWindow)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// librtmp: the invoke's body, as its own senders build them.
bool sendCreateStream(RTMP* session, double transaction)
{
    char buffer[RTMP_MAX_HEADER_SIZE + 64];
    RTMPPacket packet{};
    packet.m_nChannel = 0x03;
    packet.m_headerType = RTMP_PACKET_SIZE_MEDIUM;
    packet.m_packetType = RTMP_PACKET_TYPE_INVOKE;
    packet.m_body = buffer + RTMP_MAX_HEADER_SIZE;
    char* end = buffer + sizeof buffer;
    AVal method = {const_cast<char*>("createStream"), 12};
    char* at = AMF_EncodeString(packet.m_body, end, &method);
    at = AMF_EncodeNumber(at, end, transaction);
    *at++ = AMF_NULL;
    packet.m_nBodySize = static_cast<uint32_t>(at - packet.m_body);
    return RTMP_SendPacket(session, &packet, FALSE) != 0;
}

// Reads packets until an invoke whose first value is "_result" arrives;
// other packets go to RTMP_ClientPacket.
bool readResult(RTMP* session)
{
    RTMPPacket packet{};
    while (RTMP_IsConnected(session) && RTMP_ReadPacket(session, &packet)) {
        if (!RTMPPacket_IsReady(&packet))
            continue;
        bool result = false;
        if (packet.m_packetType == RTMP_PACKET_TYPE_INVOKE) {
            AMFObject object;
            if (AMF_Decode(&object, packet.m_body, static_cast<int>(packet.m_nBodySize), FALSE) >= 0) {
                AVal first;
                AMFProp_GetString(AMF_GetProp(&object, nullptr, 0), &first);
                result = first.av_len == 7 && std::memcmp(first.av_val, "_result", 7) == 0;
                AMF_Reset(&object);
            }
        } else {
            RTMP_ClientPacket(session, &packet);
        }
        RTMPPacket_Free(&packet);
        if (result)
            return true;
    }
    return false;
}

void BM_LibrtmpCreateStreamRoundTrips(benchmark::State& state)
{
    Rig& r = rig();
    if (!r.serverUp) {
        state.SkipWithError("nginx with libnginx-mod-rtmp is not installed or did not start");
        return;
    }
    RTMP_LogSetLevel(RTMP_LOGCRIT);
    RTMP* session = RTMP_Alloc();
    RTMP_Init(session);
    std::string url = "rtmp://127.0.0.1:" + std::to_string(r.server.port) + "/live";
    if (!RTMP_SetupURL(session, url.data()) || !RTMP_Connect(session, nullptr) || !readResult(session)) {
        state.SkipWithError("librtmp did not connect");
        RTMP_Free(session);
        return;
    }
    const int64_t window = state.range(0);
    const bool quickAck = state.range(1) != 0;
    double transaction = 2;
    for (auto _ : state) {
        bool open = true;
        int sent = 0;
        int heard = 0;
        while (open && heard < kCalls) {
            while (open && sent < kCalls && sent - heard < window) {
                open = sendCreateStream(session, transaction++);
                ++sent;
            }
            if (open && readResult(session)) {
                ++heard;
                if (quickAck) {
                    const int on = 1;
                    setsockopt(RTMP_Socket(session), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
                }
            } else {
                open = false;
            }
        }
        if (heard != kCalls) {
            state.SkipWithError("not every reply arrived");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    RTMP_Close(session);
    RTMP_Free(session);
}
BENCHMARK(BM_LibrtmpCreateStreamRoundTrips)
    ->ArgNames({"window", "quickack"})
    ->Args({kWindow, 0})
    ->Args({kWindow, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
