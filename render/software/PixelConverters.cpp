/*
 * Each function here turns one row of pixels, described by a RowConvertJob, from one canvas format
 * into another, and a shared table maps a destination and source format to the function that does
 * it. initPixelConverters fills that table under a lock with the plain forms, then puts vector
 * forms over some of them when the vector flag is on. Users look a converter up with
 * pixelConverterFor and call it once per row, so the fill has to come first. The converters keep
 * no state; dithering depends only on the row and column in the job. Some plain forms are also
 * called by the vector code to finish a row.
 */
#include "render/software/PixelConverters.h"

#include <cstring>
#include <mutex>

#include "player/foundation/geometry/NeonFlag.h"
#include "render/software/PixelConvertersVector.h"
#include "render/software/RasterTables.h"

// Static storage starts the entries as null, so pixelConverterFor gives null for a pair that is
// not set, and also before the first fill.
std::atomic<PixelConverter> pixelConverterTable[kPixelConverterEntries];

namespace {

// Goes through memcpy because a pixel row is a byte pointer with no promise of 4-byte alignment; a
// cast to uint32_t* would need that alignment.
inline uint32_t loadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeWord(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

inline uint32_t loadHalf(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeHalf(uint8_t* p, uint32_t v)
{
    const auto h = static_cast<uint16_t>(v);
    std::memcpy(p, &h, sizeof h);
}

// The masks make the 4 x 4 pattern repeat and also accept negative positions: column -1 gives 3.
// The position must be that of the canvas, not the offset in the job, or the pattern would break
// where two jobs meet.
inline uint32_t ditherAt(int32_t row, int32_t column)
{
    return ditherMatrix4x4[row & 3][column & 3];
}

inline uint32_t channel(uint32_t word, int shift)
{
    return (word >> shift) & 0xFF;
}

// s + ((d x (256 - a)) >> 8), kept to a byte (valid premultiplied pixels
// never pass 255).
inline uint32_t overChannel(uint32_t s, uint32_t d, uint32_t inverse)
{
    // With s = 100, d = 200 and a = 128, inverse is 128 and the result is 100 + 100 = 200. The
    // clamp matters for colours larger than their alpha, whose sum would otherwise spill into the
    // next channel.
    const uint32_t v = s + ((d * inverse) >> 8);
    return v > 255 ? 255 : v;
}

inline uint32_t expand555(uint32_t p)
{
    return 0xFF000000u | uint32_t {expand5To8[(p >> 10) & 0x1F]} << 16 | uint32_t {expand5To8[(p >> 5) & 0x1F]} << 8 |
           expand5To8[p & 0x1F];
}

inline uint32_t expand565(uint32_t p)
{
    return 0xFF000000u | uint32_t {expand5To8[(p >> 11) & 0x1F]} << 16 | widen6To8((p >> 5) & 0x3F) << 8 |
           expand5To8[p & 0x1F];
}

// ---- Same-size copies

void copyRow16(const RowConvertJob& job)
{
    // memmove allows source and destination to overlap. The width must not be negative, since the
    // cast to size_t would make it a huge byte count.
    std::memmove(job.destination, job.source, static_cast<size_t>(job.width) * 2);
}

// ---- 32-bit destinations

void opaqueIntoPremultiplied(const RowConvertJob& job)
{
    // The alpha byte is forced to 255 whatever the source holds there; at that alpha,
    // premultiplied colour and plain colour are the same, so the colour bytes need no change.
    for (int32_t i = 0; i < job.width; ++i)
        storeWord(job.destination + i * 4, loadWord(job.source + i * 4) | 0xFF000000u);
}

}  // namespace

// Serves destinations 8 and 7 alike: over a destination alpha of 255 the blended alpha is again
// exactly 255, for example 128 + ((255 x 128) >> 8) = 128 + 127. It has external linkage because
// the vector form finishes its rows with it.
void plainOverInto32(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i) {
        const uint32_t s = loadWord(job.source + i * 4);
        const uint32_t a = s >> 24;
        if (a == 255) {
            storeWord(job.destination + i * 4, s);
            continue;
        }
        // Skipping is more than a shortcut: with a = 0 the factor is 256, so any colour left in a
        // clear source pixel would be added to the destination.
        if (a == 0)
            continue;
        const uint32_t d = loadWord(job.destination + i * 4);
        const uint32_t inverse = 256 - a;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= overChannel(channel(s, shift), channel(d, shift), inverse) << shift;
        storeWord(job.destination + i * 4, out);
    }
}

namespace {

void expand555Into32(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i)
        storeWord(job.destination + i * 4, expand555(loadHalf(job.source + i * 2)));
}

void expand565Into32(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i)
        storeWord(job.destination + i * 4, expand565(loadHalf(job.source + i * 2)));
}

