// The font layer and the lookup engine on a DejaVu face, each against its
// peer in the same run: opening the face (FreeType's FT_New_Memory_Face),
// mapping every character of its cmap (FT_Get_Char_Index), and "liga",
// "kern" and "mark" over 10,000 mapped glyphs (HarfBuzz's hb_shape with only
// those features on). Without the face or a peer the case is skipped.

#include <benchmark/benchmark.h>

#include "bench/text/BenchHeap.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykLayout.h"
#include "text/services/layout/tykGlyphBuffer.h"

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

// Times opening a face, mapping characters and applying layout features, with a peer case for each
// where the libraries are built in. The font file is read once into a static vector that the later
// faces are opened over, so the bytes stay in place until the process ends. A missing file gives
// an empty vector, which the cases detect directly or through a null font in Open, and then skip.
// Inputs are prepared before the timed loops, and both sides of a pair get the same bytes,
// characters or text.
const std::vector<std::uint8_t>& face()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// Latin words with ligature candidates and a combining mark, 10,000 units.
std::u16string shapingText()
{
    static const std::u16string words[] = {u"office", u"fluffy", u"AVATAR", u"cafe\u0301", u"Wave", u"fiancee\u0301",
                                           u"To", u"yield", u"ffi", u"n\u0303"};
    std::u16string text;
    // One round of the ten words with their spaces is 57 units, so the loop passes 10,000 in the
    // middle of round 176 and stops at 10,002.
    for (std::size_t i = 0; text.size() < 10000; i++)
        text += words[i % (sizeof words / sizeof words[0])] + u" ";
    // Cuts the two extra units, the last accent and its space. The words hold no surrogate pairs,
    // so the cut cannot split a character.
    text.resize(10000);
    return text;
}

// Holds a source and the font made from it for cases that do not time the opening. A null font
// means that either step failed. The heap is declared first, so it is destroyed last, after the
// destructor has given back what came from it.
struct Open {
    Heap heap;
    tykStatus status = 0;
    tykFontSource* source = nullptr;
    tykFont* font = nullptr;
    Open()
    {
        source = tykMemorySourceCreate(&heap, &status, face().data(), std::uint32_t(face().size()), 0, nullptr);
        font = source ? tykFontCreateUnstyled(&heap, &status, source, 0) : nullptr;
    }
    ~Open()
    {
        // The font goes before the source it was created from.
        tykFontDestroy(font);
        if (source)
            source->destroy(source);
    }
};

#if ZINTH_BENCH_HAVE_FREETYPE
// Lists the characters through FreeType for both mapping cases, so that they look up the same set.
// If the face does not open, the list is empty.
std::vector<std::uint32_t> cmapCharacters()
{
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face f;
    std::vector<std::uint32_t> out;
    if (FT_New_Memory_Face(library, face().data(), FT_Long(face().size()), 0, &f) == 0) {
        FT_UInt index;
        // Glyph index 0 marks the end of the cmap, so the test is on index and not on the
        // character.
        for (FT_ULong c = FT_Get_First_Char(f, &index); index != 0; c = FT_Get_Next_Char(f, c, &index))
            out.push_back(std::uint32_t(c));
        FT_Done_Face(f);
    }
    FT_Done_FreeType(library);
    return out;
}
#endif

void BM_OpenFace_tyk(benchmark::State& state)
{
    if (face().empty())
        return state.SkipWithError("DejaVuSans.ttf is not installed");
    // Made once outside the loop, as the FreeType library is in the peer case; an iteration covers
    // just opening and closing.
    Heap heap;
    for (auto _ : state) {
        tykStatus status = 0;
        tykFontSource* source =
            tykMemorySourceCreate(&heap, &status, face().data(), std::uint32_t(face().size()), 0, nullptr);
        tykFont* font = tykFontCreateUnstyled(&heap, &status, source, 0);
        benchmark::DoNotOptimize(font);
        tykFontDestroy(font);
        source->destroy(source);
    }
}
BENCHMARK(BM_OpenFace_tyk);

#if ZINTH_BENCH_HAVE_FREETYPE
void BM_OpenFace_FreeType(benchmark::State& state)
{
    if (face().empty())
        return state.SkipWithError("DejaVuSans.ttf is not installed");
    FT_Library library;
    // Starting the library is left out of the timing; the loop opens and closes the face alone.
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FT_Face f = nullptr;
        FT_New_Memory_Face(library, face().data(), FT_Long(face().size()), 0, &f);
        benchmark::DoNotOptimize(f);
        FT_Done_Face(f);
    }
    FT_Done_FreeType(library);
}
BENCHMARK(BM_OpenFace_FreeType);

void BM_MapCmap_tyk(benchmark::State& state)
{
    Open o;
    if (!o.font)
        return state.SkipWithError("DejaVuSans.ttf is not installed");
    // Collected before the loop, so FreeType's walk over the cmap does not count against this
    // side.
    std::vector<std::uint32_t> characters = cmapCharacters();
    for (auto _ : state) {
        // The sum may wrap, which is harmless for unsigned values; it is there so that the lookups
        // have a used result.
        std::uint32_t sum = 0;
        for (std::uint32_t c : characters)
            sum += tykFontGlyphForChar(&o.status, o.font, c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * characters.size()));
}
BENCHMARK(BM_MapCmap_tyk);

