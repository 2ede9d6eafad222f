// Real use against FreeType's CFF driver: every glyph of the fixture CFF
// fonts, run unhinted and undarkened at one pixel per font unit, has the
// contours, points and advance that FreeType gives for the unscaled,
// unhinted outline (apart from the closing line each contour gets here).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "tests/support/text/CffGlyphRunner.h"
#include "tests/support/text/CffWriter.h"
#include "tests/support/text/FontFixture.h"
#include "tests/support/text/FreetypeOutline.h"

namespace tyk {
namespace cff_freetype_peer_test {

using PeerContour = test::RecordingPathSink::Contour;

// Contours from elements, without a last line that only returns to the
// contour's start.
std::vector<PeerContour> peerContours(const std::vector<tykPathElement>& elements)
{
    std::vector<PeerContour> out = test::RecordingPathSink::contoursOf(elements);
    for (PeerContour& c : out) {
        const tykPathPoint start = c.points.front();
        if (!c.kinds.empty() && c.kinds.back() == tykPathLine && c.points.back().x == start.x &&
            c.points.back().y == start.y) {
            c.kinds.pop_back();
            c.points.pop_back();
        }
    }
    // A contour of a move alone draws nothing.
    std::erase_if(out, [](const PeerContour& c) { return c.kinds.empty(); });
    return out;
}

class CffFreetypePeer : public test::FontFixture {
protected:
    FT_Library library = nullptr;
    tykFont* fixture = nullptr;
    test::ByteVector fixtureBytes;

    void SetUp() override
    {
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
        fixtureBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fixture = openFont(fixtureBytes);
        ASSERT_NE(fixture, nullptr);
    }
    void TearDown() override
    {
        FT_Done_FreeType(library);
        FontFixture::TearDown();
    }

    // Compares every glyph of runner's font with FreeType's reading of bytes.
    std::uint64_t pointsCompared = 0;
    std::uint32_t glyphsWithContours = 0;

    void compare(test::CffGlyphRunner& runner, const test::ByteVector& bytes, std::uint32_t* compared)
    {
        ASSERT_EQ(runner.openStatus(), 0u);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face), 0);
        ASSERT_EQ(std::uint32_t(face->num_glyphs), runner.glyphCount());
        // One pixel per font unit: the font matrix's inverse.
        const double em = double(1 << 30) / tykCffFontMatrix(runner.cff()).a;
        const tykCffMatrix unit = test::CffGlyphRunner::pixels(std::round(em));
        test::FreetypeOutlineWalk peer;
        for (std::uint32_t g = 0; g < runner.glyphCount(); ++g) {
            SCOPED_TRACE(g);
            test::CffGlyphResult ours = runner.run(g, unit, 0);
            ASSERT_EQ(ours.status, 0u) << std::hex << ours.status;
            ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_SCALE), 0);
            ASSERT_TRUE(peer.walk(&face->glyph->outline));
            const auto a = peerContours(ours.sink.elements), b = peerContours(peer.elements);
            ASSERT_EQ(a.size(), b.size());
            glyphsWithContours += !a.empty();
            for (std::size_t c = 0; c < a.size(); ++c) {
                EXPECT_EQ(a[c].kinds, b[c].kinds) << "contour " << c;
                ASSERT_EQ(a[c].points.size(), b[c].points.size()) << "contour " << c;
                for (std::size_t k = 0; k < a[c].points.size(); ++k) {
                    EXPECT_NEAR(a[c].points[k].x, b[c].points[k].x, 1) << c << "/" << k;
                    EXPECT_NEAR(a[c].points[k].y, b[c].points[k].y, 1) << c << "/" << k;
                }
                pointsCompared += a[c].points.size();
            }
            EXPECT_EQ(ours.advance.x, std::int32_t(face->glyph->metrics.horiAdvance * 65536));
            EXPECT_EQ(ours.advance.y, 0);
            ++*compared;
        }
        FT_Done_Face(face);
    }
};

TEST_F(CffFreetypePeer, WriterGlyphsMatchFreetype)
{
    // FreeType reads the bare CFF table, whose charstrings carry the widths.
    const test::ByteVector table = cffTable(test::cffTestGlyphs());
    test::CffGlyphRunner runner(&memory, table, fixture);
    std::uint32_t compared = 0;
    compare(runner, table, &compared);
    EXPECT_EQ(compared, std::uint32_t(test::cffTestGlyphCount));
    EXPECT_EQ(glyphsWithContours, compared);  // every test glyph draws
}

TEST_F(CffFreetypePeer, GeneratedFontMatchesFreetype)
{
    // The benchmark's font: the two sides do the same work there.
    const test::ByteVector table = cffTable(test::cffGeneratedFont(2000));
    test::CffGlyphRunner runner(&memory, table, fixture);
    std::uint32_t compared = 0;
    compare(runner, table, &compared);
    EXPECT_EQ(compared, 2000u);
    EXPECT_EQ(glyphsWithContours, compared);
}

TEST_F(CffFreetypePeer, FixtureFontMatchesFreetype)
{
    test::CffGlyphRunner runner(&memory, tykFontCFF(fixture), fixture);
    std::uint32_t compared = 0;
    compare(runner, fixtureBytes, &compared);
    EXPECT_GT(compared, 10u);
    EXPECT_GT(glyphsWithContours, compared / 2);
    EXPECT_GE(pointsCompared, 4u * glyphsWithContours);
}

} // namespace cff_freetype_peer_test
} // namespace tyk
