/*
 * Blends glyph images onto spans of pixels, from one coverage byte per pixel or from one word
 * holding three sub-pixel coverages. Both kinds go through walkGlyphs, which selects the current
 * row in the run, clips each glyph's image to the span and hands the overlap to a callback that
 * does the blending. The run is changed on the way: it keeps a row and a scan cursor, so spans
 * taken left to right on one row resume where the last one stopped. The gamma and coverage tables
 * are built on first use and shared from then on.
 */
#include "render/software/GlyphRunPainters.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/RDensityInfo.h"
#include "render/software/RRaster.h"
#include "render/software/SpanCompositing.h"

namespace {

// Spans starting this far right paint no glyph.
constexpr int32_t kLastGlyphColumn = 32766;
constexpr double kGamma = 1.8;

// Both ends stay fixed at 0 and 255 for a positive exponent. With 1.8, entry 128 is 255 x
// 0.502^1.8 = 73.7, stored as 74.
std::array<uint8_t, 256> gammaTable(double exponent) {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(std::lround(255.0 * std::pow(i / 255.0, exponent)));
    return table;
}

// The sample entries of the coverage tables (coverage 1, 16, 32, 64, 96,
// 128, 160, 192, 224, 240, 254) by class; the tables run straight between
// them, from 0 at 0 to 255 at 255.
constexpr int kSampleCount = 11;
constexpr uint8_t kSampleCoverages[kSampleCount] = {1, 16, 32, 64, 96, 128, 160, 192, 224, 240, 254};
constexpr uint8_t kSampleEntries[7][kSampleCount] = {
    {1, 9, 18, 38, 59, 82, 108, 138, 176, 202, 243},    {1, 10, 20, 42, 65, 90, 117, 149, 187, 212, 247},
    {1, 15, 29, 59, 89, 120, 151, 183, 217, 236, 253},  {2, 21, 39, 73, 105, 136, 167, 197, 227, 241, 254},
    {3, 26, 47, 82, 114, 145, 174, 202, 229, 243, 254}, {4, 33, 55, 92, 124, 154, 181, 207, 232, 244, 254},
    {7, 42, 65, 103, 134, 162, 188, 212, 234, 245, 254},
};

// The class must be 1 to 7, since it indexes the sample rows directly; coverageTable passes
// nothing else.
std::array<uint8_t, 256> coverageCurve(int32_t colourClass) {
    int xs[kSampleCount + 2];
    int ys[kSampleCount + 2];
    xs[0] = 0;
    ys[0] = 0;
    for (int i = 0; i < kSampleCount; ++i) {
        xs[i + 1] = kSampleCoverages[i];
        ys[i + 1] = kSampleEntries[colourClass - 1][i];
    }
    xs[kSampleCount + 1] = 255;
    ys[kSampleCount + 1] = 255;
    std::array<uint8_t, 256> table{};
    for (int segment = 0; segment + 1 < kSampleCount + 2; ++segment) {
        const int x0 = xs[segment], x1 = xs[segment + 1];
        // Both ends of a segment are written, so a shared end is written twice with the same
        // value. The coverages strictly increase, so span is never 0, and adding half of it rounds
        // to nearest: class 1 at x = 8 lies between (1, 1) and (16, 9) and gives 1 + (8 x 7 + 7) /
        // 15 = 5.
        for (int x = x0; x <= x1; ++x) {
            const int span = x1 - x0;
            table[x] = static_cast<uint8_t>(ys[segment] + ((ys[segment + 1] - ys[segment]) * (x - x0) + span / 2) / span);
        }
    }
    return table;
}

// The colour of a glyph: channel bytes and alpha.
struct GlyphColour {
    // The order matches the indices of lane(), so channel[i] always belongs to lane(p, i). The
    // values are signed because the blends take differences that can be negative.
    int32_t channel[3];  // blue, green, red
    int32_t alpha;

