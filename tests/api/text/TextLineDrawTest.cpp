// A text-engine line on the stage drawn by the software rasteriser into a
// memory canvas: the ink of a device-font line lies inside the line's
// bounds and carries the element's colour; a line with its element turned
// inks a tall area instead of a wide one.

#include "api/text/engine/TextSObject.h"
#include "player/display/list/DisplayList.h"
#include "tests/api/display/StageDrawing.h"
#include "tests/api/text/TextBlockFixture.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

constexpr int32_t kSide = 240;  // pixels
// The fixture's movie shows two text fields at the top (200 x 100 pixels);
// lines go below them and only that part of the canvas is read.
constexpr int32_t kFirstRow = 110;
constexpr double kLineX = 40, kLineY = 170;
constexpr uint32_t kBackground = 0xFFFFFFFFu;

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
    void TearDown() override
    {
        m_stage.stop();
        TextBlockFixture::TearDown();
    }
    uint32_t pixel(int32_t x, int32_t y)
    {
        return m_stage.pixel(x, y);
    }
    // The line put on the stage at (x, y) pixels.
    void onStage(TextLineObject* line, double x, double y)
    {
        ContainerObject* holder = container(stageRoot());
        holder->node()->setRenderRecord(stageRoot()->renderRecord);
        call(holder->toAtom(), "addChild", {line->toAtom()});
        ASSERT_FALSE(set(line->toAtom(), "x", num(x)).raised);
        ASSERT_FALSE(set(line->toAtom(), "y", num(y)).raised);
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

}  // namespace
}  // namespace tolvane
