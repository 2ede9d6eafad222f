// Glyph outlines from the SWF glyph shapes of font characters: the digits
// font's contours in the renderer's em (y up), codes missing from the code
// table, fonts whose offsets or shape records lie outside their data (the
// player is asked to quit and nothing is read past the data), the font
// hash over the glyph shapes alone, mutated and megabyte glyph shapes
// within a time bound; DefineFont4 glyphs from the text services' outlines
// against FreeType's reading of the same CFF font.
#include "tests/player/display/RenderTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/text/glyphs/draw/FieldGlyphTestSupport.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/TagCodes.h"
#include "text/glyphs/GlyphRunParams.h"
#include "text/glyphs/core/DFCache.h"
#include "text/glyphs/draw/GlyphOutlines.h"
#include "text/glyphs/draw/GlyphRun.h"
#include "tests/support/swfplayer/InstalledMovie.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace field_glyph_test {
namespace {

using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

class GlyphOutlinesTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        swftest::SwfMovieBuilder b;
        b.version(10);
        b.add(digitsFont());
        b.add(swftest::showFrame());
        b.add(swftest::end());
        movie = installRootMovie(b);
        EXPECT_EQ(movie->seekFrame(0, false), 0);
        font = CharacterDictionary::find(movie, kFontId);
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(font->m_tagCode, swftag::kDefineFont3);
    }
    // A DefineFont3 character of the movie over bytes of the test's (the
    // offset table first, as a font's data starts).
    SCharacter* fontOver(const std::vector<uint8_t>& bytes, uint16_t glyphCount, uint8_t flags)
    {
        SCharacter* c = newCharacter(movie, SCharacter::kFont, 77);
        c->m_tagCode = swftag::kDefineFont3;
        c->m_data = bytes.data();
        c->m_dataLength = static_cast<int32_t>(bytes.size());
        c->u.font.flags = flags;
        c->u.font.glyphCount = glyphCount;
        c->u.font.alignZones = nullptr;
        c->u.font.fontInfo = nullptr;
        return c;
    }
    std::vector<uint8_t> fontBytes() const
    {
        const auto* p = static_cast<const uint8_t*>(font->m_data);
        return std::vector<uint8_t>(p, p + font->m_dataLength);
    }
    bool quitAsked() const { return player->quitRequested(); }

    ScriptPlayer* movie = nullptr;
    SCharacter* font = nullptr;
};

TEST_F(GlyphOutlinesTest, DigitContoursBecomeOutlinesWithYUp)
{
    for (int k = 0; k < kDigits; ++k) {
        SCOPED_TRACE(testing::Message() << "digit " << k);
        pellior::SADFPath path(nullptr, font, static_cast<uint16_t>('0' + k));
        ASSERT_TRUE(path.buildFromGlyphShape());
        const pellior::DFGlyphOutline* o = path.outline();
        const GlyphPath want = digitPath(k);
        ASSERT_EQ(o->elementCount, int32_t(want.segments.size()) + 1);
        EXPECT_EQ(o->contourCount, 1);
        EXPECT_EQ(o->charCode, '0' + k);
        EXPECT_FLOAT_EQ(o->emSize, 1024.0f);
        EXPECT_EQ(o->elements[0].type, pellior::kDFMoveTo);
        EXPECT_FLOAT_EQ(o->elements[0].x, float(want.x));
        EXPECT_FLOAT_EQ(o->elements[0].y, float(-want.y));
        float yMax = float(-want.y);
        for (size_t i = 0; i < want.segments.size(); ++i) {
            const Segment& s = want.segments[i];
            const pellior::DFPathElement& e = o->elements[i + 1];
            EXPECT_EQ(e.type, s.curve ? pellior::kDFCurveTo : pellior::kDFLineTo);
            EXPECT_FLOAT_EQ(e.x, float(s.x));
            EXPECT_FLOAT_EQ(e.y, float(-s.y));
            if (s.curve) {
                EXPECT_FLOAT_EQ(e.cx, float(s.cx));
                EXPECT_FLOAT_EQ(e.cy, float(-s.cy));
            }
            yMax = std::max({yMax, float(-s.y), float(-s.cy)});
        }
        EXPECT_FLOAT_EQ(o->xMin, 80.0f);
        EXPECT_FLOAT_EQ(o->yMin, 0.0f);
        EXPECT_FLOAT_EQ(o->yMax, yMax);
    }
    EXPECT_FALSE(quitAsked());
}

