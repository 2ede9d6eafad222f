// Bitmap fills (colour kind 1: a bitmap seen through an affine inverse
// matrix, repeating or clipped, smoothed or not) and projected bitmaps
// (kind 6: a bitmap seen through a 3 x 3 projective mapping): their kind
// records, the span operations RColor::setUp installs for them, and the
// per-bitmap-kind fetchers and direct copies the set-up chooses from tables.
//
// All sampling is 16.16 fixed point: a span's first pixel is mapped once
// through the inverse matrix; each further pixel adds the steps (a, b).
// Repeating fills are cut into segments that stay inside one bitmap period
// and clipped fills into border pixels (read with the clamped samplers) and
// one interior run, so that the fetchers never test or wrap positions.
#pragma once

#include <array>
#include <cstdint>

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/software/BitmapKinds.h"
#include "render/software/PerspectiveMapping.h"
#include "render/software/RBitmapStepper.h"
#include "render/software/RPixel.h"
#include "render/software/TargetFormats.h"

class RColor;
class SBitmapCore;
class SBitmapCoreRef;
class VideoDecompressor;
struct ColorTransformTable;
struct RRaster;

// Writes the samples at (u, v), (u + a, v + b), ... for count target pixels
// and leaves the position advanced by count steps.
using BitmapFetcher = void (*)(const RBitmapStepper* stepper, int32_t* u, int32_t* v, int32_t count, RPixel* out);
// The same stepping, writing count target pixels in the target's format.
using BitmapDirectCopy = void (*)(const RBitmapStepper* stepper, int32_t* u, int32_t* v, int32_t count,
                                  uint8_t* target);

// Fill type bits (the SWF bitmap fill style codes 0x40..0x43).
constexpr uint16_t kBitmapFillRepeating = 0x40;
constexpr uint16_t kBitmapFillClipped = 0x41;
constexpr uint16_t kBitmapFillClippedBit = 1u << 0;
constexpr uint16_t kBitmapFillNoSmoothingBit = 1u << 1;

// Sampling flag bits.
constexpr uint8_t kSamplingSmooth = 1u << 0;
constexpr uint8_t kSamplingSwf8 = 1u << 1;
constexpr uint8_t kSamplingBoxFilter = 1u << 2;

// The kind record of a bitmap fill.
struct BitmapFillRecord {
    uint16_t fillType;
    uint8_t sampling;
    // How many times the level in use was halved.
    uint8_t mipLevel;
    // The full-size bitmap.
    SBitmapCore* bitmap;
    // Bitmap space to device space.
    MATRIX matrix;
    // Device pixel to bitmap pixel (16.16), as the fill's creator stores it.
    MATRIX inverse;
    // The inverse matrix of the level in use: set-up halves a copy of the
    // creator's per mip level, so that setting up again after freeCache
    // starts from the creator's matrix.
    MATRIX levelInverse;
    SBitmapCoreRef* bitmapRef;
    ColorTransform transform;
    ColorTransformTable* table;
    BitmapFetcher fetcher;
    BitmapDirectCopy directCopy;
    RBitmapStepper stepper;
    VideoDecompressor** video;
    // 16.16, added at the start of a span with SWF 8 sampling.
    int32_t offsetU;
    int32_t offsetV;
    RRaster* raster;
};

// The kind record of a projected bitmap.
struct ProjectedBitmapRecord {
    uint16_t fillType;
    uint8_t sampling;
    SBitmapCore* bitmap;
    SBitmapCoreRef* bitmapRef;
    // The context's anti-aliasing factor when the record was made.
    uint8_t antialias;
    ColorTransform transform;
    ColorTransformTable* table;
    BitmapFetcher fetcher;
    BitmapDirectCopy directCopy;
    RBitmapStepper stepper;
    VideoDecompressor** video;
    RRaster* raster;
    PerspectiveMapping mapping;
};

// The fetcher and direct-copy tables by bitmap kind. Kinds 0..2 are
// expanded before drawing and never fetched: their fetchers do nothing and
// they have no direct copies (none: null), like the kinds a table does not
// serve.
using BitmapFetcherTable = std::array<BitmapFetcher, kBitmapKindCount>;
using BitmapCopyTable = std::array<BitmapDirectCopy, kBitmapKindCount>;
extern const BitmapFetcherTable kPointFetchers;
extern const BitmapFetcherTable kSmooth7OpaqueFetchers;
extern const BitmapFetcherTable kSmooth7AlphaFetchers;
extern const BitmapFetcherTable kBilinearFetchers;
extern const BitmapCopyTable kSmoothCopies32;
extern const BitmapCopyTable kPointCopies16;
extern const BitmapCopyTable kPointCopies32;

