// Text format records over a 10,000-character field of 500 character runs
// and 50 paragraphs on the fake text engine: getRange of the whole text, and
// applyRange of a size over its first half. The peers run the same merge
// and the same write over the same runs held in a plain vector, with the
// formats compared and interned the same way (a linear search of the
// format table), in the same program.
#include "bench/classic/ClassicBenchPlayer.h"

#include "player/classic/natives/TextFormatRecord.h"
#include "tests/support/classic/FakeTextEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kLength = 10000;
constexpr int kRuns = 500;
constexpr int kParagraphs = 50;
constexpr int kRunLength = kLength / kRuns;
constexpr int kParagraphLength = kLength / kParagraphs;

CharFormatFields runFormat(int i) {
    CharFormatFields f;
    f.faceName = f.resolvedName = i % 2 ? "Verdana" : "Georgia";
    f.url = "http://example.test/";
    f.height = -240;
    f.color = 0xFF000000u | static_cast<uint32_t>(i % 3);
    f.letterSpacing = i;
    return f;
}

ParaFormatFields paragraphFormat(int i) {
    ParaFormatFields p;
    p.leftMargin = 20 * (i % 4);
    p.tabStops = {40, 80};
    return p;
}

FakeTextField* makeField(FakeTextEngine& engine) {
    std::string text(kLength, 'x');
    for (int p = 1; p < kParagraphs; ++p) {
        text[static_cast<size_t>(p * kParagraphLength - 1)] = '\r';
    }
    FakeTextField* field = engine.newField(text, 10);
    for (int r = 0; r < kRuns; ++r) {
        engine.format(field, r * kRunLength, (r + 1) * kRunLength, runFormat(r));
    }
    for (int p = 0; p < kParagraphs; ++p) {
        engine.formatParagraph(field, p * kParagraphLength, (p + 1) * kParagraphLength, paragraphFormat(p));
    }
    return field;
}

// The peer: the same runs in a plain vector, merged into plain fields.
struct DirectRun {
    int32_t end;
    int32_t charFormat;
    int32_t paraFormat;
};
struct DirectField {
    std::vector<DirectRun> runs;
    std::vector<CharFormatFields> charFormats;
    std::vector<ParaFormatFields> paraFormats;
};

DirectField directOf(FakeTextField* field) {
    DirectField d;
    d.charFormats = field->charFormats;
    d.paraFormats = field->paraFormats;
    for (int i = 0; i < kLength; ++i) {
        if (d.runs.empty() || d.runs.back().charFormat != field->charIndex[i] ||
            d.runs.back().paraFormat != field->paraIndex[i]) {
            d.runs.push_back({i + 1, field->charIndex[i], field->paraIndex[i]});
        } else {
            d.runs.back().end = i + 1;
        }
    }
    return d;
}

struct DirectMerge {
    uint32_t flags = 0;
    uint32_t mixed = 0;
    std::string font;
    std::string url;
    int32_t size = 0;
    int32_t color = 0;
    int32_t letterSpacing = 0;
    int32_t leftMargin = 0;
    bool bullet = false;
    std::vector<int32_t> tabStops;

    template <class T>
    void merge(uint32_t bit, T* field, const T& value) {
        if (mixed & bit) {
            return;
        }
        if (!(flags & bit)) {
            *field = value;
            flags |= bit;
        } else if (!(*field == value)) {
            flags &= ~bit;
            mixed |= bit;
        }
    }
};

void BM_GetRange(benchmark::State& state) {
    ClassicBenchPlayer& bench = ClassicBenchPlayer::instance();
    FakeTextEngine engine(bench.player);
    FakeTextField* field = makeField(engine);
    for (auto _ : state) {
        TextFormatRecord* record = TextFormatRecord::create(bench.player);
        record->getRange(&engine, field->opaque(), 0, kLength);
        benchmark::DoNotOptimize(record->flags);
    }
}
BENCHMARK(BM_GetRange)->Unit(benchmark::kMicrosecond);