    explicit GlyphColour(uint32_t word)
        : channel{static_cast<int32_t>(word & 0xFF), static_cast<int32_t>((word >> 8) & 0xFF),
                  static_cast<int32_t>((word >> 16) & 0xFF)},
          alpha(static_cast<int32_t>(word >> 24))
    {
    }
};

uint16_t& lane(RPixel& p, int i) {
    switch (i) {
    case 0: return p.b;
    case 1: return p.g;
    case 2: return p.r;
    default: return p.a;
    }
}

// L + ((coverage x (c - ((A x L) >> 8))) >> 8), with arithmetic shifts.
int32_t plainLane(int32_t l, int32_t coverage, int32_t c, int32_t alpha) {
    // Only the backdrop is scaled by alpha, so c must already be multiplied by it. With l = 200, c
    // = 0, alpha = 255 and coverage = 128, the scaled backdrop is 199, the step is -25472 >> 8 =
    // -100 and the lane becomes 100.
    return l + ((coverage * (c - ((alpha * l) >> 8))) >> 8);
}

// The lane in linear space moved towards the linear source by the
// coverage.
int32_t gammaLane(int32_t l, int32_t coverage, int32_t c, int32_t alpha) {
    const auto& toLinear = gammaToLinear();
    const auto& fromLinear = gammaFromLinear();
    // A translucent source is first laid over the backdrop in byte space and only then made
    // linear. While c is no larger than alpha and l no larger than 255, the sum stays within 255
    // and the mask changes nothing.
    const int32_t source = alpha == 255 ? toLinear[c] : toLinear[(c + ((l * (256 - alpha)) >> 8)) & 0xFF];
    const int32_t linear = toLinear[l & 0xFF];
    return fromLinear[std::clamp(linear + ((coverage * (source - linear)) >> 8), 0, 255)];
}

void compositeGreyPixel(RPixel& p, int32_t g, const GlyphColour& c, const RGlyphRecord& glyph) {
    // Zero coverage must leave the pixel exactly as it was. The gamma path would not do that,
    // since its tables round: a lane of 5 becomes 0 in linear space and comes back as 0.
    if (g == 0)
        return;
    // Blending in linear space needs an opaque backdrop, and alpha is then left alone.
    if (glyph.gamma && p.a >= 255) {
        for (int i = 0; i < 3; ++i)
            lane(p, i) = static_cast<uint16_t>(gammaLane(lane(p, i), g, c.channel[i], c.alpha));
        return;
    }
    // A gamma glyph over a pixel that is not opaque blends plainly, with its coverage bent by the
    // class table instead: 64 becomes 38 in class 1 and 103 in class 7.
    const int32_t coverage = glyph.gamma ? coverageTable(std::clamp<int32_t>(glyph.colourClass, 1, 7))[g] : g;
    for (int i = 0; i < 3; ++i)
        lane(p, i) = static_cast<uint16_t>(plainLane(lane(p, i), coverage, c.channel[i], c.alpha));
    // Alpha follows the same rule with itself as the source: from 0, an opaque colour at coverage
    // 128 gives 128 x 255 >> 8 = 127.
    p.a = static_cast<uint16_t>(plainLane(p.a, coverage, c.alpha, c.alpha));
}

// Coverages of an LCD pixel, by lane (blue, green, red).
struct LcdCoverage {
    int32_t lane[3];
    bool any() const { return lane[0] || lane[1] || lane[2]; }
};

LcdCoverage coverageOf(uint32_t word) {
    return LcdCoverage{{static_cast<int32_t>(word & 0xFF), static_cast<int32_t>((word >> 8) & 0xFF),
                        static_cast<int32_t>((word >> 16) & 0xFF)}};
}

// Composites the lanes whose mask bit (1 blue, 2 green, 4 red) is set.
void compositeLcdPixel(RPixel& p, const LcdCoverage& coverage, const GlyphColour& c, bool gamma, int mask) {
    for (int i = 0; i < 3; ++i) {
        if (!(mask & (1 << i)))
            continue;
        // Only the three colour lanes are visited, so the pixel's alpha is never changed here.
        const int32_t l = lane(p, i);
        lane(p, i) = static_cast<uint16_t>(gamma ? gammaLane(l, coverage.lane[i], c.channel[i], c.alpha)
                                                 : plainLane(l, coverage.lane[i], c.channel[i], c.alpha));
    }
}

// The coverages a pixel gets under an LCD filter mode from its own and its
// left neighbour's.
LcdCoverage filtered(const LcdCoverage& own, const LcdCoverage& previous, uint8_t mode) {
    // The coverages move on by one or two sub-pixels. With own (10, 20, 30) and previous (40, 50,
    // 60) in blue, green, red order, mode 1 gives (20, 30, 40) and mode 2 gives (30, 40, 50).
    switch (mode) {
    case 1: return LcdCoverage{{own.lane[1], own.lane[2], previous.lane[0]}};
    case 2: return LcdCoverage{{own.lane[2], previous.lane[0], previous.lane[1]}};
    default: return own;
    }
}

// Whether an empty pixel is still reached by its left neighbour's light.
bool reachedByPrevious(const LcdCoverage& previous, uint8_t mode) {
    // These tests must name the same lanes of the left neighbour that filtered() uses, or spread
    // light would be lost when empty pixels are skipped.
    if (mode == 1)
        return previous.lane[0] != 0;
    if (mode == 2)
        return previous.lane[1] != 0 || previous.lane[0] != 0;
    return false;
}

uint32_t imageWord(const uint8_t* row, int32_t column) {
    // Copying the bytes lets the row start at any address, aligned or not.
    uint32_t word;
    std::memcpy(&word, row + static_cast<intptr_t>(column) * 4, sizeof word);
    return word;
}

// The walk of a span over the run's active list: composite(glyph, image
// row, image column start, first pixel in the span, count) for each
// overlap.
template <class Composite>
void walkGlyphs(RDensityInfo* run, RColor* colour, int32_t x1, int32_t x2, Composite composite) {
    if (x1 > kLastGlyphColumn || !run)
        return;
    const int32_t y = colour->raster->pixelRow;
    // Spans on the same row reuse the list and cursor the run already holds. The item checks come
    // after this call because it may change them.
    if (run->currentRow != y)
        run->selectRow(y);
    if (run->itemCount == 0 || !run->items)
        return;
    int32_t i = run->scanCursor;
    // The cursor holds for any x1 not left of the last one. After spans at 10 and 50, a span at 20
    // starts again from item 0, while a repeat of 50 reuses a nonzero cursor without storing it
    // again.
    const bool record = run->scanCursor == 0 || x1 != run->lastX;
    if (record) {
        if (x1 < run->lastX)
            i = 0;
        run->lastX = x1;
    }
    const SortPair* items = run->items;
    // An item with a null value ends the list. The skip stops at the first glyph reaching past x1;
    // later ones that end before it are dropped by the count test below.
    while (items[i].value && static_cast<const RGlyphRecord*>(items[i].value)->right <= x1)
        ++i;
    if (record)
        run->scanCursor = i;
    for (; items[i].value; ++i) {
        const auto* glyph = static_cast<const RGlyphRecord*>(items[i].value);
        // Stopping here relies on the items being in ascending order of left. A glyph with left
        // equal to x2 gets past this test but ends up with a count of 0.
        if (glyph->left > x2)
            break;
        const RGlyphImage* image = glyph->image;
        if (y < glyph->top || !image || y - glyph->top >= image->height)
            continue;
        // Clips the image to the span. For x1 = 10, x2 = 20 and a width of 8, a glyph at left = 6
        // gives column 4, first 0, count 4; one at left = 15 gives column 0, first 5, count 5.
        const int32_t columnStart = std::max(x1 - glyph->left, 0);
        const int32_t first = std::max(glyph->left - x1, 0);
        const int32_t count = std::min(x2 - x1 - first, image->width - columnStart);
        if (count <= 0)
            continue;
        // Rows are stored bottom-up.
        const int32_t imageRow = glyph->top + image->height - 1 - y;
        // Rows are packed without padding, so the stride is the width times the pixel size.
        const int32_t bytesPerPixel = image->format == kGlyphImageLcd ? 4 : 1;
        const uint8_t* row = image->pixels + static_cast<intptr_t>(imageRow) * image->width * bytesPerPixel;
        composite(*glyph, row, columnStart, first, count, x2 - x1);
    }
}

// The cast is unchecked: the colour's record must be a glyph run.
RDensityInfo* runOf(RColor* colour) {
    return static_cast<RDensityInfo*>(colour->record);
}

}  // namespace

