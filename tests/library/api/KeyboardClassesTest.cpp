// The compiled side of Keyboard, Mouse and Multitouch: the key-name Array the
// class initialiser fills, the remote-control codes of the newest content,
// and the construction the classes refuse (the native class objects of
// Keyboard and Multitouch are not built yet, so the placeholder's error
// answers; Mouse's own refusal is in MouseClassTest).
#include "tests/library/api/EventClassesFixture.h"

#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace keyboard_classes_test {

class KeyboardClassesTest : public EventClassesFixture {};

TEST_F(KeyboardClassesTest, CharCodeStringsHoldsTheKeyNamesInSlotOrder)
{
    ScriptObject* keyboard = apiClass("zinth.ui.Keyboard");
    ASSERT_NE(keyboard, nullptr);
    auto* names = dynamic_cast<ArrayObject*>(atomToObject(read(keyboard, "CharCodeStrings")));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->getLength(), 72u);
    const struct Row {
        uint32_t index;
        const char* name;
        const char* constant;
    } rows[] = {{0, "Up", "KEYNAME_UPARROW"},   {4, "F1", "KEYNAME_F1"},        {38, "F35", "KEYNAME_F35"},
                {45, "PgDn", "KEYNAME_PAGEDOWN"}, {71, "ModeSw", "KEYNAME_MODESWITCH"}};
    for (const Row& row : rows) {
        EXPECT_EQ(printed(names->getUintProperty(row.index)), row.name) << row.index;
        EXPECT_EQ(names->getUintProperty(row.index), read(keyboard, row.constant)) << row.constant;
    }
    EXPECT_EQ(printed(read(keyboard, "SEARCH")), "16777247");
    EXPECT_EQ(printed(read(keyboard, "A")), "65");
}

TEST_F(KeyboardClassesTest, TheInputClassesRefuseConstructionForNow)
{
    for (const char* name : {"zinth.ui.Keyboard", "zinth.ui.Multitouch"}) {
        auto* cls = dynamic_cast<ClassClosure*>(apiClass(name));
        ASSERT_NE(cls, nullptr) << name;
        Atom argv[] = {cls->toAtom()};
        const Raised r = raised([&] { cls->construct(0, argv); });
        EXPECT_EQ(r.className, "Error") << name;
        EXPECT_EQ(r.id, 1001) << name;
    }
}

}  // namespace keyboard_classes_test
}  // namespace tolvane
