#pragma once
// What a client asks of a font: a family name and the styles it wants.

#include <cstdint>

namespace tyk {

struct tykFontRequest {
    const std::uint16_t* name;  // UTF-16
    std::uint32_t nameLength;   // in code units
    std::uint32_t bold;         // nonzero = requested
    std::uint32_t italic;
};

} // namespace tyk
