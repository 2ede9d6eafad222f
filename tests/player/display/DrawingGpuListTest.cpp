// The GPU shape lists of drawing-API recorders: the builder calls a replay
// makes and where it flushes shapes, the styles made from records, the
// growth of the style arrays, and the per-situation lists a node keeps,
// builds once and draws from the render interface's cache.
#include "tests/player/display/DisplayTest.h"

#include "player/display/shapes/DrawingGpuList.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "render/gpu/interface/GPUCache.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/Gradient.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace drawing;

namespace {

using Steps = std::vector<std::string>;

// The builder steps of one replay, and the list it made.
struct Replay {
    Steps steps;
    std::unique_ptr<DrawingShapeList> list;
};

Replay replay(const ShapeDrawer& d, bool failing = false)
{
    raster_test::RecordingShapeBuilder builder;
    builder.failing = failing;
    Replay r;
    r.list.reset(static_cast<DrawingShapeList*>(d.buildGpuShapeList(&builder)));
    r.steps = builder.steps;
    return r;
}

// The opening steps of every shape the replay begins.
const Steps kBegin{"begin 1 1"};

Steps concat(std::initializer_list<Steps> parts)
{
    Steps out;
    for (const Steps& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

void square(ShapeDrawer& d)
{
    d.moveTo(0, 0);
    d.lineTo(10, 0);
    d.lineTo(10, 10);
    d.lineTo(0, 10);
}

const int32_t kPathCommands[] = {1, 2, 2};
const double kPathCoords[] = {1, 1, 5, 1, 5, 5};
const Steps kPathSteps{"move 20,20", "line 100,20", "line 100,100", "line 20,20", "move 0,0", "fill0 0 1"};

MATRIX identity()
{
    MATRIX m{};
    m._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    return m;
}

BitmapUserLink* noBitmap()
{
    return new BitmapUserLink(nullptr, nullptr, nullptr);
}

void texturedTriangle(ShapeDrawer& d)
{
    const double vertices[] = {0, 0, 1, 0, 0, 1};
    const double uvt[] = {0, 0, 1, 0, 0, 1};
    d.drawTriangles(vertices, 6, nullptr, 0, uvt, 6, 0);
}

struct ReplayCase {
    const char* name;
    std::function<void(ShapeDrawer&)> draw;
    Steps steps;
    size_t shapes;
};

TEST(DrawingGpuListTest, ReplaysFlushShapesWhereTheirStylesStartAgain)
{
    const ReplayCase cases[] = {
        // One filled square: the open fill closes at endFill, one shape.
        {"closed fill",
         [](ShapeDrawer& d) {
             d.beginFill(0xFF0000, 100, false);
             square(d);
             d.endFill();
         },
         concat({kBegin,
                 {"move 0,0", "fill0 1 1", "move 0,0", "line 10,0", "line 10,10", "line 0,10", "line 0,0",
                  "fill0 0 1", "move 0,10", "finish"}}),
         1},
        // A beginFill after an unclosed fill closes the previous sub-path
        // back to its start, then begins a new shape whose fill is again 1.
        {"fill after open fill",
         [](ShapeDrawer& d) {
             d.beginFill(0xFF0000, 100, false);
             d.moveTo(0, 0);
             d.lineTo(10, 0);
             d.lineTo(10, 10);
             d.beginFill(0x00FF00, 50, false);
             d.lineTo(0, 10);
         },
         concat({kBegin,
                 {"move 0,0", "fill0 1 1", "move 0,0", "line 10,0", "line 10,10", "line 0,0", "finish"},
                 kBegin,
                 {"move 0,0", "fill0 1 1", "line 0,10", "line 0,0", "finish"}}),
         2},
        // Lines without a fill: every move starts a shape with the line
        // style made again.
        {"moves with a line only",
         [](ShapeDrawer& d) {
             d.lineStyle(1, 0xFF, 100, false, 0, 0);
             d.moveTo(0, 0);
             d.lineTo(10, 0);
             d.moveTo(0, 5);
             d.lineTo(10, 5);
         },
         concat({kBegin, {"linestyle 1", "finish"}, kBegin, {"linestyle 1", "move 0,0", "line 10,0", "finish"},
                 kBegin, {"linestyle 1", "move 0,5", "line 10,5", "finish"}}),
         3},
        // A line after a path leaves path mode: flush, begin, re-apply.
        {"line after path",
         [](ShapeDrawer& d) {
             d.beginFill(0xFF, 100, false);
             d.drawPath(kPathCommands, 3, kPathCoords, 6, 1);
             d.lineTo(0, 0);
         },
         concat({kBegin, {"move 0,0", "fill0 1 1", "finish"}, kBegin, {"fill0 1 1"}, kPathSteps, {"finish"}, kBegin,
                 {"fill0 1 1", "line 0,0", "finish"}}),
         3},
        // A second path of the same winding continues the shape; its fill
        // is selected again because the first path's conversion cleared it.
        {"continuing paths",
         [](ShapeDrawer& d) {
             d.beginFill(0xFF, 100, false);
             d.drawPath(kPathCommands, 3, kPathCoords, 6, 2);
             d.drawPath(kPathCommands, 3, kPathCoords, 6, 2);
         },
         concat({kBegin, {"move 0,0", "fill0 1 1", "finish"}, kBegin, {"fill0 1 0"}, kPathSteps, {"fill0 1 0"},
                 kPathSteps, {"finish"}}),
         2},
        // Textured triangles without a line style: one raw triangle shape,
        // added to the list beside the builder's shapes.
        {"bitmap triangles",
         [](ShapeDrawer& d) {
             d.beginBitmapFill(noBitmap(), MATRIX{}, false, false, false);
             texturedTriangle(d);
         },
         concat({kBegin, {"move 0,0", "fill0 1 1", "finish"}, kBegin,
                 {"raw 3 0 stride 2 cull 0 v 0 0 20 0 0 20", "finish"}}),
         3},
        // The same with a line style: through the builder, one bitmap style
        // per triangle.
        {"bitmap triangles with a line",
         [](ShapeDrawer& d) {
             d.beginBitmapFill(noBitmap(), MATRIX{}, false, false, false);
             d.lineStyle(1, 0, 100, false, 0, 0);
             texturedTriangle(d);
         },
         concat({kBegin, {"move 0,0", "fill0 1 1", "linestyle 1", "finish"}, kBegin,
                 {"linestyle 1", "fill0 1 1", "move 0,0", "line 20,0", "line 0,20", "line 0,0", "finish"}}),
         2},
        // Triangles with neither fill nor line draw nothing.
        {"bare triangles", [](ShapeDrawer& d) { texturedTriangle(d); }, concat({kBegin, {"finish"}}), 1},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeDrawer d(nullptr);
        c.draw(d);
        const Replay r = replay(d);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.list->shapeCount(), c.shapes);
    }
}

TEST(DrawingGpuListTest, ShapesKeepTheirOwnStylesAndEmptyShapesAreDropped)
{
    ShapeDrawer d(nullptr);
    d.beginFill(0x123456, 50, false);
    d.lineStyle(2, 0xABCDEF, 100, false, 0, 0);
    square(d);
    d.beginBitmapFill(noBitmap(), MATRIX{}, false, true, false);
    const double vertices[] = {0, 0, 1, 0, 0, 1, 1, 1, 2, 1, 1, 2};
    const double uvt[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    d.drawTriangles(vertices, 12, nullptr, 0, uvt, 12, 0);
    const Replay r = replay(d);
    ASSERT_EQ(r.list->shapeCount(), 3u);
    // The square's shape: its solid fill (alpha 50 %) and its stroke.
    const DrawingShapeList::Entry& first = r.list->entry(0);
    ASSERT_EQ(first.fills.size(), 1u);
    EXPECT_EQ(first.fills[0]->solid.color(), 0x7F123456u);
    // The shape holds GPU styles made from them: fill 1 and line 1.
    const auto* firstShape = static_cast<const raster_test::RecordingShape*>(first.shape);
    ASSERT_EQ(firstShape->fills.size(), 2u);
    ASSERT_EQ(firstShape->fills[1]->type, GPUFillStyle::kSolid);
    EXPECT_EQ(static_cast<const GPUSolidFillStyle*>(firstShape->fills[1])->color(), 0x7F123456u);
    ASSERT_EQ(firstShape->lines.size(), 2u);
    EXPECT_EQ(firstShape->lines[1]->width, 40.0f);
    ASSERT_NE(firstShape->lines[1]->fill, nullptr);
    EXPECT_EQ(static_cast<const GPUSolidFillStyle*>(firstShape->lines[1]->fill)->color(), 0xFFABCDEFu);
    ASSERT_EQ(first.strokes.size(), 1u);
    EXPECT_EQ(first.strokes[0]->width, 40);
    EXPECT_EQ(first.strokes[0]->fill->solid.color(), 0xFFABCDEFu);
    // The bitmap fill's own shape holds its style and the stroke made
    // again; the triangles' shape (through the builder, as a line style is
    // in force) a bitmap style for each triangle and the stroke.
    const DrawingShapeList::Entry& bitmapFill = r.list->entry(1);
    ASSERT_EQ(bitmapFill.fills.size(), 1u);
    EXPECT_EQ(bitmapFill.fills[0]->kind, GpuFillStyle::kBitmap);
    EXPECT_EQ(bitmapFill.strokes.size(), 1u);
    const DrawingShapeList::Entry& triangles = r.list->entry(2);
    EXPECT_EQ(triangles.strokes.size(), 1u);
    ASSERT_EQ(triangles.fills.size(), 2u);
    for (const auto& style : triangles.fills) {
        EXPECT_EQ(style->kind, GpuFillStyle::kBitmap);
        EXPECT_TRUE(style->bitmap->smooth);
        EXPECT_TRUE(style->bitmap->repeat);
    }
    // The cache counts every shape with its styles.
    EXPECT_EQ(r.list->byteSize,
              3 * DrawingShapeList::kShapeBytes + (2 + 2 + 3) * DrawingShapeList::kStyleBytes);

    // A builder that finishes no shape: the styles go, the list is empty
    // (and still a list, so that it is cached).
    const Replay none = replay(d, true);
    ASSERT_NE(none.list, nullptr);
    EXPECT_EQ(none.list->shapeCount(), 0u);
    EXPECT_EQ(none.list->byteSize, 0);
}

// A record of the drawer's stream by type (the last one of that type).
const Word* recordOf(const ShapeDrawer& d, uint8_t type)
{
    const Word* found = nullptr;
    const Word* r = d.firstCommand();
    for (int32_t i = 0; i < d.commandCount(); ++i, r = nextRecord(r))
        if (recordType(r) == type)
            found = r;
    return found;
}

TEST(DrawingGpuListTest, FillAndStrokeStylesFollowTheirRecords)
{
    struct SolidCase {
        float alpha;
        uint32_t colour;
    };
    for (const SolidCase& c : {SolidCase{100, 0xFF112233u}, SolidCase{50, 0x7F112233u}, SolidCase{0, 0x00112233u}}) {
        ShapeDrawer d(nullptr);
        d.beginFill(0x112233, c.alpha, false);
        EXPECT_EQ(makeGpuFillStyle(recordOf(d, kCommandSolidFill))->solid.color(), c.colour) << c.alpha;
    }

    struct GradientCase {
        int32_t kind;  // 1 linear, 0 radial
        uint32_t options;
        int32_t gpuKind;
        int32_t spread;
        float focal;
        bool linearRgb;
    };
    const uint32_t reflect = uint32_t{kSpreadReflect} << kGradientSpreadShift << 9;
    const uint32_t repeat = uint32_t{kSpreadRepeat} << kGradientSpreadShift << 9;
    const GradientCase gradients[] = {
        {1, 0, 0, 0, 0, false},
        {0, 0, 1, 0, 0, false},
        {0, reflect, 2, 2, 0, false},
        {0, repeat, 2, 1, 0, false},
        {0, 64, 2, 0, 0.25f, false},
        {0, 0x1C0, 2, 0, -0.25f, false},
        {1, 1u << 9, 0, 0, 0, true},
    };
    for (const GradientCase& c : gradients) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.options);
        ShapeDrawer d(nullptr);
        const uint32_t colours[2] = {0xFF0000, 0x0000FF};
        float alphas[2] = {100, 50};
        const int32_t ratios[2] = {0, 255};
        MATRIX box{};
        box.tx = 7;
        d.beginGradientFill(c.kind, 2, colours, alphas, ratios, box, false, c.options, false);
        const auto style = makeGpuFillStyle(recordOf(d, kCommandGradientFill));
        ASSERT_EQ(style->kind, GpuFillStyle::kGradient);
        EXPECT_EQ(style->gradient.kind, c.gpuKind);
        EXPECT_EQ(style->gradient.spread, c.spread);
        EXPECT_FLOAT_EQ(style->gradient.focalRatio, c.focal);
        EXPECT_EQ(style->gradient.linearRgb, c.linearRgb);
        ASSERT_EQ(style->gradient.count, 2);
        EXPECT_EQ(style->gradient.ratios[1], 255);
        EXPECT_EQ(style->gradient.matrix.tx, 7);
    }

    struct StrokeCase {
        uint16_t flags;
        int32_t joint, startCap, endCap;
        uint16_t scale;
    };
    const StrokeCase strokes[] = {
        {0, 0, 0, 0, 0},
        {0x10, 1, 0, 0, 0},
        {0x20 | 0x40 | 0x200, 2, 1, 2, 0},
        {0x80 | 0x100 | kStrokeScaleNone, 0, 2, 1, kStrokeScaleNone},
    };
    for (const StrokeCase& c : strokes) {
        SCOPED_TRACE(c.flags);
        ShapeDrawer d(nullptr);
        d.lineStyle(3, 0x445566, 100, false, c.flags, 3 << 8);
        const Word* record = recordOf(d, kCommandLineStyle);
        const auto style = makeGpuStrokeStyle(record, true);
        EXPECT_EQ(style->width, 60);
        EXPECT_EQ(style->miterLimit, readField<uint16_t>(record, field::kStyleMiter));
        EXPECT_EQ(style->joint, c.joint);
        EXPECT_EQ(style->startCap, c.startCap);
        EXPECT_EQ(style->endCap, c.endCap);
        EXPECT_EQ(style->scaleMode, c.scale);
        EXPECT_EQ(makeGpuStrokeStyle(record, false)->fill, nullptr);
    }
    // Records that are not fills make no fill style.
    ShapeDrawer d(nullptr);
    d.moveTo(1, 1);
    EXPECT_EQ(makeGpuFillStyle(recordOf(d, kCommandMove)), nullptr);
}

TEST(DrawingGpuListTest, StyleArraysHold128EntriesThenGrowByHalf)
{
    GpuStyleArray<GpuStrokeStyle> styles;
    std::vector<size_t> capacities;
    for (int i = 0; i < 300; ++i) {
        const size_t before = styles.capacity();
        EXPECT_EQ(styles.append(std::make_unique<GpuStrokeStyle>()), i + 1);
        if (styles.capacity() != before)
            capacities.push_back(styles.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{128, 192, 288, 432}));
    EXPECT_EQ(nextStyleCapacity(4), 8u);
    EXPECT_EQ(nextStyleCapacity(16), 24u);
}

// Nodes whose recorder draws on the GPU through the recording render
// interface of the main list's context.
class DynamicShapeGpuTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        context = std::make_unique<GpuMemoryDisplayContext>(&view, 8, 8);
        list->displayContext = context.get();
        SObject* parent = parentIn(10);
        node = place(parent, character(parent, SCharacter::kShape), 1);
        drawer = new ShapeDrawer(node);
        node->setDynamicShape(drawer);
        drawer->beginFill(0xFF0000, 100, false);
        square(*drawer);
        drawer->endFill();
    }
    void TearDown() override
    {
        node->setDynamicShape(nullptr);
        delete drawer;
        context->gpu.cache.evictAll();
        list->displayContext = nullptr;
        DisplayTest::TearDown();
        context.reset();
    }
    raster_test::RecordingRenderInterface& gpu() { return context->gpu; }
    void draw(bool asMask)
    {
        gpu().recordingMask = asMask;
        DrawTransform t;
        t.matrix = identity();
        node->drawDynamicShapeGpu(drawer, &gpu(), t, nullptr);
    }
    int64_t finished() const { return context->gpu.builder.finished; }

    TestContextView view;
    std::unique_ptr<GpuMemoryDisplayContext> context;
    SObject* node = nullptr;
    ShapeDrawer* drawer = nullptr;
};

