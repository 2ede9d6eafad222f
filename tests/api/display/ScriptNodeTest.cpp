// Display objects that script makes with new: each gets a display node of
// its own as it is constructed (a Shape of its running movie's shape
// character 65528, a Sprite of the placeholder sprite, a SimpleButton of the
// placeholder button), without a parent; a container adopts the node when
// the object is added, the display list draws it from then on, and removing
// it takes it off the screen. The node's bounds come from what script drew
// into it (edges, and strokes by their width and joints).
#include "api/display/GraphicsObject.h"
#include "api/display/ShapeObject.h"
#include "api/display/SimpleButtonObject.h"
#include "api/display/SpriteObject.h"
#include "tests/api/display/ScriptDrawingFixture.h"

#include "player/core/CorePlayer.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tolvane {
namespace script_node_test {

using script_drawing::kBackground;
using script_drawing::kOpaque;
using script_drawing::kShapeClassId;
using script_drawing::kStageSide;

SRECT twipsRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    return SRECT{xmin, xmax, ymin, ymax};
}

std::string describe(const SRECT& r)
{
    return "(" + std::to_string(r.xmin) + ".." + std::to_string(r.xmax) + ", " + std::to_string(r.ymin) + ".." +
           std::to_string(r.ymax) + ")";
}

using ScriptNodes = script_drawing::ScriptDrawingFixture;

TEST_F(ScriptNodes, ObjectsMadeByScriptGetANodeWithoutAParent)
{
    struct Row {
        const char* name;
        int32_t classId;
        int32_t kind;
        uint16_t characterId;
    };
    const Row rows[] = {
        {"Shape", kShapeClassId, SCharacter::kShape, SCharacter::kIdScriptShape},
        {"Sprite", DisplayObject::kSpriteClassId, SCharacter::kSprite, CorePlayer::kPlaceholderCharacterId},
        {"MovieClip", DisplayObject::kMovieClipClassId, SCharacter::kSprite, CorePlayer::kPlaceholderCharacterId},
        {"SimpleButton", DisplayObject::kSimpleButtonClassId, SCharacter::kButton,
         SimpleButtonObject::kPlaceholderButtonId},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DisplayObject* made = construct<DisplayObject>(row.classId);
        ASSERT_NE(made, nullptr);
        SObject* node = made->node();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getScriptObject(), made);
        EXPECT_EQ(node->parent.value(), nullptr);
        EXPECT_EQ(node->getSurfaceDisplayList(), nullptr) << "no display list before a container adopts it";
        EXPECT_EQ(node->kind, row.kind);
        ASSERT_NE(node->character, nullptr);
        EXPECT_EQ(node->character->m_id, row.characterId);
        EXPECT_EQ(node->character->m_player, movie());
        EXPECT_EQ(core->nodeUnderConstruction(), nullptr);
    }
}

