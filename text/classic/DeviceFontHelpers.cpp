#include "text/classic/DeviceFontHelpers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Whether count bytes at a and b are equal, compared eight at a time (the
// fixed-size copies compile to plain loads).
bool sameBytes(const unsigned char* a, const unsigned char* b, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x;
        uint64_t y;
        __builtin_memcpy(&x, a + i, 8);
        __builtin_memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < count; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

}  // namespace

// The walk looks for each position of the text whose byte equals the word's
// first byte and compares the following bytes with the word's. The text is
// read ahead only as far as a comparison needs, so each text byte is tested
// for the end once; when the text ends inside a comparison the answer is 0
// at once: no later position can hold the whole word. The cost is at most
// (text length) x (word length / 8) word compares: a megabyte text against a
// kilobyte word that matches all but its last byte everywhere takes 10^8.
int fontNameContains(const char* word, const char* text)
{
    const auto* w = reinterpret_cast<const unsigned char*>(word);
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const unsigned char first = w[0];
    if (first == 0)
        return 0;
    size_t wordLength = 1;
    while (w[wordLength] != 0)
        ++wordLength;
    // Bytes before `known` have been seen to be non-NUL.
    const unsigned char* known = t;
    for (;; ++t) {
        // The C library's strchr finds the next first byte, or the end,
        // several bytes at a time.
        t = reinterpret_cast<const unsigned char*>(std::strchr(reinterpret_cast<const char*>(t), first));
        if (!t)
            return 0;
        if (known <= t)
            known = t + 1;
        // The second byte first: most candidates end there. (It is readable:
        // the first was not the end. An end there differs from the word's
        // non-NUL byte, and the next search stops at it.)
        if (wordLength > 1 && t[1] != w[1])
            continue;
        if (known < t + wordLength) {
            const auto need = static_cast<size_t>(t + wordLength - known);
            if (strnlen(reinterpret_cast<const char*>(known), need) < need)
                return 0;
            known += need;
        }
        if (sameBytes(t + 1, w + 1, wordLength - 1))
            return 1;
    }
}