TEST_F(DynamicShapeGpuTest, EachSituationBuildsItsListOnceUntilTheDrawingChanges)
{
    draw(false);
    draw(false);
    EXPECT_EQ(finished(), 1);
    GPUShapeList* normal = drawer->gpuShapeList(ShapeDrawer::kGpuListNormal);
    ASSERT_NE(normal, nullptr);
    EXPECT_TRUE(drawer->hasGpuShapes());
    EXPECT_EQ(gpu().cache.head, normal);
    // The same drawing as a mask: a second list, the first one kept.
    draw(true);
    draw(true);
    EXPECT_EQ(finished(), 2);
    GPUShapeList* mask = drawer->gpuShapeList(ShapeDrawer::kGpuListMask);
    ASSERT_NE(mask, nullptr);
    EXPECT_NE(mask, normal);
    EXPECT_EQ(drawer->gpuShapeList(ShapeDrawer::kGpuListNormal), normal);
    // Every draw drew the list's shape with its fill colour.
    auto* shape = static_cast<raster_test::RecordingShape*>(
        static_cast<DrawingShapeList*>(normal)->entry(0).shape);
    ASSERT_EQ(shape->draws.size(), 2u);
    EXPECT_EQ(shape->draws[0].colour, 0xFFFF0000u);
    // Drawing again makes the normal list the most recent in the cache.
    draw(false);
    EXPECT_EQ(gpu().cache.head, normal);
    EXPECT_EQ(finished(), 2);
    // A change releases both; the next draw builds again.
    drawer->lineTo(5, 5);
    EXPECT_EQ(drawer->gpuShapeList(ShapeDrawer::kGpuListNormal), nullptr);
    EXPECT_EQ(drawer->gpuShapeList(ShapeDrawer::kGpuListMask), nullptr);
    EXPECT_EQ(gpu().cache.head, nullptr);
    draw(false);
    EXPECT_EQ(finished(), 3);
}

