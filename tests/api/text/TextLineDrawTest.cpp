// A text-engine line on the stage drawn by the software rasteriser into a
// memory canvas: the ink of a device-font line lies inside the line's
// bounds and carries the element's colour; a line with its element turned
// inks a tall area instead of a wide one; the glyphs of the movie's
// embedded compact font are drawn from its outlines, beside device-font
// glyphs of the same line.

#include "api/events/EventObject.h"
#include "api/text/engine/TextEngineFonts.h"
#include "text/services/fonts/tykFont.h"
#include "api/text/engine/TextSObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "render/gpu/interface/Canvas.h"
#include "player/display/list/DisplayList.h"
#include "tests/api/display/StageDrawing.h"
#include "tests/api/text/TextBlockFixture.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/text/CffWriter.h"
#include "tests/render/gpu/GpuListContext.h"
#include "render/software/RColor.h"
#include "render/software/RDensityInfo.h"
#include "render/software/Surface3D.h"
#include "render/software/Viewport3D.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace tolvane {
namespace {

constexpr int32_t kSide = 240;  // pixels
// The fixture's movie shows two text fields at the top (200 x 100 pixels);
// lines go below them and only that part of the canvas is read.
constexpr int32_t kFirstRow = 110;
constexpr double kLineX = 40, kLineY = 170;
constexpr uint32_t kBackground = 0xFFFFFFFFu;
constexpr uint16_t kCompactFontId = 30;
constexpr const char* kCompactFontName = "Line Glyphs";
constexpr uint32_t kBoxAdvance = 400;

class TextLineDraw : public TextBlockFixture {
protected:
    void SetUp() override
    {
        TextBlockFixture::SetUp();
        if (HasFatalFailure())
            return;
        list = m_stage.start(player.get(), globals, kSide, kBackground);
        ASSERT_NE(list, nullptr);
    }
    // The movie carries a compact font whose 'A' is a box (x 20..280,
    // y 10..500 of a 1024-unit em) advancing 400 units.
    void addTags(swftest::SwfMovieBuilder& b) override
    {
        swftest::DefineFont4 font;
        font.id = kCompactFontId;
        font.name = kCompactFontName;
        // Advances of 400 units: the boxes stand apart.
        using namespace tyk::test;
        HeadSpec head;
        head.unitsPerEm = cffTestGlyphsEm;
        font.data = sfnt({{tag("head"), tyk::test::head(head)},
                          {tag("hhea"), hhea(cffTestGlyphsEm * 4 / 5, -cffTestGlyphsEm / 5, 0, 2)},
                          {tag("hmtx"), hmtx({{0, 0}, {kBoxAdvance, 20}})},
                          {tag("maxp"), maxp(cffTestGlyphCount)},
                          {tag("cmap"), cmap({{3, 1, cmapFormat4({{0x41, cffGlyphBox}})}})},
                          {tag("CFF "), cffTable(cffTestGlyphs())}},
                         0x4F54544F);
        b.add(swftest::defineFont4(font));
    }
    Atom embeddedFormat(double size, uint32_t colour)
    {
        const Atom description =
            make(kFontDescriptionId, {str(kCompactFontName), str("normal"), str("normal"), str("embeddedCFF")});
        const Atom f = make(kElementFormatId, {description, num(size)});
        EXPECT_FALSE(set(f, "color", num(colour)).raised);
        return f;
    }
    void TearDown() override
    {
        m_stage.stop();
        TextBlockFixture::TearDown();
    }
    uint32_t pixel(int32_t x, int32_t y)
    {
        return m_stage.pixel(x, y);
    }
    MemoryDisplayContext* stageContext() { return m_stage.context(); }
    // The line put on the stage at (x, y) pixels.
    void onStage(TextLineObject* line, double x, double y)
    {
        ContainerObject* holder = container(stageRoot());
        holder->node()->setRenderRecord(stageRoot()->renderRecord);
        call(holder->toAtom(), "addChild", {line->toAtom()});
        ASSERT_FALSE(set(line->toAtom(), "x", num(x)).raised);
        ASSERT_FALSE(set(line->toAtom(), "y", num(y)).raised);
    }
    void offStage(TextLineObject* line)
    {
        call(get(line->toAtom(), "parent"), "removeChild", {line->toAtom()});
        list->updateScreen();
    }
    // The line's bounds in its parent: x, y, width, height.
    std::array<double, 4> boundsOf(TextLineObject* line)
    {
        const Atom bounds = call(line->toAtom(), "getBounds", {get(line->toAtom(), "parent")});
        return {numberOf(get(bounds, "x")), numberOf(get(bounds, "y")), numberOf(get(bounds, "width")),
                numberOf(get(bounds, "height"))};
    }
    struct Ink {
        int32_t count = 0, xMin = kSide, yMin = kSide, xMax = -1, yMax = -1;
        bool foreign = false;  // a pixel neither background nor of the colour's hue
    };
    Ink inkOf(uint32_t colour)
    {
        Ink ink;
        for (int32_t y = kFirstRow; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t p = pixel(x, y);
                if (p == kBackground)
                    continue;
                ++ink.count;
                ink.xMin = std::min(ink.xMin, x);
                ink.yMin = std::min(ink.yMin, y);
                ink.xMax = std::max(ink.xMax, x);
                ink.yMax = std::max(ink.yMax, y);
                // Blended towards white, the colour's zero channels are the
                // ones that shrink: a pure colour channel stays full.
                const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
                if ((cr == 0xFF && r != 0xFF) || (cg == 0xFF && g != 0xFF) || (cb == 0xFF && b != 0xFF))
                    ink.foreign = true;
            }
        return ink;
    }

    // Embedded-font glyphs are distance-field images: their insides come
    // within a level or two of the colour, not always on it.
    static bool nearly(uint32_t p, uint32_t colour)
    {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 2)
                return false;
        return true;
    }

