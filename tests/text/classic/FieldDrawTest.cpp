// Classic text fields drawn in software onto the memory canvas through the
// display list: an embedded-font field's glyphs where layout puts them,
// background and border, underlines cut at the layout box, bullets on a
// list item's first line, the first line shown when taller than the box,
// clipping by text width, the native editing session, and device-font
// fields: DejaVu Sans glyphs (from the program's own fontconfig file, see
// DeviceFontTest.cpp) where the font's boxes put them, in the format's
// colour, cut at the box, scrolled, moved, scaled, password asterisks, and
// nothing under rotation or mirroring. The test font's glyphs lie on whole
// pixels at a text height of 20 pixels.
#include "tests/player/display/RenderTest.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/text/classic/ClassicTextTest.h"
#include "text/classic/CTEDevice.h"
#include "text/classic/CTETextServices.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/software/BitmapCache.h"
#include "render/software/RasterPlayerServices.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditTempBitmapCacheItem.h"
#include "text/services/fonts/tykFont.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <string>
#include <vector>

namespace field_draw_test {

// One pixel at a 20-pixel text height in DefineFont3 units.
constexpr int32_t kUnit = 1024;
constexpr int32_t kTextSize = -400;  // 20 pixels
constexpr uint32_t kInk = 0xFF000000;
constexpr uint32_t kPaper = 0xFFFFFFFF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint16_t kFontId = 1;
constexpr uint16_t kFieldId = 9;

struct PixelRect {
    int32_t x0, x1, y0, y1;  // pixels, x1 and y1 excluded
};

std::vector<uint8_t> rectGlyph(PixelRect r)
{
    swftest::ShapeRecordWriter w(3);
    w.indexBits(1, 0);
    swftest::StyleChange start;
    start.moveTo = {r.x0 * kUnit, r.y0 * kUnit};
    start.fill1 = 1;
    w.styleChange(start);
    w.straightEdge((r.x1 - r.x0) * kUnit, 0);
    w.straightEdge(0, (r.y1 - r.y0) * kUnit);
    w.straightEdge((r.x0 - r.x1) * kUnit, 0);
    w.straightEdge(0, (r.y0 - r.y1) * kUnit);
    w.end();
    return w.bytes();
}

// Glyph boxes relative to the pen on the baseline (pixels), and advances.
const PixelRect kGlyphA{2, 14, -14, -2};
const PixelRect kGlyphC{2, 30, -14, -2};  // reaches far past its advance
const PixelRect kBullet{2, 6, -10, -6};
constexpr int32_t kAdvanceA = 20;
constexpr int32_t kAdvanceC = 10;

// 'D' advances 10.5 pixels: 210 twips at 20 pixels.
constexpr int32_t kAdvanceDUnits = 10 * kUnit + kUnit / 2;

swftest::SwfTag fontTag(uint16_t id, const char* name, bool smallText)
{
    swftest::DefineFont2 f;
    f.version = 3;
    f.smallText = smallText;
    f.id = id;
    f.name = name;
    auto glyph = [](uint16_t code, PixelRect r, int32_t advance) {
        swftest::FontGlyph g;
        g.shape = rectGlyph(r);
        g.code = code;
        g.advance = static_cast<int16_t>(advance * kUnit);
        return g;
    };
    swftest::FontGlyph d = glyph('D', kGlyphA, 0);
    d.advance = static_cast<int16_t>(kAdvanceDUnits);
    f.glyphs = {glyph('A', kGlyphA, kAdvanceA), glyph('C', kGlyphC, kAdvanceC), d, glyph(0x2022, kBullet, 20)};
    // Ascent 16, descent 2 pixels: lines are 18 pixels apart.
    f.layout = swftest::FontLayout{static_cast<uint16_t>(16 * kUnit), static_cast<uint16_t>(2 * kUnit), 0, {}};
    return swftest::defineFont2(f);
}

class FieldDrawTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        player->richEditDrawer = [this](RichEdit* f, SObject* n, const DrawTransform& transform) {
            ++drawCalls;
            f->drawForNode(n, transform, n->getSurfaceRenderState(), throughCanvas);
        };
        player->richEditInvalidator = [](RichEdit* f) { f->releaseDrawingCache(); };
    }
    void TearDown() override
    {
        // The nodes outlive the fields deleted here.
        player->richEditInvalidator = nullptr;
        for (RichEdit* f : fields)
            delete f;
        fields.clear();
        // The device-font context lives on this test's collector heap.
        releaseTextServices();
        RenderTest::TearDown();
    }

    // A movie with the font on a canvas of width x height pixels, and an
    // edit-text node at depth 1 holding a field of the given bounds
    // (pixels) and flags, showing text.
    RichEdit* field(uint32_t flags, PixelRect bounds, const std::u16string& text, int32_t width, int32_t height,
                    uint32_t textFlags = 0, const char* face = "Boxes")
    {
        // Table cases share the movie and the canvas: the previous case's
        // node is hidden and the next one placed above it.
        if (!movie) {
            swftest::SwfMovieBuilder b;
            b.version(10);
            b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
            b.add(fontTag(kFontId, "Boxes", false));
            b.add(fontTag(kFontId + 1, "SmallBoxes", true));
            b.add(swftest::showFrame());
            b.add(swftest::end());
            movie = installRootMovie(b);
            attach(width, height);
            EXPECT_EQ(movie->seekFrame(0, false), 0);
        } else if (node) {
            node->flags &= ~SObject::Visible;
            node->setDirty(SObject::Changed);
        }
        SObject* root = movie->rootNode();
        node = place(root, character(root, SCharacter::kEditText, static_cast<uint16_t>(kFieldId + depth)), depth);
        ++depth;
        drawCalls = 0;
        services.version = 10;
        auto* device = new CTEDevice(&cache);
        device->node = node;
        ECharFormat format;
        format.set((flags & kEditEmbeddedFonts) ? face : "DejaVu Sans", kTextSize, textFlags, kInk, 10);
        auto* f = new (gc) RichEdit(&services, device, &format, flags);
        fields.push_back(f);
        f->backgroundColor = kGreen;
        f->borderColor = kRed;
        f->setBounds(SRECT{bounds.x0 * 20, bounds.x1 * 20, bounds.y0 * 20, bounds.y1 * 20});
        if (flags & kEditHtml) {
            const std::string html(text.begin(), text.end());
            f->parseHtml(html.c_str(), true);
        } else {
            f->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), false, true);
        }
        node->setEditText(f);
        // The node's bounds are the field's.
        player->autoSizeBounds[f] = f->bounds;
        node->setDirty(SObject::Changed);
        return f;
    }

    std::string picture() { return legendPicture(target(), {{kInk, '#'}, {kPaper, '.'}, {kGreen, 'g'}, {kRed, 'r'}}); }
    int32_t inkIn(PixelRect r, uint32_t colour = kInk)
    {
        int32_t n = 0;
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x)
                n += target()->pixel32(x, y) == colour ? 1 : 0;
        return n;
    }
    static int32_t area(PixelRect r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }
    // A glyph box placed at the pen (pixels).
    static PixelRect at(PixelRect g, int32_t penX, int32_t baseline)
    {
        return {penX + g.x0, penX + g.x1, baseline + g.y0, baseline + g.y1};
    }
    // A picture of paper with rectangles painted in order.
    static std::string painted(int32_t width, int32_t height, const std::vector<std::pair<PixelRect, char>>& rects)
    {
        std::vector<std::string> rows(height, std::string(width, '.'));
        for (const auto& [r, c] : rects)
            for (int32_t y = std::max(r.y0, 0); y < std::min(r.y1, height); ++y)
                for (int32_t x = std::max(r.x0, 0); x < std::min(r.x1, width); ++x)
                    rows[y][x] = c;
        std::string out;
        for (const auto& row : rows)
            out += row + "\n";
        return out;
    }

    // ---- device text
    // The DejaVu Sans glyph of code and where its box lies (pixels, grown
    // by one pixel for anti-aliasing) with the pen at (penX, baseline) at
    // 20 pixels; advance receives the pen's move.
    static PixelRect deviceGlyphBox(uint16_t code, double penX, int32_t baseline, double* advance = nullptr)
    {
        const DeviceFont font = CTEDevice::createUIFont("DejaVu Sans", 0, 20);
        EXPECT_TRUE(font) << "DejaVu Sans is installed";
        if (!font)
            return {0, 0, 0, 0};
        tyk::tykStatus status = 0;
        const uint32_t glyph = tyk::tykFontGlyphForChar(&status, font.font, code);
        const double scale = 20.0 / tyk::tykFontUnitsPerEm(&status, font.font);
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        tyk::tykGlyfBox(&status, font.font->glyphLocations, font.font->indexToLocFormat, glyph, &x0, &y0, &x1, &y1);
        if (advance)
            *advance = tyk::tykFontAdvanceWidth(&status, font.font, glyph) * scale;
        EXPECT_EQ(status, 0u);
        return {static_cast<int32_t>(std::floor(penX + x0 * scale)) - 1,
                static_cast<int32_t>(std::ceil(penX + x1 * scale)) + 1,
                static_cast<int32_t>(std::floor(baseline - y1 * scale)) - 1,
                static_cast<int32_t>(std::ceil(baseline - y0 * scale)) + 1};
    }
    // The first line's baseline of a field (pixels).
    static int32_t firstBaselineOf(RichEdit* f)
    {
        LineMetrics m{};
        f->lineMetrics(0, &m);
        return f->layoutBox.ymin + m.ascent;
    }
    // Pixels that are not paper inside r.
    int32_t markedIn(PixelRect r)
    {
        int32_t n = 0;
        for (int32_t y = std::max(r.y0, 0); y < std::min(r.y1, target()->height()); ++y)
            for (int32_t x = std::max(r.x0, 0); x < std::min(r.x1, target()->width()); ++x)
                n += target()->pixel32(x, y) != kPaper ? 1 : 0;
        return n;
    }
    // The canvas as rows of pixel values.
    std::vector<std::vector<uint32_t>> pixels()
    {
        std::vector<std::vector<uint32_t>> rows(target()->height(), std::vector<uint32_t>(target()->width()));
        for (int32_t y = 0; y < target()->height(); ++y)
            for (int32_t x = 0; x < target()->width(); ++x)
                rows[y][x] = target()->pixel32(x, y);
        return rows;
    }
    // rows[y0 .. y0 + h) x [x0 .. x0 + w) of a picture.
    static std::vector<std::vector<uint32_t>> cut(const std::vector<std::vector<uint32_t>>& p, PixelRect r)
    {
        std::vector<std::vector<uint32_t>> out;
        for (int32_t y = r.y0; y < r.y1; ++y)
            out.emplace_back(p[y].begin() + r.x0, p[y].begin() + r.x1);
        return out;
    }

    // Redraws the current node and answers the canvas.
    std::vector<std::vector<uint32_t>> redrawn()
    {
        node->setDirty(SObject::Changed);
        list->updateScreen();
        return pixels();
    }
    BitmapCache* bitmapCache() { return list->rasterPlayer()->bitmapCache(); }

    // Fields draw through their cached canvas.
    bool throughCanvas = false;
    classic_text_test::FakeFieldServices services;
    DeviceFontCache cache;
    ScriptPlayer* movie = nullptr;
    SObject* node = nullptr;
    int32_t depth = 1;
    std::vector<RichEdit*> fields;
    int drawCalls = 0;
};

