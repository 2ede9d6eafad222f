/*
 * Decodes PNG and JPEG bytes into host images with the player's own readers, and swaps this loader
 * in for the lifetime of an Installation. decode picks the reader by the leading bytes, lets it
 * fill a bitmap, and imageOf copies that bitmap into an image with its own pixels. Failures come
 * back as null.
 */
#include "shell/ios/CTImageLoader.h"

#include "player/classic/model/SParser.h"
#include "player/core/CorePlayer.h"
#include "render/software/BitmapKinds.h"
#include "render/software/ImageSignatures.h"
#include "render/software/JpegReader.h"
#include "render/software/PNGReader.h"
#include "render/software/SBitmapCore.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Images are held to the player's bitmap limits of current content.
constexpr int kBitmapRulesVersion = 10;

bool isJpegSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The bitmap's premultiplied words as an image (the readers' 32-bit words
// are the host's premultiplied little-endian layout).
std::shared_ptr<const host::Image> imageOf(SBitmapCore& bitmap, float scale)
{
    if (bitmap.kind != kArgb32 || bitmap.m_width <= 0 || bitmap.m_height <= 0 || !bitmap.pixels)
        return nullptr;
    const auto width = static_cast<uint32_t>(bitmap.m_width);
    const auto height = static_cast<uint32_t>(bitmap.m_height);
    const size_t rowBytes = size_t{width} * 4;
    std::vector<uint8_t> pixels(rowBytes * height);
    bitmap.lockBits(false);
    const bool locked = bitmap.lockedPixels != nullptr;
    // Copied row by row through lockedRow, so the bitmap's own row spacing does not matter; the
    // result is tightly packed, 12 bytes a row and 24 in all for a 3 by 2 image.
    for (uint32_t y = 0; locked && y < height; ++y)
        std::memcpy(pixels.data() + y * rowBytes, bitmap.lockedRow(static_cast<int32_t>(y)), rowBytes);
    bitmap.unlockBits();
    if (!locked)
        return nullptr;
    return host::Image::create(width, height, host::PixelLayout::Argb32LittlePremultiplied, rowBytes,
                               std::move(pixels), scale);
}

}  // namespace

std::shared_ptr<const host::Image> CTImageLoader::decode(std::span<const uint8_t> bytes, float scale)
{
    if (bytes.empty() || bytes.size() > kMaximumFileBytes || bytes.size() > static_cast<size_t>(INT32_MAX))
        return nullptr;
    const auto length = static_cast<int32_t>(bytes.size());
    SBitmapCore bitmap;
    if (isPngSignature(bytes.data(), length)) {
        PNGReader reader(bytes.data(), length, &bitmap, nullptr);
        // The order counts: the size is known only once the header is read, and checking it before
        // decode turns an oversized image away before its pixels are unpacked.
        if (!reader.readHeader() ||
            !CorePlayer::isValidBitmapSizeFor(reader.width, reader.height, kBitmapRulesVersion) ||
            !reader.decode(false))
            return nullptr;
        return imageOf(bitmap, scale);
    }
    if (isJpegSignature(bytes)) {
        // The parser only reads the block it is given.
        SParser parser;
        parser.attachData(const_cast<uint8_t*>(bytes.data()), 0, length);
        JpegReader reader;
        bool fatal = false;
        if (!reader.begin(&parser, &fatal) ||
            !CorePlayer::isValidBitmapSizeFor(reader.imageWidth(), reader.imageHeight(), kBitmapRulesVersion) ||
            !reader.decode(&bitmap, &fatal, 0, false, 1))
            return nullptr;
        return imageOf(bitmap, scale);
    }
    return nullptr;
}

// m_previous is filled before the body runs, so it holds the loader that was there before this
// one.
CTImageLoader::Installation::Installation() : m_previous(host::ImageLoader::installed())
{
    host::ImageLoader::install(std::make_shared<CTImageLoader>());
}

// Nested installations must end in reverse order: if the outer ended first, the inner would later
// put the outer's loader back.
CTImageLoader::Installation::~Installation()
{
    host::ImageLoader::install(std::move(m_previous));
}
