// The overlays a screen update paints over the tree: the focus rectangle of
// the remembered node and the outline of the redrawn region.
#include "tests/player/display/RenderTest.h"

#include "player/display/shapes/ShapeDrawer.h"

namespace {

constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kOutline = 0xFFFF00FF;

}  // namespace

class RenderOverlayTest : public RenderTest {
protected:
    std::string pictureNow()
    {
        return legendPicture(target(), {{kBlue, 'b'}, {kYellow, 'y'}, {kOutline, 'o'}, {0xFF000000, '.'},
                                        {kWhite, '.'}, {0, '.'}});
    }
};

TEST_F(RenderOverlayTest, TheFocusRectangleIsPaintedInsideTheRememberedNodesBoundsWhenItIsDrawn)
{
    attach(16, 12);
    SObject* parent = parentIn(10);
    // Focus goes to interactive nodes: a sprite drawing the rectangle.
    SObject* box = sprite(parent, 1);
    box->setDynamicShape(new ShapeDrawer(box));
    ShapeDrawer& d = *box->ext().shapeDrawer;
    d.beginFill(kBlue & 0xFFFFFF, 100, false);
    const int32_t corners[5][2] = {{4, 2}, {13, 2}, {13, 10}, {4, 10}, {4, 2}};
    d.moveTo(corners[0][0] * 20, corners[0][1] * 20);
    for (int k = 1; k < 5; ++k)
        d.lineTo(corners[k][0] * 20, corners[k][1] * 20);
    d.endFill();
    list->rememberedNode = box;
    // Any rectangle marks the focus as shown; it follows the node.
    list->focusRect = SRECT{0, 20, 0, 20};
    list->updateFocusRect(nullptr);
    list->updateScreen();
    EXPECT_EQ(pictureNow(),
              "................\n"
              "................\n"
              "....yyyyyyyyy...\n"
              "....yyyyyyyyy...\n"
              "....yyyyyyyyy...\n"
              "....yyybbbyyy...\n"
              "....yyybbbyyy...\n"
              "....yyyyyyyyy...\n"
              "....yyyyyyyyy...\n"
              "....yyyyyyyyy...\n"
              "................\n"
              "................\n");

    // A node that is not drawn shows no focus rectangle.
    box->flags &= ~SObject::Visible;
    box->setDirty(SObject::Changed);
    list->invalidateAll();
    list->updateScreen();
    EXPECT_EQ(pictureNow().find('y'), std::string::npos) << pictureNow();
}

TEST_F(RenderOverlayTest, TheRedrawnRegionIsOutlinedOverTheTreeInItsColour)
{
    attach(16, 12);
    SObject* parent = parentIn(10);
    rectangle(parent, 1, 0, 0, 16, 12, kBlue);
    player->m_showRedrawRegions = 1;
    list->redrawRegionsColor = kOutline;
    list->updateScreen();
    const std::string picture = pictureNow();
    std::string expected;
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 16; ++x)
            expected += x == 0 || x == 15 || y == 0 || y == 11 ? 'o' : 'b';
        expected += '\n';
    }
    EXPECT_EQ(picture, expected);
}
