#pragma once
// Reporting sites of mapping and shaping (component 31 = 0x1F).

#include "text/services/tykStatus.h"

namespace tyk::sites {

// The code points of a cluster could not be copied for mapping.
constexpr std::uint32_t kMapClusterArray = 0x4131F01;
static_assert(kMapClusterArray == 68361985u);

} // namespace tyk::sites
