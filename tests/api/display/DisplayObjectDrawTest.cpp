// BitmapData.draw of a display object, drawn by the real software renderer:
// the bitmap gets what the stage shows of the subtree at the same placement
// (plain, cached, filtered, with a blend mode inside), the node's own
// placement, alpha, visibility and parent are left out, only the clip's
// pixels change and only they are marked, the stage's cached image of the
// subtree survives the draw, and a child the caller may not read raises
// SecurityError naming both URLs and changes nothing.
#include "api/display/BitmapDataObject.h"
#include "api/filters/FilterObjects.h"
#include "api/geom/GeometryClasses.h"
#include "player/display/node/SObjectExtension.h"
#include "tests/api/display/ScriptDrawingFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace display_object_draw_test {

using script_drawing::kBackground;
using script_drawing::kOpaque;
using script_drawing::kShapeClassId;
using script_drawing::kStageSide;

// Records every marked rectangle.
struct RecordingChanges final : BitmapChangeListener {
    void bitmapChanged(BitmapDataObject*, const SRECT& rect) override { marked.push_back(rect); }
    std::vector<SRECT> marked;
};

// An opaque colour at half alpha over another.
uint32_t halfOver(uint32_t top, uint32_t under)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((top >> shift) & 0xFF) + ((under >> shift) & 0xFF)) / 2) << shift;
    return out;
}

class DisplayObjectDraw : public script_drawing::ScriptDrawingFixture {
protected:
    SpriteObject* sprite() { return construct<SpriteObject>(DisplayObject::kSpriteClassId); }
    ShapeObject* shape() { return construct<ShapeObject>(kShapeClassId); }
    BitmapDataObject* bitmapData(int32_t w, int32_t h, bool transparent, uint32_t fill)
    {
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
        BitmapDataObject* made = nullptr;
        runOk([&] {
            made = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
            made->ctor(w, h, transparent, fill);
        });
        return keep(made);
    }
    MatrixObject* matrix(double a, double b, double c, double d, double tx, double ty)
    {
        return static_cast<MatrixObject*>(keep(
            toplevel->newMatrix(a, b, c, d, static_cast<int32_t>(tx * 20), static_cast<int32_t>(ty * 20))));
    }
    Atom blur(double amount) { return filter(kBlurFilterClassId, {{"blurX", amount}, {"blurY", amount}}); }
    std::vector<uint32_t> pixelsOf(BitmapDataObject* b)
    {
        std::vector<uint32_t> pixels;
        runOk([&] {
            for (int32_t y = 0; y < kStageSide; ++y)
                for (int32_t x = 0; x < kStageSide; ++x)
                    pixels.push_back(b->getPixel32(x, y));
        });
        return pixels;
    }
    Thrown drawInto(BitmapDataObject* b, DisplayObject* source, MatrixObject* m, RectangleObject* clip = nullptr,
                    PlayerCodeContext* context = nullptr)
    {
        return run([&] { b->draw(source, m, nullptr, nullptr, clip, false); }, context);
    }
    // A sprite of two overlapping rectangles, the upper one half transparent.
    SpriteObject* twoRectangles()
    {
        SpriteObject* object = sprite();
        fillRect(object, 0xCC3300, 1, 2, 3, 30, 20);
        ShapeObject* child = shape();
        fillRect(child, 0x0080FF, 0.5, 15, 10, 25, 30);
        runOk([&] { object->addChild(child); });
        return object;
    }
};