// ---- 24-bit destinations

void overInto24(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i) {
        const uint32_t s = loadWord(job.source + i * 4);
        const uint32_t a = s >> 24;
        uint8_t* d = job.destination + i * 3;
        if (a == 255) {
            d[0] = static_cast<uint8_t>(s);
            d[1] = static_cast<uint8_t>(s >> 8);
            d[2] = static_cast<uint8_t>(s >> 16);
            continue;
        }
        if (a == 0)
            continue;
        const uint32_t inverse = 256 - a;
        // The bytes in memory run blue, green, red, which matches shifts 0, 8 and 16 of the source
        // word. There is no alpha byte to update.
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<uint8_t>(overChannel(channel(s, c * 8), d[c], inverse));
    }
}

void opaqueInto24(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i) {
        const uint32_t s = loadWord(job.source + i * 4);
        uint8_t* d = job.destination + i * 3;
        d[0] = static_cast<uint8_t>(s);
        d[1] = static_cast<uint8_t>(s >> 8);
        d[2] = static_cast<uint8_t>(s >> 16);
    }
}

// ---- 16-bit destinations from 16 bits

void narrow565To555(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i) {
        const uint32_t p = loadHalf(job.source + i * 2);
        // Shifting by 6 drops the lowest green bit and moves red down with it; shifting back by 5
        // puts red at bit 10 and green at bit 5. For example 0xFFFF becomes 0x7FFF, and a green of
        // 33 becomes 16.
        storeHalf(job.destination + i * 2, ((p >> 6) << 5) | (p & 0x1F));
    }
}

void widen555To565(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i) {
        const uint32_t p = loadHalf(job.source + i * 2);
        const uint32_t g5 = (p >> 5) & 0x1F;
        // The top green bit is repeated as the new lowest bit so that the full range is reached:
        // 31 becomes 63, 16 becomes 33 and 0 stays 0.
        const uint32_t g6 = (g5 << 1) | (g5 >> 4);
        storeHalf(job.destination + i * 2, ((p >> 10) & 0x1F) << 11 | g6 << 5 | (p & 0x1F));
    }
}

// ---- 16-bit destinations from 32 bits, dithered

inline uint32_t dithered565(uint32_t r, uint32_t g, uint32_t b, uint32_t d)
{
    // Green keeps six bits, so its step is 4 instead of 8 and it gets half the dither. With d = 5,
    // a channel of 100 gives 105 >> 3 = 13 in red and 102 >> 2 = 25 in green; with d = 0 red would
    // be 12.
    return quantise5(r + d) << 11 | quantise6(g + (d >> 1)) << 5 | quantise5(b + d);
}

inline uint32_t dithered555(uint32_t r, uint32_t g, uint32_t b, uint32_t d)
{
    return quantise5(r + d) << 10 | quantise5(g + d) << 5 | quantise5(b + d);
}

}  // namespace

namespace {

// The one-channel-at-a-time 16-bit rows: a dithered copy, and a dithered
// source-over blend onto the pixels already there. A format gives its
// dithered packing and the 8-bit channels of a stored pixel.
struct Format565 {
    static uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t d) { return dithered565(r, g, b, d); }
    static void unpack(uint32_t p, uint32_t& r, uint32_t& g, uint32_t& b)
    {
        r = expand5To8[p >> 11];
        g = widen6To8((p >> 5) & 0x3F);
        b = expand5To8[p & 0x1F];
    }
};

// Stored pixels may have bit 15 set, so red is masked here, whereas red of 5-6-5 is the top field
// and needs only the shift.
struct Format555 {
    static uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t d) { return dithered555(r, g, b, d); }
    static void unpack(uint32_t p, uint32_t& r, uint32_t& g, uint32_t& b)
    {
        r = expand5To8[(p >> 10) & 0x1F];
        g = expand5To8[(p >> 5) & 0x1F];
        b = expand5To8[p & 0x1F];
    }
};