// A path frees its outline when it goes, or when it builds again, unless
// the outline was handed over: then the new owner frees it (a double or a
// missing free shows under asan).
TEST_F(GlyphOutlinesTest, AHandedOverOutlineOutlivesItsPath)
{
    pellior::DFGlyphOutline* kept = nullptr;
    {
        pellior::SADFPath path(nullptr, font, static_cast<uint16_t>('1'));
        EXPECT_EQ(path.markOutlineHandedOver(), nullptr) << "nothing to hand over yet";
        EXPECT_FALSE(path.outlineHandedOver());
        ASSERT_TRUE(path.buildFromGlyphShape());
        kept = path.markOutlineHandedOver();
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(path.outlineHandedOver());
        EXPECT_EQ(path.outline(), kept) << "the path still shows it";
        // Building again forgets the handed-over outline and owns the new one.
        ASSERT_TRUE(path.buildFromGlyphShape());
        EXPECT_NE(path.outline(), kept);
        EXPECT_FALSE(path.outlineHandedOver());
    }
    const GlyphPath want = digitPath(1);
    EXPECT_EQ(kept->elementCount, int32_t(want.segments.size()) + 1) << "still whole after its path went";
    EXPECT_FLOAT_EQ(kept->elements[0].x, float(want.x));
    pellior::SADFPath::freeOutline(kept);
}

// A DefineFont4 glyph's outline comes from the text services in the
// renderer's em, y up: its contours and box are those FreeType reads from
// the same CFF font (the services' quadratic controls may stand a little
// outside the exact box of curved glyphs); sizes and glyphs the services
// cannot give build nothing.
TEST_F(GlyphOutlinesTest, DefineFont4GlyphsComeFromTheTextServicesOutlines)
{
    std::ifstream in(std::string(ZINTH_TEXT_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // The process's services outlive the character, which closes its font
    // through them when the fixture frees it.
    SCharacter* font4 = characterOver(movie, SCharacter::kFont, swftag::kDefineFont4, bytes);
    font4->u.font.textServices = static_cast<EmbeddedFontServices*>(EmbeddedFontTextServices::processServices());

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face), 0);
    const double toEm = 1024.0 / face->units_per_EM;
    struct Case {
        char16_t code;
        double slack;  // em units the controls may stand outside the exact box
    };
    const Case cases[] = {{u'l', 1.0}, {u'i', 24.0}, {u'o', 24.0}, {u'e', 24.0}, {u'a', 24.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.code));
        const auto glyph = static_cast<uint16_t>(FT_Get_Char_Index(face, c.code));
        ASSERT_NE(glyph, 0);
        ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        FT_BBox exact;
        FT_Outline_Get_BBox(&face->glyph->outline, &exact);
        pellior::SADFPath path(nullptr, font4, glyph);
        ASSERT_TRUE(path.buildFromFontOutline(1024.0f));
        const pellior::DFGlyphOutline* o = path.outline();
        EXPECT_EQ(o->charCode, glyph);
        EXPECT_FLOAT_EQ(o->emSize, 1024.0f);
        EXPECT_EQ(o->contourCount, face->glyph->outline.n_contours);
        EXPECT_EQ(o->elements[0].type, pellior::kDFMoveTo);
        EXPECT_NEAR(o->xMin, exact.xMin * toEm, c.slack + 1.0);
        EXPECT_NEAR(o->xMax, exact.xMax * toEm, c.slack + 1.0);
        EXPECT_NEAR(o->yMin, exact.yMin * toEm, c.slack + 1.0) << "y up: below the baseline is negative";
        EXPECT_NEAR(o->yMax, exact.yMax * toEm, c.slack + 1.0);
        EXPECT_LE(o->xMin, exact.xMin * toEm + 1.0);
        EXPECT_GE(o->yMax, exact.yMax * toEm - 1.0);
        // At 12 pixels to the em the outline is in the same em (hinting
        // moves it by less than a pixel, 1024 / 12 units).
        pellior::SADFPath small(nullptr, font4, glyph);
        ASSERT_TRUE(small.buildFromFontOutline(12.0f));
        EXPECT_NEAR(small.outline()->yMax, o->yMax, 1024.0 / 12);
        EXPECT_NEAR(small.outline()->xMax, o->xMax, 1024.0 / 12);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    pellior::SADFPath none(nullptr, font4, 1);
    EXPECT_FALSE(none.buildFromFontOutline(0.0f));
    EXPECT_FALSE(none.buildFromFontOutline(1.0e9f));
    EXPECT_FALSE(none.hasOutline());
    pellior::SADFPath beyond(nullptr, font4, 0xFFFE);
    EXPECT_FALSE(beyond.buildFromFontOutline(1024.0f));
    // A SWF glyph-shape font has no text-services outline, and the other
    // way round.
    pellior::SADFPath swfFont(nullptr, font, '0');
    EXPECT_FALSE(swfFont.buildFromFontOutline(1024.0f));
    pellior::SADFPath shapeOfFont4(nullptr, font4, 1);
    EXPECT_FALSE(shapeOfFont4.buildFromGlyphShape());
}

