/*
 * Builds PNG byte streams in memory by two routes that share the chunk framing, the integer helper
 * and the zlib call. One takes rows from an Image, undoes the premultiplied alpha, stores
 * differences to the row above and compresses them; the file writer puts that result on disk. The
 * other starts from a PngImage description: its samples are resolved, packed and filtered pass by
 * pass, compressed, and framed as chunks in the order the PNG format requires. Damage is applied
 * only to finished chunks or by leaving out the last one, so the steps before it stay regular.
 */
#include "host/cg/PngWriter.h"

#include "host/cg/Image.h"
#include "host/cg/ZlibCompress.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace host {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kLastFilter = 4;

// Pixel (i, j) of a pass is image pixel (xStart + i * xStep, yStart + j * yStep).
struct Pass {
    uint32_t xStart, yStart, xStep, yStep;
};

// Pass 0 is the whole image; passes 1 to 7 are Adam7's.
constexpr std::array<Pass, 8> kPasses = {{
    {0, 0, 1, 1},
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
}};

// PNG integers are big-endian, so the top byte goes first: 0x01020304 is appended as 01 02 03 04.
void put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Sub-byte depths exist only for the single-channel types, and a palette index has at most 8 bits.
bool validDepth(PngColorType type, uint8_t depth)
{
    switch (type) {
    case PngColorType::Grey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case PngColorType::Palette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case PngColorType::Rgb:
    case PngColorType::GreyAlpha:
    case PngColorType::Rgba: return depth == 8 || depth == 16;
    }
    // Reached only by a value cast into the enum that is none of its members.
    return false;
}

// The neighbour (a left, b above, c above left) nearest to a + b - c. Ties go to a, then b, then
// c, and a decoder must break them the same way. With a = 10, b = 20, c = 15 the estimate is 15,
// the distances are 5, 5 and 0, and c is returned.
uint8_t paeth(uint8_t a, uint8_t b, uint8_t c)
{
    // Signed arithmetic is needed, as the estimate ranges from -255 to 510.
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The row packed at the image's bit depth, most significant bits first.
std::vector<uint8_t> packRow(const PngImage& img, const std::vector<uint16_t>& samples, const Pass& pass,
                             uint32_t passY, uint32_t passWidth)
{
    const unsigned channels = pngChannels(img.colorType);
    // Widened first so that the product is not formed in 32 bits. The byte count rounds up: 5 grey
    // pixels at depth 2 are 10 bits and take 2 bytes.
    const size_t bits = size_t {passWidth} * channels * img.bitDepth;
    // The zero fill matters: samples below 8 bits are OR-ed in, and the unused bits at the end of
    // the row stay 0.
    std::vector<uint8_t> row((bits + 7) / 8, 0);
    size_t bit = 0;
    const uint32_t y = pass.yStart + passY * pass.yStep;
    for (uint32_t i = 0; i < passWidth; ++i) {
        const uint32_t x = pass.xStart + i * pass.xStep;
        for (unsigned c = 0; c < channels; ++c) {
            // The samples are those of the full image, so the index uses the image's width and not
            // the pass's.
            const uint16_t v = samples[(size_t {y} * img.width + x) * channels + c];
            if (img.bitDepth == 16) {
                row[bit / 8] = static_cast<uint8_t>(v >> 8);
                row[bit / 8 + 1] = static_cast<uint8_t>(v);
            } else {
                // At depth 2 with bit = 4 the shift is 8 - 2 - 4 = 2, so the value 3 becomes 0x0C.
                // A sample of 2^bitDepth or more would spill into its neighbours. At depth 8 the
                // shift is 0.
                row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (v << (8 - img.bitDepth - bit % 8)));
            }
            bit += img.bitDepth;
        }
    }
    return row;
}