// The point-sampling direct copy for a target format and bitmap kind (none
// for targets other than 4, 7 and 8).
BitmapDirectCopy pointCopyFor(int32_t targetFormat, int32_t kind);

// The fetchers and direct copies.
void bitmapFetchPointPalette(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchPoint16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchPoint32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchSmooth7OpaquePalette(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchSmooth7Opaque16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchSmooth7Opaque32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchSmooth7AlphaPalette(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchSmooth7Alpha16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchSmooth7Alpha32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchBilinearPalette(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchBilinear16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchBilinear32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
// One box-filtered pixel per target pixel: the source pixels under the
// target pixel's footprint, weighted by how much of each it covers.
void bitmapFetchBoxFiltered(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void videoFrameFetch(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);

void bitmapCopy32To32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);
void bitmapCopyPalette32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);
void bitmapCopy16To32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);
void bitmapCopySmooth32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);
void bitmapCopy32To16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);
void bitmapCopyPalette16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);
void bitmapCopy16To16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);
void videoFrameFetch32(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);
void videoFrameFetch16(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);

// The two forms of the SWF 8 smoothing of 32-bit sources and of the 32-bit
// block copy: the scalar reference and the vector form, which gives the same
// pixels (SSE2, with AVX2 along source rows when avx2 is set; the fetcher
// and copy above pick the vector form with the vector unit, AVX2 where the
// processor has it). The vector fetch leaves the box filter of minified
// pixels to the fetcher, which chooses it before either form.
void bitmapFetchBilinear32Scalar(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out);
void bitmapFetchBilinear32Vector(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, RPixel* out,
                                 bool avx2);
void bitmapCopySmooth32Scalar(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target);
void bitmapCopySmooth32Vector(const RBitmapStepper* s, int32_t* u, int32_t* v, int32_t count, uint8_t* target,
                              bool avx2);
// count words of in, ORed with alpha, into out (SSE2, or AVX2 when avx2 is
// set).
void copyWordsOr32Vector(uint32_t* out, const uint32_t* in, int32_t count, uint32_t alpha, bool avx2);
void copyWordsOr32Avx2(uint32_t* out, const uint32_t* in, int32_t count, uint32_t alpha);
// The SWF 8 smoothing of count pixels along one row of a 32-bit source (b
// = 0) from u stepping a, between the rows top and bottom (vertical
// fraction fv), eight at a time with AVX2, into pixels or, without them,
// into words ORed with alpha. Answers how many were done: a multiple of 8,
// stopping before a group whose texels or right neighbours would leave the
// row.
int32_t smoothRowAvx2(const uint8_t* top, const uint8_t* bottom, int32_t width, int32_t u, int32_t a, int32_t fv,
                      int32_t count, RPixel* pixels, uint32_t* words, uint32_t alpha);

// Span operations of kind 1 (x ranges are pixels of the context's current
// row).
void bitmapFillFetchSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
void bitmapFillPaintSpan(RColor* colour, int32_t x1, int32_t x2, int32_t forceOpaque);
void bitmapFillCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
// bitmapFillCompositeSpan for an unscaled, point-sampled, untransformed
// fill of a 32-bit level: source pixels straight over the span.
void bitmapFillCompositeUnscaled(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
void bitmapFillEvaluatePixel(RColor* colour, int32_t x);

// Span operations of kind 6.
void projectedBitmapFetchSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
void projectedBitmapPaintSpan(RColor* colour, int32_t x1, int32_t x2, int32_t forceOpaque);
void projectedBitmapCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
void projectedBitmapEvaluatePixel(RColor* colour, int32_t x);

// The projective fetch: the mapping evaluated at a pixel, then stepped.
struct ProjectiveFetchState {
    float u;
    float v;
    float w;
    float stepU;
    float stepV;
    float stepW;
    uint32_t rangeU;
    uint32_t rangeV;
    uint32_t spare[2];
};
void projectiveFetchSetUp(const PerspectiveMapping* mapping, int32_t row, int32_t x, ProjectiveFetchState* state);
// width and height: the texture's, so that no read leaves it.
void projectiveFetch16(ProjectiveFetchState* state, const uint8_t* pixels, int32_t rowBytes, int32_t width,
                       int32_t height, int32_t count, RPixel* out, bool smooth, bool wrap);
void projectiveFetch32(ProjectiveFetchState* state, const uint8_t* pixels, int32_t rowBytes, int32_t width,
                       int32_t height, int32_t count, RPixel* out, bool smooth, bool wrap);
