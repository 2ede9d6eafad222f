// Content's copy reaching a text field through the desktop's clipboard, in
// the product's SDL window (SDL's offscreen driver): with the host's answers
// (--answers host), text content puts on Clipboard.generalClipboard is the
// desktop's text, its HTML stays with the player, and Ctrl+V or Shift+Insert
// in the window pastes the desktop's text into the movie's input field
// through the shell's text input; text another application copies reaches
// both the field and content's getData. With the device's answers content's
// clipboard keeps nothing, while the field still pastes the desktop's text
// (the device's text input reads the system clipboard).
//
// Content's copy runs as the root movie's code (an application's code, so
// the general clipboard's write check passes as it does in a click
// handler).
#include "tests/shell/ios/runtime/TextInputRunFixture.h"

#include "api/desktop/ClipboardObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/frontend/SdlClipboard.h"
#include "host/ui/Clipboard.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/platform/ShellAnswers.h"
#include "tests/host/frontend/SdlKeyEvents.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/strings/StringBuffer.h"

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shellruntime {

namespace {

constexpr const char* kHello = "h\xC3\xA9llo";
constexpr const char* kHtml = "<b>bold</b>";
constexpr const char* kDesktop = " from the desktop";

// The key pressed and released.
void pressKey(SDL_Keycode key, Uint16 modifiers)
{
    hosttest::pushKey(key, true, modifiers);
    hosttest::pushKey(key, false, modifiers);
}

// What the run showed.
struct PasteRun {
    // The field's text at the end of the ticks named.
    std::map<int64_t, std::string> fieldText;
    // The desktop's text after content's copy.
    std::string desktopAfterCopy;
    // Content's reads of the general clipboard: its HTML after its copy, and
    // its text after another application copied.
    std::string htmlRead;
    std::string textRead;
    // The rich slot of the player's clipboard after content's copy.
    std::optional<std::string> richAfterCopy;
    bool sessionOpen = false;
};

class WindowPasteTest : public TextInputRunFixture {
protected:
    void SetUp() override
    {
        TextInputRunFixture::SetUp();
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        host::SdlClipboard::shared().clear();
        host::processClipboard().clear();
    }
    void TearDown() override
    {
        setShellAnswerProfile(ShellAnswerProfile::Ios);
        host::SdlClipboard::shared().clear();
        host::processClipboard().clear();
        TextInputRunFixture::TearDown();
    }

    // Runs `work` as the root movie's code, with the general clipboard.
    static void asContent(CTPlayer* player,
                          const std::function<void(tolvane::PlayerToplevel*, tolvane::ScriptObject*)>& work)
    {
        runtime::OXURuntime* r = runtime::OXURuntime::existing();
        ASSERT_TRUE(r && r->toplevel());
        runInVM(player, [&] {
            tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::of(player->scriptCore());
            tolvane::PlayerToplevel* top = r->toplevel();
            PlayerCodeContext* content = core->newCodeContext(player->rootMovie(), r->applicationDomainEnv(), nullptr);
            tolvane::MethodFrameGuard running(core, content);
            tolvane::ScriptObject* clipboardClass = top->apiClass(tolvane::ClipboardObject::kClipboardClassId);
            ASSERT_NE(clipboardClass, nullptr);
            tolvane::ScriptObject* general =
                    tolvane::atomToObject(top->getPublicProperty(clipboardClass, "generalClipboard"));
            ASSERT_NE(general, nullptr);
            work(top, general);
        });
    }
    static std::string text(tolvane::PlayerToplevel* top, tolvane::Atom value)
    {
        if (tolvane::atomIsNullOrUndefined(value))
            return "null";
        tolvane::StringBuffer buffer(top->core());
        buffer.writeString(top->core()->atomToString(value));
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }

    PasteRun run(ShellAnswerProfile answers, uint8_t version)
    {
        setShellAnswerProfile(answers);
        PasteRun record;
        auto onTick = [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController*) {
            switch (tick) {
            case 10: focusField(player, 0); break;
            case 14:
                // Content copies text and HTML (its copy command).
                asContent(player, [&](tolvane::PlayerToplevel* top, tolvane::ScriptObject* general) {
                    tolvane::AvmCore* core = top->core();
                    top->callMethodWithSignature(general, "setData", "sa", "oxu:text",
                                                 core->newStringFromUtf8CString(kHello)->toAtom());
                    top->callMethodWithSignature(general, "setData", "sa", "oxu:html",
                                                 core->newStringFromUtf8CString(kHtml)->toAtom());
                    record.htmlRead = text(top, top->callMethodWithSignature(general, "getData", "ss", "oxu:html", "originalPreferred"));
                });
                if (char* desktop = SDL_GetClipboardText()) {
                    record.desktopAfterCopy = desktop;
                    SDL_free(desktop);
                }
                record.richAfterCopy = player->clipboard().richText();
                break;
            case 20: pressKey(SDLK_v, KMOD_LCTRL); break;
            case 24:
                // Another application copies; Shift+Insert pastes it.
                SDL_SetClipboardText(kDesktop);
                pressKey(SDLK_INSERT, KMOD_LSHIFT);
                break;
            case 28:
                asContent(player, [&](tolvane::PlayerToplevel* top, tolvane::ScriptObject* general) {
                    record.textRead = text(top, top->callMethodWithSignature(general, "getData", "ss", "oxu:text", "originalPreferred"));
                });
                break;
            default: break;
            }
        };
        auto onFrame = [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController* controller) {
            if (tick == 18)
                record.sessionOpen = controller->sessionOpen();
            runInVM(player, [&] {
                if (RichEdit* field = fieldAt(player, 0))
                    record.fieldText[tick] = textOf(field);
            });
        };
        runMovie(inputFieldMovie(version, std::nullopt), "", 34, onTick, onFrame, host::FrontendMode::Window);
        return record;
    }
};

// The classic movie's field is edited through the shell's text input, which
// takes the paste; the ActionScript 3 movie's timeline field opens no native
// input, and the stage hands the paste to the player's own paste into it.
TEST_F(WindowPasteTest, ContentsCopyIsTheDesktopsTextAndTheWindowPastesItIntoTheField)
{
    const struct Row {
        uint8_t version;
        bool session;
    } rows[] = {{8, true}, {10, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE("version " + std::to_string(row.version));
        host::SdlClipboard::shared().clear();
        const PasteRun host = run(ShellAnswerProfile::Host, row.version);
        EXPECT_EQ(host.sessionOpen, row.session);
        EXPECT_EQ(host.desktopAfterCopy, kHello) << "content's text is the desktop's";
        EXPECT_EQ(host.htmlRead, kHtml) << "its HTML stays with the player";
        EXPECT_EQ(host.richAfterCopy, std::nullopt) << "HTML is not the fields' rich text";
        ASSERT_TRUE(host.fieldText.count(18) && host.fieldText.count(22) && host.fieldText.count(33));
        EXPECT_EQ(host.fieldText.at(18), "") << "nothing before the paste key";
        EXPECT_EQ(host.fieldText.at(22), kHello) << "Ctrl+V";
        EXPECT_EQ(host.fieldText.at(33), std::string(kHello) + kDesktop) << "Shift+Insert";
        EXPECT_EQ(host.textRead, kDesktop) << "content reads what another application copied";
    }
}

TEST_F(WindowPasteTest, WithTheDevicesAnswersContentsClipboardKeepsNothingAndTheFieldStillPastes)
{
    const PasteRun device = run(ShellAnswerProfile::Ios, 8);
    EXPECT_TRUE(device.sessionOpen);
    EXPECT_EQ(device.desktopAfterCopy, "") << "content's copy went nowhere";
    EXPECT_EQ(device.htmlRead, "null");
    ASSERT_TRUE(device.fieldText.count(22) && device.fieldText.count(33));
    EXPECT_EQ(device.fieldText.at(22), "") << "Ctrl+V over an empty desktop clipboard";
    EXPECT_EQ(device.fieldText.at(33), kDesktop) << "the desktop's own text is pasted";
    EXPECT_EQ(device.textRead, "null");
}

}  // namespace

}  // namespace shellruntime
