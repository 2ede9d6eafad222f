// 3D maths: 4x4 basics, products and builders, determinant and inversion,
// rotations and quaternions, decomposition (with the sign of the z scale),
// interpolation, pointAt and projection.
#include "player/foundation/geometry/Matrix3DData.h"
#include "player/foundation/geometry/Matrix3DDecompose.h"
#include "player/foundation/geometry/Matrix3DInvert.h"
#include "player/foundation/geometry/Matrix3DRotation.h"
#include "player/foundation/geometry/Projection3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Double precision only; where it is passed on as long double, its rounding stays far below the
// tolerances used.
constexpr double kPi = 3.14159265358979323846;

// Callers need the zeros off the diagonal as much as the ones on it;
// DiagonalTransposeAndOuterProduct checks that matrix3DSetDiagonal writes both.
Matrix3DData identity() {
    Matrix3DData m;
    matrix3DSetDiagonal(&m, 1.0f);
    return m;
}

// Lets the tests write matrices as on paper while matrix3DIndex picks the storage place. Storage
// runs column by column, so a first row of {1, 0, 0, 5} puts its 5, the x translation, into m[12].
Matrix3DData fromRows(const float rows[4][4]) {
    Matrix3DData m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m.m[matrix3DIndex(r, c)] = rows[r][c];
        }
    }
    return m;
}

// Stricter than comparing floats: 0.0 and -0.0 count as different. Meant for results that must be
// exact or a matrix that must stay untouched; use expectNear where rounding is allowed.
bool sameBits(const Matrix3DData& a, const Matrix3DData& b) {
    return std::memcmp(&a, &b, sizeof(Matrix3DData)) == 0;
}

// A tolerance of 0 demands equal values but still lets -0.0 pass for 0.0, which sameBits would
// not.
void expectNear(const Matrix3DData& got, const Matrix3DData& expected, float tolerance, const char* what) {
    for (int i = 0; i < kMatrix3DElements; ++i) {
        EXPECT_NEAR(got.m[i], expected.m[i], tolerance) << what << " element " << i;
    }
}

// A rotation built independently, in long double: about the unit axis
// (x, y, z) by angle, right-handed (Rodrigues' formula).
Matrix3DData rotationAbout(long double x, long double y, long double z, long double angle) {
    const long double c = cosl(angle);
    const long double s = sinl(angle);
    const long double g = 1 - c;
    // The axis must have length 1, or the diagonal comes out wrong. For a quarter turn about z, c
    // is 0 and s and g are 1, so the rows become {0, -1, 0}, {1, 0, 0}, {0, 0, 1}: x is carried
    // onto y. Narrowing to float happens only here, after the long double arithmetic.
    const float rows[4][4] = {
        {static_cast<float>(c + x * x * g), static_cast<float>(x * y * g - z * s), static_cast<float>(x * z * g + y * s), 0},
        {static_cast<float>(y * x * g + z * s), static_cast<float>(c + y * y * g), static_cast<float>(y * z * g - x * s), 0},
        {static_cast<float>(z * x * g - y * s), static_cast<float>(z * y * g + x * s), static_cast<float>(c + z * z * g), 0},
        {0, 0, 0, 1},
    };
    return fromRows(rows);
}

// Exact determinant over the 24 permutations (small integer entries).
long long permutationDeterminant(const Matrix3DData& m) {
    // Has to start in ascending order: next_permutation returns false once it wraps round to the
    // sorted order, so a later start would skip permutations.
    int perm[4] = {0, 1, 2, 3};
    long long total = 0;
    do {
        int inversions = 0;
        for (int i = 0; i < 4; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                // Counts pairs that stand out of order; an odd count makes the term negative. {1,
                // 0, 2, 3} has one such pair, hence the -1 for a single row swap.
                inversions += perm[i] > perm[j];
            }
        }
        long long term = 1;
        for (int r = 0; r < 4; ++r) {
            // Takes one entry from each row and column. The cast cuts off fractions, so the result
            // is exact only for matrices with whole-number entries.
            term *= static_cast<long long>(m.m[matrix3DIndex(r, perm[r])]);
        }
        total += inversions % 2 ? -term : term;
    } while (std::next_permutation(perm, perm + 4));
    return total;
}

TEST(Matrix3D, FromTwoDimensions) {
    MATRIX fixed;
    // 16.16 fixed point: 0x10000 is 1, 0x8000 is 0.5, -0x20000 is -2 and 0x18000 is 1.5. The first
    // pair fills the first column and the second pair the second; tx and ty are taken over
    // unscaled.
    fixed._fixed = {0x10000, 0x8000, -0x20000, 0x18000};
    fixed.tx = 100;
    fixed.ty = -40;
    fixed.form = kMatrixFormFixed;
    Matrix3DData m;
    matrix3DFrom2D(&m, &fixed, 3.0f);
    const Matrix3DData expected = {{1, 0.5f, 0, 0, -2, 1.5f, 0, 0, 0, 0, 3, 0, 100, -40, 0, 1}};
    EXPECT_TRUE(sameBits(m, expected));
    // Without the third argument the z scale is 1, replacing the 3 left by the call above.
    matrix3DFrom2D(&m, &fixed);
    EXPECT_EQ(m.m[10], 1.0f);

    MATRIX fp;
    fp._fp = {0.25f, -1.0f, 2.0f, 0.125f};
    fp.tx = 7;
    fp.ty = 8;
    fp.form = kMatrixFormFloat;
    matrix3DFrom2D(&m, &fp, 1.0f);
    const Matrix3DData expectedFloat = {{0.25f, -1, 0, 0, 2, 0.125f, 0, 0, 0, 0, 1, 0, 7, 8, 0, 1}};
    EXPECT_TRUE(sameBits(m, expectedFloat));

    MATRIX unknown = fp;
    // A form that is neither fixed nor float must leave the target alone, including the z scale of
    // 5 passed with it.
    unknown.form = 2;
    const Matrix3DData before = m;
    matrix3DFrom2D(&m, &unknown, 5.0f);
    EXPECT_TRUE(sameBits(m, before));
}

