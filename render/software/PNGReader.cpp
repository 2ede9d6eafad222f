/*
 * Turns PNG data in memory into bitmap pixels in two steps that must run in order. readHeader
 * checks the signature and IHDR, sets size and format, and looks ahead for transparency; decode
 * relies on all of that. It walks the chunks again, collecting palette, colour key and gamma and
 * inflating the image data into one buffer. Only then are the rows unfiltered in place and stored,
 * since each row may need the one before it. setPass keeps the current pass's row layout in
 * members, which both the sizing and the drawing loop use.
 */
#include "render/software/PNGReader.h"

#include <cmath>
#include <cstring>

#include <zlib.h>

#include "render/software/ImageSignatures.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/PixelConverters.h"
#include "render/software/SBitmapCore.h"
#include "render/software/ZlibInflater.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Packs the four letters with the first one highest, so the result compares directly with a type
// read by readBigEndian32: "IHDR" is 0x49484452.
constexpr uint32_t chunkType(const char (&name)[5]) {
    return uint32_t {static_cast<uint8_t>(name[0])} << 24 | uint32_t {static_cast<uint8_t>(name[1])} << 16 |
           uint32_t {static_cast<uint8_t>(name[2])} << 8 | static_cast<uint8_t>(name[3]);
}

constexpr uint32_t kIHDR = chunkType("IHDR");
constexpr uint32_t kIDAT = chunkType("IDAT");
constexpr uint32_t kIEND = chunkType("IEND");
constexpr uint32_t kPLTE = chunkType("PLTE");
constexpr uint32_t kTRNS = chunkType("tRNS");
constexpr uint32_t kGAMA = chunkType("gAMA");

// The values are those of the IHDR colour type byte, which is compared with them directly.
enum ColorType : uint32_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

// Adam7 by pass 0 (no interlacing) to 7.
constexpr uint32_t kXStep[8] = {1, 8, 8, 4, 4, 2, 2, 1};
// Sample x of a pass lands in column start + x * step, and rows work alike. Pass 4 fills columns
// 2, 6, 10 and so on, in rows 0, 4, 8.
constexpr uint32_t kXStart[8] = {0, 0, 4, 0, 2, 0, 1, 0};
constexpr uint32_t kYStep[8] = {1, 8, 8, 8, 4, 4, 2, 2};
constexpr uint32_t kYStart[8] = {0, 0, 0, 4, 0, 2, 0, 1};

uint32_t readBigEndian32(const uint8_t* p)
{
    return uint32_t {p[0]} << 24 | uint32_t {p[1]} << 16 | uint32_t {p[2]} << 8 | p[3];
}

// Bytes per sample group: 2, 3 or 4 for grey with alpha, RGB and RGBA.
uint32_t channelFactor(uint32_t colorType)
{
    switch (colorType) {
    case kGreyAlpha: return 2;
    case kRgb: return 3;
    case kRgba: return 4;
    // Grey and palette images have one sample per pixel.
    default: return 1;
    }
}

// A grey sample of a bit depth scaled to 8 bits (16 bits: the high byte).
uint32_t scaleGrey(uint32_t value, uint32_t depth)
{
    switch (depth) {
    case 1: return value ? 0xFF : 0;
    // Repeating the bits spreads the samples over the full range: 2-bit values become 0, 85, 170
    // and 255, and the 4-bit value 0xA becomes 0xAA.
    case 2: return (value * 0x55) & 0xFF;
    case 4: return (value * 0x11) & 0xFF;
    case 8: return value & 0xFF;
    default: return (value >> 8) & 0xFF;
    }
}

