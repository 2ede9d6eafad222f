// The menu model: the host's list menus keep their items in order, find
// them by name and index, move an item between menus, give a submenu its
// parent; the event manager turns a platform selection into the script
// item's "select" under the user-action flag.
#include "tests/library/api/MenuFixture.h"

#include "player/core/CorePlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace menu_model_test {

// Checks model menus and items made through ensureCoreMenu and ensureCoreItem, with both platform
// factories cleared by the fixture, so the models are the ones made without a factory. Most checks
// call the model directly; coreItemCount and parentScriptMenu ask the same state from the script
// side. Links run from menu to item and from item to menu, and a submenu finds its parent through
// them. The last test goes from the model back to script: the event manager dispatches to a
// listener that reads the player's m_userActionFlag.
class MenuModelTest : public MenuFixture {};

TEST_F(MenuModelTest, ListMenusKeepTheirItemsInOrderAndFindThemByNameAndIndex)
{
    MenuObject* script = newMenu();
    ASSERT_NE(script, nullptr);
    Menu* menu = script->ensureCoreMenu();
    MenuItemObject* a = newItem("a");
    MenuItemObject* unnamed = newItem();
    MenuItemObject* b = newItem("b");
    MenuItemObject* stranger = newItem("a");
    ASSERT_TRUE(a && unnamed && b && stranger);
    MenuItem* ma = a->ensureCoreItem();
    MenuItem* mu = unnamed->ensureCoreItem();
    MenuItem* mb = b->ensureCoreItem();
    MenuItem* ms = stranger->ensureCoreItem();

    EXPECT_EQ(menu->addItem(ma), ma);
    EXPECT_EQ(menu->addItem(mb), mb);
    // Inserting at 1 moves b from 1 to 2: the order is now a, unnamed, b.
    EXPECT_EQ(menu->addItemAt(mu, 1), mu);
    // With three items the append position is 3, so 4 is out of range. Refused adds change
    // nothing: the count below stays 3 and the stranger's index is -1.
    EXPECT_EQ(menu->addItemAt(ms, 4), nullptr) << "past the end";
    EXPECT_EQ(menu->addItemAt(ms, -1), nullptr) << "before the start";
    EXPECT_EQ(menu->addItem(nullptr), nullptr);
    ASSERT_EQ(menu->numItems(), 3u);

    // Each row: the question and its answer as an index (-1 for none).
    auto indexOf = [&](MenuItem* item) { return item ? menu->getItemIndex(item) : -1; };
    // The answers are computed while the table is built, so they all describe the same three
    // items, before the removals below.
    const struct Row {
        const char* what;
        int32_t answer;
        int32_t expected;
    } rows[] = {
        {"item 0", indexOf(menu->getItemAt(0)), 0},
        {"item 2", indexOf(menu->getItemAt(2)), 2},
        {"item 3", indexOf(menu->getItemAt(3)), -1},
        {"item -1", indexOf(menu->getItemAt(-1)), -1},
        {"the unnamed item's index", menu->getItemIndex(mu), 1},
        {"an item of no menu", menu->getItemIndex(ms), -1},
        {"by the name \"a\": the first, not the stranger of the same name", indexOf(menu->getItemByName(core->internConstantCString("a"))), 0},
        {"by the name \"b\"", indexOf(menu->getItemByName(core->internConstantCString("b"))), 2},
        {"by no name: the unnamed item", indexOf(menu->getItemByName(nullptr)), 1},
        {"by a name nobody has", indexOf(menu->getItemByName(core->internConstantCString("c"))), -1},
        {"contains b", menu->containsItem(mb) ? 1 : 0, 1},
        {"contains the stranger", menu->containsItem(ms) ? 1 : 0, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.answer, row.expected) << row.what;
    EXPECT_EQ(ma->menu(), menu);

    // Removing: a stranger is none and nothing moves; a member goes.
    EXPECT_EQ(menu->removeItem(ms), nullptr);
    EXPECT_EQ(menu->removeItemAt(3), nullptr);
    EXPECT_EQ(menu->removeItem(mu), mu);
    // Removal also clears the item's link to its menu; the item after it moves down, b from 2 to
    // 1.
    EXPECT_EQ(mu->menu(), nullptr);
    EXPECT_EQ(menu->numItems(), 2u);
    EXPECT_EQ(menu->getItemAt(1), mb);
    EXPECT_EQ(menu->getItemByName(nullptr), nullptr) << "no unnamed item left";
    collect();
    EXPECT_EQ(menu->getItemAt(0), ma) << "the menu's counts keep its items";
    EXPECT_EQ(menu->getItemAt(1), mb);
}

TEST_F(MenuModelTest, AnItemIsInOneMenuAtATimeAndASubmenuKnowsItsParent)
{
    MenuObject* first = newMenu();
    MenuObject* second = newMenu();
    MenuObject* sub = newMenu();
    ASSERT_TRUE(first && second && sub);
    MenuItemObject* carrier = newItem("carrier");
    MenuItemObject* other = newItem("other");
    ASSERT_TRUE(carrier && other);
    hang(carrier, sub);
    // The parent is found through the carrier item's menu and is not fixed when the submenu is
    // hung: the carrier joins a menu only afterwards, and the parent then follows without another
    // setSubmenu.
    EXPECT_EQ(sub->ensureCoreMenu()->parent(), nullptr) << "an item in no menu gives no parent";
    addTo(first, carrier);
    addTo(first, other);
    EXPECT_EQ(sub->ensureCoreMenu()->parent(), first->ensureCoreMenu());
    EXPECT_EQ(sub->parentScriptMenu(), first);

    // Moving the carrier: out of the first menu, into the second.
    addTo(second, carrier);
    // Nothing removed the carrier from the first menu by hand; the add to the second did, taking
    // the count from 2 to 1.
    EXPECT_EQ(first->coreItemCount(), 1u);
    EXPECT_EQ(second->coreItemCount(), 1u);
    EXPECT_EQ(sub->parentScriptMenu(), second);
    // Moving within one menu keeps one entry.
    addTo(second, other);
    // The second menu holds carrier, other. Putting other at 0 must take out its old entry, else
    // the count would be 3.
    EXPECT_EQ(second->ensureCoreMenu()->addItemAt(other->ensureCoreItem(), 0), other->ensureCoreItem());
    EXPECT_EQ(second->coreItemCount(), 2u);
    EXPECT_EQ(second->ensureCoreMenu()->getItemAt(0), other->ensureCoreItem());
    EXPECT_EQ(second->ensureCoreMenu()->getItemAt(1), carrier->ensureCoreItem());
    // Taking the carrier out leaves the submenu without a parent.
    second->ensureCoreMenu()->removeItem(carrier->ensureCoreItem());
    EXPECT_EQ(sub->parentScriptMenu(), nullptr);
    carrier->ensureCoreItem()->setSubmenu(nullptr);
    EXPECT_EQ(carrier->ensureCoreItem()->submenu(), nullptr);
}

TEST_F(MenuModelTest, ItemPropertiesAndTheLabelOfTheScriptItemReachTheModelItem)
{
    MenuItemObject* item = newItem("n", "Open");
    ASSERT_NE(item, nullptr);
    MenuItem* model = item->ensureCoreItem();
    EXPECT_EQ(labelText(model), "Open") << "the label's units";
    EXPECT_TRUE(newItem("m")->ensureCoreItem()->label().empty()) << "no label, no units";
    EXPECT_FALSE(model->isSeparatorItem());
    EXPECT_TRUE(model->enabled());
    model->setEnabled(false);
    model->setKeyEquivalent('o');
    model->setKeyEquivalentModifiers(3);
    model->setChecked(1);
    model->setMnemonicIndex(2);
    const struct Row {
        const char* what;
        int32_t answer;
        int32_t expected;
    } rows[] = {
        {"enabled", model->enabled() ? 1 : 0, 0},
        {"key equivalent", model->keyEquivalent(), 'o'},
        {"modifiers", model->keyEquivalentModifiers(), 3},
        {"checked", model->checked(), 1},
        {"mnemonic", model->mnemonicIndex(), 2},
        {"shown on this host", model->isShowable() ? 1 : 0, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.answer, row.expected) << row.what;
    // A separator made as one says so.
    auto* separator = dynamic_cast<MenuItemObject*>(constructNamed("zinth.display.NativeMenuItem", {}));
    ASSERT_NE(separator, nullptr);
    // Set before the first ensureCoreItem. newItem would not do here: it makes the model item
    // itself, before the flag could be in place.
    separator->isSeparator = 1;
    EXPECT_TRUE(separator->ensureCoreItem()->isSeparatorItem());
    EXPECT_TRUE(separator->ensureCoreItem()->separatorFlag());
}

TEST_F(MenuModelTest, TheEventManagerSelectsUnderTheUserActionFlagAndClearsItAfterwards)
{
    MenuObject* menu = newMenu();
    MenuItemObject* item = newItem("x");
    ASSERT_TRUE(menu && item);
    addTo(menu, item);
    MenuItemEventManager* manager = item->ensureCoreItem()->eventManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->asOXU(), nullptr);
    EXPECT_EQ(manager->asOXU()->scriptItem(), item);

    // The flag as each listener saw it, and whether the listener throws.
    std::vector<int> seen;
    // Captured by reference along with seen, so one listener serves all rows; registering one per
    // row would leave several entries in seen.
    bool throwing = false;
    listen(item, "select", [&](EventObject*) {
        // Recorded before the throw, so a throwing row also leaves its one entry.
        seen.push_back(player->m_userActionFlag);
        if (throwing)
            toplevel->throwTypeError(1009);
    });
    const struct Row {
        const char* what;
        bool userInitiated;
        uint8_t flagBefore;
        bool throws;
        // flagSeen is the flag during the dispatch, flagAfter the flag once itemSelected has
        // returned. A user selection takes it from 0 to 1 and back to 0, even when the listener
        // throws; otherwise a 1 set beforehand stays 1 throughout.
        int flagSeen;
        uint8_t flagAfter;
    } rows[] = {
        {"by the user", true, 0, false, 1, 0},
        {"by the user, with a throwing listener", true, 0, true, 1, 0},
        {"not by the user: the flag untouched (clear)", false, 0, false, 0, 0},
        {"not by the user: the flag untouched (set)", false, 1, false, 1, 1},
    };
    for (const Row& row : rows) {
        seen.clear();
        throwing = row.throws;
        player->m_userActionFlag = row.flagBefore;
        // A copy, as consoleText gives a reference to the live text; only a throwing row may
        // change it.
        const std::string before = consoleText();
        // Starts as true so that the expected false must come from itemSelected.
        bool answer = true;
        // The listener's error must not escape itemSelected; it goes to the console instead.
        EXPECT_FALSE(raised([&] { answer = manager->itemSelected(row.userInitiated); }).raised) << row.what;
        EXPECT_FALSE(answer) << row.what;
        ASSERT_EQ(seen.size(), 1u) << row.what;
        EXPECT_EQ(seen[0], row.flagSeen) << row.what;
        EXPECT_EQ(player->m_userActionFlag, row.flagAfter) << row.what;
        EXPECT_EQ(consoleText() != before, row.throws) << row.what << ": reported as uncaught";
    }
    // The last row leaves the flag at 1; the check at the end needs it to start clear.
    player->m_userActionFlag = 0;

    // A manager without a script item dispatches nothing and answers false.
    auto* lone = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kRCObject)
            MenuItemEventManagerOXU(player.get());
    seen.clear();
    EXPECT_FALSE(lone->itemSelected(true));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(player->m_userActionFlag, 0);
}

}  // namespace menu_model_test
}  // namespace tolvane
