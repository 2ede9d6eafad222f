// Text format records over a 10,000-character field of 500 character runs
// and 50 paragraphs, on the fake text engine and on the core player's real
// field engine (a DefineEditText field of a version 10 movie played by a
// headless core player): getRange of the whole text, and applyRange of a
// size over its first half (on the real engine the write also lays the
// text out again from the line before the range through the end, as version
// 8 and later content does). The peers run the same merge and the same write
// over the same runs held in a plain vector, with the formats compared and
// interned the same way (a linear search of the format table), in the same
// program.
#include "bench/classic/ClassicBenchPlayer.h"

#include "player/classic/natives/TextFormatRecord.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/classic/FakeTextEngine.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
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

// The peer's merge: every run's formats merged once per change of index.
uint32_t mergeDirect(const DirectField& d) {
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
    return m.flags;
}

void BM_GetRangeDirect(benchmark::State& state) {
    ClassicBenchPlayer& bench = ClassicBenchPlayer::instance();
    FakeTextEngine engine(bench.player);
    const DirectField d = directOf(makeField(engine));
    for (auto _ : state) {
        benchmark::DoNotOptimize(mergeDirect(d));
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

// The peer's write: each run of the range takes a copy of its formats with
// the new height, interned by a linear search, and its indexes are filled.
void applyDirect(DirectField* d, std::vector<int32_t>* charIndex, std::vector<int32_t>* paraIndex, int32_t height,
                 int32_t limit) {
    int32_t begin = 0;
    for (const DirectRun& run : d->runs) {
        if (begin >= limit) {
            break;
        }
        const int32_t end = std::min(run.end, limit);
        CharFormatFields f = d->charFormats[static_cast<size_t>(run.charFormat)];
        f.height = height;
        f.resolvedName = f.faceName;
        const int32_t c = internLinear(&d->charFormats, f);
        const int32_t p = internLinear(&d->paraFormats, d->paraFormats[static_cast<size_t>(run.paraFormat)]);
        std::fill(charIndex->begin() + begin, charIndex->begin() + end, c);
        std::fill(paraIndex->begin() + begin, paraIndex->begin() + end, p);
        begin = end;
    }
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
        applyDirect(&d, &charIndex, &paraIndex, -400, kLength / 2);
        benchmark::DoNotOptimize(charIndex.data());
        state.PauseTiming();
        charIndex = charStart;
        paraIndex = paraStart;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyRangeDirect)->Unit(benchmark::kMicrosecond);

// ---- The real engine

// A headless core player on a collector of its own, playing a version 10
// movie whose one multiline field holds the text: 50 paragraphs, 500 runs
// written through TextFormatRecord::applyRange with the fake field's
// formats.
struct RealField {
    static RealField& instance() {
        static RealField* shared = new RealField;
        return *shared;
    }

    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
    std::vector<uint8_t> file;
    ClassicTextServices* services = nullptr;
    RichEdit* field = nullptr;

private:
    RealField() {
        ClassicBenchPlayer::instance();  // the page heap
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
        player->setActiveSecurityContext(
            player->securityContextTable().contextForUrl("http://bench.test/movie.swf", 8));
        swftest::DefineEditText body;
        body.id = 1;
        body.bounds = {0, 400 * 20, 0, 400 * 20, {}};
        body.multiline = true;
        swftest::SwfMovieBuilder b;
        b.version(10).frameRate(0x1800);
        b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
        b.add(swftest::defineEditText(body));
        swftest::PlaceObject2 place;
        place.depth = 1;
        place.characterId = 1;
        place.name = "body";
        b.add(swftest::placeObject2(place));
        b.add(swftest::showFrame());
        b.add(swftest::end());
        file = b.bytes();
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
        SObject* node = movie && movie->rootNode() ? movie->rootNode()->firstChild.value() : nullptr;
        services = player->textServices();
        field = node && services ? services->nodeTextField(node) : nullptr;
        if (!field) {
            return;
        }
        FakeTextEngine fake(ClassicBenchPlayer::instance().player);
        FakeTextField* source = makeField(fake);
        services->setPlainText(field, source->text);
        // Each run and each paragraph gets its fake format through a record.
        ClassicPlayer* classic = player.get();
        for (int r = 0; r < kRuns; ++r) {
            const CharFormatFields f = runFormat(r);
            TextFormatRecord* record = TextFormatRecord::create(classic);
            std::u16string face(f.faceName.begin(), f.faceName.end());
            record->setFontName(reinterpret_cast<const uint16_t*>(face.data()), static_cast<int32_t>(face.size()));
            record->color = f.color & 0xFFFFFF;
            record->letterSpacing = f.letterSpacing / 20.0;
            record->flags |= TextFormatRecord::kFont | TextFormatRecord::kColor | TextFormatRecord::kLetterSpacing;
            record->applyRange(services, field, r * kRunLength, (r + 1) * kRunLength);
        }
        for (int p = 0; p < kParagraphs; ++p) {
            const ParaFormatFields para = paragraphFormat(p);
            TextFormatRecord* record = TextFormatRecord::create(classic);
            record->leftMargin = para.leftMargin / 20;
            record->setTabStops(para.tabStops.data(), static_cast<int32_t>(para.tabStops.size()));
            record->flags |= TextFormatRecord::kLeftMargin;
            record->applyRange(services, field, p * kParagraphLength, (p + 1) * kParagraphLength);
        }
    }
};

// The real field, or null with the benchmark skipped when the movie made
// none.
RealField* realFieldOrSkip(benchmark::State& state) {
    RealField& real = RealField::instance();
    if (!real.field) {
        state.SkipWithError("no field");
        return nullptr;
    }
    return &real;
}

// The real field's runs and formats copied into the peer's plain vectors.
DirectField directOfReal(RealField& real, std::vector<int32_t>* charIndex, std::vector<int32_t>* paraIndex) {
    DirectField d;
    const int32_t length = real.services->textLength(real.field);
    int32_t charCount = 0;
    int32_t paraCount = 0;
    for (int32_t i = 0; i < length;) {
        const FormatRun run = real.services->formatRunAt(real.field, i);
        const int32_t end = std::max(run.end, i + 1);
        d.runs.push_back({end, run.charFormat, run.paraFormat});
        charCount = std::max(charCount, run.charFormat + 1);
        paraCount = std::max(paraCount, run.paraFormat + 1);
        charIndex->insert(charIndex->end(), static_cast<size_t>(end - i), run.charFormat);
        paraIndex->insert(paraIndex->end(), static_cast<size_t>(end - i), run.paraFormat);
        i = end;
    }
    for (int32_t c = 0; c < charCount; ++c) {
        d.charFormats.push_back(real.services->charFormat(real.field, c));
    }
    for (int32_t p = 0; p < paraCount; ++p) {
        d.paraFormats.push_back(real.services->paraFormat(real.field, p));
    }
    return d;
}

// The real field's runs in the peer's plain vectors; false, with the
// benchmark skipped, when the movie made no field.
bool realRunsOrSkip(benchmark::State& state, DirectField* d, std::vector<int32_t>* charIndex,
                    std::vector<int32_t>* paraIndex) {
    RealField* real = realFieldOrSkip(state);
    if (!real) {
        return false;
    }
    *d = directOfReal(*real, charIndex, paraIndex);
    return true;
}

void BM_GetRangeReal(benchmark::State& state) {
    RealField* found = realFieldOrSkip(state);
    if (!found) {
        return;
    }
    RealField& real = *found;
    for (auto _ : state) {
        TextFormatRecord* record = TextFormatRecord::create(real.player.get());
        record->getRange(real.services, real.field, 0, kLength);
        benchmark::DoNotOptimize(record->flags);
    }
}
BENCHMARK(BM_GetRangeReal)->Unit(benchmark::kMicrosecond);

// The run walk alone over the real field (what getRange pays besides its
// merges and format reads).
struct CountRuns final : FormatRunVisitor {
    int32_t runs = 0;
    void visit(const FormatRun*, int32_t count) override { runs += count; }
};

void BM_FormatRunWalkReal(benchmark::State& state) {
    RealField* found = realFieldOrSkip(state);
    if (!found) {
        return;
    }
    for (auto _ : state) {
        CountRuns count;
        found->services->visitFormatRuns(found->field, 0, kLength, count);
        benchmark::DoNotOptimize(count.runs);
    }
}
BENCHMARK(BM_FormatRunWalkReal)->Unit(benchmark::kMicrosecond);

void BM_GetRangeRealDirect(benchmark::State& state) {
    std::vector<int32_t> charIndex;
    std::vector<int32_t> paraIndex;
    DirectField d;
    if (!realRunsOrSkip(state, &d, &charIndex, &paraIndex)) {
        return;
    }
    state.counters["runs"] = static_cast<double>(d.runs.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(mergeDirect(d));
    }
}
BENCHMARK(BM_GetRangeRealDirect)->Unit(benchmark::kMicrosecond);

// The size alternates between 20 and 24 points, so every write changes the
// formats (and the layout) of the first half.
void BM_ApplyRangeReal(benchmark::State& state) {
    RealField* found = realFieldOrSkip(state);
    if (!found) {
        return;
    }
    RealField& real = *found;
    TextFormatRecord* record = TextFormatRecord::create(real.player.get());
    record->flags = TextFormatRecord::kSize;
    int round = 0;
    for (auto _ : state) {
        record->size = ++round % 2 ? 20 : 24;
        record->applyRange(real.services, real.field, 0, kLength / 2);
    }
}
BENCHMARK(BM_ApplyRangeReal)->Unit(benchmark::kMicrosecond);

void BM_ApplyRangeRealDirect(benchmark::State& state) {
    std::vector<int32_t> charIndex;
    std::vector<int32_t> paraIndex;
    DirectField d;
    if (!realRunsOrSkip(state, &d, &charIndex, &paraIndex)) {
        return;
    }
    int round = 0;
    for (auto _ : state) {
        applyDirect(&d, &charIndex, &paraIndex, ++round % 2 ? -400 : -480, kLength / 2);
        benchmark::DoNotOptimize(charIndex.data());
    }
}
BENCHMARK(BM_ApplyRangeRealDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