template <typename Format>
void ditherRow(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i) {
        const uint32_t s = loadWord(job.source + i * 4);
        const uint32_t d = ditherAt(job.row, job.firstColumn + i);
        storeHalf(job.destination + i * 2, Format::pack(channel(s, 16), channel(s, 8), channel(s, 0), d));
    }
}

template <typename Format>
void overRow(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i) {
        const uint32_t s = loadWord(job.source + i * 4);
        const uint32_t a = s >> 24;
        if (a == 0)
            continue;
        // Opaque pixels are dithered too, so they match what ditherRow writes for the same colour
        // and position.
        const uint32_t d = ditherAt(job.row, job.firstColumn + i);
        uint32_t r = channel(s, 16), g = channel(s, 8), b = channel(s, 0);
        if (a != 255) {
            const uint32_t inverse = 256 - a;
            uint32_t pr = 0, pg = 0, pb = 0;
            Format::unpack(loadHalf(job.destination + i * 2), pr, pg, pb);
            // The sums may pass 255 here; nothing is clamped until pack, where the quantise
            // functions limit channel plus dither in one go.
            r += (pr * inverse) >> 8;
            g += (pg * inverse) >> 8;
            b += (pb * inverse) >> 8;
        }
        storeHalf(job.destination + i * 2, Format::pack(r, g, b, d));
    }
}

}  // namespace

void plainDither32To565(const RowConvertJob& job)
{
    ditherRow<Format565>(job);
}

void plainOver32To565(const RowConvertJob& job)
{
    overRow<Format565>(job);
}

namespace {

// The 5-5-5 forms as the rules give them, one channel at a time. They fill
// the table first and are then replaced by the four-bytes-at-a-time forms
// below (same results).
void dither32To555(const RowConvertJob& job)
{
    ditherRow<Format555>(job);
}

void over32To555(const RowConvertJob& job)
{
    overRow<Format555>(job);
}

// The dither added to all four bytes of a word at once, each byte
// saturating at 255 (the carries of the low seven bits are caught before
// they cross a byte).
inline uint32_t addBytesSaturating(uint32_t x, uint32_t y)
{
    constexpr uint32_t kHigh = 0x80808080u;
    // Only bit 7 of each byte is handled apart. For 0xF0 + 0x20, oneHigh is 0x80 and low is 0x70 +
    // 0x20 = 0x90, so the byte carries and ends as 0xFF; for 0x50 + 0x40, low is 0x90 with no
    // carry and stays so.
    const uint32_t oneHigh = (x ^ y) & kHigh;
    uint32_t carry = x & y & kHigh;
    const uint32_t low = (x & ~kHigh) + (y & ~kHigh);
    carry |= oneHigh & low;
    // 0x80 per carrying byte becomes 0xFF.
    const uint32_t saturate = (carry << 1) - (carry >> 7);
    return (low ^ oneHigh) | saturate;
}

// Keeps the top five bits of each colour byte and ignores the alpha byte, so whatever the dither
// addition did to alpha has no effect.
inline uint32_t pack555(uint32_t word)
{
    return ((word >> 19) & 0x1F) << 10 | ((word >> 11) & 0x1F) << 5 | ((word >> 3) & 0x1F);
}

}  // namespace

void plainDither32To555(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i) {
        // The multiplication copies the dither value into all four bytes, ready for the bytewise
        // addition.
        const uint32_t d = ditherAt(job.row, job.firstColumn + i) * 0x01010101u;
        storeHalf(job.destination + i * 2, pack555(addBytesSaturating(loadWord(job.source + i * 4), d)));
    }
}

void plainOver32To555(const RowConvertJob& job)
{
    for (int32_t i = 0; i < job.width; ++i) {
        uint32_t s = loadWord(job.source + i * 4);
        const uint32_t a = s >> 24;
        if (a == 0)
            continue;
        if (a != 255) {
            const uint32_t inverse = 256 - a;
            const uint32_t widened = expand555(loadHalf(job.destination + i * 2));
            // Both pairs of channels at once: each product stays below 2^16.
            const uint32_t redBlue = (((widened & 0x00FF00FFu) * inverse) >> 8) & 0x00FF00FFu;
            const uint32_t green = (((widened >> 8) & 0xFFu) * inverse) >> 8;
            // Saturating here and again after the dither gives the same as one clamp at the end,
            // because a channel already held at 255 stays there when more is added.
            s = addBytesSaturating(s & 0x00FFFFFFu, redBlue | green << 8);
        }
        const uint32_t d = ditherAt(job.row, job.firstColumn + i) * 0x01010101u;
        storeHalf(job.destination + i * 2, pack555(addBytesSaturating(s, d)));
    }
}

