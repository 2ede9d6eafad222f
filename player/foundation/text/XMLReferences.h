// Number reading shared by the two XML tokenizers: character references and
// integer attributes.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace xmlscan {

// An integer in the radix (10 or 16) from [p, end) after leading tabs,
// spaces, CRs and LFs and one optional sign, trailing characters ignored;
// digits wrap on 32 bits (unsigned arithmetic). False without digits.
template <class Char>
bool parseBoundedInteger(const Char* p, const Char* end, int radix, int32_t* out)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint32_t value = 0;
    bool digits = false;
    for (; p < end; ++p) {
        const unsigned c = static_cast<unsigned>(*p);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = static_cast<int>(c - '0');
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<int>(c - 'a' + 10);
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<int>(c - 'A' + 10);
        if (digit < 0)
            break;
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
        digits = true;
    }
    if (!digits)
        return false;
    *out = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

// The value of a numeric reference name ("#65" or "#x41", without '&' and
// ';'): decimal first, then hexadecimal after a lower-case 'x'.
template <class Char>
bool parseCharacterReference(const Char* name, size_t length, int32_t* out)
{
    if (length < 1 || name[0] != '#')
        return false;
    if (parseBoundedInteger(name + 1, name + length, 10, out))
        return true;
    return length >= 3 && name[1] == 'x' && parseBoundedInteger(name + 2, name + length, 16, out);
}

// The raw bytes of a reference value: one byte below 256, else the high and
// the low byte of its low 16 bits; a zero byte ends them. Returns 0 to 2.
inline int referenceBytes(int32_t value, uint8_t bytes[2])
{
    const auto v = static_cast<uint32_t>(value);
    if (v < 256) {
        bytes[0] = static_cast<uint8_t>(v);
        return bytes[0] ? 1 : 0;
    }
    bytes[0] = static_cast<uint8_t>(v >> 8);
    bytes[1] = static_cast<uint8_t>(v);
    if (!bytes[0])
        return 0;
    return bytes[1] ? 2 : 1;
}

// The most units one reference may be replaced by.
inline constexpr int kMaxReferenceUnits = 8;

// Replaces the references of a NUL-terminated string in place. For each
// "&name;" resolve(name, length, out) writes the replacement units and
// returns their number, or -1 to keep the reference as written; a '&'
// without a ';' after it stays. A replacement is never longer than its
// reference, so the text never grows.
//
// Every character is looked at a bounded number of times: the look-ahead
// for a ';' either ends at one (and the scan goes on after it) or reaches
// the end, and then no later '&' has a ';' either, so the rest is copied
// as it is (a text of many '&' and no ';' stays linear).
template <class Char, class Resolve>
void replaceReferencesInPlace(Char* text, Resolve resolve)
{
    Char* out = text;
    const Char* p = text;
    while (*p) {
        if (*p != '&') {
            *out++ = *p++;
            continue;
        }
        const Char* semicolon = p + 1;
        while (*semicolon && *semicolon != ';')
            ++semicolon;
        if (*semicolon == 0) {
            while (*p)
                *out++ = *p++;
            break;
        }
        Char inserted[kMaxReferenceUnits];
        const int count = resolve(p + 1, static_cast<size_t>(semicolon - p - 1), inserted);
        if (count < 0) {
            while (p <= semicolon)
                *out++ = *p++;
            continue;
        }
        assert(count <= kMaxReferenceUnits && out + count <= semicolon + 1);
        for (int i = 0; i < count; ++i)
            *out++ = inserted[i];
        p = semicolon + 1;
    }
    *out = 0;
}

}  // namespace xmlscan

// A decimal integer after leading blanks and one optional sign, trailing
// characters ignored, read in 64 bits and saturated at 2^31 - 1 (and at
// -(2^31 - 1)), so that no run of digits overflows. False without digits.
bool parseSaturatedDecimal(const char* text, int32_t* out);
