// The renderer's own GPU cache (20,971,520 bytes) with the display list's
// owners in it: 300 characters over the budget evict the least recently
// used first, each eviction tells its owner once and empties its slot, a
// later draw builds again, deleting a cached list tells nobody; and the
// renderer going away empties every owner's slot (shape and morph
// characters drawn by the display list, a script drawing, a font's glyph
// shape, and the lists of the budget test).
#include "tests/player/display/DrawTest.h"

#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/text/FontGlyphPaths.h"
#include "player/swf/TagCodes.h"
#include "render/gpu/interface/GPUCache.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "tests/render/gpu/GpuListContext.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TestTextureCanvas.h"
#include "tests/support/raster/RecordingGpu.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"

#include <memory>
#include <vector>

namespace renderer_cache_test {
namespace {

constexpr int64_t kRendererBudget = 20971520;

// A slot an owner keeps its cached list in, and the calls it got.
struct Slot {
    GPUCacheItem* item = nullptr;
    int callbacks = 0;
};

void forgetSlot(void* context, GPUCacheItem* item)
{
    auto* slot = static_cast<Slot*>(context);
    ++slot->callbacks;
    EXPECT_EQ(item->cache, nullptr);
    if (slot->item == item)
        slot->item = nullptr;
}

class RendererCacheTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        if (!gpu.start(20))
            GTEST_SKIP() << gpu.skipReason();
        context = std::make_unique<gpu_test::GpuListContext>(&view, gpu.renderer.get(), gpu.canvas.get(), 64, 64);
        list->displayContext = context.get();
    }
    void TearDown() override
    {
        list->displayContext = nullptr;
        if (drawing) {
            drawing->setDynamicShape(nullptr);
            delete drawer;
        }
        gpu.stop();
        context.reset();
        DrawTest::TearDown();
    }

    // A list of one recorded shape of the size, owned by the slot.
    GPUShapeList* recordedList(Slot* slot, int64_t bytes)
    {
        auto* shape = new raster_test::RecordingShape;
        shape->bytes = bytes;
        auto* made = new GPUShapeList;
        made->addShape(shape);
        made->releaseCallback = &forgetSlot;
        made->callbackContext = slot;
        slot->item = made;
        return made;
    }

    // A square's records: after the styles when given, else after the index
    // widths of a morph's edges (fill 1 selected when filled).
    static std::vector<uint8_t> squareRecords(const swftest::ShapeStyles* styles, bool filled, int32_t at,
                                              int32_t side)
    {
        swftest::ShapeRecordWriter w(3);
        if (styles)
            w.styles(*styles);
        else
            w.indexBits(filled ? 1 : 0, 0);
        swftest::StyleChange start;
        if (filled)
            start.fill0 = 1;
        start.moveTo = std::pair{at, at};
        w.styleChange(start);
        writeSquare(w, side);
        w.end();
        return w.bytes();
    }
    // Draws the node on the GPU, as the render walk does.
    void drawOnGpu(SObject* node)
    {
        ASSERT_TRUE(renderer->beginRender(gpu.canvas.get(), 0, 0, 64, 64));
        DrawTransform t;
        t.matrix = translation(0, 0);
        t.colorTransform = kIdentityColorTransform;
        node->draw(t, nullptr, false, false);
        renderer->endRender();
    }

    gpu_test::HeadlessRenderer gpu{64, 64};
    std::unique_ptr<Opengles2RenderInterface>& renderer = gpu.renderer;
    std::unique_ptr<gpu_test::GpuListContext> context;
    TestContextView view;
    SObject* drawing = nullptr;
    ShapeDrawer* drawer = nullptr;
};

TEST_F(RendererCacheTest, CharactersOverTheRenderersBudgetEvictTheLeastRecentlyUsed)
{
    GPUCache* cache = renderer->gpuCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->limitBytes, kRendererBudget);
    constexpr int kCharacters = 300;
    constexpr int64_t kBytes = 100000;
    constexpr int kFit = static_cast<int>(kRendererBudget / kBytes);  // 209
    std::vector<Slot> slots(kCharacters);
    int builds = 0;
    const DrawTransform transform{};
    auto draw = [&](int i) {
        Slot& slot = slots[static_cast<size_t>(i)];
        if (!slot.item) {
            ++builds;
            cache->add(recordedList(&slot, kBytes));
        }
        static_cast<GPUShapeList*>(slot.item)->draw(renderer.get(), &transform, nullptr);
    };
    for (int i = 0; i < kCharacters; ++i) {
        draw(i);
        // Character 0 is drawn in every frame.
        draw(0);
    }
    EXPECT_EQ(builds, kCharacters);
    EXPECT_EQ(cache->totalBytes, kFit * kBytes);
    EXPECT_EQ(slots[0].callbacks, 0);
    for (int i = 1; i < kCharacters; ++i) {
        const bool kept = i >= kCharacters - (kFit - 1);
        EXPECT_EQ(slots[static_cast<size_t>(i)].item != nullptr, kept) << i;
        EXPECT_EQ(slots[static_cast<size_t>(i)].callbacks, kept ? 0 : 1) << i;
    }
    // An evicted character is built again when next drawn.
    draw(1);
    EXPECT_EQ(builds, kCharacters + 1);
    ASSERT_NE(slots[1].item, nullptr);
    // Deleting a cached list tells nobody; the cache forgets its bytes.
    const int before = slots[2].callbacks;
    Slot& last = slots[kCharacters - 1];
    delete last.item;
    last.item = nullptr;
    EXPECT_EQ(last.callbacks, 0);
    EXPECT_EQ(slots[2].callbacks, before);
    EXPECT_EQ(cache->totalBytes, kFit * kBytes - kBytes);

    // The renderer going away evicts what is left: every slot empties and
    // each owner hears of it once.
    renderer.reset();
    for (int i = 0; i < kCharacters; ++i) {
        const Slot& slot = slots[static_cast<size_t>(i)];
        EXPECT_EQ(slot.item, nullptr) << i;
        if (i != kCharacters - 1) {
            EXPECT_EQ(slot.callbacks, 1 + (i == 1 ? 1 : 0)) << i;
        }
    }
}