const std::array<uint8_t, 256>& gammaToLinear()
{
    static const std::array<uint8_t, 256> table = gammaTable(kGamma);
    return table;
}

const std::array<uint8_t, 256>& gammaFromLinear()
{
    static const std::array<uint8_t, 256> table = gammaTable(1.0 / kGamma);
    return table;
}

const std::array<uint8_t, 256>& coverageTable(int32_t colourClass)
{
    // All seven tables are built together on the first call, and the returned reference stays
    // valid afterwards. Classes out of range take the nearest table, so 0 reads as 1 and 9 as 7.
    static const std::array<std::array<uint8_t, 256>, 7> tables = [] {
        std::array<std::array<uint8_t, 256>, 7> all{};
        for (int32_t k = 1; k <= 7; ++k)
            all[k - 1] = coverageCurve(k);
        return all;
    }();
    return tables[std::clamp<int32_t>(colourClass, 1, 7) - 1];
}

void greyGlyphComposite(RDensityInfo* run, RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    walkGlyphs(run, colour, x1, x2,
               [pixels](const RGlyphRecord& glyph, const uint8_t* row, int32_t column, int32_t first, int32_t count,
                        int32_t) {
                   const GlyphColour c(glyph.colour);
                   for (int32_t k = 0; k < count; ++k)
                       compositeGreyPixel(pixels[first + k], row[column + k], c, glyph);
               });
}

