// Scroll rectangles set by script, drawn by the real software renderer: the
// subtree shows only inside the rectangle, moved by the scroll position;
// scrolling again or clearing the rectangle repaints what changed; bounds,
// point conversion and hit testing follow what is shown.
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "tests/api/display/ScriptDrawingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace tolvane {
namespace scroll_rect_render_test {

using script_drawing::kBackground;
using script_drawing::kOpaque;
using script_drawing::kShapeClassId;

constexpr uint32_t kRed = kOpaque | 0xFF0000u;
constexpr uint32_t kGreen = kOpaque | 0x00FF00u;
constexpr uint32_t kBlue = kOpaque | 0x0000FFu;

class ScrollRectRender : public script_drawing::ScriptDrawingFixture {
protected:
    // A sprite at (10, 10) holding a shape of three bands, 40 by 40 pixels:
    // red x 0..10, green x 10..20, blue x 20..40 (sprite pixels).
    SpriteObject* bandedSprite(ContainerObject* holder)
    {
        SpriteObject* sprite = construct<SpriteObject>(DisplayObject::kSpriteClassId);
        m_bands = construct<ShapeObject>(kShapeClassId);
        fillRect(m_bands, 0xFF0000, 1, 0, 0, 10, 40);
        fillRect(m_bands, 0x00FF00, 1, 10, 0, 10, 40);
        fillRect(m_bands, 0x0000FF, 1, 20, 0, 20, 40);
        runOk([&] {
            sprite->addChild(m_bands);
            sprite->set_x(10);
            sprite->set_y(10);
            holder->addChild(sprite);
        });
        return sprite;
    }
    void scroll(DisplayObject* object, double x, double y, double w, double h)
    {
        runOk([&] { object->set_scrollRect(rectangle(x, y, w, h)); });
    }
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    void expectPixels(const std::vector<Probe>& probes)
    {
        for (const Probe& p : probes)
            EXPECT_EQ(pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    }
    ShapeObject* m_bands = nullptr;
};

TEST_F(ScrollRectRender, TheSubtreeShowsScrolledInsideTheRectangle)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    struct Row {
        const char* name;
        double x, y, w, h;
        std::vector<Probe> probes;
    };
    // The sprite sits at (10, 10); its rectangle shows (x, y, w, h) of its
    // content at (10, 10) on the stage.
    const std::vector<Row> rows = {
        {"clipped at the origin",
         0, 0, 15, 8,
         {{10, 10, kRed}, {19, 17, kRed}, {20, 10, kGreen}, {24, 17, kGreen},
          {25, 10, kBackground}, {12, 18, kBackground}, {9, 12, kBackground}, {12, 9, kBackground}}},
        {"scrolled right into the green band",
         10, 0, 15, 8,
         {{10, 10, kGreen}, {19, 12, kGreen}, {20, 12, kBlue}, {24, 17, kBlue}, {25, 12, kBackground}}},
        {"scrolled down and right into the blue band",
         22, 30, 6, 20,
         {{10, 10, kBlue}, {15, 19, kBlue}, {16, 10, kBackground}, {12, 20, kBackground}, {12, 29, kBackground}}},
        {"scrolled left of the content",
         -5, 0, 10, 10,
         {{10, 12, kBackground}, {14, 12, kBackground}, {15, 12, kRed}, {19, 19, kRed}, {20, 12, kBackground}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* sprite = bandedSprite(holder);
        scroll(sprite, row.x, row.y, row.w, row.h);
        list->invalidateAll();
        drawScreen();
        expectPixels(row.probes);
        // A scroll rectangle alone clips the subtree drawn directly: no
        // canvas is made for it.
        const coreplayer::Surface* s = sprite->node()->ext().cachedSurface;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->bitmap, nullptr);
        EXPECT_EQ(s->drawCount, 0u);
        runOk([&] { holder->removeChild(sprite); });
    }
    EXPECT_EQ(displayContext()->canvasesMade, 0);
}

TEST_F(ScrollRectRender, ScrollingAndClearingRepaintWhatChanged)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* sprite = bandedSprite(holder);
    scroll(sprite, 0, 0, 15, 8);
    list->invalidateAll();
    drawScreen();
    ASSERT_EQ(pixel(10, 10), kRed);
    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<Probe> probes;
    };
    const std::vector<Step> steps = {
        {"scrolled by ten pixels", [&] { scroll(sprite, 10, 0, 15, 8); },
         {{10, 10, kGreen}, {20, 10, kBlue}, {25, 10, kBackground}}},
        {"the rectangle narrowed", [&] { scroll(sprite, 10, 0, 5, 8); },
         {{10, 10, kGreen}, {14, 17, kGreen}, {15, 10, kBackground}, {22, 12, kBackground}}},
        {"the sprite moved", [&] { runOk([&] { sprite->set_x(30); }); },
         {{30, 10, kGreen}, {34, 17, kGreen}, {10, 10, kBackground}, {35, 10, kBackground}}},
        {"the rectangle cleared", [&] { runOk([&] { sprite->set_scrollRect(nullptr); }); },
         {{30, 10, kRed}, {40, 10, kGreen}, {50, 40, kBlue}, {35, 30, kRed}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Only what the change marked is painted again.
        drawScreen();
        expectPixels(step.probes);
    }
}

TEST_F(ScrollRectRender, ARotatedRectangleClipsAlongItsSides)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* sprite = bandedSprite(holder);
    // A quarter turn: the sprite's x axis points down the stage.
    runOk([&] {
        sprite->set_x(40);
        sprite->set_rotation(90);
    });
    scroll(sprite, 0, 0, 15, 8);
    list->invalidateAll();
    drawScreen();
    // Sprite point (sx, sy) lands at stage (40 - sy, 10 + sx).
    expectPixels({{38, 12, kRed}, {33, 19, kRed}, {38, 21, kGreen}, {33, 24, kGreen},
                  {38, 26, kBackground}, {31, 15, kBackground}, {41, 15, kBackground}});
}

TEST_F(ScrollRectRender, BoundsAndPointsFollowWhatIsShown)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* sprite = bandedSprite(holder);
    scroll(sprite, 10, 5, 15, 8);
    struct Row {
        const char* name;
        DisplayObject* object;
        DisplayObject* space;
        double x, y, w, h;
    };
    const Row rows[] = {
        {"the sprite in its parent: the rectangle", sprite, holder, 10, 10, 15, 8},
        {"the sprite in its own space", sprite, sprite, 0, 0, 15, 8},
        {"the content on the stage: scrolled", m_bands, holder, 0, 5, 40, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RectangleObject* r = nullptr;
        runOk([&] { r = row.object->getBounds(row.space); });
        ASSERT_NE(r, nullptr);
        EXPECT_DOUBLE_EQ(r->slots.x, row.x);
        EXPECT_DOUBLE_EQ(r->slots.y, row.y);
        EXPECT_DOUBLE_EQ(r->slots.width, row.w);
        EXPECT_DOUBLE_EQ(r->slots.height, row.h);
    }
    double width = 0;
    runOk([&] { width = sprite->get_width(); });
    EXPECT_DOUBLE_EQ(width, 15);
    // The content point (12, 6) shows at stage (12, 11).
    PointObject* shown = nullptr;
    runOk([&] { shown = m_bands->localToGlobal(point(12, 6)); });
    ASSERT_NE(shown, nullptr);
    EXPECT_DOUBLE_EQ(shown->slots.x, 12);
    EXPECT_DOUBLE_EQ(shown->slots.y, 11);
}

TEST_F(ScrollRectRender, HitsOnlyInsideTheRectangleAtTheScrolledPlace)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* sprite = bandedSprite(holder);
    // Content x 30..45 shows at stage x 10..25: the bands end at 40.
    scroll(sprite, 30, 0, 15, 8);
    list->invalidateAll();
    drawScreen();
    ASSERT_EQ(pixel(19, 12), kBlue);
    ASSERT_EQ(pixel(20, 12), kBackground);
    SObject* root = stageRoot();
    DrawTransform stage{};
    stage.matrix = list->stageMatrix;
    struct Row {
        const char* name;
        int32_t x, y;  // stage pixels
        bool hit;
    };
    const Row rows[] = {
        {"inside, on the blue band", 12, 12, true},
        {"inside, at the content's last column and the last row", 19, 17, true},
        {"inside, past the content's end", 21, 12, false},
        {"inside, where the unscrolled content would be", 23, 12, false},
        {"just below the rectangle", 12, 18, false},
        {"right of the rectangle, over drawn content", 30, 12, false},
        {"below the rectangle, over drawn content", 12, 30, false},
        {"left of the rectangle", 8, 12, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SPOINT twips{row.x * 20, row.y * 20};
        SPOINT point;
        matrixTransformPoint(&list->stageMatrix, &twips, &point);
        SObject* found = nullptr;
        root->hitTestCollect(&found, stage, point, nullptr, false, false, nullptr);
        EXPECT_EQ(found == m_bands->node(), row.hit);
    }
}

// A script mask with a scroll rectangle masks with what the rectangle shows:
// its drawing placed scrolled and clipped to the rectangle.
TEST_F(ScrollRectRender, AMaskMasksWithWhatItsRectangleShows)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    struct Row {
        const char* name;
        bool scrolled;  // else no scroll rectangle
        std::vector<Probe> probes;
    };
    // The content covers the stage; the mask sprite at (10, 10) draws a 20
    // by 40 pixel rectangle at its origin. Its rectangle (10, 0, 20, 20)
    // shows the mask's x 10..30: the drawing's x 10..20, at stage x 10..20,
    // y 10..30.
    const std::vector<Row> rows = {
        {"scrolled and clipped", true,
         {{10, 10, kGreen}, {19, 29, kGreen}, {20, 15, kBackground}, {25, 15, kBackground}, {5, 15, kBackground},
          {15, 30, kBackground}, {15, 45, kBackground}, {15, 9, kBackground}}},
        {"without a rectangle", false,
         {{10, 10, kGreen}, {29, 49, kGreen}, {30, 15, kBackground}, {5, 15, kBackground}, {15, 50, kBackground}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShapeObject* content = construct<ShapeObject>(kShapeClassId);
        fillRect(content, 0x00FF00, 1, 0, 0, 60, 60);
        SpriteObject* mask = construct<SpriteObject>(DisplayObject::kSpriteClassId);
        ShapeObject* maskDrawing = construct<ShapeObject>(kShapeClassId);
        fillRect(maskDrawing, 0x000000, 1, 0, 0, 20, 40);
        runOk([&] {
            mask->addChild(maskDrawing);
            mask->set_x(10);
            mask->set_y(10);
            holder->addChild(content);
            holder->addChild(mask);
            content->set_mask(mask);
        });
        if (row.scrolled)
            scroll(mask, 10, 0, 20, 20);
        list->invalidateAll();
        drawScreen();
        expectPixels(row.probes);
        runOk([&] {
            content->set_mask(nullptr);
            holder->removeChild(mask);
            holder->removeChild(content);
        });
    }
}

// A mask of either kind with a scroll rectangle, drawn and hit tested: a
// script mask (a sprite holding the drawing) and a timeline-style clip layer
// that is the drawing itself. Each masks, and admits points, only where its
// rectangle shows its drawing, placed scrolled.
TEST_F(ScrollRectRender, AClipLayerOrMaskDrawsAndHitsOnlyWhatItsRectangleShows)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SObject* root = stageRoot();
    DrawTransform stage{};
    stage.matrix = list->stageMatrix;
    auto hits = [&](DisplayObject* target, int32_t x, int32_t y) {
        SPOINT twips{x * 20, y * 20};
        SPOINT point;
        matrixTransformPoint(&list->stageMatrix, &twips, &point);
        // Every node hit, the mask included: the content must be among them.
        SObject* found = nullptr;
        std::vector<SObject*> collected;
        root->hitTestCollect(&found, stage, point, nullptr, false, false, &collected);
        return std::find(collected.begin(), collected.end(), target->node()) != collected.end();
    };
    struct Hit {
        int32_t x, y;
        bool hit;
    };
    // The mask's drawing, 20 by 40 pixels at its origin, is at (10, 10); its
    // rectangle (10, 0, 20, 20) shows the drawing's x 10..20 at stage x
    // 10..20, y 10..30. The content covers the stage.
    const std::vector<Probe> probes = {{10, 10, kGreen},      {19, 29, kGreen},      {20, 15, kBackground},
                                       {25, 15, kBackground}, {5, 15, kBackground},  {15, 30, kBackground},
                                       {15, 45, kBackground}, {15, 9, kBackground}};
    const std::vector<Hit> points = {{12, 12, true},  {19, 29, true},  {25, 15, false},
                                     {15, 35, false}, {15, 5, false},  {40, 40, false}};
    for (const bool clipLayer : {false, true}) {
        SCOPED_TRACE(clipLayer ? "a clip layer that is one shape" : "a script mask sprite");
        ShapeObject* content = construct<ShapeObject>(kShapeClassId);
        fillRect(content, 0x00FF00, 1, 0, 0, 60, 60);
        ShapeObject* drawing = construct<ShapeObject>(kShapeClassId);
        fillRect(drawing, 0x000000, 1, 0, 0, 20, 40);
        DisplayObject* mask = drawing;
        if (clipLayer) {
            runOk([&] {
                drawing->set_x(10);
                drawing->set_y(10);
                holder->addChild(drawing);
                holder->addChild(content);
            });
            // Timeline depths: the clip layer at 1 masks the content at 2.
            drawing->node()->depth = 1;
            content->node()->depth = 2;
            drawing->node()->setClipDepth(2);
        } else {
            SpriteObject* sprite = construct<SpriteObject>(DisplayObject::kSpriteClassId);
            mask = sprite;
            runOk([&] {
                sprite->addChild(drawing);
                sprite->set_x(10);
                sprite->set_y(10);
                holder->addChild(content);
                holder->addChild(sprite);
                content->set_mask(sprite);
            });
        }
        scroll(mask, 10, 0, 20, 20);
        list->invalidateAll();
        drawScreen();
        expectPixels(probes);
        for (const Hit& h : points)
            EXPECT_EQ(hits(content, h.x, h.y), h.hit) << "at (" << h.x << ", " << h.y << ")";
        runOk([&] {
            if (!clipLayer)
                content->set_mask(nullptr);
            holder->removeChild(mask);
            holder->removeChild(content);
        });
        if (clipLayer)
            drawing->node()->setClipDepth(0);
    }
}

}  // namespace scroll_rect_render_test
}  // namespace tolvane