void BM_MapCmap_FreeType(benchmark::State& state)
{
    if (face().empty())
        return state.SkipWithError("DejaVuSans.ttf is not installed");
    std::vector<std::uint32_t> characters = cmapCharacters();
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face f = nullptr;
    // FreeType selects a Unicode charmap on opening when the font has one, so FT_Get_Char_Index
    // below takes the characters as they are.
    FT_New_Memory_Face(library, face().data(), FT_Long(face().size()), 0, &f);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint32_t c : characters)
            sum += FT_Get_Char_Index(f, c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * characters.size()));
    FT_Done_Face(f);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_MapCmap_FreeType);
#endif

// Ours: fill a buffer, map, take advances, then liga (GSUB), kern and mark (GPOS).
void BM_LigaKernMark_tyk(benchmark::State& state)
{
    Open o;
    if (!o.font)
        return state.SkipWithError("DejaVuSans.ttf is not installed");
    std::u16string text = shapingText();
    const std::uint32_t liga = tykTag('l', 'i', 'g', 'a');
    // Both features go into one GPOS call, unlike liga, which needs its own pass over GSUB.
    const std::uint32_t positioning[] = {tykTag('k', 'e', 'r', 'n'), tykTag('m', 'a', 'r', 'k')};
    const std::uint32_t latn = tykTag('l', 'a', 't', 'n'), dflt = tykTag('d', 'f', 'l', 't');
    for (auto _ : state) {
        tykStatus status = 0;
        // A new buffer for each iteration, because the steps below overwrite its records; the
        // HarfBuzz case does the same.
        tykGlyphBuffer* buffer = tykGlyphBufferCreate(&o.heap, &status);
        tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
        // Replaces each character with its glyph index in the same field. This must come before
        // the lookups, which match glyphs and not characters.
        for (std::uint32_t i = 0; i < buffer->count; i++)
            buffer->records[i].code = tykFontGlyphForChar(&status, o.font, buffer->records[i].code);
        // Ligatures can shorten the run, so the returned end, not the text length, bounds the
        // positioning pass.
        std::uint32_t end = tykFontApplyLookups(o.font, tykTag('G', 'S', 'U', 'B'), latn, dflt, &liga, 1, buffer, 0,
                                                buffer->count, 0, buffer->count, nullptr);
        // Taken after substitution so that a ligature gets its own width, and before GPOS, whose
        // kerning adjusts the advances.
        for (std::uint32_t i = 0; i < buffer->count; i++)
            buffer->records[i].advance = tykFontAdvanceWidth(&status, o.font, buffer->records[i].code);
        end = tykFontApplyLookups(o.font, tykTag('G', 'P', 'O', 'S'), latn, dflt, positioning, 2, buffer, 0, end, 0,
                                  end, nullptr);
        benchmark::DoNotOptimize(end);
        if (buffer->status != 0)
            state.SkipWithError("lookup error");
        tykGlyphBufferDestroy(buffer);
    }
    // Items are UTF-16 units of input, not glyphs of output, so the rate compares directly with
    // the HarfBuzz case.
    state.SetItemsProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_LigaKernMark_tyk);

#if ZINTH_BENCH_HAVE_HARFBUZZ
void BM_LigaKernMark_HarfBuzz(benchmark::State& state)
{
    if (face().empty())
        return state.SkipWithError("DejaVuSans.ttf is not installed");
    std::u16string text = shapingText();
    // Read-only mode lets the blob use the vector's bytes without copying them, and no destroy
    // callback is needed as the vector is static.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face().data()), unsigned(face().size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hbFace = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(hbFace);
    // Only liga, kern and mark: every other default feature off.
    std::vector<hb_feature_t> features;
    // A leading minus parses to a feature with value 0, which switches it off for the whole text.
    for (const char* f : {"liga", "kern", "mark", "-ccmp", "-locl", "-calt", "-clig", "-rlig", "-mkmk", "-curs",
                          "-rclt", "-abvm", "-blwm", "-dist"}) {
        hb_feature_t feature;
        hb_feature_from_string(f, -1, &feature);
        features.push_back(feature);
    }
    for (auto _ : state) {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), int(text.size()), 0,
                            int(text.size()));
        // Direction, script and language are set by hand, so HarfBuzz does not have to guess them
        // from the text.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
        hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
        // Shaping replaces the buffer's characters with glyphs, so the buffer cannot be used again
        // for the next iteration.
        hb_shape(font, buffer, features.data(), unsigned(features.size()));
        benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
        hb_buffer_destroy(buffer);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * text.size()));
    hb_font_destroy(font);
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
}
BENCHMARK(BM_LigaKernMark_HarfBuzz);
#endif

} // namespace
