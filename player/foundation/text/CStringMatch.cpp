/*
 * Matches prefixes and compares texts one byte or unit at a time. The four prefix functions share
 * one template and differ only in the fold they pass, while the case-blind comparisons all end in
 * one bounded loop. Prefix matching folds to upper case and comparison to lower case, which shows
 * only in the sign of a comparison.
 */
#include "player/foundation/text/CStringMatch.h"

#include "player/foundation/text/CaseFolding.h"

#include <cassert>
#include <cstring>
#include <limits>

namespace {

uint8_t cstringByteAt(const char* s) {
    return static_cast<uint8_t>(*s);
}

// Prefix bytes are widened unsigned, so 0xE9 matches the unit U+00E9 here, unlike in
// wideStringCompareN. A match returns the rest of s: "level12" with "level" gives "12".
template <typename Unit, typename Fold>
const Unit* matchPrefixWith(const Unit* s, const char* prefix, Fold fold) {
    if (!s || !prefix) {
        return nullptr;
    }
    for (; *prefix; ++s, ++prefix) {
        // The terminator of s never equals a prefix byte, so a shorter s stops here.
        if (fold(*s) != fold(static_cast<Unit>(cstringByteAt(prefix)))) {
            return nullptr;
        }
    }
    return s;
}

constexpr auto kExact = [](auto c) { return c; };
constexpr auto kFoldByte = [](char c) { return foldToUpper(static_cast<uint8_t>(c)); };
constexpr auto kFoldUnit = [](uint16_t u) { return foldUnitToUpper(u); };

}  // namespace

const char* matchPrefixNoCase(const char* s, const char* prefix) {
    return matchPrefixWith(s, prefix, kFoldByte);
}

const char* matchPrefix(const char* s, const char* prefix) {
    return matchPrefixWith(s, prefix, kExact);
}

const uint16_t* matchPrefixNoCase16(const uint16_t* s, const char* prefix) {
    return matchPrefixWith(s, prefix, kFoldUnit);
}

const uint16_t* matchPrefix16(const uint16_t* s, const char* prefix) {
    return matchPrefixWith(s, prefix, kExact);
}

int compareNoCase(const char* a, const char* b) {
    assert(a && b);
    return compareNoCaseN(a, b, std::numeric_limits<int>::max());
}

int compareNoCaseN(const char* a, const char* b, int n) {
    assert(n <= 0 || (a && b));
    for (int i = 0; i < n; ++i) {
        const int folded = foldToLower(cstringByteAt(a + i));
        // Folding to lower case puts '_' before the letters: "_" against "A" gives 95 - 97 = -2.
        const int difference = folded - foldToLower(cstringByteAt(b + i));
        // A folded zero without a difference means both texts end here; going on would read past
        // them.
        if (difference != 0 || folded == 0) {
            return difference;
        }
    }
    return 0;
}

bool equalsNoCase(const char* a, const char* b) {
    return a && b && compareNoCase(a, b) == 0;
}

bool equalStrings(const char* a, const char* b, bool caseSensitive) {
    if (!a || !b) {
        return false;
    }
    return caseSensitive ? std::strcmp(a, b) == 0 : compareNoCase(a, b) == 0;
}

int32_t wideStringCompareN(const uint16_t* units, const char* text, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (text[i] == '\0') {
            return -1;
        }
        const auto widened = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(text[i])));
        if (widened != units[i]) {
            return static_cast<int32_t>(widened) - static_cast<int32_t>(units[i]);
        }
    }
    // The first count bytes have matched, so the next one decides: units "ab" with count 2 against
    // "abc" leave 'c' and give 1.
    return text[count > 0 ? count : 0] != '\0' ? 1 : 0;
}
