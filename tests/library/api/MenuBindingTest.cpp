// A script menu and its core menu: the core menu made on first use and
// bound back, kept afterwards, replaced by a binding; the item count and
// the parent's script object asked of the core menu.
#include "tests/library/api/EventClassesFixture.h"

#include "api/desktop/Menu.h"
#include "api/desktop/MenuObject.h"
#include "vm/gc/GC.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace menu_binding_test {

// A core menu of a platform with items and a parent.
class ItemsMenu final : public Menu {
public:
    ItemsMenu(CorePlayer* owner, uint32_t items, Menu* parent) : Menu(owner), m_items(items), m_parent(parent) {}
    Menu* parent() const override { return m_parent.value(); }
    uint32_t numItems() const override { return m_items; }
    MenuItem* addItemAt(MenuItem*, int32_t) override { return nullptr; }
    MenuItem* getItemAt(int32_t) const override { return nullptr; }
    MenuItem* removeItemAt(int32_t) override { return nullptr; }
    void invalidate() override {}

private:
    uint32_t m_items;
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
    EXPECT_EQ(core->scriptObject(), menu);
    EXPECT_EQ(core->owner(), player.get());
    collect();
    EXPECT_EQ(menu->ensureCoreMenu(), core) << "the counted references keep both";
    EXPECT_EQ(core->scriptObject(), menu);
}

TEST_F(MenuBindingTest, TheQuestionsMakeTheCoreMenuAndAnswerItsCountAndParent)
{
    // Without a platform factory: a menu with no items and no parent.
    const struct Row {
        const char* what;
        int (*ask)(MenuObject*);
        int expected;
    } rows[] = {
        {"coreItemCount", [](MenuObject* m) { return static_cast<int>(m->coreItemCount()); }, 0},
        {"parentScriptMenu", [](MenuObject* m) { return m->parentScriptMenu() ? 1 : 0; }, 0},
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
    child->setCoreMenu(onHeap<ItemsMenu>(3u, parentCore));
    EXPECT_EQ(child->coreItemCount(), 3u);
    EXPECT_EQ(child->parentScriptMenu(), parent);
    // A parent without a script object answers null.
    MenuObject* orphan = newMenu();
    ASSERT_NE(orphan, nullptr);
    orphan->setCoreMenu(onHeap<ItemsMenu>(1u, onHeap<ItemsMenu>(0u, nullptr)));
    EXPECT_EQ(orphan->parentScriptMenu(), nullptr);
}

TEST_F(MenuBindingTest, BindingReplacesTheCoreMenuAndTheOldKeepsItsBackReference)
{
    Menu::factory() = [](CorePlayer* owner) -> Menu* {
        return new (owner->playerGC(),
                    Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kRCObject)
                ItemsMenu(owner, 7u, nullptr);
    };
    MenuObject* menu = newMenu();
    ASSERT_NE(menu, nullptr);
    Menu* first = menu->ensureCoreMenu();
    EXPECT_EQ(menu->coreItemCount(), 7u) << "the platform's factory made it";
    Menu* second = onHeap<ItemsMenu>(2u, nullptr);
    menu->setCoreMenu(second);
    EXPECT_EQ(menu->ensureCoreMenu(), second);
    EXPECT_EQ(second->scriptObject(), menu);
    EXPECT_EQ(first->scriptObject(), menu);
    EXPECT_EQ(menu->coreItemCount(), 2u);
}

}  // namespace menu_binding_test
}  // namespace tolvane
