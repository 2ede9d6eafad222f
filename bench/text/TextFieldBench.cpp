// A script text field's `text` and `numLines`, and getTextFormat over 500
// runs, on the core player's field engine: a version 10 movie played by a
// headless core player places one multiline, word-wrapped field 400 pixels
// wide; its default format is "DejaVu Sans" at 12 points (a device font, as
// a script's defaultTextFormat gives it). Setting the text imports it as
// plain text and lays it out, as the `text` setter does; numLines reads the
// laid-out line count. The peer, in the same program, is Pango over
// fontconfig and FreeType with the same family, size and width:
// pango_layout_set_text and pango_layout_get_line_count on a fresh layout
// (a layout caches its lines, as the field does between changes).
#include "player/classic/natives/TextFormatRecord.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/RichEdit.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <benchmark/benchmark.h>

#if ZINTH_BENCH_HAVE_PANGO
#include <pango/pangoft2.h>
#endif

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLength = 10000;
constexpr int kWidthPixels = 400;
constexpr int kPoints = 12;
constexpr const char* kFamily = "DejaVu Sans";
constexpr int kRuns = 500;

// Words of 2 to 9 letters separated by spaces, a paragraph break every
// 1,000 characters: wrapped text of many lines.
std::string benchText()
{
    std::string text;
    uint32_t seed = 12345;
    while (text.size() < static_cast<size_t>(kLength)) {
        seed = seed * 1103515245u + 12345u;
        const int letters = 2 + static_cast<int>((seed >> 16) % 8);
        for (int i = 0; i < letters; ++i)
            text += static_cast<char>('a' + (seed >> (i + 3)) % 26);
        text += text.size() % 1000 < 10 ? '\r' : ' ';
    }
    text.resize(kLength);
    return text;
}

struct BenchField {
    static BenchField& instance()
    {
        static BenchField* shared = new BenchField;
        return *shared;
    }

    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
    std::vector<uint8_t> file;
    ClassicTextServices* services = nullptr;
    RichEdit* field = nullptr;

private:
    BenchField()
    {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
        player->setActiveSecurityContext(
            player->securityContextTable().contextForUrl("http://bench.test/movie.swf", 10));
        swftest::DefineEditText body;
        body.id = 1;
        body.bounds = {0, kWidthPixels * 20, 0, 400 * 20, {}};
        body.multiline = true;
        body.wordWrap = true;
        swftest::SwfMovieBuilder b;
        b.version(10).frameRate(0x1800);
        b.frameRect({0, 500 * 20, 0, 500 * 20, {}});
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
        if (!field)
            return;
        TextFormatRecord* format = TextFormatRecord::create(player.get());
        const std::u16string face(kFamily, kFamily + std::char_traits<char>::length(kFamily));
        format->setFontName(reinterpret_cast<const uint16_t*>(face.data()), static_cast<int32_t>(face.size()));
        format->size = kPoints;
        format->flags |= TextFormatRecord::kFont | TextFormatRecord::kSize;
        format->applyToFieldDefaults(services, field);
    }
};

BenchField* fieldOrSkip(benchmark::State& state)
{
    BenchField& real = BenchField::instance();
    if (!real.field) {
        state.SkipWithError("no field");
        return nullptr;
    }
    return &real;
}

void BM_TextFieldSetTextNumLines(benchmark::State& state)
{
    BenchField* real = fieldOrSkip(state);
    if (!real)
        return;
    const std::string text = benchText();
    int32_t lines = 0;
    for (auto _ : state) {
        real->field->parseHtml(text.c_str(), false);
        lines = real->field->lineCount;
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_TextFieldSetTextNumLines)->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_PANGO
void BM_PangoSetTextLineCount(benchmark::State& state)
{
    std::string text = benchText();
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    PangoFontMap* fonts = pango_ft2_font_map_new();
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(fonts), 72, 72);
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, kFamily);
    pango_font_description_set_size(description, kPoints * PANGO_SCALE);
    int lines = 0;
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_width(layout, (kWidthPixels - 4) * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        lines = pango_layout_get_line_count(layout);
        benchmark::DoNotOptimize(lines);
        g_object_unref(layout);
    }
    state.counters["lines"] = lines;
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(fonts);
}
BENCHMARK(BM_PangoSetTextLineCount)->Unit(benchmark::kMicrosecond);
#endif

// getTextFormat of the whole text after 500 runs of alternating colour
// and size: the merge of every run's format into one record.
void BM_TextFieldGetTextFormat500Runs(benchmark::State& state)
{
    BenchField* real = fieldOrSkip(state);
    if (!real)
        return;
    const std::string text = benchText();
    real->field->parseHtml(text.c_str(), false);
    const int32_t runLength = kLength / kRuns;
    for (int r = 0; r < kRuns; ++r) {
        TextFormatRecord* run = TextFormatRecord::create(real->player.get());
        run->color = r % 2 ? 0xFF0000 : 0x0000FF;
        run->size = kPoints + r % 3;
        run->flags |= TextFormatRecord::kColor | TextFormatRecord::kSize;
        run->applyRange(real->services, real->field, r * runLength, (r + 1) * runLength);
    }
    TextFormatRecord* merged = TextFormatRecord::create(real->player.get());
    for (auto _ : state) {
        merged->getRange(real->services, real->field, 0, kLength);
        benchmark::DoNotOptimize(merged->flags);
    }
}
BENCHMARK(BM_TextFieldGetTextFormat500Runs)->Unit(benchmark::kMicrosecond);

}  // namespace