void BM_GetRangeDirect(benchmark::State& state) {
    ClassicBenchPlayer& bench = ClassicBenchPlayer::instance();
    FakeTextEngine engine(bench.player);
    const DirectField d = directOf(makeField(engine));
    for (auto _ : state) {
        DirectMerge m;
        int32_t lastChar = -1;
        int32_t lastPara = -1;
        for (const DirectRun& run : d.runs) {
            if (run.charFormat != lastChar) {
                const CharFormatFields& f = d.charFormats[static_cast<size_t>(run.charFormat)];
                m.merge(0x1, &m.font, f.resolvedName);
                m.merge(0x40, &m.url, f.url);
                m.merge(0x2, &m.size, f.height < 0 ? -f.height / 20 : f.height / 10);
                m.merge(0x4, &m.color, static_cast<int32_t>(f.color & 0xFFFFFF));
                m.merge(0x40000, &m.letterSpacing, f.letterSpacing);
                lastChar = run.charFormat;
            }
            if (run.paraFormat != lastPara) {
                const ParaFormatFields& p = d.paraFormats[static_cast<size_t>(run.paraFormat)];
                m.merge(0x200, &m.leftMargin, p.leftMargin / 20);
                m.merge(0x8000, &m.bullet, p.bullet);
                m.merge(0x4000, &m.tabStops, p.tabStops);
                lastPara = run.paraFormat;
            }
        }
        benchmark::DoNotOptimize(m.flags);
    }
}
BENCHMARK(BM_GetRangeDirect)->Unit(benchmark::kMicrosecond);

void BM_ApplyRange(benchmark::State& state) {
    ClassicBenchPlayer& bench = ClassicBenchPlayer::instance();
    FakeTextEngine engine(bench.player);
    FakeTextField* field = makeField(engine);
    const std::vector<int32_t> charIndex = field->charIndex;
    const std::vector<int32_t> paraIndex = field->paraIndex;
    TextFormatRecord* record = TextFormatRecord::create(bench.player);
    record->size = 20;
    record->flags = TextFormatRecord::kSize;
    for (auto _ : state) {
        record->applyRange(&engine, field->opaque(), 0, kLength / 2);
        state.PauseTiming();
        field->charIndex = charIndex;
        field->paraIndex = paraIndex;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyRange)->Unit(benchmark::kMicrosecond);

template <class Format>
int32_t internLinear(std::vector<Format>* table, const Format& format) {
    const auto it = std::find(table->begin(), table->end(), format);
    if (it != table->end()) {
        return static_cast<int32_t>(it - table->begin());
    }
    table->push_back(format);
    return static_cast<int32_t>(table->size() - 1);
}

void BM_ApplyRangeDirect(benchmark::State& state) {
    ClassicBenchPlayer& bench = ClassicBenchPlayer::instance();
    FakeTextEngine engine(bench.player);
    FakeTextField* field = makeField(engine);
    DirectField d = directOf(field);
    std::vector<int32_t> charIndex = field->charIndex;
    std::vector<int32_t> paraIndex = field->paraIndex;
    const std::vector<int32_t> charStart = charIndex;
    const std::vector<int32_t> paraStart = paraIndex;
    for (auto _ : state) {
        int32_t begin = 0;
        for (const DirectRun& run : d.runs) {
            if (begin >= kLength / 2) {
                break;
            }
            const int32_t end = std::min(run.end, kLength / 2);
            CharFormatFields f = d.charFormats[static_cast<size_t>(run.charFormat)];
            f.height = -400;
            f.resolvedName = f.faceName;
            const int32_t c = internLinear(&d.charFormats, f);
            const int32_t p = internLinear(&d.paraFormats, d.paraFormats[static_cast<size_t>(run.paraFormat)]);
            std::fill(charIndex.begin() + begin, charIndex.begin() + end, c);
            std::fill(paraIndex.begin() + begin, paraIndex.begin() + end, p);
            begin = end;
        }
        benchmark::DoNotOptimize(charIndex.data());
        state.PauseTiming();
        charIndex = charStart;
        paraIndex = paraStart;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyRangeDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