    DisplayList* list = nullptr;

private:
    StageDrawing m_stage;
};

TEST_F(TextLineDraw, ADeviceFontLineInksInsideItsBoundsInTheElementsColour)
{
    const struct {
        const char* what;
        uint32_t colour;
        const char* rotation;
        bool tall;
    } rows[] = {
        {"red, unturned", 0xFF0000, "rotate0", false},
        {"blue, unturned", 0x0000FF, "rotate0", false},
        {"green, turned", 0x00FF00, "rotate90", true},
    };
    for (const auto& row : rows) {
        const Atom f = format("DejaVu Sans", 20);
        ASSERT_FALSE(set(f, "color", num(row.colour)).raised);
        const Atom element = textElement(u"HHHH", f);
        ASSERT_FALSE(set(element, "textRotation", str(row.rotation)).raised);
        TextLineObject* line = lineOf(createLine(block(group({element})), kNullObjectAtom, 1000));
        ASSERT_NE(line, nullptr) << row.what;
        ASSERT_NE(TextSObject::of(line->node()), nullptr) << row.what;
        onStage(line, kLineX, kLineY);
        list->updateScreen();
        const Ink ink = inkOf(row.colour);
        ASSERT_GT(ink.count, 40) << row.what;
        EXPECT_FALSE(ink.foreign) << row.what;
        // Inside the line's bounds on the stage (a pixel of anti-aliasing
        // either side).
        const Atom bounds = call(line->toAtom(), "getBounds", {get(line->toAtom(), "parent")});
        const double bx = numberOf(get(bounds, "x")), by = numberOf(get(bounds, "y"));
        const double bw = numberOf(get(bounds, "width")), bh = numberOf(get(bounds, "height"));
        EXPECT_GE(ink.xMin, bx - 1) << row.what;
        EXPECT_GE(ink.yMin, by - 1) << row.what;
        EXPECT_LE(ink.xMax, bx + bw + 1) << row.what;
        EXPECT_LE(ink.yMax, by + bh + 1) << row.what;
        const int32_t w = ink.xMax - ink.xMin, h = ink.yMax - ink.yMin;
        EXPECT_EQ(h > w, row.tall) << row.what << " " << w << " x " << h << " bounds " << bx << "," << by << " " << bw << " x " << bh;
        // Off the stage again for the next row.
        const Atom parent = get(line->toAtom(), "parent");
        call(parent, "removeChild", {line->toAtom()});
        list->updateScreen();
    }
}

TEST_F(TextLineDraw, EmbeddedFontGlyphsAreFilledFromTheFontsOutlines)
{
    const double size = 20;
    TextLineObject* line = lineOf(createLine(block(textElement(u"AAAA", embeddedFormat(size, 0xFF0000))),
                                             kNullObjectAtom, 1000));
    ASSERT_NE(line, nullptr);
    ASSERT_GT(line->outlineClusters(), 0u);
    EXPECT_EQ(line->deviceClusters(), 0u);
    auto* node = TextSObject::of(line->node());
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->hasOutlineGlyphs());
    EXPECT_FALSE(node->hasDeviceGlyphs());
    onStage(line, kLineX, kLineY);
    list->updateScreen();
    const Ink ink = inkOf(0xFF0000);
    const std::array<double, 4> b = boundsOf(line);
    // Four boxes of about 5 x 9.6 pixels standing on the baseline at y 170.
    EXPECT_GT(ink.count, 4 * 30);
    EXPECT_FALSE(ink.foreign);
    EXPECT_GE(ink.xMin, b[0] - 1);
    EXPECT_GE(ink.yMin, b[1] - 1);
    EXPECT_LE(ink.xMax, b[0] + b[2] + 1);
    EXPECT_LE(ink.yMax, b[1] + b[3] + 1);
    const double boxHeight = (500 - 10) * size / tyk::test::cffTestGlyphsEm;
    EXPECT_NEAR(ink.yMax - ink.yMin + 1, boxHeight, 1.5);
    EXPECT_NEAR(ink.yMax + 1, kLineY - 10 * size / tyk::test::cffTestGlyphsEm, 1.5) << "standing on the baseline";
    // The boxes stand apart: some column between the first and last ink
    // has none.
    bool gap = false;
    for (int32_t x = ink.xMin; x <= ink.xMax && !gap; ++x) {
        bool inked = false;
        for (int32_t y = ink.yMin; y <= ink.yMax; ++y)
            inked = inked || pixel(x, y) != kBackground;
        gap = !inked;
    }
    EXPECT_TRUE(gap);
    offStage(line);
}

TEST_F(TextLineDraw, ALineOfDeviceAndEmbeddedRunsDrawsBoth)
{
    const Atom device = format("DejaVu Sans", 20);
    ASSERT_FALSE(set(device, "color", num(0x0000FF)).raised);
    TextLineObject* line = lineOf(createLine(
        block(group({textElement(u"HH", device), textElement(u"AA", embeddedFormat(20, 0xFF0000))})),
        kNullObjectAtom, 1000));
    ASSERT_NE(line, nullptr);
    EXPECT_GT(line->deviceClusters(), 0u);
    EXPECT_GT(line->outlineClusters(), 0u);
    onStage(line, kLineX, kLineY);
    list->updateScreen();
    // Blue ink on the left, red on the right.
    int32_t blue = 0, red = 0, lastBlue = -1, firstRed = kSide;
    for (int32_t y = kFirstRow; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const uint32_t p = pixel(x, y);
            if (p == 0xFF0000FFu) {
                ++blue;
                lastBlue = std::max(lastBlue, x);
            } else if (nearly(p, 0xFFFF0000u)) {
                ++red;
                firstRed = std::min(firstRed, x);
            }
        }
    EXPECT_GT(blue, 20);
    EXPECT_GT(red, 20);
    EXPECT_LT(lastBlue, firstRed);
    offStage(line);
}