TEST_F(ScriptNodes, ShapesOfOneMovieShareItsEmptyShapeCharacter)
{
    auto* first = construct<ShapeObject>(kShapeClassId);
    auto* second = construct<ShapeObject>(kShapeClassId);
    ASSERT_NE(first->node(), nullptr);
    ASSERT_NE(second->node(), nullptr);
    EXPECT_NE(first->node(), second->node());
    SCharacter* shared = CharacterDictionary::find(movie(), SCharacter::kIdScriptShape);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(first->node()->character, shared);
    EXPECT_EQ(second->node()->character, shared);
    EXPECT_EQ(shared->m_type, static_cast<uint32_t>(SCharacter::kShape));
    EXPECT_EQ(shared->m_data, player->emptyShapeData());
    EXPECT_EQ(shared->m_dataLength, CorePlayer::kEmptyShapeDataLength);
    const auto* bytes = static_cast<const uint8_t*>(shared->m_data);
    for (int32_t i = 0; i < CorePlayer::kEmptyShapeDataLength; ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;

    // A character the movie defines under that id is used as it stands.
    auto* other = new (gc) ScriptPlayer(player.get());
    Krgc::GCRoot otherRoot(gc, &other, sizeof other);
    ScriptThread::attachToPlayer(other, player.get());
    other->m_version = 10;
    SCharacter* own = other->createCharacter(SCharacter::kIdScriptShape);
    ASSERT_NE(own, nullptr);
    own->m_type = SCharacter::kShape;
    static const uint8_t kOwnData[4] = {1, 2, 3, 4};
    own->m_data = kOwnData;
    own->m_dataLength = sizeof kOwnData;
    PlayerCodeContext* otherCode = codeContextOf(other);
    ShapeObject* third = nullptr;
    ClassClosure* cls = toplevel->resolveClassById(kShapeClassId);
    ASSERT_FALSE(run(
                     [&] {
                         Atom argv[] = {cls->toAtom()};
                         third = keep(dynamic_cast<ShapeObject*>(atomToObject(cls->construct(0, argv))));
                     },
                     otherCode)
                     .raised);
    ASSERT_NE(third->node(), nullptr);
    EXPECT_EQ(third->node()->character, own);
    EXPECT_EQ(own->m_data, kOwnData);
    EXPECT_EQ(own->m_dataLength, static_cast<int32_t>(sizeof kOwnData));

    // Code without a movie makes no character and leaves the shape
    // without a node.
    ShapeObject* loose = nullptr;
    ASSERT_FALSE(run([&] {
                     Atom argv[] = {cls->toAtom()};
                     loose = keep(dynamic_cast<ShapeObject*>(atomToObject(cls->construct(0, argv))));
                 }).raised);
    EXPECT_EQ(loose->node(), nullptr);
}

TEST_F(ScriptNodes, AddedObjectsAreDrawnAndRemovedOnesAreNot)
{
    startDrawing();
    ContainerObject* holder = container(stageRoot());
    struct Row {
        const char* name;
        int32_t classId;
        uint32_t colour;
        bool asButtonState;
    };
    const Row rows[] = {
        {"Shape", kShapeClassId, 0xFF0000, false},
        {"Sprite", DisplayObject::kSpriteClassId, 0x00FF00, false},
        {"SimpleButton", DisplayObject::kSimpleButtonClassId, 0x0000FF, true},
    };
    // Each row owns a 10 x 10 pixel square of its own, side by side.
    int32_t left = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DisplayObject* object = construct<DisplayObject>(row.classId);
        ASSERT_NE(object, nullptr);
        DisplayObject* drawn = object;
        if (row.asButtonState) {
            // The button shows a drawn Shape as its up state.
            drawn = construct<ShapeObject>(kShapeClassId);
            runOk([&] { static_cast<SimpleButtonObject*>(object)->set_upState(drawn); });
        }
        runOk([&] {
            GraphicsObject* g = graphicsOf(drawn);
            g->beginFill(row.colour, 1);
            g->drawRect(left, 2, 10, 10);
            g->endFill();
        });
        drawScreen();
        EXPECT_EQ(pixel(left + 5, 7), kBackground) << "not on the display list yet";

        runOk([&] { holder->addChild(object); });
        EXPECT_EQ(object->node()->parent.value(), holder->node());
        EXPECT_EQ(object->node()->getSurfaceDisplayList(), list);
        drawScreen();
        EXPECT_EQ(pixel(left + 5, 7), kOpaque | row.colour);
        EXPECT_EQ(pixel(left, 2), kOpaque | row.colour) << "the square's first pixel";
        EXPECT_EQ(pixel(left + 9, 11), kOpaque | row.colour) << "the square's last pixel";
        EXPECT_EQ(pixel(left + 10, 7), kBackground);
        EXPECT_EQ(pixel(left + 5, 12), kBackground);

        runOk([&] { holder->removeChild(object); });
        EXPECT_EQ(object->node()->parent.value(), nullptr);
        drawScreen();
        EXPECT_EQ(pixel(left + 5, 7), kBackground) << "removed, the square is gone from the screen";
        left += 14;
    }
}

