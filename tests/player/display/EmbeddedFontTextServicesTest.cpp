// DefineFont4 characters over the real text services: a CFF fixture font
// opened by a character (glyph count and code lookups against FreeType's
// reading of the same font, outlines walked in twips against the glyph
// scaler's own outline, metrics, a glyph drawn on the memory canvas where
// the scaler's coverage says), hostile font bytes refused in bounded time,
// and the guard.
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/EmbeddedFontTextServices.h"
#include "render/software/REdge.h"
#include "tests/player/display/DrawTest.h"
#include "tests/support/text/CffWriter.h"
#include "tests/support/text/TestMemory.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/cff/tykCffScaler.h"
#include "text/services/fonts/tykFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace embedded_font_services_test {

// Runs the same font characters over the real text services and measures their answers against two
// independent references: FreeType reading the same bytes, and a second glyph scaler opened on the
// character's own font. Glyph counts, codes and advances are compared with FreeType, outlines and
// coverage with the scaler. Damaged fonts then go through the same path of opening, loading and
// walking, which has to end in bounded time. All of the services' memory comes from one counting
// allocator, so a block left behind by a character, scaler or bitmap shows up when the fixture is
// torn down.
constexpr uint16_t kTagFont4 = 91;

std::vector<uint8_t> fixtureFont()
{
    // A file that cannot be opened gives an empty vector rather than an error, so a caller has to
    // check for that itself.
    std::ifstream in(std::string(ZINTH_TEXT_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 16.16 pixel value in twips, rounded as the outline walk does.
int32_t twips(int32_t v)
{
    // The value is first cut to 1/256 pixel, then multiplied by 20 and rounded with the added 128.
    // Half a pixel, 0x8000, gives (128 * 20 + 128) >> 8 = 10. The steps have to match the walk
    // exactly, since the boxes are compared for equality.
    return static_cast<int32_t>(((static_cast<int64_t>(v) >> 8) * 20 + 128) >> 8);
}

// The least and greatest x and y of the points a walk visits.
struct Box {
    // The limits start inside out, so the first point sets all four. Without a point they stay
    // that way and mean nothing, so an outline without steps must not be compared.
    int32_t xMin = INT32_MAX, yMin = INT32_MAX, xMax = INT32_MIN, yMax = INT32_MIN;
    void add(const SPOINT& p)
    {
        xMin = std::min(xMin, p.x);
        yMin = std::min(yMin, p.y);
        xMax = std::max(xMax, p.x);
        yMax = std::max(yMax, p.y);
    }
};

// FreeType's reading of a font in memory: the peer the character's answers
// are measured against.
class FreetypeFace {
public:
    // FreeType reads from the caller's buffer without copying it, so the bytes must outlive this
    // object. When opening fails the face stays null, which callers test for.
    explicit FreetypeFace(const std::vector<uint8_t>& bytes)
    {
        if (FT_Init_FreeType(&m_library) == 0)
            FT_New_Memory_Face(m_library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &m_face);
    }
    // The face belongs to the library and is released before it; either can be missing after a
    // failed constructor.
    ~FreetypeFace()
    {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    FT_Face face() const { return m_face; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// Where the CharStrings INDEX of a CFF table starts: the operand of the Top
// DICT's operator 17 (0 when the table does not say).
size_t charStringsOffset(const std::vector<uint8_t>& cff)
{
    // Reads one INDEX, a count of two bytes, an offset size, count + 1 offsets and then the data,
    // and returns the position after it. That return value is how the Top DICT is found behind the
    // names.
    auto indexItems = [&](size_t at, std::vector<std::pair<size_t, size_t>>* items) -> size_t {
        const size_t count = size_t{cff.at(at)} << 8 | cff.at(at + 1);
        // An empty INDEX is its count alone, with no offset size or offsets, so it takes up two
        // bytes.
        if (count == 0)
            return at + 2;
        const size_t offSize = cff.at(at + 2);
        auto offset = [&](size_t i) {
            size_t v = 0;
            for (size_t k = 0; k < offSize; ++k)
                v = v << 8 | cff.at(at + 3 + i * offSize + k);
            return v;
        };
        // Offsets count from the byte before the data, so the first is 1. For an INDEX at 4 with
        // one item and one-byte offsets, this is 4 + 3 + 2 - 1 = 8, and offset 1 leads to the
        // first data byte at 9.
        const size_t data = at + 3 + (count + 1) * offSize - 1;
        // An item ends where the next begins, which is why there is one offset more than there are
        // items.
        for (size_t i = 0; i < count; ++i)
            items->push_back({data + offset(i), data + offset(i + 1)});
        return data + offset(count);
    };
    std::vector<std::pair<size_t, size_t>> names, dicts;
    // Byte 2 of the header holds the header's own size, so the name INDEX begins at that position.
    const size_t afterNames = indexItems(cff.at(2), &names);
    indexItems(afterNames, &dicts);
    if (dicts.empty())
        return 0;
    // In a DICT the operands come before their operator, so numbers are collected until an
    // operator shows what they belong to.
    std::vector<int32_t> operands;
    for (size_t p = dicts[0].first; p < dicts[0].second;) {
        const int32_t b0 = cff[p];
        // One byte holds the numbers from -107 to 107; the byte 139 is 0.
        if (b0 >= 32 && b0 <= 246) {
            operands.push_back(b0 - 139);
            p += 1;
        } else if (b0 >= 247 && b0 <= 250) {
            // Two bytes hold 108 to 1131: 247 followed by 0 is 108, and 250 followed by 255 is 3 *
            // 256 + 255 + 108 = 1131. The next branch is its negative mirror.
            operands.push_back((b0 - 247) * 256 + cff[p + 1] + 108);
            p += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            operands.push_back(-(b0 - 251) * 256 - cff[p + 1] - 108);
            p += 2;
        } else if (b0 == 28) {
            // The cast to 16 bits restores the sign: the bytes FF FF give -1, not 65535.
            operands.push_back(static_cast<int16_t>(cff[p + 1] << 8 | cff[p + 2]));
            p += 3;
        } else if (b0 == 29) {
            // The bytes are joined as unsigned values, because shifting a set top bit into a
            // signed integer is best avoided; the sign appears in the final cast.
            operands.push_back(static_cast<int32_t>(uint32_t{cff[p + 1]} << 24 | uint32_t{cff[p + 2]} << 16 |
                                                    uint32_t{cff[p + 3]} << 8 | cff[p + 4]));
            p += 5;
        } else if (b0 == 30) {
            ++p;
            // A real number is packed two digits to a byte and ends at a nibble of F in either
            // half. The last increment steps over the byte holding that nibble.
            while (p < dicts[0].second && (cff[p] & 0x0F) != 0x0F && (cff[p] >> 4) != 0x0F)
                ++p;
            ++p;
            // The value of a real number is not needed here, so a zero takes its place among the
            // operands.
            operands.push_back(0);
        } else {
            if (b0 == 17 && !operands.empty())
                return static_cast<size_t>(operands.back());
            // Operator 12 has a second byte that must be skipped with it; a pair 12 17 would
            // otherwise be taken for operator 17. The operands are dropped because they belonged
            // to the operator just passed.
            p += b0 == 12 ? 2 : 1;
            operands.clear();
        }
    }
    return 0;
}

class EmbeddedFontTextServicesTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        movie = newMovie(10, true);
    }
    // The count is taken after the base fixture has torn down, since until then characters may
    // still hold their fonts, scalers and tables.
    void TearDown() override
    {
        // The characters close what they opened; every block comes back.
        DrawTest::TearDown();
        EXPECT_EQ(memory.live, 0u);
    }
    SCharacter* fontOver(std::vector<uint8_t> bytes)
    {
        SCharacter* font = characterOver(movie, SCharacter::kFont, kTagFont4, std::move(bytes));
        if (data.back().empty())
            font->m_data = nullptr;
        font->u.font.textServices = static_cast<EmbeddedFontServices*>(&services);
        return font;
    }
    // A solid opaque colour source of the fixture's rasteriser.
    std::unique_ptr<RColor> opaqueColour(RPixel pixel)
    {
        auto colour = std::make_unique<RColor>(&r, false);
        colour->setColorType(kColorSolid);
        colour->rgba = pixel;
        colour->blendMode = kColorOpaque;
        colour->setUp();
        return colour;
    }
    // Gives a list of edges back to the player's rasteriser.
    void releaseEdges(REdge* edges)
    {
        for (REdge* e = edges; e;) {
            // The next edge is read first, because the current one is no longer ours to read once
            // it has been given back.
            REdge* next = e->next;
            player->raster().freeEdge(e);
            e = next;
        }
    }
    // Walks the loaded outline: the box of every point (controls too) and
    // the number of steps.
    static int32_t walk(SCharacter* font, const MATRIX* matrix, Box* box)
    {
        // Controls are added to the box because the scaler's limits, which it is compared with,
        // include them. The control of a straight line is its midpoint and cannot widen the box.
        int32_t steps = 0;
        QuadCurve s{};
        for (int32_t step = font->nextOutlineStep(matrix, &s); step != SCharacter::kOutlineEnd;
             step = font->nextOutlineStep(matrix, &s)) {
            ++steps;
            box->add(s.anchor2);
            if (step == SCharacter::kOutlineSegment) {
                box->add(s.anchor1);
                box->add(s.control);
            }
        }
        return steps;
    }

    // Declared before the services, which hold a pointer to it, so it is constructed first and
    // destroyed last.
    tyk::test::TestMemory memory;
    EmbeddedFontTextServices services{&memory};
    ScriptPlayer* movie = nullptr;
};

// A glyph scaler of the character's own font, opened apart from it the way
// the character opens one (render mode 2, flags 1, quadratic outlines).
class ScalerOf {
public:
    ScalerOf(SCharacter* font, tyk::tykMemory* memory) : m_memory(memory)
    {
        tyk::tykStatus status = 0;
        // The scaler borrows the font the character has opened, so it must be closed before the
        // character is freed. A local variable of a test does that, as it ends before TearDown.
        tyk::tykFont* f = EmbeddedFontTextServices::textServicesFont(font->getFontData());
        m_scaler = tyk::tykCffScalerOpen(memory, &status, f, memory, tyk::tykRenderLcd, 1);
        // Quadratic format makes the scaler's segments comparable with the walk, whose steps have
        // a single control.
        tyk::tykCffScalerSetOutlineFormat(m_scaler, &status, tyk::tykOutlineQuadratic);
        EXPECT_EQ(status, 0u);
    }
    // The buffers were allocated from the counted memory while the scaler was in use, so leaving
    // them would fail the live count at TearDown.
    ~ScalerOf()
    {
        tyk::tykCffScalerClose(m_scaler);
        tyk::tykFree(m_memory, outline.buffer);
        tyk::tykFree(m_memory, bitmap.buffer);
    }
    tyk::tykCffScaler* get() const { return m_scaler; }
    // One outline serves all glyphs of a test: its buffer is passed back in with each request and
    // freed once at the end.
    tyk::tykCffOutline outline{};
    tyk::tykCffBitmap bitmap{};

private:
    tyk::tykMemory* m_memory;
    tyk::tykCffScaler* m_scaler = nullptr;
};

TEST_F(EmbeddedFontTextServicesTest, FixtureFontAnswersAsFreetypeReadsIt)
{
    const std::vector<uint8_t> bytes = fixtureFont();
    ASSERT_FALSE(bytes.empty());
    // The face reads from the bytes declared above it, which therefore outlive it; the character
    // has been given a copy of its own.
    FreetypeFace peer(bytes);
    ASSERT_NE(peer.face(), nullptr);
    SCharacter* font = fontOver(bytes);
    ASSERT_NE(font->getFontData(), nullptr);
    EXPECT_EQ(tyk::tykFontUserData(EmbeddedFontTextServices::textServicesFont(font->getFontData())), font);
    ASSERT_NE(font->getTextServicesFont(), nullptr);
    EXPECT_EQ(font->u.font.scalerGlyphCount, peer.face()->num_glyphs);

    // Codes in the font and out of it: the character's glyph is FreeType's,
    // and the code of that glyph maps back to it.
    const uint16_t codes[] = {'o', 'f', 'i', 'c', 'e', ' ', 'A', 'Z', 0x4E00, 0xFFFF, 0};
    int32_t found = 0;
    for (uint16_t code : codes) {
        const FT_UInt expected = FT_Get_Char_Index(peer.face(), code);
        const uint16_t glyph = font->glyphIndexForCode(code);
        // FreeType reports a missing code as glyph 0, the character as kNoGlyph, so the two
        // answers are translated before they are compared.
        EXPECT_EQ(glyph, expected == 0 ? SCharacter::kNoGlyph : expected) << code;
        if (expected == 0)
            continue;
        ++found;
        const uint16_t back = font->codeForGlyphIndex(glyph);
        ASSERT_NE(back, SCharacter::kNoCode) << code;
        // Several codes can share a glyph, so the code that comes back may differ from the one
        // asked about. It has to be the same or lower, and FreeType has to map it to the same
        // glyph.
        EXPECT_LE(back, code) << "the lowest code of a glyph is kept";
        EXPECT_EQ(FT_Get_Char_Index(peer.face(), back), expected) << code;
    }
    // Without a lower bound the loop could pass by finding nothing, as codes missing from both
    // sides agree as well.
    EXPECT_GE(found, 5);
    // Every glyph's code is one FreeType maps to that glyph; glyphs past the
    // count have none.
    for (uint16_t glyph = 0; glyph < font->u.font.scalerGlyphCount; ++glyph) {
        const uint16_t code = font->codeForGlyphIndex(glyph);
        if (code != SCharacter::kNoCode) {
            EXPECT_EQ(FT_Get_Char_Index(peer.face(), code), glyph) << glyph;
        }
    }
    // The count is the first index outside the table, so this is the nearest miss at its end.
    EXPECT_EQ(font->codeForGlyphIndex(font->u.font.scalerGlyphCount), SCharacter::kNoCode);
    font->freeData();
    EXPECT_EQ(memory.live, 0u);
}

TEST_F(EmbeddedFontTextServicesTest, WalkedOutlinesSpanTheScalersOwnOutline)
{
    SCharacter* font = fontOver(fixtureFont());
    ASSERT_NE(font->getTextServicesFont(), nullptr);
    ScalerOf scaler(font, &memory);
    ASSERT_NE(scaler.get(), nullptr);
    struct Case {
        const char* name;
        MATRIX matrix;
    };
    // The fixed matrices hold pixels to the em in 16.16: 0x4000000 is 1024 << 16. The others add a
    // float matrix with shear and a negative x scale, so that signs and conversion are tested too.
    const Case cases[] = {
        {"1024 pixels to the em", fixedMatrix(0x4000000, 0, 0, 0x4000000, 0, 0)},
        {"48 pixels", fixedMatrix(48 << 16, 0, 0, 48 << 16, 0, 0)},
        {"sheared and squeezed", floatMatrix(30.0f, 6.0f, -9.0f, 20.0f, 0, 0)},
        {"mirrored", fixedMatrix(-(64 << 16), 0, 0, 64 << 16, 0, 0)},
    };
    const uint16_t count = font->u.font.scalerGlyphCount;
    ASSERT_GT(count, 2);
    for (const Case& c : cases) {
        int32_t drawn = 0;
        for (uint16_t glyph = 0; glyph < count; ++glyph) {
            font->loadGlyphOutline(glyph, &c.matrix);
            Box walked;
            const int32_t steps = walk(font, nullptr, &walked);

            // The conversion works on a copy, because the case is constant and the character has
            // been given the matrix in its original form.
            MATRIX fixed = c.matrix;
            if (matrixIsFloat(&fixed))
                matrixToFixed(&fixed);
            // The y terms b and d are negated, as the character does for the scaler's upward axis.
            // Both sides then transform the same way, and yMin can be compared with yMin without
            // swapping.
            const tyk::tykCffMatrix m{fixed._fixed.a, -fixed._fixed.b, fixed._fixed.c, -fixed._fixed.d, 0, 0};
            tyk::tykStatus status = 0;
            tyk::tykCffScalerGetOutline(scaler.get(), &status, glyph, &m, &scaler.outline);
            ASSERT_EQ(status, 0u) << c.name << " glyph " << glyph;
            const tyk::tykCffOutline& o = scaler.outline;
            EXPECT_EQ(o.cubics, 0u);
            // Each scaler command is one step of the walk, so a dropped or doubled segment shows
            // here even where the box stays the same.
            EXPECT_EQ(static_cast<uint32_t>(steps), o.moves + o.lines + o.quadratics) << c.name << " " << glyph;
            // A blank glyph, such as a space, has no steps and leaves the box inside out.
            if (steps == 0)
                continue;
            ++drawn;
            EXPECT_EQ(walked.xMin, twips(o.xMin)) << c.name << " glyph " << glyph;
            EXPECT_EQ(walked.yMin, twips(o.yMin)) << c.name << " glyph " << glyph;
            EXPECT_EQ(walked.xMax, twips(o.xMax)) << c.name << " glyph " << glyph;
            EXPECT_EQ(walked.yMax, twips(o.yMax)) << c.name << " glyph " << glyph;
        }
        // More than half the glyphs must have drawn something; otherwise the comparisons above
        // could be skipped nearly throughout without being noticed.
        EXPECT_GT(drawn, count / 2) << c.name;
    }
}

TEST_F(EmbeddedFontTextServicesTest, MetricsGiveTheAdvanceFreetypeReads)
{
    const std::vector<uint8_t> bytes = fixtureFont();
    FreetypeFace peer(bytes);
    ASSERT_NE(peer.face(), nullptr);
    SCharacter* font = fontOver(bytes);
    ASSERT_NE(font->getTextServicesFont(), nullptr);
    const int64_t em = services.metricsEmPixels();
    const int64_t unitsPerEm = peer.face()->units_per_EM;
    for (uint16_t code : {'o', 'f', 'e', ' '}) {
        const FT_UInt glyph = FT_Get_Char_Index(peer.face(), code);
        ASSERT_NE(glyph, 0u);
        // Loading without scaling gives FreeType's metrics in font units, free of the rounding a
        // pixel size would bring.
        ASSERT_EQ(FT_Load_Glyph(peer.face(), glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        // Font units become 16.16 pixels at the metrics size. An advance of 500 in an em of 1000
        // units at 16 pixels is 500 * 16 * 65536 / 1000 = 0x80000, or 8 pixels. The 64-bit em
        // keeps the product from overflowing.
        const int64_t advance = peer.face()->glyph->metrics.horiAdvance * em * 0x10000 / unitsPerEm;
        // This refers to the face's one glyph slot, so it is valid until the next glyph is loaded,
        // at the start of the next round.
        const FT_Glyph_Metrics& fm = peer.face()->glyph->metrics;
        for (bool hinting : {false, true}) {
            EmbeddedGlyphMetrics metrics;
            ASSERT_TRUE(font->getGlyphMetrics(static_cast<uint16_t>(glyph), hinting, false, &metrics)) << code;
            // The tolerance 0x100 is 1/256 of a pixel, enough for rounding but not for an advance
            // moved to whole pixels.
            EXPECT_NEAR(metrics.advanceX, advance, 0x100) << code;
            EXPECT_EQ(metrics.advanceY, 0) << code;
            // A space advances but has no outline, so there is no box to compare.
            if (code == ' ')
                continue;
            // The box is the outline's at the metrics size, within a pixel
            // of FreeType's unscaled box (hinting moves edges by less).
            const double scale = static_cast<double>(em) / static_cast<double>(unitsPerEm);
            EXPECT_NEAR(metrics.xMin / 65536.0, fm.horiBearingX * scale, 1.0) << code;
            EXPECT_NEAR(metrics.yMax / 65536.0, fm.horiBearingY * scale, 1.0) << code;
            EXPECT_NEAR(metrics.xMax / 65536.0, (fm.horiBearingX + fm.width) * scale, 1.0) << code;
            // The y axis points up in these metrics. The vertical bearing is the top of the glyph,
            // and its bottom is the bearing less the height, negative for a glyph reaching below
            // the baseline.
            EXPECT_NEAR(metrics.yMin / 65536.0, (fm.horiBearingY - fm.height) * scale, 1.0) << code;
        }
    }
    EmbeddedGlyphMetrics metrics;
    // The count itself is one past the last glyph, and the failure has to come back as false
    // rather than as metrics of zero.
    EXPECT_FALSE(font->getGlyphMetrics(font->u.font.scalerGlyphCount, false, false, &metrics));
}

TEST_F(EmbeddedFontTextServicesTest, GlyphDrawsOnTheCanvasWhereTheScalerCoversIt)
{
    // The test font's "o" (a ring of curves around a counter) at 96 pixels
    // to the em, its origin at (8, 76) of a 96-pixel canvas; the scaler
    // renders the same glyph grey with y down.
    constexpr int32_t kSize = 96;
    constexpr int32_t kEm = 96;
    constexpr int32_t kOriginX = 8;
    constexpr int32_t kBaseline = 76;
    raster_test::MemoryCanvas* c = canvas(kSize, kSize);
    SCharacter* font = fontOver(tyk::test::cffOpenType(tyk::test::cffTable(tyk::test::cffTestGlyphs()),
                                                       tyk::test::cffTestGlyphCount, tyk::test::cffTestGlyphsEm));
    const uint16_t glyph = tyk::test::cffGlyphO;
    // The character loads outlines at 1024 pixels to the em (20480 twips).
    const float toPixels = static_cast<float>(kEm) / 20480.0f;
    MATRIX placed = floatMatrix(toPixels, 0, 0, toPixels, kOriginX, kBaseline);
    std::unique_ptr<RColor> red = opaqueColour(RPixel{0, 0, 255, 255});
    REdge* edges = nullptr;
    const SCharacter::GlyphDrawTarget target{&edges, &player->raster(), &state, nullptr};
    font->drawEmbeddedGlyph(target, 2, red.get(), glyph, &placed);
    ASSERT_NE(edges, nullptr);
    rasterAddShape(&r, edges, red.get(), nullptr, nullptr);
    rasterFinishPass(&r);

    ScalerOf scaler(font, &memory);
    tyk::tykStatus status = 0;
    // The scaler was opened in the mode the character uses; grey rendering with flags 0 gives one
    // coverage byte per pixel, which the lookup below relies on.
    tyk::tykCffScalerSetRenderMode(scaler.get(), &status, tyk::tykRenderGrey);
    tyk::tykCffScalerSetFlags(scaler.get(), &status, 0);
    // This matrix takes em units straight to 16.16 canvas pixels. The negative d turns the upward
    // axis down, and the offsets match those of the placed matrix, so both images line up pixel
    // for pixel.
    const tyk::tykCffMatrix m{kEm << 16, 0, 0, -(kEm << 16), kOriginX << 16, kBaseline << 16};
    tyk::tykCffScalerRenderGlyph(scaler.get(), &status, glyph, &m, &scaler.bitmap);
    ASSERT_EQ(status, 0u);
    const tyk::tykCffBitmap& b = scaler.bitmap;
    ASSERT_GT(b.width, 4);
    ASSERT_GT(b.height, 4);
    // Coverage at canvas (x, y); 0 outside the bitmap.
    auto coverage = [&](int32_t x, int32_t y) -> int32_t {
        // left and top give the bitmap's place on the canvas. A canvas pixel outside the bitmap
        // was not touched by the glyph and so counts as clear.
        const int32_t col = x - b.left;
        const int32_t row = y - b.top;
        if (col < 0 || row < 0 || col >= b.width || row >= b.height)
            return 0;
        // Rows are stride bytes apart, which may be more than the width.
        return b.buffer[row * b.stride + col];
    };
    // Pixels whose neighbourhood the glyph covers fully are ink, those it
    // leaves wholly clear are paper; edge pixels may blend.
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            // The least and greatest coverage of the 3 by 3 block are gathered. Least 255 means
            // all nine pixels are full, most 0 that all nine are clear. Anything between lies near
            // an edge, where two rasterisers may round differently, and is not compared.
            int32_t least = 255;
            int32_t most = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    least = std::min(least, coverage(x + dx, y + dy));
                    most = std::max(most, coverage(x + dx, y + dy));
                }
            }
            if (least == 255) {
                ++inside;
                EXPECT_EQ(c->pixel32(x, y), kRed) << x << "," << y;
            } else if (most == 0) {
                ++outside;
                EXPECT_EQ(c->pixel32(x, y), kWhite) << x << "," << y;
            }
        }
    }
    // The ring has an inside and a hole: both are checked.
    EXPECT_GT(inside, 40);
    // More than half of the 9216 pixels must be clear, so an almost empty comparison cannot pass.
    EXPECT_GT(outside, kSize * kSize / 2);
    // The middle of the bitmap has to be a hole in the scaler's picture first; after that the same
    // pixel on the canvas shows that the inner contour was cut out and not filled over.
    EXPECT_EQ(coverage(b.left + b.width / 2, b.top + b.height / 2), 0) << "the counter of the o";
    EXPECT_EQ(c->pixel32(b.left + b.width / 2, b.top + b.height / 2), kWhite);
    dumpOnFailure(c, "embedded-cff-o");
    // The edges still point at the red colour, which is destroyed at the end of this body, so they
    // are given back before that.
    releaseEdges(edges);
}

TEST_F(EmbeddedFontTextServicesTest, HostileFontBytesAreRefusedInBoundedTime)
{
    const double start = testsupport::threadCpuSeconds();
    const std::vector<uint8_t> cff = tyk::test::cffTable(tyk::test::cffTestGlyphs());
    // The position is read from the table itself, so the cuts stay on the CharStrings INDEX if the
    // test glyphs change.
    const size_t charStrings = charStringsOffset(cff);
    ASSERT_GT(charStrings, 8u);
    // The deepest of the aimed cuts is four bytes past this offset, so the table must reach beyond
    // it for the cut to remove anything.
    ASSERT_LT(charStrings + 8, cff.size());
    // The CFF data is cut before the font is wrapped around it, so the outer tables stay whole and
    // the damage is met inside the CFF reader.
    auto truncated = [&](size_t length) {
        return tyk::test::cffOpenType(std::vector<uint8_t>(cff.begin(), cff.begin() + static_cast<long>(length)),
                                      tyk::test::cffTestGlyphCount, tyk::test::cffTestGlyphsEm);
    };
    // The whole table opens, so the cuts below are what refuses.
    SCharacter* whole = fontOver(truncated(cff.size()));
    ASSERT_NE(whole->getTextServicesFont(), nullptr);
    EXPECT_EQ(whole->u.font.scalerGlyphCount, tyk::test::cffTestGlyphCount);
    whole->freeData();

    // The seed is fixed and the generator's sequence is set by the C++ standard, so the same noise
    // is made on each run.
    std::mt19937 random(89);
    std::vector<uint8_t> noise(1 << 20);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> noiseTable(noise.begin(), noise.begin() + (1 << 20) - 4096);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool refused;  // no scaler (else: whatever opens walks cleanly)
    };
    const Case cases[] = {
        {"cut inside the name INDEX's offsets", truncated(8), true},
        {"cut inside the CharStrings INDEX's offsets", truncated(charStrings + 4), true},
        {"cut after the CharStrings INDEX's count", truncated(charStrings + 2), true},
        {"a megabyte of random bytes", noise, true},
        {"a megabyte of random CFF data in a font", tyk::test::cffOpenType(noiseTable, 2000, 1000), false},
    };
    MATRIX unit = fixedMatrix(0x4000000, 0, 0, 0x4000000, 0, 0);
    for (const Case& c : cases) {
        SCharacter* font = fontOver(c.bytes);
        EmbeddedGlyphScaler* scaler = font->getTextServicesFont();
        if (c.refused) {
            EXPECT_EQ(scaler, nullptr) << c.name;
            // A refused font must also answer later questions, here with no code, and not reach
            // for a table it never got.
            EXPECT_EQ(font->codeForGlyphIndex(1), SCharacter::kNoCode) << c.name;
        }
        // The scaler is tested in the loop condition, so a refused font skips the walk. Nothing is
        // compared inside, as the check is that each walk ends.
        for (uint16_t glyph = 0; scaler && glyph < font->u.font.scalerGlyphCount; ++glyph) {
            font->loadGlyphOutline(glyph, &unit);
            Box box;
            walk(font, nullptr, &box);
        }
        // Freeing in each round keeps the fonts from piling up in memory until TearDown.
        font->freeData();
    }
    // Every cut of the table: refused, or glyphs that walk to their end.
    for (size_t length = 0; length < cff.size(); ++length) {
        SCharacter* font = fontOver(truncated(length));
        if (font->getTextServicesFont()) {
            // A cut may lose glyphs but must not invent any, because the count bounds both this
            // loop and the code table.
            EXPECT_LE(font->u.font.scalerGlyphCount, tyk::test::cffTestGlyphCount) << length;
            for (uint16_t glyph = 0; glyph < font->u.font.scalerGlyphCount; ++glyph) {
                font->loadGlyphOutline(glyph, &unit);
                Box box;
                walk(font, nullptr, &box);
            }
        }
        font->freeData();
    }
    // Taken after all refusals and partial openings, the zero shows that a font given up halfway
    // returned what it had allocated.
    EXPECT_EQ(memory.live, 0u);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(EmbeddedFontTextServicesTest, ModesOutOfRangeAreRefusedAndTheGuardHasOneHolder)
{
    SCharacter* font = fontOver(fixtureFont());
    EmbeddedGlyphScaler* scaler = font->getTextServicesFont();
    ASSERT_NE(scaler, nullptr);
    struct Case {
        const char* name;
        // A pointer to a member function lets one table cover the three setters, which share a
        // signature and return 0 when they accept the value.
        int32_t (EmbeddedFontTextServices::*set)(EmbeddedGlyphScaler*, int32_t);
        int32_t value;
        bool accepted;
    };
    // The values sit on both sides of each limit: size mode 2 passes and 3 does not, flags 15 and
    // 16, third mode 3 and 4. The -1 cases catch a check that looks at the upper limit alone.
    const Case cases[] = {
        {"render mode 2", &EmbeddedFontTextServices::setSizeMode, 2, true},
        {"render mode 3", &EmbeddedFontTextServices::setSizeMode, 3, false},
        {"render mode -1", &EmbeddedFontTextServices::setSizeMode, -1, false},
        {"flags 15", &EmbeddedFontTextServices::setFlags, 15, true},
        {"flags 16", &EmbeddedFontTextServices::setFlags, 16, false},
        {"flags -1", &EmbeddedFontTextServices::setFlags, -1, false},
        {"outline format 3", &EmbeddedFontTextServices::setThirdMode, 3, true},
        {"outline format 4", &EmbeddedFontTextServices::setThirdMode, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ((services.*c.set)(scaler, c.value) == 0, c.accepted) << c.name;
    // A scaler opened with flags out of range is not made.
    EXPECT_EQ(services.createScaler(font->getFontData(), 16), nullptr);
    EXPECT_EQ(services.createScaler(font->getFontData(), -1), nullptr);
    // Not a font: no font from whatever stream the bytes make, and no
    // stream over nothing.
    const uint8_t text[] = "not a font at all";
    // The size includes the closing zero of the text, 18 bytes in all. A stream over them may or
    // may not be made, and both are accepted.
    if (EmbeddedFontStream* stream = services.createStream(text, static_cast<int32_t>(sizeof text))) {
        EXPECT_EQ(services.openFont(stream), nullptr);
        // Failing to open a font does not use up the stream, so it still has to be closed by
        // whoever created it.
        services.closeStream(stream);
    }
    EXPECT_EQ(services.createStream(text, 0), nullptr);
    EXPECT_EQ(services.createStream(nullptr, 40), nullptr);

    EXPECT_TRUE(services.tryEnterGuard());
    // The second try comes from the same thread and is refused, so the guard does not nest: code
    // that holds it must not enter it again.
    EXPECT_FALSE(services.tryEnterGuard());
    services.leaveGuard();
    services.enterGuard();
    EXPECT_FALSE(services.tryEnterGuard());
    services.leaveGuard();
    // Both ways in, trying and entering, are undone by the same leaveGuard, after which the guard
    // can be taken again.
    EXPECT_TRUE(services.tryEnterGuard());
    services.leaveGuard();
    // Zero and 2001 lie outside the accepted range, and the result tells the caller so; 16 is
    // accepted and reads back unchanged.
    EXPECT_FALSE(services.setMetricsEmPixels(0));
    EXPECT_FALSE(services.setMetricsEmPixels(2001));
    EXPECT_TRUE(services.setMetricsEmPixels(16));
    EXPECT_EQ(services.metricsEmPixels(), 16);
}

} // namespace embedded_font_services_test