// A line's ink under its display settings: unchanged as a cached bitmap,
// none at scale 0, cut by a mask, tall when the line is turned.
TEST_F(TextLineDraw, DisplaySettingsOfALineShapeItsInk)
{
    enum class Setting { kNone, kCached, kScaleZero, kMaskLeftHalf, kQuarterTurn };
    const struct {
        const char* what;
        Setting setting;
    } rows[] = {
        {"plain", Setting::kNone},
        {"cached as a bitmap", Setting::kCached},
        {"scaled to nothing", Setting::kScaleZero},
        {"masked to its left half", Setting::kMaskLeftHalf},
        {"turned a quarter", Setting::kQuarterTurn},
    };
    Ink plain;
    for (const auto& row : rows) {
        const Atom f = format("DejaVu Sans", 20);
        ASSERT_FALSE(set(f, "color", num(0xFF0000)).raised);
        TextLineObject* line = lineOf(createLine(block(textElement(u"HHHHHH", f)), kNullObjectAtom, 1000));
        ASSERT_NE(line, nullptr) << row.what;
        onStage(line, kLineX, kLineY);
        const Atom object = line->toAtom();
        Atom mask = kNullObjectAtom;
        double middle = 0;
        switch (row.setting) {
        case Setting::kNone:
            break;
        case Setting::kCached:
            ASSERT_FALSE(set(object, "cacheAsBitmap", kTrueAtom).raised);
            break;
        case Setting::kScaleZero:
            ASSERT_FALSE(set(object, "scaleX", num(0)).raised);
            break;
        case Setting::kMaskLeftHalf: {
            const std::array<double, 4> b = boundsOf(line);
            middle = b[0] + b[2] / 2;
            mask = make(kSpriteId);
            const Atom graphics = get(mask, "graphics");
            call(graphics, "beginFill", {num(0)});
            call(graphics, "drawRect", {num(0), num(0), num(b[2] / 2), num(kSide)});
            call(graphics, "endFill");
            call(get(object, "parent"), "addChild", {mask});
            ASSERT_FALSE(set(mask, "x", num(b[0])).raised);
            ASSERT_FALSE(set(object, "mask", mask).raised);
            break;
        }
        case Setting::kQuarterTurn:
            ASSERT_FALSE(set(object, "rotation", num(90)).raised);
            break;
        }
        list->invalidateAll();
        list->updateScreen();
        const Ink ink = inkOf(0xFF0000);
        EXPECT_FALSE(ink.foreign) << row.what;
        switch (row.setting) {
        case Setting::kNone:
            plain = ink;
            EXPECT_GT(ink.count, 60) << row.what;
            break;
        case Setting::kCached:
            EXPECT_NEAR(ink.count, plain.count, plain.count / 10.0) << row.what;
            EXPECT_NEAR(ink.xMin, plain.xMin, 1) << row.what;
            EXPECT_NEAR(ink.xMax, plain.xMax, 1) << row.what;
            break;
        case Setting::kScaleZero:
            EXPECT_EQ(ink.count, 0) << row.what;
            break;
        case Setting::kMaskLeftHalf:
            EXPECT_GT(ink.count, plain.count / 4) << row.what;
            EXPECT_LT(ink.count, plain.count * 3 / 4) << row.what;
            EXPECT_LE(ink.xMax, middle + 1) << row.what;
            break;
        case Setting::kQuarterTurn:
            EXPECT_GT(ink.yMax - ink.yMin, ink.xMax - ink.xMin) << row.what;
            break;
        }
        if (isNonNullObject(mask))
            call(get(mask, "parent"), "removeChild", {mask});
        offStage(line);
    }
}

// Under a blend layer a line's device-font glyphs are drawn into the node's
// temporary bitmap, which a rectangle of the node fills the frame with: the
// ink stays where the glyphs' own edges put it, the node counts the bitmap's
// bytes, and the player's bitmap cache may take it back between frames (the
// next frame makes it again). Embedded-font glyphs need no bitmap.
TEST_F(TextLineDraw, UnderABlendLayerDeviceGlyphsGoThroughTheTemporaryBitmap)
{
    const Atom f = format("DejaVu Sans", 20);
    ASSERT_FALSE(set(f, "color", num(0xFF0000)).raised);
    TextLineObject* line = lineOf(createLine(block(textElement(u"HHHH", f)), kNullObjectAtom, 1000));
    ASSERT_NE(line, nullptr);
    auto* node = TextSObject::of(line->node());
    ASSERT_NE(node, nullptr);
    onStage(line, kLineX, kLineY);
    list->updateScreen();
    const Ink direct = inkOf(0xFF0000);
    ASSERT_GT(direct.count, 40);
    EXPECT_EQ(node->tempBitmap(), nullptr);
    EXPECT_EQ(node->memoryUsage(), TextSObject::kBaseMemoryUsage);

    ASSERT_FALSE(set(line->toAtom(), "blendMode", str("layer")).raised);
    list->invalidateAll();
    list->updateScreen();
    Canvas* bitmap = node->tempBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(node->tempBitmapLocked());
    const uint64_t pixels = uint64_t{static_cast<uint32_t>(bitmap->width())} * static_cast<uint32_t>(bitmap->height());
    EXPECT_EQ(node->memoryUsage(), TextSObject::kBaseMemoryUsage + pixels * 4 + TextSObject::kTempTextureBytes +
                                       TextSObject::kTempColorBytes + TextSObject::kTempEdgesBytes);
    const Ink layered = inkOf(0xFF0000);
    EXPECT_FALSE(layered.foreign);
    EXPECT_NEAR(layered.count, direct.count, direct.count / 10.0);
    EXPECT_NEAR(layered.xMin, direct.xMin, 1);
    EXPECT_NEAR(layered.xMax, direct.xMax, 1);
    EXPECT_NEAR(layered.yMin, direct.yMin, 1);
    EXPECT_NEAR(layered.yMax, direct.yMax, 1);

    // The cache takes the bitmap back between frames.
    TextSObjectTempBitmapCacheItem* item = node->tempBitmapCacheItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->byteSize(), static_cast<uint64_t>(bitmap->rowBytes()) * static_cast<uint32_t>(bitmap->height()));
    ASSERT_TRUE(item->canPurge());
    item->purge();
    EXPECT_EQ(node->tempBitmap(), nullptr);
    EXPECT_EQ(node->tempBitmapCacheItem(), nullptr);
    list->invalidateAll();
    list->updateScreen();
    EXPECT_NE(node->tempBitmap(), nullptr) << "made again";
    const Ink again = inkOf(0xFF0000);
    EXPECT_EQ(again.count, layered.count);
    offStage(line);

    // A line of embedded-font glyphs alone under a layer has no bitmap.
    TextLineObject* boxes =
        lineOf(createLine(block(textElement(u"AAAA", embeddedFormat(20, 0x0000FF))), kNullObjectAtom, 1000));
    ASSERT_NE(boxes, nullptr);
    onStage(boxes, kLineX, kLineY);
    ASSERT_FALSE(set(boxes->toAtom(), "blendMode", str("layer")).raised);
    list->updateScreen();
    EXPECT_GT(inkOf(0x0000FF).count, 40);
    EXPECT_EQ(TextSObject::of(boxes->node())->tempBitmap(), nullptr);
    offStage(boxes);
}

