#include "media/streams/video/YUVImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/streams/video/YUVBlocksSse2.h"
#include "render/software/SpanCompositing.h"
#include "render/software/VideoDecompressor.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The coefficients of a colour standard: the green weight, R from Cr, B from
// Cb, and the numerators Kr (2 - 2 Kr) and Kb (2 - 2 Kb) of the two green
// factors.
struct ColourStandard {
    double kg;
    double rFromCr;
    double bFromCb;
    double krTerm;
    double kbTerm;
};

// | colourType              | standard   |
// | 0 and any value unlisted | BT.601     |
// | 1                        | BT.709     |
// | 2                        | SMPTE 240M |
// | 3 and above              | FCC        |
constexpr ColourStandard kBt601 {0.587, 1.402, 1.772, 0.419198, 0.202008};
constexpr ColourStandard kBt709 {0.7152, 1.5748, 1.8556, 0.33480248, 0.13397432};
constexpr ColourStandard kSmpte240 {0.701, 1.576, 1.826, 0.334112, 0.158862};
constexpr ColourStandard kFcc {0.59, 1.4, 1.78, 0.42, 0.1958};

const ColourStandard& standardOf(int32_t colourType)
{
    if (colourType >= 3)
        return kFcc;
    if (colourType == 1)
        return kBt709;
    if (colourType == 2)
        return kSmpte240;
    return kBt601;
}

// The three +256 biases of a V and a U entry, cancelled by one addition.
constexpr uint32_t kBiasCancel = 0x7FDFF800u;
// The bit just above each field: set when the field over- or underflowed.
constexpr uint32_t kGuardBits = 0x40100400u;

// Clamps the three fields of a packed sum whose guard bits show an over- or
// underflow. An underflowing field borrowed from the next one up, which is
// repaid here; the low two bits of every field are zero, so the bit above a
// field's guard tells overflow (clear) from underflow (set).
uint32_t clampPacked(uint32_t s)
{
    if (s & 0x400u) {
        if (!(s & 0x800u)) {
            s |= 0x3FFu;
        } else {
            s &= ~0x3FFu;
            s += 0x400u;
        }
    }
    if (s & 0x100000u) {
        if (!(s & 0x200000u)) {
            s |= 0xFFC00u;
        } else {
            s &= ~0xFFC00u;
            s += 0x100000u;
        }
    }
    if (s & 0x40000000u) {
        if (static_cast<int32_t>(s) < 0) {
            s &= ~0x3FF00000u;
            s += 0x40000000u;
        } else {
            s |= 0x3FF00000u;
            s &= ~0xC0000000u;
        }
    }
    return s;
}

inline uint32_t finishPacked(uint32_t s)
{
    if (s & kGuardBits)
        s = clampPacked(s);
    return 0xFF000000u | ((s >> 6) & 0xFF0000u) | ((s >> 4) & 0xFF00u) | ((s & 0x3FFu) >> 2);
}

inline uint32_t chromaSum(const uint32_t* e, uint8_t u, uint8_t v)
{
    return e[YUVToRGBTable::kVEntries + v] + e[YUVToRGBTable::kUEntries + u] + kBiasCancel;
}

// Where a luma row's chroma pairs are: pair k is v[k * step], u[k * step].
struct ChromaRow {
    const uint8_t* v;
    const uint8_t* u;
    int32_t step;
};

bool interleavedChroma(const YUVImage& image)
{
    return image.planes[YUVImage::kU] == image.planes[YUVImage::kV] + 1;
}

ChromaRow chromaRowOf(const YUVImage& image, int32_t y)
{
    const uint8_t* v = image.planes[YUVImage::kV];
    if (interleavedChroma(image)) {
        const uint8_t* row = v + static_cast<ptrdiff_t>(y) * image.uvStride;
        return {row, row + 1, 2};
    }
    const ptrdiff_t offset = static_cast<ptrdiff_t>(y / 2) * image.uvStride;
    return {v + offset, image.planes[YUVImage::kU] + offset, 1};
}

