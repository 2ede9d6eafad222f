// A change of the rendering engine type makes the main display list drop
// its display context (no target on its main surface, the whole area to be
// redrawn) so that the next drawing starts from a context made for the new
// engine; setting the same type again leaves the context in place.
#include "tests/player/core/CoreTest.h"
#include "tests/support/coreplayer/MovieCanvas.h"

#include <gtest/gtest.h>

namespace rendering_engine_switch_test {

class RenderingEngineSwitchTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(m_canvas.attach(player.get(), globals, 40, 30));
    }
    void TearDown() override
    {
        m_canvas.detach();
        CoreTest::TearDown();
    }

    coreplayer_test::MovieCanvas m_canvas;
};

TEST_F(RenderingEngineSwitchTest, AChangedEngineDropsTheMainListsContext)
{
    DisplayList* list = m_canvas.list;
    ASSERT_NE(list->displayContext, nullptr);
    struct Step {
        const char* what;
        int32_t type;
        bool dropped;
    };
    const int32_t base = player->getRenderingEngineType();
    const Step steps[] = {{"the same type", base, false}, {"a new type", base + 1, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        list->setDisplayContext(m_canvas.context.get());
        list->mainSurface->dirtyCount = 0;
        player->setRenderingEngineType(step.type);
        EXPECT_EQ(list->displayContext == nullptr, step.dropped);
        EXPECT_EQ(list->mainSurface->target == nullptr, step.dropped);
        // Dropped: the whole surface waits for the next drawing.
        EXPECT_EQ(list->mainSurface->dirtyCount != 0, step.dropped);
        EXPECT_EQ(player->getRenderingEngineType(), step.type);
    }
}

// A context the list made for itself (and so owns) is deleted with the
// switch, not left behind; a context the list does not own is only let go.
class CountedDisplayContext final : public MemoryDisplayContext {
public:
    CountedDisplayContext(DisplayContextView* view, int* destroyed) : MemoryDisplayContext(view, 40, 30), m_destroyed(destroyed) {}
    ~CountedDisplayContext() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST_F(RenderingEngineSwitchTest, AnOwnedContextIsDeletedWithTheSwitch)
{
    DisplayList* list = m_canvas.list;
    struct Case {
        const char* what;
        bool owned;
    };
    int32_t type = player->getRenderingEngineType();
    for (const Case& k : {Case{"owned", true}, Case{"not owned", false}}) {
        SCOPED_TRACE(k.what);
        int destroyed = 0;
        auto context = std::make_unique<CountedDisplayContext>(&m_canvas.view, &destroyed);
        list->setDisplayContext(context.get());
        list->ownsDisplayContext = k.owned ? 1 : 0;
        if (k.owned)
            context.release();
        player->setRenderingEngineType(++type);
        EXPECT_EQ(list->displayContext, nullptr);
        EXPECT_EQ(list->ownsDisplayContext, 0);
        EXPECT_EQ(destroyed, k.owned ? 1 : 0);
        context.reset();
    }
    list->setDisplayContext(m_canvas.context.get());
}

}  // namespace rendering_engine_switch_test
