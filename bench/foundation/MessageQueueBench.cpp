// Cross-thread messages: four threads each post 250,000 small messages to
// receivers while the main thread pumps them, against a std::mutex +
// std::deque queue drained the same way (one message taken per lock, handled
// through a virtual call, then deleted). The peer has no receiver lookup,
// clock reading or runtime entry per message.
//
// Run by hand: build/default/bench/foundation/bench_foundation_messages
// (the median of the repetitions is the figure to compare; time per message
// is the iteration time divided by 1,000,000, also given as items/s).
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/foundation/tables/VarHashTable.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;
constexpr int kMessagesPerThread = 250000;
constexpr int64_t kMessages = int64_t{kThreads} * kMessagesPerThread;

class BenchPlayer final : public CorePlayerServices {
public:
    explicit BenchPlayer(ASyncManager* manager) : m_manager(manager) {}
    ASyncManager* asyncManager() override { return m_manager; }
    Krgc::GC* deliveryCollector() override { return nullptr; }
    tolvane::AvmCore* deliveryCore() override { return nullptr; }
    bool mustDestroyAfterAbort() override { return false; }
    void destroyAfterAbort() override {}
    bool isShuttingDown() const override { return false; }
    bool isQuitRequested() const override { return false; }
    int modalSuspendCount() const override { return 0; }
    int resetSuspendCount() const override { return 0; }
    int currentVersion() const override { return 10; }
    // As the shell does: one request stays pending until the main thread
    // takes it.
    void notifyMainThread(NetworkASync*) override
    {
        if (!pumpPending.load(std::memory_order_relaxed))
            pumpPending.store(true, std::memory_order_relaxed);
    }
    void readConfigurationFile(const char*) override {}
    bool configurationFolder(ZinthString&) override { return false; }
    VirtualGlobals* createVirtualGlobals() override { return nullptr; }

    // Strings are not used by this benchmark.
    Krgc::GC* gc() const override { return nullptr; }
    StringRep16* emptyStringRep16() const override { return nullptr; }
    StringRep16* internStringRep(StringRep16* s) override { return s; }
    VarHashTable* charsetTable() const override { return nullptr; }
    void adoptCharsetTable(VarHashTable* table) override { delete table; }

    std::atomic<bool> pumpPending{false};

private:
    ASyncManager* m_manager;
};

class CountingReceiver;

struct SmallMessage : NetworkASyncMessage<SmallMessage, CountingReceiver> {
    explicit SmallMessage(int value) : value(value) {}
    int value;
};

// The counts of a receiver, on a cache line of their own: the posting
// threads read the receiver's closed flag on every post, and counts written
// next to it by the main thread would slow them down (the peer's counts are
// apart from its queue too).
struct alignas(64) Counts {
    int64_t sum = 0;
    int64_t count = 0;
};

class CountingReceiver final : public NetworkASync {
public:
    CountingReceiver(CorePlayerServices* player, Counts* counts) : NetworkASync(player), counts(counts) {}
    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }
    void handleMessage(SmallMessage* message)
    {
        counts->sum += message->value;
        ++counts->count;
    }
    Counts* counts;
};

void BM_ASyncManager(benchmark::State& state)
{
    Krgc::GCHeapConfig config;
    Krgc::GCHeap::initInstance(config);
    {
        ASyncManager manager;
        BenchPlayer player(&manager);
        std::vector<Counts> counts(kThreads);
        std::vector<CountingReceiver*> receivers;
        for (int i = 0; i < kThreads; ++i)
            receivers.push_back(new CountingReceiver(&player, &counts[i]));
        for (auto _ : state) {
            for (Counts& c : counts)
                c.count = 0;
            std::vector<std::thread> posters;
            for (int t = 0; t < kThreads; ++t) {
                posters.emplace_back([receiver = receivers[t]] {
                    for (int i = 0; i < kMessagesPerThread; ++i)
                        receiver->postMessage(new SmallMessage(i));
                });
            }
            int64_t delivered = 0;
            while (delivered < kMessages) {
                if (player.pumpPending.load(std::memory_order_relaxed))
                    player.pumpPending.store(false, std::memory_order_relaxed);
                manager.pump(33);
                delivered = 0;
                for (const Counts& c : counts)
                    delivered += c.count;
            }
            for (std::thread& poster : posters)
                poster.join();
        }
        state.SetItemsProcessed(state.iterations() * kMessages);
        manager.closeAllClients();
        manager.deleteFinishedClients(nullptr);
    }
    Krgc::GCHeap::destroyInstance();
}

// The peer: a plain locked deque of messages with a virtual handler.
struct PeerMessage {
    virtual ~PeerMessage() = default;
    virtual void deliver() = 0;
};

struct alignas(64) PeerReceiver {
    int64_t sum = 0;
    int64_t count = 0;
};

struct PeerSmallMessage final : PeerMessage {
    PeerSmallMessage(PeerReceiver* receiver, int value) : receiver(receiver), value(value) {}
    void deliver() override
    {
        receiver->sum += value;
        ++receiver->count;
    }
    PeerReceiver* receiver;
    int value;
};

void BM_MutexDeque(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<PeerMessage*> queue;
    std::vector<PeerReceiver> receivers(kThreads);
    for (auto _ : state) {
        for (PeerReceiver& receiver : receivers)
            receiver.count = 0;
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&, receiver = &receivers[t]] {
                for (int i = 0; i < kMessagesPerThread; ++i) {
                    auto* message = new PeerSmallMessage(receiver, i);
                    std::lock_guard<std::mutex> lock(mutex);
                    queue.push_back(message);
                }
            });
        }
        int64_t delivered = 0;
        while (delivered < kMessages) {
            PeerMessage* message = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!queue.empty()) {
                    message = queue.front();
                    queue.pop_front();
                }
            }
            if (!message)
                continue;
            message->deliver();
            delete message;
            ++delivered;
        }
        for (std::thread& poster : posters)
            poster.join();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

BENCHMARK(BM_ASyncManager)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
BENCHMARK(BM_MutexDeque)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

}  // namespace
