/*
 * Keeps a canvas in a plain byte vector and records the locks and clears made on it, so that tests
 * can check both the pixels and the calls. Drawing, hashing and export all find pixels through one
 * address calculation in screen coordinates, which hides row order and padding from them. Frames
 * with the same visible pixels in the same format therefore hash alike whether stored top-down or
 * bottom-up.
 */
#include "tests/support/raster/MemoryCanvas.h"

#include <cstddef>
#include <cstring>
#include <fstream>

#include "host/cg/PngWriter.h"

namespace raster_test {

// Passing an earlier result as hash continues it, so hashing two runs in turn equals hashing them
// joined. A count of 0 returns hash unchanged.
uint64_t fnv1a64(const uint8_t* bytes, size_t count, uint64_t hash)
{
    constexpr uint64_t kPrime = 0x100000001b3ull;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= kPrime;
    }
    return hash;
}

int32_t MemoryCanvas::bytesPerPixel(int32_t format)
{
    switch (format) {
    case 3:
        return 1;
    case 4:
    case 5:
        return 2;
    case 6:
        return 3;
    default:
        return 4;
    }
}

MemoryCanvas::MemoryCanvas(int32_t width, int32_t height, int32_t format, Options options)
    : MemoryCanvas(width, height, format, options, 0)
{
}

// m_pixels is sized from m_rowBytes, so m_rowBytes must stay declared before it. Width 5 in format
// 6 with padding 1 gives 5 x 3 + 1 = 16 bytes a row. The pixels start as zeros.
MemoryCanvas::MemoryCanvas(int32_t width, int32_t height, int32_t format, Options options, uint32_t flags)
    : Canvas(nullptr, width, height, format, flags),
      m_width(width),
      m_height(height),
      m_format(format),
      m_rowBytes(width * bytesPerPixel(format) + options.rowPadding),
      m_options(options),
      m_locked{0, width, 0, height},
      m_pixels(static_cast<size_t>(m_rowBytes) * height)
{
}

bool MemoryCanvas::lock(const SRECT* area)
{
    // No area: the whole canvas, as for every canvas.
    const SRECT locked = area ? *area : SRECT{0, m_width, 0, m_height};
    // The attempt is counted and its area recorded before the failure check, so tests see refused
    // locks too; a refused lock leaves m_locked as it was.
    ++lockCount;
    lockedAreas.push_back(locked);
    if (m_options.failLock)
        return false;
    m_locked = locked;
    return true;
}

void MemoryCanvas::unlock(bool)
{
    ++unlockCount;
}

// The rectangle is not clipped and must lie within the canvas. Its max edges are exclusive, so an
// empty one writes nothing but is still recorded.
void MemoryCanvas::clearRect(const SRECT* rect, uint32_t value)
{
    clears.push_back(*rect);
    const int32_t size = bytesPerPixel(m_format);
    for (int32_t y = rect->ymin; y < rect->ymax; ++y) {
        for (int32_t x = rect->xmin; x < rect->xmax; ++x)
            std::memcpy(pixelAddress(x, y), &value, static_cast<size_t>(size));
    }
}

uint8_t* MemoryCanvas::pixelAddress(int32_t x, int32_t y)
{
    // With 4 rows stored bottom-up, screen row 0 is memory row 3.
    const int32_t row = m_options.bottomUp ? m_height - 1 - y : y;
    return m_pixels.data() + static_cast<ptrdiff_t>(row) * m_rowBytes + static_cast<ptrdiff_t>(x) * bytesPerPixel(m_format);
}

void MemoryCanvas::fill(uint32_t value)
{
    const SRECT all{0, m_width, 0, m_height};
    clearRect(&all, value);
    // Takes back the entry clearRect has just added, so that a test's own fill does not show up
    // among the recorded clears.
    clears.pop_back();
}

uint64_t MemoryCanvas::hashRows()
{
    return hashCrop(0, 0, m_width, m_height);
}

uint64_t MemoryCanvas::hashCrop(int32_t x, int32_t y, int32_t width, int32_t height)
{
    uint64_t hash = kFnvOffsetBasis;
    // Each row continues the hash of the one above, which skips the padding between rows. The crop
    // must lie within the canvas.
    for (int32_t row = y; row < y + height; ++row)
        hash = fnv1a64(pixelAddress(x, row), static_cast<size_t>(width) * bytesPerPixel(m_format), hash);
    return hash;
}

std::vector<uint8_t> MemoryCanvas::rgba8()
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(m_width) * m_height * 4);
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            const uint8_t* p = pixelAddress(x, y);
            uint8_t r, g, b, a = 255;
            if (bytesPerPixel(m_format) == 2) {
                const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
                r = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
                g = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
                b = static_cast<uint8_t>((v & 0x1F) << 3);
            } else {
                b = p[0];
                g = p[1];
                r = p[2];
                if (bytesPerPixel(m_format) == 4)
                    a = p[3];
            }
            out.insert(out.end(), {r, g, b, a});
        }
    }
    return out;
}

bool MemoryCanvas::writePngFrame(const std::string& path)
{
    host::PngImage image;
    image.width = static_cast<uint32_t>(m_width);
    image.height = static_cast<uint32_t>(m_height);
    image.colorType = host::PngColorType::Rgba;
    image.bitDepth = 8;
    const std::vector<uint8_t> rgba = rgba8();
    image.samples.assign(rgba.begin(), rgba.end());
    const std::vector<uint8_t> file = host::writePng(image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // A failed open or write leaves the stream in a failed state, so this one check after the
    // flush covers them all.
    return static_cast<bool>(out.flush());
}

}  // namespace raster_test
