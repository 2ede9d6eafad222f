#pragma once
// The lookup the property functions use: the same range tables as
// tykUnicodeRangeLookup, with the ASCII words copied into a direct array at
// compile time and, above ASCII, a page index (one entry per 256 code
// points, generated with the tables) that narrows the binary search to the
// few ranges of one page.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tyk {

template <std::size_t N>
constexpr std::array<std::uint32_t, 128> tykAsciiWords(const std::uint32_t (&table)[N])
{
    std::array<std::uint32_t, 128> words{};
    std::size_t range = 0;
    for (std::uint32_t cp = 0; cp < 128; cp++) {
        while (range + 1 < N && (table[range + 1] & 0x1FFFFF) <= cp)
            range++;
        words[cp] = table[range];
    }
    return words;
}

inline std::uint32_t tykPagedRangeLookup(const std::uint32_t* table, const std::uint16_t* pages,
                                         const std::array<std::uint32_t, 128>& ascii, std::uint32_t cp)
{
    if (cp < 0x80)
        return ascii[cp];
    if (cp >= 0x110000)
        return 0;
    std::uint32_t lo = pages[cp >> 8];
    std::uint32_t hi = pages[(cp >> 8) + 1];
    // The last range of lo..hi that starts at or below cp holds it.
    while (lo < hi) {
        std::uint32_t mid = (lo + hi + 1) / 2;
        if ((table[mid] & 0x1FFFFF) <= cp)
            lo = mid;
        else
            hi = mid - 1;
    }
    return table[lo];
}

} // namespace tyk