// The premultiplied form of a pixel under its alpha byte: colour channels
// lowered to the alpha, the alpha in the top byte; alpha 0 gives 0.
inline uint32_t applyAlpha(uint32_t argb, uint8_t alpha)
{
    if (alpha == 0)
        return 0;
    const uint32_t r = std::min<uint32_t>((argb >> 16) & 0xFF, alpha);
    const uint32_t g = std::min<uint32_t>((argb >> 8) & 0xFF, alpha);
    const uint32_t b = std::min<uint32_t>(argb & 0xFF, alpha);
    return static_cast<uint32_t>(alpha) << 24 | r << 16 | g << 8 | b;
}

// count pixels of row y from column x (all inside the image), each chroma
// pair looked up once; with an alpha row the pixels are premultiplied.
void convertRun(const YUVImage& image, int32_t x, int32_t y, int32_t count, uint32_t* out, const uint8_t* alphaRow)
{
    const uint32_t* e = image.table->entries;
    const uint8_t* luma = image.planes[YUVImage::kY] + static_cast<ptrdiff_t>(y) * image.yStride;
    const ChromaRow chroma = chromaRowOf(image, y);
    const int32_t end = x + count;
    int32_t i = x;
    while (i < end) {
        const ptrdiff_t pair = static_cast<ptrdiff_t>(i >> 1) * chroma.step;
        const uint32_t c = chromaSum(e, chroma.u[pair], chroma.v[pair]);
        // An odd column is the second of its pair: converted alone.
        const int32_t pairEnd = std::min(end, (i | 1) + 1);
        for (; i < pairEnd; ++i) {
            const uint32_t argb = finishPacked(e[luma[i]] + c);
            *out++ = alphaRow ? applyAlpha(argb, alphaRow[i]) : argb;
        }
    }
}

inline uint16_t to16(uint32_t argb, int32_t format)
{
    const uint32_t r = (argb >> 19) & 0x1F;
    const uint32_t g = (argb >> 11) & 0x1F;
    const uint32_t b = (argb >> 3) & 0x1F;
    if (format == YUVImage::kFormatR5G5X1B5)
        return static_cast<uint16_t>(r << 11 | g << 6 | b);
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}

bool drawable(const YUVImage* image)
{
    return image && image->hasPicture() && image->table && image->width > 0 && image->height > 0;
}

bool runInside(const YUVImage& image, int32_t x, int32_t y, int32_t count)
{
    return x >= 0 && y >= 0 && y < image.height && int64_t {x} + count <= image.width;
}

// The whole frame with planar chroma and no alpha, two rows at a time so that
// each chroma pair is looked up once for its 2 x 2 block.
void convertPlanarBlocks(const YUVImage& image, uint8_t* firstRow, ptrdiff_t stride)
{
    const uint32_t* e = image.table->entries;
    // The vector form's terms are those of colour type 0 in video range.
    const bool vectors = image.table->colourType == 0 && !image.table->fullRange;
    const bool avx2 = vectors && processorHasAvx2();
    const int32_t pairs = image.width / 2;
    const bool oddColumn = image.width & 1;
    for (int32_t y = 0; y < image.height; y += 2) {
        const bool pairRow = y + 1 < image.height;
        const uint8_t* luma0 = image.planes[YUVImage::kY] + static_cast<ptrdiff_t>(y) * image.yStride;
        const uint8_t* luma1 = luma0 + (pairRow ? image.yStride : 0);
        const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(y / 2) * image.uvStride;
        const uint8_t* u = image.planes[YUVImage::kU] + chromaOffset;
        const uint8_t* v = image.planes[YUVImage::kV] + chromaOffset;
        auto* out0 = reinterpret_cast<uint32_t*>(firstRow + static_cast<ptrdiff_t>(y) * stride);
        auto* out1 = reinterpret_cast<uint32_t*>(firstRow + static_cast<ptrdiff_t>(y + 1) * stride);
        int32_t k = 0;
        if (vectors) {
            const uint8_t* second = pairRow ? luma1 : nullptr;
            if (avx2)
                k = convertBlockRowsAvx2(luma0, second, u, v, k, pairs, out0, out1);
            k = convertBlockRowsSse2(luma0, second, u, v, k, pairs, out0, out1);
        }
        for (; k < pairs; ++k) {
            const uint32_t c = chromaSum(e, u[k], v[k]);
            out0[2 * k] = finishPacked(e[luma0[2 * k]] + c);
            out0[2 * k + 1] = finishPacked(e[luma0[2 * k + 1]] + c);
            if (pairRow) {
                out1[2 * k] = finishPacked(e[luma1[2 * k]] + c);
                out1[2 * k + 1] = finishPacked(e[luma1[2 * k + 1]] + c);
            }
        }
        if (oddColumn) {
            const uint32_t c = chromaSum(e, u[pairs], v[pairs]);
            out0[2 * pairs] = finishPacked(e[luma0[2 * pairs]] + c);
            if (pairRow)
                out1[2 * pairs] = finishPacked(e[luma1[2 * pairs]] + c);
        }
    }
}

