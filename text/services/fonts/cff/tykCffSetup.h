#pragma once
// Per-request set-up of a CFF glyph: font-dict selection, the transform split
// and translation quantization, the darkening amounts, the blue zones and the
// monochrome threshold. The hinting fields are one record that the glyph
// scaler embeds.

#include <cstdint>

#include "text/services/fonts/cff/tykBlues.h"
#include "text/services/fonts/cff/tykCff.h"
#include "text/services/fonts/cff/tykCffTransform.h"

namespace tyk {

struct tykFont;

enum : std::uint32_t {
    tykCffRequestHinting = 1,       // fit horizontal stems to the pixel grid
    tykCffRequestStemDarkening = 2, // embolden thin stems at small sizes
};

struct tykCffHinting {
    tykCffMatrix cachedMatrix;  // a to d; translation kept 0
    tykCffFontMatrixValues cachedFontMatrix;
    std::int32_t cachedOversampling;  // 0 until the first request
    std::int32_t cachedHinting;       // the hinting flag the steps were decided from
    tykCffInnerTransform inner;
    tykCffMatrix outer;
    std::int32_t size;  // largest of |a|, |b|, |c|, |d| of the user matrix
    std::int32_t stepX, stepY;
    std::int32_t stdVW, stdHW;  // in use, font units
    std::int32_t darkenX, darkenY;
    std::int32_t darken;
    std::int32_t hinting;
    std::int32_t stemDarkening;
    std::int32_t reverseWinding;
    std::int32_t orientation;  // +1, or -1 for a mirroring transform
    std::int32_t monochromeThreshold;
    tykBlues blues;
};

void tykCffHintingInit(tykCffHinting* hinting);

// Prepares glyph of cff (whose sfnt font is font) for a request with matrix
// (16.16; its 2x2 becomes the outer transform and its translation is
// quantized), oversampling 1 or 3, and request flags. The status word is
// cleared first; a glyph beyond the glyph count is error 0x12f2e03.
void tykCffScalerSetup(tykCffHinting* hinting, tykCffFont* cff, const tykFont* font, tykStatus* status,
                       std::uint32_t glyph, tykCffMatrix* matrix, std::int32_t oversampling, std::uint32_t flags);

} // namespace tyk
