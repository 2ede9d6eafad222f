// Classic text fields with advanced anti-aliasing, drawn in software onto
// the memory canvas through the display list: "0123456789" of a DefineFont3
// font at 12 pixels lies where the glyph-outline drawing of the same field
// puts it, with nearly its coverage, and a second frame takes every glyph
// image from the cache; thickness and sharpness move the coverage one way;
// the text colour picks the CSM rows of its type; a turned field is drawn
// without caching its images; a glyph too large for an image draws nothing.
#include "tests/player/display/RenderTest.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/text/classic/ClassicTextTest.h"
#include "tests/text/glyphs/draw/FieldGlyphTestSupport.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/TagCodes.h"
#include "render/software/RColor.h"
#include "render/software/RDensityInfo.h"
#include "render/software/REdge.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/RasterPaint.h"
#include "render/software/RenderWorkerPool.h"
#include "text/classic/CTEDevice.h"
#include "text/classic/CTETextServices.h"
#include "text/classic/RichEdit.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/Pellior.h"
#include "text/glyphs/core/DFCache.h"
#include "text/glyphs/GlyphRunParams.h"
#include "text/glyphs/draw/GlyphOutlines.h"
#include "text/glyphs/draw/GlyphRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace field_glyph_test {
namespace {

constexpr int32_t kTextSize = -240;  // 12 pixels
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint16_t kFieldId = 9;
constexpr int32_t kAdvancePixels = 7;


// The exact coverage (0..255) of the glyph at the pen (pixels, y down) at
// pixels per em of 1024 units, by 16 x 16 samples a pixel of the contour
// flattened finely (even-odd).
std::vector<std::vector<int32_t>> referenceCoverage(int digit, double penX, double penY, double pixels,
                                                    int32_t width, int32_t height)
{
    const GlyphPath path = digitPath(digit);
    const double k = pixels / 1024.0;
    std::vector<std::pair<double, double>> points{{penX + path.x * k, penY + path.y * k}};
    double x = path.x, y = path.y;
    for (const Segment& s : path.segments) {
        const int steps = s.curve ? 64 : 1;
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            const double px = s.curve ? (1 - t) * (1 - t) * x + 2 * t * (1 - t) * s.cx + t * t * s.x : s.x;
            const double py = s.curve ? (1 - t) * (1 - t) * y + 2 * t * (1 - t) * s.cy + t * t * s.y : s.y;
            points.emplace_back(penX + px * k, penY + py * k);
        }
        x = s.x;
        y = s.y;
    }
    auto inside = [&](double sx, double sy) {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            if ((yi > sy) != (yj > sy) && sx < (xj - xi) * (sy - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
    std::vector<std::vector<int32_t>> out(height, std::vector<int32_t>(width, 0));
    for (int32_t py = 0; py < height; ++py)
        for (int32_t px = 0; px < width; ++px) {
            int n = 0;
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i)
                    n += inside(px + (i + 0.5) / 16, py + (j + 0.5) / 16) ? 1 : 0;
            out[py][px] = (n * 255 + 128) / 256;
        }
    return out;
}

class AdvancedFieldTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        player->richEditDrawer = [](RichEdit* f, SObject* n, const DrawTransform& transform) {
            f->drawForNode(n, transform, n->getSurfaceRenderState(), false);
        };
        player->richEditInvalidator = [](RichEdit* f) { f->releaseDrawingCache(); };
    }
    void TearDown() override
    {
        player->richEditInvalidator = nullptr;
        // The display test player only records the settings it is given
        // back: the nodes' settings are freed here.
        for (SObject* n : nodes) {
            pellior::CSMSettings* settings = n->ext().csmSettings;
            n->setCSMSettings(nullptr);
            delete settings;
        }
        for (RichEdit* f : fields)
            delete f;
        fields.clear();
        releaseTextServices();
        player->glyphs = nullptr;
        RenderTest::TearDown();
    }

