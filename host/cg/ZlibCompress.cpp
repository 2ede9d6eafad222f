/*
 * Compresses a block with one compress2 call into a buffer of the worst-case size, then trims it.
 */
#include "host/cg/ZlibCompress.h"

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace host {

std::vector<uint8_t> zlibCompress(std::span<const uint8_t> data, int level) {
    // compress2 takes this as the room available and overwrites it with the bytes used.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(length);
    const int rc = compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level);
    if (rc != Z_OK) {
        throw std::runtime_error("compress2 failed with " + std::to_string(rc));
    }
    out.resize(length);
    return out;
}

}  // namespace host
