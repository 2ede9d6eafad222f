/*
 * Prepares the hinting state for one glyph request. tykCffScalerSetup selects the glyph's font
 * dictionary, rebuilds the split into inner and outer transform only when its inputs differ from
 * the cached ones, and writes the outer part back into the caller's matrix. Changed inputs also
 * lead to new darkening amounts, expected orientation and blue zones; the darkening comes first
 * because the zones use it.
 */
#include "text/services/fonts/cff/tykCffSetup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "text/services/fonts/tykFont.h"
#include "text/services/tykFixed.h"

namespace tyk {

namespace {


void computeDarkening(tykCffHinting* h, tykCffFont* cff, const tykFont* font, tykStatus* status)
{
    const tykCffFontMatrixValues fm = tykCffFontMatrix(cff);
    std::int32_t upem = tykFontUnitsPerEm(status, font);
    if (upem == 0)
        upem = 1000;
    // These bring font units to a 1000-unit em: a font matrix scale of 0.001 gives 1.0, and 1/2048
    // gives about 0.488.
    const std::int32_t emRatioX = tykFixedMul30(fm.a, 1000 * tykFixed1);
    const std::int32_t emRatioY = tykFixedMul30(fm.d, 1000 * tykFixed1);
    const std::int32_t ppem = std::max(h->size, 4 * tykFixed1);
    const bool darkened = h->stemDarkening != 0;

    h->stdVW = tykCffStdVW(cff);
    // A missing stem width becomes 75 thousandths of the em in font units: at a ratio of 0.488
    // that is about 154.
    if (h->stdVW < 1)
        h->stdVW = tykFixedDiv16(75 * tykFixed1, emRatioX);
    std::int32_t boldX = tykCffSaturate(std::int64_t(tykFontBoldAdvance(font)) * tykFixed1);
    if (boldX < 1) {
        h->darkenX = tykCffComputeDarkening(emRatioX, ppem, h->stdVW, 0, darkened);
    } else {
        // Synthetic bold adds at least one pixel: with a 1000-unit em at 20 pixels, a boldX of 30
        // is raised to 50 units. Stem darkening is switched off for x here, so the two do not add
        // up.
        boldX = std::max(boldX, tykFixedDiv16(tykCffSaturate(std::int64_t(upem) * tykFixed1), ppem));
        h->darkenX = tykCffComputeDarkening(emRatioX, ppem, h->stdVW, boldX, false);
    }
    h->stdHW = tykFixedDiv16((tykCffHighContrast(cff) ? 75 : 110) * tykFixed1, emRatioY);
    const std::int32_t boldY = tykCffSaturate(std::int64_t(tykFontBoldStroke(font)) * tykFixed1);
    h->darkenY = tykCffComputeDarkening(emRatioY, ppem, h->stdHW, boldY, darkened);
    h->darken = h->darkenX != 0 || h->darkenY != 0;
}

} // namespace

void tykCffHintingInit(tykCffHinting* hinting)
{
    std::memset(hinting, 0, sizeof *hinting);
    // With the rest zeroed, cachedOversampling is 0, which matches neither the 1 nor the 3 the
    // scaler passes, so the first valid glyph fills the cache.
    hinting->orientation = 1;
}

void tykCffScalerSetup(tykCffHinting* h, tykCffFont* cff, const tykFont* font, tykStatus* status,
                       std::uint32_t glyph, tykCffMatrix* matrix, std::int32_t oversampling, std::uint32_t flags)
{
    *status = 0;
    if (glyph >= tykCffGlyphCount(cff)) {
        tykSetStatus(status, 0x12f2e03);
        return;
    }
    bool changed = tykCffSelectFontDict(cff, glyph);
    if (*status != 0)
        return;

    // The quantization steps follow this request's hinting flag, so the
    // cached transform is refreshed when the flag changes: otherwise a
    // request would draw differently depending on the one before it.
    const std::int32_t hintingFlag = (flags & tykCffRequestHinting) != 0;
    const tykCffFontMatrixValues fm = tykCffFontMatrix(cff);
    // This refers to the caller's matrix, which is overwritten further down, so the comparison and
    // the cache update must come before that.
    const tykCffMatrix& m = *matrix;
    const tykCffMatrix& c = h->cachedMatrix;
    const tykCffFontMatrixValues& cf = h->cachedFontMatrix;
    if (m.a != c.a || m.b != c.b || m.c != c.c || m.d != c.d || fm.a != cf.a || fm.b != cf.b || fm.c != cf.c ||
        fm.d != cf.d || oversampling != h->cachedOversampling || hintingFlag != h->cachedHinting) {
        h->cachedMatrix = {m.a, m.b, m.c, m.d, 0, 0};
        h->cachedFontMatrix = fm;
        h->cachedOversampling = oversampling;
        h->cachedHinting = hintingFlag;
        tykCffMatrix local = tykConcatFontMatrix(fm, m);
        if (oversampling > 1) {
            // Only a and c feed device x, so oversampling widens the glyph and leaves its height
            // alone.
            local.a = tykCffSaturate(std::int64_t(local.a) * oversampling);
            local.c = tykCffSaturate(std::int64_t(local.c) * oversampling);
        }
        h->size = std::max({tykCffMagnitude(m.a), tykCffMagnitude(m.b), tykCffMagnitude(m.c), tykCffMagnitude(m.d)});
        tykCffQuantizationSteps(m, h->size, hintingFlag != 0, &h->stepX, &h->stepY);
        tykCffDecomposeTransform(local, &h->inner, &h->outer);
        changed = true;
    }

    matrix->a = h->outer.a;
    matrix->b = h->outer.b;
    matrix->c = h->outer.c;
    matrix->d = h->outer.d;
    tykCffQuantizeTranslation(&matrix->tx, &matrix->ty, h->stepX, h->stepY, oversampling);

    h->hinting = hintingFlag;
    const std::int32_t darkening = (flags & tykCffRequestStemDarkening) != 0;
    if (darkening != h->stemDarkening) {
        h->stemDarkening = darkening;
        changed = true;
    }

    if (changed) {
        computeDarkening(h, cff, font, status);
        // A mirrored transform such as a = 1, d = -1 has a negative determinant and flips the
        // winding that runPasses expects. The products of two 32-bit values need 64 bits.
        std::int64_t determinant = std::int64_t(h->outer.d) * h->outer.a - std::int64_t(h->outer.c) * h->outer.b;
        h->orientation = determinant < 0 ? -1 : 1;
        h->reverseWinding = 0;
        std::int32_t ascender = 0, descender = 0, lineGap = 0;
        tykFontLineMetrics(font, &ascender, &descender, &lineGap);
        std::int32_t upem = tykFontUnitsPerEm(status, font);
        tykBluesInit(&h->blues, &cff->priv,
                     {h->inner.scaleY, h->darkenY, h->stemDarkening != 0, upem == 0 ? 1000 : upem, ascender, descender});
    }

    // The threshold below which a monochrome pixel stays off: from the
    // stems' device widths, recomputed for every request.
    const std::int32_t sx = tykFixedMul30(fm.a, h->size);
    const std::int32_t sy = tykFixedMul30(fm.d, h->size);
    const std::int32_t wx = tykFixedMul16(tykCffSaturate(std::int64_t(h->darkenX) + h->stdVW), sx);
    const std::int32_t wy = tykFixedMul16(tykCffSaturate(std::int64_t(h->darkenY) + h->stdHW), sy);
    // Half the vertical stem's width or the full horizontal stem's, whichever is less, scaled to
    // 255 and rounded: 0.5 and 0.4 pixels give 0.25, then 63.75, then 64. Stems one pixel wide in
    // both directions already reach the cap of 128.
    const std::int32_t t = tykCffSaturate(std::int64_t(tykFixedMul16(255 * tykFixed1, std::min(wx / 2, wy))) + 0x8000) >> 16;
    h->monochromeThreshold = t > 127 ? 128 : t < 0 ? 0 : t;
}

} // namespace tyk