// The layout box lies 2 pixels inside the bounds; the first baseline is the
// box's top plus the font's 16-pixel ascent.
constexpr int32_t kGutter = 2;
constexpr int32_t kFirstBaseline = kGutter + 16;
constexpr int32_t kLineHeight = 18;

TEST_F(FieldDrawTest, EmbeddedTextDrawsItsGlyphsWhereLayoutPutsThem)
{
    field(kEditEmbeddedFonts, {0, 50, 0, 24}, u"AA", 50, 24);
    list->updateScreen();
    EXPECT_EQ(drawCalls, 1);
    const std::string expected =
        painted(50, 24, {{at(kGlyphA, kGutter, kFirstBaseline), '#'},
                         {at(kGlyphA, kGutter + kAdvanceA, kFirstBaseline), '#'}});
    EXPECT_EQ(picture(), expected);
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(FieldDrawTest, BackgroundAndBorderFrameTheText)
{
    field(kEditEmbeddedFonts | kEditBackground | kEditBorder, {0, 40, 0, 24}, u"A", 46, 28);
    list->updateScreen();
    // The border is the box's outline stroked one pixel wide: it covers the
    // pixels just inside the left and top edges and just outside the right
    // and bottom ones, sharp at a whole-pixel box.
    const std::string expected = painted(46, 28,
                                         {{{0, 40, 0, 24}, 'g'},
                                          {{0, 41, 0, 1}, 'r'},
                                          {{0, 41, 24, 25}, 'r'},
                                          {{0, 1, 0, 25}, 'r'},
                                          {{40, 41, 0, 25}, 'r'},
                                          {at(kGlyphA, kGutter, kFirstBaseline), '#'}});
    EXPECT_EQ(picture(), expected);
}

TEST_F(FieldDrawTest, UnderlineStopsAtTheLayoutBoxRightEdge)
{
    struct Case {
        const char16_t* text;
        int32_t right;  // bounds' right edge, pixels
        int32_t underlineEnd;
    };
    // The underline runs one pixel below the baseline (half the descent).
    const Case cases[] = {
        {u"AA", 60, kGutter + 2 * kAdvanceA},  // fits: ends at the text's end
        {u"AAAA", 50, 50 - kGutter},           // wider: ends at the box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        field(kEditEmbeddedFonts, {0, c.right, 0, 24}, c.text, 90, 24, kCharFormatUnderline);
        list->updateScreen();
        const int32_t row = kFirstBaseline + 1;
        EXPECT_EQ(inkIn({kGutter, c.underlineEnd, row, row + 1}), c.underlineEnd - kGutter);
        EXPECT_EQ(inkIn({c.underlineEnd, 90, row, row + 1}), 0);
        EXPECT_EQ(inkIn({0, kGutter, row, row + 1}), 0);
    }
}

// Under a turned field the underline is a stroke along the turned line,
// one pixel wide: its ink grows with its length, not with the area of the
// box around it.
TEST_F(FieldDrawTest, AnUnderlineOfATurnedFieldIsAStrokeAlongIt)
{
    const double angle = 0.5;  // radians, about 29 degrees
    int64_t ink[2] = {0, 0};
    for (int underlined = 0; underlined < 2; ++underlined) {
        field(kEditEmbeddedFonts, {0, 60, 0, 24}, u"AA", 90, 70, underlined ? kCharFormatUnderline : 0);
        MATRIX turned;
        matrixSet(&turned, std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 10 * 20, 0);
        node->setMatrix(turned);
        node->setDirty(SObject::Changed);
        list->updateScreen();
        // Darkness in whole pixels (the turned edges are anti-aliased).
        int64_t dark = 0;
        for (int32_t y = 0; y < target()->height(); ++y)
            for (int32_t x = 0; x < target()->width(); ++x)
                dark += 255 - int64_t((target()->pixel32(x, y) >> 8) & 0xFF);
        ink[underlined] = dark / 255;
    }
    // The underline spans the two glyphs: 2 advances along the turned line.
    const int64_t length = 2 * kAdvanceA;
    const int64_t underline = ink[1] - ink[0];
    EXPECT_GE(underline, length * 3 / 4);
    EXPECT_LE(underline, length * 3 / 2) << picture();
}

TEST_F(FieldDrawTest, BulletStandsLeftOfTheFirstLineOfAListItemOnly)
{
    // Two lines of one list item (word wrap), then a plain paragraph.
    field(kEditEmbeddedFonts | kEditHtml | kEditMultiline | kEditWordWrap, {0, 84, 0, 60},
          u"<LI>AA AA</LI><P>AA</P>", 84, 60);
    list->updateScreen();
    // List text starts 36 pixels in (the bullet indent); its bullet 18
    // pixels left of that.
    const int32_t lineX = kGutter + 36;
    const int32_t bulletX = lineX - 18;
    EXPECT_EQ(inkIn(at(kGlyphA, lineX, kFirstBaseline)), area(kGlyphA));
    EXPECT_EQ(inkIn(at(kBullet, bulletX, kFirstBaseline)), area(kBullet)) << picture();
    // Nothing else left of the text on the first line, no bullet on the
    // item's second line nor on the plain paragraph.
    EXPECT_EQ(inkIn({0, lineX, 0, kFirstBaseline + 2}), area(kBullet));
    EXPECT_EQ(inkIn(at(kGlyphA, lineX, kFirstBaseline + kLineHeight)), area(kGlyphA)) << picture();
    const int32_t secondTop = kFirstBaseline + 2;
    EXPECT_EQ(inkIn({0, lineX, secondTop, secondTop + kLineHeight}), 0) << picture();
    const int32_t thirdBaseline = kFirstBaseline + 2 * kLineHeight;
    EXPECT_EQ(inkIn({0, 84, secondTop + kLineHeight, 60}), 2 * area(kGlyphA)) << picture();
    EXPECT_EQ(inkIn(at(kGlyphA, kGutter, thirdBaseline)), area(kGlyphA));
}

TEST_F(FieldDrawTest, FirstLineShowsEvenWhenTallerThanTheBox)
{
    field(kEditEmbeddedFonts | kEditMultiline, {0, 44, 0, 10}, u"A\nA", 44, 50);
    list->updateScreen();
    EXPECT_EQ(inkIn(at(kGlyphA, kGutter, kFirstBaseline)), area(kGlyphA));
    EXPECT_EQ(inkIn({0, 44, kFirstBaseline, 50}), 0) << "the second line does not fit";
}

TEST_F(FieldDrawTest, EmbeddedTextIsCutToTheBoxOnlyWhenWider)
{
    struct Case {
        const char16_t* text;
        int32_t right;
        bool cut;
    };
    // C draws 20 pixels past its 10-pixel advance.
    const Case cases[] = {
        {u"C", 30, false},
        {u"AAC", 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        field(kEditEmbeddedFonts, {0, c.right, 0, 24}, c.text, 90, 24);
        list->updateScreen();
        const int32_t boxRight = c.right - kGutter;
        const int32_t beyond = inkIn({boxRight, 90, 0, 24});
        if (c.cut)
            EXPECT_EQ(beyond, 0) << picture();
        else
            EXPECT_GT(beyond, 0) << picture();
        EXPECT_GT(inkIn({boxRight - 4, boxRight, 0, 24}), 0);
    }
}

TEST_F(FieldDrawTest, NativeEditingSessionShowsOnlyBackgroundAndBorder)
{
    field(kEditEmbeddedFonts | kEditBackground | kEditBorder | kEditNativeSession, {0, 40, 0, 24}, u"A", 40, 24);
    list->updateScreen();
    EXPECT_EQ(inkIn({0, 40, 0, 24}), 0);
    EXPECT_EQ(inkIn({1, 39, 1, 23}, kGreen), 38 * 22);
    EXPECT_EQ(inkIn({0, 40, 0, 1}, kRed), 40);
}

TEST_F(FieldDrawTest, DeviceFontFieldDrawsNothingUnderRotation)
{
    struct Case {
        double a, b, c, d;
        bool drawn;
    };
    const Case cases[] = {
        {1, 0, 0, 1, true},
        {0, 1, -1, 0, false},  // a quarter turn
        {-1, 0, 0, 1, false},  // mirrored
        {1, 0, 0.5, 1, false}, // skewed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b + 2 * c.c + 4 * c.a);
        // No text: only the background shows.
        field(kEditBackground, {0, 20, 0, 20}, u"", 80, 80);
        MATRIX m;
        matrixSet(&m, c.a, c.b, c.c, c.d, 40 * 20, 40 * 20);
        node->setMatrix(m);
        node->setDirty(SObject::Changed);
        list->updateScreen();
        const int32_t green = inkIn({0, 80, 0, 80}, kGreen);
        if (c.drawn)
            EXPECT_EQ(green, 20 * 20);
        else
            EXPECT_EQ(green, 0);
    }
}

TEST_F(FieldDrawTest, SmallTextAdvancesByWholePixels)
{
    struct Case {
        bool smallText;
        int32_t width;  // twips of five D
    };
    const Case cases[] = {
        {false, 5 * 210},
        {true, 5 * 220},  // each advance rounded up to 11 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smallText);
        RichEdit* f = field(kEditEmbeddedFonts, {0, 200, 0, 24}, u"DDDDD", 200, 24, 0,
                            c.smallText ? "SmallBoxes" : "Boxes");
        EXPECT_EQ(f->textWidth(), c.width);
    }
}

TEST_F(FieldDrawTest, CharactersMissingFromTheFontDrawNothing)
{
    RichEdit* f = field(kEditEmbeddedFonts, {0, 60, 0, 24}, u"ZAZ", 60, 24);
    list->updateScreen();
    // The missing characters take no room and draw nothing.
    EXPECT_EQ(f->textWidth(), kAdvanceA * 20);
    EXPECT_EQ(inkIn({0, 60, 0, 24}), area(kGlyphA));
    EXPECT_EQ(inkIn(at(kGlyphA, kGutter, kFirstBaseline)), area(kGlyphA));
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(FieldDrawTest, DeviceTextInksItsGlyphBoxesOnlyInItsColour)
{
    constexpr uint32_t kBlueText = 0xFF0000FF;
    RichEdit* f = field(0, {0, 80, 0, 30}, u"HL", 80, 30);
    f->setTextColor(kBlueText);
    node->setDirty(SObject::Changed);
    list->updateScreen();
    const int32_t baseline = firstBaselineOf(f);
    double advance = 0;
    const PixelRect h = deviceGlyphBox('H', f->layoutBox.xmin, baseline, &advance);
    const PixelRect l = deviceGlyphBox('L', f->layoutBox.xmin + advance, baseline);
    const int32_t total = markedIn({0, 80, 0, 30});
    EXPECT_GT(markedIn(h), area(h) / 4) << picture();
    EXPECT_GT(markedIn(l), area(l) / 6) << picture();
    // Nothing outside the two boxes (they may share a column).
    EXPECT_EQ(markedIn(h) + markedIn(l) - markedIn({std::max(h.x0, l.x0), std::min(h.x1, l.x1), 0, 30}), total);
    // Every mark is the text colour over paper: full blue, red and green
    // equal and falling with coverage; the stems cover whole pixels.
    int32_t solid = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const uint32_t p = target()->pixel32(x, y);
            EXPECT_EQ(p & 0xFF0000FFu, 0xFF0000FFu) << x << "," << y;
            EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF) << x << "," << y;
            solid += p == kBlueText ? 1 : 0;
        }
    EXPECT_GT(solid, 0);
    // L stands upright: its bar lies at the bottom, its stem on the left.
    const int32_t midY = (l.y0 + l.y1) / 2;
    const int32_t midX = (l.x0 + l.x1) / 2;
    EXPECT_GT(markedIn({l.x0, l.x1, midY, l.y1}), markedIn({l.x0, l.x1, l.y0, midY}));
    EXPECT_GT(markedIn({l.x0, midX, l.y0, l.y1}), markedIn({midX, l.x1, l.y0, l.y1}));
}

TEST_F(FieldDrawTest, DeviceTextIsCutAtTheLayoutBox)
{
    // The box's right edge through the middle of the fourth H; a box lower
    // than the first line (which shows all the same) cuts it at the bottom.
    double advance = 0;
    deviceGlyphBox('H', kGutter, 0, &advance);
    const PixelRect fourth = deviceGlyphBox('H', kGutter + 3 * advance, 0);
    const int32_t middle = (fourth.x0 + fourth.x1) / 2;
    struct Case {
        PixelRect bounds;
        const char16_t* text;
    };
    const Case cases[] = {
        {{0, middle + kGutter, 0, 30}, u"HHHHHH"},
        {{0, 50, 0, 14}, u"H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounds.x1);
        RichEdit* f = field(0, c.bounds, c.text, 90, 40);
        list->updateScreen();
        const SRECT& box = f->layoutBox;
        EXPECT_EQ(markedIn({box.xmax, 90, 0, 40}) + markedIn({0, 90, box.ymax, 40}), 0) << picture();
        EXPECT_GT(markedIn({box.xmin, box.xmax, box.ymin, box.ymax}), 0);
        // The glyph reaches the cut edge.
        if (c.bounds.y1 == 30)
            EXPECT_GT(markedIn({box.xmax - 1, box.xmax, box.ymin, box.ymax}), 0) << picture();
        else
            EXPECT_GT(markedIn({box.xmin, box.xmax, box.ymax - 1, box.ymax}), 0) << picture();
    }
}

TEST_F(FieldDrawTest, DeviceTextScrollsByLinesAndPixels)
{
    RichEdit* f = field(kEditMultiline, {0, 60, 0, 44}, u"HI\nLH\nIL\nHH", 60, 44);
    list->updateScreen();
    const auto unscrolled = pixels();
    LineMetrics m{};
    f->lineMetrics(0, &m);
    const int32_t top = f->layoutBox.ymin;
    const int32_t left = f->layoutBox.xmin;
    const int32_t right = f->layoutBox.xmax;
    // The second line shows where the first did.
    f->setScrollV(1);
    ASSERT_EQ(f->scrollV, 1);
    node->setDirty(SObject::Changed);
    list->updateScreen();
    EXPECT_EQ(cut(pixels(), {left, right, top, top + m.height}),
              cut(unscrolled, {left, right, top + m.height, top + 2 * m.height}));
    // Scrolled 5 pixels left, what stays inside the box moves with it.
    f->setScrollV(0);
    f->scrollH = 5;
    node->setDirty(SObject::Changed);
    list->updateScreen();
    EXPECT_EQ(cut(pixels(), {left, right - 5, top, top + m.height}),
              cut(unscrolled, {left + 5, right, top, top + m.height}));
}

TEST_F(FieldDrawTest, DeviceTextFollowsTheNodeMatrixOrDrawsNothing)
{
    struct Case {
        double a, b, c, d;
        int32_t dx, dy;     // translation, pixels
        bool drawn;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 0, 0, true},
        {1, 0, 0, 1, 30, 20, true},   // moved
        {2, 0, 0, 2, 0, 0, true},     // scaled
        {0, 1, -1, 0, 60, 0, false},  // a quarter turn
        {-1, 0, 0, 1, 60, 0, false},  // mirrored
        {1, 0, 0, -1, 0, 60, false},  // upside down
    };
    std::vector<std::vector<uint32_t>> upright;
    PixelRect ink{};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.dx << " " << c.dy);
        RichEdit* f = field(0, {0, 30, 0, 30}, u"H", 100, 100);
        MATRIX m;
        matrixSet(&m, c.a, c.b, c.c, c.d, c.dx * 20, c.dy * 20);
        node->setMatrix(m);
        node->setDirty(SObject::Changed);
        list->updateScreen();
        const int32_t marked = markedIn({0, 100, 0, 100});
        if (!c.drawn) {
            EXPECT_EQ(marked, 0) << picture();
            continue;
        }
        EXPECT_GT(marked, 0);
        if (upright.empty()) {
            upright = pixels();
            ink = deviceGlyphBox('H', f->layoutBox.xmin, firstBaselineOf(f));
            EXPECT_EQ(markedIn(ink), marked);
        } else if (c.a == 1) {
            // The same picture, moved.
            EXPECT_EQ(cut(pixels(), {ink.x0 + c.dx, ink.x1 + c.dx, ink.y0 + c.dy, ink.y1 + c.dy}), cut(upright, ink));
            EXPECT_EQ(markedIn({ink.x0 + c.dx, ink.x1 + c.dx, ink.y0 + c.dy, ink.y1 + c.dy}), marked);
        } else {
            // Twice as large: about four times the ink, inside the doubled box.
            const PixelRect twice{ink.x0 * 2 - 1, ink.x1 * 2 + 1, ink.y0 * 2 - 1, ink.y1 * 2 + 1};
            EXPECT_EQ(markedIn(twice), marked);
            EXPECT_GT(marked, 3 * markedIn(ink));
        }
    }
}

