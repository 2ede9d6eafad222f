// The 4 x 4 matrices the renderer hands its programs: column-major floats,
// element (row r, column c) at index 4c + r, built from and combined with
// the display list's 2D affine transforms. The affine x' = a x + c y + tx,
// y' = b x + d y + ty occupies indices 0 (a), 1 (b), 4 (c), 5 (d), 12 (tx)
// and 13 (ty), with 1 at indices 10 and 15.
#pragma once

// A 2D affine transform in floats, with the depth offset the product adds.
struct RenderAffine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    float tz = 0;
};

void matrix4Identity(float out[16]);
void matrix4FromAffine(const RenderAffine& affine, float out[16]);
// The affine (with its depth offset) applied to the x, y and translation
// columns of m; the depth column becomes (0, 0, 1, 0) and the depth of the
// translation column tz + m[14].
void matrix4ConcatAffine(const RenderAffine& affine, const float m[16], float out[16]);
// The inverse of the affine held in m; the identity when it has none.
void matrix4InvertAffine(const float m[16], float out[16]);
// m with its x row scaled by sx and its y row by sy.
void matrix4ScaleXY(const float m[16], float sx, float sy, float out[16]);
