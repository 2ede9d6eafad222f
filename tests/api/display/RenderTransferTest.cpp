// "render" listeners of display objects that had no display list yet: the
// asking contexts wait on the object and go to the display list when the
// object's subtree is added under a node of that list.
#include "api.ids.h"
#include "tests/api/display/DisplayFixture.h"

#include "api/events/ListenerTables.h"
#include "api/events/RenderContextList.h"

#include <string>

namespace tolvane {
namespace render_transfer_test {

class RenderTransfer : public DisplayFixture {
protected:
    void listenForRender(DisplayObject* object)
    {
        const Thrown thrown = run([&] {
            object->addEventListener(name("render"), listener([](EventObject*) {}), false, 0, false);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
    }
    bool registered(DisplayObject* object)
    {
        return player->mainDisplayList()->findRenderListener(object, ownContext) != nullptr;
    }
    uint32_t waiting(DisplayObject* object)
    {
        ListenerTables* tables = object->listenerTables();
        RenderContextList* contexts = tables ? tables->renderContexts.value() : nullptr;
        return contexts ? contexts->count() : 0;
    }
};

TEST_F(RenderTransfer, WaitingRegistrationsGoToTheListTheirSubtreeEnters)
{
    const struct {
        const char* what;
        bool parentOnStage;
        bool listenerNested;
    } cases[] = {
        {"an object added on the stage", true, false},
        {"an object inside a container added on the stage", true, true},
        {"an object added to a container off the stage", false, false},
        {"an object inside a container added off the stage", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ContainerObject* parent = container();
        // On the stage as the display list links it (bound to the list).
        if (c.parentOnStage)
            DisplayList::moveChildToIndex(player.get(), parent->node(), stageRoot(), 0, false);
        ContainerObject* holder = container();
        DisplayObject* listening = c.listenerNested ? displayObject(holder->node()) : displayObject();
        listenForRender(listening);
        ASSERT_FALSE(registered(listening)) << "no list yet";
        ASSERT_EQ(waiting(listening), 1u);

        DisplayObject* added = c.listenerNested ? static_cast<DisplayObject*>(holder) : listening;
        const Thrown thrown = run([&] { parent->addChild(added); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(registered(listening), c.parentOnStage);
        EXPECT_EQ(waiting(listening), c.parentOnStage ? 0u : 1u);
        if (DisplayList::RenderListener* found = player->mainDisplayList()->findRenderListener(listening, ownContext)) {
            EXPECT_EQ(found->count, 1);
        }
    }
}

}  // namespace render_transfer_test
}  // namespace tolvane