TEST(Matrix3D, DiagonalTransposeAndOuterProduct) {
    Matrix3DData m;
    matrix3DSetDiagonal(&m, 2.0f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(m.m[matrix3DIndex(r, c)], r == c ? 2.0f : 0.0f);
        }
    }
    Matrix3DData t;
    for (int i = 0; i < kMatrix3DElements; ++i) {
        // Each element holds its own index, so after the transpose the value found at (r, c) tells
        // exactly where it came from.
        t.m[i] = static_cast<float>(i);
    }
    matrix3DTranspose(&t);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.m[matrix3DIndex(r, c)], static_cast<float>(matrix3DIndex(c, r)));
        }
    }
    // The w of 9 must not reach the result: entry (r, c) is u[r] x v[c] for x, y and z only, such
    // as 2 x 5 = 10 in the middle, and the fourth row and column stay those of the identity.
    const Vector4Data u{1, 2, 3, 9};
    const Vector4Data v{4, 5, 6, 9};
    Matrix3DData outer;
    matrix3DOuterProduct(&outer, &u, &v);
    const float rows[4][4] = {{4, 5, 6, 0}, {8, 10, 12, 0}, {12, 15, 18, 0}, {0, 0, 0, 1}};
    EXPECT_TRUE(sameBits(outer, fromRows(rows)));
}

TEST(Matrix3D, TransformAndProjectPoints) {
    // Rows: x' = 2x + 1, y' = 3y - 2, z' = z, w' = z (a simple perspective).
    const float rows[4][4] = {{2, 0, 0, 1}, {0, 3, 0, -2}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    const Matrix3DData m = fromRows(rows);
    const float p[3] = {1, 2, 4};
    float out[4];
    // The point counts as having w = 1, so the fourth column is added: x' = 2 x 1 + 1 = 3, y' = 3
    // x 2 - 2 = 4, and z' and w' are both 4.
    matrix3DTransformPoint(&m, out, p);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[2], 4.0f);
    EXPECT_EQ(out[3], 4.0f);
    // Only x and y are divided by w' = 4, giving 3 / 4 = 0.75 and 4 / 4 = 1.
    matrix3DProjectPoint(&m, out, p);
    EXPECT_EQ(out[0], 0.75f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 4.0f);  // z and w are left
    EXPECT_EQ(out[3], 4.0f);
    // w' = 0: nothing is divided.
    const float flat[3] = {1, 2, 0};
    matrix3DProjectPoint(&m, out, flat);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[3], 0.0f);
}

TEST(Matrix3D, TransformPointArraysAndVectors) {
    Matrix3DData m = identity();
    // The translation replaces and the scale is applied after it, so the offsets are doubled as
    // well: 2(x + 10), 2(y + 20), 2(z + 30). The first point (1, 2, 3) becomes (22, 44, 66).
    matrix3DTranslation(&m, 10, 20, 30, true);
    matrix3DScale(&m, 2, 2, 2, false);  // then doubled: x' = 2x + 20
    // Points five floats apart (x, y, z and two unrelated floats).
    const float in[10] = {1, 2, 3, -1, -1, 4, 5, 6, -1, -1};
    float out[8];
    // The input stride is in bytes, here 20, and the two extra floats are skipped. The output is
    // packed as four floats per point with w written, so it needs 4 x count floats.
    matrix3DTransformPoints(&m, in, 5 * sizeof(float), 2, out);
    const float expected[8] = {22, 44, 66, 1, 28, 50, 72, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
    // Vectors carry their w into the product; in place, w becomes 0.
    const float vectors[8] = {1, 2, 3, 0, 1, 2, 3, 1};
    float product[8];
    matrix3DTransformVectors(&m, product, vectors, 2);
    // A w of 0 leaves out the translation, giving (2, 4, 6), while a w of 1 takes it in, giving
    // (22, 44, 66).
    const float expectedVectors[8] = {2, 4, 6, 0, 22, 44, 66, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(product[i], expectedVectors[i]) << i;
    }
    float inPlace[8];
    std::memcpy(inPlace, vectors, sizeof(inPlace));
    // Source and target are the same array. The second vector still arrives at (22, 44, 66), so
    // its w of 1 has to be used before it is overwritten with 0.
    matrix3DTransformVectors(&m, inPlace, inPlace, 2);
    const float expectedInPlace[8] = {2, 4, 6, 0, 22, 44, 66, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(inPlace[i], expectedInPlace[i]) << i;
    }
}

TEST(Matrix3D, AppendAndPrependOrder) {
    Matrix3DData translate;
    Matrix3DData scale;
    matrix3DTranslation(&translate, 5, 0, 0, true);
    matrix3DScale(&scale, 3, 1, 1, true);
    const float p[3] = {1, 0, 0};
    float out[4];

    Matrix3DData translateThenScale = translate;
    // Append applies the new matrix after what is already there, prepend applies it before. Both
    // halves start from a copy of translate, so only the order differs.
    matrix3DAppend(&translateThenScale, &scale);
    matrix3DTransformPoint(&translateThenScale, out, p);
    EXPECT_EQ(out[0], 18.0f);  // (1 + 5) x 3

    Matrix3DData scaleThenTranslate = translate;
    matrix3DPrepend(&scaleThenTranslate, &scale);
    matrix3DTransformPoint(&scaleThenTranslate, out, p);
    EXPECT_EQ(out[0], 8.0f);  // 1 x 3 + 5

    // The builders without replace append: same as matrix3DAppend.
    Matrix3DData built = translate;
    // Holds the same elements as scale, so each call below can be compared bit for bit with a
    // matrix built by another route.
    const float values[16] = {3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    matrix3DSetValues(&built, values, false);
    EXPECT_TRUE(sameBits(built, translateThenScale));
    // With replace, what the append above left in built must vanish completely.
    matrix3DSetValues(&built, values, true);
    EXPECT_TRUE(sameBits(built, scale));
}

TEST(Matrix3D, Perspective) {
    Matrix3DData m = identity();
    const double fov = kPi / 2;  // e = cot(45 degrees) = 1
    const float focal = matrix3DPerspective(&m, 400.0f, 300.0f, fov, true);
    // Computed as cos / sin rather than written as 1, because the doubles may not give exactly 1
    // and the checks below allow no tolerance.
    const float e = static_cast<float>(std::cos(fov / 2) / std::sin(fov / 2));
    EXPECT_EQ(focal, 400.0f * e);
    // y is scaled by e x width / height, here 4 / 3, to make up for the aspect ratio. The 1 in
    // m[11] and the 0 in m[15] make w' equal to z, so a later divide by w' shrinks distant points.
    const Matrix3DData expected = {{e, 0, 0, 0, 0, e * (400.0f / 300.0f), 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}};
    EXPECT_TRUE(sameBits(m, expected));
}

TEST(Matrix3D, Determinant) {
    struct Case {
        float rows[4][4];
    };
    // The diagonal case gives 2 x 3 x 4 x 5 = 120. The anti-diagonal one has six inversions, an
    // even number, so it gives +2 x 3 x 5 x 7 = 210.
    const Case cases[] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}},
        {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},   // one swap: -1
        {{{0, 0, 0, 2}, {0, 0, 3, 0}, {0, 5, 0, 0}, {7, 0, 0, 0}}},   // anti-diagonal
        {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}},  // singular
        {{{3, -1, 2, 0}, {1, 4, -2, 5}, {0, 2, 1, -3}, {2, 0, -1, 1}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Matrix3DData m = fromRows(cases[i].rows);
        EXPECT_EQ(matrix3DDeterminant(&m), static_cast<float>(permutationDeterminant(m))) << i;
    }
    // Small integer matrices, with zeros, are exact in single precision.
    uint32_t seed = 5;
    for (int i = 0; i < 300; ++i) {
        Matrix3DData m;
        for (float& v : m.m) {
            // The fixed seed repeats the same matrices on every run; unsigned arithmetic wraps on
            // overflow, which is well defined.
            seed = seed * 1664525u + 1013904223u;
            // Gives whole numbers from -5 to 5. The remainder is cast to int before the
            // subtraction, since 0 - 5 in unsigned arithmetic would be a huge number.
            v = static_cast<float>(static_cast<int>((seed >> 10) % 11) - 5);
        }
        // At most 24 terms of 625 each, so the sum stays within 15000 and float holds it exactly;
        // that is why equality can be asked for.
        EXPECT_EQ(matrix3DDeterminant(&m), static_cast<float>(permutationDeterminant(m))) << i;
    }
}