// Sample x of a row of sub-byte (or byte) samples, most significant first.
uint32_t packedSample(const uint8_t* row, uint32_t x, uint32_t depth)
{
    if (depth == 8)
        return row[x];
    // Sample 5 at 2 bits starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, masked with 3.
    // Depths of 1, 2 and 4 divide 8, so a sample does not straddle two bytes.
    const uint32_t bit = x * depth;
    return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

uint32_t premultiplyPixel(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    if (a == 0)
        return 0;
    // Opaque pixels must skip the scaling: the shift by 8 divides by 256, not 255, and would turn
    // 255 into 254. At alpha 128 a channel of 255 becomes 127.
    if (a == 0xFF)
        return argb;
    const uint32_t r = (a * ((argb >> 16) & 0xFF)) >> 8;
    const uint32_t g = (a * ((argb >> 8) & 0xFF)) >> 8;
    const uint32_t b = (a * (argb & 0xFF)) >> 8;
    return a << 24 | r << 16 | g << 8 | b;
}

// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c, with ties
// going to a, then b. For 10, 20 and 12 the estimate is 18, so b wins.
uint8_t paeth(uint8_t a, uint8_t b, uint8_t c)
{
    const int32_t p = int32_t {a} + b - c;
    const int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes a row's filter in place. row starts with the filter byte, which count leaves out;
// previous is the row above, already unfiltered, or null for the first row of a pass. bpp is the
// distance to the matching byte of the pixel to the left. Sums wrap at 8 bits, as the filters
// require.
void unfilterRow(uint8_t* row, const uint8_t* previous, uint32_t count, uint32_t bpp)
{
    const uint8_t filter = row[0];
    uint8_t* d = row + 1;
    const uint8_t* up = previous ? previous + 1 : nullptr;
    switch (filter) {
    case 1:
        for (uint32_t i = bpp; i < count; ++i)
            d[i] = static_cast<uint8_t>(d[i] + d[i - bpp]);
        break;
    case 2:
        if (up) {
            for (uint32_t i = 0; i < count; ++i)
                d[i] = static_cast<uint8_t>(d[i] + up[i]);
        }
        break;
    case 3:
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t a = i >= bpp ? d[i - bpp] : 0;
            const uint32_t b = up ? up[i] : 0;
            // The sum is halved before it is cut to a byte, so its carry counts: 200 and 100
            // average to 150.
            d[i] = static_cast<uint8_t>(d[i] + ((a + b) >> 1));
        }
        break;
    case 4:
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t a = i >= bpp ? d[i - bpp] : 0;
            const uint8_t b = up ? up[i] : 0;
            const uint8_t c = up && i >= bpp ? up[i - bpp] : 0;
            d[i] = static_cast<uint8_t>(d[i] + paeth(a, b, c));
        }
        break;
    // Type 0 and unknown types leave the bytes as they are.
    default:
        break;
    }
}

}  // namespace

// The data is referenced, not copied, and must outlive the reader. A negative byte count is taken
// as 0, which makes the first read fail.
PNGReader::PNGReader(const uint8_t* bytes, int32_t byteCount, SBitmapCore* target, RasterPlayerServices* owner)
    : bitmap(target), player(owner), length(byteCount < 0 ? 0 : byteCount), data(bytes)
{
}

bool PNGReader::take(int32_t n, const uint8_t** bytes)
{
    if (n < 0 || int64_t {position} + n >= length)
        return false;
    *bytes = data + position;
    position += n;
    return true;
}

bool PNGReader::readChunk(Chunk* chunk)
{
    const int64_t start = position;
    const uint8_t* header;
    if (!take(8, &header))
        return false;
    chunk->length = readBigEndian32(header);
    chunk->type = readBigEndian32(header + 4);
    // Below 2^31 the length fits the signed position arithmetic of the callers.
    if (chunk->length >= 0x80000000u)
        return false;
    // Eight bytes of length and type, the data, and four bytes of CRC.
    const int64_t end = start + 8 + chunk->length + 4;
    if (end >= length)
        return false;
    const uint8_t* typeAndData = header + 4;
    // The CRC covers the type and the data but not the length field, hence the four extra bytes.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), typeAndData, chunk->length + 4);
    if (crc != readBigEndian32(data + start + 8 + chunk->length))
        return false;
    // IEND ends the callers' loops just as a damaged or cut-off chunk does. After true, the caller
    // must move position past the data and the 4-byte CRC itself.
    return chunk->type != kIEND;
}

bool PNGReader::readHeader()
{
    const uint8_t* signature;
    if (!take(8, &signature) || !isPngSignature(signature, 8))
        return false;
    Chunk chunk;
    if (!readChunk(&chunk) || chunk.type != kIHDR || chunk.length != sizeof headerData)
        return false;
    std::memcpy(headerData, data + position, sizeof headerData);
    position += static_cast<int32_t>(chunk.length + 4);
    width = static_cast<int32_t>(readBigEndian32(headerData));
    height = static_cast<int32_t>(readBigEndian32(headerData + 4));
    // Sizes of 2^31 or more turn negative in the casts above and are refused here too.
    if (width <= 0 || height <= 0)
        return false;
    if (player && !player->isValidBitmapSize(width, height))
        return false;
    bitDepth = headerData[8];
    colorType = headerData[9];
    switch (colorType) {
    case kGrey:
        if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16)
            return false;
        break;
    case kPalette:
        if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8)
            return false;
        break;
    case kRgb:
    case kGreyAlpha:
    case kRgba:
        if (bitDepth != 8 && bitDepth != 16)
            return false;
        if (colorType != kRgb)
            hasAlpha = 1;
        break;
    default:
        return false;
    }
    // Compression and filter method must be 0; the interlace method is 0 or 1.
    if (headerData[10] != 0 || headerData[11] != 0 || headerData[12] > 1)
        return false;
    pass = headerData[12];
    m_firstChunk = position;
    // decode chooses between 16 and 32 bits before it reads any chunk, so a tRNS chunk has to be
    // known by then.
    while (readChunk(&chunk)) {
        if (chunk.type == kTRNS)
            hasAlpha = 1;
        position += static_cast<int32_t>(chunk.length + 4);
    }
    position = m_firstChunk;
    return true;
}