TEST_F(FieldDrawTest, DevicePasswordFieldDrawsAsterisks)
{
    field(0, {0, 80, 0, 30}, u"***", 80, 30);
    list->updateScreen();
    const auto asterisks = pixels();
    EXPECT_GT(markedIn({0, 80, 0, 30}), 0);
    field(kEditPassword, {0, 80, 0, 30}, u"HIL", 80, 30);
    list->updateScreen();
    EXPECT_EQ(pixels(), asterisks);
}

TEST_F(FieldDrawTest, CachedDrawingEqualsTheDirectOne)
{
    struct Case {
        const char* name;
        uint32_t flags;
        PixelRect bounds;
        const char16_t* text;
        int32_t dx, dy;   // node moved, pixels
        int32_t scrollV;
    };
    const Case cases[] = {
        {"plain", 0, {0, 70, 0, 30}, u"HIL", 0, 0, 0},
        {"boxed", kEditBorder | kEditBackground, {0, 70, 0, 30}, u"LH", 0, 0, 0},
        {"moved", kEditBorder, {0, 50, 0, 26}, u"HHHHHH", 13, 7, 0},
        {"scrolled", kEditMultiline | kEditBackground, {0, 60, 0, 30}, u"HI\nLH\nIL", 0, 0, 1},
        {"half off the canvas", kEditBorder | kEditBackground, {0, 60, 0, 30}, u"HILH", 55, -9, 0},
        {"password", kEditPassword, {0, 60, 0, 30}, u"HIL", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        throughCanvas = false;
        RichEdit* f = field(c.flags, c.bounds, c.text, 90, 50);
        f->setScrollV(c.scrollV);
        moveBy(node, c.dx, c.dy);
        const auto direct = redrawn();
        EXPECT_GT(markedIn({0, 90, 0, 50}), 0);
        EXPECT_EQ(f->tempCanvas, nullptr);
        throughCanvas = true;
        EXPECT_EQ(redrawn(), direct) << picture();
        ASSERT_NE(f->tempCanvas, nullptr) << "drawn through the canvas";
        EXPECT_EQ(node->edgeCache, nullptr) << "the node holds no drawing of its own";
    }
}

// The shell's canvases over a bitmap context answer their pixels only while
// locked: the field's canvas is composited before it is unlocked, and every
// lock is undone.
TEST_F(FieldDrawTest, CachedCanvasIsReadWhileItIsLocked)
{
    struct Case {
        const char* name;
        uint32_t flags;
        const char16_t* text;
        int32_t dx, dy;
    };
    const Case cases[] = {
        {"boxed", kEditBorder | kEditBackground, u"HIL", 0, 0},
        {"plain, moved", 0, u"LH", 9, 5},
        {"half off the canvas", kEditBorder | kEditBackground, u"HILH", 55, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        throughCanvas = false;
        RichEdit* f = field(c.flags, {0, 60, 0, 30}, c.text, 90, 50);
        contexts.back()->canvasOptions.pixelsWhileLocked = true;
        moveBy(node, c.dx, c.dy);
        const auto direct = redrawn();
        EXPECT_GT(markedIn({0, 90, 0, 50}), 0);
        throughCanvas = true;
        EXPECT_EQ(redrawn(), direct) << picture();
        ASSERT_NE(f->tempCanvas, nullptr) << "drawn through the canvas";
        auto* canvas = static_cast<raster_test::MemoryCanvas*>(f->tempCanvas);
        EXPECT_FALSE(f->tempCanvasLocked);
        EXPECT_EQ(canvas->lockCount, canvas->unlockCount);
        EXPECT_EQ(canvas->pixels(), nullptr);
    }
}

TEST_F(FieldDrawTest, CachedCanvasIsKeptCountedPurgedAndMadeAgain)
{
    throughCanvas = true;
    RichEdit* f = field(kEditBackground, {0, 40, 0, 24}, u"HI", 80, 40);
    list->updateScreen();
    MemoryDisplayContext* context = contexts.back().get();
    const auto first = pixels();
    ASSERT_NE(f->tempCanvas, nullptr);
    EXPECT_EQ(context->canvasesMade, 1);
    const Canvas* canvas = f->tempCanvas;
    // The background's area, one pixel more to the right and bottom.
    EXPECT_EQ(canvas->width(), 41);
    EXPECT_EQ(canvas->height(), 25);
    const uint64_t bytes = uint64_t(canvas->rowBytes()) * uint64_t(canvas->height());
    EXPECT_EQ(bitmapCache()->totalSize[RichEditTempBitmapCacheItem::kKind], bytes);
    EXPECT_EQ(bitmapCache()->totalCount[RichEditTempBitmapCacheItem::kKind], 1u);
    EXPECT_FALSE(f->tempCanvasLocked);

    // A pass over the unchanged node keeps the canvas.
    list->invalidateAll();
    list->updateScreen();
    EXPECT_EQ(f->tempCanvas, canvas);
    EXPECT_EQ(context->canvasesMade, 1);
    EXPECT_EQ(pixels(), first);
    // Moving the node frees its render data, the canvas with it: the next
    // draw makes one of the same size.
    moveBy(node, 3, 4);
    list->updateScreen();
    ASSERT_NE(f->tempCanvas, nullptr);
    EXPECT_EQ(f->tempCanvas->width(), 41);
    EXPECT_EQ(context->canvasesMade, 2);
    EXPECT_EQ(bitmapCache()->totalCount[RichEditTempBitmapCacheItem::kKind], 1u);

    // Purged by the cache: released, uncounted, and made again on the next
    // draw with the same picture.
    EXPECT_EQ(bitmapCache()->purgeBytes(1), bytes);
    EXPECT_EQ(f->tempCanvas, nullptr);
    EXPECT_EQ(bitmapCache()->totalSize[RichEditTempBitmapCacheItem::kKind], 0u);
    moveBy(node, -3, -4);
    list->updateScreen();
    ASSERT_NE(f->tempCanvas, nullptr);
    EXPECT_EQ(context->canvasesMade, 3);
    EXPECT_EQ(pixels(), first);

    // Another size: a new canvas replaces the old one in the cache.
    f->setBounds(SRECT{0, 60 * 20, 0, 24 * 20});
    player->autoSizeBounds[f] = f->bounds;
    list->updateScreen();
    node->setDirty(SObject::Changed);
    list->updateScreen();
    ASSERT_NE(f->tempCanvas, nullptr);
    EXPECT_EQ(f->tempCanvas->width(), 61);
    EXPECT_EQ(context->canvasesMade, 4);
    EXPECT_EQ(bitmapCache()->totalCount[RichEditTempBitmapCacheItem::kKind], 1u);

    f->releaseDrawingCache();
    EXPECT_EQ(f->tempCanvas, nullptr);
    EXPECT_EQ(bitmapCache()->totalCount[RichEditTempBitmapCacheItem::kKind], 0u);
}

TEST_F(FieldDrawTest, CachedDrawingOfATurnedFieldDrawsNothing)
{
    throughCanvas = true;
    RichEdit* f = field(kEditBackground, {0, 20, 0, 20}, u"H", 80, 80);
    MATRIX m;
    matrixSet(&m, 0, 1, -1, 0, 40 * 20, 10 * 20);
    node->setMatrix(m);
    node->setDirty(SObject::Changed);
    list->updateScreen();
    EXPECT_EQ(markedIn({0, 80, 0, 80}), 0) << picture();
    EXPECT_EQ(f->tempCanvas, nullptr);
}

// A field draws onto its node's lists and is not drawn again while they
// hold its drawing; whatever frees the node's render data (removal, a
// cached surface, invalidation) tells the field, which then draws again.
// Lists dropped behind the field's back stay empty: the flag alone decides.
TEST_F(FieldDrawTest, AFieldIsDrawnAgainOnlyAfterItsNodeDropsItsDrawing)
{
    struct Case {
        const char* how;
        void (*drop)(SObject*);
        bool drawnAgain;
    };
    const Case cases[] = {
        {"render data freed", [](SObject* n) { n->freeRenderData(); }, true},
        {"node invalidated", [](SObject* n) { n->propagateInvalidation(); }, true},
        {"lists alone dropped", [](SObject* n) { n->freeRenderLists(); }, false},
    };
    const PixelRect glyph = at(kGlyphA, kGutter, kFirstBaseline);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        RichEdit* f = field(kEditEmbeddedFonts, {0, 40, 0, 30}, u"A", 40, 30);
        list->updateScreen();
        ASSERT_EQ(inkIn(glyph), area(glyph)) << picture();
        EXPECT_FALSE(f->needsDrawing) << "the node's lists hold the drawing";
        ASSERT_NE(node->edgeCache, nullptr);
        c.drop(node);
        EXPECT_EQ(f->needsDrawing, c.drawnAgain);
        list->invalidateAll();
        list->updateScreen();
        EXPECT_EQ(inkIn(glyph), c.drawnAgain ? area(glyph) : 0) << picture();
        // Leave the field drawable for the next case's canvas.
        f->releaseDrawingCache();
    }
}

TEST_F(FieldDrawTest, FreeingTheRenderDataReleasesTheCachedCanvas)
{
    throughCanvas = true;
    RichEdit* f = field(kEditBackground, {0, 40, 0, 24}, u"HI", 80, 40);
    list->updateScreen();
    const auto first = pixels();
    ASSERT_NE(f->tempCanvas, nullptr);
    EXPECT_TRUE(f->needsDrawing) << "the canvas is composited by every pass";
    EXPECT_EQ(bitmapCache()->totalCount[RichEditTempBitmapCacheItem::kKind], 1u);
    node->freeRenderData();
    EXPECT_EQ(f->tempCanvas, nullptr);
    EXPECT_EQ(bitmapCache()->totalCount[RichEditTempBitmapCacheItem::kKind], 0u);
    EXPECT_EQ(bitmapCache()->totalSize[RichEditTempBitmapCacheItem::kKind], 0u);
    // The next pass makes it again, with the same picture.
    list->invalidateAll();
    list->updateScreen();
    ASSERT_NE(f->tempCanvas, nullptr);
    EXPECT_EQ(pixels(), first);
}

// Device text under masks: an upright rectangle mask cuts the cached
// canvas to itself (the picture equals the field drawn onto its edges under
// the same mask); a turned mask or a clip layer leaves the field on its
// node's edges, which the rasteriser masks; nothing shows outside the mask.
TEST_F(FieldDrawTest, MaskedDeviceTextShowsOnlyInsideItsMask)
{
    constexpr uint32_t kMaskColour = 0xFF0000FF;
    const PixelRect maskRect{6, 26, 0, 40};
    struct Case {
        const char* mask;
        bool turned;
        bool clipLayer;
        bool canvas;
    };
    const Case cases[] = {
        {"upright rectangle", false, false, true},
        {"turned rectangle", true, false, false},
        {"clip layer", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        std::vector<std::vector<uint32_t>> direct;
        for (bool cached : {false, true}) {
            SCOPED_TRACE(cached);
            throughCanvas = cached;
            // A free depth just below the field's.
            const int32_t below = depth++;
            RichEdit* f = field(kEditBackground, {0, 60, 0, 30}, u"HILH", 60, 40);
            SObject* root = movie->rootNode();
            SObject* mask = nullptr;
            if (c.clipLayer) {
                mask = rectangle(root, below, maskRect.x0, maskRect.y0, maskRect.x1 - maskRect.x0,
                                 maskRect.y1 - maskRect.y0, kMaskColour);
                mask->setClipDepth(static_cast<uint16_t>(node->depth));
            } else {
                mask = rectangle(root, depth + 100, maskRect.x0, maskRect.y0, maskRect.x1 - maskRect.x0,
                                 maskRect.y1 - maskRect.y0, kMaskColour);
                node->setMaskPartner(mask);
                mask->setMaskPartner(node);
                mask->flags |= SObject::IsMask;
            }
            if (c.turned) {
                // A turn of 30 degrees about the rectangle's centre (16, 20).
                const double cx = 16 * 20, cy = 20 * 20, cosine = std::cos(M_PI / 6), sine = std::sin(M_PI / 6);
                MATRIX m;
                matrixSet(&m, cosine, sine, -sine, cosine, static_cast<int32_t>(cx - (cosine * cx - sine * cy)),
                          static_cast<int32_t>(cy - (sine * cx + cosine * cy)));
                mask->setMatrix(m);
            }
            list->invalidateAll();
            list->updateScreen();
            // The mask's bounds on the canvas.
            SRECT shown;
            matrixTransformRect(&mask->matrix, &mask->character->m_bounds, &shown);
            // (within the canvas: a turned mask reaches past it)
            const PixelRect inside{std::max(shown.xmin / 20, 0), std::min((shown.xmax + 19) / 20, 60),
                                   std::max(shown.ymin / 20, 0), std::min((shown.ymax + 19) / 20, 40)};
            EXPECT_EQ(markedIn({0, 60, 0, 40}), markedIn(inside)) << picture();
            EXPECT_GT(inkIn(inside, kGreen), 0) << picture();
            EXPECT_EQ(inkIn({0, 60, 0, 40}, kMaskColour), 0) << "a mask is not drawn";
            EXPECT_EQ(f->tempCanvas != nullptr, cached && c.canvas);
            if (!cached) {
                direct = pixels();
            } else if (c.canvas) {
                EXPECT_EQ(pixels(), direct) << picture();
            }
            // The next field of the table is neither masked nor clipped.
            node->setMaskPartner(nullptr);
            mask->setMaskPartner(nullptr);
            mask->flags &= ~SObject::IsMask;
            mask->setClipDepth(0);
            mask->flags &= ~SObject::Visible;
            mask->setDirty(SObject::Changed);
        }
    }
}

// The thread's processor time, seconds.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST_F(FieldDrawTest, AMegabyteOfDeviceTextOnOneLineDrawsOnlyWhatShows)
{
    std::u16string text;
    while (text.size() < (size_t{1} << 20))
        text += u"HIL ";
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached);
        throughCanvas = cached;
        const double started = threadSeconds();
        field(kEditBorder, {0, 80, 0, 30}, text, 80, 30);
        list->updateScreen();
        const auto whole = pixels();
        EXPECT_LT(threadSeconds() - started,
                  30.0 * testsupport::kSanitizerSlowdown) << "laid out and drawn within the bound";
        // The same as the text's first words alone.
        field(kEditBorder, {0, 80, 0, 30}, text.substr(0, 40), 80, 30);
        list->updateScreen();
        EXPECT_EQ(pixels(), whole);
    }
}

