// A key event as the platform layer hands it to the player: the key value
// (a special-key number when isSpecial is set, otherwise the character's code
// point), the modifier states and where the key sits.
#pragma once

#include <cstdint>

class SecurityContext;

// Special-key numbers (keyValue when isSpecial is set).
constexpr int32_t kKeyLeft = 1;
constexpr int32_t kKeyRight = 2;
constexpr int32_t kKeyHome = 3;
constexpr int32_t kKeyEnd = 4;
constexpr int32_t kKeyInsert = 5;
constexpr int32_t kKeyDelete = 6;
constexpr int32_t kKeyClear = 7;
constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyCut = 9;
constexpr int32_t kKeyCopy = 10;
constexpr int32_t kKeyPaste = 11;
constexpr int32_t kKeySelectAll = 12;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyUp = 14;
constexpr int32_t kKeyDown = 15;
constexpr int32_t kKeyPageUp = 16;
constexpr int32_t kKeyPageDown = 17;
constexpr int32_t kKeyTab = 18;
constexpr int32_t kKeyEscape = 19;
constexpr int32_t kKeySpace = 32;

struct ZinthKey {
    ZinthKey() = default;
    ZinthKey(int32_t value, bool special, bool shifted, bool ctrled, bool alt, bool cmd, bool keyPad, bool toggled,
             bool down, int32_t location)
        : keyValue(value),
          isSpecial(special),
          isShifted(shifted),
          isCtrled(ctrled),
          isAlt(alt),
          isCmd(cmd),
          isKeyPad(keyPad),
          isToggled(toggled),
          isDown(down),
          keyLocation(location) {}

    int32_t keyValue = 0;
    // The script key code once computed; -1 until then.
    int32_t scanValue = -1;
    bool isSpecial = false;
    bool isShifted = false;
    bool isCtrled = false;
    bool isAlt = false;
    bool isCmd = false;
    bool isKeyPad = false;
    bool isToggled = false;
    bool isDown = true;
    int32_t keyLocation = 0;
    SecurityContext* m_securityContext = nullptr;
};