TEST_F(GlyphOutlinesTest, ACodeMissingFromTheCodeTableBuildsNothingAndThePlayerGoesOn)
{
    for (uint16_t code : {uint16_t('A'), uint16_t(0), uint16_t(0xFFFF)}) {
        pellior::SADFPath path(nullptr, font, code);
        EXPECT_FALSE(path.buildFromGlyphShape()) << code;
        EXPECT_FALSE(path.hasOutline());
        EXPECT_EQ(pellior::fontGlyphIndexOfCode(font, code), -1);
    }
    EXPECT_FALSE(quitAsked());
}

TEST_F(GlyphOutlinesTest, AFontClaimingMoreGlyphsThanItsDataHoldsIsReadNoFurther)
{
    // 1,000 glyphs claimed over 10 bytes: the code-table offset would be
    // read 2,000 (or 4,000) bytes in.
    for (uint8_t flags : {uint8_t(0), uint8_t(SCharacter::kFontWideOffsetsFlag)}) {
        SCOPED_TRACE(int(flags));
        player->setQuitRequested(false);
        const std::vector<uint8_t> bytes(10, 0x02);
        SCharacter* c = fontOver(bytes, 1000, flags | SCharacter::kFontWideCodesFlag);
        pellior::SADFPath path(nullptr, c, 0x0202);
        EXPECT_FALSE(path.buildFromGlyphShape());
        EXPECT_TRUE(quitAsked());
        player->setQuitRequested(false);
        EXPECT_EQ(pellior::fontCharacterGetGlyphInfo(c), 0u);
        EXPECT_TRUE(quitAsked());
    }
}

