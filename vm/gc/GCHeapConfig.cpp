/*
 * Sets up the load bands and lets valid page counts from the environment replace the default
 * limits.
 */
#include "vm/gc/GCHeapConfig.h"

#include <cfloat>
#include <cstdlib>

namespace Krgc {

GCHeapConfig::GCHeapConfig()
    : loadBands{10, 25, 50, 75, 100, 150, DBL_MAX}
{
    if (auto limit = parsePageLimit(std::getenv("KRGC_HEAP_LIMIT")))
        heapLimit = *limit;
    if (auto limit = parsePageLimit(std::getenv("KRGC_HEAP_SOFT_LIMIT")))
        heapSoftLimit = *limit;
}

std::optional<uint64_t> GCHeapConfig::parsePageLimit(const char* text)
{
    if (!text || *text == '\0')
        return std::nullopt;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests for overflow before multiplying. With a maximum of 255, value 25 and digit 6 would
        // be refused, as (255 - 6) / 10 is 24, while digit 5 passes.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0)
        return std::nullopt;
    return value;
}

}  // namespace Krgc
