#pragma once
// Reporting sites of the font object (component 6).

#include "text/services/tykStatus.h"

namespace tyk::sites {

// Allocating the font object failed.
constexpr std::uint32_t kFontCreateOutOfMemory = 0x018D0601;
static_assert(kFontCreateOutOfMemory == tykErrorCode(0x18D, tykComponentFont, tykKindOutOfMemory));

} // namespace tyk::sites
