// NumberFormatter and DateTimeFormatter called as their native entries run
// them, beside ICU called directly, in batches of 100,000 calls:
//  - formatNumber of "de-DE" numbers against unum_formatDouble on one
//    formatter of the same locale;
//  - parseNumber of the formatted texts against unum_parseDouble;
//  - DateTimeFormatter.format and formatUTC (long styles, "de-DE") against
//    udat_format on one formatter.
#include "api/globalization/DateTimeFormatterClasses.h"
#include "api/globalization/NumberFormatterClasses.h"
#include "bench/PlayerBenchCore.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/strings/String.h"

#include <benchmark/benchmark.h>
#include <unicode/udat.h>
#include <unicode/unum.h>

#include <string>
#include <vector>

namespace {

using namespace tolvane;

// Times batches of formatting and parsing on one long-lived set of player objects, and the same
// batches on ICU handles that each ICU benchmark opens and closes itself. Both sides draw their
// numbers from valueAt, so they work on equal input. Setup, including the texts to be parsed, is
// done before the timed loop. Each benchmark reports its calls as items, so a batch of 50 ms reads
// as 2 million items per second, or 500 ns a call.
constexpr int kBatch = 100000;
constexpr int kDistinctValues = 1000;

struct Held {
    PlayerToplevel* toplevel = nullptr;
    NumberFormatterObject* numbers = nullptr;
    DateTimeFormatterObject* dates = nullptr;
    DateObject* date = nullptr;
};

// Deterministic spread of positive and negative values in quarter steps, which a double holds
// exactly: valueAt(1) is 7919 * 1.25 - 250000.5 = -240101.75. The remainder keeps results between
// -250000.5 and 1000002. The product is computed in int, so i must stay at or below 271181; the
// largest used, 99999, gives 791892081.
double valueAt(int i)
{
    return (i * 7919 % 1000003) * 1.25 - 250000.5;
}

// Creates the instance only; bench() then calls ctor on it with the locale. The cast is unchecked,
// so classId must name the class that T describes.
template <typename T>
T* make(PlayerToplevel* top, int32_t classId)
{
    ClassClosure* cls = top->resolveClassById(classId);
    return static_cast<T*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
}

benchcore::PlayerBenchCore<Held>& bench()
{
    // Built at the first call and never deleted, so every benchmark shares the same objects and
    // whichever runs first does the setup before its loop.
    static auto* made = [] {
        auto* b = new benchcore::PlayerBenchCore<Held>();
        PlayerAvmCore* core = b->core;
        PlayerToplevel* top = b->held.toplevel;
        b->held.numbers = make<NumberFormatterObject>(top, 250);
        b->held.numbers->ctor(core->newStringFromUtf8CString("de-DE"));
        b->held.dates = make<DateTimeFormatterObject>(top, 242);
        String* longStyle = core->internConstantCString("long");
        b->held.dates->ctor(core->newStringFromUtf8CString("de-DE"), longStyle, longStyle);
        ClassClosure* dateClass = top->dateClass();
        // The array starts with the class itself, followed by the one real argument; the count
        // passed to construct leaves the class out, hence 1 for two entries. The time value is the
        // same one BM_IcuUdatFormat passes.
        Atom argv[] = {dateClass->toAtom(), core->doubleToAtom(1709211909000.0)};
        b->held.date = static_cast<DateObject*>(atomToObject(dateClass->construct(1, argv)));
        // These references are never dropped here, so the three objects stay alive between
        // benchmarks.
        b->held.numbers->incrementRef();
        b->held.dates->incrementRef();
        b->held.date->incrementRef();
        return b;
    }();
    return *made;
}

// The null pattern leaves the format to the locale's decimal style. The caller owns the handle and
// must pass it to unum_close.
UNumberFormat* icuNumbers()
{
    UErrorCode error = U_ZERO_ERROR;
    return unum_open(UNUM_DECIMAL, nullptr, 0, "de_DE", nullptr, &error);
}

void BM_NumberFormatterFormatNumber(benchmark::State& state)
{
    Held& held = bench().held;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(held.numbers->formatNumber(valueAt(i)));
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_NumberFormatterFormatNumber)->Unit(benchmark::kMillisecond);

void BM_IcuFormatDouble(benchmark::State& state)
{
    UNumberFormat* format = icuNumbers();
    UChar buffer[128];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // ICU calls return at once when handed a failed status, so the code is reset for each
            // call; otherwise one failure would turn the rest of the batch into empty calls. The
            // buffer is ample: the longest texts, such as 1.000.000,75, have 12 characters.
            UErrorCode error = U_ZERO_ERROR;
            benchmark::DoNotOptimize(unum_formatDouble(format, valueAt(i), buffer, 128, nullptr, &error));
        }
    }
    unum_close(format);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_IcuFormatDouble)->Unit(benchmark::kMillisecond);