    // A field of the Digits font at depth 1.. showing text, on a canvas of
    // 120 x 24 pixels (the previous case's node hidden).
    RichEdit* field(const std::u16string& text, uint32_t colour = kBlack, int32_t width = 120, int32_t height = 24,
                    int32_t units = 1, uint32_t extraFlags = 0, int align = kAlignLeft)
    {
        if (!movie) {
            swftest::SwfMovieBuilder b;
            b.version(10);
            b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
            b.add(digitsFont());
            b.add(swftest::showFrame());
            b.add(swftest::end());
            movie = installRootMovie(b);
            attach(width, height, units);
            EXPECT_EQ(movie->seekFrame(0, false), 0);
        } else if (node) {
            node->flags &= ~SObject::Visible;
            node->setDirty(SObject::Changed);
        }
        SObject* root = movie->rootNode();
        node = place(root, character(root, SCharacter::kEditText, static_cast<uint16_t>(kFieldId + depth)), depth);
        nodes.push_back(node);
        ++depth;
        auto* device = new CTEDevice(&cache);
        device->node = node;
        ECharFormat format;
        format.set("Digits", kTextSize, 0, colour, 10);
        auto* f = new (gc) RichEdit(&services, device, &format, kEditEmbeddedFonts | extraFlags);
        fields.push_back(f);
        f->setBounds(SRECT{10 * 20, (width - 10) * 20, 0, (height - 2) * 20});
        f->currentParaFormat.align = align;
        f->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), false, true);
        node->setEditText(f);
        player->autoSizeBounds[f] = f->bounds;
        node->setDirty(SObject::Changed);
        return f;
    }
    // The node draws with advanced anti-aliasing through the player's
    // renderer from here on.
    void advanced()
    {
        player->glyphs = &glyphs;
        node->getCSMSettings()->useAdvanced = 1;
        node->setDirty(SObject::Changed);
    }
    std::vector<std::vector<uint32_t>> redrawn()
    {
        node->setDirty(SObject::Changed);
        list->updateScreen();
        return canvasPixels(target());
    }
    // Pixels neither paper nor full ink.
    static int32_t partialPixels(const std::vector<std::vector<uint32_t>>& p)
    {
        int32_t n = 0;
        for (const auto& row : p)
            for (uint32_t v : row)
                n += inkOf(v) > 0 && inkOf(v) < 255 ? 1 : 0;
        return n;
    }
    static int32_t penOf(int digit) { return 12 + kAdvancePixels * digit; }
    // The renderer measures and advances in floating point (the exact
    // advance, 140.625 twips at 12 pixels), the outlines by whole twips
    // (140): how far (pixels) the renderer's pen of a digit lies right of
    // the outlines' one.
    static double penDrift(int digit)
    {
        const double exact = double(-kTextSize) * kAdvance / 1024.0;
        return digit * (exact - std::trunc(exact)) / 20.0;
    }
    pellior::DFCache* images() { return glyphs.slot ? glyphs.slot->glyphImageCache() : nullptr; }
    // The node's glyph colour's run (null without one).
    RDensityInfo* glyphRun()
    {
        for (RColor* c = node->colorSourceCache; c; c = c->next)
            if (c->kind == kColorGreyGlyphs)
                return static_cast<RDensityInfo*>(c->record);
        return nullptr;
    }

    PlayerGlyphServices glyphs;
    classic_text_test::FakeFieldServices services;
    DeviceFontCache cache;
    ScriptPlayer* movie = nullptr;
    SObject* node = nullptr;
    std::vector<SObject*> nodes;
    int32_t depth = 1;
    std::vector<RichEdit*> fields;
};

const std::u16string kDigitText = u"0123456789";

