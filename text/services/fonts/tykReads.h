#pragma once
// Short forms of the table reader's operations for the font layer's code.

#include "text/services/tykTableReader.h"

namespace tyk::reads {

// A library reader with its data loaded reads in-bounds values directly:
// the same bytes its operations would give, without the calls.
inline const std::uint8_t* direct(const tykTableReader* r, std::uint32_t o, std::uint32_t width)
{
    if (r->readU16 != tykLibraryReadU16 || !r->data || std::uint64_t(o) + width > r->length)
        return nullptr;
    return r->data + o;
}

inline std::uint32_t u8(tykTableReader* r, tykStatus* s, std::uint32_t o)
{
    if (const std::uint8_t* p = direct(r, o, 1))
        return p[0];
    return r->readU8(r, s, o);
}
inline std::uint32_t u16(tykTableReader* r, tykStatus* s, std::uint32_t o)
{
    if (const std::uint8_t* p = direct(r, o, 2))
        return std::uint32_t(p[0]) << 8 | p[1];
    return r->readU16(r, s, o);
}
inline std::int32_t s16(tykTableReader* r, tykStatus* s, std::uint32_t o) { return std::int16_t(u16(r, s, o)); }
inline std::uint32_t u24(tykTableReader* r, tykStatus* s, std::uint32_t o) { return r->readU24(r, s, o); }
inline std::uint32_t u32(tykTableReader* r, tykStatus* s, std::uint32_t o)
{
    if (const std::uint8_t* p = direct(r, o, 4))
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    return r->readU32(r, s, o);
}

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
