// The error ids of the byte streams and ByteArray.
#pragma once

#include <cstdint>

namespace tolvane {

enum ByteErrorId : int32_t {
    kByteOutOfMemoryError = 1000,
    kByteInvalidRangeError = 1506,
    kByteIndexOutOfBoundsError = 2006,
    kByteNullArgumentError = 2007,
    kByteInvalidEnumError = 2008,
    kByteEndOfFileError = 2030,
    kByteCompressionError = 2058,
};

}  // namespace tolvane
