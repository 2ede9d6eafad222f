// The software replay of the drawing recorder: pixels of fills, closing
// segments and strokes on the memory canvas, the colour sources it leaves on
// the node, stroke widths by scale mode, drawPath and drawTriangles walks,
// clip layers, and exact bounds.
#include "tests/player/display/DrawTest.h"

#include "player/display/shapes/DrawingPathStore.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/REdge.h"

#include <functional>

using namespace drawing;

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr int32_t kPx = 20;  // twips per pixel

int coloursOf(const SObject* node)
{
    int n = 0;
    for (const RColor* c = node->colorSourceCache; c; c = c->next)
        ++n;
    return n;
}

int edgesOf(const SObject* node)
{
    int n = 0;
    for (const REdge* e = node->edgeCache; e; e = e->next)
        ++n;
    return n;
}

// The drawing natives' rectangle.
void drawRect(ShapeDrawer& d, int32_t x, int32_t y, int32_t w, int32_t h)
{
    d.moveTo(x, y);
    d.lineTo(x + w, y);
    d.lineTo(x + w, y + h);
    d.lineTo(x, y + h);
    d.lineTo(x, y);
}

class ShapeDrawerRenderTest : public DrawTest {
protected:
    // A shape node of a movie of the version carrying a recorder.
    SObject* drawnNode(int version = 10)
    {
        SObject* parent = parentIn(version);
        SObject* node = place(parent, character(parent, SCharacter::kShape), 1);
        node->setDynamicShape(new ShapeDrawer(node));
        return node;
    }
    static ShapeDrawer& drawerOf(SObject* node) { return *node->ext().shapeDrawer; }

    // Paints a fresh canvas with what draw makes of the recording.
    raster_test::MemoryCanvas* painted(SObject* node, int32_t w, int32_t h)
    {
        raster_test::MemoryCanvas* c = canvas(w, h);
        node->propagateInvalidation();
        paint(node);
        return c;
    }
};

TEST_F(ShapeDrawerRenderTest, FilledRectangleWithAOnePixelLineIsTheTwelvePixelFixture)
{
    SObject* node = drawnNode();
    ShapeDrawer& d = drawerOf(node);
    d.lineStyle(1, 0x000000, 100, false, 0, 768);
    d.beginFill(0x00FF00, 100, false);
    drawRect(d, kPx, kPx, 10 * kPx, 10 * kPx);
    d.endFill();
    raster_test::MemoryCanvas* c = painted(node, 13, 13);
    std::string rows;
    for (int32_t y = 0; y < 13; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
            const uint32_t p = c->pixel32(x, y);
            rows += p == kBlack ? '#' : p == kGreen ? 'g' : p == kWhite ? '.' : '?';
        }
        rows += '\n';
    }
    // The fill covers pixels 1 to 10; the one-pixel line lies on the
    // pixels of x = 1 and x = 11 (and the same rows), over the fill's edge.
    EXPECT_EQ(rows,
              ".............\n"
              ".###########.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".###########.\n"
              ".............\n")
        << rows;
    dumpOnFailure(c, "drawer-fixture");
}

}  // namespace
