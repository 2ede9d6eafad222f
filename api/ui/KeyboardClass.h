// The native side of Keyboard: the five static queries of keyboard state and
// hardware. The toggle keys and the keyboards present are the view client's
// answers (a headless player has no keyboard: no toggle key is on, no
// hardware keyboard is present); a soft keyboard is the player's answer
// (none on a desktop player, one on the device shell); whether the
// running content may see the last key event is decided from the security
// context recorded with that event. The class cannot be instantiated.
#pragma once

#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

class String;

class KeyboardClass final : public ClassClosure {
public:
    static constexpr int32_t kCapsLockKey = 20;
    static constexpr int32_t kNumLockKey = 144;
    // Bits of the view client's physical keyboard answer.
    static constexpr uint32_t kAlphanumericKeyboard = 1;
    static constexpr uint32_t kKeypad = 2;

    explicit KeyboardClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 naming the class ("zinth.ui::Keyboard").
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    bool get_capsLock();
    bool get_numLock();
    // True before any key event (or when the key's focus belonged to no
    // content), false for running code without a security context, else
    // whether the running code's context may access the key's. SecurityError
    // 2000 when no code is running.
    bool isAccessible();
    bool get_hasVirtualKeyboard();
    // "alphanumeric", else "keypad", else "none", by the keyboards present.
    String* get_physicalKeyboardType();

    // The static constants, stored by the class initialiser.
    aot::api::KeyboardClassSlots slots;
};

}  // namespace tolvane
