/*
 * Gives the layout lookups their error codes, all built through one helper so that they differ
 * only in site and kind. The kind separates bad arguments, failed allocations, unsupported formats
 * and malformed font data.
 */
#pragma once
// Reporting sites of the OpenType layout lookups (component 20).

#include "text/services/tykStatus.h"

namespace tyk::sites {

// Fixes the component to 20 (0x14): site 0x303 with the out-of-memory kind 1 becomes 0x03031401.
constexpr std::uint32_t layoutKind(std::uint32_t site, std::uint32_t kind)
{
    return tykErrorCode(site, tykComponentLayoutLookups, kind);
}

constexpr std::uint32_t kLayoutBadArguments = layoutKind(0x301, tykKindInvalidArgument);
constexpr std::uint32_t kLayoutCollectArguments = layoutKind(0x302, tykKindInvalidArgument);
constexpr std::uint32_t kLayoutSetOutOfMemory = layoutKind(0x303, tykKindOutOfMemory);
constexpr std::uint32_t kLayoutPositionsOutOfMemory = layoutKind(0x304, tykKindOutOfMemory);
constexpr std::uint32_t kCoverageFormat = layoutKind(0x305, tykKindUnsupportedFormat);
constexpr std::uint32_t kClassDefFormat = layoutKind(0x306, tykKindUnsupportedFormat);
constexpr std::uint32_t kLookupType = layoutKind(0x307, tykKindUnsupportedFormat);
constexpr std::uint32_t kExtensionFormat = layoutKind(0x308, tykKindUnsupportedFormat);
constexpr std::uint32_t kCaretFormat = layoutKind(0x309, tykKindUnsupportedFormat);
constexpr std::uint32_t kMultipleEmptySequence = layoutKind(0x30A, tykKindMalformedFont);
constexpr std::uint32_t kMultipleOutOfMemory = layoutKind(0x30B, tykKindOutOfMemory);
// Unlike the coverage, class definition, extension and caret formats above, a bad anchor format is
// reported as a malformed font.
constexpr std::uint32_t kAnchorFormat = layoutKind(0x30C, tykKindMalformedFont);
constexpr std::uint32_t kLigatureOutOfMemory = layoutKind(0x30D, tykKindOutOfMemory);

} // namespace tyk::sites
