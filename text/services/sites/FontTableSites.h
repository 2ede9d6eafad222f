/*
 * Builds one compile-time error code per failure point of the font layer. Each code packs a site
 * number above a component byte and a kind byte, so a single integer tells where a failure arose
 * and what sort it was. Sites are grouped in blocks of sixteen per table or object, starting at
 * 0x201. A site must stay unique within its component and kind, or two failures become
 * indistinguishable.
 */
#pragma once
// Reporting sites of the sfnt font layer: sources, the font object and its
// tables (components 4, 5, 6, 10, 15, 16, 17, 18, 19 and 26).

#include "text/services/tykStatus.h"

namespace tyk::sites {

// In-memory font source (component 10).
constexpr std::uint32_t kSourceOutOfMemory = tykErrorCode(0x201, tykComponentMemorySource, tykKindOutOfMemory);
// With component 10 and the malformed-font kind 7, site 0x202 gives 0x02020A07.
constexpr std::uint32_t kSourceNoFonts = tykErrorCode(0x202, tykComponentMemorySource, tykKindMalformedFont);
constexpr std::uint32_t kSourceRecordOutside = tykErrorCode(0x203, tykComponentMemorySource, tykKindMalformedFont);
constexpr std::uint32_t kSourceHeaderOutside = tykErrorCode(0x204, tykComponentMemorySource, tykKindMalformedFont);
constexpr std::uint32_t kSourceDirectoryOutside = tykErrorCode(0x205, tykComponentMemorySource, tykKindMalformedFont);
constexpr std::uint32_t kSourceNoBytes = tykErrorCode(0x206, tykComponentMemorySource, tykKindInvalidArgument);

// Font object (component 6); out of memory creating it is FontObjectSites.h.
constexpr std::uint32_t kFontNoSource = tykErrorCode(0x211, tykComponentFont, tykKindInvalidArgument);
constexpr std::uint32_t kFontNoHead = tykErrorCode(0x212, tykComponentFont, tykKindMalformedFont);
constexpr std::uint32_t kFontNoUnicodeCmap = tykErrorCode(0x213, tykComponentFont, tykKindMalformedFont);
// Shares component and kind with kFontNameOutOfMemory and with kFontCreateOutOfMemory (site 0x18D
// in FontObjectSites.h), so only the site number tells the three apart.
constexpr std::uint32_t kFontMetricsOutOfMemory = tykErrorCode(0x214, tykComponentFont, tykKindOutOfMemory);
constexpr std::uint32_t kFontBaselineIndex = tykErrorCode(0x215, tykComponentFont, tykKindInvalidArgument);
constexpr std::uint32_t kFontNameOutOfMemory = tykErrorCode(0x216, tykComponentFont, tykKindOutOfMemory);
constexpr std::uint32_t kFontNoFont = tykErrorCode(0x217, tykComponentFont, tykKindInvalidArgument);

// hhea/vhea (17) and hmtx/vmtx (18).
constexpr std::uint32_t kHheaBadVersion = tykErrorCode(0x221, tykComponentHhea, tykKindMalformedFont);
// The vertical header reports under the hhea component too; 0x222 against 0x221 is the only
// difference between the two codes.
constexpr std::uint32_t kVheaBadVersion = tykErrorCode(0x222, tykComponentHhea, tykKindMalformedFont);

// cmap (5).
constexpr std::uint32_t kCmapBadHeader = tykErrorCode(0x231, tykComponentCmap, tykKindMalformedFont);
constexpr std::uint32_t kCmapOutOfMemory = tykErrorCode(0x232, tykComponentCmap, tykKindOutOfMemory);
constexpr std::uint32_t kCmapFormat = tykErrorCode(0x233, tykComponentCmap, tykKindUnsupportedFormat);
// Carries the data-unavailable kind, as the table reader's failed reads do, so code that looks at
// the kind alone can't tell it from those; the component and site can.
constexpr std::uint32_t kCmapLengthMismatch = tykErrorCode(0x234, tykComponentCmap, tykKindDataUnavailable);
constexpr std::uint32_t kCmapSubtableOutOfMemory = tykErrorCode(0x235, tykComponentCmap, tykKindOutOfMemory);

// BASE (4).
constexpr std::uint32_t kBaseNoReader = tykErrorCode(0x241, tykComponentBaseline, tykKindInvalidArgument);
constexpr std::uint32_t kBaseBadVersion = tykErrorCode(0x242, tykComponentBaseline, tykKindMalformedFont);
constexpr std::uint32_t kBaseNoCoord = tykErrorCode(0x243, tykComponentBaseline, tykKindMalformedFont);
// An unknown format counts as a malformed font here, while kCmapFormat reports an unsupported
// format.
constexpr std::uint32_t kBaseCoordFormat = tykErrorCode(0x244, tykComponentBaseline, tykKindMalformedFont);

// VORG (26) and glyf/loca metrics (15).
constexpr std::uint32_t kVorgBadVersion = tykErrorCode(0x251, tykComponentVorg, tykKindMalformedFont);
constexpr std::uint32_t kVorgNoReader = tykErrorCode(0x252, tykComponentVorg, tykKindInvalidArgument);
constexpr std::uint32_t kGlyfNoLocations = tykErrorCode(0x261, tykComponentGlyfMetrics, tykKindInvalidArgument);

// kern (19).
constexpr std::uint32_t kKernNegativeGlyph = tykErrorCode(0x271, tykComponentKern, tykKindInvalidArgument);
constexpr std::uint32_t kKernBadVersion = tykErrorCode(0x272, tykComponentKern, tykKindMalformedFont);

} // namespace tyk::sites
