// Building a text by appending short pieces: a String chain, which writes
// into its buffer's free room and answers a new dependent String per append,
// against std::string::append. Each iteration builds one text of kPieces
// pieces from the empty string; compare the times per piece.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// for medians.
#include "BenchCore.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using tolvane::String;

constexpr const char* kPieces[] = {"id", "=", "4711", "; ", "name", "=\"", "value", "\" "};
constexpr int kPieceKinds = static_cast<int>(std::size(kPieces));

void BM_StringAppend(benchmark::State& state)
{
    auto& runtime = tolvane::bench::BenchRuntime::instance();
    const auto count = static_cast<int>(state.range(0));
    int32_t lengths[kPieceKinds];
    for (int i = 0; i < kPieceKinds; ++i)
        lengths[i] = tolvane::strlenChecked(kPieces[i]);
    for (auto _ : state) {
        String* text = runtime.core->emptyString;
        for (int i = 0; i < count; ++i) {
            const void* chars = kPieces[i % kPieceKinds];
            text = text->appendChars(nullptr, &chars, lengths[i % kPieceKinds], String::kWidth8);
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_StdStringAppend(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text.append(kPieces[i % kPieceKinds]);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_StringAppend)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdStringAppend)->Arg(16)->Arg(1000)->Arg(100000);

}  // namespace