TEST_F(GlyphOutlinesTest, OffsetsAndShapesOutsideTheDataAskThePlayerToQuit)
{
    const struct {
        const char* name;
        int32_t glyphOffset;  // the only glyph's offset
        int32_t codeTable;
        size_t length;
    } cases[] = {
        {"a glyph offset past the data", 400, 4, 8},
        {"a code table past the data", 4, 400, 8},
        {"a shape cut short", 4, 6, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->setQuitRequested(false);
        // Offset table (glyph, code table), then one byte of shape header
        // (4 fill bits, 4 line bits) and the start of an edge that never
        // ends, then the code table's entry '1'.
        std::vector<uint8_t> bytes(c.length, 0);
        bytes[0] = uint8_t(c.glyphOffset);
        bytes[1] = uint8_t(c.glyphOffset >> 8);
        bytes[2] = uint8_t(c.codeTable);
        bytes[3] = uint8_t(c.codeTable >> 8);
        bytes[4] = 0x10;
        bytes[5] = 0xFF;
        if (c.codeTable + 2 <= int32_t(bytes.size())) {
            bytes[c.codeTable] = '1';
            bytes[c.codeTable + 1] = 0;
        }
        SCharacter* f = fontOver(bytes, 1, SCharacter::kFontWideCodesFlag);
        pellior::SADFPath path(nullptr, f, '1');
        EXPECT_FALSE(path.buildFromGlyphShape());
        EXPECT_TRUE(quitAsked());
    }
}

TEST_F(GlyphOutlinesTest, TheFontHashCoversTheGlyphShapesOnly)
{
    const std::vector<uint8_t> copy = fontBytes();
    const uint32_t own = pellior::fontCharacterGetGlyphInfo(font);
    EXPECT_NE(own, 0u);
    // The same font in another movie's data hashes alike.
    SCharacter* same = fontOver(copy, font->u.font.glyphCount, font->u.font.flags);
    EXPECT_EQ(pellior::fontCharacterGetGlyphInfo(same), own);
    const int32_t table = font->getCodeTableOffset();
    ASSERT_GT(table, 0);
    // Another code in the code table: the shapes hash alike.
    std::vector<uint8_t> recoded = copy;
    recoded[size_t(table)] ^= 0x40;
    EXPECT_EQ(pellior::fontCharacterGetGlyphInfo(fontOver(recoded, font->u.font.glyphCount, font->u.font.flags)),
              own);
    // Another shape byte: another font.
    std::vector<uint8_t> reshaped = copy;
    reshaped[size_t(table) - 1] ^= 0x01;
    EXPECT_NE(pellior::fontCharacterGetGlyphInfo(fontOver(reshaped, font->u.font.glyphCount, font->u.font.flags)),
              own);
    EXPECT_FALSE(quitAsked());
}

// The same embedded font in two movies: each movie's font character hashes
// alike, so their glyphs share one shape cache entry a glyph.
TEST_F(GlyphOutlinesTest, TheSameFontInTwoMoviesSharesOneCacheEntryAGlyph)
{
    swftest::SwfMovieBuilder b;
    b.version(9);
    b.add(digitsFont());
    b.add(swftest::showFrame());
    b.add(swftest::end());
    const std::vector<uint8_t> file = b.bytes();
    auto* other = new (gc) ScriptPlayer(player.get());
    keep(other);
    swftest::installMovieData(other, file, b.tagOffsets().front(), b.countedFrames());
    ASSERT_EQ(other->seekFrame(0, false), 0);
    SCharacter* second = CharacterDictionary::find(other, kFontId);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, font);

    PlayerGlyphServices glyphs;
    pellior::Pellior* renderer = pellior::getPelliorInstance(&glyphs);
    ASSERT_NE(renderer, nullptr);
    pellior::DFRunParams run{};
    pellior::pelliorFillRunParams(&run, 10.0f, -20.0f, 12.0f, 1.0f, 1.0f, 0.0f, 0, 0, 0.5f, -0.5f, 10, 10, '4');
    for (SCharacter* f : {font, second, font}) {
        const uint32_t hash = pellior::fontCharacterGetGlyphInfo(f);
        ASSERT_NE(hash, 0u);
        EXPECT_TRUE(pellior::pelliorPlaceGlyph(renderer, f, hash, '4', run, 48, 0, 10, 10, nullptr, nullptr));
    }
    EXPECT_EQ(renderer->shapeCache()->entryCount, 1u);
    EXPECT_EQ(renderer->shapeCache()->hits, 2u) << "the second movie's glyph comes from the first's entry";
}

TEST_F(GlyphOutlinesTest, MutatedGlyphShapesBuildOrFailWithinTheData)
{
    const std::vector<uint8_t> original = fontBytes();
    const uint16_t glyphs = font->u.font.glyphCount;
    const uint8_t flags = font->u.font.flags;
    std::mt19937 random(155);
    const double start = threadCpuSeconds();
    int built = 0;
    for (int round = 0; round < 2000; ++round) {
        // Each case in a buffer of its exact length, so that a read past
        // the data shows under the address sanitizer.
        std::vector<uint8_t> bytes = original;
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size() + 1);
        bytes.shrink_to_fit();
        SCharacter* c = fontOver(bytes, glyphs, flags);
        for (int k = 0; k < kDigits; ++k) {
            pellior::SADFPath path(nullptr, c, uint16_t('0' + k));
            if (path.buildFromGlyphShape()) {
                ++built;
                EXPECT_GE(path.outline()->elementCount, 2);
            }
        }
        pellior::fontCharacterGetGlyphInfo(c);
        characters.pop_back();
        delete c;
    }
    EXPECT_GT(built, 0) << "some mutations still hold glyphs";
    EXPECT_LT(threadCpuSeconds() - start, 5.0 * kSanitizerSlowdown);
}

