// The replies a connection hears: 16 "_result" replies to calls, each with a
// 20-property info object, decoded by processCommands in one pass (the
// classic objects built, the replies then find no pending call), and the
// decode alone (the classic AMF0 reader, values into a table of 64, the
// names shared from pass to pass as a connection shares them) beside
// librtmp's AMF_Decode of the same payloads; and buildConnectCommand per
// call (report only).
#include <benchmark/benchmark.h>

#include <librtmp/amf.h>

#include <string>
#include <vector>

#include "bench/net/rtmp/ClassicClasses.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"

namespace {

constexpr int kReplies = 16;
constexpr int kProperties = 20;

struct Rig {
    Rig()
    {
        rtmp = new FakeRtmpPlayer(*classic, gc);
        nc = classic->keep(classic->newScriptObject(0));
        nc->setKind(NetConnection::kKindNetConnection);
        connection = new NetConnection(rtmp);
        connection->scriptObject = nc;
        nc->setNativeData(reinterpret_cast<uintptr_t>(connection));
        NetConnection::addToPlayer(connection);
        // One "_result" of call 2 with its 20-property info object.
        ScriptObject* info = classic->keep(classic->newScriptObject(0));
        for (int k = 0; k < kProperties; ++k) {
            const std::string name = "property" + std::to_string(k);
            if (k % 2)
                info->setNumberByCString(name.c_str(), k * 1.5);
            else
                info->setStringByCString(name.c_str(), ("value of " + name).c_str());
        }
        WKScriptVariableParser writer(classic, false);
        RCScriptAtom values[4];
        values[0].setCString(classic, "_result", 8);
        values[1].setDouble(2, classic);
        values[2].setNull();
        values[3].setObject(info);
        for (RCScriptAtom& v : values)
            writer.serializeAtomAndReset(&v, false);
        payload.assign(writer.buffer(), writer.buffer() + writer.length());
    }
    ~Rig() { delete rtmp; }
    benchsupport::ClassicBenchPlayer& player = benchsupport::sharedClassicPlayer();
    TestClassicPlayer* const classic = player.classic;
    Krgc::GC* const gc = player.gc;
    FakeRtmpPlayer* rtmp;
    ScriptObject* nc;
    NetConnection* connection;
    std::vector<uint8_t> payload;
};

Rig& rig()
{
    static Rig* instance = new Rig;
    return *instance;
}

void BM_ProcessCommandsSixteenReplies(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < kReplies; ++k)
            r.connection->controlChannel.queueIncoming(buildRtmpMessage(
                nullptr, 20, r.payload.data(), static_cast<uint32_t>(r.payload.size()), 0));
        state.ResumeTiming();
        NetConnection::processCommands(r.connection);
    }
    state.SetItemsProcessed(state.iterations() * kReplies);
}
BENCHMARK(BM_ProcessCommandsSixteenReplies);

void BM_DecodeSixteenReplies(benchmark::State& state)
{
    Rig& r = rig();
    // The replies share their names from one pass to the next, as a
    // connection's replies do in processCommands.
    ClassicNameCache names(r.classic);
    for (auto _ : state) {
        for (int k = 0; k < kReplies; ++k) {
            WKScriptVariableParser reader(r.payload.data(), static_cast<uint32_t>(r.payload.size()), r.classic,
                                          false);
            reader.shareNameCache(&names);
            RCScriptAtom values[NetConnection::kMaxCommandValues];
            int count = 0;
            while (count < NetConnection::kMaxCommandValues && reader.remaining() > 0 && !reader.error())
                reader.serializeAtomAndReset(&values[count++], false);
            benchmark::DoNotOptimize(count);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReplies);
}
BENCHMARK(BM_DecodeSixteenReplies);

void BM_LibrtmpAmfDecodeSixteenReplies(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        for (int k = 0; k < kReplies; ++k) {
            AMFObject object;
            const int used = AMF_Decode(&object, reinterpret_cast<const char*>(r.payload.data()),
                                        static_cast<int>(r.payload.size()), FALSE);
            benchmark::DoNotOptimize(used);
            AMF_Reset(&object);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReplies);
}
BENCHMARK(BM_LibrtmpAmfDecodeSixteenReplies);

void BM_BuildConnectCommand(benchmark::State& state)
{
    Rig& r = rig();
    NativeCallInfo call {};
    call.player = r.classic;
    for (auto _ : state) {
        WKMessage* message = NetConnection::buildConnectCommand(r.connection, &call, "rtmp://127.0.0.1/live", "live",
                                                                false, 1, 0);
        benchmark::DoNotOptimize(message);
        deleteMessage(message);
    }
}
BENCHMARK(BM_BuildConnectCommand);

}  // namespace
