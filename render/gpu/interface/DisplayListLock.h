// The lock of a display list held while glyph shapes are built, cached and
// drawn on the GPU. Its users raise its nesting count around their work
// and, on the first entry, register it with the thread's heap entry frame,
// so that an out-of-memory abort releases it.
#pragma once

#include <cstdint>

#include "vm/gc/AbortUnwindObject.h"

class DisplayListLock : public Krgc::AbortUnwindObject {
public:
    // Releasing a lock raises nothing.
    ~DisplayListLock() noexcept override = default;

    virtual void enter() = 0;
    virtual void leave() = 0;

    int32_t nesting = 0;
};
