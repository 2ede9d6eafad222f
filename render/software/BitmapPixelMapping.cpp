/*
 * Computes the inverse of a bitmap's placement on the device, so that a painter can step from
 * device pixels to bitmap pixels. bitmapPixelMapping checks the content version, takes float
 * copies of both matrices and hands them to computePixelMapping, which inverts their product and
 * passes each result through toFixed. A failure at any of these steps ends as the fixed identity,
 * so a true return means that out has been filled.
 */
#include "render/software/BitmapPixelMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/foundation/geometry/IContentVersion.h"
#include "player/foundation/geometry/MatrixTransform.h"

namespace {

constexpr double kFixedOne = 65536.0;

// A 16.16 value of v, or false when it does not fit 32 bits (or is not a
// number): such a mapping is not computed.
bool toFixed(double v, int32_t* out)
{
    const double r = std::nearbyint(v);
    // The test is written as a negation so that NaN, for which both comparisons are false, is
    // refused as well. INT32_MIN itself is also refused.
    if (!(r > static_cast<double>(INT32_MIN) && r <= static_cast<double>(INT32_MAX)))
        return false;
    *out = static_cast<int32_t>(r);
    return true;
}

void setFixedIdentity(MATRIX* m)
{
    m->form = kMatrixFormFixed;
    m->_fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    m->tx = 0;
    m->ty = 0;
}

// computePixelMapping reads only the _fp coefficients, so both matrices must be in float form.
// Converting a copy leaves the caller's matrix as it was.
MATRIX floatCopy(const MATRIX& m)
{
    MATRIX copy = m;
    if (!matrixIsFloat(&copy))
        matrixToFloat(&copy);
    return copy;
}

// The inverse of the bitmap's mapping to device pixels (the bitmap matrix,
// then the placement, scaled by d) in 16.16: reciprocal scales when both
// matrices are axis-aligned, the general inverse otherwise; false when the
// mapping is singular or a value does not fit.
bool computePixelMapping(const MATRIX& p, const MATRIX& b, float d, MATRIX* out)
{
    MATRIX m{};
    m.form = kMatrixFormFixed;
    const bool axisAligned = p._fp.b == 0 && p._fp.c == 0 && b._fp.b == 0 && b._fp.c == 0;
    if (axisAligned) {
        const float sx = p._fp.a * b._fp.a;
        const float sy = p._fp.d * b._fp.d;
        // Only an exact zero is caught here. A scale so small that its reciprocal reaches 32768
        // passes, and toFixed then refuses it.
        if (sx == 0 || sy == 0)
            return false;
        const float a = 1.0f / (sx * d);
        const float dd = 1.0f / (sy * d);
        // The forward offset in device pixels, multiplied by the inverse scale and negated. With
        // p.a 2, b.a 1, p.tx 10, b.tx 0 and d 0.5, a is 1 and tx is -5 pixels, stored as -327680.
        const double tx = -(static_cast<double>(a) * (p.tx + static_cast<double>(b.tx) * p._fp.a) * d * kFixedOne);
        const double ty = -(static_cast<double>(dd) * (p.ty + static_cast<double>(b.ty) * p._fp.d) * d * kFixedOne);
        if (!toFixed(a * kFixedOne, &m._fixed.a) || !toFixed(dd * kFixedOne, &m._fixed.d) || !toFixed(tx, &m.tx) ||
            !toFixed(ty, &m.ty))
            return false;
        *out = m;
        return true;
    }
    // The bitmap matrix applies first, then the placement: x' = a x + c y + tx and y' = b x + d y
    // + ty. The products are taken in double before the inversion.
    const double ma = (double{b._fp.a} * p._fp.a + double{b._fp.b} * p._fp.c) * d;
    const double mb = (double{b._fp.a} * p._fp.b + double{b._fp.b} * p._fp.d) * d;
    const double mc = (double{b._fp.c} * p._fp.a + double{b._fp.d} * p._fp.c) * d;
    const double md = (double{b._fp.c} * p._fp.b + double{b._fp.d} * p._fp.d) * d;
    const double det = ma * md - mb * mc;
    if (det == 0 || !std::isfinite(det))
        return false;
    const double ia = md / det;
    const double ib = -mb / det;
    const double ic = -mc / det;
    const double id = ma / det;
    const double tx = (static_cast<double>(b.tx) * p._fp.a + static_cast<double>(b.ty) * p._fp.c + p.tx) * d;
    const double ty = (static_cast<double>(b.tx) * p._fp.b + static_cast<double>(b.ty) * p._fp.d + p.ty) * d;
    // The inverse translation is the forward one sent through the inverse coefficients and
    // negated. out is written only after all six values fit.
    if (!toFixed(ia * kFixedOne, &m._fixed.a) || !toFixed(ib * kFixedOne, &m._fixed.b) ||
        !toFixed(ic * kFixedOne, &m._fixed.c) || !toFixed(id * kFixedOne, &m._fixed.d) ||
        !toFixed(-(ia * tx + ic * ty) * kFixedOne, &m.tx) || !toFixed(-(id * ty + ib * tx) * kFixedOne, &m.ty))
        return false;
    *out = m;
    return true;
}

}  // namespace

bool bitmapPixelMapping(const MATRIX& placement, const MATRIX& bitmap, int32_t pixelScale, MATRIX* out,
                        const IContentVersion* player)
{
    if (!player || !player->isVersion8OrLater())
        return false;
    const MATRIX p = floatCopy(placement);
    const MATRIX b = floatCopy(bitmap);
    // A pixel scale of 0 or less counts as 1, which keeps the division defined.
    const float d = 1.0f / static_cast<float>(std::max<int32_t>(pixelScale, 1));
    if (!computePixelMapping(p, b, d, out))
        setFixedIdentity(out);
    return true;
}
