// Static text with advanced anti-aliasing, drawn in software onto the memory
// canvas through the display list: its glyphs go through the distance-field
// renderer (one shape lookup a glyph, the images cached), lying where the
// glyph shapes draw them; text too tall for the renderer, a shrinking or
// skewing text matrix, content of SWF 5, a clip layer and a node without
// advanced anti-aliasing draw their glyph shapes instead.
#include "tests/player/display/RenderTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/text/glyphs/draw/FieldGlyphTestSupport.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/RColor.h"
#include "render/software/RDensityInfo.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/core/DFCache.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace static_text_runs_test {
namespace {

using namespace field_glyph_test;

constexpr int32_t kAdvanceTwips = 140;
constexpr int32_t kLeftPixels = 10;
constexpr int32_t kBaselinePixels = 16;

// The texts of the movie, one a depth, by id (depth = id - kFirstText + 1).
constexpr uint16_t kFirstText = 20;
struct TextKind {
    const char* what;
    int32_t heightTwips;
    swftest::Matrix matrix;
    uint16_t clipDepth;  // 0: drawn; else the text is a clip layer
    // Through the renderer (else as glyph shapes).
    bool throughRenderer;
};

swftest::Matrix scaled(double x, double y, double skew = 0)
{
    swftest::Matrix m;
    m.scaleX = static_cast<int32_t>(x * 65536);
    m.scaleY = static_cast<int32_t>(y * 65536);
    m.rotateSkew1 = static_cast<int32_t>(skew * 65536);
    return m;
}

const TextKind kTexts[] = {
    {"12 pixels", 240, scaled(1, 1), 0, true},
    {"256 pixels: the renderer's tallest", 5120, scaled(1, 1), 0, true},
    {"257 pixels: glyph shapes", 5140, scaled(1, 1), 0, false},
    {"a text matrix growing twice", 240, scaled(2, 2), 0, true},
    {"a text matrix shrinking to half", 480, scaled(0.5, 0.5), 0, false},
    {"a skewing text matrix", 240, scaled(1, 1, 0.3), 0, false},
    {"a clip layer", 240, scaled(1, 1), 200, false},
};
constexpr int kTextCount = int(std::size(kTexts));

class StaticTextRunsTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        swftest::SwfMovieBuilder b;
        b.version(10);
        b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
        b.add(digitsFont());
        for (int i = 0; i < kTextCount; ++i) {
            swftest::DefineText t;
            t.version = 2;
            t.id = static_cast<uint16_t>(kFirstText + i);
            t.bounds = {0, 6000 * 20, -6000 * 20, 6000 * 20, {}};
            t.matrix = kTexts[i].matrix;
            swftest::TextRecord r;
            r.fontId = kFontId;
            r.height = static_cast<uint16_t>(kTexts[i].heightTwips);
            r.color = swftest::Rgba{0, 0, 0, 0xFF};
            r.xOffset = static_cast<int16_t>(kLeftPixels * 20);
            r.yOffset = static_cast<int16_t>(kBaselinePixels * 20);
            for (int k = 0; k < kDigits; ++k)
                r.glyphs.push_back(swftest::GlyphEntry{uint32_t(k), kAdvanceTwips});
            t.records.push_back(r);
            b.add(swftest::defineText(t));
            swftest::PlaceObject2 place;
            place.depth = static_cast<uint16_t>(i + 1);
            place.characterId = t.id;
            if (kTexts[i].clipDepth)
                place.clipDepth = kTexts[i].clipDepth;
            b.add(swftest::placeObject2(place));
        }
        b.add(swftest::showFrame());
        b.add(swftest::end());
        movie = installRootMovie(b);
        attach(120, 24);
        EXPECT_EQ(movie->seekFrame(0, false), 0);
        for (SObject* n = movie->rootNode() ? movie->rootNode()->firstChild.value() : nullptr; n;
             n = n->nextSibling.value())
            nodes.push_back(n);
        std::sort(nodes.begin(), nodes.end(), [](SObject* x, SObject* y) { return x->depth < y->depth; });
        player->glyphs = &glyphs;
    }
    void TearDown() override
    {
        for (SObject* n : nodes) {
            pellior::CSMSettings* settings = n->ext().csmSettings;
            n->setCSMSettings(nullptr);
            delete settings;
        }
        player->glyphs = nullptr;
        RenderTest::TearDown();
    }

    // Shows the text of index i alone (advanced or not) and draws a frame.
    Pixels drawOnly(int i, bool advanced)
    {
        for (int j = 0; j < int(nodes.size()); ++j) {
            SObject* n = nodes[j];
            if (j == i)
                n->flags |= SObject::Visible;
            else
                n->flags &= ~SObject::Visible;
            n->getCSMSettings()->useAdvanced = j == i && advanced ? 1 : 0;
            n->setDirty(SObject::Changed);
        }
        list->updateScreen();
        return canvasPixels(target());
    }
    // Shape lookups of the renderer so far (one a glyph it draws).
    uint32_t shapeLookups() const
    {
        const pellior::DFCache* shapes = glyphs.slot ? glyphs.slot->shapeCache() : nullptr;
        return shapes ? shapes->hits + shapes->misses : 0;
    }
    // The glyph records of the node's glyph colours (-1 without one).
    static int32_t glyphRecords(SObject* n)
    {
        int32_t count = -1;
        for (RColor* c = n->colorSourceCache; c; c = c->next)
            if (c->kind == kColorGreyGlyphs || c->kind == kColorLcdGlyphs)
                count = std::max(count, 0) + static_cast<RDensityInfo*>(c->record)->glyphCountValue();
        return count;
    }

    PlayerGlyphServices glyphs;
    ScriptPlayer* movie = nullptr;
    std::vector<SObject*> nodes;
};

