// Single-precision 4x4 matrices and 4-vectors of the 3D geometry.
//
// Matrices are column-major: element (row r, column c) is m[c * 4 + r]. A
// point (x, y, z) maps to x' = m[0] x + m[4] y + m[8] z + m[12] and so on,
// each sum evaluated left to right in single precision; (m[12], m[13],
// m[14]) is the translation. "Append" applies a matrix after another
// (m becomes p.m), "prepend" before it (m becomes m.p). Operations that
// build a matrix take a replace flag: set, the built matrix replaces m;
// clear, it is appended to m.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"

struct Matrix3DData {
    float m[16];
};

struct Vector4Data {
    float x;
    float y;
    float z;
    float w;

    friend constexpr bool operator==(const Vector4Data&, const Vector4Data&) = default;
};

constexpr int kMatrix3DElements = 16;

constexpr int matrix3DIndex(int row, int column) {
    return column * 4 + row;
}

// The 2D matrix lifted to 4x4 with zScale on the diagonal (fixed
// coefficients scaled by 2^-16); an unknown form word leaves m unchanged.
void matrix3DFrom2D(Matrix3DData* m, const MATRIX* matrix, float zScale = 1.0f);

void matrix3DSetDiagonal(Matrix3DData* m, float v);
void matrix3DTranspose(Matrix3DData* m);
void matrix3DCopy(Matrix3DData* dst, const Matrix3DData* src);
void vector4Copy(Vector4Data* dst, const Vector4Data* src);

// out = (x', y', z', w') of the point p = (x, y, z) with w = 1.
void matrix3DTransformPoint(const Matrix3DData* m, float out[4], const float p[3]);
// As above, then x' and y' divided by w' when w' is not 0.
void matrix3DProjectPoint(const Matrix3DData* m, float out[4], const float p[3]);
// count points of three floats read stride bytes apart; out gets four
// floats per point, packed.
void matrix3DTransformPoints(const Matrix3DData* m, const void* in, int32_t stride, int32_t count, float* out);
// count vectors of four floats; w' is the full product, or 0 when out and
// in are the same array.
void matrix3DTransformVectors(const Matrix3DData* m, float* out, const float* in, int32_t count);

// m becomes m.p: p is applied first, then m.
void matrix3DPrepend(Matrix3DData* m, const Matrix3DData* p);
// m becomes p.m: m is applied first, then p.
void matrix3DAppend(Matrix3DData* m, const Matrix3DData* p);

void matrix3DSetValues(Matrix3DData* m, const float values[16], bool replace);
void matrix3DTranslation(Matrix3DData* m, float x, float y, float z, bool replace);
void matrix3DScale(Matrix3DData* m, float x, float y, float z, bool replace);

// The projection with e = cot(fov / 2) (fov in radians) and aspect a / b;
// returns a x e.
float matrix3DPerspective(Matrix3DData* m, float a, float b, double fov, bool replace);

// The outer product of the x, y, z of u and v, with 1 in the corner.
void matrix3DOuterProduct(Matrix3DData* out, const Vector4Data* u, const Vector4Data* v);

// Scales x, y, z and w by 1 / |(x, y, z)| unless that length is 0.
void vector3Normalize(Vector4Data* v);
