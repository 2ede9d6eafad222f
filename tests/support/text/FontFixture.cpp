/*
 * Turns font bytes held in memory into live fonts for a test and sends text through a glyph buffer
 * to see what shaping makes of it. openFont keeps bytes, source and font together in open, where
 * close and TearDown find them again; TearDown then checks that the counting memory has nothing
 * left.
 */
#include "tests/support/text/FontFixture.h"

#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/tykLocale.h"

namespace tyk::test {

tykFont* FontFixture::openFont(ByteVector bytes, std::uintptr_t key, const tykFontRequest* request)
{
    auto f = std::make_unique<OpenFont>();
    f->bytes = std::move(bytes);
    f->source = tykMemorySourceCreate(&memory, &status, f->bytes.data(), std::uint32_t(f->bytes.size()), 0, nullptr);
    if (f->source)
        f->font = tykFontCreate(&memory, &status, f->source, key, request);
    // Read before the move below leaves f empty. The record is kept even when no font was made, so
    // that TearDown still destroys its source.
    tykFont* font = f->font;
    open.push_back(std::move(f));
    return font;
}

void FontFixture::close(tykFont* font)
{
    for (auto& f : open)
        if (f->font == font) {
            tykFontDestroy(f->font);
            f->font = nullptr;
        }
}

void FontFixture::TearDown()
{
    for (auto& f : open) {
        tykFontDestroy(f->font);
        if (f->source)
            f->source->destroy(f->source);
    }
    open.clear();
    EXPECT_EQ(memory.live, 0u) << "blocks leaked";
}

ShapedRun FontFixture::shapeRun(tykFont* font, const std::u16string& text, std::uint32_t baseLevel,
                                std::uint32_t rotation)
{
    tykGlyphBuffer* b = tykGlyphBufferCreate(&memory, &status);
    tykGlyphBufferAppendText(b, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
    for (std::uint32_t i = 0; i < b->count; i++) {
        tykGlyphSetFont(b, i, font);
        // Sizes have 11 fraction bits: with 1000 units per em an advance of 600 comes back as 600
        // << 11, and the shift below makes it 600 again.
        tykGlyphSetFontSize(b, i, 1000 << 11);
        tykGlyphSetLocale(b, i, tykLocaleRoot());
        tykGlyphSetRotation(b, i, rotation);
    }
    tykAnalyseParagraph(b, 0, b->count, baseLevel);
    tykShapeParagraph(b, 0, b->count, nullptr, 0);
    EXPECT_EQ(b->status, 0u);
    ShapedRun s;
    // count is read afresh, since shaping can change the number of glyphs.
    for (std::uint32_t i = 0; i < b->count; i++) {
        s.glyphs.push_back(tykGlyphCode(b, i));
        s.advances.push_back(tykGlyphAdvance(b, i) >> 11);
        s.xs.push_back(tykGlyphXPlacement(b, i) >> 11);
        s.ys.push_back(tykGlyphYPlacement(b, i) >> 11);
    }
    tykGlyphBufferDestroy(b);
    return s;
}

} // namespace tyk::test
