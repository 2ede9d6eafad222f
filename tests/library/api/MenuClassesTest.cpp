// The menu classes, inert on this platform: nothing is added, counted or
// kept; each fixed answer is the one content can rely on (getItemIndex 0 for
// a native menu, -1 for a context menu), and clones and item collections are
// new objects of the named class.
#include "tests/library/api/EventClassesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace menu_classes_test {

// Puts script-visible menus and menu items through their properties and methods, finding each
// class by its qualified name and comparing most answers as atoms. Where a value is written and
// then read back, a false, null or zero answer shows that the write was dropped. Each test
// constructs its own objects, so none depends on another having run.
constexpr const char* kNativeMenu = "zinth.display.NativeMenu";
constexpr const char* kNativeMenuItem = "zinth.display.NativeMenuItem";
constexpr const char* kContextMenu = "zinth.ui.ContextMenu";
constexpr const char* kContextMenuItem = "zinth.ui.ContextMenuItem";

class MenuClassesTest : public EventClassesFixture {
protected:
    // Compares the object's traits with the instance traits of the named class, so an object of a
    // subclass counts as well. A name that finds no class, or a value that is null or no object,
    // answers false instead of failing the test.
    bool isA(Atom value, const char* qualifiedName)
    {
        ClassClosure* cls = apiClassNamed(qualifiedName);
        return cls && isNonNullObject(value) && atomToObject(value)->traits()->subtypeOf(cls->ivtable()->traits);
    }
    // Looks at the fixture's lastError, so it belongs right after the script call in question;
    // what only labels the message.
    void expectNoError(const char* what)
    {
        EXPECT_FALSE(lastError.raised) << what << ": " << lastError.className << " " << lastError.id;
    }
};

