// What the stage tells the content around it: children of the stage that
// carry the layout flag hear each recomputed layout, a list's own stage
// rectangle takes the frame's place in the mapping unless the stage is
// unscaled, and each view names its root timeline (the root movie for the
// main list, the list's own movie for another).
#include "tests/player/core/PointerTest.h"

#include "api/display/SpriteObject.h"
#include "tests/support/coreplayer/SizedStageView.h"

#include <cmath>
#include <string>

namespace stage_notify_test {

using pointer_test::PointerTest;

// A Sprite that records each layout change it hears. It adds no member (the
// slot area follows the native part), so the calls are kept aside.
class LayoutSprite final : public tolvane::SpriteObject {
public:
    using SpriteObject::SpriteObject;
    void stageLayoutChanged() override { ++calls()[this]; }
    static std::map<const void*, int>& calls()
    {
        static std::map<const void*, int> table;
        return table;
    }
};

class StageNotifyTest : public PointerTest {
protected:
    void TearDown() override
    {
        if (player)
            player->setStageViewClient(nullptr);
        LayoutSprite::calls().clear();
        PointerTest::TearDown();
    }
    // A layout sprite bound in place of the node's Sprite.
    LayoutSprite* bindLayoutSprite(SObject* n, bool flagged)
    {
        tolvane::ClassClosure* cls = toplevel->resolveClassById(pointer_test::kSpriteClassId);
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        auto* made = keep(tolvane::ClassClosure::createSized<LayoutSprite>(cls->ivtable(), cls->prototypePtr()));
        made->setNode(n);
        if (flagged)
            made->setFlags(made->flags() | tolvane::DisplayObject::kStageLayout);
        return made;
    }
    // Lays the main list out again from a mapping it does not have yet (the
    // list tells its children only when the mapping changes).
    void relayout()
    {
        player->m_quality = 0;
        matrixSetScaleFloat(3.0f, 3.0f, &list->stageMatrix);
        player->layoutView(list, 2);
    }
    static double scaleX(const MATRIX& m) { return matrixIsFloat(&m) ? m._fp.a : m._fixed.a / 65536.0; }
    static double scaleY(const MATRIX& m) { return matrixIsFloat(&m) ? m._fp.d : m._fixed.d / 65536.0; }

    coreplayer_test::SizedStageView stageView;
};

TEST_F(StageNotifyTest, ChildrenOfTheStageWithTheLayoutFlagHearEachNewLayout)
{
    playMovie();
    ASSERT_FALSE(HasFatalFailure());
    SObject* movieRoot = movie->rootNode();
    ASSERT_EQ(movieRoot->parent, list->getRootNode()) << "the movie's root is a child of the stage";
    const struct Case {
        const char* name;
        bool rootFlagged;
        bool nestedFlagged;
        int rootCalls;
        int nestedCalls;
    } cases[] = {
        {"flagged child of the stage", true, false, 1, 0},
        {"child of the stage without the flag", false, false, 0, 0},
        {"a flagged node below the stage's children is not told", false, true, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LayoutSprite::calls().clear();
        LayoutSprite* root = bindLayoutSprite(movieRoot, k.rootFlagged);
        LayoutSprite* nested = bindLayoutSprite(node("a"), k.nestedFlagged);
        EXPECT_EQ(player->wantsLayout(root), k.rootFlagged);
        relayout();
        EXPECT_EQ(LayoutSprite::calls()[root], k.rootCalls);
        EXPECT_EQ(LayoutSprite::calls()[nested], k.nestedCalls);
        // The same mapping again tells nobody.
        player->layoutView(list, 2);
        EXPECT_EQ(LayoutSprite::calls()[root], k.rootCalls);
    }
    EXPECT_FALSE(player->wantsLayout(nullptr));
    player->notifyLayout(nullptr);
}

TEST_F(StageNotifyTest, AListsOwnStageRectangleIsMappedUnlessTheStageIsUnscaled)
{
    playMovie();
    ASSERT_FALSE(HasFatalFailure());
    stageView.width = 200;
    stageView.height = 200;
    player->setStageViewClient(&stageView);
    const SRECT frame = movie->m_frameRect;
    const SRECT own{0, 4000, 0, 1000};
    const SRECT none{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    constexpr uint32_t kExactFit = 2;
    constexpr uint32_t kNoScale = 3;
    const struct Case {
        const char* name;
        SRECT ownRect;
        uint32_t scaleMode;
        SRECT mapped;
    } cases[] = {
        {"exact fit of the own rectangle", own, kExactFit, own},
        {"exact fit of the frame without one", none, kExactFit, frame},
        {"unscaled: the frame, whatever the list holds", own, kNoScale, frame},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        list->ownStageRect = k.ownRect;
        list->stageSettings = k.scaleMode;
        relayout();
        const MATRIX& m = list->stageMatrix;
        if (k.scaleMode == kExactFit) {
            // The mapped rectangle fills the view's 200 x 200 pixels.
            EXPECT_NEAR(scaleX(m), stageView.width / double(k.mapped.xmax - k.mapped.xmin), 1e-4);
            EXPECT_NEAR(scaleY(m), stageView.height / double(k.mapped.ymax - k.mapped.ymin), 1e-4);
        } else {
            // One pixel per 20 twips, centred on the mapped rectangle.
            EXPECT_NEAR(scaleX(m), 1 / 20.0, 1e-4);
            EXPECT_EQ(m.tx, stageView.width / 2 - (k.mapped.xmin + k.mapped.xmax) / 2 / 20);
        }
    }
}

TEST_F(StageNotifyTest, AListsOwnStageRectangleFollowsEachResizeOfTheView)
{
    playMovie();
    ASSERT_FALSE(HasFatalFailure());
    player->setStageViewClient(&stageView);
    const SRECT own{0, 4000, 0, 1000};
    constexpr uint32_t kExactFit = 2;
    list->ownStageRect = own;
    list->stageSettings = kExactFit;
    const struct {
        int32_t width, height;
    } sizes[] = {{200, 200}, {400, 100}, {80, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        stageView.width = size.width;
        stageView.height = size.height;
        relayout();
        const MATRIX& m = list->stageMatrix;
        EXPECT_NEAR(scaleX(m), size.width / double(own.xmax - own.xmin), 1e-4);
        EXPECT_NEAR(scaleY(m), size.height / double(own.ymax - own.ymin), 1e-4);
    }
}

TEST_F(StageNotifyTest, EachViewNamesItsRootTimeline)
{
    playMovie();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(player->viewRootTimeline(player->mainView()), movie);
    EXPECT_EQ(player->viewRootTimeline(nullptr), nullptr);

    auto* window = new (gc) DisplayList(gc);
    keep(window);
    window->attachPlayer(player.get());
    ScriptPlayer* own = window->rootMovie;
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, movie);
    EXPECT_EQ(player->viewRootTimeline(window->asView()), own);
    delete window;
}

}  // namespace stage_notify_test