TEST_F(AdvancedFieldTest, DigitsLieWhereTheOutlinesDrawThemAndASecondFrameReusesEveryImage)
{
    RichEdit* f = field(kDigitText);
    const auto outlines = redrawn();
    ASSERT_GT(totalInk(outlines), 0) << "the outline drawing shows the digits";
    advanced();
    const auto drawn = redrawn();
    ASSERT_NE(glyphs.slot, nullptr) << "the field made the player's renderer";
    ASSERT_NE(images(), nullptr);
    EXPECT_EQ(images()->entryCount, uint32_t(kDigits));
    EXPECT_EQ(glyphs.lock.held, 0);
    EXPECT_GT(glyphs.lock.takes, 0);

    // The pen as the renderer snaps it for an SWF font at pixel fitting:
    // half a pixel right, the baseline on a whole pixel.
    LineMetrics m{};
    f->lineMetrics(0, &m);
    const double baseline = std::rint((f->layoutBox.ymin + m.ascent) / 20.0);
    for (int k = 0; k < kDigits; ++k) {
        SCOPED_TRACE(testing::Message() << "digit " << k);
        // The outline box moves right by the drift (a fraction of a pixel
        // reaches into the next one).
        const int32_t drift = static_cast<int32_t>(std::ceil(penDrift(k)));
        const Box want = inkBox(outlines, penOf(k), penOf(k) + kAdvancePixels);
        const Box got = inkBox(drawn, penOf(k), penOf(k) + kAdvancePixels + drift);
        ASSERT_FALSE(want.empty());
        ASSERT_FALSE(got.empty());
        EXPECT_LE(std::abs(got.x0 - want.x0 - drift), 1);
        EXPECT_LE(std::abs(got.x1 - want.x1 - drift), 1);
        EXPECT_LE(std::abs(got.y0 - want.y0), 1);
        EXPECT_LE(std::abs(got.y1 - want.y1), 1);
        // Coverage against the exact one of the outline over both boxes
        // grown by a pixel.
        const auto exact = referenceCoverage(k, penOf(k) + penDrift(k) + 0.5, baseline, 12.0, target()->width(),
                                             target()->height());
        int64_t sum = 0, count = 0;
        for (int32_t y = std::min(want.y0, got.y0) - 1; y <= std::max(want.y1, got.y1) + 1; ++y)
            for (int32_t x = std::min(want.x0, got.x0) - 1; x <= std::max(want.x1, got.x1) + 1; ++x) {
                sum += std::abs(inkOf(drawn[y][x]) - exact[y][x]);
                ++count;
            }
        EXPECT_LE(double(sum) / double(count), 16.0);
    }

    const uint32_t hits = images()->hits;
    const uint32_t misses = images()->misses;
    EXPECT_EQ(redrawn(), drawn);
    EXPECT_EQ(images()->hits - hits, uint32_t(kDigits)) << "every glyph of the second frame from the cache";
    EXPECT_EQ(images()->misses, misses);
    EXPECT_EQ(images()->entryCount, uint32_t(kDigits));
}