TEST_F(MenuClassesTest, MenusAddNothingAndAnswerTheirFixedResults)
{
    for (const char* name : {kNativeMenu, kContextMenu}) {
        ClassClosure* cls = apiClassNamed(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(read(cls, "isSupported"), kFalseAtom) << name;
    }
    ScriptObject* nativeMenu = constructNamed(kNativeMenu, {});
    ASSERT_NE(nativeMenu, nullptr) << lastError.className << " " << lastError.id;
    ScriptObject* contextMenu = constructNamed(kContextMenu, {});
    ASSERT_NE(contextMenu, nullptr) << lastError.className << " " << lastError.id;
    // One context menu item serves both menus: the native menu's methods must take it without an
    // error too.
    ScriptObject* item = constructNamed(kContextMenuItem, {str("Go")});
    ASSERT_NE(item, nullptr) << lastError.className << " " << lastError.id;

    const struct Row {
        ScriptObject* menu;
        const char* what;
        // The answers differ between the two menus only here and in the class of the clone.
        int32_t itemIndex;
    } rows[] = {
        {nativeMenu, "native menu", 0},
        {contextMenu, "context menu", -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(call(row.menu, "addItemAt", {item->toAtom(), integer(0)}), kNullObjectAtom) << row.what;
        expectNoError(row.what);
        EXPECT_EQ(call(row.menu, "addItem", {item->toAtom()}), kNullObjectAtom) << row.what;
        // Still zero after the two adds above; going through atomToNumber keeps the check
        // independent of how the atom stores the number.
        EXPECT_EQ(core->atomToNumber(read(row.menu, "numItems")), 0) << row.what;
        EXPECT_EQ(read(row.menu, "items"), kNullObjectAtom) << row.what;
        EXPECT_EQ(call(row.menu, "containsItem", {item->toAtom()}), kFalseAtom) << row.what;
        EXPECT_EQ(call(row.menu, "getItemAt", {integer(0)}), kNullObjectAtom) << row.what;
        EXPECT_EQ(call(row.menu, "removeItemAt", {integer(0)}), kNullObjectAtom) << row.what;
        EXPECT_EQ(call(row.menu, "getItemIndex", {item->toAtom()}), integer(row.itemIndex)) << row.what;
        // Null gets the same index as a real item, so the result says nothing about membership:
        // the native menu answers 0 although containsItem just answered false for the item.
        EXPECT_EQ(call(row.menu, "getItemIndex", {kNullObjectAtom}), integer(row.itemIndex)) << row.what;
        EXPECT_EQ(call(row.menu, "display", {kNullObjectAtom, num(1), num(2)}), kUndefinedAtom) << row.what;
        expectNoError(row.what);
        EXPECT_EQ(call(row.menu, "dispatchContextMenuSelect", {kNullObjectAtom}), kUndefinedAtom) << row.what;
        const Atom copy = call(row.menu, "clone");
        expectNoError(row.what);
        EXPECT_NE(copy, row.menu->toAtom()) << row.what;
        EXPECT_TRUE(isA(copy, row.menu == contextMenu ? kContextMenu : kNativeMenu)) << row.what;
    }
    EXPECT_EQ(read(contextMenu, "customItems"), kNullObjectAtom);
    EXPECT_EQ(read(contextMenu, "link"), kNullObjectAtom);
    toplevel->setPublicProperty(contextMenu, "clipboardMenu", kTrueAtom);
    // False although true was just set: the setter takes the value without keeping it.
    EXPECT_EQ(read(contextMenu, "clipboardMenu"), kFalseAtom);
}

TEST_F(MenuClassesTest, ItemCollectionsAreNewInertObjectsOnEveryRead)
{
    ScriptObject* menu = constructNamed(kContextMenu, {});
    ASSERT_NE(menu, nullptr);
    const struct Row {
        const char* getter;
        const char* className;
        const char* flag;
    } rows[] = {
        {"builtInItems", "zinth.ui.ContextMenuBuiltInItems", "print"},
        {"clipboardItems", "zinth.ui.ContextMenuClipboardItems", "paste"},
    };
    for (const Row& row : rows) {
        const Atom first = read(menu, row.getter);
        const Atom second = read(menu, row.getter);
        ASSERT_TRUE(isA(first, row.className)) << row.getter;
        EXPECT_NE(first, second) << row.getter;
        // Another read of the getter would give another object, so the write and the read below
        // must use this one.
        ScriptObject* items = keep(atomToObject(first));
        toplevel->setPublicProperty(items, row.flag, kTrueAtom);
        EXPECT_EQ(read(items, row.flag), kFalseAtom) << row.getter;
    }
    for (const char* flag : {"save", "zoom", "quality", "play", "loop", "rewind", "forwardAndBack", "print"}) {
        ScriptObject* builtIn = constructNamed("zinth.ui.ContextMenuBuiltInItems", {});
        ASSERT_NE(builtIn, nullptr);
        EXPECT_EQ(read(builtIn, flag), kFalseAtom) << flag;
    }
}

TEST_F(MenuClassesTest, ItemsKeepNeitherCaptionsNorFlags)
{
    // The flags are passed as true so that the false answers below cannot be an echo of the
    // arguments.
    ScriptObject* go = constructNamed(kContextMenuItem, {str("Go"), kTrueAtom, kTrueAtom, kTrueAtom});
    ASSERT_NE(go, nullptr) << lastError.className << " " << lastError.id;
    // A string property answers the null string atom, unlike the object properties of the menus,
    // which answer the null object atom.
    EXPECT_EQ(read(go, "caption"), kNullStringAtom);
    EXPECT_EQ(read(go, "visible"), kFalseAtom);
    EXPECT_EQ(read(go, "separatorBefore"), kFalseAtom);
    EXPECT_EQ(read(go, "label"), kNullStringAtom);
    const Atom goCopy = call(go, "clone");
    expectNoError("context item clone");
    EXPECT_NE(goCopy, go->toAtom());
    EXPECT_TRUE(isA(goCopy, kContextMenuItem));

    ScriptObject* separator = constructNamed(kNativeMenuItem, {str("File"), kTrueAtom});
    ASSERT_NE(separator, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(read(separator, "isSeparator"), kFalseAtom);
    EXPECT_EQ(read(separator, "label"), kNullStringAtom);
    const std::string text =
        "[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]";
    EXPECT_EQ(printed(separator), text);
    toplevel->setPublicProperty(separator, "label", str("Edit"));
    toplevel->setPublicProperty(separator, "mnemonicIndex", integer(3));
    // The same text as before the two sets: label still prints as null, not Edit. mnemonicIndex is
    // not part of the text and is read on its own next.
    EXPECT_EQ(printed(separator), text);
    EXPECT_EQ(core->atomToNumber(read(separator, "mnemonicIndex")), 0);
    const Atom copy = call(separator, "clone");
    expectNoError("native item clone");
    EXPECT_TRUE(isA(copy, kNativeMenuItem));
    // The check on goCopy above found kContextMenuItem, so false here speaks of the clone's class
    // and not of a failed lookup.
    EXPECT_FALSE(isA(copy, kContextMenuItem));
    EXPECT_FALSE(isA(call(go, "clone"), kNativeMenu));
}

}  // namespace menu_classes_test
}  // namespace tolvane