// Two lines on the stage, one of a device font with a mirrored element and
// one of the embedded font: each inks inside its bounds in its element's
// colour, a press of the pointer over the mirrored element (the hit test
// finds the line, the press is raised there as the player raises it)
// reaches the mirror once with the line as target, and the block's dump has
// a line element for each.
TEST_F(TextLineDraw, TwoLinesDrawTakeThePointerAndDump)
{
    constexpr int32_t kEventDispatcherId = 259;
    const Atom mirror = make(kEventDispatcherId);
    const Atom device = format("DejaVu Sans", 20);
    ASSERT_FALSE(set(device, "color", num(0x0000FF)).raised);
    // The space is the device font's: the embedded font has 'A' alone.
    const Atom mirrored = textElement(u"HHHH ", device);
    ASSERT_FALSE(set(mirrored, "eventMirror", mirror).raised);
    const Atom b = block(group({mirrored, textElement(u"AAAA", embeddedFormat(20, 0xFF0000))}));
    // "HHHH " fills the first line; the boxes go to the second.
    const double width = 75;
    TextLineObject* first = lineOf(createLine(b, kNullObjectAtom, width));
    ASSERT_NE(first, nullptr);
    TextLineObject* second = lineOf(createLine(b, first->toAtom(), width));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->get_rawTextLength(), 5);
    onStage(first, kLineX, kLineY - 30);
    onStage(second, kLineX, kLineY + 10);
    list->updateScreen();

    int32_t blueOut = 0, redOut = 0, blue = 0, red = 0;
    const std::array<double, 4> one = boundsOf(first), two = boundsOf(second);
    const auto inside = [](const std::array<double, 4>& r, int32_t x, int32_t y) {
        return x >= r[0] - 1 && x <= r[0] + r[2] + 1 && y >= r[1] - 1 && y <= r[1] + r[3] + 1;
    };
    for (int32_t y = kFirstRow; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const uint32_t p = pixel(x, y);
            if (p == 0xFF0000FFu)
                (inside(one, x, y) ? blue : blueOut)++;
            else if (nearly(p, 0xFFFF0000u))
                (inside(two, x, y) ? red : redOut)++;
        }
    EXPECT_GT(blue, 20);
    EXPECT_GT(red, 20);
    EXPECT_EQ(blueOut, 0);
    EXPECT_EQ(redOut, 0);

    // One region, over the four letters; the pointer pressed at its middle.
    auto* regions = dynamic_cast<ObjectVectorObject*>(atomToObject(get(first->toAtom(), "mirrorRegions")));
    ASSERT_NE(regions, nullptr);
    ASSERT_EQ(regions->get_length(), 1u);
    EXPECT_EQ(get(second->toAtom(), "mirrorRegions"), kNullObjectAtom);
    std::vector<std::string> heard;
    listen(dynamic_cast<EventDispatcherObject*>(atomToObject(mirror)), "mouseDown",
           listener([&](EventObject* e) {
               heard.push_back(e->get_target() == first->toAtom() ? "line" : "other");
           }));
    // The display list's hit test finds the line under the pointer; the
    // player's pointer helper raises the press at it with stage coordinates.
    const int32_t px = static_cast<int32_t>(one[0] + one[2] / 3), py = static_cast<int32_t>(one[1] + one[3] / 2);
    SObject* hit = list->hitTest(SPOINT{px, py}, 0);
    ASSERT_EQ(hit, first->node());
    bool dispatched = false;
    auto* target = dynamic_cast<EventDispatcherObject*>(hit->getScriptObject());
    ASSERT_NE(target, nullptr);
    target->dispatchMouseEvent(name("mouseDown"), true, false, px, py, nullptr, 0, 1, &dispatched);
    EXPECT_TRUE(dispatched);
    EXPECT_EQ(heard, (std::vector<std::string>{"line"}));

    const std::string dumped = textOf(call(b, "dump"));
    const size_t firstLine = dumped.find("<line ");
    ASSERT_NE(firstLine, std::string::npos);
    EXPECT_NE(dumped.find("<line ", firstLine + 1), std::string::npos);
    EXPECT_EQ(dumped.find("<line ", dumped.find("<line ", firstLine + 1) + 1), std::string::npos);
    offStage(first);
    offStage(second);
}

