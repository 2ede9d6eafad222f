// A lock that an out-of-memory abort releases. Entering it on a thread that
// has a heap entry frame links it into that frame on the first enter;
// leaving unlinks it when the enter count returns to 0. An abort calls
// unwind(), which leaves it as often as it was entered.
#pragma once

#include "vm/gc/AbortUnwindObject.h"

#include <cstdint>

class CoreCriticalSectionBase : public Krgc::AbortUnwindObject {
public:
    void enter();
    void leave();

    void unwind() override;

    uint32_t enterCount() const { return m_enterCount; }

protected:
    virtual void platformLock() = 0;
    virtual void platformUnlock() = 0;

    uint32_t m_enterCount = 0;
};