TEST_F(GlyphOutlinesTest, AMegabyteGlyphShapeBuildsWithinATimeBound)
{
    // One glyph of about 250,000 straight edges (a megabyte of records):
    // a zig-zag contour.
    swftest::ShapeRecordWriter w(3);
    w.indexBits(1, 0);
    swftest::StyleChange start;
    start.fill1 = 1;
    start.moveTo = {0, 0};
    w.styleChange(start);
    constexpr int kEdges = 260000;
    for (int i = 0; i < kEdges; ++i)
        w.straightEdge(i % 2 ? 3000 : -2999, i % 2 ? 3001 : -3000);
    w.end();
    const std::vector<uint8_t> shape = w.bytes();
    ASSERT_GT(shape.size(), size_t(1) << 20);
    // Offsets: glyph at 4, code table after the shape; code '1' (16 bits).
    std::vector<uint8_t> bytes(4 + shape.size() + 2);
    const uint32_t glyphAt = 8, table = 8 + uint32_t(shape.size());
    bytes.resize(table + 2);
    std::memcpy(bytes.data(), &glyphAt, 4);
    std::memcpy(bytes.data() + 4, &table, 4);
    std::memcpy(bytes.data() + glyphAt, shape.data(), shape.size());
    bytes[table] = '1';
    SCharacter* c = fontOver(bytes, 1, SCharacter::kFontWideCodesFlag | SCharacter::kFontWideOffsetsFlag);
    const double before = threadCpuSeconds();
    pellior::SADFPath path(nullptr, c, '1');
    ASSERT_TRUE(path.buildFromGlyphShape());
    EXPECT_EQ(path.outline()->elementCount, kEdges + 1);
    EXPECT_NE(pellior::fontCharacterGetGlyphInfo(c), 0u);
    EXPECT_LT(threadCpuSeconds() - before, 2.0 * kSanitizerSlowdown);
    EXPECT_FALSE(quitAsked());
}

// A font's CSM table is found by its name: a DefineFont font's body is its
// offset table, so its name is its DefineFontInfo's (none: the CSM hint's
// table); DefineFont2/3 fonts keep theirs in the body. A name longer than
// the bytes holding it asks the player to quit and finds no table.
TEST_F(GlyphOutlinesTest, FontsAreNamedForTheirCSMTableWhereTheyKeepTheirName)
{
    auto named = [](const char* name) {
        std::vector<uint8_t> v{uint8_t(std::strlen(name))};
        v.insert(v.end(), name, name + std::strlen(name));
        return v;
    };
    // A DefineFont offset table whose third byte would read as "Arial".
    std::vector<uint8_t> offsets{0x02, 0x00};
    const std::vector<uint8_t> arial = named("Arial");
    offsets.insert(offsets.end(), arial.begin(), arial.end());
    std::vector<uint8_t> body3{0x00, 0x00};
    const std::vector<uint8_t> black = named("Arial Black");
    body3.insert(body3.end(), black.begin(), black.end());
    std::vector<uint8_t> courierInfo = named("Courier New");
    courierInfo.push_back(0x00);  // flags, then the codes
    const std::vector<uint8_t> shortInfo{40, 'C', 'o'};
    const std::vector<uint8_t> shortBody{0x00, 0x00, 40, 'A'};
    struct Case {
        const char* what;
        uint16_t tag;
        const std::vector<uint8_t>* body;
        const std::vector<uint8_t>* info;
        uint8_t hint;
        const char* table;  // null: none
        bool quit;
    };
    const Case cases[] = {
        {"DefineFont named by its font info", swftag::kDefineFont, &offsets, &courierInfo, 2, "Courier New", false},
        {"DefineFont without font info takes the hint's", swftag::kDefineFont, &offsets, nullptr, 2, "Arial Black",
         false},
        {"DefineFont with a short font info", swftag::kDefineFont, &offsets, &shortInfo, 1, nullptr, true},
        {"DefineFont3 named in its body", swftag::kDefineFont3, &body3, nullptr, 0, "Arial Black", false},
        {"DefineFont3 with a short body", swftag::kDefineFont3, &shortBody, nullptr, 1, nullptr, true},
    };
    PlayerGlyphServices glyphs;
    pellior::Pellior* renderer = pellior::getPelliorInstance(&glyphs);
    ASSERT_NE(renderer, nullptr);
    uint16_t id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->setQuitRequested(false);
        SCharacter* f = fontOver(*c.body, 1, 0);
        f->m_id = id++;
        f->m_tagCode = c.tag;
        f->u.font.data = c.body->data();
        f->u.font.dataLength = int32_t(c.body->size());
        f->u.font.csmTableHint = c.hint;
        if (c.info) {
            f->u.font.fontInfo = c.info->data();
            f->u.font.fontInfoLength = int32_t(c.info->size());
            f->u.font.fontInfoTagCode = swftag::kDefineFontInfo;
        }
        pellior::SPelliorRenderer r(&glyphs, renderer, nullptr, nullptr, nullptr, nullptr);
        const pellior::CSMTable* want =
            c.table ? renderer->builtinTables().find(c.table, pellior::CSMTable::kPlain) : nullptr;
        ASSERT_TRUE(!c.table || want);
        EXPECT_EQ(r.csmTableOf(f, movie), want);
        EXPECT_EQ(quitAsked(), c.quit);
    }
}

}  // namespace
}  // namespace field_glyph_test