TEST(Matrix3D, InvertExactCases) {
    struct Case {
        float rows[4][4];
        float inverse[4][4];
    };
    // The diagonal entries are powers of two, so their reciprocals are exact in float and the
    // results can be compared with no tolerance.
    const Case cases[] = {
        {{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 1}},
         {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {0, 0, 0, 1}}},
        // A permutation inverts by row swaps into its transpose.
        {{{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}},
         {{0, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}}},
        // A translation.
        {{{1, 0, 0, 5}, {0, 1, 0, -6}, {0, 0, 1, 7}, {0, 0, 0, 1}},
         {{1, 0, 0, -5}, {0, 1, 0, 6}, {0, 0, 1, -7}, {0, 0, 0, 1}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Matrix3DData m = fromRows(cases[i].rows);
        EXPECT_TRUE(matrix3DInvert(&m)) << i;
        expectNear(m, fromRows(cases[i].inverse), 0.0f, "inverse");
    }
}

TEST(Matrix3D, InvertFailsOnSingularMatricesWithoutChangingThem) {
    const float zeroRow[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {1, 0, 0, 1}};
    const float twoEqualRows[4][4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float zeroColumn[4][4] = {{1, 0, 3, 4}, {2, 0, 1, 1}, {5, 0, 7, 8}, {1, 0, 0, 1}};
    // Each array decays to a pointer to its first row, the form fromRows takes, so the three
    // matrices can share one loop.
    for (const auto* rows : {zeroRow, twoEqualRows, zeroColumn}) {
        Matrix3DData m = fromRows(rows);
        const Matrix3DData before = m;
        EXPECT_FALSE(matrix3DInvert(&m));
        // The failure must leave no half-reduced rows behind: callers keep their matrix when the
        // call returns false.
        EXPECT_TRUE(sameBits(m, before));
    }
}

TEST(Matrix3D, InverseTimesMatrixIsTheIdentity) {
    uint32_t seed = 11;
    int inverted = 0;
    for (int i = 0; i < 200; ++i) {
        Matrix3DData m;
        for (float& v : m.m) {
            seed = seed * 1664525u + 1013904223u;
            // Entries run from -10 to 10 in steps of 0.01.
            v = static_cast<float>(static_cast<int>((seed >> 8) % 2001) - 1000) / 100.0f;
        }
        const long double det = matrix3DDeterminant(&m);
        if (fabsl(det) < 10.0L) {
            continue;  // badly conditioned
        }
        Matrix3DData inverse = m;
        ASSERT_TRUE(matrix3DInvert(&inverse));
        Matrix3DData product = m;
        // Prepending multiplies on the right, so this is m times inverse, with the inverse applied
        // to a point first.
        matrix3DPrepend(&product, &inverse);
        expectNear(product, identity(), 2e-4f, "m x inverse");
        ++inverted;
    }
    // Keeps the determinant filter honest: if it skipped nearly every matrix, the loop would pass
    // without testing anything.
    EXPECT_GT(inverted, 150);
}

TEST(Matrix3D, PrincipalAndAxisAngleRotationsAgree) {
    const struct {
        int axis;
        float x, y, z;
    } axes[] = {{kMatrix3DAxisX, 1, 0, 0}, {kMatrix3DAxisY, 0, 1, 0}, {kMatrix3DAxisZ, 0, 0, 1}};
    // Both builders are checked against the separate long double reference and not just against
    // each other, so an error they share, such as a reversed turn, would still show.
    for (const auto& a : axes) {
        for (double angle : {0.3, -1.2, kPi / 2, 2.5}) {
            Matrix3DData principal = identity();
            matrix3DPrincipalRotation(&principal, a.axis, angle, true);
            Matrix3DData axisAngle = identity();
            matrix3DAxisAngleRotation(&axisAngle, angle, a.x, a.y, a.z, true);
            expectNear(principal, rotationAbout(a.x, a.y, a.z, angle), 1e-6f, "principal");
            expectNear(axisAngle, rotationAbout(a.x, a.y, a.z, angle), 1e-6f, "axis-angle");
        }
    }
    // A quarter turn about x carries y onto z.
    Matrix3DData quarter = identity();
    matrix3DPrincipalRotation(&quarter, kMatrix3DAxisX, kPi / 2, true);
    const float y[3] = {0, 1, 0};
    float out[4];
    matrix3DTransformPoint(&quarter, out, y);
    // The cosine of the double nearest to pi / 2 is tiny but not 0, hence a tolerance here; the
    // sine rounds to exactly 1, so z can be compared exactly.
    EXPECT_NEAR(out[1], 0.0f, 1e-7f);
    EXPECT_EQ(out[2], 1.0f);
    // Axis code 3 is no axis: nothing changes, with or without replace.
    Matrix3DData m = quarter;
    // m holds the quarter turn and not the identity, so a replace that reset the matrix before
    // looking at the axis code would be noticed.
    matrix3DPrincipalRotation(&m, 3, 1.0, true);
    matrix3DPrincipalRotation(&m, 3, 1.0, false);
    matrix3DPrependPrincipalRotation(&m, -1, 1.0);
    EXPECT_TRUE(sameBits(m, quarter));
    // A general axis.
    const float n = static_cast<float>(1.0 / std::sqrt(3.0));
    matrix3DAxisAngleRotation(&m, 1.0, n, n, n, true);
    expectNear(m, rotationAbout(n, n, n, 1.0L), 1e-6f, "diagonal axis");
}

TEST(Matrix3D, PrependPrincipalRotationAppliesItFirst) {
    Matrix3DData m = identity();
    matrix3DTranslation(&m, 10, 0, 0, true);
    // The point (1, 0, 0) turns onto (0, 1, 0) and then moves to (10, 1, 0). Appending the
    // rotation instead would move first and end near (0, 11, 0).
    matrix3DPrependPrincipalRotation(&m, kMatrix3DAxisZ, kPi / 2);
    const float x[3] = {1, 0, 0};
    float out[4];
    matrix3DTransformPoint(&m, out, x);
    EXPECT_NEAR(out[0], 10.0f, 1e-6f);  // rotated onto y, then moved
    EXPECT_NEAR(out[1], 1.0f, 1e-6f);
}

// Keeps the axis in x, y, z and the scalar part in w, both from half the angle: a half turn about
// z is (0, 0, 1, 0). The axis must have length 1 for the result to be a unit quaternion.
Vector4Data quaternionFor(long double x, long double y, long double z, long double angle) {
    const long double s = sinl(angle / 2);
    return {static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s),
            static_cast<float>(cosl(angle / 2))};
}

TEST(Quaternion, MatrixConversionsBothWays) {
    const struct {
        long double x, y, z, angle;
    } rotations[] = {
        {0, 0, 1, 0.7L}, {1, 0, 0, -2.0L}, {0, 1, 0, 3.0L},
        // Near a half turn the trace is negative: each largest diagonal.
        {1, 0, 0, 3.1L}, {0, 1, 0, 3.1L}, {0, 0, 1, 3.1L},
        {0.6L, 0.8L, 0, 1.3L}, {0, 0.6L, -0.8L, 2.9L},
    };
    for (const auto& r : rotations) {
        const Vector4Data q = quaternionFor(r.x, r.y, r.z, r.angle);
        Matrix3DData m = identity();
        matrix3DFromQuaternion(&m, &q, true);
        // The matrix is checked on its own before it is converted back, since two matching sign
        // errors would cancel in the round trip.
        expectNear(m, rotationAbout(r.x, r.y, r.z, r.angle), 2e-6f, "from quaternion");

        Vector4Data back;
        matrix3DToQuaternion(&back, &m, true);
        // q and -q are the same rotation.
        const float sign = (back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, 2e-6f);
        EXPECT_NEAR(back.y * sign, q.y, 2e-6f);
        EXPECT_NEAR(back.z * sign, q.z, 2e-6f);
        EXPECT_NEAR(back.w * sign, q.w, 2e-6f);
    }
    // Without normalisation the scale of the matrix shows in the length.
    Matrix3DData scaled;
    matrix3DSetDiagonal(&scaled, 4.0f);
    // Sets the corner back to 1 after the diagonal fill, so the diagonal sums to 4 + 4 + 4 + 1 =
    // 13. The raw w is half the root of that, about 1.8, where a pure rotation's quaternion would
    // have length 1.
    scaled.m[15] = 1.0f;
    Vector4Data raw;
    matrix3DToQuaternion(&raw, &scaled, false);
    EXPECT_EQ(raw, (Vector4Data{0, 0, 0, std::sqrt(13.0f) * 0.5f}));
    matrix3DToQuaternion(&raw, &scaled, true);
    EXPECT_EQ(raw.w, 1.0f);
}

TEST(Quaternion, AxisAngle) {
    Vector4Data axis;
    double angle;
    const Vector4Data q = quaternionFor(0, 0.6L, 0.8L, 1.5L);
    quaternionToAxisAngle(&q, &axis, &angle);
    EXPECT_NEAR(angle, 1.5, 1e-6);
    EXPECT_NEAR(axis.x, 0.0f, 1e-6f);
    EXPECT_NEAR(axis.y, 0.6f, 1e-6f);
    EXPECT_NEAR(axis.z, 0.8f, 1e-6f);
    EXPECT_EQ(axis.w, 1.0f);
    const Vector4Data none{0, 0, 0, 1};
    // Without a rotation the sine of the half angle is 0 and there is no axis to divide out. The
    // angle is then 0 and x, y and z stay 0, so a caller cannot take the axis for a unit
    // direction.
    quaternionToAxisAngle(&none, &axis, &angle);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(axis, (Vector4Data{0, 0, 0, 1}));
}

TEST(Quaternion, Slerp) {
    const Vector4Data start{0, 0, 0, 1};
    const Vector4Data quarter = quaternionFor(0, 0, 1, kPi / 2);
    struct Case {
        float t;
        long double angle;  // about z
    };
    // The turn grows evenly with t: a quarter of the way through a 90 degree turn is 22.5 degrees,
    // or pi / 8.
    const Case cases[] = {{0.0f, 0}, {0.5f, kPi / 4}, {0.25f, kPi / 8}, {1.0f, kPi / 2}};
    for (const Case& c : cases) {
        Vector4Data out;
        quaternionSlerp(&out, &start, &quarter, c.t);
        const Vector4Data expected = quaternionFor(0, 0, 1, c.angle);
        EXPECT_NEAR(out.x, expected.x, 1e-6f);
        EXPECT_NEAR(out.y, expected.y, 1e-6f);
        EXPECT_NEAR(out.z, expected.z, 1e-6f) << c.t;
        EXPECT_NEAR(out.w, expected.w, 1e-6f) << c.t;
    }
    // q and -q are one rotation: the short way from q to -q stays at q.
    const Vector4Data q{0.5f, -0.5f, 0.5f, 0.5f};
    const Vector4Data negated{-0.5f, 0.5f, -0.5f, -0.5f};
    for (float t : {0.0f, 0.1f, 0.3f, 0.5f, 0.77f, 1.0f}) {
        Vector4Data out;
        // Blending these two component by component would cancel to zero length at t = 0.5, so the
        // sign of one end has to be flipped first. The result must then stay at q for each t.
        quaternionSlerp(&out, &q, &negated, t);
        EXPECT_NEAR(out.x, q.x, 1e-7f) << t;
        EXPECT_NEAR(out.y, q.y, 1e-7f) << t;
        EXPECT_NEAR(out.z, q.z, 1e-7f) << t;
        EXPECT_NEAR(out.w, q.w, 1e-7f) << t;
    }
    // Close quaternions blend linearly, without renormalising.
    const Vector4Data near = quaternionFor(0, 0, 1, 0.1L);
    Vector4Data out;
    quaternionSlerp(&out, &start, &near, 0.5f);
    // The ends are 0.1 radians apart, so their dot product is cos(0.05), about 0.99875. The linear
    // blend gives w of about 0.99938 where a spherical one would give about 0.99969. Exact
    // equality holds only while both sides use the same weights and rounding.
    EXPECT_EQ(out.w, start.w * 0.5f + near.w * 0.5f);
    EXPECT_EQ(out.z, start.z * 0.5f + near.z * 0.5f);
}

TEST(Matrix3D, EulerAngles) {
    const struct {
        // Each y lies between -pi / 2 and pi / 2. Beyond that a different set of three angles
        // describes the same rotation, and the input would not come back.
        double x, y, z;
    } cases[] = {{0.1, 0.2, 0.3}, {-1.0, 0.5, 2.0}, {3.0, -1.2, -2.5}, {0, 0, 0}};
    for (const auto& c : cases) {
        // x applied first, then y, then z.
        Matrix3DData r = identity();
        matrix3DPrincipalRotation(&r, kMatrix3DAxisX, c.x, false);
        matrix3DPrincipalRotation(&r, kMatrix3DAxisY, c.y, false);
        matrix3DPrincipalRotation(&r, kMatrix3DAxisZ, c.z, false);
        float angles[3];
        matrix3DToEuler(angles, &r);
        EXPECT_NEAR(angles[0], c.x, 2e-6);
        EXPECT_NEAR(angles[1], c.y, 2e-6);
        EXPECT_NEAR(angles[2], c.z, 2e-6);
    }
    // An entry past 1 makes y not a number: x comes from m[4], m[5] and z is 0.
    Matrix3DData broken = identity();
    broken.m[2] = 1.5f;
    broken.m[4] = 1.0f;
    // With m[4] and m[5] both 1 the fallback angle for x is that of a diagonal, pi / 4, which
    // tells it apart from a plain 0.
    broken.m[5] = 1.0f;
    float angles[3];
    matrix3DToEuler(angles, &broken);
    EXPECT_TRUE(std::isnan(angles[1]));
    EXPECT_FLOAT_EQ(angles[0], static_cast<float>(kPi / 4));
    EXPECT_EQ(angles[2], 0.0f);
}

TEST(Matrix3DDecompose, ExactCases) {
    struct Case {
        float diagonal[3];
        float scale[3];
    };
    // Column lengths are never negative, so mirroring shows only in the determinant's sign and
    // goes to z by rule. 1.0004 and 0.9995 are less than 0.001 from 1 and snap to it; 1.002 is
    // kept.
    const Case cases[] = {
        {{1, 1, 1}, {1, 1, 1}},
        // The negative handedness moves into the z scale; R stays the identity.
        {{2, 3, -4}, {2, 3, -4}},
        {{-2, 3, 4}, {2, 3, -4}},
        // Within 0.001 of 1 a scale is taken as exactly 1.
        {{1.0004f, 0.9995f, 1.002f}, {1, 1, 1.002f}},
    };
    for (const Case& c : cases) {
        Matrix3DData m = identity();
        m.m[0] = c.diagonal[0];
        m.m[5] = c.diagonal[1];
        m.m[10] = c.diagonal[2];
        m.m[12] = 7;
        m.m[13] = -8;
        m.m[14] = 9;
        Vector4Data t;
        Matrix3DData r;
        float s[3];
        ASSERT_TRUE(matrix3DDecompose(&m, &t, &r, s));
        EXPECT_EQ(t, (Vector4Data{7, -8, 9, 0}));
        EXPECT_EQ(s[0], c.scale[0]);
        EXPECT_EQ(s[1], c.scale[1]);
        EXPECT_EQ(s[2], c.scale[2]);
        // A mirrored x axis shows in R as a half turn about z.
        Matrix3DData expectedR = identity();
        // For (-2, 3, 4) the scale comes back as (2, 3, -4), so the rotation must be diag(-1, 1,
        // -1): -1 x 2 = -2 and -1 x -4 = 4 give the input back.
        if (c.diagonal[0] < 0) {
            expectedR.m[0] = -1;
            expectedR.m[10] = -1;
        }
        expectNear(r, expectedR, 0.0f, "rotation");
    }
    Matrix3DData flat = identity();
    // A z column of length 0 has no direction to recover, so the call reports failure. The outputs
    // are not looked at after that.
    flat.m[10] = 0;
    Vector4Data t;
    Matrix3DData r;
    float s[3];
    EXPECT_FALSE(matrix3DDecompose(&flat, &t, &r, s));
}

TEST(Matrix3DDecompose, RecoversRotationScaleAndTranslation) {
    const struct {
        float sx, sy, sz;
        long double ax, ay, az, angle;
    } cases[] = {
        {2, 3, 4, 0, 0, 1, 0.5L}, {0.5f, 0.5f, 2, 1, 0, 0, -1.1L}, {1, 2, -3, 0.6L, 0, 0.8L, 2.0L},
    };
    for (const auto& c : cases) {
        Matrix3DData m = rotationAbout(c.ax, c.ay, c.az, c.angle);
        // Scaling the columns of the rotation applies the scale first, the order the decomposition
        // assumes. The one negative factor among the cases sits in z, because a mirrored x or y
        // would be reported as a negative z scale with another rotation.
        matrix3DScaleColumns(&m, c.sx, c.sy, c.sz, false);
        m.m[12] = 1;
        m.m[13] = 2;
        m.m[14] = 3;
        Vector4Data t;
        Matrix3DData r;
        float s[3];
        ASSERT_TRUE(matrix3DDecompose(&m, &t, &r, s));
        EXPECT_NEAR(s[0], c.sx, 1e-5f);
        EXPECT_NEAR(s[1], c.sy, 1e-5f);
        EXPECT_NEAR(s[2], c.sz, 1e-5f);
        expectNear(r, rotationAbout(c.ax, c.ay, c.az, c.angle), 2e-6f, "rotation");

        float angles[4];
        // Returns the rotation as angles about x, y and z, in radians, with a fourth element of 0.
        // They are checked by rebuilding the matrix in x, y, z order, which still holds if another
        // set of angles describes the same rotation.
        ASSERT_TRUE(matrix3DRotationAngles(&m, &t, angles, s));
        Matrix3DData rebuilt = identity();
        matrix3DPrincipalRotation(&rebuilt, kMatrix3DAxisX, angles[0], false);
        matrix3DPrincipalRotation(&rebuilt, kMatrix3DAxisY, angles[1], false);
        matrix3DPrincipalRotation(&rebuilt, kMatrix3DAxisZ, angles[2], false);
        expectNear(rebuilt, r, 2e-6f, "Euler rebuild");
        EXPECT_EQ(angles[3], 0.0f);
    }
}

TEST(Matrix3DDecompose, ShearsRebuildTheMatrix) {
    // m = T . shearZ . shearXY . R . S for matrices with shear.
    uint32_t seed = 17;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // Values run from -4 to 4 in steps of 0.004.
        return static_cast<float>(static_cast<int>((seed >> 8) % 2001) - 1000) / 250.0f;
    };
    int rebuilt = 0;
    for (int i = 0; i < 100; ++i) {
        Matrix3DData m = identity();
        for (int e = 0; e < 12; ++e) {
            // Every fourth element belongs to the bottom row and keeps its identity value, so the
            // matrix has no perspective part.
            if (e % 4 != 3) {
                m.m[e] = next();
            }
        }
        m.m[12] = next();
        m.m[13] = next();
        m.m[14] = next();
        // Skip nearly flat frames (volume small against the column lengths):
        // the shear of a thin axis magnifies rounding beyond the tolerance.
        long double columnLengths = 1.0L;
        for (int c = 0; c < 3; ++c) {
            columnLengths *= sqrtl(static_cast<long double>(m.m[c * 4]) * m.m[c * 4] +
                                   static_cast<long double>(m.m[c * 4 + 1]) * m.m[c * 4 + 1] +
                                   static_cast<long double>(m.m[c * 4 + 2]) * m.m[c * 4 + 2]);
        }
        // The determinant divided by the product of the column lengths is 1 for perpendicular axes
        // and 0 for a flat frame, whatever the scale; frames below 0.1 are skipped.
        if (fabsl(matrix3DDeterminant(&m)) < 0.1L * columnLengths) {
            continue;
        }
        Vector4Data t;
        Matrix3DData shearZ;
        Matrix3DData shearXY;
        Matrix3DData r;
        float s[3];
        ASSERT_TRUE(matrix3DDecomposeShears(&m, &t, &shearZ, &shearXY, &r, s));
        Matrix3DData product = identity();
        // Each prepend adds a factor on the right, so the calls must run from the leftmost factor,
        // the translation, to the scale. Any other order gives a different matrix, because the
        // factors do not commute.
        matrix3DTranslation(&product, t.x, t.y, t.z, true);
        matrix3DPrepend(&product, &shearZ);
        matrix3DPrepend(&product, &shearXY);
        matrix3DPrepend(&product, &r);
        matrix3DScaleColumns(&product, s[0], s[1], s[2], false);
        expectNear(product, m, 2e-4f, "rebuilt");
        ++rebuilt;
    }
    // Makes sure that the flatness filter left enough matrices to test.
    EXPECT_GT(rebuilt, 50);

    // Without shear both shear matrices are the identity.
    Matrix3DData clean = rotationAbout(0, 1, 0, 0.4L);
    // Scaling the columns of a rotation keeps them perpendicular, so there is no shear to find
    // even with three different factors.
    matrix3DScaleColumns(&clean, 2, 3, 4, false);
    Vector4Data t;
    Matrix3DData shearZ;
    Matrix3DData shearXY;
    Matrix3DData r;
    float s[3];
    ASSERT_TRUE(matrix3DDecomposeShears(&clean, &t, &shearZ, &shearXY, &r, s));
    expectNear(shearZ, identity(), 1e-6f, "shearZ");
    expectNear(shearXY, identity(), 1e-6f, "shearXY");
}

