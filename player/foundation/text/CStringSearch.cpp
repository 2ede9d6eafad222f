/*
 * Parses decimal numbers and wraps the C library searches with answers for null and empty
 * arguments; a search result points into the caller's text.
 */
#include "player/foundation/text/CStringSearch.h"

#include <cstring>

namespace {

template <typename Unit>
int parseDecimal(const Unit* s) {
    if (!s) {
        return 0;
    }
    const bool negative = *s == '-';
    if (negative) {
        ++s;
    }
    // The value wraps like a 32-bit register: the arithmetic is unsigned.
    uint32_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10u + static_cast<uint32_t>(*s - '0');
    }
    // The sign is applied modulo 2^32: "-12px" gives -12, "4294967297" gives 1 and a lone "-"
    // gives 0.
    return static_cast<int>(negative ? 0u - value : value);
}

}  // namespace

int parseDecimalInt(const char* s) {
    return parseDecimal(s);
}

int parseDecimalInt16(const uint16_t* s) {
    return parseDecimal(s);
}

// The zero test is on c cut to a char, the form strchr searches for, so 256 counts as zero too.
const char* findChar(const char* s, int c) {
    // strchr would find the terminator for a zero byte.
    if (!s || static_cast<char>(c) == '\0') {
        return nullptr;
    }
    return std::strchr(s, c);
}

const char* findLastChar(const char* s, int c) {
    if (!s || static_cast<char>(c) == '\0') {
        return nullptr;
    }
    return std::strrchr(s, c);
}

const char* findSubstring(const char* s, const char* needle) {
    if (!needle || *needle == '\0') {
        return s;
    }
    if (!s) {
        return nullptr;
    }
    return std::strstr(s, needle);
}
