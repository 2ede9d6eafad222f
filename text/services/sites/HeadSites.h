#pragma once
// Reporting sites of the head table (component 16).

#include "text/services/tykStatus.h"

namespace tyk::sites {

// The head table's major version is not 1.
constexpr std::uint32_t kHeadBadMajorVersion = 0x002B1007;
static_assert(kHeadBadMajorVersion == tykErrorCode(0x2B, tykComponentHead, tykKindMalformedFont));

} // namespace tyk::sites
