/*
 * Turns a restrict pattern into a table of 65536 bits, one per UTF-16 unit, so that testing a
 * character is a single bit lookup. The pattern is walked once in init(), which sets or clears
 * bits range by range.
 */
#include "text/classic/RestrictFilter.h"

#include <new>

namespace {

constexpr int kRestrictWords = 65536 / 64;

}  // namespace

void RestrictFilter::init(const uint16_t* pattern, int length, bool enabled) {
    m_enabled = enabled;
    m_bits.reset();
    if (!enabled || !pattern || length <= 0) {
        return;
    }
    m_bits.reset(new (std::nothrow) uint64_t[kRestrictWords]());
    // Out of memory leaves the filter enabled without a set, so it refuses everything.
    if (!m_bits) {
        return;
    }
    // The loop meets this "^" again and switches to removing, so "^a-z" allows all but a to z.
    if (pattern[0] == '^') {
        setRange(0, 0xFFFF, true);
    }
    bool including = true;
    bool escaped = false;
    bool rangePending = false;
    uint16_t previous = 0;
    for (int i = 0; i < length; ++i) {
        uint16_t c = pattern[i];
        if (!escaped) {
            if (c == '\\') {
                escaped = true;
                continue;
            }
            if (c == '^') {
                including = !including;
                continue;
            }
            if (c == '-') {
                rangePending = true;
                continue;
            }
        }
        escaped = false;
        if (rangePending) {
            // A reversed range such as "z-a" adds only the "z" already read.
            if (c >= previous) {
                setRange(previous, c, including);
            }
            rangePending = false;
            previous = 0;
        } else {
            setRange(c, c, including);
            previous = c;
        }
    }
}

void RestrictFilter::setRange(uint16_t from, uint16_t to, bool include) {
    // A 16-bit counter would wrap at 0xFFFF and never end.
    for (uint32_t c = from; c <= to; ++c) {
        uint64_t bit = uint64_t{1} << (c & 63);
        if (include) {
            m_bits[c >> 6] |= bit;
        } else {
            m_bits[c >> 6] &= ~bit;
        }
    }
}

bool RestrictFilter::allows(uint16_t code) const {
    if (!m_enabled) {
        return true;
    }
    return m_bits && (m_bits[code >> 6] & (uint64_t{1} << (code & 63))) != 0;
}
