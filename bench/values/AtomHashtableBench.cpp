// The Atom hashtable against std::unordered_map and absl::flat_hash_map on
// the same keys, in one run: integer Atoms and string Atoms (distinct String
// objects, compared by identity as interned names are), inserted into a new
// table and looked up in a full one. The other maps hold the same Atom words
// with their library's own hash. Compare the times per key.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// for medians.
#include "BenchCore.h"

#include "vm/gc/GCRoot.h"
#include "vm/values/tables/AtomHashtable.h"
#include "vm/values/tables/HeapList.h"
#include "vm/values/tables/ListImpl.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using tolvane::Atom;
using tolvane::AtomHashtable;

enum KeyKind { kIntegers, kStrings };

// The keys of a run, counted in a list the collector sees, so that the string
// keys live as long as the program.
class Keys {
public:
    static const std::vector<Atom>& of(KeyKind kind, size_t count)
    {
        static Keys keys;
        std::vector<Atom>& chosen = kind == kIntegers ? keys.m_integers : keys.m_strings;
        while (chosen.size() < count)
            chosen.push_back(kind == kIntegers ? keys.integer(chosen.size()) : keys.string(chosen.size()));
        return chosen;
    }

private:
    Keys()
    {
        auto& runtime = tolvane::bench::BenchRuntime::instance();
        m_holder = new (runtime.gc) tolvane::HeapList<tolvane::AtomList>(runtime.gc);
        m_root = new Krgc::GCRoot(runtime.gc, &m_holder, sizeof m_holder);
    }

    // Integers spread over the Atom range, as property indices and keys are.
    Atom integer(size_t i) { return tolvane::integerToAtom(static_cast<int32_t>((i * 2654435761u) % 100000000)); }
    Atom string(size_t i)
    {
        const std::string text = "property" + std::to_string(i);
        auto& runtime = tolvane::bench::BenchRuntime::instance();
        const Atom atom = tolvane::newStringFromLatin1(runtime.core, text.data(), static_cast<int32_t>(text.size()),
                                                       tolvane::String::kWidth8, false)
                              ->toAtom();
        m_holder->list.add(atom);
        return atom;
    }

    std::vector<Atom> m_integers;
    std::vector<Atom> m_strings;
    tolvane::HeapList<tolvane::AtomList>* m_holder;
    Krgc::GCRoot* m_root;
};

// A collector object holding a table, as a script object does.
struct TableHolder final : Krgc::GCFinalizedObject {
    ~TableHolder() override { table.destroy(); }
    AtomHashtable table;
};

TableHolder* newTable()
{
    auto* gc = tolvane::bench::BenchRuntime::instance().gc;
    auto* holder = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) TableHolder;
    holder->table.initCapacity(gc, 2);
    return holder;
}

void put(AtomHashtable& table, Atom key, Atom value)
{
    if (table.isFull())
        table.grow(nullptr);
    table.add(key, value);
}

// Lookups in a shuffled order of the keys.
std::vector<Atom> probes(const std::vector<Atom>& keys, size_t count)
{
    std::vector<Atom> order(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count));
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    return order;
}

void BM_AtomHashtableInsert(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const std::vector<Atom>& keys = Keys::of(static_cast<KeyKind>(state.range(1)), count);
    for (auto _ : state) {
        TableHolder* holder = newTable();
        for (size_t i = 0; i < count; ++i)
            put(holder->table, keys[i], keys[i]);
        benchmark::DoNotOptimize(holder);
        delete holder;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

template <class Map>
void BM_MapInsert(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const std::vector<Atom>& keys = Keys::of(static_cast<KeyKind>(state.range(1)), count);
    for (auto _ : state) {
        Map map;
        for (size_t i = 0; i < count; ++i)
            map[keys[i]] = keys[i];
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_AtomHashtableLookup(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const std::vector<Atom>& keys = Keys::of(static_cast<KeyKind>(state.range(1)), count);
    TableHolder* holder = newTable();
    Krgc::GCRoot root(tolvane::bench::BenchRuntime::instance().gc, &holder, sizeof holder);
    for (size_t i = 0; i < count; ++i)
        put(holder->table, keys[i], keys[i]);
    const std::vector<Atom> order = probes(keys, count);
    for (auto _ : state) {
        for (Atom key : order)
            benchmark::DoNotOptimize(holder->table.get(key));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    delete holder;
}

template <class Map>
void BM_MapLookup(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const std::vector<Atom>& keys = Keys::of(static_cast<KeyKind>(state.range(1)), count);
    Map map;
    for (size_t i = 0; i < count; ++i)
        map[keys[i]] = keys[i];
    const std::vector<Atom> order = probes(keys, count);
    for (auto _ : state) {
        for (Atom key : order)
            benchmark::DoNotOptimize(map.find(key)->second);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

using StdMap = std::unordered_map<Atom, Atom>;
using AbslMap = absl::flat_hash_map<Atom, Atom>;

// Arguments: key count, key kind (0 integers, 1 strings).
void keyArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int kind : {kIntegers, kStrings}) {
        for (int count : {16, 1000, 10000, 100000})
            benchmark->Args({count, kind});
    }
}

BENCHMARK(BM_AtomHashtableInsert)->Apply(keyArguments);
BENCHMARK_TEMPLATE(BM_MapInsert, StdMap)->Apply(keyArguments);
BENCHMARK_TEMPLATE(BM_MapInsert, AbslMap)->Apply(keyArguments);
BENCHMARK(BM_AtomHashtableLookup)->Apply(keyArguments);
BENCHMARK_TEMPLATE(BM_MapLookup, StdMap)->Apply(keyArguments);
BENCHMARK_TEMPLATE(BM_MapLookup, AbslMap)->Apply(keyArguments);

}  // namespace
