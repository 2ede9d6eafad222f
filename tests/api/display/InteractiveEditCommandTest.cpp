// The edit commands of InteractiveObject: five command names map to the
// codes the active window's view takes, every other name (case and spacing
// count) maps to none, and without an active native window no command is
// taken.
#include "api.ids.h"
#include "tests/api/display/DisplayFixture.h"

#include "vm/values/strings/String.h"

#include <string>

namespace tolvane {
namespace {

class InteractiveEditCommand : public DisplayFixture {
protected:
    String* name(const char* text) { return core->newStringFromUtf8CString(text); }
};

TEST_F(InteractiveEditCommand, CommandNamesMapToTheirCodesAndNothingElse)
{
    InteractiveObject* object = interactive(stageRoot());
    ASSERT_NE(object, nullptr);
    struct Case {
        const char* command;
        int32_t code;
    };
    const Case cases[] = {
        {"cut", InteractiveObject::kEditCut},
        {"copy", InteractiveObject::kEditCopy},
        {"paste", InteractiveObject::kEditPaste},
        {"clear", InteractiveObject::kEditClear},
        {"selectAll", InteractiveObject::kEditSelectAll},
        {"Paste", InteractiveObject::kNoEditCommand},
        {"selectall", InteractiveObject::kNoEditCommand},
        {"select all", InteractiveObject::kNoEditCommand},
        {" cut", InteractiveObject::kNoEditCommand},
        {"delete", InteractiveObject::kNoEditCommand},
        {"", InteractiveObject::kNoEditCommand},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(object->editCommandCode(name(c.command)), c.code) << c.command;
        bool sent = true;
        const Thrown thrown = run([&] { sent = object->_doCommand(name(c.command)); });
        EXPECT_FALSE(thrown.raised) << c.command << ": " << thrown.message;
        // The application has no active native window: nothing takes it.
        EXPECT_FALSE(sent) << c.command;
    }
    EXPECT_EQ(object->editCommandCode(nullptr), InteractiveObject::kNoEditCommand);
    EXPECT_FALSE(object->_doCommand(nullptr));
}

TEST_F(InteractiveEditCommand, NamesBuiltAtRunTimeMatchTheConstantNames)
{
    InteractiveObject* object = interactive(stageRoot());
    ASSERT_NE(object, nullptr);
    // "se" + "lectAll" and "pa" + "ste" are new strings, not the interned
    // constants, and still name the commands.
    struct Case {
        const char* left;
        const char* right;
        int32_t code;
    };
    const Case cases[] = {
        {"se", "lectAll", InteractiveObject::kEditSelectAll},
        {"pa", "ste", InteractiveObject::kEditPaste},
        {"co", "pyx", InteractiveObject::kNoEditCommand},
    };
    for (const Case& c : cases) {
        String* joined = core->concatStringsOrNull(name(c.left), name(c.right));
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(object->editCommandCode(joined), c.code) << c.left << c.right;
    }
}

}  // namespace
}  // namespace tolvane
