// SortedIntMap beside absl::btree_map<int32_t, void*> on 1,000,000 keys:
// lookups of every key in a shuffled order (target ≤ 1.5× the btree) and
// inserts, in rising order (the movies' common case) and shuffled (report
// only). Then 10,000 local connection round trips between two managers of
// one process (report only): the sender queues a message and polls (the
// post), the receiver polls (the delivery).
#include "platform/localconnection/LocalConnectionManager.h"
#include "platform/localconnection/LocalConnectionPlayerServices.h"
#include "platform/util/SortedIntMap.h"
#include "player/security/SecurityPlayerServices.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <absl/container/btree_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs the same keys and values through both containers, so that the two figures of a pair can be
// set side by side. The lookup cases fill a map before the timed loop; the insert cases build and
// drop a new one in each iteration. The shuffled cases share one key list, made on first use and
// kept. The round-trip case stands apart: it starts a heap and a collector of its own, gives two
// players a manager each and drives sender and receiver in turn from one loop, counting what
// arrives.
constexpr int32_t kKeys = 1000000;

// Holds 0, 3, 6 and so on up to 2,999,997 in an order fixed by the seed, so that both containers
// meet the same sequence within a run. The list is built at the first call; later calls return the
// same vector.
const std::vector<int32_t>& shuffledKeys()
{
    static const std::vector<int32_t> keys = [] {
        std::vector<int32_t> k(kKeys);
        std::iota(k.begin(), k.end(), 0);
        for (int32_t& key : k)
            key *= 3;
        std::shuffle(k.begin(), k.end(), std::mt19937(30158));
        return k;
    }();
    return keys;
}

// Makes a pointer-sized number that the bench only stores and sums. The added one keeps key 0 from
// giving a null pointer: 0 becomes 1, 6 becomes 7.
void* valueOf(int32_t key)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(key) + 1);
}