// The process-wide RGB to YUV products: i * c rounded away from zero.
struct RgbToYuvProducts {
    int32_t yr[256], yg[256], yb[256];
    int32_t ur[256], ug[256], ub[256];
    int32_t vr[256], vg[256], vb[256];
};

void fillProducts(int32_t* table, double c)
{
    for (int32_t i = 0; i < 256; ++i)
        table[i] = static_cast<int32_t>(c > 0 ? i * c + 0.5 : i * c - 0.5);
}

// Filled once: every creation of a table would write the same values, and a
// second writer while a converter reads them would be a data race.
const RgbToYuvProducts& products()
{
    static const RgbToYuvProducts filled = [] {
        RgbToYuvProducts p {};
        fillProducts(p.yr, 65.738);
        fillProducts(p.yg, 129.057);
        fillProducts(p.yb, 25.064);
        fillProducts(p.ur, -37.945);
        fillProducts(p.ug, -74.494);
        fillProducts(p.ub, 112.439);
        fillProducts(p.vr, 112.439);
        fillProducts(p.vg, -94.154);
        fillProducts(p.vb, -18.285);
        return p;
    }();
    return filled;
}

template <int BytesPerPixel>
void rgbToYUV420(const PixelBufferDesc& source, uint8_t* const planes[3], int32_t lumaStride)
{
    if (!source.pixels || source.width <= 0 || source.height <= 0 || !planes[0] || !planes[1] || !planes[2])
        return;
    const RgbToYuvProducts& t = products();
    const ptrdiff_t stride = source.bottomUp ? -static_cast<ptrdiff_t>(source.stride) : source.stride;
    const uint8_t* first = source.pixels + (source.bottomUp ? static_cast<ptrdiff_t>(source.height - 1) * source.stride : 0);
    const int32_t chromaStride = lumaStride / 2;
    auto lumaOf = [&](const uint8_t* p) {
        return static_cast<uint8_t>(((t.yr[p[2]] + t.yg[p[1]] + t.yb[p[0]]) >> 8) + 16);
    };
    for (int32_t y = 0; y < source.height; y += 2) {
        const int32_t rows = y + 1 < source.height ? 2 : 1;
        const uint8_t* row[2] = {first + y * stride, first + (y + rows - 1) * stride};
        uint8_t* lumaRow[2] = {planes[0] + static_cast<ptrdiff_t>(y) * lumaStride,
                               planes[0] + static_cast<ptrdiff_t>(y + 1) * lumaStride};
        uint8_t* u = planes[1] + static_cast<ptrdiff_t>(y / 2) * chromaStride;
        uint8_t* v = planes[2] + static_cast<ptrdiff_t>(y / 2) * chromaStride;
        // Whole 2 x 2 blocks first, written out (the same sums as below,
        // without the edge cases' loops): the camera encoder's hot path.
        const int32_t blocks = rows == 2 ? source.width / 2 : 0;
        for (int32_t k = 0; k < blocks; ++k) {
            const uint8_t* p0 = row[0] + static_cast<ptrdiff_t>(2 * k) * BytesPerPixel;
            const uint8_t* p1 = p0 + BytesPerPixel;
            const uint8_t* q0 = row[1] + static_cast<ptrdiff_t>(2 * k) * BytesPerPixel;
            const uint8_t* q1 = q0 + BytesPerPixel;
            lumaRow[0][2 * k] = lumaOf(p0);
            lumaRow[0][2 * k + 1] = lumaOf(p1);
            lumaRow[1][2 * k] = lumaOf(q0);
            lumaRow[1][2 * k + 1] = lumaOf(q1);
            const int32_t b = (p0[0] + p1[0] + q0[0] + q1[0]) >> 2;
            const int32_t g = (p0[1] + p1[1] + q0[1] + q1[1]) >> 2;
            const int32_t r = (p0[2] + p1[2] + q0[2] + q1[2]) >> 2;
            u[k] = static_cast<uint8_t>(((t.ur[r] + t.ug[g] + t.ub[b]) >> 8) + 128);
            v[k] = static_cast<uint8_t>(((t.vr[r] + t.vg[g] + t.vb[b]) >> 8) + 128);
        }
        for (int32_t x = blocks * 2; x < source.width; x += 2) {
            const int32_t columns = x + 1 < source.width ? 2 : 1;
            int32_t sum[3] = {0, 0, 0};
            for (int32_t r = 0; r < rows; ++r) {
                for (int32_t c = 0; c < columns; ++c) {
                    const uint8_t* p = row[r] + static_cast<ptrdiff_t>(x + c) * BytesPerPixel;
                    lumaRow[r][x + c] = lumaOf(p);
                    for (int32_t channel = 0; channel < 3; ++channel)
                        sum[channel] += p[channel];
                }
                if (columns == 1)
                    lumaRow[r][x + 1] = lumaRow[r][x];  // the padding column
            }
            // Four samples average with >> 2, two (an odd edge) with >> 1.
            const int32_t shift = rows * columns == 4 ? 2 : (rows * columns == 2 ? 1 : 0);
            const int32_t b = sum[0] >> shift;
            const int32_t g = sum[1] >> shift;
            const int32_t r = sum[2] >> shift;
            u[x / 2] = rgbToU(r, g, b);
            v[x / 2] = rgbToV(r, g, b);
        }
    }
}

}  // namespace

