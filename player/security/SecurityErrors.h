// The script errors the callers of the sandbox raise for its refusals. The
// checks here return codes; the texts live in the core's error-message
// table.
#pragma once

#include <cstdint>

// "Local-with-filesystem SWF file %1 cannot access Internet URL %2."
inline constexpr int32_t kErrorLocalFileCannotAccessInternet = 2028;
// "Security sandbox violation: %1: %2 cannot access %3."
inline constexpr int32_t kErrorSandboxViolation = 2047;
// Security.exactSettings changed after it was locked.
inline constexpr int32_t kErrorExactSettingsLocked = 2054;
// "Security sandbox violation: caller %1 cannot access Stage owned by %2."
inline constexpr int32_t kErrorStageOwnerViolation = 2070;
// 2047 with the hint to call Security.allowDomain.
inline constexpr int32_t kErrorSandboxViolationAllowDomain = 2121;
// Between the two local sandboxes (the load check of the callouts).
inline constexpr int32_t kErrorLocalSandboxesLoad = 2140;
// "SWF file %1 cannot access local resource %2. ..."
inline constexpr int32_t kErrorLocalResource = 2148;
