// The menu natives: script menus and items bound to their model objects,
// model objects turned back into script objects, and the "select",
// "preparing" and "displaying" dispatches through items, menus and parent
// menus, with their guards and the containment of listener errors.
#include "tests/library/api/MenuFixture.h"

#include "player/core/CorePlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace menu_natives_test {

// A platform menu that keeps nothing (the device's answers).
class EmptyMenu final : public Menu {
public:
    explicit EmptyMenu(CorePlayer* owner) : Menu(owner) {}
    Menu* parent() const override { return nullptr; }
    uint32_t numItems() const override { return 0; }
    MenuItem* addItemAt(MenuItem*, int32_t) override { return nullptr; }
    MenuItem* getItemAt(int32_t) const override { return nullptr; }
    MenuItem* removeItemAt(int32_t) override { return nullptr; }
    void invalidate() override {}
};

class MenuNativesTest : public MenuFixture {
protected:
    // Each listener appends its tag to the trace when it runs.
    void trace(EventDispatcherObject* d, const char* type, std::string tag)
    {
        listen(d, type, [this, tag](EventObject* e) {
            m_trace += tag;
            m_trace += e->currentTarget.value() == e->target.value() ? "@ " : " ";
        });
    }
    std::string takeTrace()
    {
        std::string t = m_trace;
        m_trace.clear();
        return t;
    }
    String* s(const char* text) { return core->internConstantCString(text); }

    std::string m_trace;
};

TEST_F(MenuNativesTest, OnAPlatformWithoutMenuItemsEveryMenuIsEmpty)
{
    Menu::factory() = [](CorePlayer* owner) -> Menu* {
        return new (owner->playerGC(),
                    Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kRCObject)
                EmptyMenu(owner);
    };
    MenuObject* menu = newMenu();
    ASSERT_NE(menu, nullptr);
    for (int32_t index : {-1, 0, 1, 100})
        EXPECT_EQ(menu->getItemAt(index), nullptr) << index;
    EXPECT_FALSE(menu->selectPropagated());
    trace(menu, "select", "menu");
    EXPECT_TRUE(menu->selectPropagated()) << "set without visiting anything";
    trace(menu, "preparing", "menu");
    EXPECT_FALSE(menu->dispatchPreparing());
    EXPECT_EQ(takeTrace(), "menu@ ") << "the menu alone";
    EXPECT_EQ(menu->createdItems().length(), 0u);
}

TEST_F(MenuNativesTest, OnlyTheFirstSelectListenerChangeTellsTheSubmenus)
{
    MenuObject* top = newMenu();
    MenuObject* sub = newMenu();
    ASSERT_TRUE(top && sub);
    MenuItemObject* carrier = addTo(top, newItem("carrier"));
    hang(carrier, sub);
    for (const char* type : {"displaying", "preparing"}) {
        trace(top, type, "t");
        EXPECT_FALSE(top->selectPropagated()) << type;
        EXPECT_FALSE(sub->selectPropagated()) << type;
    }
    trace(top, "select", "t");
    EXPECT_TRUE(top->selectPropagated());
    EXPECT_TRUE(sub->selectPropagated()) << "the submenu of the item heard it";
    EXPECT_EQ(carrier->submenuScriptObject(), sub);
    // A second change visits nothing: a submenu hung since stays untold.
    MenuObject* later = newMenu();
    ASSERT_NE(later, nullptr);
    hang(addTo(top, newItem("late")), later);
    trace(top, "select", "t2");
    EXPECT_FALSE(later->selectPropagated());
}