uint32_t yuvToARGB(const YUVToRGBTable& table, uint8_t y, uint8_t u, uint8_t v)
{
    return finishPacked(table.entries[y] + chromaSum(table.entries, u, v));
}

void buildYUVToRGBTable(YUVToRGBTable* table, int32_t colourType, bool fullRange)
{
    if (!table)
        return;
    if (table->colourType == colourType && (table->fullRange != 0) == fullRange)
        return;
    table->colourType = colourType;
    table->fullRange = fullRange ? 1 : 0;
    const ColourStandard& standard = standardOf(colourType);
    double rFromCr = standard.rFromCr;
    double bFromCb = standard.bFromCb;
    double crToG = standard.krTerm / standard.kg;
    double cbToG = standard.kbTerm / standard.kg;
    double offset = 0;
    double scale = 256;
    table->lumaOffset = 0;
    table->lumaScale64 = 128;
    if (!fullRange) {
        // Video range: luma 16..235 spans 0..255 (256 * 255 / 219), chroma
        // 16..240 spans the full factor (255 / 224).
        constexpr double kChromaRange = 1.1383928571428572;
        offset = 16;
        scale = 298.0821917808219;
        rFromCr *= kChromaRange;
        bFromCb *= kChromaRange;
        crToG *= kChromaRange;
        cbToG *= kChromaRange;
        table->lumaOffset = 16;
        table->lumaScale64 = 149;
    }
    auto rounded64 = [](double f) { return static_cast<uint32_t>(f * 64 + 0.5); };
    table->crToR64 = rounded64(rFromCr);
    table->cbToB64 = rounded64(bFromCb);
    table->crToG64 = rounded64(crToG);
    table->cbToG64 = rounded64(cbToG);
    table->chromaOffset = 128;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t clampedLuma = std::clamp(i, 16, 235);
        const uint32_t y = static_cast<uint32_t>(static_cast<int32_t>((clampedLuma - offset) * scale + 128) >> 8);
        table->entries[YUVToRGBTable::kLumaEntries + i] = y * 4 | y * 4096 | y * 4194304;
        const int32_t c = std::clamp(i - 128, -112, 112);
        auto term = [c](double f) { return static_cast<uint32_t>((static_cast<int32_t>(c * f * 256 + 128) >> 8) + 256); };
        table->entries[YUVToRGBTable::kVEntries + i] = term(-crToG) << 12 | term(rFromCr) << 22 | 0x400u;
        table->entries[YUVToRGBTable::kUEntries + i] = term(-cbToG) << 12 | 0x40000000u | term(bFromCb) << 2;
    }
}

