// Hit testing: points against a node's fills (edges, rings, winding),
// clip layers over their siblings, the front-most and interactive walks,
// the touch tolerance, and the display list's one-entry cache.
#include "tests/player/display/RenderTest.h"

#include "player/display/geometry/HitGeometry.h"
#include "player/display/hit/HitTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

namespace {

using Path = std::vector<std::pair<int32_t, int32_t>>;  // pixels

// The display-flag word of a Sprite that takes the pointer: mouseEnabled,
// mouseChildren and buttonMode.
constexpr uint32_t kEnabledButtonSprite = 0x7;
constexpr int kSpriteClass = 431;

}  // namespace

class HitTestTest : public RenderTest {
protected:
    // A shape of closed pixel paths sharing one solid fill (on side 0), of a
    // shape version (4 with the non-zero flag when winding).
    SObject* paths(SObject* parent, int32_t depth, const std::vector<Path>& shapePaths, bool winding = false)
    {
        swftest::ShapeStyles styles;
        styles.fills.push_back(swftest::FillStyle::solid(rgba(kRed)));
        swftest::ShapeRecordWriter wr(winding ? 4 : 3);
        wr.styles(styles);
        SRECT bounds;
        rectSetEmpty(&bounds);
        for (size_t i = 0; i < shapePaths.size(); ++i) {
            const Path& p = shapePaths[i];
            swftest::StyleChange start;
            start.moveTo = std::pair{p[0].first * 20, p[0].second * 20};
            if (i == 0)
                start.fill0 = 1;
            wr.styleChange(start);
            for (size_t k = 1; k <= p.size(); ++k) {
                const auto& from = p[k - 1];
                const auto& to = p[k % p.size()];
                wr.straightEdge((to.first - from.first) * 20, (to.second - from.second) * 20);
                SPOINT corner{to.first * 20, to.second * 20};
                rectUnionPoint(&corner, &bounds);
            }
        }
        wr.end();
        SCharacter* c = characterOver(parent->thread.value()->m_movie, SCharacter::kShape,
                                      winding ? swftag::kDefineShape4 : swftag::kDefineShape3, wr.bytes());
        c->u.shape.flags = winding ? 0x04 : 0;
        c->m_bounds = bounds;
        c->m_edgeBounds = bounds;
        return place(parent, c, depth);
    }
    static Path square(int32_t x, int32_t y, int32_t side)
    {
        return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    }
    SObject* hitAt(int32_t x, int32_t y) { return list->hitTestShape(SPOINT{x, y}); }
};