// The glyph records a line's node keeps are made for its place: a line
// moved (or scaled) after a frame draws at its new place, in both kinds of
// run and both ways the embedded glyphs are drawn.
TEST_F(TextLineDraw, AMovedLineDrawsItsGlyphsAtTheNewPlace)
{
    const struct {
        const char* what;
        bool embedded;
        bool distanceFields;
    } rows[] = {
        {"device glyphs", false, true},
        {"distance-field glyphs", true, true},
        {"glyph images", true, false},
    };
    for (const auto& row : rows) {
        const Atom f = row.embedded ? embeddedFormat(20, 0xFF0000) : format("DejaVu Sans", 20);
        if (!row.embedded) {
            ASSERT_FALSE(set(f, "color", num(0xFF0000)).raised);
        }
        TextLineObject* line = lineOf(createLine(block(textElement(u"AHA", f)), kNullObjectAtom, 1000));
        ASSERT_NE(line, nullptr) << row.what;
        line->setCompatFlag(row.distanceFields);
        onStage(line, kLineX, kLineY);
        list->updateScreen();
        const Ink before = inkOf(0xFF0000);
        ASSERT_GT(before.count, 20) << row.what;
        ASSERT_FALSE(set(line->toAtom(), "x", num(kLineX + 30)).raised);
        ASSERT_FALSE(set(line->toAtom(), "y", num(kLineY + 20)).raised);
        list->updateScreen();
        const Ink after = inkOf(0xFF0000);
        EXPECT_NEAR(after.count, before.count, before.count / 10.0) << row.what;
        EXPECT_NEAR(after.xMin, before.xMin + 30, 1) << row.what;
        EXPECT_NEAR(after.yMin, before.yMin + 20, 1) << row.what;
        ASSERT_FALSE(set(line->toAtom(), "scaleX", num(2)).raised);
        list->updateScreen();
        const Ink wider = inkOf(0xFF0000);
        EXPECT_NEAR(wider.xMax - wider.xMin, 2 * (after.xMax - after.xMin), 3) << row.what;
        offStage(line);
    }
}

// A line that asks for no distance fields draws its embedded glyphs as
// images the text services rasterise, unless they would be large: the
// largest whole magnitude of the draw matrix's a, b, c and d times the run
// size (20 pixels, at one render unit a pixel) above 256 draws glyph
// outlines instead. Scaled 19 times the matrix's a is 0.95 (truncated 0:
// images at any size); 20 times it is 1.0 (400: outlines). Either way the
// ink is the element's and lies in the line's bounds.
TEST_F(TextLineDraw, WithoutDistanceFieldsLargeGlyphsAreOutlinesAndOthersGlyphImages)
{
    const struct {
        const char* what;
        double scale;
        bool images;
    } rows[] = {
        {"unscaled", 1, true},
        {"scaled 19 times", 19, true},
        {"scaled 20 times", 20, false},
        {"turned a quarter", 1, true},
    };
    for (const auto& row : rows) {
        TextLineObject* line = lineOf(createLine(block(textElement(u"AAA", embeddedFormat(20, 0xFF0000))),
                                                 kNullObjectAtom, 1000));
        ASSERT_NE(line, nullptr) << row.what;
        line->setCompatFlag(false);
        onStage(line, 2, kLineY);
        if (std::string(row.what) == "turned a quarter") {
            ASSERT_FALSE(set(line->toAtom(), "x", num(kSide / 2)).raised);
            ASSERT_FALSE(set(line->toAtom(), "rotation", num(90)).raised);
        }
        ASSERT_FALSE(set(line->toAtom(), "scaleX", num(row.scale)).raised);
        ASSERT_FALSE(set(line->toAtom(), "scaleY", num(row.scale)).raised);
        list->invalidateAll();
        list->updateScreen();
        auto* node = TextSObject::of(line->node());
        ASSERT_NE(node, nullptr);
        int32_t records = 0;
        for (RColor* c = node->colorSourceCache; c; c = c->next)
            if (c->kind == kColorGreyGlyphs || c->kind == kColorLcdGlyphs)
                records += static_cast<RDensityInfo*>(c->record)->glyphCount;
        EXPECT_EQ(records, row.images ? 3 : 0) << row.what;
        const Ink ink = inkOf(0xFF0000);
        EXPECT_GT(ink.count, 30) << row.what;
        EXPECT_FALSE(ink.foreign) << row.what;
        const std::array<double, 4> b = boundsOf(line);
        EXPECT_GE(ink.xMin, b[0] - 1) << row.what;
        EXPECT_GE(ink.yMin, std::max<double>(b[1] - 1, kFirstRow)) << row.what;
        EXPECT_LE(ink.xMax, std::min<double>(b[0] + b[2] + 1, kSide)) << row.what;
        EXPECT_LE(ink.yMax, b[1] + b[3] + 1) << row.what;
        offStage(line);
    }
}