YUVToRGBTable* createYUVToRGBTable(int32_t colourType, bool fullRange)
{
    auto* table = static_cast<YUVToRGBTable*>(Krgc::systemAlloc(sizeof(YUVToRGBTable), Krgc::kSystemAllocCanFail));
    if (!table)
        return nullptr;
    std::memset(table, 0, sizeof(YUVToRGBTable));
    table->colourType = -1;
    buildYUVToRGBTable(table, colourType, fullRange);
    products();
    return table;
}

void destroyYUVToRGBTable(YUVToRGBTable* table)
{
    Krgc::systemFreeIfSet(table);
}

void YUVImage::getPixelARGB(const YUVImage* image, int32_t x, int32_t y, uint32_t* out)
{
    if (!image)
        return;
    if (!drawable(image) || x < 0 || y < 0 || x >= image->width || y >= image->height) {
        *out = 0xFF000000u;
        return;
    }
    convertRun(*image, x, y, 1, out, nullptr);
}

void YUVImage::getPixel16(const YUVImage* image, int32_t x, int32_t y, uint16_t* out, int32_t format)
{
    if (!image)
        return;
    if (!drawable(image) || x < 0 || y < 0 || x >= image->width || y >= image->height) {
        *out = 0;
        return;
    }
    uint32_t argb = 0;
    convertRun(*image, x, y, 1, &argb, nullptr);
    *out = to16(argb, format);
}

void YUVImage::getRowARGB(const YUVImage* image, int32_t x16, int32_t y16, int32_t count, uint32_t* out)
{
    if (!image || count <= 0)
        return;
    const int32_t x = x16 >> 16;
    const int32_t y = y16 >> 16;
    if (!drawable(image) || !runInside(*image, x, y, count)) {
        std::fill(out, out + count, 0xFF000000u);
        return;
    }
    convertRun(*image, x, y, count, out, nullptr);
}

void YUVImage::getRow16(const YUVImage* image, int32_t x16, int32_t y16, int32_t count, uint16_t* out, int32_t format)
{
    if (!image || count <= 0)
        return;
    const int32_t x = x16 >> 16;
    const int32_t y = y16 >> 16;
    if (!drawable(image) || !runInside(*image, x, y, count)) {
        std::memset(out, 0, static_cast<size_t>(count) * sizeof(uint16_t));
        return;
    }
    // Converted through a short 32-bit run on the stack, chunk by chunk, so
    // that no allocation is made.
    constexpr int32_t kChunk = 256;
    uint32_t argb[kChunk];
    for (int32_t done = 0; done < count; done += kChunk) {
        const int32_t n = std::min(kChunk, count - done);
        convertRun(*image, x + done, y, n, argb, nullptr);
        for (int32_t i = 0; i < n; ++i)
            out[done + i] = to16(argb[i], format);
    }
}

int32_t YUVImage::convertFrameToBitmap(const YUVImage* image, const PixelBufferDesc* dest)
{
    if (!image || !dest)
        return kConverted;
    if (dest->format != PixelBufferDesc::kFormatARGB32)
        return kUnsupportedFormat;
    if (!drawable(image) || !dest->pixels || image->width > dest->width || image->height > dest->height)
        return kConverted;
    ptrdiff_t stride = dest->stride;
    uint8_t* firstRow = dest->pixels;
    if (dest->bottomUp) {
        firstRow += static_cast<ptrdiff_t>(dest->height - 1) * dest->stride;
        stride = -stride;
    }
    const uint8_t* alpha = image->planes[kA];
    if (!alpha && !interleavedChroma(*image)) {
        convertPlanarBlocks(*image, firstRow, stride);
        return kConverted;
    }
    for (int32_t y = 0; y < image->height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(firstRow + static_cast<ptrdiff_t>(y) * stride);
        const uint8_t* alphaRow = alpha ? alpha + static_cast<ptrdiff_t>(y) * image->aStride : nullptr;
        convertRun(*image, 0, y, image->width, out, alphaRow);
    }
    return kConverted;
}

