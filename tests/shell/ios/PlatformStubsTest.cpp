// The device's fixed answers: the inactive player services (no debugger,
// no recording, no actions manager), the always-empty script clipboard and
// the core menus without items or parent that the shell installs.
#include "api/desktop/Clipboard.h"
#include "api/desktop/Menu.h"
#include "api/display/InteractiveObject.h"
#include "player/core/globals/Profiler.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/platform/ShellAnswers.h"
#include "shell/ios/platform/CTClipboard.h"
#include "shell/ios/platform/CTMenu.h"
#include "shell/ios/runtime/ResourceManager.h"
#include "tests/shell/ios/ShellPlayerFixture.h"

#include <gtest/gtest.h>


namespace platform_stubs_test {

// Checks the fixed answers that a shell-built player and its platform classes give, then checks
// how those classes get installed. The tests reach the clipboard and menus through static factory
// slots: a test stores a create function in a slot, or lets the CTShellGlobals constructor do it,
// and then asks the shared interface for an object. The slots and the answer profile outlive a
// single object, so tests set the slots they depend on before using them. Setters run before
// getters, so a stored value would show up as a wrong answer.
class PlatformStubsTest : public ShellPlayerFixture {};

// The answers are collected while the array is being initialised, before any comparison runs. A
// player without a profiler counts as 0 in both profiler rows, so those rows hold with or without
// one. The lock row is the only one that expects 1.
TEST_F(PlatformStubsTest, TheInactiveServicesAnswerAsIfNoDebuggerWereAttached)
{
    // Each fixed answer at the place the player asks it.
    const struct Row {
        // Printed when a row fails, since the loop's line number alone would not tell which query
        // differed.
        const char* place;
        // Wide enough to hold the bool, count and byte-length answers alike, so one loop can
        // compare them all.
        long long answer;
        long long expected;
    } rows[] = {
        {"the actions manager's busy query", player->actionsManagerBusy(), 0},
        {"the actions manager asked by the host commands", player->actionsManager()->isRunningActions(2), 0},
        {"the actions manager's lock", player->actionsManager()->mutexValid(), 1},
        {"the actions manager's thread, made and never started", player->actionsManager()->thread().isRunning(), 0},
        {"the content debugger's stop before actions", player->playerDebugger().shouldStopBeforeActions(), 0},
        {"the content debugger's hold of the frame", player->playerDebugger().holdsFrame(), 0},
        {"the content debugger's watch points", player->playerDebugger().hasWatchpoint(player, "x"), 0},
        {"the content debugger's break", player->playerDebugger().breakRequested(), 0},
        {"the content debugger's recorded bytes", static_cast<long long>(player->playerDebugger().recorder().length()), 0},
        {"the debugger-connected query of the network and security paths", player->debuggerConnected(), 0},
        {"the content debugger's connection", player->playerDebugger().connected(), 0},
        {"the movies waiting for a debugger", player->playerDebugger().playersWaiting().numItems(), 0},
        {"the profiler's wish for data", player->profiler() && player->profiler()->profilingWanted(), 0},
        {"the profiler's recorded bytes", player->profiler() ? static_cast<long long>(player->profiler()->recorder().length()) : 0, 0},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
    // wrong answer.
    for (const Row& row : rows)
        EXPECT_EQ(row.answer, row.expected) << row.place;
    // The actions manager hears every tick and stays idle.
    player->actionsManager()->notifyTick();
    // Same query as the first row, asked again because the tick could have changed the state.
    EXPECT_EQ(player->actionsManagerBusy(), 0);
    // The waiting table is a working table that owns nothing.
    PlayersWaitingTable table;
    EXPECT_TRUE(table.hasBuckets());
    EXPECT_TRUE(table.insert(7, 70));
    // Starts at 0 so that the 70 checked below can only have been written by the lookup of key 7.
    uintptr_t value = 0;
    EXPECT_TRUE(table.lookup(7, &value));
    EXPECT_EQ(value, 70u);
}

// Each pass makes one clipboard, writes through every kind of put, clears it, and then reads
// everything back as null. The capability queries still answer true, so a caller is told it may
// read and write even though nothing is kept.
TEST_F(PlatformStubsTest, TheScriptClipboardIsAlwaysEmpty)
{
    tolvane::Clipboard::factory() = &tolvane::CTClipboard::create;
    // Both values are tried because the private flag is the one answer that must follow the
    // argument; the remaining answers are the same for both kinds.
    for (const bool isPrivate : {true, false}) {
        tolvane::Clipboard* clipboard = tolvane::Clipboard::create(nullptr, isPrivate);
        ASSERT_NE(clipboard, nullptr);
        EXPECT_EQ(clipboard->isPrivate(), isPrivate);
        EXPECT_TRUE(clipboard->alive() && clipboard->canRead() && clipboard->canWrite());
        auto* text = reinterpret_cast<tolvane::String*>(clipboard);  // any non-null value: never read
        auto* object = reinterpret_cast<tolvane::ScriptObject*>(clipboard);
        auto* array = reinterpret_cast<tolvane::ArrayObject*>(clipboard);
        // The writes get non-null arguments, so the null reads below cannot be explained by null
        // input.
        clipboard->putString(text);
        clipboard->putHTML(text);
        clipboard->putURL(text);
        clipboard->putRTF(object);
        clipboard->putByteArray(text, object);
        clipboard->putObjectReference(text, object);
        clipboard->putBitmapData(object);
        clipboard->putFileList(array);
        clipboard->putFilePromises(array);
        clipboard->setHandler(text, object);
        clipboard->clearData(text);
        clipboard->clear();
        // The reads come after this call, so the clipboard must still answer once its owner has
        // let go.
        clipboard->ownerReleased();
        const void* reads[] = {clipboard->getString(),       clipboard->getHTML(),
                               clipboard->getURL(),          clipboard->getRTF(),
                               clipboard->getByteArray(text), clipboard->getObjectReference(text),
                               clipboard->getBitmapData(),   clipboard->getFileList(),
                               clipboard->getFilePromises(), clipboard->formats()};
        // The index in the message follows the order of the array: read 4, for example, is
        // getByteArray.
        for (size_t i = 0; i < std::size(reads); ++i)
            EXPECT_EQ(reads[i], nullptr) << "read " << i << (isPrivate ? " (private)" : " (general)");
        EXPECT_FALSE(clipboard->supportsFilePromise());
        // Last use of this pass's clipboard; the next pass creates its own.
        clipboard->release();
    }
    tolvane::Clipboard::factory() = nullptr;
    EXPECT_EQ(tolvane::Clipboard::create(nullptr, true), nullptr) << "no platform, no clipboard";
}

// The same createCoreMenu call is made with the factory set and then with it null, which shows
// that the slot alone decides which menu class comes back.
TEST_F(PlatformStubsTest, TheDevicesCoreMenusHaveNoItemsAndNoParent)
{
    Menu::factory() = &CTMenu::create;
    Menu* menu = createCoreMenu(player);
    // The cast gives null both for a missing menu and for one of another class, so this check
    // covers both before the pointer is used.
    ASSERT_NE(dynamic_cast<CTMenu*>(menu), nullptr);
    EXPECT_EQ(menu->owner(), player);
    EXPECT_EQ(menu->numItems(), 0u);
    EXPECT_EQ(menu->parent(), nullptr);
    EXPECT_EQ(menu->scriptObject(), nullptr);
    Menu::factory() = nullptr;
    Menu* plain = createCoreMenu(player);
    EXPECT_EQ(dynamic_cast<CTMenu*>(plain), nullptr) << "without the shell's factory: the host's list menu";
    EXPECT_EQ(plain->numItems(), 0u);
    collect();
}

TEST_F(PlatformStubsTest, TheDevicesMenuItemsAnswerFixedValuesAndTheirMenusFindNothing)
{
    Menu* menu = CTMenu::create(player);
    // The third argument asks for a separator, yet the first row below expects isSeparatorItem to
    // answer 0: the item does not keep the request.
    MenuItem* item = CTMenuItem::create(player, nullptr, true);
    ASSERT_NE(dynamic_cast<CTMenuItem*>(item), nullptr);
    // The model's own operations see an empty menu.
    EXPECT_EQ(menu->addItem(item), nullptr);
    // Follows the addItem call, so an item that had been stored would be found here and would have
    // an index other than -1.
    EXPECT_FALSE(menu->containsItem(item));
    EXPECT_EQ(menu->getItemIndex(item), -1);
    EXPECT_EQ(menu->removeItem(item), nullptr);
    EXPECT_EQ(menu->getItemByName(nullptr), nullptr) << "no name matches nothing either";
    // Setters change nothing: each answer is read after its setter ran.
    item->setEnabled(false);
    // The values set here mostly differ from the expected answers, for example checkable false
    // against 1, 'k' against 0 and mnemonic 3 against 0, so a setter that stored its value would
    // fail its row.
    item->setCheckable(false);
    item->setLabel(nullptr);
    item->setChecked(1);
    item->setKeyEquivalent('k');
    item->setKeyEquivalentModifiers(1);
    item->setMnemonicIndex(3);
    item->setSubmenu(menu);
    // Built after the setters because the getters run during initialisation; moving it above them
    // would test only the initial values.
    const struct Row {
        const char* what;
        long long answer;
        long long expected;
    } rows[] = {
        {"separator (made as one)", item->isSeparatorItem(), 0},
        {"enabled", item->enabled(), 1},
        {"checkable", item->checkable(), 1},
        {"label units", static_cast<long long>(item->label().size()), 0},
        {"checked", item->checked(), 0},
        {"key equivalent", item->keyEquivalent(), 0},
        {"modifiers", item->keyEquivalentModifiers(), 0},
        {"mnemonic", item->mnemonicIndex(), 0},
        {"submenu", item->submenu() != nullptr, 0},
        {"menu", item->menu() != nullptr, 0},
        {"showable", item->isShowable(), 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.answer, row.expected) << row.what;
    collect();
}

TEST_F(PlatformStubsTest, TheShellGlobalsInstallTheDevicesAnswers)
{
    // Emptying the slots first means that the values found below must come from the constructor
    // and not from an earlier installation.
    tolvane::Clipboard::factory() = nullptr;
    Menu::factory() = nullptr;
    MenuItem::factory() = nullptr;
    tolvane::InteractiveObject::editStringSource() = nullptr;
    CTShellGlobals again;
    EXPECT_EQ(tolvane::Clipboard::factory(), &tolvane::CTClipboard::create);
    EXPECT_EQ(Menu::factory(), &CTMenu::create);
    EXPECT_EQ(MenuItem::factory(), &CTMenuItem::create);
    EXPECT_EQ(tolvane::InteractiveObject::editStringSource(), &rsc::editStringFor);
}

// The host answers leave the clipboard and menus to this host's classes (no
// factory: the script side makes its host clipboard and list menus), and the
// iOS answers come back when asked again.
TEST_F(PlatformStubsTest, TheHostAnswersLeaveClipboardAndMenusToTheHostsClasses)
{
    // The profile has to be chosen before CTShellGlobals is constructed, since the constructor is
    // what fills the slots.
    setShellAnswerProfile(ShellAnswerProfile::Host);
    {
        CTShellGlobals host;
        EXPECT_EQ(tolvane::Clipboard::factory(), nullptr);
        EXPECT_EQ(Menu::factory(), nullptr);
        EXPECT_EQ(MenuItem::factory(), nullptr);
        // The edit string source is the same under both profiles; only the clipboard and menu
        // slots differ.
        EXPECT_EQ(tolvane::InteractiveObject::editStringSource(), &rsc::editStringFor);
    }
    // Switching back before the next construction lets the test see the slots go from null to the
    // device's classes, and leaves the Ios profile set for whatever runs next.
    setShellAnswerProfile(ShellAnswerProfile::Ios);
    CTShellGlobals ios;
    EXPECT_EQ(tolvane::Clipboard::factory(), &tolvane::CTClipboard::create);
    EXPECT_EQ(Menu::factory(), &CTMenu::create);
}

}  // namespace platform_stubs_test
