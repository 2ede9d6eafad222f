// Building a player string by appending short pieces: a StringRep16 rope, one
// collector node per append and one flattening copy at the first read,
// against std::u16string's +=. Each iteration builds one text of kPieces
// pieces of 8 units and reads its characters once; compare the medians.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/tables/VarHashTable.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/GCRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr int kPieces = 10000;
constexpr char16_t kPiece[] = u"12345678";
constexpr int kPieceUnits = 8;

// The page heap, an incremental collector and what the strings ask of a
// player, started once per program.
class BenchPlayer final : public CorePlayerServices {
public:
    BenchPlayer() {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        m_gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        m_empty = StringRep16::createPlayerEmptyString(m_gc);
        // The player keeps its empty string alive for its lifetime.
        m_root = new Krgc::GCRoot(m_gc, &m_empty, sizeof m_empty);
    }

    static BenchPlayer& instance() {
        static BenchPlayer player;
        return player;
    }

    Krgc::GC* gc() const override { return m_gc; }
    int currentVersion() const override { return 10; }
    StringRep16* emptyStringRep16() const override { return m_empty; }
    StringRep16* internStringRep(StringRep16* s) override { return s; }
    VarHashTable* charsetTable() const override { return nullptr; }
    void adoptCharsetTable(VarHashTable* table) override { delete table; }

    // Messages, sockets and globals are not used by this benchmark.
    ASyncManager* asyncManager() override { return nullptr; }
    Krgc::GC* deliveryCollector() override { return nullptr; }
    tolvane::AvmCore* deliveryCore() override { return nullptr; }
    bool mustDestroyAfterAbort() override { return false; }
    void destroyAfterAbort() override {}
    bool isShuttingDown() const override { return false; }
    bool isQuitRequested() const override { return false; }
    int modalSuspendCount() const override { return 0; }
    int resetSuspendCount() const override { return 0; }
    void notifyMainThread(NetworkASync*) override {}
    void readConfigurationFile(const char*) override {}
    bool configurationFolder(ZinthString&) override { return false; }
    VirtualGlobals* createVirtualGlobals() override { return nullptr; }

private:
    Krgc::GC* m_gc;
    StringRep16* m_empty;
    Krgc::GCRoot* m_root;
};

void BM_StringRep16Append(benchmark::State& state) {
    BenchPlayer& player = BenchPlayer::instance();
    // One piece shared by every append, as a text built from the same
    // constant would be.
    StringRep16* piece = StringRep16::createFromUtf16N(&player, reinterpret_cast<const uint16_t*>(kPiece),
                                                       kPieceUnits, 10);
    for (auto _ : state) {
        StringRep16* text = player.emptyStringRep16();
        for (int i = 0; i < kPieces; ++i) {
            StringRep16::append(text, piece);
        }
        benchmark::DoNotOptimize(text->chars());
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
    benchmark::DoNotOptimize(piece);
}

void BM_U16StringAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string text;
        for (int i = 0; i < kPieces; ++i) {
            text += kPiece;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
}

// The flattening read alone, timed by hand around the read, over ropes of
// growing length: it must stay linear in the length.
void BM_StringRep16FlattenRead(benchmark::State& state) {
    BenchPlayer& player = BenchPlayer::instance();
    StringRep16* piece = StringRep16::createFromUtf16N(&player, reinterpret_cast<const uint16_t*>(kPiece),
                                                       kPieceUnits, 10);
    const auto pieces = static_cast<int>(state.range(0));
    for (auto _ : state) {
        StringRep16* text = player.emptyStringRep16();
        for (int i = 0; i < pieces; ++i) {
            StringRep16::append(text, piece);
        }
        // A full collection (the rope stays: the stack holds it), so that the
        // read's one allocation does not pay for collection work the building
        // left behind.
        player.gc()->collect();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(text->chars());
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetComplexityN(state.range(0));
    benchmark::DoNotOptimize(piece);
}

BENCHMARK(BM_StringRep16Append);
BENCHMARK(BM_U16StringAppend);
BENCHMARK(BM_StringRep16FlattenRead)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Iterations(50)->UseManualTime()->Complexity(benchmark::oN);

}  // namespace