uint32_t PNGReader::setPass(uint32_t passIndex)
{
    const uint32_t dx = kXStep[passIndex], sx = kXStart[passIndex];
    const uint32_t dy = kYStep[passIndex], sy = kYStart[passIndex];
    // Counts the pass's columns, rounded up. For a width of 10, pass 2 (step 8, start 4) has (10 -
    // 1 + 8 - 4) / 8 = 1; for a width of 3 it has none.
    const uint32_t passWidth = static_cast<uint32_t>((int64_t {width} - 1 + dx - sx) / dx);
    passHeight = static_cast<uint32_t>((int64_t {height} - 1 + dy - sy) / dy);
    const uint32_t factor = channelFactor(colorType);
    // Ten 1-bit samples take 2 bytes, and the filter byte makes rowBytes 3. Rounding before the
    // multiplication loses nothing, as several channels occur only with 8 or 16 bits.
    const uint64_t bytes = (uint64_t {bitDepth} * passWidth + 7) / 8 * factor;
    bytesPerPixel = (bitDepth + 7) / 8 * factor;
    // An empty pass has no bytes in the stream, not even filter bytes; 0 marks it for decode to
    // skip.
    rowBytes = passWidth == 0 || passHeight == 0 || bytes == 0 ? 0 : static_cast<uint32_t>(bytes + 1);
    return passWidth;
}

bool PNGReader::handlePalette(const uint8_t* bytes, uint32_t count)
{
    if (count % 3 != 0 || count > 768)
        return false;
    // Entries beyond the palette become transparent black, so a sample that points there still has
    // a defined colour. Alpha is overwritten too, so tRNS values last only if they come after the
    // palette.
    for (uint32_t i = 0; i < 256; ++i) {
        palette[i] = i < count / 3 ? 0xFF000000u | uint32_t {bytes[3 * i]} << 16 | uint32_t {bytes[3 * i + 1]} << 8 |
                                         bytes[3 * i + 2]
                                   : 0;
    }
    return true;
}

bool PNGReader::handleTransparency(const uint8_t* bytes, uint32_t count)
{
    hasAlpha = 1;
    switch (colorType) {
    case kPalette:
        if (count > 256)
            return false;
        // Entries beyond the tRNS data stay opaque.
        for (uint32_t i = 0; i < count; ++i)
            palette[i] = (palette[i] & 0x00FFFFFFu) | uint32_t {bytes[i]} << 24;
        return true;
    case kRgb: {
        if (count != 6)
            return false;
        // Each channel is stored in two bytes. Images of 16 bits use the high one, matching the
        // reduction in storeRow, and 8-bit images the low one.
        const int high = bitDepth == 16 ? 0 : 1;
        colorKey = 0xFF000000u | uint32_t {bytes[high]} << 16 | uint32_t {bytes[2 + high]} << 8 | bytes[4 + high];
        return true;
    }
    case kGrey: {
        if (count != 2)
            return false;
        const uint32_t grey = scaleGrey(uint32_t {bytes[0]} << 8 | bytes[1], bitDepth);
        // The set alpha byte keeps a black key distinct from 0, which means no key.
        colorKey = 0xFF000000u | grey * 0x010101u;
        return true;
    }
    default:
        return true;
    }
}