// Each scene is drawn on the stage at (x, y) under an unmoved holder, and
// into an opaque bitmap of the stage's background with the translation
// (x, y): the two agree pixel for pixel.
TEST_F(DisplayObjectDraw, TheBitmapGetsWhatTheStageShowsAtTheSamePlacement)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    struct Row {
        const char* name;
        std::function<void(SpriteObject*)> prepare;
        int tolerance;
    };
    const Row rows[] = {
        {"plain", [](SpriteObject*) {}, 0},
        {"cached", [&](SpriteObject* s) { runOk([&] { s->set_cacheAsBitmap(true); }); }, 1},
        {"blurred", [&](SpriteObject* s) { setFilters(s, {blur(4)}); }, 1},
        {"a multiplying child",
         [&](SpriteObject* s) {
             runOk([&] {
                 auto* child = static_cast<DisplayObject*>(s->getChildAt(0));
                 child->set_blendMode(core->internConstantCString("multiply"));
             });
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* object = twoRectangles();
        row.prepare(object);
        runOk([&] {
            object->set_x(7.5);
            object->set_y(4);
            holder->addChild(object);
        });
        redrawAll();
        const std::vector<uint32_t> stage = screen();
        BitmapDataObject* b = bitmapData(kStageSide, kStageSide, false, kBackground);
        const Thrown thrown = drawInto(b, object, matrix(1, 0, 0, 1, 7.5, 4));
        EXPECT_FALSE(thrown.raised) << thrown.message;
        const std::vector<uint32_t> drawn = pixelsOf(b);
        int coloured = 0;
        for (uint32_t p : stage)
            coloured += p != kBackground ? 1 : 0;
        EXPECT_EQ(pixelsDiffering(drawn, stage, row.tolerance), 0);
        EXPECT_GT(coloured, 600) << "the scene shows";
        runOk([&] { holder->removeChild(object); });
    }
}

// The draw's blend mode composites the subtree onto the bitmap's pixels as
// the node blending onto the same colour on the stage shows (the node's own
// blend mode is left out: normal during the draw).
TEST_F(DisplayObjectDraw, TheBlendModeArgumentBlendsWithTheBitmapsPixels)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    constexpr uint32_t kUnder = 0x40A0C0;
    SpriteObject* under = sprite();
    fillRect(under, kUnder, 1, 0, 0, kStageSide, kStageSide);
    runOk([&] { holder->addChild(under); });
    for (const char* mode : {"normal", "multiply", "screen", "difference", "subtract"}) {
        SCOPED_TRACE(mode);
        SpriteObject* object = twoRectangles();
        String* name = core->internConstantCString(mode);
        runOk([&] {
            object->set_x(7);
            object->set_y(4);
            object->set_blendMode(name);
            holder->addChild(object);
        });
        redrawAll();
        const std::vector<uint32_t> stage = screen();
        runOk([&] { object->set_blendMode(core->internConstantCString("normal")); });
        BitmapDataObject* b = bitmapData(kStageSide, kStageSide, false, 0xFF000000u | kUnder);
        const Thrown thrown = run([&] { b->draw(object, matrix(1, 0, 0, 1, 7, 4), nullptr, name, nullptr, false); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(pixelsDiffering(pixelsOf(b), stage, 1), 0);
        int blended = 0;
        for (uint32_t p : stage)
            blended += p != (0xFF000000u | kUnder) ? 1 : 0;
        EXPECT_GT(blended, 600) << "the scene shows";
        runOk([&] { holder->removeChild(object); });
    }
}

// A red 10 x 10 square drawn at (20, 20) of a transparent bitmap: full red
// inside, nothing outside, whatever the node's own placement, alpha,
// visibility and parent are; all of them stay as they were.
TEST_F(DisplayObjectDraw, TheNodesPlacementAlphaVisibilityAndParentAreLeftOut)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    struct Row {
        const char* name;
        std::function<void(DisplayObject* node, DisplayObject* parent)> place;
    };
    const Row rows[] = {
        {"alone, unparented", [](DisplayObject*, DisplayObject*) {}},
        {"under a rotated parent", [](DisplayObject*, DisplayObject* p) { p->set_rotation(45); }},
        {"at half alpha", [](DisplayObject* n, DisplayObject*) { n->set_alpha(0.5); }},
        {"invisible", [](DisplayObject* n, DisplayObject*) { n->set_visible(false); }},
        {"moved, scaled and turned",
         [](DisplayObject* n, DisplayObject*) {
             n->set_x(40);
             n->set_scaleX(3);
             n->set_rotation(30);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* parent = sprite();
        ShapeObject* square = shape();
        fillRect(square, 0xFF0000, 1, 0, 0, 10, 10);
        runOk([&] {
            parent->addChild(square);
            if (row.name != std::string("alone, unparented"))
                holder->addChild(parent);
            row.place(square, parent);
        });
        redrawAll();
        const MATRIX before = square->node()->matrix;
        const uint32_t flagsBefore = square->node()->flags & SObject::Visible;
        BitmapDataObject* b = bitmapData(kStageSide, kStageSide, true, 0);
        const Thrown thrown = drawInto(b, square, matrix(1, 0, 0, 1, 20, 20));
        EXPECT_FALSE(thrown.raised) << thrown.message;
        runOk([&] {
            EXPECT_EQ(b->getPixel32(25, 25), 0xFFFF0000u);
            EXPECT_EQ(b->getPixel32(20, 20), 0xFFFF0000u);
            EXPECT_EQ(b->getPixel32(29, 29), 0xFFFF0000u);
            EXPECT_EQ(b->getPixel32(30, 25), 0u);
            EXPECT_EQ(b->getPixel32(19, 25), 0u);
            EXPECT_EQ(b->getPixel32(5, 5), 0u);
        });
        EXPECT_EQ(square->node()->parent, parent->node());
        EXPECT_EQ(std::memcmp(&square->node()->matrix, &before, sizeof before), 0);
        EXPECT_EQ(square->node()->flags & SObject::Visible, flagsBefore);
        runOk([&] {
            if (row.name == std::string("at half alpha")) {
                EXPECT_DOUBLE_EQ(square->get_alpha(), 0.5);
            }
            if (parent->get_parent())
                holder->removeChild(parent);
        });
    }
}

// A 40 x 40 square drawn with a clip of 10 x 6 at (12, 15): only the clip's
// pixels change (the rest keeps the fill) and only the clip is marked.
TEST_F(DisplayObjectDraw, OnlyTheClipChangesAndOnlyItIsMarked)
{
    startDrawing();
    SpriteObject* object = sprite();
    fillRect(object, 0x00FF00, 1, 0, 0, 40, 40);
    BitmapDataObject* b = bitmapData(kStageSide, kStageSide, true, 0x80402010u);
    const std::vector<uint32_t> before = pixelsOf(b);
    RecordingChanges changes;
    BitmapDataObject::setChangeListener(&changes);
    const Thrown thrown = drawInto(b, object, matrix(1, 0, 0, 1, 5, 5), rectangle(12, 15, 10, 6));
    BitmapDataObject::setChangeListener(nullptr);
    EXPECT_FALSE(thrown.raised) << thrown.message;
    const std::vector<uint32_t> after = pixelsOf(b);
    int changedInside = 0;
    int changedOutside = 0;
    for (int32_t y = 0; y < kStageSide; ++y) {
        for (int32_t x = 0; x < kStageSide; ++x) {
            const size_t i = static_cast<size_t>(y * kStageSide + x);
            const bool inside = x >= 12 && x < 22 && y >= 15 && y < 21;
            if (after[i] != before[i])
                (inside ? changedInside : changedOutside) += 1;
        }
    }
    EXPECT_EQ(changedInside, 60);
    EXPECT_EQ(changedOutside, 0);
    const std::vector<SRECT> expected{{12, 22, 15, 21}};
    EXPECT_EQ(changes.marked, expected);
}

// A cached sprite on the stage drawn into a bitmap at twice its size: the
// bitmap shows it doubled, and the stage keeps its image (the same canvas,
// the same pixels when drawn again).
TEST_F(DisplayObjectDraw, TheStagesCachedImageSurvivesADrawAtAnotherScale)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = twoRectangles();
    runOk([&] {
        object->set_cacheAsBitmap(true);
        object->set_x(3);
        holder->addChild(object);
    });
    redrawAll();
    coreplayer::Surface* surface = object->node()->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->bitmap, nullptr);
    Canvas* image = surface->bitmap;
    const SPOINT origin = surface->origin;
    const std::vector<uint32_t> stage = screen();

    BitmapDataObject* b = bitmapData(kStageSide, kStageSide, true, 0);
    const Thrown thrown = drawInto(b, object, matrix(2, 0, 0, 2, 0, 0));
    EXPECT_FALSE(thrown.raised) << thrown.message;
    runOk([&] {
        // The red rectangle (2..32, 3..23) doubled, the blue child over it.
        EXPECT_EQ(b->getPixel32(6, 8), 0xFFCC3300u);
        EXPECT_EQ(b->getPixel32(28, 44), 0xFFCC3300u);
        EXPECT_TRUE(channelsWithin(b->getPixel32(63, 30), halfOver(0x0080FF, 0xCC3300), 1)) << "the child over red, doubled";
        EXPECT_EQ(b->getPixel32(2, 2), 0u);
    });
    EXPECT_EQ(surface->bitmap, image);
    EXPECT_EQ(surface->origin.x, origin.x);
    EXPECT_EQ(surface->origin.y, origin.y);
    drawScreen();
    redrawAll();
    EXPECT_EQ(screen(), stage);
}

// A child whose content the caller may not read: SecurityError 2193 naming
// the operation and both URLs, and not one pixel changed.
TEST_F(DisplayObjectDraw, AChildOfAnotherDomainRaisesSecurityErrorAndChangesNothing)
{
    startDrawing();
    // Contexts at two URLs, held for the test.
    struct Held {
        SecurityContext* caller;
        SecurityContext* foreign;
    } held{};
    Krgc::GCRoot root(gc, &held, sizeof held);
    auto contextAt = [&](const char* url, int32_t decision) {
        UrlResolution where;
        where.set(url, nullptr, false);
        auto* made = new (gc) SecurityContext(nullptr, nullptr, where, 10, true, false, nullptr, nullptr);
        made->setForcedDecision(decision);
        return made;
    };
    held.caller = contextAt("http://first.example/main.swf", SecurityContext::kForceAllow);
    held.foreign = contextAt("http://second.example/child.swf", 2);
    SecurityContext* caller = held.caller;
    SecurityContext* foreign = held.foreign;
    ASSERT_STRNE(caller->urlText(), "");
    SpriteObject* object = sprite();
    fillRect(object, 0x00FF00, 1, 0, 0, 20, 20);
    ShapeObject* child = shape();
    fillRect(child, 0xFF0000, 1, 5, 5, 5, 5);
    runOk([&] { object->addChild(child); });
    child->setSecurityContext(foreign);
    BitmapDataObject* b = bitmapData(kStageSide, kStageSide, true, 0x11223344u);
    const std::vector<uint32_t> before = pixelsOf(b);
    const Thrown thrown = drawInto(b, object, nullptr, nullptr, codeContextFor(caller));
    EXPECT_EQ(thrown.className, "SecurityError");
    EXPECT_EQ(thrown.id, 2193);
    EXPECT_NE(thrown.message.find("BitmapData.draw"), std::string::npos) << thrown.message;
    EXPECT_NE(thrown.message.find(caller->urlText()), std::string::npos) << thrown.message;
    EXPECT_NE(thrown.message.find(foreign->urlText()), std::string::npos) << thrown.message;
    EXPECT_EQ(pixelsOf(b), before);
    // Readable once the child's domain allows it.
    foreign->setForcedDecision(SecurityContext::kForceAllow);
    EXPECT_FALSE(drawInto(b, object, nullptr, nullptr, codeContextFor(caller)).raised);
    runOk([&] { EXPECT_EQ(b->getPixel32(7, 7), 0xFFFF0000u); });
}

}  // namespace display_object_draw_test
}  // namespace tolvane
