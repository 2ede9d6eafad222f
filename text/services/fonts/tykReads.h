#pragma once
// Short forms of the table reader's operations for the font layer's code.

#include "text/services/tykTableReader.h"

namespace tyk::reads {

inline std::uint32_t u8(tykTableReader* r, tykStatus* s, std::uint32_t o) { return r->readU8(r, s, o); }
inline std::uint32_t u16(tykTableReader* r, tykStatus* s, std::uint32_t o) { return r->readU16(r, s, o); }
inline std::int32_t s16(tykTableReader* r, tykStatus* s, std::uint32_t o) { return r->readS16(r, s, o); }
inline std::uint32_t u24(tykTableReader* r, tykStatus* s, std::uint32_t o) { return r->readU24(r, s, o); }
inline std::uint32_t u32(tykTableReader* r, tykStatus* s, std::uint32_t o) { return r->readU32(r, s, o); }

// The table's length, loading it when needed (0 when it cannot be loaded).
inline std::uint32_t length(tykTableReader* r)
{
    if (!r->data) {
        tykStatus own = 0;
        r->readU8(r, &own, 0);
        if (!r->data)
            return 0;
    }
    return r->length;
}

// Offsets are 32-bit; a sum that leaves that range reads past every table.
inline std::uint32_t add(std::uint32_t base, std::uint64_t offset)
{
    std::uint64_t sum = base + offset;
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(sum);
}

} // namespace tyk::reads
