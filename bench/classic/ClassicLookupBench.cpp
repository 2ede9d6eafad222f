// ScriptObject::findVariable and an overwriting ScriptObject::setVariable on
// objects of 6 records (searched linearly) and of 40 records (through the
// index), with exact names (root movie of SWF 10), when the last-found record
// answers (hit) and when it does not (miss: the names rotate); against
// std::unordered_map<uintptr_t, uintptr_t> find and insert_or_assign on the
// same interned name words, in the same run.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
#include "bench/classic/ClassicBenchPlayer.h"
#include "player/classic/model/ScriptObject.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Two objects with their names on the benchmark player, made once per
// program and never torn down.
struct Fixture {
    Fixture() {
        TestClassicPlayer* player = ClassicBenchPlayer::instance().player;
        for (int records : {6, 40}) {
            ScriptObject* obj = player->keep(player->newScriptObject(0));
            std::vector<ScriptAtom>& keys = names[records == 6 ? 0 : 1];
            for (int i = 0; i < records; ++i) {
                keys.push_back(player->name(("property" + std::to_string(i)).c_str()));
                obj->setVariable(keys.back(), ScriptAtom::integer(i), 0);
            }
            objects[records == 6 ? 0 : 1] = obj;
            std::unordered_map<uintptr_t, uintptr_t>& map = maps[records == 6 ? 0 : 1];
            for (int i = 0; i < records; ++i) {
                map.insert_or_assign(static_cast<uintptr_t>(keys[i].word()), static_cast<uintptr_t>(i));
            }
        }
    }

    static Fixture& instance() {
        static Fixture fixture;
        return fixture;
    }

    ScriptObject* objects[2];
    std::vector<ScriptAtom> names[2];
    std::unordered_map<uintptr_t, uintptr_t> maps[2];
};

// state.range(0): 0 for 6 records, 1 for 40; state.range(1): 1 hit, 0 miss.
void BM_FindVariable(benchmark::State& state) {
    Fixture& f = Fixture::instance();
    ScriptObject* obj = f.objects[state.range(0)];
    const std::vector<ScriptAtom>& keys = f.names[state.range(0)];
    const bool hit = state.range(1);
    obj->findVariableExact(keys[0]);
    size_t i = 0;
    for (auto _ : state) {
        const ScriptAtom key = hit ? keys[0] : keys[1 + i++ % (keys.size() - 1)];
        benchmark::DoNotOptimize(obj->findVariable(key));
    }
}

void BM_MapFind(benchmark::State& state) {
    Fixture& f = Fixture::instance();
    const std::unordered_map<uintptr_t, uintptr_t>& map = f.maps[state.range(0)];
    const std::vector<ScriptAtom>& keys = f.names[state.range(0)];
    const bool hit = state.range(1);
    size_t i = 0;
    for (auto _ : state) {
        const ScriptAtom key = hit ? keys[0] : keys[1 + i++ % (keys.size() - 1)];
        benchmark::DoNotOptimize(map.find(static_cast<uintptr_t>(key.word())));
    }
}

void BM_SetVariableOverwrite(benchmark::State& state) {
    Fixture& f = Fixture::instance();
    ScriptObject* obj = f.objects[state.range(0)];
    const std::vector<ScriptAtom>& keys = f.names[state.range(0)];
    const bool hit = state.range(1);
    size_t i = 0;
    for (auto _ : state) {
        const ScriptAtom key = hit ? keys[0] : keys[i % keys.size()];
        benchmark::DoNotOptimize(obj->setVariable(key, ScriptAtom::integer(static_cast<int32_t>(i++ & 0xFFFF)), 0));
    }
}

void BM_MapInsertOrAssign(benchmark::State& state) {
    Fixture& f = Fixture::instance();
    std::unordered_map<uintptr_t, uintptr_t>& map = f.maps[state.range(0)];
    const std::vector<ScriptAtom>& keys = f.names[state.range(0)];
    const bool hit = state.range(1);
    size_t i = 0;
    for (auto _ : state) {
        const ScriptAtom key = hit ? keys[0] : keys[i % keys.size()];
        benchmark::DoNotOptimize(map.insert_or_assign(static_cast<uintptr_t>(key.word()), i++ & 0xFFFF));
    }
}

void shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"indexed", "hit"});
    for (int indexed : {0, 1}) {
        for (int hit : {1, 0}) {
            b->Args({indexed, hit});
        }
    }
}

BENCHMARK(BM_FindVariable)->Apply(shapes);
BENCHMARK(BM_MapFind)->Apply(shapes);
BENCHMARK(BM_SetVariableOverwrite)->Apply(shapes);
BENCHMARK(BM_MapInsertOrAssign)->Apply(shapes);

}  // namespace
