// The stage view's keys: a key of the key window (the window's keyboard, or
// a script's "key" line headless) becomes the player's key record and goes
// to the player's key path, which raises "keyDown"/"keyUp" on the focused
// object, moves the focus on tab and types into the active field.
#include "shell/ios/view/CTStageView.h"

#include "host/ui/KeyEvent.h"
#include "host/ui/Window.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/platform/ZinthKey.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTVMEntry.h"

#include <string_view>

namespace {

struct NamedSpecialKey {
    std::string_view name;
    int32_t number;
};

// Keys that type nothing, by the player's special-key numbers.
constexpr NamedSpecialKey kNamedSpecialKeys[] = {
    {"left", kKeyLeft},         {"right", kKeyRight},     {"home", kKeyHome},
    {"end", kKeyEnd},           {"insert", kKeyInsert},   {"delete", kKeyDelete},
    {"backspace", kKeyBackspace}, {"return", kKeyEnter},  {"up", kKeyUp},
    {"down", kKeyDown},         {"pageup", kKeyPageUp},   {"pagedown", kKeyPageDown},
    {"tab", kKeyTab},           {"escape", kKeyEscape},   {"shift", 101},
    {"control", 102},           {"alt", 104},             {"capslock", 23},
};

// F1 … F12 are special numbers 41 … 52.
constexpr int32_t kFirstFunctionKey = 41;

int32_t functionKeyNumber(std::string_view name)
{
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f')
        return 0;
    int32_t n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 12 ? kFirstFunctionKey + n - 1 : 0;
}

}  // namespace

bool CTStageView::zinthKeyForEvent(const host::KeyEvent& key, bool down, ZinthKey* out)
{
    int32_t value = 0;
    bool special = false;
    for (const NamedSpecialKey& row : kNamedSpecialKeys) {
        if (row.name == key.name) {
            value = row.number;
            special = true;
            break;
        }
    }
    if (!special) {
        if (const int32_t f = functionKeyNumber(key.name)) {
            value = f;
            special = true;
        }
    }
    if (!special) {
        // The key's character: the host's keys type one ASCII character.
        if (key.characters.size() != 1)
            return false;
        const auto c = static_cast<unsigned char>(key.characters[0]);
        if (c < 32 || c > 126)
            return false;
        value = c;
    }
    if (out) {
        *out = ZinthKey(value, special, (key.modifiers & host::kKeyModifierShift) != 0,
                        (key.modifiers & host::kKeyModifierControl) != 0,
                        (key.modifiers & host::kKeyModifierAlt) != 0, false, false, false, down, 0);
    }
    return true;
}

void CTStageView::didMoveToWindow()
{
    host::View::didMoveToWindow();
    host::Window* shown = window();
    if (shown && !shown->firstResponder())
        becomeFirstResponder();
}

void CTStageView::keyDown(const host::KeyEvent& key)
{
    ZinthKey record;
    if (!m_player || !zinthKeyForEvent(key, true, &record)) {
        host::View::keyDown(key);
        return;
    }
    CTPlayer* player = m_player;
    runInVM(player, [&] {
        bool prevented = false;
        player->handleKeyDown(record, &prevented);
    });
}

bool CTStageView::paste()
{
    if (!m_player)
        return false;
    CTPlayer* player = m_player;
    bool pasted = false;
    runInVM(player, [&] {
        DisplayList* list = player->mainDisplayList();
        pasted = list && player->sendEditCommand(list, kKeyPaste);
    });
    return pasted;
}

void CTStageView::keyUp(const host::KeyEvent& key)
{
    ZinthKey record;
    if (!m_player || !zinthKeyForEvent(key, false, &record)) {
        host::View::keyUp(key);
        return;
    }
    CTPlayer* player = m_player;
    runInVM(player, [&] { player->handleKeyUp(record); });
}