namespace {

// The release store pairs with the acquire load in pixelConverterFor.
void setEntry(int32_t destination, int32_t source, PixelConverter converter)
{
    pixelConverterTable[destination * kPixelFormatCount + source].store(converter, std::memory_order_release);
}

// 0 nothing filled, 1 the plain forms, 2 with the vector forms.
std::atomic<int32_t> g_pixelConvertersFilled {0};
// Held during a fill so that two threads cannot interleave their entries; lookups do not take it.
std::mutex g_pixelConvertersLock;

}  // namespace

void copyRow32(const RowConvertJob& job)
{
    std::memmove(job.destination, job.source, static_cast<size_t>(job.width) * 4);
}

void initPixelConverters()
{
    const bool vector = gNeonEnabled.load(std::memory_order_relaxed);
    // The level only rises: a call with the flag off after a vector fill returns early and leaves
    // the vector forms in place, while a call with the flag on after a plain fill runs the fill
    // again.
    const int32_t wanted = vector ? 2 : 1;
    if (g_pixelConvertersFilled.load(std::memory_order_acquire) >= wanted)
        return;
    std::lock_guard<std::mutex> hold(g_pixelConvertersLock);
    // Looked at again under the lock, because another thread may have finished the fill while this
    // one waited.
    if (g_pixelConvertersFilled.load(std::memory_order_relaxed) >= wanted)
        return;
    setEntry(7, 7, copyRow32);
    setEntry(8, 7, opaqueIntoPremultiplied);
    setEntry(8, 8, plainOverInto32);
    setEntry(7, 8, plainOverInto32);
    setEntry(8, 4, expand555Into32);
    setEntry(7, 4, expand555Into32);
    setEntry(8, 5, expand565Into32);
    setEntry(7, 5, expand565Into32);
    setEntry(6, 8, overInto24);
    setEntry(6, 7, opaqueInto24);
    setEntry(4, 4, copyRow16);
    setEntry(5, 5, copyRow16);
    setEntry(4, 5, narrow565To555);
    setEntry(5, 4, widen555To565);
    setEntry(5, 8, plainOver32To565);
    setEntry(5, 7, plainDither32To565);
    setEntry(4, 8, over32To555);
    setEntry(4, 7, dither32To555);
    // The four-bytes-at-a-time forms of the two 5-5-5 pairs take their
    // places.
    setEntry(4, 8, plainOver32To555);
    setEntry(4, 7, plainDither32To555);
    // During a refill an entry may briefly go back to its plain form. A concurrent lookup then
    // gets either form, which is harmless as both give the same pixels.
    if (vector) {
        setEntry(8, 8, vectorOverInto32);
        setEntry(7, 8, vectorOverInto32);
        setEntry(5, 8, vectorOver32To565);
        setEntry(5, 7, vectorDither32To565);
        setEntry(4, 8, vectorOver32To555);
        setEntry(4, 7, vectorDither32To555);
    }
    // Stored last, so a thread that sees the new level on the unlocked path also sees the entries
    // written before it.
    g_pixelConvertersFilled.store(wanted, std::memory_order_release);
}

void convertRowDithered555(int32_t row, int32_t firstColumn, int32_t width, const uint32_t* source,
                           uint16_t* destination)
{
    const PixelConverter converter = pixelConverterFor(4, 7);
    if (!converter)
        return;
    converter(RowConvertJob {reinterpret_cast<uint8_t*>(destination), reinterpret_cast<const uint8_t*>(source), width,
                             row, firstColumn});
}

void applyAlphaMaskRow(uint32_t* destination, const uint32_t* mask, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t a = mask[i] >> 24;
        // Needed for exactness as well as speed: the multiplication below would turn 255 into (255
        // x 255) >> 8 = 254.
        if (a == 255)
            continue;
        if (a == 0) {
            destination[i] = 0;
            continue;
        }
        const uint32_t p = destination[i];
        // Two channels share one multiplication, each with 16 bits of room, and the mask removes
        // fraction bits that slid into the lower one. With a = 128, the pixel 0xFF804020 becomes
        // 0x7F402010.
        const uint32_t redBlue = (((p & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
        const uint32_t alphaGreen = ((((p >> 8) & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
        destination[i] = redBlue | alphaGreen << 8;
    }
}
