// The shaping driver against HarfBuzz's hb_shape in the same run, same font,
// text and direction: a 1,000-word Latin paragraph and an Arabic paragraph
// on DejaVu Sans, a Devanagari paragraph on the tests' fixture font (the
// machine has no Devanagari face); ours is tykAnalyseParagraph plus
// tykShapeParagraph (bidi, clusters and scripts included), theirs hb_shape
// with its default features. Also the first open of a face by name:
// tykRegistryFindFont on a new registry against fontconfig's match plus
// FreeType's FT_New_Face. A missing peer or face is skipped with a message.

#include <benchmark/benchmark.h>

#include "bench/text/BenchHeap.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/text/ShapingFonts.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykRegistry.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/tykLocale.h"

#if ZINTH_BENCH_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif
#if ZINTH_BENCH_HAVE_HARFBUZZ
#include <hb.h>
#endif

namespace {

using namespace tyk;

using tyk::bench::Heap;

// Times shaping of the same text by two engines, and opening a font by name in two ways. For
// shaping, a case prepares its font bytes and text and hands them to ours or theirs, which set up
// the face before the timed loop and make, fill, shape and destroy a new buffer inside it. Both
// leave the glyph count of the last round as a counter, so a difference in output shows beside the
// times. The cases that open by name keep the whole lookup inside the loop.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A file that cannot be opened gives an empty vector, since the stream iterator equals the end at
// once. Face and theirs both take empty bytes to mean a missing face.
std::vector<std::uint8_t> readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The i / 3 term shifts the walk after every third word, so the text is not one short cycle. With
// the 12 Latin words, i = 0, 1, 2, 3 picks indices 0, 7, 2 and 10: office, quick, final, AVATAR.
// The list must not be empty, as its size is the divisor.
std::u16string paragraph(const std::vector<std::u16string>& words, std::size_t count)
{
    std::u16string text;
    for (std::size_t i = 0; i < count; i++) {
        text += words[(i * 7 + i / 3) % words.size()];
        text += u' ';
    }
    return text;
}

// Holds the letter runs that fonts join (ffi, fi, ffl) and accents in both forms: one word has a
// precomposed letter, another a plain e followed by U+0301.
std::u16string latinText()
{
    return paragraph({u"office", u"the", u"final", u"shaping", u"caf\u00E9", u"fluffy", u"re\u0301sume\u0301",
                      u"quick", u"brown", u"waffle", u"AVATAR", u"Typography"},
                     1000);
}
// The third word carries a vowel mark, U+064E, so mark placement is exercised along with the
// joining of letters.
std::u16string arabicText()
{
    return paragraph({u"\u0627\u0644\u0633\u0644\u0627\u0645", u"\u0639\u0644\u064A\u0643\u0645",
                      u"\u0628\u064E\u064A\u062A", u"\u0643\u062A\u0627\u0628", u"\u0645\u062F\u0631\u0633\u0629"},
                     300);
}
// The words cover a vowel sign shown before its consonant, a leading RA with virama, a conjunct,
// and a conjunct followed by that vowel sign.
std::u16string devanagariText()
{
    return paragraph({u"\u0915\u093F", u"\u0930\u094D\u0915", u"\u0915\u094D\u0937", u"\u0915\u094D\u0930\u093F"}, 300);
}

// Keeps the bytes, heap, source and font together. The destructor body runs before the members are
// destroyed, so the font and source are released while the heap and bytes still exist.
struct Face {
    std::vector<std::uint8_t> bytes;
    Heap heap;
    tykStatus status = 0;
    tykFontSource* source = nullptr;
    tykFont* font = nullptr;
    // Empty bytes or a failed source leave font null, so a caller needs to test font alone.
    explicit Face(std::vector<std::uint8_t> b) : bytes(std::move(b))
    {
        if (bytes.empty())
            return;
        source = tykMemorySourceCreate(&heap, &status, bytes.data(), std::uint32_t(bytes.size()), 0, nullptr);
        if (source)
            font = tykFontCreate(&heap, &status, source, 0, nullptr);
    }
    ~Face()
    {
        // The font was created from the source, so it goes first.
        tykFontDestroy(font);
        if (source)
            source->destroy(source);
    }
};

// baseLevel is the bidi level of the paragraph: 0 for left to right, 1 for right to left.
void ours(benchmark::State& state, const std::vector<std::uint8_t>& bytes, const std::u16string& text,
          std::uint32_t baseLevel)
{
    Face face(bytes);
    if (!face.font) {
        state.SkipWithError("face not available");
        return;
    }
    Heap heap;
    std::size_t glyphs = 0;
    for (auto _ : state) {
        tykStatus status = 0;
        tykGlyphBuffer* b = tykGlyphBufferCreate(&heap, &status);
        tykGlyphBufferAppendText(b, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
        // The attributes are set record by record inside the timed loop, so their cost is part of
        // the result. The size is 12 shifted up by 11 bits, 24576.
        for (std::uint32_t i = 0; i < b->count; i++) {
            tykGlyphSetFont(b, i, face.font);
            tykGlyphSetLocale(b, i, tykLocaleRoot());
            tykGlyphSetFontSize(b, i, 12 << 11);
            tykGlyphSetBreakClass(b, i, 1);
        }
        tykAnalyseParagraph(b, 0, b->count, baseLevel);
        tykShapeParagraph(b, 0, b->count, nullptr, 0);
        // SkipWithError marks the run as failed but does not leave the loop, so the buffer is
        // still destroyed below.
        if (b->status != 0)
            state.SkipWithError("shaping failed");
        glyphs = b->count;
        benchmark::DoNotOptimize(b->records);
        tykGlyphBufferDestroy(b);
    }
    state.counters["glyphs"] = double(glyphs);
}

#if ZINTH_BENCH_HAVE_HARFBUZZ
// The blob refers to the caller's bytes without copying them, so they must outlive it. The callers
// pass a temporary, which lives until this call returns.
void theirs(benchmark::State& state, const std::vector<std::uint8_t>& bytes, const std::u16string& text, bool rtl)
{
    if (bytes.empty()) {
        state.SkipWithError("face not available");
        return;
    }
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    unsigned glyphs = 0;
    for (auto _ : state) {
        // hb_shape replaces the characters in the buffer with glyphs, so a shaped buffer cannot be
        // shaped again as text.
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), int(text.size()), 0, -1);
        // The guess on the next line fills in only what is unset: it finds the script and language
        // and leaves this direction alone.
        hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        glyphs = hb_buffer_get_length(buffer);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
        hb_buffer_destroy(buffer);
    }
    state.counters["glyphs"] = double(glyphs);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
#else
// Keeps the peer cases registered without the library, so they show up as skipped instead of
// vanishing from the results.
void theirs(benchmark::State& state, const std::vector<std::uint8_t>&, const std::u16string&, bool)
{
    state.SkipWithError("HarfBuzz not installed: peer skipped");
}
#endif

void BM_LatinOurs(benchmark::State& s) { ours(s, readFile(kDejaVu), latinText(), 0); }
void BM_LatinHarfBuzz(benchmark::State& s) { theirs(s, readFile(kDejaVu), latinText(), false); }
// Level 1 here and rtl = true in the HarfBuzz case below must agree, or the two would shape
// different directions.
void BM_ArabicOurs(benchmark::State& s) { ours(s, readFile(kDejaVu), arabicText(), 1); }
void BM_ArabicHarfBuzz(benchmark::State& s) { theirs(s, readFile(kDejaVu), arabicText(), true); }
void BM_DevanagariOurs(benchmark::State& s) { ours(s, tyk::test::devanagariFontBytes(true), devanagariText(), 0); }
void BM_DevanagariHarfBuzz(benchmark::State& s)
{
    theirs(s, tyk::test::devanagariFontBytes(true), devanagariText(), false);
}
BENCHMARK(BM_LatinOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatinHarfBuzz)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArabicOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArabicHarfBuzz)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevanagariOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevanagariHarfBuzz)->Unit(benchmark::kMicrosecond);

