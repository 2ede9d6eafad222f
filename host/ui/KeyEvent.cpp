/*
 * Turns key names into events. Letters, digits and f1 to f9 are recognised by the form of the
 * name, the other keys by a search of one constant table. An unknown name still yields an event,
 * so a caller that must tell the two apart asks isKnownKeyName first.
 */
#include "host/ui/KeyEvent.h"

#include <array>

namespace host {

namespace {

struct NamedKey {
    std::string_view name;
    std::string_view characters;
};

// The row count is part of the type: a row too many does not compile, and a row too few leaves an
// entry with an empty name, which would make "" a known key.
constexpr std::array<NamedKey, 34> kNamedKeys = {{
    {"space", " "},     {"return", "\r"},    {"tab", "\t"},          {"escape", ""},           {"backspace", ""},
    {"delete", ""},     {"insert", ""},      {"home", ""},           {"end", ""},              {"pageup", ""},
    {"pagedown", ""},   {"left", ""},        {"right", ""},          {"up", ""},               {"down", ""},
    {"minus", "-"},     {"equals", "="},     {"leftbracket", "["},   {"rightbracket", "]"},    {"backslash", "\\"},
    {"semicolon", ";"}, {"quote", "'"},      {"comma", ","},         {"period", "."},          {"slash", "/"},
    {"backquote", "`"}, {"shift", ""},       {"control", ""},        {"alt", ""},              {"capslock", ""},
    {"f10", ""},        {"f11", ""},         {"f12", ""},            {"menu", ""},
}};

bool isLetter(std::string_view name) { return name.size() == 1 && name[0] >= 'a' && name[0] <= 'z'; }
bool isDigit(std::string_view name) { return name.size() == 1 && name[0] >= '0' && name[0] <= '9'; }
// Two characters exactly, so "f0" is no key and "f10" to "f12" need their table rows.
bool isLowFunctionKey(std::string_view name) {
    return name.size() == 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9';
}

}  // namespace

bool isKnownKeyName(std::string_view name) {
    if (isLetter(name) || isDigit(name) || isLowFunctionKey(name)) {
        return true;
    }
    for (const NamedKey& key : kNamedKeys) {
        if (key.name == name) {
            return true;
        }
    }
    return false;
}

KeyEvent keyEventNamed(std::string_view name, uint32_t modifiers) {
    KeyEvent event{std::string(name), {}, modifiers};
    if (isLetter(name)) {
        // With shift, "q" types "Q"; digits and punctuation type the same text whatever the
        // modifiers.
        const char letter = (modifiers & kKeyModifierShift) ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
        event.characters.assign(1, letter);
    } else if (isDigit(name)) {
        event.characters.assign(name);
    } else {
        for (const NamedKey& key : kNamedKeys) {
            if (key.name == name) {
                event.characters.assign(key.characters);
                break;
            }
        }
    }
    return event;
}

}  // namespace host