TEST_F(HitTestTest, PointsHitFillsByTheirRules)
{
    attach(64, 64);
    SObject* parent = parentIn(10);
    SObject* box = paths(parent, 1, {square(2, 2, 10)});
    // A ring: two nested squares of one fill, each edge toggling it.
    SObject* ring = paths(parent, 2, {square(20, 2, 20), square(25, 7, 10)});
    // Two squares of one non-zero path over each other.
    SObject* twice = paths(parent, 3, {square(2, 30, 10), square(6, 30, 10)}, true);
    list->updateScreen();
    struct Case {
        const char* what;
        int32_t x;
        int32_t y;
        SObject* expected;
    };
    const Case cases[] = {
        {"inside", 6, 6, box},
        {"on the top edge", 6, 2, box},
        {"on the bottom edge", 6, 12, nullptr},
        {"left of the shape", 1, 6, nullptr},
        {"in the ring's band", 22, 10, ring},
        {"in the ring's hole", 30, 12, nullptr},
        {"where non-zero paths overlap", 9, 35, twice},
        {"in one of them only", 3, 35, twice},
        {"outside both", 20, 35, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitAt(c.x, c.y), c.expected) << c.what;
}

TEST_F(HitTestTest, TheHigherDepthWinsAndInvisibleNodesAreSkippedUnlessAsked)
{
    attach(32, 32);
    SObject* parent = parentIn(10);
    SObject* low = paths(parent, 1, {square(0, 0, 20)});
    SObject* high = paths(parent, 2, {square(10, 10, 20)});
    list->updateScreen();
    EXPECT_EQ(hitAt(15, 15), high);
    EXPECT_EQ(hitAt(5, 5), low);

    high->flags &= ~SObject::Visible;
    EXPECT_EQ(hitAt(15, 15), low);
    SObject* found = nullptr;
    DrawTransform stage{};
    stage.matrix = list->stageMatrix;
    stage.colorTransform = kIdentityColorTransform;
    parent->hitTestCollect(&found, stage, SPOINT{15, 15}, nullptr, true, false, nullptr);
    EXPECT_EQ(found, high) << "ignoring visibility";
}

TEST_F(HitTestTest, AClipLayerHidesTheSiblingsItMasksOutsideItsFill)
{
    attach(40, 10);
    SObject* parent = parentIn(10);
    SObject* mask = paths(parent, 1, {square(0, 0, 20)});
    mask->setClipDepth(4);
    paths(parent, 2, {square(0, 0, 40)});
    paths(parent, 3, {square(0, 0, 40)});
    SObject* top = paths(parent, 4, {square(0, 0, 40)});
    SObject* above = paths(parent, 5, {square(30, 0, 10)});
    list->updateScreen();

    DrawTransform t{};
    mask->buildDrawTransform(mask, &t, false, false, false);
    EXPECT_EQ(mask->hitTestClipLayer(t, SPOINT{25, 5}, false, nullptr), above)
        << "outside the mask the walk goes on past its range";
    EXPECT_EQ(mask->hitTestClipLayer(t, SPOINT{5, 5}, false, nullptr), mask->nextSibling.value());
    int32_t winding = 0;
    EXPECT_EQ(mask->hitTestClipLayer(t, SPOINT{5, 5}, true, &winding), mask);

    // Inside the mask its siblings are hit, and the mask itself, tested
    // after them, is the front-most.
    std::vector<SObject*> collected;
    SObject* found = nullptr;
    DrawTransform stage{};
    stage.matrix = list->stageMatrix;
    stage.colorTransform = kIdentityColorTransform;
    parent->hitTestCollect(&found, stage, SPOINT{5, 5}, nullptr, false, false, &collected);
    EXPECT_EQ(found, mask);
    EXPECT_EQ(collected.size(), 4u);
    EXPECT_EQ(collected[2], top);
    EXPECT_EQ(collected.back(), mask);
    EXPECT_EQ(hitAt(25, 5), nullptr) << "masked siblings are hidden outside it";
    EXPECT_EQ(hitAt(35, 5), above);
}

TEST_F(HitTestTest, ASpriteInButtonModeIsTheTarget)
{
    attach(32, 32);
    SObject* parent = parentIn(10, true);
    SObject* button = sprite(parent, 1);
    FakeDisplayObject* object = player->newDisplayObject(kSpriteClass);
    object->displayFlags = kEnabledButtonSprite;
    keep(object);
    button->setScriptObject(object->opaque());
    SObject* shape = paths(button, 1, {square(4, 4, 8)});
    list->updateScreen();
    EXPECT_EQ(list->hitTest(SPOINT{6, 6}, 0), button);
    EXPECT_EQ(hitAt(6, 6), shape) << "the shape walk reports the shape itself";

    // Without button mode the sprite's child is the target.
    object->displayFlags = 0x3;
    list->setNeedsRedraw();
    EXPECT_EQ(list->hitTest(SPOINT{6, 6}, 0), shape);
}

TEST_F(HitTestTest, ATouchBesideAShapeFindsItWithinTheTolerance)
{
    attach(120, 60);
    SObject* parent = parentIn(10);
    SObject* small = paths(parent, 1, {square(20, 20, 4)});
    list->updateScreen();
    // Five pixels right of the shape: no exact hit, the nearest search
    // finds it within its distance.
    EXPECT_EQ(hitAt(29, 22), nullptr);
    EXPECT_EQ(list->hitTest(SPOINT{29, 22}, 0), small);
    // Beyond the search distance nothing is found.
    list->setNeedsRedraw();
    EXPECT_EQ(list->hitTest(SPOINT{20 + 4 + DisplayList::kHitSearchDistance + 10, 22}, 0), nullptr);
}

TEST_F(HitTestTest, TheListCacheAnswersARepeatedQueryUntilTheTreeChanges)
{
    attach(32, 32);
    SObject* parent = parentIn(10);
    SObject* shape = paths(parent, 1, {square(0, 0, 20)});
    list->updateScreen();
    EXPECT_EQ(list->hitTest(SPOINT{5, 5}, 0), shape);
    // Hidden without telling the list: the cached answer stays.
    shape->flags &= ~SObject::Visible;
    EXPECT_EQ(list->hitTest(SPOINT{5, 5}, 0), shape);
    list->setNeedsRedraw();
    EXPECT_EQ(list->hitTest(SPOINT{5, 5}, 0), nullptr);
}

TEST_F(HitTestTest, DeepMasksAreTestedWithoutRecursion)
{
    attach(16, 16);
    SObject* parent = parentIn(10);
    SObject* mask = sprite(parent, 1);
    mask->setClipDepth(2);
    SObject* node = mask;
    for (int i = 0; i < 20000; ++i)
        node = sprite(node, 1);
    paths(node, 1, {square(0, 0, 8)});
    DrawTransform t{};
    mask->buildDrawTransform(mask, &t, false, false, false);
    const double start = testsupport::threadCpuSeconds();
    int32_t winding = 0;
    EXPECT_EQ(mask->hitTestClipLayer(t, SPOINT{4, 4}, true, &winding), mask);
    winding = 0;
    EXPECT_EQ(mask->hitTestClipLayer(t, SPOINT{12, 12}, true, &winding), nullptr);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(HitTestTest, AHundredThousandDeepTreeIsHitAtItsLeafAndMissedBesideIt)
{
    // The chain the transform and bounds walks take without recursion: bare
    // sprite nodes added one under the other, each on its parent's timeline
    // as placement leaves a node; the leaf a red square.
    constexpr int32_t kSide = 64;
    attach(kSide, kSide);
    SObject* top = parentIn(9);
    SObject* n = top;
    for (int i = 0; i < 100000; ++i) {
        auto* child = new (gc) SObject();
        child->kind = SCharacter::kSprite;
        matrixSetIdentity(&child->matrix, player.get());
        child->flags = SObject::Visible | SObject::Changed;
        child->setThread(top->thread);
        n->addChild(child);
        n = child;
    }
    top->setDisplayListRecursive(list);
    SObject* leaf = rectangle(n, 1, 0, 0, 4, 4, kRed);
    list->updateScreen();
    EXPECT_EQ(target()->pixel32(2, 2), kRed);
    // At the leaf: the pointer's target and the front-most shape.
    EXPECT_EQ(list->hitTest(SPOINT{2, 2}, 0), leaf);
    EXPECT_EQ(list->hitTestShape(SPOINT{2, 2}), leaf);
    // Beside it, within the search distance, the nearest node; beyond it,
    // nothing.
    list->setNeedsRedraw();
    EXPECT_EQ(list->hitTest(SPOINT{10, 10}, 0), leaf);
    EXPECT_EQ(list->hitTestShape(SPOINT{10, 10}), nullptr);
    list->setNeedsRedraw();
    EXPECT_EQ(list->hitTest(SPOINT{kSide - 2, kSide - 2}, 0), nullptr);
    EXPECT_EQ(list->hitTestShape(SPOINT{kSide - 2, kSide - 2}), nullptr);
}

TEST_F(HitTestTest, ASpritesHitAreaTakesThePointerForIt)
{
    attach(40, 40);
    SObject* parent = parentIn(10, true);
    SObject* target = sprite(parent, 1);
    FakeDisplayObject* object = player->newDisplayObject(kSpriteClass);
    object->displayFlags = 0x3;  // mouseEnabled, mouseChildren
    keep(object);
    target->setScriptObject(object->opaque());
    object->node = target;
    // The hit area: a hidden sprite elsewhere in the tree, with a square.
    SObject* area = sprite(parent, 2);
    FakeDisplayObject* areaObject = player->newDisplayObject(kSpriteClass);
    keep(areaObject);
    areaObject->node = area;
    paths(area, 1, {square(20, 20, 8)});
    area->flags &= ~SObject::Visible;
    list->updateScreen();

    struct Row {
        const char* what;
        bool withHitArea;
        int32_t x;
        int32_t y;
        SObject* expected;
    };
    const Row rows[] = {
            {"inside the hidden hit area", true, 24, 24, target},
            {"outside it", true, 6, 6, nullptr},
            {"without a hit area the sprite has nothing to hit", false, 24, 24, nullptr},
    };
    for (const Row& row : rows) {
        object->hitArea = row.withHitArea ? areaObject->opaque() : nullptr;
        list->setNeedsRedraw();
        EXPECT_EQ(list->hitTest(SPOINT{row.x, row.y}, 0), row.expected) << row.what;
    }
    // A sprite that is not mouseEnabled does not take it through its area.
    object->hitArea = areaObject->opaque();
    object->displayFlags = 0x2;
    list->setNeedsRedraw();
    EXPECT_EQ(list->hitTest(SPOINT{24, 24}, 0), nullptr);
}

TEST_F(HitTestTest, AScriptButtonIsHitThroughItsHitTestState)
{
    attach(40, 40);
    SObject* parent = parentIn(10, true);
    FakeDisplayObject* object = nullptr;
    SObject* button = scriptButton(parent, 10, 0x3, &object);
    ASSERT_NE(button, nullptr);
    // The state: a square at (0, 0) of its own space, kept in a hidden
    // holder; under the button it sits 10 pixels to the right.
    SObject* holder = sprite(parent, 2);
    holder->flags &= ~SObject::Visible;
    SObject* state = paths(holder, 1, {square(0, 0, 8)});
    FakeDisplayObject* stateObject = player->newDisplayObject(kSpriteClass);
    keep(stateObject);
    stateObject->node = state;
    object->hitTestState = stateObject->opaque();
    list->updateScreen();

    EXPECT_EQ(list->hitTest(SPOINT{14, 4}, 0), button);
    list->setNeedsRedraw();
    EXPECT_EQ(displayListHitWalk(list, SPOINT{4, 4}, 0, 0, nullptr), nullptr)
        << "the state is tested under the button's transform";
    // Six pixels left of the state the tolerance search finds the button.
    list->setNeedsRedraw();
    EXPECT_EQ(list->hitTest(SPOINT{4, 4}, 0), button);
}

TEST_F(HitTestTest, TextLinesAreTestedByShapeWhateverTheirScriptFlags)
{
    attach(32, 32);
    SObject* parent = parentIn(10, true);
    SObject* line = paths(parent, 1, {square(2, 2, 10)});
    line->kind = SCharacter::kTextLine;
    FakeDisplayObject* object = player->newDisplayObject(kSpriteClass);
    object->displayFlags = 0;  // not mouseEnabled
    keep(object);
    line->setScriptObject(object->opaque());
    list->updateScreen();
    EXPECT_EQ(list->hitTest(SPOINT{5, 5}, 0), line);

    // The same node as a shape is left out by its script flags.
    line->kind = SCharacter::kShape;
    list->setNeedsRedraw();
    EXPECT_EQ(list->hitTest(SPOINT{5, 5}, 0), nullptr);
}

TEST_F(HitTestTest, HitTestsOnTheGpuBuildSoftwareEdges)
{
    auto gpuContext = std::make_unique<GpuMemoryDisplayContext>(&view, 32, 32);
    GpuMemoryDisplayContext* context = gpuContext.get();
    contexts.push_back(std::move(gpuContext));
    list->stageMatrix = stageScale();
    list->setDisplayContext(context);
    SObject* parent = parentIn(10);
    SObject* shape = paths(parent, 1, {square(2, 2, 10)});
    list->updateScreen();
    ASSERT_NE(list->getRenderInterface(), nullptr);
    EXPECT_EQ(hitAt(5, 5), shape);
    EXPECT_EQ(list->hitTest(SPOINT{6, 6}, 0), shape);
    EXPECT_EQ(player->m_renderSuspendCount, 0) << "lowered on every exit";
    EXPECT_NE(list->getRenderInterface(), nullptr);

    // The count never goes below 0.
    player->changeRenderSuspendCount(true);
    EXPECT_EQ(player->m_renderSuspendCount, 0);
    player->changeRenderSuspendCount(false);
    EXPECT_EQ(list->getRenderInterface(), nullptr) << "suspended";
    player->changeRenderSuspendCount(true);
    // The shape list the screen update cached goes with the cache.
    context->gpu.cache.evictAll();
}

TEST_F(HitTestTest, EveryHitIsStoredInTheScriptArrayInOrder)
{
    attach(32, 32);
    SObject* parent = parentIn(10, true);
    SObject* low = paths(parent, 1, {square(0, 0, 20)});
    SObject* unlinked = paths(parent, 2, {square(0, 0, 20)});
    SObject* high = paths(parent, 3, {square(10, 10, 20)});
    FakeDisplayObject* lowObject = player->newDisplayObject(kSpriteClass);
    FakeDisplayObject* highObject = player->newDisplayObject(kSpriteClass);
    FakeDisplayObject* array = player->newDisplayObject(0);
    FakeDisplayObject* owner = player->newDisplayObject(0);
    for (FakeDisplayObject* o : {lowObject, highObject, array, owner})
        keep(o);
    low->setScriptObject(lowObject->opaque());
    high->setScriptObject(highObject->opaque());
    list->updateScreen();
    DrawTransform stage{};
    stage.matrix = list->stageMatrix;
    stage.colorTransform = kIdentityColorTransform;

    struct Row {
        int32_t x;
        int32_t y;
        std::map<int32_t, tolvane::ScriptObject*> stored;
    };
    const Row rows[] = {
            {15, 15, {{3, lowObject->opaque()}, {4, highObject->opaque()}}},
            {5, 5, {{3, lowObject->opaque()}}},
            {25, 25, {{3, highObject->opaque()}}},
            {31, 2, {}},
    };
    for (const Row& row : rows) {
        player->scriptArrays.clear();
        int32_t count = 3;  // the array's next index
        SObject* found = nullptr;
        parent->hitTestCollect(&found, stage, SPOINT{row.x, row.y}, nullptr, false, false, nullptr, array->opaque(),
                               &count, owner->opaque());
        EXPECT_EQ(count, 3 + static_cast<int32_t>(row.stored.size())) << row.x;
        EXPECT_EQ(player->scriptArrays[array->opaque()], row.stored) << row.x;
    }
    (void)unlinked;
}