// A font the text services slant (a synthetic oblique) is leaned by 0.2
// of the height: the top of a box glyph lies right of its bottom, in glyph
// images and in outlines alike (outlines at scale 20, as above); the
// upright font's box stands straight. The embedded font's record makes
// no slanted face, so the test slants the face the line's run uses.
TEST_F(TextLineDraw, ASyntheticObliqueLeansGlyphImagesAndOutlines)
{
    const struct {
        const char* what;
        bool oblique;
        double size, scale;
    } rows[] = {
        {"upright images", false, 20, 1},
        {"oblique images", true, 20, 1},
        {"upright outlines", false, 20, 20},
        {"oblique outlines", true, 20, 20},
    };
    tyk::tykFont* face = nullptr;
    run([&] { face = findEmbeddedCffFont(PlayerToplevel::of(toplevel), kCompactFontName, 0, true); }, movieContext);
    ASSERT_NE(face, nullptr);
    for (const auto& row : rows) {
        TextLineObject* line =
            lineOf(createLine(block(textElement(u"A", embeddedFormat(row.size, 0xFF0000))), kNullObjectAtom, 1000));
        ASSERT_NE(line, nullptr) << row.what;
        ASSERT_GT(line->outlineClusters(), 0u) << row.what;
        line->setCompatFlag(false);
        onStage(line, 20, kSide - 10);
        ASSERT_FALSE(set(line->toAtom(), "scaleX", num(row.scale)).raised);
        ASSERT_FALSE(set(line->toAtom(), "scaleY", num(row.scale)).raised);
        face->syntheticItalic = row.oblique ? 1 : 0;
        list->invalidateAll();
        list->updateScreen();
        const Ink ink = inkOf(0xFF0000);
        ASSERT_GT(ink.count, 30) << row.what;
        // The middle of the inked run of the top and of the bottom row.
        const auto middleOf = [&](int32_t y) {
            int32_t first = -1, last = -1;
            for (int32_t x = 0; x < kSide; ++x)
                if (pixel(x, y) != kBackground) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            return (first + last) / 2.0;
        };
        const double height = ink.yMax - ink.yMin;
        const double lean = (middleOf(ink.yMin + 1) - middleOf(ink.yMax - 1)) / height;
        EXPECT_NEAR(lean, row.oblique ? 0.2 : 0.0, 0.06) << row.what << " over " << height;
        face->syntheticItalic = 0;
        offStage(line);
    }
}

// A device-font line turned about its y axis is drawn through the stage's
// default projection: the projection's stage (read from the projection the
// line's node was given, not assumed) sets the eye at its centre and the
// focal length at half its width over tan(27.5 degrees); a point u pixels
// right of the line's origin goes to (x0 + u cos a, y0 + v, -u sin a) (a
// positive turn brings the right side towards the eye) and is seen at
// centre + (p - centre) f / (f + z). The ink's box, corners taken through
// that, is where the frame inks; the origin (the pivot) stays; turned back
// to 0 the line inks every pixel as it did flat.
TEST_F(TextLineDraw, ALineTurnedAboutYInksWhereTheStagesProjectionPutsIt)
{
    constexpr double kPi = 3.14159265358979323846;
    const Atom f = format("DejaVu Sans", 20);
    ASSERT_FALSE(set(f, "color", num(0xFF0000)).raised);
    TextLineObject* line = lineOf(createLine(block(textElement(u"HHHHHH", f)), kNullObjectAtom, 1000));
    ASSERT_NE(line, nullptr);
    onStage(line, kLineX, kLineY);
    list->updateScreen();
    const auto frame = [&] {
        std::vector<uint32_t> out;
        for (int32_t y = kFirstRow; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                out.push_back(pixel(x, y));
        return out;
    };
    const Ink flat = inkOf(0xFF0000);
    ASSERT_GT(flat.count, 100);
    const std::vector<uint32_t> flatFrame = frame();
    // The flat ink's box, from the line's origin (pixel edges).
    const double uMin = flat.xMin - kLineX, uMax = flat.xMax + 1 - kLineX;
    const double vMin = flat.yMin - kLineY, vMax = flat.yMax + 1 - kLineY;

    for (const double degrees : {10.0, 30.0, 60.0}) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees");
        ASSERT_FALSE(set(line->toAtom(), "rotationY", num(degrees)).raised);
        list->updateScreen();
        const Surface3D* s3 = coreplayer::Surface::surface3DOf(line->node());
        ASSERT_NE(s3, nullptr);
        const Viewport3D* projection = s3->viewport;
        ASSERT_NE(projection, nullptr) << "projected this frame";
        // The node that owns the projection, and the stage it covers.
        SObject* owner = line->node();
        while (owner && !(owner->extension.value() && owner->ext().viewport3D == projection))
            owner = owner->parent;
        ASSERT_NE(owner, nullptr);
        const SRECT stage = coreplayer::Surface::projectionStage(owner);
        const double width = (stage.xmax - stage.xmin) / 20.0, height = (stage.ymax - stage.ymin) / 20.0;
        ASSERT_GT(width, 0);
        const double k = projection->scale;
        const double cx = width / 2, cy = height / 2;
        const double focal = width / 2 / std::tan(27.5 * kPi / 180);
        EXPECT_NEAR(projection->scaledCenterX / k, cx, 0.01);
        EXPECT_NEAR(projection->scaledCenterY / k, cy, 0.01);
        EXPECT_NEAR(projection->focalLength / k, focal, 0.01 * focal / 100);

        const double a = degrees * kPi / 180;
        const auto seen = [&](double u, double v) {
            const double x = kLineX + u * std::cos(a), y = kLineY + v, z = -u * std::sin(a);
            const double s = focal / (focal + z);
            return std::array<double, 2>{cx + (x - cx) * s, cy + (y - cy) * s};
        };
        double xMin = 1e9, xMax = -1e9, yMin = 1e9, yMax = -1e9;
        for (const double u : {uMin, uMax})
            for (const double v : {vMin, vMax}) {
                const auto p = seen(u, v);
                xMin = std::min(xMin, p[0]);
                xMax = std::max(xMax, p[0]);
                yMin = std::min(yMin, p[1]);
                yMax = std::max(yMax, p[1]);
            }
        const auto pivot = seen(0, 0);
        EXPECT_NEAR(pivot[0], kLineX, 1e-9);
        EXPECT_NEAR(pivot[1], kLineY, 1e-9);
        const Ink ink = inkOf(0xFF0000);
        ASSERT_GT(ink.count, 40);
        EXPECT_FALSE(ink.foreign);
        // Inked pixels: the one holding each edge (a pixel of smoothing
        // either way).
        EXPECT_NEAR(ink.xMin, std::floor(xMin), 1.0);
        EXPECT_NEAR(ink.xMax, std::ceil(xMax) - 1, 1.0);
        EXPECT_NEAR(ink.yMin, std::floor(yMin), 1.0);
        EXPECT_NEAR(ink.yMax, std::ceil(yMax) - 1, 1.0);
        // The far side comes in.
        EXPECT_LT(ink.xMax, flat.xMax - 1);
    }
    ASSERT_FALSE(set(line->toAtom(), "rotationY", num(0)).raised);
    list->updateScreen();
    EXPECT_EQ(frame(), flatFrame) << "turned back, inked as flat";
    offStage(line);
}

