// Test texts as the code units that strings hold: 8-bit text from a narrow
// literal, 16-bit text from a UTF-16 literal.
#pragma once

#include "vm/values/strings/CodeUnitView.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

inline std::vector<uint16_t> units16(std::u16string_view text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> result;
    for (int value : values)
        result.push_back(static_cast<uint8_t>(value));
    return result;
}

inline CodeUnitView view(const std::vector<uint16_t>& units)
{
    return CodeUnitView(units.data(), static_cast<int32_t>(units.size()));
}

// The same text widened to 16-bit units, to run a case through both widths.
inline std::vector<uint16_t> widen(std::string_view text)
{
    std::vector<uint16_t> result;
    for (char c : text)
        result.push_back(static_cast<unsigned char>(c));
    return result;
}

}  // namespace tolvane::testing
