// Alignment zones by script: the edge finder, the font's reference values
// and the per-glyph zones.
#include "text/glyphs/core/DFZones.h"

#include <algorithm>
#include <cmath>

#include "text/glyphs/core/DFRender.h"
#include "vm/gc/SystemAlloc.h"

namespace pellior {

namespace {

// Measures glyph edges on rendered distance grids and turns them into baselines, stem positions
// and heights, stored per em in the outline. dfCreateFontZones comes first and measures reference
// characters fetched through the callbacks; dfComputeGlyphZones then classifies one outline,
// measures the edges its class asks for and fills the rest from the font record. Both use
// dfFindEdges, whose answers lie in the unit square and are mapped back with the shape's scale and
// offset. Measurements on one font record share its work area, so they must not overlap.
struct DFClassRange {
    int32_t first, last, stems, bars, capital;
};

// Characters measured by class: inclusive code ranges, ascending.
constexpr DFClassRange kDfClassRanges[] = {
    {33, 33, 1, 0, 1},
    {34, 34, 2, 1, 1},
    {35, 35, 0, 2, 1},
    {36, 36, 1, 0, 1},
    {37, 37, 2, 0, 1},
    {38, 39, 0, 0, 1},
    {40, 42, 1, 0, 1},
    {43, 43, 1, 1, 1},
    {44, 44, 1, 0, 1},
    {45, 45, 0, 1, 1},
    {46, 46, 1, 0, 1},
    {47, 47, 0, 0, 1},
    {48, 48, 2, 0, 1},
    {49, 49, 1, 0, 1},
    {50, 51, 0, 0, 1},
    {52, 53, 1, 0, 1},
    {54, 57, 0, 0, 1},
    {58, 59, 1, 2, 1},
    {60, 60, 0, 0, 1},
    {61, 61, 0, 2, 1},
    {62, 62, 0, 0, 1},
    {63, 64, 1, 0, 1},
    {65, 65, 0, 0, 1},
    {66, 66, 2, 0, 1},
    {67, 67, 1, 0, 1},
    {68, 68, 2, 0, 1},
    {69, 71, 1, 0, 1},
    {72, 72, 2, 0, 1},
    {73, 75, 1, 0, 1},
    {76, 76, 0, 0, 1},
    {77, 79, 2, 0, 1},
    {80, 80, 1, 0, 1},
    {81, 81, 2, 0, 1},
    {82, 82, 1, 0, 1},
    {83, 83, 0, 0, 1},
    {84, 84, 1, 0, 1},
    {85, 85, 2, 0, 1},
    {86, 88, 0, 0, 1},
    {89, 89, 1, 0, 1},
    {90, 90, 0, 0, 1},
    {91, 91, 1, 0, 1},
    {92, 92, 0, 0, 1},
    {93, 93, 1, 0, 1},
    {94, 95, 0, 1, 1},
    {96, 96, 1, 1, 1},
    {97, 103, 1, 0, 0},
    {104, 104, 2, 0, 0},
    {105, 107, 1, 0, 0},
    {108, 108, 0, 0, 0},
    {109, 109, 3, 0, 0},
    {110, 111, 2, 0, 0},
    {112, 114, 1, 0, 0},
    {115, 115, 0, 0, 0},
    {116, 116, 1, 0, 0},
    {117, 117, 2, 0, 0},
    {118, 122, 0, 0, 0},
    {123, 125, 1, 0, 1},
    {126, 126, 0, 1, 1},
    {161, 161, 1, 0, 1},
    {162, 162, 1, 0, 0},
    {163, 163, 1, 0, 1},
    {164, 164, 2, 0, 1},
    {165, 166, 1, 0, 1},
    {167, 167, 2, 0, 1},
    {168, 168, 2, 1, 1},
    {169, 169, 1, 0, 1},
    {170, 171, 0, 0, 1},
    {172, 172, 1, 1, 1},
    {173, 173, 0, 1, 1},
    {174, 174, 1, 0, 1},
    {175, 175, 0, 1, 1},
    {176, 176, 0, 0, 1},
    {177, 177, 1, 2, 1},
    {178, 179, 0, 0, 1},
    {180, 180, 1, 0, 1},
    {181, 181, 2, 0, 0},
    {182, 182, 1, 0, 1},
    {183, 183, 1, 1, 1},
    {184, 184, 0, 0, 1},
    {185, 185, 1, 0, 1},
    {186, 190, 0, 0, 1},
    {191, 191, 1, 0, 1},
    {192, 197, 0, 0, 1},
    {198, 207, 1, 0, 1},
    {208, 214, 2, 0, 1},
    {215, 215, 0, 0, 1},
    {216, 220, 2, 0, 1},
    {221, 221, 1, 0, 1},
    {222, 222, 1, 0, 0},
    {223, 223, 2, 0, 1},
    {224, 229, 1, 0, 0},
    {230, 230, 2, 0, 0},
    {231, 240, 1, 0, 0},
    {241, 246, 2, 0, 0},
    {247, 247, 1, 1, 1},
    {248, 252, 2, 0, 0},
    {253, 254, 1, 0, 0},
    {255, 255, 0, 0, 0},
    {256, 256, 0, 0, 1},
    {257, 257, 1, 0, 0},
    {258, 258, 0, 0, 1},
    {259, 259, 1, 0, 0},
    {260, 260, 0, 0, 1},
    {261, 261, 1, 0, 0},
    {262, 262, 1, 0, 1},
    {263, 263, 1, 0, 0},
    {264, 264, 1, 0, 1},
    {265, 265, 1, 0, 0},
    {266, 266, 1, 0, 1},
    {267, 267, 1, 0, 0},
    {268, 268, 1, 0, 1},
    {269, 269, 1, 0, 0},
    {270, 270, 2, 0, 1},
    {271, 271, 1, 0, 0},
    {272, 272, 2, 0, 1},
    {273, 273, 1, 0, 0},
    {274, 274, 1, 0, 1},
    {275, 275, 1, 0, 0},
    {276, 276, 1, 0, 1},
    {277, 277, 1, 0, 0},
    {278, 278, 1, 0, 1},
    {279, 279, 1, 0, 0},
    {280, 280, 1, 0, 1},
    {281, 281, 1, 0, 0},
    {282, 282, 1, 0, 1},
    {283, 283, 1, 0, 0},
    {284, 284, 1, 0, 1},
    {285, 285, 1, 0, 0},
    {286, 286, 1, 0, 1},
    {287, 287, 1, 0, 0},
    {288, 288, 1, 0, 1},
    {289, 289, 1, 0, 0},
    {290, 290, 1, 0, 1},
    {291, 291, 1, 0, 0},
    {292, 292, 2, 0, 1},
    {293, 293, 2, 0, 0},
    {294, 294, 2, 0, 1},
    {295, 295, 2, 0, 0},
    {296, 296, 1, 0, 1},
    {297, 297, 1, 0, 0},
    {298, 298, 1, 0, 1},
    {299, 299, 1, 0, 0},
    {300, 300, 1, 0, 1},
    {301, 301, 1, 0, 0},
    {302, 302, 1, 0, 1},
    {303, 303, 1, 0, 0},
    {304, 304, 1, 0, 1},
    {305, 305, 1, 0, 0},
    {306, 306, 2, 0, 1},
    {307, 307, 2, 0, 0},
    {308, 308, 1, 0, 1},
    {309, 309, 1, 0, 0},
    {310, 310, 1, 0, 1},
    {311, 312, 1, 0, 0},
    {313, 313, 1, 0, 1},
    {314, 314, 1, 0, 0},
    {315, 315, 1, 0, 1},
    {316, 316, 1, 0, 0},
    {317, 317, 1, 0, 1},
    {318, 318, 1, 0, 0},
    {319, 319, 1, 0, 1},
    {320, 320, 1, 0, 0},
    {321, 321, 1, 0, 1},
    {322, 322, 1, 0, 0},
    {323, 323, 2, 0, 1},
    {324, 324, 2, 0, 0},
    {325, 325, 2, 0, 1},
    {326, 326, 2, 0, 0},
    {327, 327, 2, 0, 1},
    {328, 329, 2, 0, 0},
    {330, 330, 2, 0, 1},
    {331, 331, 2, 0, 0},
    {332, 332, 2, 0, 1},
    {333, 333, 2, 0, 0},
    {334, 334, 2, 0, 1},
    {335, 335, 2, 0, 0},
    {336, 336, 2, 0, 1},
    {337, 337, 2, 0, 0},
    {338, 338, 2, 0, 1},
    {339, 339, 2, 0, 0},
    {340, 340, 1, 0, 1},
    {341, 341, 1, 0, 0},
    {342, 342, 1, 0, 1},
    {343, 343, 1, 0, 0},
    {344, 344, 1, 0, 1},
    {345, 345, 1, 0, 0},
    {346, 346, 0, 0, 1},
    {347, 347, 0, 0, 0},
    {348, 348, 0, 0, 1},
    {349, 349, 0, 0, 0},
    {350, 350, 0, 0, 1},
    {351, 351, 0, 0, 0},
    {352, 352, 0, 0, 1},
    {353, 353, 0, 0, 0},
    {354, 354, 1, 0, 1},
    {355, 355, 1, 0, 0},
    {356, 356, 1, 0, 1},
    {357, 357, 1, 0, 0},
    {358, 358, 1, 0, 1},
    {359, 359, 1, 0, 0},
    {360, 360, 2, 0, 1},
    {361, 361, 2, 0, 0},
    {362, 362, 2, 0, 1},
    {363, 363, 2, 0, 0},
    {364, 364, 2, 0, 1},
    {365, 365, 2, 0, 0},
    {366, 366, 2, 0, 1},
    {367, 367, 2, 0, 0},
    {368, 368, 2, 0, 1},
    {369, 369, 2, 0, 0},
    {370, 370, 2, 0, 1},
    {371, 371, 2, 0, 0},
    {372, 372, 0, 0, 1},
    {373, 373, 0, 0, 0},
    {374, 374, 1, 0, 1},
    {375, 375, 0, 0, 0},
    {376, 376, 1, 0, 1},
    {377, 377, 0, 0, 1},
    {378, 378, 0, 0, 0},
    {379, 379, 0, 0, 1},
    {380, 380, 0, 0, 0},
    {381, 381, 0, 0, 1},
    {382, 382, 0, 0, 0},
    {383, 383, 1, 0, 0},
    {399, 399, 1, 0, 1},
    {402, 402, 1, 0, 0},
    {416, 416, 2, 0, 1},
    {417, 417, 2, 0, 0},
    {431, 431, 2, 0, 1},
    {432, 432, 2, 0, 0},
    {461, 461, 0, 0, 1},
    {462, 462, 1, 0, 0},
    {463, 463, 1, 0, 1},
    {464, 464, 1, 0, 0},
    {465, 465, 2, 0, 1},
    {466, 466, 2, 0, 0},
    {467, 467, 2, 0, 1},
    {468, 468, 2, 0, 0},
    {469, 469, 2, 0, 1},
    {470, 470, 2, 0, 0},
    {471, 471, 2, 0, 1},
    {472, 472, 2, 0, 0},
    {473, 473, 2, 0, 1},
    {474, 474, 2, 0, 0},
    {475, 475, 2, 0, 1},
    {476, 476, 2, 0, 0},
    {506, 506, 0, 0, 1},
    {507, 507, 1, 0, 0},
    {508, 508, 1, 0, 1},
    {509, 509, 2, 0, 0},
    {510, 510, 2, 0, 1},
    {511, 511, 2, 0, 0},
};

bool dfIsDevanagari(int32_t c)
{
    return c >= 0x900 && c <= 0x97F;
}
bool dfIsArabic(int32_t c)
{
    return (c >= 0x600 && c <= 0x6FF) || (c >= 0x750 && c <= 0x77F) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}
// Starts at the letters (0x5D0), so the points below them do not count as Hebrew; the second range
// holds presentation forms.
bool dfIsHebrew(int32_t c)
{
    return (c >= 0x5D0 && c <= 0x5F4) || (c >= 0xFB1F && c <= 0xFB4F);
}
// Narrower than dfIsThai: 0xE31, 0xE34-0xE3F and 0xE47-0xE4E are left out. Those codes get no stem
// measurement but still take the Thai baseline and height.
bool dfIsThaiLetter(int32_t c)
{
    return (c >= 0xE01 && c <= 0xE30) || c == 0xE32 || c == 0xE33 || (c >= 0xE40 && c <= 0xE46) ||
           (c >= 0xE4F && c <= 0xE5B);
}
bool dfIsThai(int32_t c)
{
    return c >= 0xE01 && c <= 0xE5B;
}

// Compared with the profile after scaling, so it does not depend on how many rows or columns were
// scanned.
constexpr float kDfEdgeThreshold = 0.04f;
// A fraction of the unit square, used three ways: the spacing between peaks, the least distance
// between two stems, and the least bar height that is kept.
constexpr float kDfPeakSpacing = 0.13f;
// Bounds the stack arrays in dfFindEdges. A 220-entry profile yields at most 8 peaks, since each
// peak lies at least 30 samples after the one before.
constexpr int32_t kDfMaxPeaks = 64;

} // namespace

// The table wins over the script tests, which serve only codes no range covers. Those always count
// as capital with no bars, so Arabic, Hebrew, Thai and Devanagari fall back to the upper stem.
DFGlyphClass dfClassifyGlyph(int32_t code)
{
    const DFClassRange* end = kDfClassRanges + sizeof kDfClassRanges / sizeof kDfClassRanges[0];
    // Finds the first range starting after the code, so the one before it is the only candidate;
    // this needs the table sorted and free of overlaps. For 390 the search stops at 399, the
    // candidate is 383-383, and since 390 lies past its end the script tests decide.
    const DFClassRange* at =
        std::upper_bound(kDfClassRanges, end, code, [](int32_t c, const DFClassRange& r) { return c < r.first; });
    if (at != kDfClassRanges && code <= (at - 1)->last)
        return {(at - 1)->stems, (at - 1)->bars, (at - 1)->capital};
    int32_t stems = 0;
    if (dfIsDevanagari(code) || dfIsHebrew(code) || dfIsThaiLetter(code))
        stems = 2;
    else if (dfIsArabic(code))
        stems = 1;
    return {stems, 0, 1};
}

void dfFindEdges(DFContext* context, const DFShape* shape, int32_t axis, int32_t gridWidth, int32_t gridHeight,
                 float threshold, float* work, int32_t* count, float* positions)
{
    // The request is read before the count is cleared, so every early return below reports no
    // edges and leaves positions unwritten.
    const int32_t wanted = *count;
    *count = 0;
    if (!shape || gridWidth < 3 || gridHeight < 3 || wanted <= 0)
        return;
    // N is the longer side, and positions are divided by it. That gives 0..1 along the scanned
    // axis only because callers make that axis the long one.
    const int32_t W = gridWidth, H = gridHeight, N = std::max(W, H);
    // The profile sits right behind the grid, so work must hold W * H + N floats. It is cleared
    // each time because the area still holds the previous measurement.
    float* profile = work + size_t(W) * size_t(H);
    std::fill(profile, profile + N, 0.0f);
    dfRenderDistanceGrid(context, shape, 4.0f, work, W, H);

    // The scan window from the shape's bounds, in samples.
    auto start = [](float product) {
        // The cap keeps the conversion to an integer in range, and a negative or NaN product
        // becomes 0. The result is one sample before the bound but never below 1, so the neighbour
        // at index - 1 exists: 55.0 gives 54, 0.5 gives 1.
        const int64_t whole = product > 0 ? int64_t(std::min(product, 1e9f)) : 0;
        return whole < 2 ? int64_t(1) : whole - 1;
    };
    auto stop = [](float product, int32_t size) {
        // An exclusive end, two samples past the bound but at most size - 1, so the neighbour at
        // index + 1 exists: with 220 samples, 165.0 gives 167 and 219.0 gives 219.
        const int64_t whole = product > 0 ? int64_t(std::min(product, 1e9f)) : 0;
        return whole > size - 3 ? int64_t(size - 1) : std::min<int64_t>(whole + 2, size - 1);
    };
    const int64_t c0 = start(float(W) * shape->xMin), c1 = stop(float(W) * shape->xMax, W);
    const int64_t r0 = start(float(H) * shape->yMin), r1 = stop(float(H) * shape->yMax, H);
    if (c1 <= c0 || r1 <= r0)
        return;
    for (int64_t i = r0; i < r1; ++i)
        for (int64_t j = c0; j < c1; ++j) {
            const float m = work[i * W + j];
            const float a = axis == 0 ? work[i * W + j - 1] : work[(i - 1) * W + j];
            const float b = axis == 0 ? work[i * W + j + 1] : work[(i + 1) * W + j];
            // Positive only where the field rises along the axis, so of a stroke's two sides just
            // one is counted. The middle sample must also be near zero: -0.1, 0.01, 0.1 gives 0.2
            // - 0.03 = 0.17, while the falling 0.1, 0.01, -0.1 gives -0.23 and is dropped.
            const float strength = b - a - 3 * std::fabs(m);
            if (a * b < 0 && strength > 0)
                profile[axis == 0 ? j : i] += strength;
        }
    // The neighbours are two samples apart, so multiplying by half the axis length turns their
    // difference into a slope per unit; the other term averages over the scanned lines. With 50
    // rows the factor is 220 / 104, about 2.12, so long straight edges outweigh short ones.
    const float factor = axis == 0 ? float(W) / float(2 * (r1 - r0 + 2)) : float(H) / float(2 * (c1 - c0 + 2));
    for (int64_t k = axis == 0 ? c0 : r0; k < (axis == 0 ? c1 : r1); ++k)
        profile[k] *= factor;

    // Peaks at least 0.13 of the axis apart.
    int32_t peaks[kDfMaxPeaks];
    int32_t found = 0;
    int32_t u = 0;
    // Zero means no peak is open; otherwise it is the height of the peak at u.
    float v = 0;
    for (int32_t k = 0; k < N; ++k) {
        const float entry = profile[k];
        if (v == 0) {
            if (entry > threshold) {
                u = k;
                v = entry;
            }
        } else if (entry >= v) {
            u = k;
            v = entry;
        } else if (float(k - u) / float(N) > kDfPeakSpacing) {
            if (found < kDfMaxPeaks)
                peaks[found++] = u;
            v = 0;
        }
    }
    // A peak still open when the profile ends has not been stored yet.
    if (v != 0 && found < kDfMaxPeaks)
        peaks[found++] = u;
    if (found > wanted) {
        // The strongest, the first in position among equals, kept in position order.
        int32_t byStrength[kDfMaxPeaks];
        std::copy(peaks, peaks + found, byStrength);
        std::stable_sort(byStrength, byStrength + found,
                         [&](int32_t a, int32_t b) { return profile[a] > profile[b]; });
        // Position order matters to the callers, which take the first entry as the leading stem
        // and the last as the top bar. With two wanted, peaks 20, 80 and 150 of strength 0.5, 0.2
        // and 0.9 are cut to 20 and 150.
        std::sort(byStrength, byStrength + wanted);
        std::copy(byStrength, byStrength + wanted, peaks);
        found = wanted;
    }
    for (int32_t k = 0; k < found; ++k)
        positions[k] = float(peaks[k]) / float(N);
    *count = found;
}

namespace {

// Half the stroke width is taken off because a stroke outline's bounds follow its centre line:
// yMin 12 with width 8 gives 8. Other kinds of outline, or none, give 0.
float dfStrokeBaseline(DFContext* context, void* font, DFGetGlyph getGlyph, DFReleaseGlyph releaseGlyph, int32_t code)
{
    void* user = dfGetUserData(context);
    DFGlyphOutline* outline = getGlyph ? getGlyph(user, font, code) : nullptr;
    float base = 0;
    if (outline && outline->kind == kDFKindStroke)
        base = outline->yMin - outline->strokeWidth / 2;
    // Runs even when no outline was obtained, so the callback must accept a null one.
    if (releaseGlyph)
        releaseGlyph(user, font, code, outline);
    return base;
}

} // namespace

DFFontZones* dfCreateFontZones(DFContext* context, void* font, DFGetGlyph getGlyph, DFReleaseGlyph releaseGlyph)
{
    // The extra short-side row is the profile: 220 * 101 floats are the 220 x 100 grid plus 220
    // entries.
    const size_t workFloats = size_t(kDFZoneGridLong) * (kDFZoneGridShort + 1);
    auto* zones = static_cast<DFFontZones*>(Krgc::systemAlloc(sizeof(DFFontZones) + workFloats * sizeof(float)));
    // The work area follows the header in the same block, so one free releases both, and a copied
    // header would still point into the original block.
    zones->work = reinterpret_cast<float*>(zones + 1);
    zones->baseLatin = dfStrokeBaseline(context, font, getGlyph, releaseGlyph, 'Z');
    zones->baseArabic = dfStrokeBaseline(context, font, getGlyph, releaseGlyph, 0x637);
    zones->baseDevanagari = 0;
    zones->baseHebrew = dfStrokeBaseline(context, font, getGlyph, releaseGlyph, 0x5D1);
    zones->baseThai = dfStrokeBaseline(context, font, getGlyph, releaseGlyph, 0xE1A);
    void* user = dfGetUserData(context);

    // The references are copied when the array is built, so the baselines must be measured before
    // this point.
    struct Bar {
        int32_t code;
        int32_t wanted;
        float reference;
        float* out;
    } bars[] = {
        {'Z', 2, zones->baseLatin, &zones->heightUpper},
        {0x915, 1, zones->baseDevanagari, &zones->heightDevanagari},
        {0x5D3, 1, zones->baseHebrew, &zones->heightHebrew},
        {0xE1E, 1, zones->baseThai, &zones->heightThai},
        {'z', 2, zones->baseLatin, &zones->heightLower},
    };
    for (const Bar& bar : bars) {
        *bar.out = 0;
        DFGlyphOutline* outline = getGlyph ? getGlyph(user, font, bar.code) : nullptr;
        if (DFShape* shape = dfCreateShape(context, outline)) {
            float positions[2];
            int32_t count = bar.wanted;
            dfFindEdges(context, shape, 1, kDFZoneGridShort, kDFZoneGridLong, kDfEdgeThreshold, zones->work, &count,
                        positions);
            // Every wanted bar must be found, as the last entry is read next; a 'Z' showing one
            // bar leaves its height at 0.
            if (count == bar.wanted && shape->scale != 0) {
                // Undoes the mapping y * scale + offsetY and measures from the baseline. With
                // scale 0.001, offset 0.143, reference 0 and a bar at 0.85 this gives 707.
                float value =
                    (positions[bar.wanted - 1] - (shape->scale * bar.reference + shape->offsetY)) / shape->scale;
                // A bar below 70 percent of the glyph's height is not taken for its top. For a
                // glyph 714 high the limit is 499.8, so 707 is kept.
                if (value < 0.7f * (outline->yMax - outline->yMin))
                    value = 0;
                *bar.out = value;
            }
            dfDestroyShape(context, shape);
        }
        if (releaseGlyph)
            releaseGlyph(user, font, bar.code, outline);
    }
    struct Stem {
        int32_t code;
        float* out;
    } stems[] = {{'L', &zones->stemUpper}, {'l', &zones->stemLower}};
    // Only the strongest vertical edge is wanted here, and its x is measured from the outline's
    // origin, with no baseline involved.
    for (const Stem& stem : stems) {
        *stem.out = 0;
        DFGlyphOutline* outline = getGlyph ? getGlyph(user, font, stem.code) : nullptr;
        if (DFShape* shape = dfCreateShape(context, outline)) {
            float position;
            int32_t count = 1;
            dfFindEdges(context, shape, 0, kDFZoneGridLong, kDFZoneGridShort, kDfEdgeThreshold, zones->work, &count,
                        &position);
            if (count == 1 && shape->scale != 0)
                *stem.out = (position - shape->offsetX) / shape->scale;
            dfDestroyShape(context, shape);
        }
        if (releaseGlyph)
            releaseGlyph(user, font, stem.code, outline);
    }
    return zones;
}

void dfDestroyFontZones(DFContext*, DFFontZones* zones)
{
    Krgc::systemFreeIfSet(zones);
}

// The record is const, yet the grid and profile behind its work pointer are overwritten.
void dfComputeGlyphZones(DFContext* context, const DFFontZones* zones, DFGlyphOutline* outline)
{
    if (!outline)
        return;
    if (!zones) {
        outline->zoneFlags = 0;
        return;
    }
    const int32_t code = outline->charCode;
    const DFGlyphClass cls = dfClassifyGlyph(code);
    // The wide script ranges are used, not the letter test, so a Thai mark without stems is still
    // measured from the Thai baseline.
    float reference;
    if (code == 109)
        reference = zones->baseLatin;
    else if (dfIsArabic(code))
        reference = zones->baseArabic;
    else if (dfIsDevanagari(code))
        reference = zones->baseDevanagari;
    else if (dfIsHebrew(code))
        reference = zones->baseHebrew;
    else if (dfIsThai(code))
        reference = zones->baseThai;
    else
        reference = zones->baseLatin;

    DFShape* shape = dfCreateShape(context, outline);
    // The scale is a divisor in everything below, so a shape without one ends with its zones
    // switched off.
    if (!shape || shape->scale == 0) {
        dfDestroyShape(context, shape);
        outline->zoneFlags = 0;
        return;
    }
    // The font's stem stands in when the class asks for none or no edge is found.
    float pos = cls.capital ? zones->stemUpper : zones->stemLower;
    float gap = 0;
    if (cls.stems > 0) {
        // Sized for the largest stem count in the table, the 3 of 'm'; a class with more needs a
        // larger array.
        float positions[3];
        int32_t count = cls.stems;
        dfFindEdges(context, shape, 0, kDFZoneGridLong, kDFZoneGridShort, kDfEdgeThreshold, zones->work, &count,
                    positions);
        if (count >= 1) {
            pos = (positions[0] - shape->offsetX) / shape->scale;
            // Only the first two stems set the length. Asking for all three on 'm' keeps these two
            // neighbours, where a limit of two could pick the first and third by strength. Edges
            // at 0.30 and 0.55 with scale 0.001 give 250.
            if (count >= 2 && positions[1] - positions[0] >= kDfPeakSpacing)
                gap = (positions[1] - positions[0]) / shape->scale;
        }
    }
    float height;
    int32_t found = 0;
    // Holds the two bars that the table asks for at most.
    float positions[2];
    if (cls.bars > 0) {
        found = cls.bars;
        dfFindEdges(context, shape, 1, kDFZoneGridShort, kDFZoneGridLong, kDfEdgeThreshold, zones->work, &found,
                    positions);
    }
    if (found > 0) {
        // The topmost bar counts, and its distance from the baseline is made positive, so a bar
        // below the baseline also gives a length.
        const float edge = positions[found - 1] - (shape->scale * reference + shape->offsetY);
        height = std::fabs(edge) / shape->scale;
        // The test is made in unit-square terms, so it does not depend on the glyph's size. The
        // underscore (95) is exempt and keeps its small distance.
        if (height * shape->scale < kDfPeakSpacing && code != 95)
            height = 0;
    } else if (!cls.capital) {
        height = zones->heightLower;
    } else if (dfIsDevanagari(code)) {
        height = zones->heightDevanagari;
    } else if (dfIsHebrew(code)) {
        height = zones->heightHebrew;
    } else if (dfIsThai(code)) {
        height = zones->heightThai;
    } else {
        // Arabic ends here too: it has its own baseline but shares the Latin capital height.
        height = zones->heightUpper;
    }
    const float em = outline->emSize;
    // A zero em gives zeros instead of a division by zero.
    auto perEm = [&](float v) { return em != 0 ? v / em : 0.0f; };
    shape->zoneXPos = perEm(pos);
    shape->zoneYPos = perEm(reference);
    shape->zoneXLen = perEm(gap);
    shape->zoneYLen = perEm(height);
    // Both axes are marked even when the values are the font's fallbacks.
    shape->zoneFlags = kDFZoneX | kDFZoneY;
    // The shape is only a temporary carrier, so the zones must reach the outline before it is
    // destroyed.
    dfStoreGlyphZones(shape, outline);
    dfDestroyShape(context, shape);
}

} // namespace pellior
