/*
 * Gives each test a new buffer, destroys it at the end and checks that the counting memory holds
 * no block; append and codes put text in and read the glyph codes back.
 */
#include "tests/support/text/GlyphBufferTest.h"

namespace tyk::test {

void GlyphBufferTest::SetUp() { buffer = tykGlyphBufferCreate(&memory, &status); }

void GlyphBufferTest::TearDown()
{
    tykGlyphBufferDestroy(buffer);
    EXPECT_EQ(memory.live, 0u) << "blocks leaked";
}

void GlyphBufferTest::reset()
{
    // The old buffer goes first, as the pointer to it is overwritten next.
    tykGlyphBufferDestroy(buffer);
    buffer = tykGlyphBufferCreate(&memory, &status);
}

void GlyphBufferTest::append(const std::u16string& text, std::uint32_t firstIndex, tykGlyphBuffer* into)
{
    tykGlyphBufferAppendText(into ? into : buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16,
                             firstIndex);
}

std::u32string GlyphBufferTest::codes(const tykGlyphBuffer* b) const
{
    b = b ? b : buffer;
    std::u32string out;
    for (std::uint32_t i = 0; i < b->count; i++)
        out += char32_t(b->records[i].code);
    return out;
}

} // namespace tyk::test
