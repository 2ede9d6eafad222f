#include "vm/values/strings/UnicodeCase.h"

#include "vm/values/strings/UnicodeCaseTables.h"

#include <algorithm>

namespace tolvane {
namespace {

constexpr bool within(uint32_t u, uint32_t first, uint32_t last)
{
    return u >= first && u <= last;
}

constexpr bool isOdd(uint32_t u)
{
    return u & 1;
}

template <size_t N>
uint16_t searchTable(const std::array<CasePair, N>& table, uint16_t unit)
{
    const auto* found =
        std::lower_bound(table.begin(), table.end(), unit, [](const CasePair& pair, uint16_t key) { return pair.key < key; });
    return found != table.end() && found->key == unit ? found->value : unit;
}

}  // namespace

// The rules are tried in order; the first that applies decides.
uint16_t unicodeToUpperCase(uint16_t unit)
{
    const uint32_t u = unit;
    if (u < caseTables::kLatin1Units)
        return caseTables::kLatin1Upper[u];

    int32_t delta = 0;
    if (within(u, 0x0450, 0x045F))
        delta = -0x50;
    else if (within(u, 0x0561, 0x0586))
        delta = -0x30;
    else if (within(u, 0x03B1, 0x03CB))
        delta = -0x20;
    else if (within(u, 0x0430, 0x044F) || within(u, 0xFF41, 0xFF5A))
        delta = -0x20;
    else if (within(u, 0x24D0, 0x24E9))
        delta = -0x1A;
    else if (within(u, 0x2170, 0x217F))
        delta = -0x10;
    else if (within(u, 0x1F00, 0x1F07) || within(u, 0x1F10, 0x1F15) || within(u, 0x1F20, 0x1F27)
             || within(u, 0x1F30, 0x1F37))
        delta = 8;
    else if ((isOdd(u) && within(u, 0x0101, 0x012F)) || (!isOdd(u) && within(u, 0x013A, 0x0148))
             || (isOdd(u) && within(u, 0x014B, 0x0177)) || (isOdd(u) && within(u, 0x0201, 0x0233) && u != 0x0221))
        delta = -1;
    else if (isOdd(u)
             && (within(u, 0x03D9, 0x03EF)
                 || (within(u, 0x0461, 0x04BF) && u != 0x0483 && u != 0x0485 && u != 0x0487 && u != 0x0489)
                 || within(u, 0x04D1, 0x04F9) || within(u, 0x1E01, 0x1E95) || within(u, 0x1EA1, 0x1EF9)))
        delta = -1;
    else
        return searchTable(caseTables::kUpperSearch, unit);
    return static_cast<uint16_t>(static_cast<int32_t>(u) + delta);
}

uint16_t unicodeToLowerCase(uint16_t unit)
{
    const uint32_t u = unit;
    if (u < caseTables::kLatin1Units)
        return caseTables::kLatin1Lower[u];

    int32_t delta = 0;
    if (within(u, 0x10A0, 0x10C5))
        delta = 0x30;
    else if (within(u, 0x0400, 0x040F))
        delta = 0x50;
    else if (within(u, 0x0531, 0x0556))
        delta = 0x30;
    else if (within(u, 0x0391, 0x03AB))
        delta = 0x20;
    else if (within(u, 0x0410, 0x042F) || within(u, 0xFF21, 0xFF3A))
        delta = 0x20;
    else if (within(u, 0x24B6, 0x24CF))
        delta = 0x1A;
    else if (within(u, 0x2160, 0x216F))
        delta = 0x10;
    else if (within(u, 0x1F08, 0x1F0F) || within(u, 0x1F18, 0x1F1D) || within(u, 0x1F28, 0x1F2F)
             || within(u, 0x1F38, 0x1F3F))
        delta = -8;
    else if ((!isOdd(u) && within(u, 0x0100, 0x012E)) || (isOdd(u) && within(u, 0x0139, 0x0147))
             || (!isOdd(u) && within(u, 0x014A, 0x0176)) || (!isOdd(u) && within(u, 0x0200, 0x0232) && u != 0x0220))
        delta = 1;
    else if (!isOdd(u)
             && (within(u, 0x03D8, 0x03EE)
                 || (within(u, 0x0460, 0x04BE) && u != 0x0482 && u != 0x0484 && u != 0x0486 && u != 0x0488)
                 || within(u, 0x04D0, 0x04F8) || within(u, 0x1E00, 0x1E94) || within(u, 0x1EA0, 0x1EF8)))
        delta = 1;
    else
        return searchTable(caseTables::kLowerSearch, unit);
    return static_cast<uint16_t>(static_cast<int32_t>(u) + delta);
}

}  // namespace tolvane
