#pragma once
// Reporting sites of platform (device) fonts (component 60).

#include "text/services/tykStatus.h"

namespace tyk::sites {

// A platform font with neither a "CFF " nor a "glyf" table.
constexpr std::uint32_t kPlatformFontWithoutOutlines = 0x01053C07;
static_assert(kPlatformFontWithoutOutlines ==
              tykErrorCode(0x105, tykComponentPlatformFont, tykKindMalformedFont));

} // namespace tyk::sites