// Appends the filter byte and then one difference per row byte. Predictions come from the
// unfiltered bytes of this row and the one above, which a decoder has restored by the time it
// needs them; prior must be as long as row.
void filterRow(uint8_t type, const std::vector<uint8_t>& row, const std::vector<uint8_t>& prior, size_t bpp,
               std::vector<uint8_t>& out)
{
    out.push_back(type);
    for (size_t i = 0; i < row.size(); ++i) {
        // Bytes left of the first pixel count as 0.
        const uint8_t a = i >= bpp ? row[i - bpp] : 0;
        const uint8_t b = prior[i];
        const uint8_t c = i >= bpp ? prior[i - bpp] : 0;
        uint8_t predictor = 0;
        switch (type) {
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        // The sum is taken as int, so 255 and 255 average to 255 without wrapping at 8 bits.
        case 3: predictor = static_cast<uint8_t>((a + b) / 2); break;
        case 4: predictor = paeth(a, b, c); break;
        }
        // The difference wraps modulo 256: 5 - 10 is stored as 251, and adding 10 back gives 5.
        out.push_back(static_cast<uint8_t>(row[i] - predictor));
    }
}

// Produces the input of the zlib stream: for each pass that has pixels, its rows from top to
// bottom, each led by its filter byte.
std::vector<uint8_t> filteredImage(const PngImage& img)
{
    const std::vector<uint16_t> samples = pngSamples(img);
    const unsigned channels = pngChannels(img.colorType);
    // Distance in bytes to the matching byte of the pixel to the left. 16-bit RGB gives 6; 1-bit
    // grey gives 1 / 8 = 0 and is raised to 1, since filters work on whole bytes.
    const size_t bpp = std::max<size_t>(1, channels * img.bitDepth / 8);
    std::vector<uint8_t> out;
    size_t rowIndex = 0;
    const size_t first = img.interlaced ? 1 : 0;
    const size_t last = img.interlaced ? 7 : 0;
    for (size_t p = first; p <= last; ++p) {
        const Pass& pass = kPasses[p];
        if (img.width <= pass.xStart || img.height <= pass.yStart)
            continue;  // an empty pass has no rows and no filter bytes
        // Rounds up to count the columns the pass touches: width 10 in pass 1 gives (10 - 0 + 7) /
        // 8 = 2, columns 0 and 8. The check above keeps the subtraction from wrapping below zero.
        const uint32_t passWidth = (img.width - pass.xStart + pass.xStep - 1) / pass.xStep;
        const uint32_t passHeight = (img.height - pass.yStart + pass.yStep - 1) / pass.yStep;
        // Starts afresh in each pass, because PNG filters a pass as an image of its own whose
        // first row has zeros above it.
        std::vector<uint8_t> prior;
        for (uint32_t y = 0; y < passHeight; ++y) {
            const std::vector<uint8_t> row = packRow(img, samples, pass, y, passWidth);
            if (prior.empty())
                prior.assign(row.size(), 0);
            // rowIndex runs on across the passes, so the filter cycle does not restart with a new
            // pass.
            const uint8_t type = img.filters.empty() ? 0 : img.filters[rowIndex % img.filters.size()];
            if (type > kLastFilter)
                throw std::invalid_argument("PNG filter types are 0 to 4");
            filterRow(type, row, prior, bpp, out);
            prior = row;
            ++rowIndex;
        }
    }
    return out;
}

// One row of the image as 8-bit RGB or RGBA samples (alpha taken out of the
// premultiplied colours).
void frameRowSamples(const Image& image, uint32_t y, bool withAlpha, uint8_t* out)
{
    const uint8_t* in = image.row(y);
    const uint32_t width = image.width();
    // These pixels lie in memory as blue, green, red and an unused byte. This branch writes three
    // bytes a pixel whatever withAlpha says, so the caller must size its rows for RGB with this
    // layout.
    if (image.layout() == PixelLayout::Xrgb32Little) {
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        return;
    }
    const uint32_t step = bytesPerPixel(image.layout());
    for (uint32_t x = 0; x < width; ++x, in += step) {
        const uint32_t argb = readPixel(image.layout(), in);
        const uint32_t alpha = argb >> 24;
        uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        // Alpha 0 would divide by zero, and alpha 255 leaves the colours as they are. Otherwise
        // the division rounds to nearest: red 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
        // cap at 255 covers a colour larger than its alpha.
        if (withAlpha && alpha != 0 && alpha != 255) {
            r = std::min<uint32_t>(255, (r * 255 + alpha / 2) / alpha);
            g = std::min<uint32_t>(255, (g * 255 + alpha / 2) / alpha);
            b = std::min<uint32_t>(255, (b * 255 + alpha / 2) / alpha);
        }
        *out++ = static_cast<uint8_t>(r);
        *out++ = static_cast<uint8_t>(g);
        *out++ = static_cast<uint8_t>(b);
        if (withAlpha)
            *out++ = static_cast<uint8_t>(alpha);
    }
}

}  // namespace