int32_t YUVImage::convertField(const YUVImage* image, const PixelBufferDesc* dest, int32_t field)
{
    if (field != 1 && field != 2)
        return convertFrameToBitmap(image, dest);
    if (!image || !dest)
        return kConverted;
    if (!image->hasPicture() || !dest->pixels)
        return convertFrameToBitmap(image, dest);
    // Every second row from row field - 1: the planes and the destination
    // start one row further and step two rows at a time.
    const int32_t skip = field - 1;
    const bool interleaved = interleavedChroma(*image);
    uint8_t* planes[kPlaneCount];
    for (int32_t p = 0; p < kPlaneCount; ++p)
        planes[p] = image->planes[p];
    planes[kY] += static_cast<ptrdiff_t>(skip) * image->yStride;
    planes[kV] += static_cast<ptrdiff_t>(skip) * image->uvStride;
    planes[kU] = interleaved ? planes[kV] + 1 : planes[kU] + static_cast<ptrdiff_t>(skip) * image->uvStride;
    if (planes[kA])
        planes[kA] += static_cast<ptrdiff_t>(skip) * image->aStride;
    YUVImage half = *image;
    half.planes = planes;
    half.height = image->height / 2;
    half.yStride = image->yStride * 2;
    half.uvStride = image->uvStride * 2;
    half.aStride = image->aStride * 2;
    PixelBufferDesc rows = *dest;
    rows.height = dest->height / 2;
    rows.stride = dest->stride * 2;
    rows.pixels = dest->pixels + static_cast<ptrdiff_t>(skip) * dest->stride;
    if (dest->bottomUp) {
        // Frame row r lies in memory row height - 1 - r: the halved
        // destination's last memory row must be that of field row 0.
        rows.pixels = dest->pixels + static_cast<ptrdiff_t>(dest->height - 1 - skip) * dest->stride -
                      static_cast<ptrdiff_t>(rows.height - 1) * rows.stride;
    }
    return convertFrameToBitmap(&half, &rows);
}

uint8_t rgbToY(int32_t r, int32_t g, int32_t b)
{
    const RgbToYuvProducts& t = products();
    return static_cast<uint8_t>(((t.yr[r & 0xFF] + t.yg[g & 0xFF] + t.yb[b & 0xFF]) >> 8) + 16);
}

uint8_t rgbToU(int32_t r, int32_t g, int32_t b)
{
    const RgbToYuvProducts& t = products();
    return static_cast<uint8_t>(((t.ur[r & 0xFF] + t.ug[g & 0xFF] + t.ub[b & 0xFF]) >> 8) + 128);
}

uint8_t rgbToV(int32_t r, int32_t g, int32_t b)
{
    const RgbToYuvProducts& t = products();
    return static_cast<uint8_t>(((t.vr[r & 0xFF] + t.vg[g & 0xFF] + t.vb[b & 0xFF]) >> 8) + 128);
}

void rgb24ToYUV420(const PixelBufferDesc& source, uint8_t* const planes[3], int32_t lumaStride)
{
    rgbToYUV420<3>(source, planes, lumaStride);
}

void rgb32ToYUV420(const PixelBufferDesc& source, uint8_t* const planes[3], int32_t lumaStride)
{
    rgbToYUV420<4>(source, planes, lumaStride);
}

namespace {

// The painters' fetches of a decompressor's decoded frame come here.
const VideoFrameFetchers kFrameFetchers {YUVImage::getPixelARGB, YUVImage::getRowARGB, YUVImage::getPixel16,
                                         YUVImage::getRow16};
[[maybe_unused]] const bool kFrameFetchersInstalled = (VideoFrameFetchers::installed() = &kFrameFetchers, true);

}  // namespace