// While the field draws through the renderer, its runs measure as the
// renderer advances: the exact advances in floating point, each glyph of a
// pixel-fitted run set up (layout only, no record) for its zone rounding;
// without the renderer they measure in whole twips.
TEST_F(AdvancedFieldTest, TheRendererMeasuresTheExactAdvancesItDraws)
{
    const double exact = double(-kTextSize) * kAdvance / 1024.0;
    struct Case {
        const char* what;
        int32_t gridFit;
        bool setsUpShapes;
    };
    const Case cases[] = {
        {"pixel fitting", pellior::CSMSettings::kGridFitPixel, true},
        {"sub-pixel fitting", pellior::CSMSettings::kGridFitSubpixel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RichEdit* f = field(kDigitText);
        advanced();
        node->setTextGridFitType(c.gridFit);
        const double whole = f->measureRange(0, 0, kDigits, nullptr, true, true, 0);
        EXPECT_EQ(whole, kDigits * std::trunc(exact)) << "no renderer: whole twips";

        MATRIX toPixels;
        matrixSet(&toPixels, 1.0 / 20, 0, 0, 1.0 / 20, 0, 0);
        pellior::SPelliorRenderer renderer(&glyphs, pellior::getPelliorInstance(&glyphs), node, &f->bounds,
                                           &toPixels, nullptr);
        const uint32_t shapesBefore = glyphs.slot->shapeCache()->entryCount;
        f->renderer = &renderer;
        f->rendererActive = true;
        const double measured = f->measureRange(0, 0, kDigits, nullptr, true, true, 0);
        f->renderer = nullptr;
        f->rendererActive = false;
        EXPECT_DOUBLE_EQ(measured, kDigits * exact);
        const uint32_t shapesAdded = glyphs.slot->shapeCache()->entryCount - shapesBefore;
        // Every digit but the font's first glyph ("0", index 0, which
        // measuring does not set up).
        EXPECT_EQ(shapesAdded, c.setsUpShapes ? uint32_t(kDigits - 1) : 0u);
        EXPECT_EQ(renderer.colour(), nullptr) << "measuring makes no glyph colour";
        EXPECT_EQ(glyphs.lock.held, 0);
    }
}

// A field that grows from its centre or its right draws sub-pixel fitted
// where its node asks for pixel fitting, for the pass only: the node's own
// setting (the renderer's default) is there again after it.
TEST_F(AdvancedFieldTest, CentredAndRightAutoSizedFieldsDrawSubPixelFittedForThePass)
{
    struct Case {
        const char* what;
        int autoSize;
        int32_t drawnGridFit;
    };
    const Case cases[] = {
        {"no auto-size", 0, pellior::CSMSettings::kGridFitPixel},
        {"left", 1, pellior::CSMSettings::kGridFitPixel},
        {"center", RichEdit::kAutoSizeCenter, pellior::CSMSettings::kGridFitSubpixel},
        {"right", RichEdit::kAutoSizeRight, pellior::CSMSettings::kGridFitSubpixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RichEdit* f = field(kDigitText);
        f->autoSize = c.autoSize;
        advanced();
        redrawn();
        RDensityInfo* run = glyphRun();
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->glyphCount, kDigits);
        for (int32_t i = 0; i < run->glyphCount; ++i)
            EXPECT_EQ(run->glyphs[i].gridFit, c.drawnGridFit);
        EXPECT_EQ(node->getCSMSettings()->gridFit, pellior::CSMSettings::kGridFitDefault);
        EXPECT_EQ(node->resolveGridFitType(), pellior::CSMSettings::kGridFitPixel);
    }
}

// A pixel-fitted paragraph that is not left-aligned draws its runs
// sub-pixel fitted, the run's setting given back after it.
TEST_F(AdvancedFieldTest, ParagraphsNotLeftAlignedDrawTheirRunsSubPixelFitted)
{
    struct Case {
        const char* what;
        int align;
        int32_t drawnGridFit;
    };
    const Case cases[] = {
        {"left", kAlignLeft, pellior::CSMSettings::kGridFitPixel},
        {"center", kAlignCenter, pellior::CSMSettings::kGridFitSubpixel},
        {"right", kAlignRight, pellior::CSMSettings::kGridFitSubpixel},
        {"justify", kAlignJustify, pellior::CSMSettings::kGridFitSubpixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field(kDigitText, kBlack, 120, 24, 1, 0, c.align);
        advanced();
        node->setTextGridFitType(pellior::CSMSettings::kGridFitPixel);
        redrawn();
        RDensityInfo* run = glyphRun();
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->glyphCount, kDigits);
        for (int32_t i = 0; i < run->glyphCount; ++i)
            EXPECT_EQ(run->glyphs[i].gridFit, c.drawnGridFit);
        EXPECT_EQ(node->getCSMSettings()->gridFit, pellior::CSMSettings::kGridFitPixel);
    }
}

// A DefineFont4 glyph is placed from the shape of its text-services
// outline: one shape for the em-sized outline of unhinted runs, one per
// device height for pixel-fitted ones, each built once.
TEST_F(AdvancedFieldTest, DefineFont4GlyphsArePlacedFromTheirOutlinesShapes)
{
    std::ifstream in(std::string(ZINTH_TEXT_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    field(kDigitText);
    advanced();
    // The process's services outlive the character, which closes its font
    // through them when the fixture frees it.
    SCharacter* font4 = characterOver(movie, SCharacter::kFont, swftag::kDefineFont4, bytes);
    font4->u.font.textServices = static_cast<EmbeddedFontServices*>(EmbeddedFontTextServices::processServices());
    pellior::Pellior* renderer = pellior::getPelliorInstance(&glyphs);
    ASSERT_NE(renderer, nullptr);
    const uint32_t hash = pellior::fontCharacterGetGlyphInfo(font4);
    ASSERT_NE(hash, 0u);
    const uint16_t glyph = 8;  // "o" of the fixture font
    struct Case {
        const char* what;
        int32_t gridFit;
        uint32_t shapesAfter;
    };
    const Case cases[] = {
        {"unhinted: the em-sized outline", pellior::CSMSettings::kGridFitNone, 1},
        {"pixel fitted: the 12-pixel outline", pellior::CSMSettings::kGridFitPixel, 2},
        {"unhinted again: from the cache", pellior::CSMSettings::kGridFitNone, 2},
    };
    const uint32_t before = renderer->shapeCache()->entryCount;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pellior::DFRunParams run{};
        pellior::pelliorFillRunParams(&run, 20.0f, -30.0f, 12.0f, 1.0f, 1.0f, 0.0f, 0, c.gridFit, 0.0f, 0.0f, 10, 10,
                                      glyph);
        RGlyphRecord record{};
        ASSERT_TRUE(pellior::pelliorPlaceGlyph(renderer, font4, hash, glyph, run, 48, c.gridFit, 10, 10, nullptr,
                                               &record));
        EXPECT_EQ(renderer->shapeCache()->entryCount - before, c.shapesAfter);
        EXPECT_GT(record.right, record.left);
        EXPECT_GT(record.bottom, record.top);
        // The image lies about the pen (20, 30): an "o" of 12 pixels.
        EXPECT_LE(record.left, 21);
        EXPECT_GE(record.right, 25);
        EXPECT_LE(record.top, 25);
        EXPECT_GE(record.bottom, 30);
        EXPECT_LE(record.bottom - record.top, 12);
        EXPECT_EQ(record.font, font4);
        EXPECT_EQ(record.code, glyph);
    }
}

// A node drawn without a renderer object gets its glyph colour from the
// renderer: of the display mode (grey-scale when forced or when the node is
// drawn into a cached image or a projected surface), reused while the node
// has one of that kind, made over the node's device bounds rounded out to
// multiples of 4 units.
TEST_F(AdvancedFieldTest, ANodeWithoutARendererObjectGetsOneGlyphColourOfItsMode)
{
    field(kDigitText);
    advanced();
    pellior::Pellior* renderer = pellior::getPelliorInstance(&glyphs);
    ASSERT_NE(renderer, nullptr);
    auto glyphColours = [&](uint8_t kind) {
        int n = 0;
        for (RColor* c = node->colorSourceCache; c; c = c->next)
            n += c->kind == kind ? 1 : 0;
        return n;
    };
    // The field's node moved off the 4-unit grid: 10 + 3 pixels.
    MATRIX m;
    matrixSet(&m, 1.0, 0, 0, 1.0, 3 * 20, 0);
    MATRIX toDevice;
    matrixConcat(&m, &list->stageMatrix, &toDevice);
    struct Case {
        const char* what;
        int32_t displayMode;
        bool forceGrey;
        uint8_t imagePass, projecting;  // how the node's surface is drawn
        int32_t mode;
        uint8_t kind;
        int madeGrey, madeLcd;  // colours of each kind after the call
    };
    const Case cases[] = {
        {"grey", pellior::Pellior::kDisplayGrey, false, 0, 0, pellior::Pellior::kDisplayGrey, kColorGreyGlyphs, 1, 0},
        {"grey again: reused", pellior::Pellior::kDisplayGrey, false, 0, 0, pellior::Pellior::kDisplayGrey,
         kColorGreyGlyphs, 1, 0},
        {"sub-pixel forced grey", pellior::Pellior::kDisplaySubpixel, true, 0, 0, pellior::Pellior::kDisplayGrey,
         kColorGreyGlyphs, 1, 0},
        {"sub-pixel into a cached image", pellior::Pellior::kDisplaySubpixel, false, 1, 0,
         pellior::Pellior::kDisplayGrey, kColorGreyGlyphs, 1, 0},
        {"sub-pixel onto a projected surface", pellior::Pellior::kDisplaySubpixel, false, 0, 1,
         pellior::Pellior::kDisplayGrey, kColorGreyGlyphs, 1, 0},
        {"sub-pixel", pellior::Pellior::kDisplaySubpixel, false, 0, 0, pellior::Pellior::kDisplaySubpixel,
         kColorLcdGlyphs, 1, 1},
    };
    ASSERT_NE(list->renderState, nullptr);
    const int32_t kept = renderer->displayMode;
    int coloursBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer->displayMode = c.displayMode;
        list->renderState->imagePass = c.imagePass;
        list->renderState->projecting = c.projecting;
        EXPECT_EQ(pellior::textNeedsGreyscale(node), c.imagePass || c.projecting);
        REdge* edgesBefore = node->edgeCache;
        EXPECT_EQ(pellior::ensureTextColor(renderer, node, &toDevice, c.forceGrey), c.mode);
        list->renderState->imagePass = 0;
        list->renderState->projecting = 0;
        EXPECT_EQ(glyphColours(kColorGreyGlyphs), c.madeGrey);
        EXPECT_EQ(glyphColours(kColorLcdGlyphs), c.madeLcd);
        const bool made = c.madeGrey + c.madeLcd > coloursBefore;
        coloursBefore = c.madeGrey + c.madeLcd;
        EXPECT_EQ(node->edgeCache != edgesBefore, made) << "edges come with a new colour only";
        // A new colour comes with the edges of its box, on 4-unit steps.
        for (REdge* e = node->edgeCache; e && e != edgesBefore; e = e->next) {
            EXPECT_EQ(e->color0->kind, c.kind);
            EXPECT_EQ(e->x0 % 4, 0);
            EXPECT_EQ(e->x1 % 4, 0);
            EXPECT_EQ(e->y0 % 4, 0);
            EXPECT_EQ(e->y1 % 4, 0);
        }
    }
    renderer->displayMode = kept;
    EXPECT_EQ(pellior::ensureTextColor(nullptr, node, &toDevice, false), pellior::Pellior::kDisplayGrey);
}

// A draw call's renderer in the sub-pixel display mode prepares a grey
// colour for a node drawn into a cached image, a sub-pixel one otherwise.
TEST_F(AdvancedFieldTest, TheDrawCallsRendererFallsToGreyForACachedImage)
{
    RichEdit* f = field(kDigitText);
    advanced();
    pellior::Pellior* renderer = pellior::getPelliorInstance(&glyphs);
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(list->renderState, nullptr);
    const int32_t kept = renderer->displayMode;
    renderer->displayMode = pellior::Pellior::kDisplaySubpixel;
    for (uint8_t imagePass : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(imagePass ? "into a cached image" : "onto the device");
        list->renderState->imagePass = imagePass;
        pellior::SPelliorRenderer r(&glyphs, renderer, node, &f->bounds, &list->stageMatrix, nullptr);
        int32_t counter = 1;
        RColor* colour = r.prepare(false, false, &counter, false);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(r.mode, imagePass ? pellior::Pellior::kDisplayGrey : pellior::Pellior::kDisplaySubpixel);
        EXPECT_EQ(colour->kind, imagePass ? kColorGreyGlyphs : kColorLcdGlyphs);
    }
    list->renderState->imagePass = 0;
    renderer->displayMode = kept;
}

TEST_F(AdvancedFieldTest, ThicknessAndSharpnessMoveTheCoverageOneWay)
{
    field(kDigitText);
    advanced();
    pellior::CSMSettings* settings = node->getCSMSettings();
    // Total ink by thickness, partially covered pixels by sharpness.
    const float thicknesses[] = {-200, -100, 0, 100, 200};
    std::vector<int64_t> ink;
    for (float t : thicknesses) {
        settings->thickness = t;
        ink.push_back(totalInk(redrawn()));
    }
    settings->thickness = 0;
    const float sharpnesses[] = {0, 200, 400};
    std::vector<int64_t> soft;
    for (float s : sharpnesses) {
        settings->sharpness = s;
        soft.push_back(partialPixels(redrawn()));
    }
    auto monotone = [](const std::vector<int64_t>& v) {
        const bool up = v.back() > v.front();
        for (size_t i = 1; i < v.size(); ++i)
            if (up ? v[i] < v[i - 1] : v[i] > v[i - 1])
                return false;
        return v.back() != v.front();
    };
    EXPECT_TRUE(monotone(ink)) << testing::PrintToString(ink);
    EXPECT_TRUE(monotone(soft)) << testing::PrintToString(soft);
}

TEST_F(AdvancedFieldTest, TheTextColourPicksTheRowsOfItsType)
{
    // The movie's table for the font: dark and light rows told apart by
    // their inside cut-offs.
    constexpr float kDarkInside = 0.3f;
    constexpr float kLightInside = 0.9f;
    const struct {
        uint32_t colour;
        float inside;
    } cases[] = {{0xFF000000u, kDarkInside}, {0xFFFFFFFFu, kLightInside}, {0xFFFF0000u, kDarkInside}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        field(u"18", c.colour);
        if (!glyphs.movieCSMTables(movie)->find("Digits", pellior::CSMTable::kPlain)) {
            pellior::CSMTable* table = glyphs.movieCSMTables(movie)->findOrAdd("Digits", pellior::CSMTable::kPlain);
            table->appendRow(12.0f, pellior::kCSMDarkText, kDarkInside, -0.5f, 1.0f);
            table->appendRow(12.0f, pellior::kCSMLightText, kLightInside, -0.2f, 1.0f);
        }
        advanced();
        redrawn();
        RDensityInfo* run = glyphRun();
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->glyphCount, 2);
        for (int32_t i = 0; i < run->glyphCount; ++i) {
            const pellior::CSMRow row = csmRowOfStyle(run->styles[run->glyphs[i].styleIndex]);
            EXPECT_FLOAT_EQ(row.insideCutoff, c.inside);
            EXPECT_EQ(run->glyphs[i].colour, c.colour);
        }
    }
}