TEST_F(ScriptNodes, DrawingsAsLargeAsTheStageOrLargerFillWhatTheyCover)
{
    startDrawing();
    ContainerObject* holder = container(stageRoot());
    // The fixture links the holder by hand: it takes the render record a
    // placement hands a child, so that its subtree belongs to the list.
    holder->node()->setRenderRecord(stageRoot()->renderRecord);
    struct Row {
        const char* name;
        double x, y, width, height;  // pixels
    };
    const Row rows[] = {
        {"the stage exactly", 0, 0, kStageSide, kStageSide},
        {"beyond every side", -40, -40, kStageSide + 80, kStageSide + 80},
        {"the right half and beyond", kStageSide / 2, -10, kStageSide, kStageSide + 20},
        {"one row", 0, 7, kStageSide, 1},
        {"the stage's width, a row short", 0, 0, kStageSide, kStageSide - 1},
        {"the stage's height, a column short", 0, 0, kStageSide - 1, kStageSide},
        {"from the left edge", 0, 0, kStageSide / 2, kStageSide},
        {"to the right edge", kStageSide / 2, 0, kStageSide / 2, kStageSide},
        {"to the bottom edge", 0, kStageSide / 2, kStageSide / 2, kStageSide / 2},
    };
    constexpr uint32_t kFill = 0x3366CC;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* shape = construct<ShapeObject>(kShapeClassId);
        ASSERT_NE(shape, nullptr);
        runOk([&] {
            GraphicsObject* g = shape->get_graphics();
            g->beginFill(kFill, 1);
            g->drawRect(row.x, row.y, row.width, row.height);
            g->endFill();
            holder->addChild(shape);
        });
        drawScreen();
        int wrong = 0;
        for (int32_t y = 0; y < kStageSide; ++y) {
            for (int32_t x = 0; x < kStageSide; ++x) {
                const bool inside = x >= row.x && x < row.x + row.width && y >= row.y && y < row.y + row.height;
                const uint32_t want = inside ? kOpaque | kFill : kBackground;
                if (pixel(x, y) != want && wrong++ < 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << pixel(x, y) << " wants "
                                  << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        runOk([&] { holder->removeChild(shape); });
        drawScreen();
        EXPECT_EQ(pixel(kStageSide / 2 + 1, 7), kBackground);
    }
}

TEST_F(ScriptNodes, BoundsComeFromTheDrawingWithItsStrokes)
{
    // A 30 x 20 pixel rectangle at (10, 10): edges (200..800, 200..600)
    // twips. A stroke of width w twips reaches (w + 1) / 2 beyond them with
    // round joints.
    const SRECT edges = twipsRect(200, 800, 200, 600);
    struct Row {
        const char* name;
        int32_t classId;
        double lineWidth;  // pixels; below 0: no line style
        int32_t reach;     // twips beyond the edges
    };
    const Row rows[] = {
        {"fill only", kShapeClassId, -1, 0},
        {"hairline", kShapeClassId, 0, 0},
        {"4 pixels", kShapeClassId, 4, 40},
        {"5 pixels", kShapeClassId, 5, 50},
        {"beyond 255 pixels", kShapeClassId, 300, 2550},
        {"4 pixels on a sprite", DisplayObject::kSpriteClassId, 4, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DisplayObject* object = construct<DisplayObject>(row.classId);
        ASSERT_NE(object, nullptr);
        runOk([&] {
            GraphicsObject* g = graphicsOf(object);
            if (row.lineWidth >= 0)
                g->lineStyle(row.lineWidth, 0, 1, false, nullptr, nullptr, nullptr, 3);
            g->beginFill(0xFF00FF, 1);
            g->drawRect(10, 10, 30, 20);
            g->endFill();
        });
        SObject* node = object->node();
        SRECT own;
        node->calcCharacterBounds(false, &own);
        EXPECT_EQ(own, edges) << describe(own);
        const SRECT stroked = twipsRect(edges.xmin - row.reach, edges.xmax + row.reach, edges.ymin - row.reach,
                                        edges.ymax + row.reach);
        node->calcCharacterBounds(true, &own);
        EXPECT_EQ(own, stroked) << describe(own);

        // Placed 100 twips right: the parent-space bounds follow, strokes
        // included.
        matrixSet(&node->matrix, 1, 0, 0, 1, 100, 0);
        SRECT placed;
        node->getBounds(&placed, false, false);
        EXPECT_EQ(placed, twipsRect(stroked.xmin + 100, stroked.xmax + 100, stroked.ymin, stroked.ymax))
            << describe(placed);
        node->getBounds(&placed, false, true);
        EXPECT_EQ(placed, twipsRect(edges.xmin + 100, edges.xmax + 100, edges.ymin, edges.ymax)) << describe(placed);

        // The transformed bounds the display list culls by cover the stroke.
        SRECT device;
        node->calcTransformedBounds(node->matrix, &device);
        EXPECT_LE(device.xmin, placed.xmin - row.reach) << describe(device);
        EXPECT_GE(device.xmax, placed.xmax + row.reach) << describe(device);
        EXPECT_LE(device.ymin, placed.ymin - row.reach) << describe(device);
        EXPECT_GE(device.ymax, placed.ymax + row.reach) << describe(device);
    }
}

TEST_F(ScriptNodes, MiterJointsGiveTheExactStrokeBounds)
{
    // Miter joints with limit 3 let the recorder assume a reach of
    // w x (limit + 1) / 2; the corners of a rectangle are square, so the
    // stroke really reaches half its width: the node's bounds are the
    // exact ones.
    auto* shape = construct<ShapeObject>(kShapeClassId);
    ASSERT_NE(shape, nullptr);
    String* miter = core->internConstantCString("miter");
    runOk([&] {
        GraphicsObject* g = shape->get_graphics();
        g->lineStyle(4, 0, 1, false, nullptr, nullptr, miter, 3);
        g->beginFill(0xFF00FF, 1);
        g->drawRect(10, 10, 30, 20);
        g->endFill();
    });
    ShapeDrawer* drawer = shape->node()->ext().shapeDrawer;
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(drawer->exactBoundsStale());
    const int32_t assumed = 80 * (3 * 256 + 256) / 512;
    EXPECT_EQ(drawer->strokeBounds().xmin, 200 - assumed) << "the recorder's running estimate";
    SRECT own;
    shape->node()->calcCharacterBounds(true, &own);
    EXPECT_FALSE(drawer->exactBoundsStale());
    // Half the width beyond the edges, give or take the rasteriser's
    // rounding of one pixel.
    for (int32_t reach : {200 - own.xmin, own.xmax - 800, 200 - own.ymin, own.ymax - 600}) {
        EXPECT_GE(reach, 40) << describe(own);
        EXPECT_LE(reach, 40 + 20) << describe(own);
    }
}

TEST_F(ScriptNodes, ANodeWithoutDrawingHasTheCharactersEmptyBounds)
{
    auto* shape = construct<ShapeObject>(kShapeClassId);
    ASSERT_NE(shape, nullptr);
    SRECT own;
    shape->node()->calcCharacterBounds(true, &own);
    EXPECT_TRUE(rectIsEmpty(&own)) << describe(own);
    // A cleared drawing has nothing left to bound.
    runOk([&] {
        GraphicsObject* g = shape->get_graphics();
        g->beginFill(0xFF, 1);
        g->drawRect(0, 0, 5, 5);
        g->endFill();
        g->clear();
    });
    shape->node()->calcCharacterBounds(true, &own);
    EXPECT_TRUE(rectIsEmpty(&own)) << describe(own);
}

}  // namespace script_node_test
}  // namespace tolvane
