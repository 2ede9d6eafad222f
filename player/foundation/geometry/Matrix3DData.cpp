/*
 * Builds, combines and applies single-precision 4x4 matrices held in the caller's structs.
 * Builders such as the translation and the perspective fill a local matrix and pass it to
 * setOrAppend, which overwrites m or multiplies through matrix3DAppend. Products are formed in a
 * separate value before the destination is assigned, so an operand may be the destination itself.
 * Transforms go through rowTimes, which fixes the order of the additions and with it the rounding.
 */
#include "player/foundation/geometry/Matrix3DData.h"

#include <cmath>
#include <cstring>

namespace {

Matrix3DData product(const Matrix3DData& a, const Matrix3DData& b) {
    Matrix3DData out;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            out.m[matrix3DIndex(row, column)] =
                a.m[matrix3DIndex(row, 0)] * b.m[matrix3DIndex(0, column)] +
                a.m[matrix3DIndex(row, 1)] * b.m[matrix3DIndex(1, column)] +
                a.m[matrix3DIndex(row, 2)] * b.m[matrix3DIndex(2, column)] +
                a.m[matrix3DIndex(row, 3)] * b.m[matrix3DIndex(3, column)];
        }
    }
    return out;
}

// With replace set, m is not read and may be uninitialised; otherwise it must already hold a
// matrix.
void setOrAppend(Matrix3DData* m, const Matrix3DData& built, bool replace) {
    if (replace) {
        *m = built;
    } else {
        matrix3DAppend(m, &built);
    }
}

// One row of the product with (x, y, z, w), summed left to right.
float rowTimes(const Matrix3DData* m, int row, float x, float y, float z, float w) {
    return m->m[row] * x + m->m[4 + row] * y + m->m[8 + row] * z + m->m[12 + row] * w;
}

}  // namespace

void matrix3DFrom2D(Matrix3DData* m, const MATRIX* matrix, float zScale) {
    float a;
    float b;
    float c;
    float d;
    if (matrix->form == kMatrixFormFixed) {
        // The factor is a power of two, so the multiplication is exact and only the int-to-float
        // casts can round, beyond 24 significant bits. A stored 98304 gives 1.5.
        constexpr float kFixedToFloat = 1.0f / 65536.0f;
        a = static_cast<float>(matrix->_fixed.a) * kFixedToFloat;
        b = static_cast<float>(matrix->_fixed.b) * kFixedToFloat;
        c = static_cast<float>(matrix->_fixed.c) * kFixedToFloat;
        d = static_cast<float>(matrix->_fixed.d) * kFixedToFloat;
    } else if (matrix->form == kMatrixFormFloat) {
        a = matrix->_fp.a;
        b = matrix->_fp.b;
        c = matrix->_fp.c;
        d = matrix->_fp.d;
    } else {
        return;
    }
    *m = {{a, b, 0.0f, 0.0f, c, d, 0.0f, 0.0f, 0.0f, 0.0f, zScale, 0.0f, static_cast<float>(matrix->tx),
           static_cast<float>(matrix->ty), 0.0f, 1.0f}};
}

void matrix3DSetDiagonal(Matrix3DData* m, float v) {
    *m = {};
    for (int i = 0; i < 4; ++i) {
        m->m[matrix3DIndex(i, i)] = v;
    }
}

void matrix3DTranspose(Matrix3DData* m) {
    for (int row = 0; row < 4; ++row) {
        // Starting past the diagonal swaps each pair once; a full scan would swap it twice and
        // undo the work.
        for (int column = row + 1; column < 4; ++column) {
            float& upper = m->m[matrix3DIndex(row, column)];
            float& lower = m->m[matrix3DIndex(column, row)];
            const float kept = upper;
            upper = lower;
            lower = kept;
        }
    }
}

void matrix3DCopy(Matrix3DData* dst, const Matrix3DData* src) {
    *dst = *src;
}

void vector4Copy(Vector4Data* dst, const Vector4Data* src) {
    *dst = *src;
}

void matrix3DTransformPoint(const Matrix3DData* m, float out[4], const float p[3]) {
    // The point is read before the first write, so out and p may overlap; otherwise row 1 would
    // see x' in place of x.
    const float x = p[0];
    const float y = p[1];
    const float z = p[2];
    for (int row = 0; row < 4; ++row) {
        out[row] = rowTimes(m, row, x, y, z, 1.0f);
    }
}

