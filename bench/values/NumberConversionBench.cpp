// Shortest-digit printing against std::to_chars, and parsing against strtod,
// on the same random doubles (uniform over the finite bit patterns) in the
// same run. Each iteration converts one double; compare the times per item.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// for medians.
#include "vm/values/numbers/DoubleFormatting.h"
#include "vm/values/numbers/NumberParsing.h"
#include "vm/values/numbers/ShortestDigits.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Times the printing and parsing of doubles over one fixed sample. randomDoubles draws the sample
// once, shortestTexts derives its texts from it, and each benchmark steps through one of the two
// with a counter taken modulo the sample size. Both are fetched before the timed loop, so building
// them is not measured. The size, 65,536, is a power of two, which lets the modulo be a bit mask
// instead of a division.
constexpr size_t kSampleCount = 1 << 16;

const std::vector<double>& randomDoubles()
{
    static const std::vector<double> values = [] {
        std::vector<double> result;
        std::mt19937_64 random(12345);
        while (result.size() < kSampleCount) {
            // A pattern whose eleven exponent bits are all set is an infinity or a NaN, about one
            // draw in 2048. It is dropped and another is drawn, so the sample still reaches its
            // full size.
            const double value = std::bit_cast<double>(random());
            if (std::isfinite(value))
                result.push_back(value);
        }
        return result;
    }();
    return values;
}

// The shortest texts of the same doubles, as std::to_chars writes them; both
// parsers read these.
const std::vector<std::string>& shortestTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> result;
        for (double value : randomDoubles()) {
            char buffer[64];
            // to_chars writes no terminating zero, so the text ends at the returned pointer. A
            // sign, 17 digits, a point and e-308 make 24 characters, so 64 bytes are enough.
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
            result.emplace_back(buffer, end);
        }
        return result;
    }();
    return texts;
}

void PrintShortest_FormatDouble(benchmark::State& state)
{
    const std::vector<double>& values = randomDoubles();
    size_t i = 0;
    for (auto _ : state) {
        const tolvane::DoubleText text = tolvane::formatDouble(values[i++ % kSampleCount], tolvane::kFormatShortest, tolvane::kMaxShortestDigits);
        benchmark::DoNotOptimize(text.chars());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PrintShortest_FormatDouble);

void PrintShortest_DigitsOnly(benchmark::State& state)
{
    const std::vector<double>& values = randomDoubles();
    size_t i = 0;
    char digits[tolvane::kMaxShortestDigits];
    for (auto _ : state) {
        int32_t exponent = 0;
        // Only a positive magnitude reaches shortestDigits: fabs drops the sign, and a zero passes
        // 0 to the barrier instead of being converted.
        const double value = std::fabs(values[i++ % kSampleCount]);
        benchmark::DoNotOptimize(value > 0 ? tolvane::shortestDigits(value, digits, exponent) : 0);
        benchmark::DoNotOptimize(exponent);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PrintShortest_DigitsOnly);

void PrintShortest_StdToChars(benchmark::State& state)
{
    const std::vector<double>& values = randomDoubles();
    size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i++ % kSampleCount]);
        benchmark::DoNotOptimize(result.ptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PrintShortest_StdToChars);

void Parse_StringToDouble(benchmark::State& state)
{
    const std::vector<std::string>& texts = shortestTexts();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = texts[i++ % kSampleCount];
        double value = 0;
        benchmark::DoNotOptimize(tolvane::stringToDouble(tolvane::CodeUnitView::latin1(text), &value, true, true));
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Parse_StringToDouble);

void Parse_Strtod(benchmark::State& state)
{
    const std::vector<std::string>& texts = shortestTexts();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = texts[i++ % kSampleCount];
        // strtod finds the end of its input by the terminating zero, which c_str supplies.
        benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Parse_Strtod);

}  // namespace
