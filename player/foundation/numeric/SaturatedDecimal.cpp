/*
 * Accumulates digits in 64 bits, clamping after each one.
 */
#include "player/foundation/numeric/SaturatedDecimal.h"

#include <cstdint>

const char* readSaturatedDecimal(const char* text, int32_t* value)
{
    constexpr int64_t kLimit = INT32_MAX;
    int64_t result = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        result = result * 10 + (*p - '0');
        // Clamping inside the loop keeps the next multiplication by ten within 64 bits, however
        // long the run.
        if (result > kLimit)
            result = kLimit;
    }
    *value = static_cast<int32_t>(result);
    return p;
}
