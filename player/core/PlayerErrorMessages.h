// The player's error-message table: for each id of the player's own errors
// its position in the per-language text arrays (the core's record), looked
// up by bisection. One language, English, at language index 0, as in the
// core's table.
#pragma once

#include "vm/core/ErrorMessages.h"

#include <cstdint>

namespace tolvane {

inline constexpr int32_t kPlayerErrorMessageCount = 132;

// Sorted by ascending id.
extern const ErrorMessageId kPlayerErrorMessageIds[kPlayerErrorMessageCount];
extern const char* const* const kPlayerErrorMessageTexts[kErrorMessageLanguageCount];

// The text of an id in a language, or null when the table has none.
const char* findPlayerErrorText(int32_t id, int32_t language);

}  // namespace tolvane
