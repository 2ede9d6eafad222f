// A script menu and its core menu: the core menu made on first use and
// bound back, kept afterwards, replaced by a binding; the item count and
// the parent's script object asked of the core menu.
#include "tests/library/api/EventClassesFixture.h"

#include "api/desktop/Menu.h"
#include "library/api/display/MenuClasses.h"
#include "vm/gc/GC.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace menu_binding_test {

// A core menu of a platform with items and a parent.
class ItemsMenu final : public Menu {
public:
    ItemsMenu(CorePlayer* owner, int32_t items, Menu* parent) : Menu(owner), m_items(items), m_parent(parent) {}
    Menu* getParentMenu() const override { return m_parent.value(); }
    int32_t getItemCount() const override { return m_items; }

private:
    int32_t m_items;
    Krgc::WriteBarrierRC<Menu*> m_parent;
};

class MenuBindingTest : public EventClassesFixture {
protected:
    void TearDown() override
    {
        Menu::factory() = nullptr;
        EventClassesFixture::TearDown();
    }
    MenuObject* newMenu()
    {
        auto* menu = dynamic_cast<MenuObject*>(constructNamed("zinth.display.NativeMenu", {}));
        EXPECT_NE(menu, nullptr) << lastError.className << " " << lastError.id;
        return menu;
    }
    template <class T, class... Args>
    T* onHeap(Args... args)
    {
        return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kRCObject)
                T(player.get(), args...);
    }
};

TEST_F(MenuBindingTest, TheCoreMenuIsMadeOnceAndBoundBack)
{
    MenuObject* menu = newMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->coreMenu.value(), nullptr) << "nothing before the first use";
    Menu* core = menu->ensureCoreMenu();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(menu->ensureCoreMenu(), core);
    EXPECT_EQ(core->getScriptObject(), menu);
    EXPECT_EQ(core->owner(), player.get());
    collect();
    EXPECT_EQ(menu->ensureCoreMenu(), core) << "the counted references keep both";
    EXPECT_EQ(core->getScriptObject(), menu);
}

TEST_F(MenuBindingTest, TheQuestionsMakeTheCoreMenuAndAnswerItsCountAndParent)
{
    // Without a platform factory: a menu with no items and no parent.
    const struct Row {
        const char* what;
        int (*ask)(MenuObject*);
        int expected;
    } rows[] = {
        {"coreItemCount", [](MenuObject* m) { return m->coreItemCount(); }, 0},
        {"parentMenuObject", [](MenuObject* m) { return m->parentMenuObject() ? 1 : 0; }, 0},
    };
    for (const Row& row : rows) {
        MenuObject* menu = newMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(row.ask(menu), row.expected) << row.what;
        EXPECT_NE(menu->coreMenu.value(), nullptr) << row.what << " made the core menu";
    }
    // A platform menu with items under a parent bound to a script menu.
    MenuObject* parent = newMenu();
    MenuObject* child = newMenu();
    ASSERT_TRUE(parent && child);
    Menu* parentCore = parent->ensureCoreMenu();
    child->bindCoreMenu(onHeap<ItemsMenu>(3, parentCore));
    EXPECT_EQ(child->coreItemCount(), 3);
    EXPECT_EQ(child->parentMenuObject(), parent);
    // A parent without a script object answers null.
    MenuObject* orphan = newMenu();
    ASSERT_NE(orphan, nullptr);
    orphan->bindCoreMenu(onHeap<ItemsMenu>(1, onHeap<ItemsMenu>(0, nullptr)));
    EXPECT_EQ(orphan->parentMenuObject(), nullptr);
}

TEST_F(MenuBindingTest, BindingReplacesTheCoreMenuAndTheOldKeepsItsBackReference)
{
    Menu::factory() = [](CorePlayer* owner) -> Menu* {
        return new (owner->playerGC(),
                    Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kRCObject)
                ItemsMenu(owner, 7, nullptr);
    };
    MenuObject* menu = newMenu();
    ASSERT_NE(menu, nullptr);
    Menu* first = menu->ensureCoreMenu();
    EXPECT_EQ(menu->coreItemCount(), 7) << "the platform's factory made it";
    Menu* second = onHeap<ItemsMenu>(2, nullptr);
    menu->bindCoreMenu(second);
    EXPECT_EQ(menu->ensureCoreMenu(), second);
    EXPECT_EQ(second->getScriptObject(), menu);
    EXPECT_EQ(first->getScriptObject(), menu);
    EXPECT_EQ(menu->coreItemCount(), 2);
}

}  // namespace menu_binding_test
}  // namespace tolvane
