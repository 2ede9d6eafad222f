#pragma once
// Reporting sites of the table reader (component 2).

#include "text/services/tykStatus.h"

namespace tyk::sites {

constexpr std::uint32_t tableReaderKind(std::uint32_t site, std::uint32_t kind)
{
    return tykErrorCode(site, tykComponentTableReader, kind);
}

// Table data could not be loaded, one site per read width.
constexpr std::uint32_t kReadU8Unavailable = tableReaderKind(0x101, tykKindDataUnavailable);
constexpr std::uint32_t kReadU16Unavailable = tableReaderKind(0x102, tykKindDataUnavailable);
constexpr std::uint32_t kReadU24Unavailable = tableReaderKind(0x103, tykKindDataUnavailable);
constexpr std::uint32_t kReadU32Unavailable = tableReaderKind(0x104, tykKindDataUnavailable);
// A read beyond the end of the table, one site per read width.
constexpr std::uint32_t kReadU8Beyond = tableReaderKind(0x111, tykKindDataUnavailable);
constexpr std::uint32_t kReadU16Beyond = tableReaderKind(0x112, tykKindDataUnavailable);
constexpr std::uint32_t kReadU24Beyond = tableReaderKind(0x113, tykKindDataUnavailable);
constexpr std::uint32_t kReadU32Beyond = tableReaderKind(0x114, tykKindDataUnavailable);
constexpr std::uint32_t kLockUnavailable = tableReaderKind(0x121, tykKindDataUnavailable);
constexpr std::uint32_t kLockBeyond = tableReaderKind(0x122, tykKindDataUnavailable);
constexpr std::uint32_t kCreateWrongSourceKind = tableReaderKind(0x131, tykKindInvalidArgument);
constexpr std::uint32_t kCreateOutOfMemory = tableReaderKind(0x132, tykKindOutOfMemory);
constexpr std::uint32_t kOverBytesNegativeLength = tableReaderKind(0x141, tykKindInvalidArgument);
constexpr std::uint32_t kOverBytesOutOfMemory = tableReaderKind(0x142, tykKindOutOfMemory);

} // namespace tyk::sites
