// The core's error-message table: for each error id its position in the
// per-language text arrays. The build holds one language, English, at
// language index 0.
#pragma once

#include <cstdint>

namespace tolvane {

struct ErrorMessageId {
    int32_t id;
    int32_t index;
};

inline constexpr int32_t kErrorMessageCount = 145;
inline constexpr int32_t kErrorMessageLanguageCount = 1;

// Sorted by ascending id.
extern const ErrorMessageId kErrorMessageIds[kErrorMessageCount];
// Per language: the NUL-terminated UTF-8 texts, indexed by ErrorMessageId::index.
extern const char* const* const kErrorMessageTexts[kErrorMessageLanguageCount];

}  // namespace tolvane
