// The player's error-message table: for each id of the player's own errors
// its position in the per-language text arrays (the core's record), looked
// up by bisection. One language, English, at language index 0, as in the
// core's table.
//
// The player knows 327 ids (2000 to 3503); this table holds those whose
// English wording is known, and an id without one answers as the core's
// table does ("Error #" and the number).
#pragma once

#include "vm/core/ErrorMessages.h"

#include <cstdint>

namespace tolvane {

inline constexpr int32_t kPlayerErrorMessageCount = 208;

// Sorted by ascending id.
extern const ErrorMessageId kPlayerErrorMessageIds[kPlayerErrorMessageCount];
extern const char* const* const kPlayerErrorMessageTexts[kErrorMessageLanguageCount];

// The text of an id in a language, or null when the table has none.
const char* findPlayerErrorText(int32_t id, int32_t language);

}  // namespace tolvane