TEST_F(AdvancedFieldTest, TheNodeColourTransformReachesTheGlyphs)
{
    field(kDigitText);
    advanced();
    const int64_t opaque = totalInk(redrawn());
    // Half alpha (multiplier 128 of 256): the glyph colour is premultiplied.
    ColorTransform half{1, 128, 0, 256, 0, 256, 0, 256, 0};
    node->setColorTransform(half);
    const int64_t faded = totalInk(redrawn());
    RDensityInfo* run = glyphRun();
    ASSERT_NE(run, nullptr);
    ASSERT_GT(run->glyphCount, 0);
    EXPECT_EQ(run->glyphs[0].colour >> 24, (255u * 128u) >> 8);
    EXPECT_NEAR(double(faded) / double(opaque), 0.5, 0.05);
}

TEST_F(AdvancedFieldTest, SubSampledRenderUnitsGiveTheSamePixels)
{
    field(kDigitText);
    advanced();
    const auto single = redrawn();
    ASSERT_GT(totalInk(single), 0);
    // Four render units a pixel: the renderer works in device pixels.
    attach(120, 24, 4);
    EXPECT_EQ(redrawn(), single);
}

TEST_F(AdvancedFieldTest, WorkersPaintGlyphImagesWhileFramesChangeTheTextAndAgeTheCaches)
{
    // 400 x 240 pixels at two render units a pixel: the rasteriser splits
    // the rows among its workers, which render the missing glyph images.
    auto text = [](int variant) {
        std::u16string t;
        for (int line = 0; line < 14; ++line) {
            for (int k = 0; k < 50; ++k)
                t += char16_t('0' + (k * 7 + line + variant) % kDigits);
            t += u'\r';
        }
        return t;
    };
    RichEdit* f = field(text(0), kBlack, 400, 240, 2, kEditMultiline);
    advanced();
    constexpr int kFrames = 1000;
    constexpr int kFramesPerText = 50;
    std::vector<std::vector<uint32_t>> first;
    int64_t elapsed = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame % kFramesPerText == 0 && frame > 0) {
            // New runs: the text changes, the old images fall out of use.
            const std::u16string t = text(frame / kFramesPerText);
            f->setSelection(0, f->textLength, true, false, false, true);
            f->insertText(reinterpret_cast<const uint16_t*>(t.data()), static_cast<int>(t.size()), false, true);
        }
        // The frame's clock runs a second a frame: images unused for 30
        // seconds leave the cache.
        elapsed += 1000;
        pellior::pelliorAgeFrame(&glyphs, elapsed);
        const auto picture = redrawn();
        if (frame % kFramesPerText == 0) {
            first = picture;
            ASSERT_GT(totalInk(picture), 0) << frame;
        } else if (picture != first) {
            ADD_FAILURE() << "frame " << frame << " differs from the first of its text";
            break;
        }
    }
    // The paint was one the rasteriser splits among its workers.
    ASSERT_NE(player->raster().globals, nullptr);
    ASSERT_NE(player->raster().globals->workerPool(), nullptr);
    EXPECT_GT(player->raster().globals->workerPool()->count(), 0);
    EXPECT_TRUE(rasterPaintSplitsRows(240 * 2, 0, 400 * 2, 2, player->raster().processorCount()));
    EXPECT_EQ(glyphs.lock.held, 0);
}

