/*
 * Encodes a frame as a complete PNG in memory, then writes it out in one go. Each row gets a
 * leading filter byte, zlib deflates all the rows into a single IDAT chunk, and a chunk helper
 * frames header, data and end marker alike. The disk is touched only after compression has
 * succeeded, so a zlib failure leaves an existing file as it was.
 */
#include "tests/support/raster/FramePng.h"

#include <zlib.h>

#include <cstddef>
#include <cstdio>

namespace raster_test {

namespace {

void putBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v)});
}

// The length counts the data alone, while the CRC covers type and data. The type's start is kept
// as an index because the inserts may reallocate the vector.
void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    putBigEndian32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    putBigEndian32(out, static_cast<uint32_t>(crc));
}

}  // namespace

// rgba must hold at least width x height x 4 bytes, since the row copies are not bounds-checked.
bool writeFramePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    // Every row with filter 0 (none), then deflated.
    const size_t rowSize = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((rowSize + 1) * height);
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + static_cast<ptrdiff_t>(y * rowSize),
                   rgba.begin() + static_cast<ptrdiff_t>((y + 1) * rowSize));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // compress replaces packedSize, the worst-case bound, with the size really used; the resize
    // below drops the unused tail.
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian32(header, static_cast<uint32_t>(width));
    putBigEndian32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filters, no interlace
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", packed);
    putChunk(file, "IEND", {});

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // a failed final flush also counts as failure.
    return std::fclose(f) == 0 && written;
}

}  // namespace raster_test