TEST(Matrix3D, ScaleColumnsAndInvertibility) {
    Matrix3DData m = identity();
    // Adds twice y to x, which leaves the determinant at 1, so the cases below depend on the
    // factors alone.
    m.m[4] = 2.0f;  // a shear
    struct Case {
        float sx, sy, sz;
        bool keeps;
    };
    // The sign of a factor does not matter, only how small it makes the result: -2 passes while
    // 1e-6 and -1e-6 are refused.
    const Case cases[] = {
        {1, 1, 1, true}, {2, 3, 4, true}, {0.5f, 0.5f, 0.5f, true}, {1e-6f, 1, 1, false}, {1, -1e-6f, 1, false},
        {-2, 1, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matrix3DScaleKeepsInvertible(&m, c.sx, c.sy, c.sz), c.keeps);
        Matrix3DData scaled = m;
        EXPECT_EQ(matrix3DScaleColumns(&scaled, c.sx, c.sy, c.sz, true), c.keeps);
        if (!c.keeps) {
            // With the check switched on, a refused scale must not have touched the matrix.
            EXPECT_TRUE(sameBits(scaled, m));
            continue;
        }
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(scaled.m[matrix3DIndex(row, 0)], m.m[matrix3DIndex(row, 0)] * c.sx);
            EXPECT_EQ(scaled.m[matrix3DIndex(row, 1)], m.m[matrix3DIndex(row, 1)] * c.sy);
            EXPECT_EQ(scaled.m[matrix3DIndex(row, 2)], m.m[matrix3DIndex(row, 2)] * c.sz);
            // The fourth column, which holds the translation, is left unscaled.
            EXPECT_EQ(scaled.m[matrix3DIndex(row, 3)], m.m[matrix3DIndex(row, 3)]);
        }
    }
    // A singular matrix refuses factors that are not all above 1.
    Matrix3DData flat = identity();
    flat.m[5] = 0.0f;
    // One factor of 0.5 is enough for a refusal, even with the others at 1. Factors of 2 pass
    // although flat has determinant 0.
    EXPECT_FALSE(matrix3DScaleKeepsInvertible(&flat, 0.5f, 1, 1));
    EXPECT_TRUE(matrix3DScaleKeepsInvertible(&flat, 2, 2, 2));
}

