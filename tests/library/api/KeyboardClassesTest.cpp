// The compiled side of Keyboard, Mouse and Multitouch: the key-name Array the
// class initialiser fills, the remote-control codes of the newest content,
// and the construction the classes refuse (Keyboard's native class object is
// not built yet, so the placeholder's error answers; Multitouch refuses with
// ArgumentError 2012; Mouse's own refusal is in MouseClassTest).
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

TEST_F(KeyboardClassesTest, TheInputClassesRefuseConstruction)
{
    const struct Row {
        const char* name;
        const char* errorClass;
        int32_t id;
    } rows[] = {{"zinth.ui.Keyboard", "Error", 1001}, {"zinth.ui.Multitouch", "ArgumentError", 2012}};
    for (const Row& row : rows) {
        auto* cls = dynamic_cast<ClassClosure*>(apiClass(row.name));
        ASSERT_NE(cls, nullptr) << row.name;
        Atom argv[] = {cls->toAtom()};
        const Raised r = raised([&] { cls->construct(0, argv); });
        EXPECT_EQ(r.className, row.errorClass) << row.name;
        EXPECT_EQ(r.id, row.id) << row.name;
    }
}

}  // namespace keyboard_classes_test
}  // namespace tolvane
