// Real fonts against FreeType: the installed DejaVu fonts and fonts written
// here map every code point to the same glyph, give the same unscaled
// advances and the same kern-table pair values as FreeType reads from them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "tests/support/text/FontFixture.h"
#include "text/services/fonts/tykFont.h"

namespace tyk {
namespace {

using namespace test;

// Loads the same font bytes into FreeType and into the project's own reader, and fails wherever
// the two disagree. One helper opens both, walks the code points, then the glyph advances, then
// the first kern subtable, and adds the number of kern pairs tried to a counter on the fixture.
// One test feeds it installed files, the other feeds it fonts assembled in memory and uses the
// counter to prove that the kerning pass ran.
class FreetypePeer : public FontFixture {
protected:
    FT_Library library = nullptr;
    std::uint32_t kernChecked = 0;
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library), 0); }
    void TearDown() override
    {
        FT_Done_FreeType(library);
        FontFixture::TearDown();
    }

    // Compares one font's bytes in every respect FreeType can tell us.
    void compare(const ByteVector& bytes, const std::string& label)
    {
        SCOPED_TRACE(label);
        FT_Face face = nullptr;
        // FreeType reads from this memory without copying it, so the bytes must outlive the face.
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face), 0);
        ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
        tykFont* font = openFont(bytes);
        ASSERT_NE(font, nullptr) << std::hex << status;
        // Shared by the three passes and not reset: the first five mismatches are printed, later
        // ones only counted.
        std::uint32_t wrong = 0;
        for (std::uint32_t cp = 0; cp <= 0x10FFFF; cp++) {
            std::uint32_t want = FT_Get_Char_Index(face, cp);
            std::uint32_t got = tykFontGlyphForChar(&status, font, cp);
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << std::hex << "U+" << cp << ": " << got << " not " << want;
        }
        EXPECT_EQ(wrong, 0u);
        for (FT_Long g = 0; g < face->num_glyphs; g++) {
            FT_Fixed advance = 0;
            ASSERT_EQ(FT_Get_Advance(face, FT_UInt(g), FT_LOAD_NO_SCALE, &advance), 0);
            if (tykFontAdvanceWidth(&status, font, std::uint32_t(g)) != advance && wrong++ < 5)
                ADD_FAILURE() << "advance of glyph " << g;
        }
        EXPECT_EQ(wrong, 0u);
        if (FT_HAS_KERNING(face) && font->kern) {
            // Every pair the kern table lists, and the pairs around them.
            tykTableReader* k = font->kern;
            // Kept apart from the fixture's status, so a failed raw read ends the pair loop
            // without touching the status checked at the end.
            tykStatus own = 0;
            std::uint32_t version = k->readU16(k, &own, 0);
            // Offset of the pair count: a 4-byte table header and 6-byte subtable header for
            // version 0, otherwise 8 and 8. The pairs start 8 bytes later, 6 bytes each, so in
            // version 0 pair 1 has its left glyph at 24 and its right glyph at 26.
            std::uint32_t data = version == 0 ? 10 : 16;
            std::uint32_t pairs = k->readU16(k, &own, data);
            std::uint32_t checked = 0;
            for (std::uint32_t i = 0; i < pairs && own == 0; i++) {
                std::uint32_t left = k->readU16(k, &own, data + 8 + 6 * i);
                std::uint32_t right = k->readU16(k, &own, data + 10 + 6 * i);
                // The neighbour may be unlisted, which tests the miss, or listed itself: (36, 57)
                // also tries (36, 58).
                for (std::uint32_t r : {right, right + 1}) {
                    FT_Vector v{};
                    FT_Get_Kerning(face, left, r, FT_KERNING_UNSCALED, &v);
                    std::int32_t value = 0, second = 0;
                    tykFontKernValue(&status, font, std::int32_t(left), std::int32_t(r), &value, &second);
                    if (value != v.x && wrong++ < 5)
                        ADD_FAILURE() << "kern " << left << " " << r << ": " << value << " not " << v.x;
                    checked++;
                }
            }
            EXPECT_EQ(wrong, 0u);
            EXPECT_GT(checked, 0u);
            kernChecked += checked;
        }
        EXPECT_EQ(status, 0u);
        close(font);
        FT_Done_Face(face);
    }
};

ByteVector readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty vector, which then fails when FreeType opens the
    // face.
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), {});
}

TEST_F(FreetypePeer, DejaVuFontsMapAdvanceAndKernAsFreetype)
{
    // The faces of fonts-dejavu-core.
    const char* names[] = {"DejaVuSans.ttf",     "DejaVuSans-Bold.ttf",  "DejaVuSansMono.ttf",
                           "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"};
    std::filesystem::path dir = "/usr/share/fonts/truetype/dejavu";
    int seen = 0;
    for (const char* n : names) {
        // An absent face is passed over; the test is skipped only when none of the six exists.
        if (!std::filesystem::exists(dir / n))
            continue;
        seen++;
        compare(readFile(dir / n), n);
    }
    if (seen == 0)
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    RecordProperty("kern_pairs_checked", int(kernChecked));
}

TEST_F(FreetypePeer, WrittenFontsMapAndKernAsFreetype)
{
    CharMap map;
    // Glyph ids run from 3 to 97: 'A' (0x41) becomes 36 and 'V' (0x56) becomes 57, the first kern
    // pair below.
    for (std::uint32_t cp = 0x20; cp < 0x7F; cp++)
        map[cp] = cp - 0x1D;
    for (std::uint32_t cp = 0xC0; cp < 0x180; cp += 3)
        map[cp] = 100 + cp % 50;
    map[0x4E00] = 150;
    map[0x1F600] = 151;
    CharMap bmp = map;
    // Format 4 holds 16-bit codes only, so the code point above 0xFFFF stays in the format 12 map
    // alone.
    bmp.erase(0x1F600);
    std::vector<KernPair> pairs{{36, 57, -80}, {36, 58, -40}, {57, 36, -75}, {44, 44, 12}};
    struct Case {
        const char* name;
        std::vector<CmapEncoding> encodings;
    };
    const Case cases[] = {
        {"format 4", {{3, 1, cmapFormat4(bmp)}}},
        {"format 12 beside format 4", {{3, 1, cmapFormat4(bmp)}, {3, 10, cmapFormat12(map)}}},
        {"format 6", {{3, 1, cmapFormat6(0x20, {1, 2, 3, 0, 5, 6})}}},
    };
    // Empty outlines, which FreeType wants of a TrueType-flavoured font.
    Writer loca;
    // 160 glyphs need 161 two-byte offsets; equal offsets make each outline empty.
    loca.zeros(2 * 161);
    ByteVector family{'Z', 'i', 'n', 't', 'h', ' ', 'T', 'e', 's', 't'};
    for (const Case& c : cases)
        compare(sfnt(basicFont(160, {},
                               {{tag("cmap"), cmap(c.encodings)},
                                {tag("kern"), kernFormat0(pairs)},
                                {tag("loca"), loca.bytes},
                                {tag("glyf"), ByteVector(4, 0)},
                                {tag("name"), name({{3, 1, 0x409, 1, family}})}})),
                c.name);
    // Three fonts, four pairs, two lookups a pair: 24. A font whose kern table was not picked up
    // would skip that pass quietly, and this count exposes it.
    EXPECT_EQ(kernChecked, 3 * 2 * pairs.size());
}

} // namespace
} // namespace tyk
