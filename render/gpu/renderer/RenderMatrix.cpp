/*
 * Builds, combines, inverts and scales 4 x 4 matrices that carry 2D affine transforms. They are
 * stored by columns, so x' = m[0] * x + m[4] * y + m[12]. Results go to arrays the caller
 * supplies.
 */
#include "render/gpu/renderer/RenderMatrix.h"

void matrix4Identity(float out[16]) {
    for (int i = 0; i < 16; ++i) {
        out[i] = 0.0f;
    }
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

void matrix4FromAffine(const RenderAffine& affine, float out[16]) {
    matrix4Identity(out);
    out[0] = affine.a;
    out[1] = affine.b;
    out[4] = affine.c;
    out[5] = affine.d;
    out[12] = affine.tx;
    out[13] = affine.ty;
}

// The result applies m first, then the affine: a shift of 10 in m under a scale of 2 becomes 20 +
// tx.
void matrix4ConcatAffine(const RenderAffine& affine, const float m[16], float out[16]) {
    // Read every input first: out may be m.
    float result[16];
    for (int j = 0; j < 4; ++j) {
        const float x = m[4 * j];
        const float y = m[4 * j + 1];
        const float w = m[4 * j + 3];
        result[4 * j] = affine.a * x + affine.c * y + affine.tx * w;
        result[4 * j + 1] = affine.b * x + affine.d * y + affine.ty * w;
        result[4 * j + 2] = 0.0f;
        result[4 * j + 3] = w;
    }
    // The depth column carries no 2D content: (0, 0, 1, 0).
    result[8] = result[9] = result[11] = 0.0f;
    result[10] = 1.0f;
    // Replaces the 0 the loop stored here, so depth offsets add up.
    result[14] = affine.tz + m[14];
    for (int i = 0; i < 16; ++i) {
        out[i] = result[i];
    }
}

// A matrix without an inverse yields identity, with no sign of failure. Inputs are read before out
// is written, so both may be the same array.
void matrix4InvertAffine(const float m[16], float out[16]) {
    const float a = m[0], b = m[1], c = m[4], d = m[5], tx = m[12], ty = m[13];
    matrix4Identity(out);
    if (b != 0.0f || c != 0.0f) {
        const float det = d * a - b * c;
        if (det == 0.0f) {
            return;
        }
        const float k = 1.0f / det;
        out[0] = d * k;
        out[1] = -b * k;
        out[4] = -c * k;
        out[5] = a * k;
        // Uses the inverse entries just stored, so it must follow them.
        out[12] = -(out[0] * tx + out[4] * ty);
        out[13] = -(out[1] * tx + out[5] * ty);
        return;
    }
    if (a == 0.0f || d == 0.0f) {
        return;
    }
    out[0] = 1.0f / a;
    out[5] = 1.0f / d;
    out[12] = -tx / a;
    out[13] = -ty / d;
}

// Scales after m, so the translation shrinks or grows too.
void matrix4ScaleXY(const float m[16], float sx, float sy, float out[16]) {
    for (int j = 0; j < 4; ++j) {
        out[4 * j] = sx * m[4 * j];
        out[4 * j + 1] = sy * m[4 * j + 1];
        out[4 * j + 2] = m[4 * j + 2];
        out[4 * j + 3] = m[4 * j + 3];
    }
}
