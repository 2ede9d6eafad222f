// The render matrices: identity, affine conversion, the product with an
// affine (depth offset included), the affine inverse and the row scale.
#include "render/gpu/renderer/RenderMatrix.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Matrix = std::array<float, 16>;

// Checks the matrix functions on plain arrays of 16 floats, without a GL context. Elements are
// stored column by column, so the translation sits at indexes 12 and 13. This helper builds the
// inputs and results of the inverse test through matrix4FromAffine(), whose own placement the
// first test pins against literal numbers.
Matrix fromAffine(float a, float b, float c, float d, float tx, float ty) {
    Matrix m{};
    matrix4FromAffine(RenderAffine{a, b, c, d, tx, ty, 0}, m.data());
    return m;
}

void expectMatrix(const Matrix& expected, const Matrix& actual, const char* what) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(expected[i], actual[i]) << what << " index " << i;
    }
}

TEST(RenderMatrix, IdentityAndAffinePlaceTheirElements) {
    Matrix identity{};
    // Filled with a wrong value first, so an element that the function fails to write shows up.
    identity.fill(7);
    matrix4Identity(identity.data());
    expectMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, identity, "identity");
    expectMatrix({2, 3, 0, 0, 4, 5, 0, 0, 0, 0, 1, 0, 6, 7, 0, 1}, fromAffine(2, 3, 4, 5, 6, 7), "affine");
}

TEST(RenderMatrix, InversesOfAffines) {
    struct Case {
        const char* what;
        Matrix affine;
        Matrix inverse;
    };
    // In the general case the determinant is 2 * 1 - 1 * 1 = 1, and the translation becomes -(1 -
    // 2) = 1 and -(-1 + 4) = -3. A determinant of 0 has no inverse and gives the identity, with
    // the translation dropped as well.
    const Case cases[] = {
        {"scale and translation", fromAffine(2, 0, 0, 4, 10, 20), fromAffine(0.5f, 0, 0, 0.25f, -5, -5)},
        {"singular shear", fromAffine(1, 1, 1, 1, 3, 4), fromAffine(1, 0, 0, 1, 0, 0)},
        {"zero scale", fromAffine(0, 0, 0, 3, 3, 4), fromAffine(1, 0, 0, 1, 0, 0)},
        {"rotation by 90 degrees", fromAffine(0, 1, -1, 0, 5, 0), fromAffine(0, -1, 1, 0, 0, 5)},
        {"general", fromAffine(2, 1, 1, 1, 1, 2), fromAffine(1, -1, -1, 2, 1, -3)},
    };
    for (const Case& c : cases) {
        Matrix out{};
        out.fill(9);
        matrix4InvertAffine(c.affine.data(), out.data());
        expectMatrix(c.inverse, out, c.what);
        // In place gives the same.
        Matrix inPlace = c.affine;
        // Input and output are the same array here, so an element must not be overwritten while it
        // is still needed.
        matrix4InvertAffine(inPlace.data(), inPlace.data());
        expectMatrix(c.inverse, inPlace, c.what);
    }
}

TEST(RenderMatrix, ConcatMapsEveryColumnAndAddsTheDepth) {
    const Matrix m{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        const char* what;
        RenderAffine affine;
        Matrix expected;
    };
    // The affine acts on the result of m, so its translation is scaled by each column's w: 1 + 10
    // * 4 = 41 in the first column and 13 + 10 * 16 = 173 in the last. The depth is added as it
    // is, 15 + 0.5. With the shear, the first x is 2 * 1 + 3 * 2 = 8.
    const Case cases[] = {
        // Keeps the x, y and w rows of the 2D columns; row 2 becomes
        // (0, 0, 1, m[14]) and the depth column (0, 0, 1, 0).
        {"identity", RenderAffine{1, 0, 0, 1, 0, 0, 0}, {1, 2, 0, 4, 5, 6, 0, 8, 0, 0, 1, 0, 13, 14, 15, 16}},
        {"translation with depth", RenderAffine{1, 0, 0, 1, 10, 20, 0.5f},
         {41, 82, 0, 4, 85, 166, 0, 8, 0, 0, 1, 0, 173, 334, 15.5f, 16}},
        {"scale and shear", RenderAffine{2, 1, 3, 1, 0, 0, 0},
         {8, 3, 0, 4, 28, 11, 0, 8, 0, 0, 1, 0, 68, 27, 15, 16}},
    };
    for (const Case& c : cases) {
        Matrix out{};
        matrix4ConcatAffine(c.affine, m.data(), out.data());
        expectMatrix(c.expected, out, c.what);
    }
}

TEST(RenderMatrix, ScaleXYScalesTheXAndYRows) {
    const Matrix m{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Matrix out{};
    matrix4ScaleXY(m.data(), 2, -1, out.data());
    // Indexes 0, 4, 8 and 12 are doubled and 1, 5, 9 and 13 are negated, translation included; the
    // z and w rows stay.
    expectMatrix({2, -2, 3, 4, 10, -6, 7, 8, 18, -10, 11, 12, 26, -14, 15, 16}, out, "scale");
}

}  // namespace
