// Float matrices of the render interface (a, b, c, d, tx, ty: a point maps
// to (a x + c y + tx, b x + d y + ty)) and their conversions from the
// player's MATRIX.
#pragma once

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/numeric/SaturatingConversion.h"

struct GPUFloatMatrix {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

inline void floatMatrixIdentity(GPUFloatMatrix* out)
{
    *out = GPUFloatMatrix{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

// The float form's coefficients are copied; the fixed form's are scaled by
// 2^-16. The translation becomes float in both forms.
inline void floatMatrixFromMATRIX(const MATRIX& m, GPUFloatMatrix* out)
{
    if (m.form == kMatrixFormFloat) {
        out->a = m._fp.a;
        out->b = m._fp.b;
        out->c = m._fp.c;
        out->d = m._fp.d;
    } else {
        constexpr float kFixedUnit = 1.0f / 65536.0f;
        out->a = static_cast<float>(m._fixed.a) * kFixedUnit;
        out->b = static_cast<float>(m._fixed.b) * kFixedUnit;
        out->c = static_cast<float>(m._fixed.c) * kFixedUnit;
        out->d = static_cast<float>(m._fixed.d) * kFixedUnit;
    }
    out->tx = static_cast<float>(m.tx);
    out->ty = static_cast<float>(m.ty);
}

// The inverse; a matrix without one gives the identity. out may be m.
inline void floatMatrixInvert(const GPUFloatMatrix& m, GPUFloatMatrix* out)
{
    const GPUFloatMatrix s = m;
    if (s.b != 0.0f || s.c != 0.0f) {
        const float det = s.a * s.d - s.b * s.c;
        if (det == 0.0f) {
            floatMatrixIdentity(out);
            return;
        }
        const float r = 1.0f / det;
        out->a = s.d * r;
        out->b = -s.b * r;
        out->c = -s.c * r;
        out->d = s.a * r;
        out->tx = -(s.d * s.tx - s.c * s.ty) * r;
        out->ty = -(-s.b * s.tx + s.a * s.ty) * r;
        return;
    }
    if (s.a == 0.0f || s.d == 0.0f) {
        floatMatrixIdentity(out);
        return;
    }
    out->a = 1.0f / s.a;
    out->b = 0.0f;
    out->c = 0.0f;
    out->d = 1.0f / s.d;
    out->tx = -s.tx / s.a;
    out->ty = -s.ty / s.d;
}

// A fixed-form copy of any MATRIX: a fixed source is copied, a float one's
// coefficients are scaled by 65536 and truncated toward zero (held at the
// 32-bit limits).
inline void fixedMatrixFromMATRIX(const MATRIX& m, MATRIX* out)
{
    if (m.form == kMatrixFormFixed) {
        out->_fixed = m._fixed;
    } else {
        out->_fixed.a = saturatingTruncateToInt32(matrixGetA(&m) * 65536.0);
        out->_fixed.b = saturatingTruncateToInt32(matrixGetB(&m) * 65536.0);
        out->_fixed.c = saturatingTruncateToInt32(matrixGetC(&m) * 65536.0);
        out->_fixed.d = saturatingTruncateToInt32(matrixGetD(&m) * 65536.0);
    }
    out->tx = m.tx;
    out->ty = m.ty;
    out->form = kMatrixFormFixed;
}
