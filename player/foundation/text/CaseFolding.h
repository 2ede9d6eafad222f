// ASCII case folding of 8-bit text.
//
// Player text is bytes: only 'a'-'z' and 'A'-'Z' change case, every other
// byte (UTF-8 sequences included) stays as it is. Each table holds 32 at the
// letters it folds and 0 elsewhere, and a byte is folded by XOR with its entry,
// so folding is one load and one XOR without a branch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace casefolding_detail {

constexpr std::array<uint8_t, 256> makeFoldTable(char first, char last) {
    std::array<uint8_t, 256> table{};
    for (int c = first; c <= last; ++c) {
        table[static_cast<std::size_t>(c)] = 'a' - 'A';
    }
    return table;
}

}  // namespace casefolding_detail

inline constexpr std::array<uint8_t, 256> kUpperCaseFoldTable = casefolding_detail::makeFoldTable('a', 'z');
inline constexpr std::array<uint8_t, 256> kLowerCaseFoldTable = casefolding_detail::makeFoldTable('A', 'Z');

constexpr uint8_t foldToUpper(uint8_t c) {
    return static_cast<uint8_t>(c ^ kUpperCaseFoldTable[c]);
}

constexpr uint8_t foldToLower(uint8_t c) {
    return static_cast<uint8_t>(c ^ kLowerCaseFoldTable[c]);
}

// The same folding on a 16-bit unit: only the ASCII letters change.
constexpr uint16_t foldUnitToUpper(uint16_t unit) {
    return unit < 0x80 ? foldToUpper(static_cast<uint8_t>(unit)) : unit;
}