// The same stage drawn on the headless GL context (Mesa's software GL
// through EGL, surfaceless) through the GPU renderer: embedded-font glyphs
// go as the distance-field glyph images of the node's glyph run through the
// render interface's glyph batch, device-font runs through the node's
// temporary bitmap drawn as a texture. Against the software frame of the
// same stage, inside the line's bounds grown by 2 pixels: each channel
// within 4 levels at every pixel (the same glyph images and the same
// rasterised device glyphs, placed on whole pixels in both; GL rounds
// its blend), the mean difference under half a level, the inked pixel
// counts within a tenth, and nothing inked outside the bounds on the GPU
// (a run turned the wrong way would ink there). A run too large for glyph
// images goes as glyph shapes of the node's glyph run, tessellated without
// coverage at their edges: that row keeps the area, bounds and mean (under
// 1.5 levels) tests only.
class TextLineGpu : public TextLineDraw {
protected:
    void SetUp() override
    {
        TextLineDraw::SetUp();
        if (HasFatalFailure())
            return;
        if (!m_gpu.display.ready())
            GTEST_SKIP() << m_gpu.skipReason();
        ASSERT_TRUE(m_gpu.start(1));
        m_context = std::make_unique<gpu_test::GpuListContext>(&m_view, m_gpu.renderer.get(), m_gpu.canvas.get(),
                                                                kSide, kSide);
    }
    void TearDown() override
    {
        if (m_gpu.renderer) {
            list->setDisplayContext(software());
            m_context.reset();
            m_gpu.stop();
        }
        TextLineDraw::TearDown();
    }
    MemoryDisplayContext* software() { return stageContext(); }
    // The frame on the GPU, as 0xAARRGGBB words, top row first.
    std::vector<uint32_t> gpuFrame()
    {
        const std::vector<uint8_t> rgba = gpu_test::gpuFrameOf(list, m_context.get(), m_gpu.canvas.get(), software());
        std::vector<uint32_t> out(rgba.size() / 4);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = uint32_t{rgba[4 * i + 3]} << 24 | uint32_t{rgba[4 * i]} << 16 | uint32_t{rgba[4 * i + 1]} << 8 |
                     rgba[4 * i + 2];
        return out;
    }
    std::vector<uint32_t> softwareFrame()
    {
        list->invalidateAll();
        list->updateScreen();
        std::vector<uint32_t> out(static_cast<size_t>(kSide) * kSide);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                out[static_cast<size_t>(y) * kSide + x] = pixel(x, y);
        return out;
    }

private:
    gpu_test::HeadlessRenderer m_gpu{kSide, kSide};
    TestContextView m_view;
    std::unique_ptr<gpu_test::GpuListContext> m_context;
};

