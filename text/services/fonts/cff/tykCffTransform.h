#pragma once
// The transform side of a CFF glyph request: the FontMatrix concatenated with
// the user matrix, its split into a scaling part (in which hinting acts on y)
// and an axis or full outer transform, the sub-pixel quantization of the
// translation, and the stem-darkening amounts. All values are 16.16 unless
// named 2.30.

#include <cstdint>

#include "text/services/fonts/cff/tykCff.h"

namespace tyk {

constexpr std::int32_t tykFixed1 = 0x10000;

// A 64-bit sum or difference saturated to 32 bits.
inline std::int32_t tykCffSaturate(std::int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : std::int32_t(v);
}
// The value with its 16 fraction bits cleared, and rounded to a whole unit.
inline std::int32_t tykCffFloorFixed(std::int32_t v) { return std::int32_t(std::uint32_t(v) & 0xFFFF0000u); }
inline std::int32_t tykCffRoundFixed(std::int32_t v) { return tykCffFloorFixed(tykCffSaturate(std::int64_t(v) + 0x8000)); }
// The saturated sum, and the absolute value with INT32_MIN saturated.
inline std::int32_t tykCffSum(std::int32_t a, std::int32_t b) { return tykCffSaturate(std::int64_t(a) + b); }
inline std::int32_t tykCffMagnitude(std::int32_t v) { return v == INT32_MIN ? INT32_MAX : v < 0 ? -v : v; }

struct tykCffMatrix {
    std::int32_t a, b, c, d, tx, ty;  // 16.16
};

// The scaling part: x scale, a zero, the shear term, y scale, no translation.
struct tykCffInnerTransform {
    std::int32_t scaleX, zero, scaleC, scaleY;
};

// FontMatrix (2.30) x user matrix (16.16): the glyph's local 2x2, 16.16.
tykCffMatrix tykConcatFontMatrix(const tykCffFontMatrixValues& fm, const tykCffMatrix& m);

// Splits local (a, b, c, d) into inner and outer; outer's translation is 0.
void tykCffDecomposeTransform(const tykCffMatrix& local, tykCffInnerTransform* inner, tykCffMatrix* outer);

// The quantization steps (4.0, 2.0, 1.0 or 0 = off) of a request with user
// matrix m, size the largest of |a|, |b|, |c|, |d|, decided from the
// request's own hinting flag.
void tykCffQuantizationSteps(const tykCffMatrix& m, std::int32_t size, bool hinting, std::int32_t* stepX,
                             std::int32_t* stepY);

// Quantizes (tx, ty) in place to the steps; oversampling k scales x.
void tykCffQuantizeTranslation(std::int32_t* tx, std::int32_t* ty, std::int32_t stepX, std::int32_t stepY,
                               std::int32_t oversampling);

// The darkening amount in font units for one axis.
std::int32_t tykCffComputeDarkening(std::int32_t emRatio, std::int32_t ppem, std::int32_t stem, std::int32_t bolden,
                                    bool darkened);

} // namespace tyk
