// What script drew on a node, through the core player: a duplicated clip's
// copy of the source's drawing is its own (changing or clearing either one
// leaves the other as it was, and each frees only its own records), the
// nine-slice grid is stored, cleared and ignored when degenerate, and a
// character's cached GPU shape list is freed once, leaving the render
// interface's cache without it. Under the asan preset a shared record shows
// as a double free and a lost one as a leak.
#include "tests/player/core/CoreTest.h"

#include "tests/player/core/ChildAtDepth.h"

#include "player/display/geometry/Scale9Record.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/GPUCache.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace node_drawing_lines_test {

// Each shape is placed at the depth equal to its id, but the fixture finds its nodes by depth
// only, so a changed depth has to stay in step with SetUp.
constexpr uint16_t kFirstShapeId = 1;
constexpr uint16_t kSecondShapeId = 2;
constexpr uint16_t kSourceDepth = 1;
constexpr uint16_t kTargetDepth = 2;

// Two square shapes placed at depths 1 and 2.
std::vector<uint8_t> twoShapesMovie()
{
    swftest::SwfMovieBuilder b;
    // A place tag names its character by id, so both shapes are defined before either is placed,
    // and the one shown frame holds both.
    b.version(9);
    b.add(swftest::squareShape(kFirstShapeId, 10, swftest::FillStyle::solid({255, 0, 0, 255})));
    b.add(swftest::squareShape(kSecondShapeId, 10, swftest::FillStyle::solid({0, 0, 255, 255})));
    b.add(swftest::placeObject(kFirstShapeId, kSourceDepth));
    b.add(swftest::placeObject(kSecondShapeId, kTargetDepth));
    b.add(swftest::showFrame()).add(swftest::end());
    return b.bytes();
}

// A drawing recorder made for the node and attached to it.
ShapeDrawer* drawOn(SObject* node)
{
    // The node gets a raw pointer, and the tests end this ownership through dropDrawing or by
    // letting copyNodeDrawing replace the recorder.
    auto* d = new ShapeDrawer(node);
    node->setDynamicShape(d);
    return d;
}

// The node's drawing taken off and freed (nothing without one).
void dropDrawing(SObject* node)
{
    // The pointer is read before detaching, which would otherwise lose it, and deleted afterwards,
    // so the node never points at a freed recorder. Without a drawing it is null, and deleting
    // null does nothing.
    ShapeDrawer* d = node->ext().shapeDrawer;
    node->setDynamicShape(nullptr);
    delete d;
}

void drawGradientSquare(ShapeDrawer* d)
{
    // The three arrays run in parallel and must hold as many entries as the count of 2 passed
    // below: red at alpha 100 and ratio 0, blue at alpha 50 and ratio 255.
    const uint32_t colours[2] = {0xFF0000, 0x0000FF};
    float alphas[2] = {100, 50};
    const int32_t ratios[2] = {0, 255};
    MATRIX box;
    matrixSet(&box, 1, 0, 0, 1, 0, 0);
    d->beginGradientFill(1, 2, colours, alphas, ratios, box, false, 0, false);
    d->moveTo(0, 0);
    d->lineTo(400, 0);
    d->lineTo(400, 400);
    d->lineTo(0, 400);
    d->endFill();
}

void drawStrokedLine(ShapeDrawer* d)
{
    // The curve starts at (-100, -100), bends towards the control point (0, 300) and leaves the
    // pen at (200, 100). It reaches about y = 167 at two thirds of its way, beyond both end
    // points, so they alone do not give its extent.
    d->lineStyle(2, 0x00FF00, 100, false, 0, 3 * 256);
    d->moveTo(-100, -100);
    d->curveTo(0, 300, 200, 100);
}

class NodeDrawingLinesTest : public CoreTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the movie is loaded into its player. A failed ASSERT
        // here makes gtest skip the test body, so the tests use source and target without checking
        // them again.
        CoreTest::SetUp();
        file = twoShapesMovie();
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
        ASSERT_NE(movie, nullptr);
        source = childAtDepth(movie->rootNode(), kSourceDepth);
        target = childAtDepth(movie->rootNode(), kTargetDepth);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
    }

    // Held as a member, so the movie's bytes last as long as the fixture. The two nodes belong to
    // the loaded movie and are not deleted by the tests.
    std::vector<uint8_t> file;
    SObject* source = nullptr;
    SObject* target = nullptr;
};

// A snapshot of what a recorder holds.
struct DrawingState {
    // Plain values with no pointer into the recorder, so a snapshot can still be compared after
    // its recorder was changed, cleared or freed.
    int32_t commands;
    SRECT edges;
    SRECT strokes;
    int32_t penX;
    int32_t penY;
};

DrawingState stateOf(const ShapeDrawer* d)
{
    // The values follow the order of the struct's fields; swapping the two pen coordinates would
    // still compile, as both are int32_t.
    return {d->commandCount(), d->edgeBounds(), d->strokeBounds(), d->penX(), d->penY()};
}