bool PNGReader::handleGamma(const uint8_t* bytes, uint32_t count)
{
    if (count != 4)
        return false;
    const double gamma = readBigEndian32(bytes);
    // A stored value of 45455 gives an exponent close to 1, and entry 128 becomes 127. A value of
    // 0 gives an infinite exponent and a table of zeros, which storeRow treats as no gamma.
    const double exponent = 1.0 / ((gamma / 100000.0) * 2.2);
    gammaTable[0] = static_cast<uint8_t>(std::pow(0.0, exponent) * 255.0);
    for (int i = 1; i < 256; ++i)
        gammaTable[i] = static_cast<uint8_t>(std::pow(i / 256.0, exponent) * 255.0);
    return true;
}

void PNGReader::storeRow(uint32_t passIndex, uint32_t y, uint32_t passWidth, const uint8_t* row, uint32_t* colours)
{
    // The row's colours, not yet premultiplied.
    switch (colorType) {
    case kGrey:
        for (uint32_t x = 0; x < passWidth; ++x) {
            const uint32_t sample = bitDepth == 16 ? row[2 * x] : scaleGrey(packedSample(row, x, bitDepth), bitDepth);
            colours[x] = 0xFF000000u | sample * 0x010101u;
        }
        break;
    case kRgb:
        for (uint32_t x = 0; x < passWidth; ++x) {
            // With 16-bit samples only the high bytes are used, at offsets 0, 2 and 4 of each
            // 6-byte pixel.
            const uint8_t* p = bitDepth == 16 ? row + 6 * x : row + 3 * x;
            const uint32_t step = bitDepth == 16 ? 2 : 1;
            colours[x] = 0xFF000000u | uint32_t {p[0]} << 16 | uint32_t {p[step]} << 8 | p[2 * step];
        }
        break;
    case kPalette:
        for (uint32_t x = 0; x < passWidth; ++x)
            colours[x] = palette[packedSample(row, x, bitDepth)];
        break;
    case kGreyAlpha:
        for (uint32_t x = 0; x < passWidth; ++x) {
            const uint8_t* p = bitDepth == 16 ? row + 4 * x : row + 2 * x;
            const uint32_t step = bitDepth == 16 ? 2 : 1;
            colours[x] = uint32_t {p[step]} << 24 | uint32_t {p[0]} * 0x010101u;
        }
        break;
    default:
        if (bitDepth == 8) {
            for (uint32_t x = 0; x < passWidth; ++x) {
                const uint8_t* p = row + 4 * x;
                colours[x] = uint32_t {p[3]} << 24 | uint32_t {p[0]} << 16 | uint32_t {p[1]} << 8 | p[2];
            }
        } else {
            for (uint32_t x = 0; x < passWidth; ++x) {
                const uint8_t* p = row + 8 * x;
                colours[x] = uint32_t {p[6]} << 24 | uint32_t {p[0]} << 16 | uint32_t {p[2]} << 8 | p[4];
            }
        }
        break;
    }

    // Rows and columns of an interlaced pass are spread over the bitmap: row 1 of pass 4 goes to
    // bitmap row 4.
    const uint32_t bitmapY = kYStart[passIndex] + y * kYStep[passIndex];
    if (bitmapY >= static_cast<uint32_t>(height))
        return;
    uint8_t* target = bitmap->lockedRow(static_cast<int32_t>(bitmapY));
    const bool gamma = gammaTable[255] != 0;
    const uint32_t key = colorKey & 0x00FFFFFFu;
    for (uint32_t x = 0; x < passWidth; ++x) {
        const uint32_t bitmapX = kXStart[passIndex] + x * kXStep[passIndex];
        if (bitmapX >= static_cast<uint32_t>(width))
            break;
        uint32_t c = colours[x];
        // The key is compared before gamma because it was taken from the file's unadjusted
        // colours.
        if (colorKey && (c & 0x00FFFFFFu) == key) {
            c = 0;
        } else {
            // Gamma changes the colours and not the alpha, and must come before premultiplying
            // because the table expects full-strength colours.
            if (gamma) {
                c = (c & 0xFF000000u) | uint32_t {gammaTable[(c >> 16) & 0xFF]} << 16 |
                    uint32_t {gammaTable[(c >> 8) & 0xFF]} << 8 | gammaTable[c & 0xFF];
            }
            c = premultiplyPixel(c);
        }
        // Pixels are converted one by one since those of an interlaced pass are not neighbours;
        // the bitmap position goes along for the dither.
        if (use16)
            convertRowDithered555(static_cast<int32_t>(bitmapY), static_cast<int32_t>(bitmapX), 1, &c,
                           reinterpret_cast<uint16_t*>(target) + bitmapX);
        else
            reinterpret_cast<uint32_t*>(target)[bitmapX] = c;
    }
}

