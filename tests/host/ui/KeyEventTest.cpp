// The key names the window and the script share, and what each key types.
#include "host/ui/KeyEvent.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Runs a table of key names through isKnownKeyName and keyEventNamed and compares the resulting
// name, text and modifiers.
TEST(HostKeyEvent, NamesAndTheTextTheyType) {
    struct Case {
        const char* name;
        uint32_t modifiers;
        bool known;
        const char* characters;
    };
    // Shift turns "z" into "Z" but leaves "7" alone. Names are case-sensitive, and the function
    // keys tried at the edges are f1 and f12 inside, f0 and f13 outside. Empty text alone doesn't
    // mark an unknown name, since escape and left type nothing either.
    const Case cases[] = {
        {"a", 0, true, "a"},          {"z", kKeyModifierShift, true, "Z"}, {"7", kKeyModifierShift, true, "7"},
        {"space", 0, true, " "},      {"return", 0, true, "\r"},            {"tab", 0, true, "\t"},
        {"escape", 0, true, ""},      {"left", 0, true, ""},                {"f1", 0, true, ""},
        {"f9", 0, true, ""},          {"f12", 0, true, ""},                 {"comma", 0, true, ","},
        {"backslash", 0, true, "\\"}, {"shift", 0, true, ""},               {"f13", 0, false, ""},
        {"f0", 0, false, ""},         {"A", 0, false, ""},                  {"", 0, false, ""},
        {"enter", 0, false, ""},      {"aa", 0, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.known, isKnownKeyName(c.name)) << c.name;
        const KeyEvent event = keyEventNamed(c.name, c.modifiers);
        // Holds for unknown names too: the event keeps the name and modifiers it was given.
        EXPECT_EQ(c.name, event.name);
        EXPECT_EQ(c.characters, event.characters) << c.name;
        EXPECT_EQ(c.modifiers, event.modifiers);
    }
}

}  // namespace
}  // namespace host