std::vector<uint8_t> encodePng(const Image& image, int level)
{
    if (level < 0 || level > 9)
        level = 1;
    const bool withAlpha = !isOpaqueLayout(image.layout());
    const size_t channels = withAlpha ? 4 : 3;
    const size_t rowLength = size_t {image.width()} * channels;
    // Each row: its filter byte (2, "up") and the differences to the row above.
    std::vector<uint8_t> filtered((rowLength + 1) * image.height());
    // The row above the first one counts as zeros, so the first row is stored as its own values.
    std::vector<uint8_t> previous(rowLength, 0), current(rowLength);
    for (uint32_t y = 0; y < image.height(); ++y) {
        frameRowSamples(image, y, withAlpha, current.data());
        uint8_t* out = filtered.data() + y * (rowLength + 1);
        *out++ = 2;
        for (size_t i = 0; i < rowLength; ++i)
            out[i] = static_cast<uint8_t>(current[i] - previous[i]);
        // The row just filtered becomes the one above; the old buffer is overwritten in full on
        // the next turn.
        previous.swap(current);
    }
    const std::vector<uint8_t> compressed = zlibCompress(filtered, level);

    std::vector<uint8_t> header;
    put32(header, image.width());
    put32(header, image.height());
    // The last five IHDR bytes are bit depth, colour type, compression method, filter method and
    // interlacing.
    header.push_back(8);
    header.push_back(static_cast<uint8_t>(withAlpha ? PngColorType::Rgba : PngColorType::Rgb));
    header.push_back(0);
    header.push_back(0);
    header.push_back(0);
    std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
    for (const auto& chunk : {pngChunk("IHDR", header), pngChunk("IDAT", compressed), pngChunk("IEND", {})})
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// A reader of the path sees the old file or the complete new one, since the bytes go to a
// neighbour in the same folder, which rename then puts in place.
bool writePngFile(const std::string& path, const Image& image, int level, std::string* error)
{
    // Reads errno when called, so the failing call's value must still be there.
    const auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + path + ": " + std::strerror(errno);
        return false;
    };
    std::vector<uint8_t> bytes;
    try {
        bytes = encodePng(image, level);
    } catch (const std::exception& failure) {
        if (error)
            *error = std::string("cannot encode ") + path + ": " + failure.what();
        return false;
    }
    const std::string temporary = path + ".partial";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return fail("cannot create");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can first show up here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // unlink may overwrite errno, so the cause of the failure is kept across it.
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("cannot write");
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("cannot replace");
    }
    return true;
}

// Samples per pixel; a palette pixel is a single index.
unsigned pngChannels(PngColorType type)
{
    switch (type) {
    case PngColorType::Grey:
    case PngColorType::Palette: return 1;
    case PngColorType::GreyAlpha: return 2;
    case PngColorType::Rgb: return 3;
    case PngColorType::Rgba: return 4;
    }
    throw std::invalid_argument("unknown PNG colour type");
}

std::vector<uint16_t> pngSamples(const PngImage& img)
{
    const size_t count = size_t {img.width} * img.height * pngChannels(img.colorType);
    if (!img.samples.empty()) {
        if (img.samples.size() != count)
            throw std::invalid_argument("PNG samples are width x height x channels");
        return img.samples;
    }
    // Exclusive bound: depth 16 gives 65536, and the remainder still fits 16 bits.
    uint32_t limit = 1u << img.bitDepth;
    // Keeps random indices inside the palette: 5 entries at depth 4 give 0 to 4, not 0 to 15.
    if (img.colorType == PngColorType::Palette && !img.palette.empty())
        limit = std::min<uint32_t>(limit, static_cast<uint32_t>(img.palette.size()));
    // The generator's sequence is fixed by the C++ standard, and a plain remainder is used, so a
    // seed gives the same samples with every standard library. The standard's distributions would
    // not promise that.
    std::mt19937 random(img.seed);
    std::vector<uint16_t> samples(count);
    for (auto& s : samples)
        s = static_cast<uint16_t>(random() % limit);
    return samples;
}

