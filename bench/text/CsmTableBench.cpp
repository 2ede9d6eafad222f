// The renderer's CSM table choice and a run's working row, with 100 tables
// a script set (eight rows each) in the movie beside the 49 built-in ones.
// No library keeps these tables, so there is no peer: the figures are
// reported.
//  - FindCSMTable/0: a font named after the movie's 100th table;
//    /1: a font named after a built-in table ("Verdana", after the movie's
//    tables were searched); /2: an unknown name (every search fails, the
//    font's hint decides).
//  - BlendedRow/0: a run's rows from the movie's table and the working row
//    blended from them, over 33 sizes (8 to 40 pixels); /1: the same from
//    the built-in "Arial"; /2: the movie's table while the movie's
//    anti-alias override sends the search to the built-in tables.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tests/text/glyphs/FakeGlyphPlayer.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/Pellior.h"

namespace {

using glyphs_test::FakeGlyphPlayer;
using glyphs_test::FakeMovie;

constexpr int kScriptTables = 100;
constexpr int kRowsPerTable = 8;
constexpr uint32_t kDefineFont3 = 75;

struct Scene {
    FakeGlyphPlayer player;
    FakeMovie movie;
    pellior::Pellior* renderer = pellior::getPelliorInstance(&player);
    SObject* node = player.nodeOf(&movie);

    Scene()
    {
        pellior::CSMTables* tables = player.movieCSMTables(FakeGlyphPlayer::handle(movie));
        for (int t = 0; t < kScriptTables; ++t) {
            pellior::CSMTable* table = tables->findOrAdd(("Script Face " + std::to_string(t)).c_str(), 0);
            for (int r = 0; r < kRowsPerTable; ++r)
                table->appendRow(6.0f + 5.0f * float(r / 2), uint32_t(r % 2), 0.4f + 0.02f * float(r),
                                 -0.5f - 0.02f * float(r), 1.0f);
        }
    }
    ScriptPlayer* movieHandle() { return FakeGlyphPlayer::handle(movie); }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_FindCSMTable(benchmark::State& state)
{
    Scene& s = scene();
    const char* names[] = {"Script Face 99", "Verdana", "Unknown Face"};
    const char* name = names[state.range(0)];
    SCharacter* font = s.player.font(kDefineFont3, 0, 1);
    for (auto _ : state) {
        const pellior::CSMTable* table = s.renderer->findCSMTable(s.movieHandle(), name, font);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_FindCSMTable)->Arg(0)->Arg(1)->Arg(2);

void BM_BlendedRow(benchmark::State& state)
{
    Scene& s = scene();
    const int which = int(state.range(0));
    const pellior::CSMTable* table = which == 1 ? s.renderer->builtinTables().find("Arial", 0)
                                                : s.player.movieCSMTables(s.movieHandle())->find("Script Face 50", 0);
    s.movie.antiAliasOverride = which == 2 ? 1 : 999;
    pellior::CSMSettings settings(s.node, 0);
    settings.sharpness = 100.0f;
    settings.thickness = -50.0f;
    float checksum = 0;
    for (auto _ : state) {
        for (int size = 8; size <= 40; ++size) {
            const pellior::CSMRow* lower = nullptr;
            const pellior::CSMRow* upper = nullptr;
            table->findRows(s.node, &s.player, float(size), pellior::kCSMDarkText, &lower, &upper);
            pellior::CSMRow working = pellior::kDefaultCSMRow;
            pellior::pelliorBlendCSMRows(settings, float(size), &working, lower, upper);
            checksum += working.adjustedInside;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * 33);
    s.movie.antiAliasOverride = 999;
}
BENCHMARK(BM_BlendedRow)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
