/*
 * Names four out-of-memory codes as finished literals: 0x10A3601 is site 0x10A, component 0x36,
 * kind 1.
 */
#pragma once
// Reporting sites of the fallback lists (component 54 = 0x36).

#include "text/services/tykStatus.h"

namespace tyk::sites {

constexpr std::uint32_t kFallbackTableCreate = 0x10A3601;
constexpr std::uint32_t kFallbackNodeCreate = 0x1293601;
constexpr std::uint32_t kFallbackEntryCreate = 0x1323601;
constexpr std::uint32_t kFallbackIteratorCreate = 0x1CA3601;
// Pins each literal to its decimal value, so changing one digit stops the build.
static_assert(kFallbackTableCreate == 17446401u && kFallbackNodeCreate == 19478017u &&
              kFallbackEntryCreate == 20067841u && kFallbackIteratorCreate == 30029313u);

} // namespace tyk::sites