TEST_F(DynamicShapeGpuTest, EvictedListsEmptyTheirSlotAndAreRebuilt)
{
    draw(false);
    ASSERT_NE(drawer->gpuShapeList(ShapeDrawer::kGpuListNormal), nullptr);
    gpu().cache.evictAll();
    EXPECT_EQ(drawer->gpuShapeList(ShapeDrawer::kGpuListNormal), nullptr);
    draw(false);
    EXPECT_EQ(finished(), 2);
    // A cache too small for two lists lets the older one go on insertion.
    gpu().cache.limitBytes = 1;
    draw(true);
    EXPECT_EQ(drawer->gpuShapeList(ShapeDrawer::kGpuListNormal), nullptr);
    EXPECT_NE(drawer->gpuShapeList(ShapeDrawer::kGpuListMask), nullptr);
}

TEST_F(DynamicShapeGpuTest, NodeDrawingOnTheGpuUsesTheCachedList)
{
    DrawTransform t;
    t.matrix = identity();
    node->draw(t, nullptr, false, false);
    node->draw(t, nullptr, false, false);
    EXPECT_EQ(finished(), 1);
    EXPECT_NE(drawer->gpuShapeList(ShapeDrawer::kGpuListNormal), nullptr);
    EXPECT_EQ(node->edgeCache, nullptr);
}

TEST(DrawingGpuListTest, AnEmptyBufferIsReleased)
{
    ShapeDrawer d(nullptr);
    d.lineTo(1, 1);
    EXPECT_GT(d.bufferWords(), 0u);
    d.releaseEmptyBuffer();
    EXPECT_GT(d.bufferWords(), 0u) << "a buffer with commands stays";
    d.clear(false);
    d.releaseEmptyBuffer();
    EXPECT_EQ(d.bufferWords(), 0u);
    EXPECT_EQ(d.firstCommand(), nullptr);
    // Drawing again makes a new buffer.
    d.lineTo(2, 2);
    EXPECT_EQ(d.commandCount(), 1);
    EXPECT_EQ(d.penX(), 2);
}

}  // namespace
