#pragma once
// Reporting sites of the composition glyph buffer (component 29 = 0x1D).

#include "text/services/tykStatus.h"

namespace tyk::sites {

constexpr std::uint32_t kGlyphBufferCreate = 0x1971D01;
constexpr std::uint32_t kGlyphBufferReserveRecords = 0x17F1D01;
constexpr std::uint32_t kGlyphBufferReserveAux = 0x1881D01;
constexpr std::uint32_t kGlyphBufferDecoder = 0x1B71D03;
constexpr std::uint32_t kGlyphAttrOwn = 0x21D1D01;
constexpr std::uint32_t kGlyphGraphicBox = 0xA0D1D01;
constexpr std::uint32_t kGlyphGroupRecord = 0x8BF1D01;
constexpr std::uint32_t kGlyphComponentList = 0x4381D01;
constexpr std::uint32_t kClusterMapBuild = 0x38C1D01;
// Sites of this library's own checks: a character index that does not fit
// the boundary record's 28 bits; a nested buffer made for a group.
constexpr std::uint32_t kGlyphBufferIndexRange = tykErrorCode(0x1B8, tykComponentGlyphBuffer, tykKindInvalidArgument);
constexpr std::uint32_t kGlyphBufferGroup = tykErrorCode(0x1B9, tykComponentGlyphBuffer, tykKindOutOfMemory);
constexpr std::uint32_t kGlyphBufferReplace = tykErrorCode(0x1BA, tykComponentGlyphBuffer, tykKindOutOfMemory);
constexpr std::uint32_t kGlyphBufferReplaceRange = tykErrorCode(0x1BB, tykComponentGlyphBuffer, tykKindInvalidArgument);
// Expanding a group or graphic glyph, whose copies would share its content.
constexpr std::uint32_t kGlyphBufferExpandObject = tykErrorCode(0x1BC, tykComponentGlyphBuffer, tykKindInvalidArgument);

static_assert(kGlyphBufferCreate == 26680577u && kGlyphBufferReserveRecords == 25107713u &&
              kGlyphBufferReserveAux == 25697537u && kGlyphBufferDecoder == 28777731u &&
              kGlyphAttrOwn == 35462401u && kGlyphGraphicBox == 168631553u &&
              kGlyphGroupRecord == 146742529u && kGlyphComponentList == 70786305u &&
              kClusterMapBuild == 59514113u);

} // namespace tyk::sites
