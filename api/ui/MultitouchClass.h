// The native side of Multitouch: static natives over the core player's
// input mode and multitouch hooks. new Multitouch() is refused before any
// constructor runs. Included by the compiled class library.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class ObjectVectorObject;
class String;

class MultitouchClass final : public ClassClosure {
public:
    static constexpr int32_t kNotConstructible = 2012;

    explicit MultitouchClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 naming the class.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    // The mode's name; ArgumentError 2008 naming "inputMode" for a mode not
    // in the table.
    String* get_inputMode();
    // TypeError 2007 for null, ArgumentError 2008 for a name not in the
    // table (exact case); the same mode changes nothing, another one passes
    // through none first (a mode the platform refuses leaves none).
    void set_inputMode(String* value);
    bool get_supportsTouchEvents();
    bool get_supportsGestureEvents();
    // A new Vector.<String> of the player's gestures on each read (null
    // without gesture support).
    ObjectVectorObject* get_supportedGestures();
    int32_t get_maxTouchPoints();
};

}  // namespace tolvane