// Compares the number of commands, both boxes and the pen position, not the commands one by one.
// EXPECT rather than ASSERT reports every field that differs.
void expectSameState(const DrawingState& a, const DrawingState& b)
{
    EXPECT_EQ(a.commands, b.commands);
    EXPECT_TRUE(a.edges == b.edges);
    EXPECT_TRUE(a.strokes == b.strokes);
    EXPECT_EQ(a.penX, b.penX);
    EXPECT_EQ(a.penY, b.penY);
}

// Only the source is emptied between rows, so the second and third rows copy over the copy the row
// before left on the target.
TEST_F(NodeDrawingLinesTest, CopiedDrawingIsTheTargetsOwn)
{
    struct Row {
        const char* name;
        std::function<void(ShapeDrawer*)> draw;
        // What then happens to the source's drawing.
        std::function<void(SObject*)> change;
    };
    const std::vector<Row> rows = {
        {"gradient fill, source draws on", drawGradientSquare,
         [](SObject* n) { n->ext().shapeDrawer->lineTo(5000, 7000); }},
        {"stroke, source cleared", drawStrokedLine, [](SObject* n) { n->ext().shapeDrawer->clear(true); }},
        {"both, source's drawing freed",
         [](ShapeDrawer* d) {
             drawGradientSquare(d);
             drawStrokedLine(d);
         },
         dropDrawing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShapeDrawer* original = drawOn(source);
        row.draw(original);
        const DrawingState before = stateOf(original);

        player->copyNodeDrawing(source, target);
        ShapeDrawer* copy = target->ext().shapeDrawer;
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original);
        // The owner is the one thing that must differ from the original: a copy still naming the
        // source would be tied to the wrong node.
        EXPECT_EQ(copy->owner(), target);
        expectSameState(stateOf(copy), before);
        EXPECT_TRUE(target->flags & SObject::Changed);

        // The copy is compared a second time because records shared with the source would pass the
        // first comparison and only show once the source draws on, is cleared or is freed.
        row.change(source);
        expectSameState(stateOf(copy), before);
        EXPECT_EQ(target->drawingRecorder(), copy);
        // In the last row the source's drawing is already gone, and this second drop does nothing.
        dropDrawing(source);
    }
}

TEST_F(NodeDrawingLinesTest, CopyReplacesWhatTheTargetDrew)
{
    struct Row {
        const char* name;
        bool sourceDraws;
        bool targetDrew;
    };
    const Row rows[] = {
        {"drawing over a drawing", true, true},
        {"drawing over nothing", true, false},
        {"nothing over a drawing", false, true},
        {"nothing over nothing", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.sourceDraws)
            drawStrokedLine(drawOn(source));
        if (row.targetDrew)
            drawGradientSquare(drawOn(target));

        // The test keeps no pointer to what the target drew before, so freeing that recorder is up
        // to the copy. A source without a drawing leaves the target without one too.
        player->copyNodeDrawing(source, target);
        ShapeDrawer* copy = target->ext().shapeDrawer;
        if (row.sourceDraws) {
            ASSERT_NE(copy, nullptr);
            expectSameState(stateOf(copy), stateOf(source->ext().shapeDrawer));
        } else {
            EXPECT_EQ(copy, nullptr);
        }
        // Both nodes start the next row empty; the rows that say "nothing" depend on it.
        dropDrawing(source);
        dropDrawing(target);
    }
}

TEST_F(NodeDrawingLinesTest, CopyOntoItselfOrFromNothingKeepsTheDrawing)
{
    ShapeDrawer* d = drawOn(source);
    drawGradientSquare(d);
    const DrawingState before = stateOf(d);
    // Copying a node onto itself must not free the target's drawing first, since that is also the
    // source. The pointer is asserted before stateOf reads through d, which would dangle had the
    // drawing been replaced.
    player->copyNodeDrawing(source, source);
    ASSERT_EQ(source->ext().shapeDrawer, d);
    expectSameState(stateOf(d), before);
    player->copyNodeDrawing(source, nullptr);
    EXPECT_EQ(source->ext().shapeDrawer, d);
}