// Each kind of text, with advanced anti-aliasing, goes through the renderer
// (shape lookups, and a glyph record a digit in the node's glyph colour) or
// draws its glyph shapes; without advanced anti-aliasing none does.
TEST_F(StaticTextRunsTest, AdvancedTextGoesThroughTheRendererWhereItCan)
{
    ASSERT_EQ(int(nodes.size()), kTextCount);
    for (int i = 0; i < kTextCount; ++i) {
        SCOPED_TRACE(kTexts[i].what);
        for (bool advanced : {false, true}) {
            SCOPED_TRACE(advanced ? "advanced" : "normal");
            const uint32_t before = shapeLookups();
            drawOnly(i, advanced);
            const bool through = advanced && kTexts[i].throughRenderer;
            EXPECT_EQ(shapeLookups() != before, through);
            EXPECT_EQ(glyphRecords(nodes[i]), through ? kDigits : -1);
        }
    }
}

// Content of SWF 5, and a surface drawn in software, draw glyph shapes even
// with advanced anti-aliasing.
TEST_F(StaticTextRunsTest, ContentOfSwfFiveAndSurfacesDrawnInSoftwareDrawGlyphShapes)
{
    const uint8_t kept = movie->m_version;
    for (uint8_t version : {uint8_t(5), uint8_t(6)}) {
        SCOPED_TRACE(int(version));
        movie->m_version = version;
        EXPECT_GT(totalInk(drawOnly(0, true)), 0) << "drawn either way";
        EXPECT_EQ(glyphRecords(nodes[0]), version > 5 ? kDigits : -1);
    }
    movie->m_version = kept;
    DisplayList* surface = nodes[0]->getSurfaceDisplayList();
    ASSERT_NE(surface, nullptr);
    for (uint8_t software : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(software ? "surface drawn in software" : "surface drawn as usual");
        surface->softwareDrawing = software;
        EXPECT_GT(totalInk(drawOnly(0, true)), 0) << "drawn either way";
        EXPECT_EQ(glyphRecords(nodes[0]), software ? -1 : kDigits);
    }
}

// The renderer's digits lie where the glyph shapes draw them (each ink box
// within a pixel), with about their ink; a second frame takes every image
// from the cache.
TEST_F(StaticTextRunsTest, DigitsLieWhereTheirShapesDrawThemAndReuseTheirImages)
{
    const auto shapes = drawOnly(0, false);
    const auto drawn = drawOnly(0, true);
    ASSERT_NE(glyphs.slot, nullptr);
    for (int k = 0; k < kDigits; ++k) {
        SCOPED_TRACE(testing::Message() << "digit " << k);
        const int32_t pen = kLeftPixels + k * kAdvanceTwips / 20;
        const Box want = inkBox(shapes, pen, pen + kAdvanceTwips / 20);
        const Box got = inkBox(drawn, pen, pen + kAdvanceTwips / 20);
        ASSERT_FALSE(want.empty());
        ASSERT_FALSE(got.empty());
        EXPECT_LE(std::abs(got.x0 - want.x0), 1);
        EXPECT_LE(std::abs(got.x1 - want.x1), 1);
        EXPECT_LE(std::abs(got.y0 - want.y0), 1);
        EXPECT_LE(std::abs(got.y1 - want.y1), 1);
    }
    const int64_t inkShapes = totalInk(shapes), inkDrawn = totalInk(drawn);
    EXPECT_NEAR(double(inkDrawn), double(inkShapes), 0.15 * double(inkShapes));

    pellior::DFCache* images = glyphs.slot->glyphImageCache();
    const uint32_t hits = images->hits;
    EXPECT_EQ(drawOnly(0, true), drawn);
    EXPECT_EQ(images->hits - hits, uint32_t(kDigits)) << "every glyph of the second frame from the cache";
    EXPECT_EQ(images->entryCount, uint32_t(kDigits));
}

}  // namespace
}  // namespace static_text_runs_test