std::vector<uint8_t> pngChunk(std::string_view type, std::span<const uint8_t> data)
{
    if (type.size() != 4)
        throw std::invalid_argument("a chunk type has four letters");
    std::vector<uint8_t> out;
    put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // Starts after the 4 length bytes, which the CRC does not cover. A chunk without data is
    // therefore 12 bytes long.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + 4, static_cast<uInt>(4 + data.size()));
    put32(out, static_cast<uint32_t>(crc));
    return out;
}

// Always two bytes, even for images of lower depth: grey 5 becomes 00 05.
std::vector<uint8_t> pngGreyKey(uint16_t grey)
{
    std::vector<uint8_t> out;
    put16(out, grey);
    return out;
}

std::vector<uint8_t> pngRgbKey(uint16_t red, uint16_t green, uint16_t blue)
{
    std::vector<uint8_t> out;
    put16(out, red);
    put16(out, green);
    put16(out, blue);
    return out;
}

// The format sets the chunk order: IHDR first, gAMA before PLTE, tRNS after PLTE and before IDAT,
// IEND last.
std::vector<uint8_t> writePng(const PngImage& img)
{
    if (!validDepth(img.colorType, img.bitDepth))
        throw std::invalid_argument("no such PNG colour type and bit depth");
    const std::vector<uint8_t> compressed = zlibCompress(filteredImage(img), Z_BEST_COMPRESSION);

    std::vector<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> header;
    // Declared sizes change only the header; the image data still follows the real width and
    // height.
    put32(header, img.declaredWidth.value_or(img.width));
    put32(header, img.declaredHeight.value_or(img.height));
    header.push_back(img.bitDepth);
    header.push_back(static_cast<uint8_t>(img.colorType));
    header.push_back(0);  // compression
    header.push_back(0);  // filter method
    header.push_back(img.interlaced ? 1 : 0);
    chunks.push_back(pngChunk("IHDR", header));
    if (img.gamma) {
        std::vector<uint8_t> gamma;
        put32(gamma, *img.gamma);
        chunks.push_back(pngChunk("gAMA", gamma));
    }
    if (!img.palette.empty()) {
        std::vector<uint8_t> plte;
        for (const auto& c : img.palette)
            plte.insert(plte.end(), {c.red, c.green, c.blue});
        chunks.push_back(pngChunk("PLTE", plte));
    }
    if (img.transparency)
        chunks.push_back(pngChunk("tRNS", *img.transparency));
    // A zlib stream is never empty, so the step is at least 1 and there is at least one IDAT. With
    // 250 bytes and a step of 100 the chunks hold 100, 100 and 50.
    const size_t step = img.idatChunkBytes ? img.idatChunkBytes : compressed.size();
    for (size_t at = 0; at < compressed.size(); at += step)
        chunks.push_back(pngChunk("IDAT", std::span(compressed).subspan(at, std::min(step, compressed.size() - at))));
    // Truncation also drops IEND, which makes the last IDAT the final chunk for the cut below.
    if (img.damage != PngDamage::NoIend && img.damage != PngDamage::TruncatedIdat)
        chunks.push_back(pngChunk("IEND", {}));

    if (img.damage == PngDamage::BadCrc) {
        // The type letters follow the 4 length bytes.
        const auto damaged = std::find_if(chunks.begin(), chunks.end(), [&](const std::vector<uint8_t>& c) {
            return std::equal(img.damagedChunk.begin(), img.damagedChunk.end(), c.begin() + 4);
        });
        if (damaged == chunks.end())
            throw std::invalid_argument("no chunk of the type to damage");
        // The last byte of a chunk belongs to its CRC, and flipping its bits is certain to change
        // it.
        damaged->back() ^= 0xFF;
    }
    if (img.damage == PngDamage::TruncatedIdat) {
        auto& last = chunks.back();  // the last IDAT: keep its header and half its data
        // A chunk with 100 data bytes is 112 long and is cut to 58: length, type and 50 bytes. The
        // length field still says 100, and the CRC is gone.
        last.resize(8 + (last.size() - 12) / 2);
    }

    std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
    if (img.damage == PngDamage::WrongSignature)
        out[1] = 'Q';
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

}  // namespace host
