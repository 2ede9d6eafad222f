#pragma once
// Status words of the text services. A nonzero status is an error code:
// kind in bits 0-7, the reporting component in bits 8-15 and the reporting
// site inside that component in bits 16-31. The first error wins.

#include <cstdint>

namespace tyk {

using tykStatus = std::uint32_t;

// Error kinds (bits 0-7); clients decide on this byte alone.
enum : std::uint32_t {
    tykKindOutOfMemory = 1,
    tykKindIndexRange = 2,
    tykKindInvalidArgument = 3,
    tykKindUnsupportedFormat = 4,
    tykKindDataUnavailable = 6,
    tykKindMalformedFont = 7,
    tykKindWorkBufferGrow = 14,
    tykKindOutlineFailed = 15,
    tykKindPlatformFontMissing = 16,
    tykKindCoordinateRange = 17,
    tykKindNoClusterLeft = 18,
};

// Component numbers (bits 8-15).
enum : std::uint32_t {
    tykComponentTableReader = 2,
    tykComponentBaseline = 4,
    tykComponentCmap = 5,
    tykComponentFont = 6,
    tykComponentMemorySource = 10,
    tykComponentGlyfMetrics = 15,
    tykComponentHead = 16,
    tykComponentHhea = 17,
    tykComponentHmtx = 18,
    tykComponentKern = 19,
    tykComponentLayoutLookups = 20,
    tykComponentVorg = 26,
    tykComponentRegistry = 28,
    tykComponentGlyphBuffer = 29,
    tykComponentParagraph = 31,
    tykComponentShapingRuns = 34,
    tykComponentPlatformFont = 60,
    tykComponentPlatformFontNames = 61,
};

constexpr std::uint32_t tykErrorCode(std::uint32_t site, std::uint32_t component, std::uint32_t kind)
{
    return site << 16 | component << 8 | kind;
}

constexpr std::uint32_t tykStatusKind(tykStatus status) { return status & 0xFF; }
constexpr std::uint32_t tykStatusComponent(tykStatus status) { return (status >> 8) & 0xFF; }
constexpr std::uint32_t tykStatusSite(tykStatus status) { return status >> 16; }

// Stores code only while the status word is still 0.
inline void tykSetStatus(tykStatus* status, std::uint32_t code)
{
    if (*status == 0)
        *status = code;
}

} // namespace tyk