TEST(Matrix3D, Interpolate) {
    Matrix3DData from = identity();
    from.m[12] = 0;
    Matrix3DData to = rotationAbout(0, 0, 1, kPi / 2);
    to.m[12] = 10;
    to.m[13] = 20;
    to.m[14] = 30;
    // The result overwrites the first matrix. Halfway, the quarter turn about z becomes pi / 4 and
    // the translation (10, 20, 30) becomes (5, 10, 15).
    matrix3DInterpolate(&from, &to, 0.5f);
    Matrix3DData expected = rotationAbout(0, 0, 1, kPi / 4);
    expected.m[12] = 5;
    expected.m[13] = 10;
    expected.m[14] = 15;
    expectNear(from, expected, 2e-6f, "halfway");
    // Scale is not carried: only the rotation survives.
    Matrix3DData scaled = identity();
    matrix3DScaleColumns(&scaled, 3, 3, 3, false);
    // Even t = 0 changes the matrix: the scale of 3 is lost and the diagonal returns to 1.
    matrix3DInterpolate(&scaled, &to, 0.0f);
    expectNear(scaled, identity(), 1e-6f, "scale dropped");
}

TEST(Matrix3DPointAt, TurnsTheZAxisAwayFromTheTarget) {
    // Position (10, 0, 0), scale 2, looking at the origin with up = y: the
    // z axis becomes (1, 0, 0), y stays y and x becomes (0, 0, -1).
    Matrix3DData m = identity();
    matrix3DScaleColumns(&m, 2, 2, 2, false);
    m.m[12] = 10;
    const Vector4Data at{0, 0, 0, 0};
    const Vector4Data up{0, 1, 0, 0};
    ASSERT_TRUE(matrix3DPointAt(&m, &at, &up, 0));
    // Position minus target is (10, 0, 0), so z becomes (1, 0, 0), and x is up cross z = (0, 0,
    // -1). The axes are the columns, each times the old scale of 2, and the position stays in the
    // fourth column.
    const float rows[4][4] = {{0, 0, 2, 10}, {0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 0, 1}};
    expectNear(m, fromRows(rows), 1e-6f, "pointAt");

    // Style 5 (a rotation about y only) finds the same orientation here.
    Matrix3DData styled = identity();
    matrix3DScaleColumns(&styled, 2, 2, 2, false);
    styled.m[12] = 10;
    ASSERT_TRUE(matrix3DPointAt(&styled, &at, &up, 5));
    expectNear(styled, fromRows(rows), 1e-6f, "style 5");
}