bool PNGReader::decode(bool allow16)
{
    use16 = allow16 && !hasAlpha ? 1 : 0;
    if (use16)
        initPixelConverters();
    const bool interlaced = pass == 1;
    const uint32_t firstPass = interlaced ? 1 : 0, lastPass = interlaced ? 7 : 0;
    uint64_t total = 0;
    uint32_t widest = 0;
    // A first run over the passes adds up the filtered size. An 8 x 8 image of 8-bit grey takes 72
    // bytes plain, and 79 interlaced because its seven passes have 15 rows in all.
    for (uint32_t p = firstPass; p <= lastPass; ++p) {
        const uint32_t passWidth = setPass(p);
        total += uint64_t {passHeight} * rowBytes;
        if (rowBytes && passWidth > widest)
            widest = passWidth;
    }
    if (total == 0 || total > 0x7FFFFFFFu)
        return false;
    // The buffer starts out zeroed, so rows that a short stream does not deliver read as filter
    // type 0 with zero samples.
    auto* filtered = static_cast<uint8_t*>(
        Krgc::systemAlloc(static_cast<size_t>(total), Krgc::kSystemAllocZero | Krgc::kSystemAllocCanFail));
    if (!filtered)
        return false;
    struct Free {
        void* memory;
        ~Free() { Krgc::systemFree(memory); }
    } freeFiltered {filtered};

    ZlibInflater inflater;
    size_t filled = 0;
    bool sawPalette = false;
    Chunk chunk;
    position = m_firstChunk;
    while (readChunk(&chunk)) {
        const uint8_t* bytes = data + position;
        bool ok = true;
        if (chunk.type == kIDAT) {
            // The image data is one zlib stream that may be split over several IDAT chunks, so the
            // inflater starts once and each chunk's output is appended at filled.
            if (!inflater.started() && !inflater.begin())
                return false;
            inflater.setInput(bytes, chunk.length);
            size_t produced = 0;
            ok = inflater.inflateInto(filtered + filled, static_cast<size_t>(total) - filled, &produced, true) !=
                 ZlibInflater::Result::Error;
            filled += produced;
        } else if (chunk.type == kPLTE) {
            ok = handlePalette(bytes, chunk.length);
            sawPalette = true;
        } else if (chunk.type == kTRNS) {
            ok = handleTransparency(bytes, chunk.length);
        } else if (chunk.type == kGAMA) {
            ok = handleGamma(bytes, chunk.length);
        }
        if (!ok)
            return false;
        position += static_cast<int32_t>(chunk.length + 4);
    }
    // Without image data the result is true and the bitmap is left untouched.
    if (!inflater.started())
        return true;
    if (colorType == kPalette && !sawPalette)
        return false;

    if (!bitmap)
        return true;
    const int32_t kind = use16 ? kRgb555 : kArgb32;
    if (!bitmap->pixels) {
        bitmap->allocatePixels(kind, width, height, nullptr, false, false);
        bitmap->hasAlpha = hasAlpha ? 1 : 0;
        // True is returned here as well, so callers must look at the bitmap's pixels to know
        // whether there is an image.
        if (!bitmap->pixels)
            return true;
    } else if (bitmap->kind != kind || bitmap->m_width != width || bitmap->m_height != height) {
        // Pixels of another shape cannot take the image.
        return false;
    }
    // One row buffer, sized for the widest pass, serves them all.
    auto* colours = static_cast<uint32_t*>(Krgc::systemAlloc(size_t {widest} * 4 + 4, Krgc::kSystemAllocCanFail));
    if (!colours)
        return false;
    struct Free freeColours {colours};

    bitmap->lockBits(true);
    if (bitmap->lockedPixels) {
        // row runs through the buffer in the same pass order as the sizing loop, so the offsets
        // agree.
        uint8_t* row = filtered;
        for (uint32_t p = firstPass; p <= lastPass; ++p) {
            const uint32_t passWidth = setPass(p);
            if (rowBytes == 0)
                continue;
            // Filters do not reach across passes, so each one starts without a row above.
            const uint8_t* previous = nullptr;
            for (uint32_t y = 0; y < passHeight; ++y) {
                // The row is unfiltered before it is stored and stays that way in the buffer, as
                // the next row refers to it.
                unfilterRow(row, previous, rowBytes - 1, bytesPerPixel);
                storeRow(p, y, passWidth, row + 1, colours);
                previous = row;
                row += rowBytes;
            }
        }
    }
    bitmap->unlockBits();
    return true;
}
