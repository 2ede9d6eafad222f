// A remoting gateway's 1 MB response read by a connection's packet: 16 bodies
// ("/1/onResult" .. "/16/onResult"), each a strict array of 730 objects of five
// properties (two numbers, two strings, a boolean), every value decoded into
// classic objects and handed to a delivery that keeps nothing; beside it,
// librtmp's AMF_Decode of the same 16 body values (its decoded values freed
// with AMF_Reset), which reads no remoting envelope.
#include <benchmark/benchmark.h>

#include <librtmp/amf.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/net/rtmp/ClassicClasses.h"
#include "net/rtmp/FAPPacket.h"
#include "tests/net/rtmp/RemotingBytes.h"

namespace {

using remotingbytes::Bytes;

constexpr int kBodies = 16;
constexpr int kObjectsPerBody = 730;

void putNumber(Bytes& out, double value)
{
    out.push_back(0x00);
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

void putText(Bytes& out, const std::string& text)
{
    out.push_back(0x02);
    remotingbytes::putName(out, text);
}

// A strict array of objects {id, name, score, active, tag}.
Bytes bodyValue(int body)
{
    Bytes out;
    out.push_back(0x0A);
    remotingbytes::put32(out, kObjectsPerBody);
    for (int i = 0; i < kObjectsPerBody; ++i) {
        out.push_back(0x03);
        remotingbytes::putName(out, "id");
        putNumber(out, body * 1000.0 + i);
        remotingbytes::putName(out, "name");
        putText(out, "player number " + std::to_string(i) + " of table " + std::to_string(body));
        remotingbytes::putName(out, "score");
        putNumber(out, i * 0.25);
        remotingbytes::putName(out, "active");
        out.push_back(0x01);
        out.push_back(i % 2);
        remotingbytes::putName(out, "tag");
        putText(out, i % 3 ? "regular" : "champion");
        out.push_back(0x00);
        out.push_back(0x00);
        out.push_back(0x09);
    }
    return out;
}

// A packet whose deliveries are counted and dropped.
class CountingPacket final : public FAPPacket {
public:
    explicit CountingPacket(ClassicPlayer* player) { classicPlayer = player; }
    bool deliver(const char*, ScriptAtom, bool isBody, bool) override
    {
        bodies += isBody ? 1 : 0;
        return true;
    }
    int64_t bodies = 0;
};

struct Rig {
    Rig()
    {
        packet = new CountingPacket(player.classic);
        std::vector<remotingbytes::Body> made;
        for (int b = 1; b <= kBodies; ++b) {
            values.push_back(bodyValue(b));
            made.push_back({"/" + std::to_string(b) + "/onResult", values.back()});
        }
        bytes = remotingbytes::response(0, {}, made);
    }
    ~Rig() { delete packet; }
    benchsupport::ClassicBenchPlayer& player = benchsupport::sharedClassicPlayer();
    CountingPacket* packet;
    std::vector<Bytes> values;
    Bytes bytes;
};

Rig& rig()
{
    static Rig* instance = new Rig;
    return *instance;
}

void BM_ParseRemotingResponseOneMegabyte(benchmark::State& state)
{
    Rig& r = rig();
    const int64_t before = r.packet->bodies;
    for (auto _ : state)
        r.packet->parseResponse(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()));
    if (r.packet->bodies - before != state.iterations() * kBodies)
        state.SkipWithError("not every body was delivered");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.bytes.size()));
}
BENCHMARK(BM_ParseRemotingResponseOneMegabyte)->Unit(benchmark::kMillisecond);

void BM_LibrtmpAmfDecodeSameBodies(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        for (const Bytes& value : r.values) {
            AMFObject object;
            const int used =
                AMF_Decode(&object, reinterpret_cast<const char*>(value.data()), static_cast<int>(value.size()), FALSE);
            if (used != static_cast<int>(value.size()))
                state.SkipWithError("librtmp did not read a whole body");
            benchmark::DoNotOptimize(object.o_num);
            AMF_Reset(&object);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.bytes.size()));
}
BENCHMARK(BM_LibrtmpAmfDecodeSameBodies)->Unit(benchmark::kMillisecond);

}  // namespace