TEST(Matrix3DPointAt, StylesBuildTheirRotations) {
    // Looking from (0, 0, 10) toward a point below and to the side.
    const Vector4Data at{3, -4, 0, 0};
    const Vector4Data up{0, 1, 0, 0};
    Matrix3DData plain = identity();
    plain.m[14] = 10;
    ASSERT_TRUE(matrix3DPointAt(&plain, &at, &up, 0));
    // Style 3 (x then y) has no roll about z: with up = y it matches the
    // plain orientation, whose x axis stays horizontal.
    Matrix3DData styled = identity();
    styled.m[14] = 10;
    ASSERT_TRUE(matrix3DPointAt(&styled, &at, &up, 3));
    expectNear(styled, plain, 1e-5f, "style 3");
    // m[1] is the y part of the x axis; 0 means that the axis lies level.
    EXPECT_NEAR(plain.m[1], 0.0f, 1e-6f);
    // The z axis points from the target toward the position.
    const long double length = sqrtl(9 + 16 + 100);
    // Position minus target is (-3, 4, 10), with length the root of 125, about 11.18. m[8] to
    // m[10] hold the z axis, about (-0.27, 0.36, 0.89).
    EXPECT_NEAR(plain.m[8], -3 / length, 1e-6);
    EXPECT_NEAR(plain.m[9], 4 / length, 1e-6);
    EXPECT_NEAR(plain.m[10], 10 / length, 1e-6);
}