void BM_NumberFormatterParseNumber(benchmark::State& state)
{
    Held& held = bench().held;
    std::vector<String*> texts;
    for (int i = 0; i < kDistinctValues; ++i) {
        String* text = held.numbers->formatNumber(valueAt(i));
        // The vector holds plain pointers, so each text takes a reference of its own to last
        // through the timed loop.
        text->incrementRef();
        texts.push_back(text);
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(held.numbers->parseNumber(texts[static_cast<size_t>(i % kDistinctValues)]));
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_NumberFormatterParseNumber)->Unit(benchmark::kMillisecond);

// Parses texts that ICU itself formatted from the same first 1000 values, so each library reads
// its own output. Every batch goes through the texts 100 times; call 2345 reads text 345.
void BM_IcuParseDouble(benchmark::State& state)
{
    UNumberFormat* format = icuNumbers();
    std::vector<std::u16string> texts;
    for (int i = 0; i < kDistinctValues; ++i) {
        UChar buffer[128];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length = unum_formatDouble(format, valueAt(i), buffer, 128, nullptr, &error);
        texts.emplace_back(buffer, static_cast<size_t>(length));
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const std::u16string& text = texts[static_cast<size_t>(i % kDistinctValues)];
            UErrorCode error = U_ZERO_ERROR;
            benchmark::DoNotOptimize(
                unum_parseDouble(format, text.data(), static_cast<int32_t>(text.size()), nullptr, &error));
        }
    }
    unum_close(format);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_IcuParseDouble)->Unit(benchmark::kMillisecond);

// Passing false selects the variant that includes the local zone's conversion, which makes
// BM_IcuUdatFormat its closest counterpart.
void BM_DateTimeFormatterFormat(benchmark::State& state)
{
    Held& held = bench().held;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(held.dates->formatImplementation(held.date, false));
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_DateTimeFormatterFormat)->Unit(benchmark::kMillisecond);

// formatUTC: the same without the local zone's conversion of the Date.
void BM_DateTimeFormatterFormatUTC(benchmark::State& state)
{
    Held& held = bench().held;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(held.dates->formatImplementation(held.date, true));
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_DateTimeFormatterFormatUTC)->Unit(benchmark::kMillisecond);

void BM_IcuUdatFormat(benchmark::State& state)
{
    UErrorCode error = U_ZERO_ERROR;
    // The null zone id means ICU's default time zone, and both styles are long, as in the player's
    // formatter. The pattern arguments stay empty because the styles decide the format.
    UDateFormat* format = udat_open(UDAT_LONG, UDAT_LONG, "de_DE", nullptr, 0, nullptr, 0, &error);
    UChar buffer[128];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            error = U_ZERO_ERROR;
            benchmark::DoNotOptimize(udat_format(format, 1709211909000.0, buffer, 128, nullptr, &error));
        }
    }
    udat_close(format);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_IcuUdatFormat)->Unit(benchmark::kMillisecond);

}  // namespace