TEST_F(TextLineGpu, LinesDrawOnTheGpuAsInSoftware)
{
    enum class Fonts { kDevice, kEmbedded, kBoth };
    const struct {
        const char* what;
        Fonts fonts;
        const char* rotation;
        double x, y;
        double scale = 1;
        int worstLimit = 4;
        double meanLimit = 0.5;
        bool cached = false;
        double alpha = 1;
        bool masked = false;
    } rows[] = {
        {"a device-font line", Fonts::kDevice, "rotate0", kLineX, kLineY},
        {"an embedded-font line", Fonts::kEmbedded, "rotate0", kLineX, kLineY},
        {"an embedded-font line turned a quarter", Fonts::kEmbedded, "rotate90", kLineX + 60, kLineY - 40},
        {"an embedded-font line turned upside down", Fonts::kEmbedded, "rotate180", kLineX + 120, kLineY - 20},
        {"a line of both", Fonts::kBoth, "rotate0", kLineX, kLineY},
        // Glyph shapes, tessellated without coverage at their edges, against
        // the rasteriser's anti-aliased outlines: compared by area and mean.
        {"an embedded-font line too large for glyph images", Fonts::kEmbedded, "rotate0", 10, kLineY, 14, 255, 1.5},
        // Cached as a bitmap: the surface's image, drawn on both.
        {"a line of both cached as a bitmap", Fonts::kBoth, "rotate0", kLineX, kLineY, 1, 4, 0.5, true},
        // Half transparent: the glyph records take the transformed colour.
        {"a line of both at half alpha", Fonts::kBoth, "rotate0", kLineX, kLineY, 1, 4, 0.5, false, 0.5},
        // A script mask over its left half (the GPU's stencil, the
        // rasteriser's clip colour).
        {"a line of both masked to its left half", Fonts::kBoth, "rotate0", kLineX, kLineY, 1, 4, 0.5, false, 1,
         true},
    };
    for (const auto& row : rows) {
        const Atom device = format("DejaVu Sans", 20);
        ASSERT_FALSE(set(device, "color", num(0x0000FF)).raised);
        std::vector<Atom> elements;
        if (row.fonts != Fonts::kEmbedded)
            elements.push_back(textElement(u"HxH", device));
        if (row.fonts != Fonts::kDevice)
            elements.push_back(textElement(u"AAA", embeddedFormat(20, 0xFF0000)));
        const Atom content = elements.size() == 1 ? elements[0] : group(elements);
        ASSERT_FALSE(set(content, "textRotation", str(row.rotation)).raised);
        TextLineObject* line = lineOf(createLine(block(content), kNullObjectAtom, 1000));
        ASSERT_NE(line, nullptr) << row.what;
        onStage(line, row.x, row.y);
        ASSERT_FALSE(set(line->toAtom(), "scaleX", num(row.scale)).raised);
        ASSERT_FALSE(set(line->toAtom(), "scaleY", num(row.scale)).raised);
        if (row.cached) {
            ASSERT_FALSE(set(line->toAtom(), "cacheAsBitmap", kTrueAtom).raised);
        }
        ASSERT_FALSE(set(line->toAtom(), "alpha", num(row.alpha)).raised);
        const std::array<double, 4> b = boundsOf(line);
        Atom mask = kNullObjectAtom;
        if (row.masked) {
            mask = make(kSpriteId);
            const Atom graphics = get(mask, "graphics");
            call(graphics, "beginFill", {num(0)});
            call(graphics, "drawRect", {num(0), num(0), num(b[2] / 2), num(kSide)});
            call(graphics, "endFill");
            call(get(line->toAtom(), "parent"), "addChild", {mask});
            ASSERT_FALSE(set(mask, "x", num(b[0])).raised);
            ASSERT_FALSE(set(line->toAtom(), "mask", mask).raised);
        }
        const std::vector<uint32_t> soft = softwareFrame();
        const std::vector<uint32_t> gpu = gpuFrame();
        ASSERT_EQ(gpu.size(), soft.size()) << row.what;
        // Back in software the line draws as before (nothing the GPU pass
        // made is taken for its own drawing).
        EXPECT_TRUE(softwareFrame() == soft) << row.what;
        int32_t inkedSoft = 0, inkedGpu = 0, outside = 0, worst = 0;
        double sum = 0;
        int32_t compared = 0;
        for (int32_t y = kFirstRow; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t s = soft[static_cast<size_t>(y) * kSide + x];
                const uint32_t g = gpu[static_cast<size_t>(y) * kSide + x];
                const bool in = x >= b[0] - 2 && x <= b[0] + b[2] + 2 && y >= b[1] - 2 && y <= b[1] + b[3] + 2;
                // A pixel within 2 levels of the background is not ink: GL
                // blending rounds a clear texel's edge that far.
                inkedSoft += !nearly(s, kBackground);
                inkedGpu += !nearly(g, kBackground);
                if (!in) {
                    outside += !nearly(g, kBackground);
                    continue;
                }
                for (int shift = 0; shift < 24; shift += 8) {
                    const int d = std::abs(static_cast<int>((s >> shift) & 0xFF) - static_cast<int>((g >> shift) & 0xFF));
                    worst = std::max(worst, d);
                    sum += d;
                }
                ++compared;
            }
        const double mean = sum / (3.0 * std::max(compared, 1));
        EXPECT_GT(inkedSoft, 40) << row.what;
        if (row.alpha < 1 && row.fonts != Fonts::kDevice) {
            // Inside the boxes red lies half over white: 255, 128, 128.
            int32_t reddest = 255;
            for (int32_t y = kFirstRow; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) {
                    const uint32_t p = soft[static_cast<size_t>(y) * kSide + x];
                    if (((p >> 16) & 0xFF) == 0xFF && (p & 0xFF) == ((p >> 8) & 0xFF))
                        reddest = std::min(reddest, static_cast<int>(p & 0xFF));
                }
            EXPECT_NEAR(reddest, 128, 3) << row.what << ": red at half alpha over white";
        }
        EXPECT_NEAR(inkedGpu, inkedSoft, inkedSoft / 10.0) << row.what;
        EXPECT_EQ(outside, 0) << row.what;
        EXPECT_LE(worst, row.worstLimit) << row.what;
        EXPECT_LT(mean, row.meanLimit) << row.what;
        // Only device-font runs need the temporary bitmap (on the GPU
        // every pass draws them through it).
        auto* node = TextSObject::of(line->node());
        ASSERT_NE(node, nullptr) << row.what;
        if (!row.cached) {
            EXPECT_EQ(node->tempBitmap() != nullptr, row.fonts != Fonts::kEmbedded) << row.what;
        }
        if (row.masked) {
            // Nothing right of the mask's edge.
            int32_t right = 0;
            for (int32_t y = kFirstRow; y < kSide; ++y)
                for (int32_t x = static_cast<int32_t>(b[0] + b[2] / 2) + 2; x < kSide; ++x)
                    right += !nearly(gpu[static_cast<size_t>(y) * kSide + x], kBackground);
            EXPECT_EQ(right, 0) << row.what;
            ASSERT_FALSE(set(line->toAtom(), "mask", kNullObjectAtom).raised);
            call(get(mask, "parent"), "removeChild", {mask});
        }
        if (inkedSoft <= 40 || std::abs(inkedGpu - inkedSoft) > inkedSoft / 10.0 || outside ||
            worst > row.worstLimit || mean >= row.meanLimit) {
            std::vector<uint8_t> a, c;
            for (size_t i = 0; i < soft.size(); ++i)
                for (int shift : {16, 8, 0, 24}) {
                    a.push_back(static_cast<uint8_t>(soft[i] >> shift));
                    c.push_back(static_cast<uint8_t>(gpu[i] >> shift));
                }
            ADD_FAILURE() << gpu_test::writeFramePair("text-line-gpu", std::to_string(&row - rows), a, c, kSide, kSide);
        }
        offStage(line);
    }
}

}  // namespace
}  // namespace tolvane