void lcdGlyphComposite(RDensityInfo* run, RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    walkGlyphs(run, colour, x1, x2,
               [pixels](const RGlyphRecord& glyph, const uint8_t* row, int32_t column, int32_t first, int32_t count,
                        int32_t spanLength) {
                   const GlyphColour c(glyph.colour);
                   const bool gamma = glyph.gamma != 0;
                   // Filter modes spread the sub-pixels of one pixel into
                   // the next (in gamma mode only).
                   const uint8_t mode = gamma ? glyph.lcdFilter : 0;
                   // A span may begin inside the image, so the left neighbour is read from the
                   // image to give the same light as an unbroken span would.
                   LcdCoverage previous = column > 0 ? coverageOf(imageWord(row, column - 1)) : LcdCoverage{};
                   bool lastComposited = false;
                   int32_t k = 0;
                   while (k < count) {
                       const uint32_t word = imageWord(row, column + k);
                       // A nonzero top byte marks an empty pixel and tells how many more to skip:
                       // 3 at k = 2 moves on to k = 6. An empty pixel that still receives light is
                       // composited and advances by one, and the next word decides afresh.
                       const uint32_t emptyRun = word >> 24;
                       const LcdCoverage own = coverageOf(word);
                       if (emptyRun == 0 || reachedByPrevious(previous, mode)) {
                           compositeLcdPixel(pixels[first + k], filtered(own, previous, mode), c, gamma, 7);
                           previous = own;
                           lastComposited = true;
                           ++k;
                           continue;
                       }
                       previous = LcdCoverage{};
                       lastComposited = false;
                       k += static_cast<int32_t>(emptyRun) + 1;
                   }
                   // Past the image's last pixel the next pixel still takes
                   // the light its sub-pixels spread.
                   const RGlyphImage* image = glyph.image;
                   const int32_t after = first + count;
                   // The spread is added only if the image itself ends here, not just the span,
                   // and only if the span has a pixel left to take it.
                   if (mode != 0 && lastComposited && k == count && column + count == image->width &&
                       after < spanLength) {
                       const LcdCoverage spread = filtered(LcdCoverage{}, previous, mode);
                       // The mask limits the blend to lanes that can receive light, red in mode 1
                       // and green and red in mode 2, so the others keep their exact values.
                       compositeLcdPixel(pixels[after], spread, c, gamma, mode == 1 ? 4 : 6);
                   }
               });
}

void greyGlyphCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    if (colour->blendMode < 2) {
        greyGlyphComposite(runOf(colour), colour, x1, x2, pixels);
        return;
    }
    assert(x2 - x1 <= kMaxSpanPixels);
    RPixelSpanBuffer buffer;
    const int32_t count = x2 - x1;
    // The glyphs blend onto what the buffer holds, so it must start transparent. Gamma glyphs
    // therefore use the class tables here until a pixel's alpha reaches 255.
    std::fill(buffer.pixels, buffer.pixels + count, RPixel{0, 0, 0, 0});
    greyGlyphComposite(runOf(colour), colour, x1, x2, buffer.pixels);
    blendStackApplyTables(colour->blendStack, colour->raster, buffer.pixels, count);
    blendSpan(buffer.pixels, pixels, count, colour->blendMode, false, colour->blendShader);
}

void greyGlyphEvaluatePixel(RColor* colour, int32_t x)
{
    colour->rgba = RPixel{0, 0, 0, 0};
    greyGlyphComposite(runOf(colour), colour, x, x + 1, &colour->rgba);
}

void lcdGlyphCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    lcdGlyphComposite(runOf(colour), colour, x1, x2, pixels);
}

void lcdGlyphEvaluatePixel(RColor* colour, int32_t x)
{
    // A one-pixel span never gets the trailing spread, because it has no pixel after the overlap.
    lcdGlyphComposite(runOf(colour), colour, x, x + 1, &colour->rgba);
}