TEST_F(NodeDrawingLinesTest, ScalingGridSetClearedAndDegenerate)
{
    // The empty coordinate in xmin alone marks a grid as empty, and all four fields are then
    // stored as empty: {empty, 5, 6, 7} comes back as this value.
    const SRECT empty{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    struct Row {
        const char* name;
        SRECT grid;
        SRECT stored;
        // Whether drawing then maps the node through nine cells.
        bool cells;
    };
    // The rows run in order on one node, each starting from the grid the last one stored. Fields
    // go xmin, xmax, ymin, ymax, so {100, 100, 20, 180} is 100 - 100 = 0 wide and 160 high.
    const Row rows[] = {
        {"inside the square", {40, 160, 40, 160}, {40, 160, 40, 160}, true},
        {"empty form clears", empty, empty, false},
        {"empty xmin with other fields clears", {kRectEmptyCoordinate, 5, 6, 7}, empty, false},
        {"set again after clearing", {20, 100, 60, 120}, {20, 100, 60, 120}, true},
        {"inverted is kept but draws plain", {160, 40, 160, 40}, {160, 40, 160, 40}, false},
        {"zero width is kept but draws plain", {100, 100, 20, 180}, {100, 100, 20, 180}, false},
    };
    MATRIX drawing;
    matrixSet(&drawing, 1, 0, 0, 1, 0, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so a flag left by the row before cannot pass the check. The third
        // row stores the same empty grid as the second and still expects the flag.
        source->flags &= ~SObject::Changed;
        player->setNodeScalingGrid(source, row.grid);
        EXPECT_TRUE(source->ext().scale9Grid == row.stored);
        EXPECT_TRUE(source->flags & SObject::Changed);
        Scale9Record record;
        // A null return means the node has no usable nine cells; the stored grid is checked apart
        // from this, as a degenerate one is kept.
        EXPECT_EQ(source->getScale9Record(drawing, &record, nullptr) != nullptr, row.cells);
    }
    player->setNodeScalingGrid(nullptr, SRECT{0, 1, 0, 1});
}

// A copied clip takes over its source's blend code; only a change redraws
// it. The core player holds no cached surfaces yet, so copying cached
// settings from a node without one leaves the target without one.
TEST_F(NodeDrawingLinesTest, BlendModeHandedOverAndCachedSettingsOfANodeWithoutThem)
{
    const struct {
        const char* name;
        uint16_t blend;
        bool changes;
    } rows[] = {
        {"multiply", 3, true},
        {"multiply again", 3, false},
        {"hardlight", 14, true},
        {"back to normal", 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the flag from "multiply" would still be set at "multiply again", where
        // setting 3 over 3 must leave it clear.
        target->flags &= ~SObject::Changed;
        player->setNodeBlendMode(target, row.blend);
        EXPECT_EQ(target->ext().blendMode, row.blend);
        EXPECT_EQ((target->flags & SObject::Changed) != 0, row.changes);
    }
    player->setNodeBlendMode(nullptr, 3);

    ASSERT_EQ(source->ext().cachedSurface, nullptr);
    target->flags &= ~SObject::Changed;
    player->copyNodeCachedSettings(source, target);
    EXPECT_EQ(target->ext().cachedSurface, nullptr);
    EXPECT_FALSE(target->flags & SObject::Changed);
    player->copyNodeCachedSettings(nullptr, target);
    player->copyNodeCachedSettings(source, nullptr);
}

// A shape list that counts its deletion.
class CountedShapeList final : public GPUShapeList {
public:
    // The counter is only pointed to and has to outlive the list, whose destructor writes to it.
    explicit CountedShapeList(int* deletions) : m_deletions(deletions) {}
    ~CountedShapeList() override { ++*m_deletions; }

private:
    int* m_deletions;
};

TEST_F(NodeDrawingLinesTest, CachedDrawingFreedOnceAndLeavesTheCache)
{
    struct Row {
        const char* name;
        bool cached;
        bool neighbour;
    };
    const Row rows[] = {
        {"not in a cache", false, false},
        {"alone in a cache", true, false},
        {"in a cache with another list", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The counters are declared before the cache, so they are destroyed after it.
        int deletions = 0;
        int neighbourDeletions = 0;
        GPUCache cache;
        void* slot = nullptr;
        auto* list = new CountedShapeList(&deletions);
        // The slot is handed to deleteCachedDrawing by value, so it can only become null through
        // this address of it.
        list->callbackContext = &slot;
        // A void pointer forgets its type, so the list is converted to GPUCacheItem first; whoever
        // reads the slot must cast back to that same type.
        slot = static_cast<GPUCacheItem*>(list);
        list->byteSize = 64;
        CountedShapeList* other = nullptr;
        if (row.neighbour) {
            other = new CountedShapeList(&neighbourDeletions);
            // The sizes differ so that the total tells which list left: 64 + 32 = 96 before, 32
            // after.
            other->byteSize = 32;
            cache.add(other);
        }
        if (row.cached)
            cache.add(list);

        player->deleteCachedDrawing(slot);
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(cache.totalBytes, row.neighbour ? 32 : 0);
        EXPECT_EQ(cache.head, row.neighbour ? other : nullptr);
        // Covers both outcomes: null at both ends when the cache is empty, the neighbour at both
        // ends when it is the only item left.
        EXPECT_EQ(cache.tail, cache.head);
        // Letting the cache go afterwards evicts (deletes) only what is
        // still in it.
        cache.evictAll();
        // A list still linked in the cache would be deleted a second time by the eviction.
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(neighbourDeletions, row.neighbour ? 1 : 0);
        EXPECT_EQ(cache.totalBytes, 0);
    }
    player->deleteCachedDrawing(nullptr);
}

}  // namespace node_drawing_lines_test
