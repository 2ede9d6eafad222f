// The native side of Accessibility. No accessibility service exists here: no
// screen reader is ever active, and the two operations that would inform one
// refuse with IllegalOperationError 2014; the class cannot be instantiated.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class DisplayObject;

class AccessibilityClass final : public ClassClosure {
public:
    static constexpr int32_t kIllegalOperationErrorClassId = 0;
    static constexpr int32_t kNotAvailable = 2014;

    explicit AccessibilityClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 with the qualified class name.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    bool get_active() const { return false; }
    // The arguments are not looked at: a null display object is refused
    // like any other.
    [[noreturn]] void sendEvent(DisplayObject*, uint32_t, uint32_t, bool) { refuse(); }
    [[noreturn]] void updateProperties() { refuse(); }

private:
    [[noreturn]] void refuse();
};

}  // namespace tolvane
