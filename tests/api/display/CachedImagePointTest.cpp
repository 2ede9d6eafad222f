// Points over cached images: a subtree drawn into a cached image records
// its drawing in the image's space, so a point on the screen given to the
// hover of a styled text field inside it is moved into that space, also
// after the image was moved without being drawn again and through nested
// images; without an image the point stays as given.
#include "tests/api/display/ScriptDrawingFixture.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObjectExtension.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane {
namespace cached_image_point_test {

using script_drawing::kShapeClassId;

class CachedImagePoint : public script_drawing::ScriptDrawingFixture {
protected:
    void TearDown() override
    {
        if (m_field)
            m_field->node()->setEditText(nullptr);
        ScriptDrawingFixture::TearDown();
    }
    // The point the hover of the field (a shape standing in for a styled
    // text field) receives for a point on the screen (pixels).
    SPOINT hoverPoint(SPOINT screen)
    {
        player->hovers.clear();
        player->updateStyledTextHover(stageRoot(), screen);
        EXPECT_EQ(player->hovers.size(), 1u);
        return player->hovers.empty() ? SPOINT{INT32_MIN, INT32_MIN} : player->hovers.back().second;
    }
    void setCached(DisplayObject* object, bool cached)
    {
        runOk([&] { object->set_cacheAsBitmap(cached); });
    }
    uint32_t drawCount(DisplayObject* object)
    {
        const coreplayer::Surface* s = object->node()->ext().cachedSurface;
        return s ? s->drawCount : 0;
    }

    ShapeObject* m_field = nullptr;
    RichEdit* const m_engine = reinterpret_cast<RichEdit*>(&m_engineTag);
    int m_engineTag = 0;
};

TEST_F(CachedImagePoint, HoverPointsEnterTheSpaceOfTheImagesAboveTheField)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    // outer at (5, 5) holds inner at (10, 10), which holds a 20-pixel
    // square: the square's top-left corner is at (15, 15) on the screen.
    SpriteObject* outer = construct<SpriteObject>(DisplayObject::kSpriteClassId);
    SpriteObject* inner = construct<SpriteObject>(DisplayObject::kSpriteClassId);
    m_field = construct<ShapeObject>(kShapeClassId);
    fillRect(m_field, 0x00FF00, 1, 0, 0, 20, 20);
    runOk([&] {
        inner->addChild(m_field);
        inner->set_x(10);
        inner->set_y(10);
        outer->addChild(inner);
        outer->set_x(5);
        outer->set_y(5);
        holder->addChild(outer);
    });
    m_field->node()->setEditText(m_engine);
    player->styled.insert(m_engine);

    struct Row {
        const char* name;
        bool outerCached, innerCached;
    };
    // A cached image holds exactly the pixels its subtree touches: wherever
    // the images are, the square's corner is recorded at the innermost
    // image's corner.
    const std::vector<Row> rows = {
        {"the inner sprite cached", false, true},
        {"the outer sprite cached", true, false},
        {"both cached", true, true},
    };
    // Without an image the point stays as given.
    list->invalidateAll();
    drawScreen();
    EXPECT_EQ(hoverPoint({15, 15}), (SPOINT{15, 15}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setCached(outer, row.outerCached);
        setCached(inner, row.innerCached);
        runOk([&] { outer->set_x(5); });
        list->invalidateAll();
        drawScreen();
        ASSERT_EQ(pixel(15, 15), script_drawing::kOpaque | 0x00FF00u);
        EXPECT_EQ(hoverPoint({15, 15}), (SPOINT{0, 0}));
        EXPECT_EQ(hoverPoint({22, 18}), (SPOINT{7, 3}));

        // Moved by whole pixels, the outermost image is shown again as it
        // was drawn; the corner's point follows it.
        DisplayObject* outermost = row.outerCached ? static_cast<DisplayObject*>(outer) : inner;
        const uint32_t draws = drawCount(outermost);
        runOk([&] { outer->set_x(12); });
        drawScreen();
        ASSERT_EQ(pixel(22, 15), script_drawing::kOpaque | 0x00FF00u);
        EXPECT_EQ(drawCount(outermost), draws) << "the image was reused";
        EXPECT_EQ(hoverPoint({22, 15}), (SPOINT{0, 0}));
        EXPECT_EQ(hoverPoint({29, 18}), (SPOINT{7, 3}));
    }
    // Caching off: the images and their offsets are gone.
    setCached(outer, false);
    setCached(inner, false);
    list->invalidateAll();
    drawScreen();
    EXPECT_EQ(hoverPoint({22, 15}), (SPOINT{22, 15}));
}

}  // namespace cached_image_point_test
}  // namespace tolvane
