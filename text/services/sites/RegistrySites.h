/*
 * Defines the error codes of platform fonts and of the registry, two components that number their
 * sites independently.
 */
#pragma once
// Reporting sites of device fonts and the registry (components 28, 60, 61).

#include "text/services/tykStatus.h"

namespace tyk::sites {

constexpr std::uint32_t kPlatformNameString = tykErrorCode(0x101, tykComponentPlatformFont, tykKindPlatformFontMissing);
constexpr std::uint32_t kPlatformFontMissing = tykErrorCode(0x102, tykComponentPlatformFont, tykKindPlatformFontMissing);
constexpr std::uint32_t kPlatformSourceAlloc = tykErrorCode(0x103, tykComponentPlatformFont, tykKindOutOfMemory);
constexpr std::uint32_t kPlatformTableNode = tykErrorCode(0x104, tykComponentPlatformFont, tykKindOutOfMemory);
// Skips 0x105, which kPlatformFontWithoutOutlines in PlatformFontSites.h already uses for this
// component with the same kind.
constexpr std::uint32_t kPlatformTableRead = tykErrorCode(0x106, tykComponentPlatformFont, tykKindMalformedFont);
// Reuses site 0x101 without a clash, because the component byte differs: 0x3D here (0x01013D01),
// 0x3C for the platform font codes.
constexpr std::uint32_t kRegistryCreate = tykErrorCode(0x101, tykComponentRegistry, tykKindOutOfMemory);
constexpr std::uint32_t kRegistryEntry = tykErrorCode(0x102, tykComponentRegistry, tykKindOutOfMemory);
constexpr std::uint32_t kRegistryEntryName = tykErrorCode(0x103, tykComponentRegistry, tykKindOutOfMemory);

} // namespace tyk::sites
