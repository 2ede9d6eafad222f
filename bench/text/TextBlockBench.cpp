// A text block laying a 10,000-character paragraph (DejaVu Sans, 12 pixels)
// into lines of 300 pixels until createTextLine answers null: the paragraph
// built from its element, composed and broken line by line, each line a
// TextLine with its shaped line and metrics. Beside Pango laying out the
// same text in the same face, size and width (pango_layout_set_text and
// pango_layout_get_line_count on a fresh layout), in the same run.
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextLineObject.h"
#include "bench/PlayerBenchCore.h"

#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

#include <benchmark/benchmark.h>

#if ZINTH_BENCH_HAVE_PANGO
#include <pango/pangoft2.h>
#endif

#include <string>
#include <vector>

namespace {

using namespace tolvane;

// Times the breaking of one paragraph into lines, through text objects constructed by class id and
// through Pango. A shared Runtime holds the element format, so it is made once; a round then
// constructs an element and a block and asks for lines until none comes. Both cases report the
// line count of their last round, which shows whether they broke the text alike.
constexpr int32_t kCharacters = 10000;
constexpr double kWidthPixels = 300;
constexpr const char* kFamily = "DejaVu Sans";
constexpr int32_t kElementFormatId = 198;
constexpr int32_t kFontDescriptionId = 201;
constexpr int32_t kTextBlockId = 214;
constexpr int32_t kTextElementId = 331;

struct Held {
    PlayerToplevel* toplevel = nullptr;
    ScriptObject* format = nullptr;
};

struct Runtime : benchcore::PlayerBenchCore<Held> {};

// Made on first use and never destroyed, so no teardown runs at exit.
Runtime& runtime()
{
    static Runtime* r = new Runtime();
    return *r;
}

std::string benchText()
{
    const std::string sentence = "The quick brown fox jumps over the lazy dog while financial officers file reports. ";
    std::string text;
    // Appends whole sentences past the limit, then cuts. The sentence has 83 characters, so 121
    // copies make 10043 and the cut drops 43. The text is ASCII, so bytes and characters agree.
    while (text.size() < kCharacters)
        text += sentence;
    text.resize(kCharacters);
    return text;
}

void BM_TextBlockCreateLines(benchmark::State& state)
{
    Runtime& r = runtime();
    // The benchmark library may call this function several times to settle the iteration count;
    // the format survives between calls.
    if (!r.held.format) {
        const Atom description =
            r.construct(kFontDescriptionId, {r.core->newStringFromUtf8CString(kFamily)->toAtom()});
        r.held.format = atomToObject(r.construct(kElementFormatId, {description, r.core->doubleToAtom(12)}));
    }
    const Atom text = r.core->newStringFromUtf8CString(benchText().c_str())->toAtom();
    int32_t lines = 0;
    for (auto _ : state) {
        const Atom element = r.construct(kTextElementId, {text, r.held.format->toAtom()});
        auto* block = static_cast<TextBlockObject*>(atomToObject(r.construct(kTextBlockId, {element})));
        lines = 0;
        TextLineObject* previous = nullptr;
        // Passing the line just made asks for the one after it; null asks for the first.
        while (TextLineObject* line = block->DoCreateTextLine(previous, kWidthPixels, 0, false, nullptr)) {
            previous = line;
            ++lines;
        }
        benchmark::DoNotOptimize(previous);
        block->set_content(nullptr);
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_TextBlockCreateLines)->Unit(benchmark::kMillisecond);

#if ZINTH_BENCH_HAVE_PANGO
void BM_PangoLayOutPeer(benchmark::State& state)
{
    const std::string text = benchText();
    PangoFontMap* fonts = pango_ft2_font_map_new();
    // At 72 dots per inch a point is a pixel, so size 12 matches the other case; at 96 it would be
    // 16 pixels.
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(fonts), 72, 72);
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, kFamily);
    pango_font_description_set_size(description, 12 * PANGO_SCALE);
    int lines = 0;
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        // Pango measures in units of 1 / PANGO_SCALE, so 300 pixels become 307200.
        pango_layout_set_width(layout, static_cast<int>(kWidthPixels) * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        // Pango lays out lazily. Without this query the round would time little more than storing
        // the text.
        lines = pango_layout_get_line_count(layout);
        benchmark::DoNotOptimize(lines);
        g_object_unref(layout);
    }
    state.counters["lines"] = lines;
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(fonts);
}
BENCHMARK(BM_PangoLayOutPeer)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