TEST_F(MenuNativesTest, StoppingAtAMenuKeepsTheParentsFromTheEventAndPreventingChangesNothing)
{
    MenuObject* top = newMenu();
    MenuObject* sub = newMenu();
    ASSERT_TRUE(top && sub);
    hang(addTo(top, newItem("carrier")), sub);
    MenuItemObject* leaf = addTo(sub, newItem("leaf"));
    trace(leaf, "select", "leaf");
    trace(sub, "select", "sub");
    trace(top, "select", "top");
    EXPECT_FALSE(leaf->dispatchSelect());
    EXPECT_EQ(takeTrace(), "leaf@ sub top ") << "the item, its menu, the parent";

    bool stop = true;
    listen(sub, "select", [&](EventObject* e) {
        if (stop)
            e->stopPropagation();
        e->preventDefault();
    });
    EXPECT_FALSE(leaf->dispatchSelect()) << "not cancelable: preventing answers nothing";
    EXPECT_EQ(takeTrace(), "leaf@ sub ") << "stopped at the submenu";
    stop = false;
    listen(leaf, "select", [&](EventObject* e) { e->preventDefault(); });
    EXPECT_FALSE(leaf->dispatchSelect());
    EXPECT_EQ(takeTrace(), "leaf@ sub top ");

    // The lifecycle events: the menu, then each item; preventing changes
    // nothing and stopping at the menu keeps the items from the event.
    trace(sub, "displaying", "sub");
    trace(leaf, "displaying", "leaf");
    listen(sub, "displaying", [&](EventObject* e) { e->preventDefault(); });
    EXPECT_FALSE(sub->dispatchDisplaying());
    EXPECT_EQ(takeTrace(), "sub@ leaf@ ");
    listen(sub, "displaying", [&](EventObject* e) { e->stopPropagation(); });
    EXPECT_FALSE(sub->dispatchDisplaying());
    EXPECT_EQ(takeTrace(), "sub@ ");
    // An item's own lifecycle event stays with it.
    EXPECT_FALSE(leaf->dispatchLifecycleEvent(s("displaying")));
    EXPECT_EQ(takeTrace(), "leaf@ ");
}

TEST_F(MenuNativesTest, AListenerErrorIsReportedAndTheDispatchAnswersFalse)
{
    MenuObject* menu = newMenu();
    ASSERT_NE(menu, nullptr);
    MenuItemObject* item = addTo(menu, newItem("boom"));
    listen(item, "select", [&](EventObject*) { toplevel->throwTypeError(1009); });
    listen(menu, "preparing", [&](EventObject*) { toplevel->throwTypeError(1009); });
    const struct Row {
        const char* what;
        std::function<bool()> dispatch;
    } rows[] = {
        {"dispatchSelect", [&] { return item->dispatchSelect(); }},
        {"dispatchPreparing", [&] { return menu->dispatchPreparing(); }},
    };
    for (const Row& row : rows) {
        const std::string before = consoleText();
        bool answer = true;
        const Raised r = raised([&] { answer = row.dispatch(); });
        EXPECT_FALSE(r.raised) << row.what << ": nothing reaches the caller";
        EXPECT_FALSE(answer) << row.what;
        EXPECT_NE(consoleText(), before) << row.what << ": reported as uncaught";
    }
}

TEST_F(MenuNativesTest, ScriptObjectsOfModelObjectsAreMadeOnceAndKeptInItemOrder)
{
    MenuObject* menu = newMenu();
    ASSERT_NE(menu, nullptr);
    // A submenu made on the model side gets one script menu.
    Menu* model = createCoreMenu(player.get());
    MenuObject* first = MenuObject::scriptMenuFor(model, menu);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MenuObject::scriptMenuFor(model, menu), first);
    EXPECT_EQ(model->scriptObject(), first);
    EXPECT_EQ(MenuObject::scriptMenuFor(nullptr, menu), nullptr);

    // Items made on the model side get their script items on first ask,
    // kept in the created-items list in item order.
    Menu* core = menu->ensureCoreMenu();
    std::vector<MenuItem*> items;
    for (int i = 0; i < 3; ++i) {
        auto* manager = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize |
                                         Krgc::GC::kRCObject) MenuItemEventManagerOXU(player.get());
        items.push_back(createCoreMenuItem(player.get(), manager, false));
        core->addItem(items.back());
    }
    MenuItemObject* last = menu->getItemAt(2);
    MenuItemObject* firstItem = menu->getItemAt(0);
    ASSERT_TRUE(last && firstItem);
    EXPECT_EQ(menu->getItemAt(2), last) << "asked again: the same script item";
    EXPECT_EQ(menu->createdItems().length(), 2u) << "no growth on the second ask";
    MenuItemObject* middle = menu->getItemAt(1);
    ASSERT_NE(middle, nullptr);
    ASSERT_EQ(menu->createdItems().length(), 3u);
    EXPECT_EQ(menu->createdItems().at(0), firstItem);
    EXPECT_EQ(menu->createdItems().at(2), last);
    EXPECT_EQ(last->ensureCoreItem(), items[2]);
    EXPECT_EQ(last->menuScriptObject(), menu);
    bool created = true;
    EXPECT_EQ(MenuItemObject::scriptItemFor(items[1], menu, &created), middle);
    EXPECT_FALSE(created);
    collect();
    EXPECT_EQ(menu->getItemAt(1), middle) << "the list keeps them";
}