// First open of a face by name.
void BM_OpenByNameOurs(benchmark::State& state)
{
    const std::u16string name = u"DejaVu Sans";
    // The request points into name, which must therefore outlive the loop. The length is in UTF-16
    // units, 11 here.
    tykFontRequest request{reinterpret_cast<const std::uint16_t*>(name.data()), std::uint32_t(name.size()), 0, 0};
    Heap heap;
    for (auto _ : state) {
        tykStatus status = 0;
        // A new registry each round keeps an earlier round's lookup in it from shortening this
        // one.
        tykRegistry* registry = tykRegistryCreate(&heap, &status, 0);
        tykFont* font = tykRegistryFindFont(&status, registry, &request);
        if (!font)
            state.SkipWithError("DejaVu Sans not found");
        benchmark::DoNotOptimize(font);
        tykRegistryDestroy(registry);
    }
}
BENCHMARK(BM_OpenByNameOurs)->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_FREETYPE
void BM_OpenByNameFontconfigFreeType(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
        // Both substitutions must come before FcFontMatch. The null configuration is fontconfig's
        // current one, which stays loaded between rounds.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        // This will point into match, so the face is opened before match is destroyed, and the
        // string is not freed by itself.
        FcChar8* file = nullptr;
        int index = 0;
        FT_Face face = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face);
        }
        if (!face)
            state.SkipWithError("no face");
        benchmark::DoNotOptimize(face);
        FT_Done_Face(face);
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    FT_Done_FreeType(library);
}
BENCHMARK(BM_OpenByNameFontconfigFreeType)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