TEST(Matrix3DPointAt, RefusesDegenerateRequests) {
    Matrix3DData m = identity();
    m.m[12] = 1;
    m.m[13] = 2;
    m.m[14] = 3;
    const Matrix3DData before = m;
    const Vector4Data self{1, 2, 3, 0};
    const Vector4Data up{0, 1, 0, 0};
    // The target is the position itself, so the direction has length 0 and cannot be normalised.
    EXPECT_FALSE(matrix3DPointAt(&m, &self, &up, 0));
    // Up along the direction leaves no right-hand axis.
    const Vector4Data below{1, -5, 3, 0};
    // The direction is (0, 7, 0), parallel to up, so their cross product is zero.
    EXPECT_FALSE(matrix3DPointAt(&m, &below, &up, 0));
    Matrix3DData singular = identity();
    // A matrix with a zero x column is refused even though the target and up are usable.
    singular.m[0] = 0;
    const Vector4Data at{5, 5, 5, 0};
    EXPECT_FALSE(matrix3DPointAt(&singular, &at, &up, 0));
    // One check covers both refusals on m above.
    EXPECT_TRUE(sameBits(m, before));
}

TEST(Projection3D, ProjectsAndRounds) {
    // Perspective divide by w' = z: (x, y, z) -> (x / z, y / z, 1).
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    const Matrix3DData m = fromRows(rows);
    struct Case {
        float p[3];
        int32_t out[3];
    };
    // Division comes before rounding: 10 / 4 is 2.5 and goes to 2, while 14 / 4 is 3.5 and goes to
    // 4. Adding a half and cutting off would give 3 for the first.
    const Case cases[] = {
        {{10, -20, 4}, {2, -5, 1}},  // 2.5 rounds to even
        {{14, 6, 4}, {4, 2, 1}},     // 3.5 -> 4, 1.5 -> 2
        {{7, 8, 0}, {7, 8, 0}},      // w' = 0: undivided
    };
    for (const Case& c : cases) {
        int32_t out[3];
        project3DPoint(&m, c.p, out, nullptr);
        EXPECT_EQ(out[0], c.out[0]);
        EXPECT_EQ(out[1], c.out[1]);
        EXPECT_EQ(out[2], c.out[2]);
    }
    // The view applies after m.
    Matrix3DData view = identity();
    matrix3DTranslation(&view, 100, 200, 0, true);
    Matrix3DData scale = identity();
    matrix3DScale(&scale, 2, 3, 1, true);
    const int32_t p[2] = {5, -7};
    int32_t out[2];
    // The scale comes first: 5 x 2 + 100 = 110 and -7 x 3 + 200 = 179. Applying the view first
    // would give 210 for x. A null view, as in the next call, leaves just the scaled point.
    project2DPoint(&scale, p, out, &view);
    EXPECT_EQ(out[0], 110);
    EXPECT_EQ(out[1], 179);
    project2DPoint(&scale, p, out, nullptr);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], -21);
}

TEST(Vector3, Normalize) {
    Vector4Data v{3, 0, 4, 10};
    // The length comes from x, y and z only: the root of 9 + 16 is 5. All four components are
    // divided by it, so w goes from 10 to 2.
    vector3Normalize(&v);
    EXPECT_EQ(v, (Vector4Data{0.6f, 0, 0.8f, 2.0f}));  // w scales too
    Vector4Data zero{0, 0, 0, 5};
    // A zero length is not divided by, so the vector, w included, stays as it was instead of
    // turning into NaN.
    vector3Normalize(&zero);
    EXPECT_EQ(zero, (Vector4Data{0, 0, 0, 5}));
    Vector4Data copy;
    vector4Copy(&copy, &v);
    EXPECT_EQ(copy, v);
}

}  // namespace
