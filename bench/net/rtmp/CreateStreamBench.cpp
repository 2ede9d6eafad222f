// Round trips to a real server: nginx's RTMP module on loopback (started in
// a temporary folder as the tests start it), 10,000 "createStream" calls a
// iteration, all sent before the replies are read.
//   - Ours: a classic NetConnection connected to "rtmp://127.0.0.1:PORT/live"
//     over the transport's threads and a host socket; the calls go through
//     the connection's call native, each with the same responder, and the
//     bench runs the player's service pass every 20 µs until every reply
//     has reached the responder's onResult.
//   - librtmp, through its public API: RTMP_Connect, then the same invokes
//     (name, transaction id, null) with RTMP_SendPacket, and the replies read
//     with RTMP_ReadPacket and decoded with AMF_Decode; control messages go
//     to RTMP_ClientPacket (the server's chunk size).
// Skipped with a message when nginx or its RTMP module is missing.
#include <benchmark/benchmark.h>

#include <librtmp/amf.h>
#include <librtmp/log.h>
#include <librtmp/rtmp.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCollector.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/security/SecurityContextTable.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace {

// The pause between two service passes of the bench's player.
constexpr int kServicePauseUs = 20;

constexpr int kCalls = 10000;
// Calls in flight at most, on both sides: nginx queues at most 256 messages
// for a client and drops the rest, and the transport's send thread writes
// many calls in one buffer, which nginx answers all at once.
constexpr int kWindow = 128;

struct Rig {
    Rig()
    {
        gc = benchsupport::newUnlimitedCollector();
        classic = new TestClassicPlayer(gc);
        classic->rootVersion = 8;
        security = new FakeSecurityPlayer(gc);
        rtmp = new FakeRtmpPlayer(*classic, gc);
        rtmp->socketOptions.refuse = false;
        if (rtmptest::serverAvailable() && server.start() && rtmptest::awaitListening(server.port))
            serverUp = true;
    }
    ~Rig()
    {
        delete rtmp;
        delete security;
        delete classic;
        delete gc;
        Krgc::GCHeap::destroyInstance();
    }
    ScriptAtom call(ScriptObject* receiver, uintptr_t method, std::vector<ScriptAtom> args)
    {
        NativeCallInfo info{};
        info.player = classic;
        info.argc = static_cast<uint32_t>(args.size());
        info.argv = args.data();
        info.result = ScriptAtom::undefined();
        info.thisAtom = ScriptAtom::object(receiver);
        info.methodIndex = method;
        NetConnection::dispatchNativeOn(rtmp, &info);
        return info.result;
    }
    void service() { NetConnection::serviceAll(rtmp, &rtmp->netConnectionList(), nullptr, nullptr); }
    // Services until the condition holds; false after the seconds.
    template <class Condition>
    bool serviceUntil(Condition condition, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            service();
            // The transport's threads and the server share the cores: a
            // player waits for its next tick, it does not spin.
            std::this_thread::sleep_for(std::chrono::microseconds(kServicePauseUs));
        }
        return true;
    }
    // A classic connection object connected to the server's "live"
    // application; null when the connect did not succeed.
    ScriptObject* connected()
    {
        ScriptObject* nc = classic->keep(classic->newScriptObject(0));
        nc->setKind(NetConnection::kKindNetConnection);
        nc->setVariableByCString("isConnected", ScriptAtom::boolean(false), 7);
        nc->setStringByCString("proxyType", "none");
        nc->setSecurityContext(security->securityContextTable().contextForUrl("http://127.0.0.1/dir/m.swf", 8));
        bool success = false;
        bool ended = false;
        nc->setVariableByCString("onStatus", ScriptAtom::object(classic->newFunction([&](NativeCallInfo& info) {
                                     ScriptObject* object = info.argc ? info.argv[0].toScriptObject() : nullptr;
                                     ScriptVariable* code = object ? object->findVariableByCString("code") : nullptr;
                                     success = code && classic->text(code->m_value.atom()) ==
                                                           "NetConnection.Connect.Success";
                                     ended = true;
                                     info.result = ScriptAtom::undefined();
                                 })),
                                 0);
        RCScriptAtom uri;
        uri.setCString(classic, ("rtmp://127.0.0.1:" + std::to_string(server.port) + "/live").c_str(), 8);
        call(nc, NetConnection::kConnect, {uri.atom()});
        serviceUntil([&] { return ended; }, 5);
        return success ? nc : nullptr;
    }

    Krgc::GC* gc;
    TestClassicPlayer* classic;
    FakeSecurityPlayer* security;
    FakeRtmpPlayer* rtmp;
    rtmptest::NginxServer server;
    bool serverUp = false;
};

Rig& rig()
{
    static Rig* instance = new Rig;
    return *instance;
}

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
    for (auto _ : state) {
        heard = 0;
        int64_t sent = 0;
        const bool all = r.serviceUntil(
            [&] {
                while (sent < kCalls && sent - heard < kWindow) {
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
    r.call(nc, NetConnection::kClose, {});
    if (NetConnection* connection = NetConnection::ofScriptObject(nc))
        r.serviceUntil([&] { return !connection->io || connection->io->threadsFinished(); }, 5);
    r.serviceUntil([&] { return r.rtmp->connectionCount() == 0; }, 2);
    r.rtmp->reapClosing();
}
BENCHMARK(BM_OursCreateStreamRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    double transaction = 2;
    for (auto _ : state) {
        bool open = true;
        int sent = 0;
        int heard = 0;
        while (open && heard < kCalls) {
            while (open && sent < kCalls && sent - heard < kWindow) {
                open = sendCreateStream(session, transaction++);
                ++sent;
            }
            if (open && readResult(session))
                ++heard;
            else
                open = false;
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
BENCHMARK(BM_LibrtmpCreateStreamRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