TEST_F(AdvancedFieldTest, ATurnedFieldDrawsWithoutCachingItsImages)
{
    field(kDigitText);
    advanced();
    MATRIX turned;
    const double angle = 30.0 / 180.0 * 3.14159265358979;
    matrixSet(&turned, std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 40 * 20, -20 * 20);
    node->setMatrix(turned);
    const auto drawn = redrawn();
    EXPECT_GT(totalInk(drawn), 0);
    ASSERT_NE(images(), nullptr);
    EXPECT_EQ(images()->entryCount, 0u);
    EXPECT_EQ(images()->hits + images()->misses, 0u) << "a turned glyph never looks the cache up";
    EXPECT_EQ(redrawn(), drawn) << "rendered again alike";
}

TEST_F(AdvancedFieldTest, AGlyphTooLargeForAnImageDrawsNothing)
{
    field(u"1");
    advanced();
    // 12 pixels scaled 170 times: 1,400 pixels of ink.
    MATRIX huge;
    matrixSet(&huge, 170, 0, 0, 170, -2000 * 20, -1000 * 20);
    node->setMatrix(huge);
    const auto drawn = redrawn();
    EXPECT_EQ(totalInk(drawn), 0);
    ASSERT_NE(glyphs.slot, nullptr);
    EXPECT_EQ(images()->entryCount, 0u);
    EXPECT_EQ(glyphs.slot->shapeCache()->entryCount, 1u) << "the shape is still made";
}