TEST_F(RendererCacheTest, TheRendererGoingAwayEmptiesEveryOwnersSlot)
{
    // A shape and a morph shape drawn by the display list.
    SObject* parent = parentIn(10);
    ScriptPlayer* movie = parent->thread.value()->m_movie;
    swftest::ShapeStyles solid;
    solid.fills.push_back(swftest::FillStyle::solid({200, 40, 40, 255}));
    SCharacter* square =
        characterOver(movie, SCharacter::kShape, swftag::kDefineShape3, squareRecords(&solid, true, 0, 400));
    square->m_bounds = square->m_edgeBounds = SRECT{0, 400, 0, 400};
    SObject* shapeNode = place(parent, square, 1);
    swftest::MorphStyles styles;
    swftest::MorphFillStyle fill;
    fill.startColor = {255, 0, 0, 255};
    fill.endColor = {0, 0, 255, 255};
    styles.fills.push_back(fill);
    SCharacter* morph =
        characterOver(movie, SCharacter::kMorphShape, swftag::kDefineMorphShape,
                      morphBody(styles, 1, squareRecords(nullptr, true, 0, 300), squareRecords(nullptr, false, 100, 500)));
    SObject* morphNode = place(parent, morph, 2);
    morphNode->setRatio(0x8000);
    // A script drawing.
    drawing = place(parent, newCharacter(movie, SCharacter::kShape, 9), 3);
    drawer = new ShapeDrawer(drawing);
    drawing->setDynamicShape(drawer);
    drawer->beginFill(0x00FF00, 100, false);
    drawer->moveTo(0, 0);
    drawer->lineTo(300, 0);
    drawer->lineTo(0, 300);
    drawer->endFill();
    for (SObject* node : {shapeNode, morphNode, drawing})
        drawOnGpu(node);
    // A font's glyph shape.
    SCharacter* font = newCharacter(movie, SCharacter::kFont, 20);
    IGPUShapeBuilder* builder = renderer->shapeBuilder();
    builder->begin(1, 0);
    builder->setFillStyle0(1, 0);
    builder->moveTo(0, 0);
    builder->lineTo(100, 0);
    builder->lineTo(0, 100);
    builder->lineTo(0, 0);
    ASSERT_TRUE(FontGlyphPaths::cacheShape(font, renderer.get(), 7, builder->finish()));
    // And a list of the budget test's kind.
    Slot slot;
    renderer->gpuCache()->add(recordedList(&slot, 1000));

    GPUCache* cache = renderer->gpuCache();
    ASSERT_NE(square->u.shape.cache[0], nullptr);
    ASSERT_NE(morph->u.morph.cache[0], nullptr);
    ASSERT_NE(drawer->gpuShapeList(ShapeDrawer::kGpuListNormal), nullptr);
    ASSERT_NE(FontGlyphPaths::findCachedShape(font, 7), nullptr);
    EXPECT_EQ(static_cast<GPUCacheItem*>(square->u.shape.cache[0])->cache, cache);
    EXPECT_EQ(static_cast<GPUCacheItem*>(morph->u.morph.cache[0])->cache, cache);
    EXPECT_EQ(drawer->gpuShapeList(ShapeDrawer::kGpuListNormal)->cache, cache);
    int64_t cached = 0;
    for (GPUCacheItem* item = cache->head; item; item = item->next)
        ++cached;
    EXPECT_EQ(cached, 5);

    renderer.reset();
    EXPECT_EQ(square->u.shape.cache[0], nullptr);
    EXPECT_EQ(morph->u.morph.cache[0], nullptr);
    EXPECT_EQ(drawer->gpuShapeList(ShapeDrawer::kGpuListNormal), nullptr);
    EXPECT_EQ(FontGlyphPaths::findCachedShape(font, 7), nullptr);
    EXPECT_EQ(slot.item, nullptr);
    EXPECT_EQ(slot.callbacks, 1);
}

}  // namespace
}  // namespace renderer_cache_test