void matrix3DProjectPoint(const Matrix3DData* m, float out[4], const float p[3]) {
    matrix3DTransformPoint(m, out, p);
    // z' and w' stay undivided: (10, 20, 5, 2) becomes (5, 10, 5, 2).
    if (out[3] != 0.0f) {
        const float inverse = 1.0f / out[3];
        out[0] *= inverse;
        out[1] *= inverse;
    }
}

void matrix3DTransformPoints(const Matrix3DData* m, const void* in, int32_t stride, int32_t count, float* out) {
    const unsigned char* bytes = static_cast<const unsigned char*>(in);
    for (int32_t i = 0; i < count; ++i) {
        float p[3];
        // Copying bytes puts no alignment demand on the input, and the 64-bit offset keeps i times
        // stride from overflowing.
        std::memcpy(p, bytes + static_cast<int64_t>(i) * stride, sizeof(p));
        matrix3DTransformPoint(m, out + 4 * static_cast<int64_t>(i), p);
    }
}

void matrix3DTransformVectors(const Matrix3DData* m, float* out, const float* in, int32_t count) {
    const bool inPlace = out == in;
    for (int32_t i = 0; i < count; ++i) {
        const float* v = in + 4 * static_cast<int64_t>(i);
        float result[4];
        for (int row = 0; row < 4; ++row) {
            result[row] = rowTimes(m, row, v[0], v[1], v[2], v[3]);
        }
        // Only equal start pointers count as in place. The buffered result matters here, since
        // every row needs all four old values.
        if (inPlace) {
            result[3] = 0.0f;
        }
        std::memcpy(out + 4 * static_cast<int64_t>(i), result, sizeof(result));
    }
}

void matrix3DPrepend(Matrix3DData* m, const Matrix3DData* p) {
    *m = product(*m, *p);
}

void matrix3DAppend(Matrix3DData* m, const Matrix3DData* p) {
    *m = product(*p, *m);
}

void matrix3DSetValues(Matrix3DData* m, const float values[16], bool replace) {
    Matrix3DData built;
    std::memcpy(built.m, values, sizeof(built.m));
    setOrAppend(m, built, replace);
}

void matrix3DTranslation(Matrix3DData* m, float x, float y, float z, bool replace) {
    Matrix3DData built;
    matrix3DSetDiagonal(&built, 1.0f);
    built.m[12] = x;
    built.m[13] = y;
    built.m[14] = z;
    setOrAppend(m, built, replace);
}

void matrix3DScale(Matrix3DData* m, float x, float y, float z, bool replace) {
    Matrix3DData built = {};
    built.m[0] = x;
    built.m[5] = y;
    built.m[10] = z;
    built.m[15] = 1.0f;
    setOrAppend(m, built, replace);
}

float matrix3DPerspective(Matrix3DData* m, float a, float b, double fov, bool replace) {
    // The matrix maps (x, y, z, 1) to (e x, e (a / b) y, z, z): w' is the depth, so a later
    // division by w' shrinks distant points. With fov = pi / 2, a = 200 and b = 100, e is about 1,
    // the y factor about 2 and the return value about 200. A fov of 0 divides by zero.
    const float e = static_cast<float>(std::cos(fov / 2) / std::sin(fov / 2));
    const Matrix3DData built = {{e, 0, 0, 0, 0, e * (a / b), 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}};
    setOrAppend(m, built, replace);
    return a * e;
}

// Element (row, column) is u[row] times v[column], so the result maps a vector to u scaled by its
// dot product with v.
void matrix3DOuterProduct(Matrix3DData* out, const Vector4Data* u, const Vector4Data* v) {
    *out = {{u->x * v->x, v->x * u->y, v->x * u->z, 0.0f, u->x * v->y, u->y * v->y, u->z * v->y, 0.0f,
             u->x * v->z, u->y * v->z, u->z * v->z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}

void vector3Normalize(Vector4Data* v) {
    // w is scaled but does not count toward the length: (3, 4, 0, 10) becomes about (0.6, 0.8, 0,
    // 2). Components so small that their squares underflow to 0 leave v unchanged.
    const float squared = v->x * v->x + v->y * v->y + v->z * v->z;
    if (squared == 0.0f) {
        return;
    }
    const float inverse = 1.0f / static_cast<float>(std::sqrt(static_cast<double>(squared)));
    v->x *= inverse;
    v->y *= inverse;
    v->z *= inverse;
    v->w *= inverse;
}
