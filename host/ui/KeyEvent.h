// A key pressed or released: the key's name from the host's table, the text
// it types (empty for keys that type nothing) and the modifiers held.
//
// Key names are the same for the window's keyboard and for the headless
// script's "key" lines: letters "a" … "z", digits "0" … "9", "space",
// "return", "tab", "escape", "backspace", "delete", "insert", "home", "end",
// "pageup", "pagedown", "left", "right", "up", "down", "f1" … "f12", the
// punctuation keys by name ("minus", "equals", "leftbracket",
// "rightbracket", "backslash", "semicolon", "quote", "comma", "period",
// "slash", "backquote") and the modifier keys "shift", "control", "alt",
// "capslock".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

inline constexpr uint32_t kKeyModifierShift = 1;
inline constexpr uint32_t kKeyModifierControl = 2;
inline constexpr uint32_t kKeyModifierAlt = 4;

struct KeyEvent {
    std::string name;
    std::string characters;
    uint32_t modifiers = 0;
    bool operator==(const KeyEvent&) const = default;
};

bool isKnownKeyName(std::string_view name);
// The event of a key of the table pressed with `modifiers` (shift makes
// letters capital); an unknown name gives an event without characters.
KeyEvent keyEventNamed(std::string_view name, uint32_t modifiers = 0);

}  // namespace host