TEST_F(MenuNativesTest, NoMenuEventIsDispatchedWhileThePlayerQuits)
{
    MenuObject* menu = newMenu();
    ASSERT_NE(menu, nullptr);
    MenuItemObject* item = addTo(menu, newItem("q"));
    for (const char* type : {"select", "preparing", "displaying"}) {
        trace(menu, type, "m");
        trace(item, type, "i");
    }
    player->setQuitRequested(true);
    EXPECT_FALSE(item->dispatchSelect());
    EXPECT_FALSE(menu->dispatchPreparing());
    EXPECT_FALSE(menu->dispatchDisplaying());
    EXPECT_FALSE(item->dispatchLifecycleEvent(s("displaying")));
    EXPECT_FALSE(item->ensureCoreItem()->eventManager()->itemSelected(true));
    EXPECT_EQ(takeTrace(), "") << "nothing reached script";
    EXPECT_EQ(player->m_userActionFlag, 0);
    player->setQuitRequested(false);
    EXPECT_FALSE(item->dispatchSelect());
    EXPECT_EQ(takeTrace(), "i@ m ");
}

// A "select" listener takes the submenu out of its parent, drops every
// script reference to it and collects: the walk up the parents holds each
// menu it is at, so nothing freed is touched (clean under the sanitizer).
TEST_F(MenuNativesTest, AListenerThatDropsTheSubmenuDuringTheWalkFreesNothingUnderIt)
{
    MenuObject* top = newMenu();
    ASSERT_NE(top, nullptr);
    MenuItemObject* carrier = addTo(top, newItem("carrier"));
    MenuItemObject* leaf = nullptr;
    {
        MenuObject* sub = MenuObject::scriptMenuFor(createCoreMenu(player.get()), top);
        ASSERT_NE(sub, nullptr);
        hang(carrier, sub);
        leaf = addTo(sub, newItem("leaf"));
        listen(sub, "select", [&](EventObject*) {
            top->ensureCoreMenu()->removeItem(carrier->ensureCoreItem());
            carrier->ensureCoreItem()->setSubmenu(nullptr);
            collect();
            m_trace += "sub ";
        });
    }
    trace(top, "select", "top");
    EXPECT_FALSE(leaf->dispatchSelect());
    EXPECT_EQ(takeTrace(), "sub ") << "taken out of the parent: the parent hears nothing";
    collect();
    EXPECT_EQ(top->coreItemCount(), 0u);
}

// A two-level menu of twenty items with key equivalents: a platform
// selection reaches the item, its menu, then the parent; the lifecycle
// events reach the menu and each item.
TEST_F(MenuNativesTest, ATwoLevelMenuOfTwentyItemsHearsTheSelectionAndItsLifecycle)
{
    MenuObject* top = newMenu();
    MenuObject* sub = newMenu();
    ASSERT_TRUE(top && sub);
    std::vector<MenuItemObject*> items;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "item" + std::to_string(i);
        MenuItemObject* item = addTo(i < 10 ? top : sub, newItem(name.c_str(), name.c_str()));
        ASSERT_NE(item, nullptr);
        item->ensureCoreItem()->setKeyEquivalent('a' + i);
        items.push_back(item);
    }
    hang(items[9], sub);
    EXPECT_EQ(top->coreItemCount(), 10u);
    EXPECT_EQ(sub->coreItemCount(), 10u);
    EXPECT_EQ(sub->parentScriptMenu(), top);
    EXPECT_EQ(items[15]->menuScriptObject(), sub);
    EXPECT_EQ(items[9]->submenuScriptObject(), sub);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(items[i]->ensureCoreItem()->keyEquivalent(), 'a' + i);
        EXPECT_EQ(labelText(items[i]->ensureCoreItem()), "item" + std::to_string(i));
    }
    Menu* subModel = sub->ensureCoreMenu();
    EXPECT_EQ(subModel->getItemByName(s("item17")), items[17]->ensureCoreItem());

    trace(items[17], "select", "item");
    trace(sub, "select", "sub");
    trace(top, "select", "top");
    EXPECT_FALSE(items[17]->ensureCoreItem()->eventManager()->itemSelected(true));
    EXPECT_EQ(takeTrace(), "item@ sub top ");
    EXPECT_EQ(player->m_userActionFlag, 0);

    trace(sub, "preparing", "sub");
    trace(items[10], "preparing", "first");
    trace(items[19], "preparing", "last");
    trace(sub, "displaying", "sub");
    EXPECT_FALSE(sub->dispatchPreparing());
    EXPECT_EQ(takeTrace(), "sub@ first@ last@ ");
    EXPECT_FALSE(sub->dispatchDisplaying());
    EXPECT_EQ(takeTrace(), "sub@ ");
}

}  // namespace menu_natives_test
}  // namespace tolvane
