#include "text/classic/DeviceFontHelpers.h"

#include <cstddef>
#include <cstdint>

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

// The walk tries every position of the text whose byte equals the word's
// first byte and compares the following bytes with the word's. The text is
// read ahead only as far as a comparison needs (`known` counts the bytes
// seen to be non-NUL), so each text byte is tested for the end once; when
// the text ends inside a comparison the answer is 0 at once: no later
// position can hold the whole word. The cost is at most (text length) x
// (word length / 8) word compares: a megabyte text against a kilobyte word
// that matches all but its last byte everywhere takes about 10^8.
int fontNameContains(const char* word, const char* text)
{
    const auto* w = reinterpret_cast<const unsigned char*>(word);
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    size_t wordLength = 0;
    while (w[wordLength] != 0)
        ++wordLength;
    if (wordLength == 0)
        return 0;
    size_t known = 0;
    for (size_t p = 0;; ++p) {
        if (p == known) {
            if (t[p] == 0)
                return 0;
            known = p + 1;
        }
        if (t[p] != w[0])
            continue;
        while (known < p + wordLength) {
            if (t[known] == 0)
                return 0;
            ++known;
        }
        if (sameBytes(t + p + 1, w + 1, wordLength - 1))
            return 1;
    }
}