// The field's drawing is kept on its node's lists across passes: a pass over
// one part of the screen must leave the lines outside it in that drawing, or
// a later pass over another part shows the field with lines missing.
TEST_F(FieldDrawTest, KeptDrawingHoldsEveryLineWhateverAreaThePassCovered)
{
    struct Case {
        const char* what;
        uint32_t flags;
    };
    const Case cases[] = {{"embedded fonts", kEditEmbeddedFonts}, {"device fonts", 0}};
    constexpr int32_t kWidth = 44;
    constexpr int32_t kHeight = 90;
    constexpr int32_t kTopRows = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RichEdit* f = field(c.flags | kEditMultiline, {0, kWidth, 0, kHeight}, u"A\nA\nA", kWidth, kHeight);
        list->invalidateAll();
        list->updateScreen();
        const auto whole = pixels();
        // The lines below the top rows carry ink.
        ASSERT_GT(inkIn({0, kWidth, 2 * kTopRows, kHeight}), 0) << picture();
        // The field draws again in a pass over the top rows alone.
        f->releaseDrawingCache();
        node->freeRenderLists();
        list->addDirtyRect(SRECT{0, kWidth, 0, kTopRows});
        const int32_t callsBefore = drawCalls;
        list->updateScreen();
        ASSERT_GT(drawCalls, callsBefore) << "the field drew in the top pass";
        ASSERT_FALSE(f->needsDrawing);
        // A later pass over the rest shows it from the kept drawing.
        list->addDirtyRect(SRECT{0, kWidth, kTopRows, kHeight});
        list->updateScreen();
        EXPECT_EQ(pixels(), whole) << picture();
        f->releaseDrawingCache();
    }
}