// A field of content before SWF 8 draws its glyph outlines even when its
// node asks for advanced anti-aliasing.
TEST_F(AdvancedFieldTest, ContentBeforeSwfEightDrawsGlyphOutlines)
{
    field(kDigitText);
    advanced();
    const uint8_t kept = movie->m_version;
    for (uint8_t version : {uint8_t(7), uint8_t(8)}) {
        SCOPED_TRACE(int(version));
        movie->m_version = version;
        ASSERT_EQ(node->getVersion(), version);
        EXPECT_GT(totalInk(redrawn()), 0);
        EXPECT_EQ(glyphRun() != nullptr, version >= 8);
    }
    movie->m_version = kept;
}

// The field's held edge lists start empty and go with its drawing cache:
// their edges back to the allocator, their colours destroyed (a leak or a
// double free shows under asan), and the field drawn again.
TEST_F(AdvancedFieldTest, HeldEdgeListsGoWithTheDrawingCache)
{
    RichEdit* f = field(kDigitText);
    EXPECT_TRUE(f->heldEdgesEmpty());
    RasterPlayerServices* raster = list->rasterPlayer();
    ASSERT_NE(raster, nullptr);
    ASSERT_NE(list->renderState, nullptr);
    REdge* first = raster->allocateEdge();
    REdge* second = raster->allocateEdge();
    ASSERT_TRUE(first && second);
    first->next = second;
    second->next = nullptr;
    struct Case {
        const char* what;
        bool edges, colour1, colour2;
    };
    const Case cases[] = {
        {"edges", true, false, false},
        {"a colour", false, true, false},
        {"the second list's colour", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.edges)
            f->heldEdges.edges = first;
        if (c.colour1)
            f->heldEdges.colour = new RColor(list->renderState->raster, false);
        if (c.colour2)
            f->heldEdges2.colour = new RColor(list->renderState->raster, false);
        f->needsDrawing = false;
        EXPECT_FALSE(f->heldEdgesEmpty());
        f->releaseDrawingCache();
        EXPECT_TRUE(f->heldEdgesEmpty());
        EXPECT_TRUE(f->needsDrawing);
    }
    EXPECT_GT(totalInk(redrawn()), 0) << "the field draws again";
}

}  // namespace
}  // namespace field_glyph_test