void BM_SortedIntMapLookup(benchmark::State& state)
{
    SortedIntMap map;
    for (int32_t i = 0; i < kKeys; ++i)
        map.put(i * 3, valueOf(i * 3));
    const std::vector<int32_t>& keys = shuffledKeys();
    for (auto _ : state) {
        uintptr_t sum = 0;
        // The result of find goes to valueAt with no test for a miss, because the shuffled list
        // holds exactly the keys put above. Summing the values gives each lookup a use, so the
        // compiler cannot drop it.
        for (int32_t key : keys)
            sum += reinterpret_cast<uintptr_t>(map.valueAt(map.find(key)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_SortedIntMapLookup)->Unit(benchmark::kMillisecond);

void BM_BtreeLookup(benchmark::State& state)
{
    absl::btree_map<int32_t, void*> map;
    for (int32_t i = 0; i < kKeys; ++i)
        map.emplace(i * 3, valueOf(i * 3));
    const std::vector<int32_t>& keys = shuffledKeys();
    for (auto _ : state) {
        uintptr_t sum = 0;
        // The iterator is dereferenced without a comparison with end(), so a missing key would be
        // undefined behaviour: the fill loop and shuffledKeys() must keep the same count and the
        // same step of 3.
        for (int32_t key : keys)
            sum += reinterpret_cast<uintptr_t>(map.find(key)->second);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_BtreeLookup)->Unit(benchmark::kMillisecond);

void BM_SortedIntMapInsertRising(benchmark::State& state)
{
    for (auto _ : state) {
        // Made inside the loop so that each fill starts from an empty map; its growth and its
        // destructor are part of the time.
        SortedIntMap map;
        for (int32_t i = 0; i < kKeys; ++i)
            map.put(i * 3, valueOf(i));
        benchmark::DoNotOptimize(map.count());
    }
}
BENCHMARK(BM_SortedIntMapInsertRising)->Unit(benchmark::kMillisecond);

void BM_BtreeInsertRising(benchmark::State& state)
{
    for (auto _ : state) {
        absl::btree_map<int32_t, void*> map;
        for (int32_t i = 0; i < kKeys; ++i)
            map.emplace(i * 3, valueOf(i));
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_BtreeInsertRising)->Unit(benchmark::kMillisecond);

// Shuffled inserts move half the entries on average: quadratic, so a tenth
// of the keys.
void BM_SortedIntMapInsertShuffled(benchmark::State& state)
{
    const std::vector<int32_t>& keys = shuffledKeys();
    for (auto _ : state) {
        SortedIntMap map;
        // The first 100,000 entries of the shuffled list are spread over the full key range, not
        // the smallest keys.
        for (int32_t i = 0; i < kKeys / 10; ++i)
            map.put(keys[i], valueOf(i));
        benchmark::DoNotOptimize(map.count());
    }
}
BENCHMARK(BM_SortedIntMapInsertShuffled)->Unit(benchmark::kMillisecond);

void BM_BtreeInsertShuffled(benchmark::State& state)
{
    const std::vector<int32_t>& keys = shuffledKeys();
    for (auto _ : state) {
        absl::btree_map<int32_t, void*> map;
        // Takes the same tenth of the list as the SortedIntMap case; the two bounds must change
        // together or the times no longer compare.
        for (int32_t i = 0; i < kKeys / 10; ++i)
            map.emplace(keys[i], valueOf(i));
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_BtreeInsertShuffled)->Unit(benchmark::kMillisecond);

// ---- Round trips

class BenchPlayer final : public LocalConnectionPlayerServices {
public:
    explicit BenchPlayer(Krgc::GC* gc) : gc(gc), security(gc) {}
    ~BenchPlayer()
    {
        // Each slot that was filled gives up its manager here, so a player must go before the
        // collector it was made with.
        for (LocalConnectionManager* manager : managers) {
            if (manager)
                manager->destroy();
        }
    }
    // Returns the slot by reference, so a manager stored through it is the one the destructor
    // destroys.
    LocalConnectionManager*& localConnectionManagerSlot(bool perUser) override { return managers[perUser ? 1 : 0]; }
    Krgc::GC* localConnectionCollector() override { return gc; }
    SecurityPlayerServices& localConnectionSecurity() override { return security; }
    void setLastLocalConnectionTime(double) override {}
    void reportLocalConnectionAccess(const char*, const char*, int32_t, int32_t, int32_t) override {}
    // Never asked: the bench has no classic objects.
    ClassicPlayer& localConnectionClassicPlayer() override { return *classic; }
    int32_t localConnectionNetworking() override { return 0; }
    void logLocalConnectionDiagnostic(int32_t) override {}

    Krgc::GC* gc;
    FakeSecurityPlayer security;
    ClassicPlayer* classic = nullptr;
    LocalConnectionManager* managers[2] = {nullptr, nullptr};
};

class CountingConnection final : public LocalConnection {
public:
    // The counter belongs to the caller and must outlive every delivery.
    CountingConnection(Krgc::GC* gc, int64_t* count) : LocalConnection(gc), m_count(count) {}
    const void* owner() override { return this; }
    const char* connectionName() override { return "_bench"; }
    char versionChar() override { return '3'; }
    void deliverMessage(const uint8_t*, uint32_t, LocalConnectionNotice*) override { ++*m_count; }
    SecurityContext* ownerSecurityContext() override { return nullptr; }
    SecurityContext* effectiveSecurityContext() override { return nullptr; }

private:
    int64_t* m_count;
};

class BenchItem final : public MsgQueueItem {
public:
    // Creating an item is enough to post it. The byte pointer is set before the body runs, so the
    // manager can ask for the length and the bytes as soon as it has the item.
    BenchItem(Krgc::GC* gc, LocalConnectionManager* manager, const std::vector<uint8_t>* bytes)
        : MsgQueueItem(gc, 3, nullptr)
        , m_bytes(bytes)
    {
        manager->enqueue(this);
    }
    const void* owner() override { return this; }
    uint32_t messageLength() override { return static_cast<uint32_t>(m_bytes->size()); }
    // Points into the caller's vector without a copy, so that vector must not be resized or freed
    // while an item may still be read.
    const uint8_t* messageBytes() override { return m_bytes->data(); }
    void onSendResult(bool) override {}

private:
    const std::vector<uint8_t>* m_bytes;
};

void BM_LocalConnectionRoundTrips(benchmark::State& state)
{
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    Krgc::GCHeap::initInstance(config);
    auto* gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    {
        // The inner block ends the players, and with them their managers, before the collector is
        // deleted and the heap instance destroyed below.
        BenchPlayer receiver(gc);
        BenchPlayer sender(gc);
        int64_t delivered = 0;
        LocalConnectionManager* in = getLocalConnectionManager(&receiver, false, true);
        LocalConnectionManager* out = getLocalConnectionManager(&sender, false, true);
        in->addConnection(new CountingConnection(gc, &delivered));
        // "_bench", then a method name and a 64-byte argument, as AMF0.
        std::vector<uint8_t> message = {0x02, 0x00, 0x06, '_', 'b', 'e', 'n', 'c', 'h',
                                        0x02, 0x00, 0x03, 's', 'a', 'y', 0x02, 0x00, 0x40};
        // The 64 bytes must match the last length prefix, 0x0040. With the 18 bytes before them
        // the message is 82 bytes long.
        message.resize(message.size() + 64, 'm');
        for (auto _ : state) {
            for (int trip = 0; trip < 10000; ++trip) {
                // The order matters: the item is queued, the sender's poll posts it, then the
                // receiver's poll picks it up, so one message is under way at a time.
                new BenchItem(gc, out, &message);
                out->pollMessages();
                in->pollMessages();
            }
        }
        // When no message is lost, this equals 10,000 times the iterations.
        state.counters["delivered"] = static_cast<double>(delivered);
        state.SetItemsProcessed(state.iterations() * 10000);
    }
    delete gc;
    Krgc::GCHeap::destroyInstance();
}
BENCHMARK(BM_LocalConnectionRoundTrips)->Unit(benchmark::kMillisecond);

}  // namespace