// GPU mode's text images: a run rendered into a canvas through the device's
// own rasteriser pass (white on transparent: each channel the coverage)
// holds the coverage the field's software drawing shows, black over white,
// where the pen and baseline put the run.
TEST_F(FieldDrawTest, DeviceTextRenderedIntoACanvasEqualsTheFieldsDrawing)
{
    struct Case {
        const char16_t* text;
        uint32_t textFlags;
    };
    const Case cases[] = {
        {u"Hamburgefonstiv", 0}, {u"Weave AVA jg", kCharFormatBold}, {u"sure, maze ran", kCharFormatItalic}};
    constexpr int32_t kWidth = 240;
    constexpr int32_t kHeight = 34;
    constexpr int32_t kFactor = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textFlags);
        RichEdit* f = field(0, {0, kWidth, 0, kHeight}, c.text, kWidth, kHeight, c.textFlags);
        // Four render units per pixel, as GPU text images are drawn.
        attach(kWidth, kHeight, kFactor);
        list->updateScreen();
        const int32_t baseline = firstBaselineOf(f);
        const int32_t pen = f->layoutBox.xmin;
        auto* device = static_cast<CTEDevice*>(f->device);
        raster_test::MemoryCanvas canvas(kWidth, kHeight, 8);
        const std::u16string text(c.text);
        std::vector<EChar> cells(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            cells[i].code = static_cast<uint16_t>(text[i]);
        int32_t descent = 0;
        {
            ECharFormat format;
            format.set("DejaVu Sans", kTextSize, c.textFlags, kInk, 10);
            EDrawingSection section(device);
            format.applyToDevice(device, 10);
            int32_t ascent = 0;
            int32_t middle = 0;
            device->getDeviceMetrics(&ascent, &descent, &middle);
            // No player, no canvas: nothing rendered.
            EXPECT_FALSE(device->renderRunIntoCanvas(nullptr, &canvas, 1, pen, baseline, cells.data(),
                                                     static_cast<int>(cells.size()), 0xFFFFFFFF, 10));
            ASSERT_TRUE(device->renderRunIntoCanvas(list->rasterPlayer(), &canvas, kFactor, pen, baseline, cells.data(),
                                                    static_cast<int>(cells.size()), 0xFFFFFFFF, 10));
        }
        int32_t inked = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t p = canvas.pixel32(x, y);
                const int32_t cover = static_cast<int32_t>(p >> 24);
                ASSERT_EQ(p, static_cast<uint32_t>(cover) * 0x01010101u) << x << "," << y;
                // Rows below the descent are left alone.
                if (y >= baseline + descent) {
                    ASSERT_EQ(cover, 0) << x << "," << y;
                }
                // The field's drawing is cut at its layout box (the pixels
                // along the cut left out), where the line's ascent puts the
                // tops of tall glyphs: a slanted edge cut there moves a
                // little all along its length, so the slanted cases keep to
                // short letters.
                const SRECT& box = f->layoutBox;
                const bool shows = x > box.xmin && x < box.xmax - 1 && y > box.ymin && y < box.ymax - 1;
                const uint32_t shown = target()->pixel32(x, y);
                const int32_t ink = 255 - static_cast<int32_t>(shown & 0xFF);
                if (shows && y < baseline + descent) {
                    ASSERT_NEAR(ink, cover, 1) << x << "," << y << "\n" << picture();
                }
                inked += cover > 0;
            }
        EXPECT_GT(inked, 100);
    }
}

}  // namespace field_draw_test
