#pragma once
// Reporting sites of paragraph analysis and mapping (component 31 = 0x1F).

#include "text/services/tykStatus.h"

namespace tyk::sites {

// Allocating the bidi class and level arrays failed.
constexpr std::uint32_t kAnalyseBidiArrays = 0x1D61F01;
static_assert(kAnalyseBidiArrays == 30809857u);
// Case conversion could not reserve room for its expansions.
constexpr std::uint32_t kApplyCaseReserve = tykErrorCode(0x1D7, tykComponentParagraph, tykKindOutOfMemory);

} // namespace tyk::sites
