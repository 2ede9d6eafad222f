// The compiled side of Keyboard, Mouse and Multitouch: the key-name Array the
// class initialiser fills, the remote-control codes of the newest content,
// the construction the classes refuse (ArgumentError 2012 for both;
// Mouse's own refusal is in MouseClassTest), and Keyboard's five queries over
// the view client's keyboard answers and the security context recorded with
// the last key.
#include "tests/library/api/EventClassesFixture.h"

#include "api/ui/KeyboardClass.h"
#include "player/core/CorePlayer.h"
#include "tests/support/coreplayer/SizedStageView.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/security/SecurityContext.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"

#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <memory>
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
    const struct {
        const char* name;
        const char* className;
        int32_t id;
    } rows[] = {{"zinth.ui.Keyboard", "ArgumentError", 2012}, {"zinth.ui.Multitouch", "ArgumentError", 2012}};
    for (const auto& row : rows) {
        auto* cls = dynamic_cast<ClassClosure*>(apiClass(row.name));
        ASSERT_NE(cls, nullptr) << row.name;
        Atom argv[] = {cls->toAtom()};
        const Raised r = raised([&] { cls->construct(0, argv); });
        EXPECT_EQ(r.className, row.className) << row.name;
        EXPECT_EQ(r.id, row.id) << row.name;
    }
}

// A window's view client with a keyboard state the test sets.
class KeyboardViewClient final : public coreplayer_test::SizedStageView {
public:
    bool isKeyToggled(int32_t keyCode) const override { return keyCode == toggled; }
    uint32_t physicalKeyboardTypes() const override { return types; }
    int32_t toggled = 0;
    uint32_t types = 0;
};

class KeyboardQueriesTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        keyboard = dynamic_cast<KeyboardClass*>(apiClass("zinth.ui.Keyboard"));
        ASSERT_NE(keyboard, nullptr);
        m_root = std::make_unique<Krgc::GCRoot>(gc, m_contexts, sizeof m_contexts);
        m_contexts[0] = contextFor("http://a.example/one.swf");
        m_contexts[1] = contextFor("http://b.example/two.swf");
        m_contexts[2] = contextFor(nullptr);
    }
    void TearDown() override
    {
        if (player) {
            player->setStageViewClient(nullptr);
            player->currentKeyEvent().m_securityContext = nullptr;
        }
        m_root.reset();
        EventClassesFixture::TearDown();
    }
    // Code of the URL's content (null: code without a security context).
    PlayerCodeContext* contextFor(const char* url)
    {
        UrlResolution resolved;
        if (url)
            resolved.set(url, nullptr, false);
        auto* security =
            url ? new (gc) SecurityContext(nullptr, nullptr, resolved, 10, true, false, nullptr, nullptr) : nullptr;
        CodeContext* api = toplevel->codeContext();
        return new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
    }
    // isAccessible as code of the context (none: no running code).
    Raised accessibleAs(PlayerCodeContext* context, bool* answer)
    {
        if (!context)
            return raised([&] { *answer = keyboard->isAccessible(); });
        MethodFrameGuard running(core, context);
        return raised([&] { *answer = keyboard->isAccessible(); });
    }
    PlayerCodeContext* a() { return m_contexts[0]; }
    PlayerCodeContext* b() { return m_contexts[1]; }
    PlayerCodeContext* withoutSecurity() { return m_contexts[2]; }

    KeyboardClass* keyboard = nullptr;

private:
    PlayerCodeContext* m_contexts[3] = {};
    std::unique_ptr<Krgc::GCRoot> m_root;
};

TEST_F(KeyboardQueriesTest, TheToggleKeysAndKeyboardsAreTheViewClientsAnswers)
{
    // Headless: no toggle key is on, no soft and no hardware keyboard.
    EXPECT_FALSE(keyboard->get_capsLock());
    EXPECT_FALSE(keyboard->get_numLock());
    EXPECT_EQ(keyboard->get_hasVirtualKeyboard(), player->viewClientRequest(0, 0));
    EXPECT_FALSE(keyboard->get_hasVirtualKeyboard()) << "a desktop player offers no soft keyboard";
    EXPECT_EQ(text(keyboard->get_physicalKeyboardType()), "none");

    KeyboardViewClient window;
    player->setStageViewClient(&window);
    const struct {
        int32_t toggled;
        uint32_t types;
        bool capsLock;
        bool numLock;
        const char* type;
    } rows[] = {
        {0, 0, false, false, "none"},
        {KeyboardClass::kCapsLockKey, 1, true, false, "alphanumeric"},
        {KeyboardClass::kNumLockKey, 2, false, true, "keypad"},
        {0, 3, false, false, "alphanumeric"},
    };
    for (const auto& row : rows) {
        window.toggled = row.toggled;
        window.types = row.types;
        EXPECT_EQ(keyboard->get_capsLock(), row.capsLock) << row.toggled;
        EXPECT_EQ(keyboard->get_numLock(), row.numLock) << row.toggled;
        String* type = keyboard->get_physicalKeyboardType();
        EXPECT_EQ(text(type), row.type) << row.types;
        EXPECT_EQ(type, keyboard->get_physicalKeyboardType()) << "equal answers are one string";
    }
}

TEST_F(KeyboardQueriesTest, AccessToTheLastKeyFollowsTheSecurityContextItWasRecordedWith)
{
    bool answer = false;
    // Before any key event every content may see it.
    EXPECT_FALSE(accessibleAs(b(), &answer).raised);
    EXPECT_TRUE(answer);

    player->currentKeyEvent().m_securityContext = a()->securityContext();
    EXPECT_FALSE(accessibleAs(a(), &answer).raised);
    EXPECT_TRUE(answer) << "the key's own content";
    EXPECT_FALSE(accessibleAs(b(), &answer).raised);
    EXPECT_EQ(answer, b()->securityContext()->canAccess(a()->securityContext(), true)) << "the access decision";
    EXPECT_FALSE(answer) << "another domain that allowed nothing";

    EXPECT_FALSE(accessibleAs(withoutSecurity(), &answer).raised);
    EXPECT_FALSE(answer) << "running code without a security context";

    const Raised noCode = accessibleAs(nullptr, &answer);
    EXPECT_EQ(noCode.className, "SecurityError");
    EXPECT_EQ(noCode.id, 2000);
}

}  // namespace keyboard_classes_test
}  // namespace tolvane
