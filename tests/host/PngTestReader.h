// Reads back the PNG files the host writes, for tests: 8-bit RGB or RGBA,
// not interlaced, any row filter. Its own small reader over zlib, so that a
// writer's mistake is not repeated by the check.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace hosttest {

// Both sizes start at 0, which readPngBytes treats as "no header seen"; a result it returns has
// width * height entries in argb.
struct PngPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    bool alpha = false;
    // 0xAARRGGBB, not premultiplied, row by row.
    std::vector<uint32_t> argb;

    // Nothing is range-checked: x must be below width and y below height. Widening y first keeps
    // the product out of 32-bit arithmetic.
    uint32_t at(uint32_t x, uint32_t y) const { return argb[size_t{y} * width + x]; }
};

// PNG stores integers high byte first. Each byte is widened before its shift, so a top byte of
// 0x80 or more does not run into an int's sign bit.
inline uint32_t pngBig32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline std::optional<PngPixels> readPngBytes(const std::vector<uint8_t>& file) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
        return std::nullopt;
    }
    PngPixels out;
    std::vector<uint8_t> idat;
    bool ended = false;
    // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC, so fewer than 12 bytes left
    // cannot hold one.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = pngBig32(&file[at]);
        if (at + 12 + length > file.size()) {
            return std::nullopt;
        }
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const uint8_t* data = &file[at + 8];
        // The CRC covers the type and the data but not the length field, hence 4 + length bytes
        // from the type on.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), &file[at + 4], 4 + length);
        if (crc != pngBig32(data + length)) {
            return std::nullopt;
        }
        if (type == "IHDR") {
            out.width = pngBig32(data);
            out.height = pngBig32(data + 4);
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0) {
                return std::nullopt;
            }
            out.alpha = data[9] == 6;
        } else if (type == "IDAT") {
            // The IDAT chunks are pieces of one zlib stream, cut anywhere, so they are joined
            // before inflating.
            idat.insert(idat.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
            break;
        }
        at += 12 + length;
    }
    if (!ended || out.width == 0 || out.height == 0) {
        return std::nullopt;
    }
    const size_t channels = out.alpha ? 4 : 3;
    const size_t stride = size_t{out.width} * channels;
    // A filter byte precedes each row: an RGB image 2 wide and 3 high inflates to (6 + 1) * 3 = 21
    // bytes, and another length is refused.
    std::vector<uint8_t> raw((stride + 1) * out.height);
    uLongf rawLength = raw.size();
    if (uncompress(raw.data(), &rawLength, idat.data(), idat.size()) != Z_OK || rawLength != raw.size()) {
        return std::nullopt;
    }
    std::vector<uint8_t> previous(stride, 0), row(stride);
    out.argb.reserve(size_t{out.width} * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        for (size_t i = 0; i < stride; ++i) {
            // The same channel of the pixels to the left, above and above left, already
            // unfiltered; neighbours outside the image count as 0.
            const int a = i >= channels ? row[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= channels ? previous[i - channels] : 0;
            int predictor = 0;
            switch (filter) {
            case 0: break;
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            case 3: predictor = (a + b) / 2; break;
            case 4: {
                // The Paeth filter picks the neighbour nearest to p, ties going to a, then b. With
                // a = 10, b = 20, c = 10, p is 20 and b wins.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: return std::nullopt;
            }
            // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
            row[i] = static_cast<uint8_t>(in[i] + predictor);
        }
        for (uint32_t x = 0; x < out.width; ++x) {
            const uint8_t* p = &row[x * channels];
            const uint32_t alpha = out.alpha ? p[3] : 0xFF;
            out.argb.push_back(alpha << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
        previous.swap(row);
    }
    return out;
}

// A file that cannot be opened gives an empty vector, which readPngBytes refuses by its size.
inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::optional<PngPixels> readPngFile(const std::string& path) { return readPngBytes(readFileBytes(path)); }

}  // namespace hosttest
