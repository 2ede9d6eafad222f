/*
 * Splits a 4x4 matrix into translation, rotation, shear and scale, and rebuilds matrices from such
 * parts. matrix3DDecompose is the base: it orthonormalises the first three columns in order, and
 * the angle, shear and invertibility functions start from its result. Pointing a matrix takes the
 * parts, swaps in a new orientation and multiplies them back together in a fixed order.
 * Interpolation goes through quaternions instead. Functions that return false do so before they
 * change the matrix they were given.
 */
#include "player/foundation/geometry/Matrix3DDecompose.h"

#include <cmath>
#include <limits>

#include "player/foundation/geometry/Matrix3DRotation.h"

namespace {

// A scale this close to 1 is taken as exactly 1.
constexpr float kUnitScaleTolerance = 0.001f;
// A handedness product this close to -1 marks a mirrored matrix.
constexpr float kMirrorTolerance = 1e-5f;
// Scales below this magnitude make a matrix practically singular.
constexpr float kSmallestScale = 1e-5f;
// Bounds |cos(ay)|. Below it the x and z turns act about nearly the same axis, so only their
// combination can be determined.
constexpr double kGimbalTolerance = 1e-5;

Vector4Data column(const Matrix3DData* m, int c) {
    return {m->m[c * 4], m->m[c * 4 + 1], m->m[c * 4 + 2], m->m[c * 4 + 3]};
}

void setColumn(Matrix3DData* m, int c, const Vector4Data& v) {
    m->m[c * 4] = v.x;
    m->m[c * 4 + 1] = v.y;
    m->m[c * 4 + 2] = v.z;
    m->m[c * 4 + 3] = v.w;
}

// Includes w, so a nonzero bottom row takes part in the projections, although column lengths use
// x, y and z only.
float dot4(const Vector4Data& a, const Vector4Data& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Vector4Data minus(const Vector4Data& a, const Vector4Data& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

Vector4Data times(const Vector4Data& a, float k) {
    return {a.x * k, a.y * k, a.z * k, a.w * k};
}

Vector4Data cross(const Vector4Data& a, const Vector4Data& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// Normalises c (all four entries) by the length of its x, y, z and returns
// that length; a zero column is multiplied by +infinity.
float normaliseColumn(Vector4Data* c) {
    const float squared = c->x * c->x + c->y * c->y + c->z * c->z;
    float length = 0.0f;
    float inverse = std::numeric_limits<float>::infinity();
    if (squared > 0.0f) {
        length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        inverse = 1.0f / length;
    }
    *c = times(*c, inverse);
    // Only the reported length snaps to 1; the column was already divided by the measured one. A
    // length of 1.0005 is returned as 1.
    if (std::fabs(length - 1.0f) < kUnitScaleTolerance) {
        length = 1.0f;
    }
    return length;
}

Matrix3DData identity() {
    Matrix3DData m;
    matrix3DSetDiagonal(&m, 1.0f);
    return m;
}

// I + k (u x v) on the first three columns.
Matrix3DData identityPlusOuter(float k, const Vector4Data& u, const Vector4Data& v) {
    Matrix3DData outer;
    matrix3DOuterProduct(&outer, &u, &v);
    Matrix3DData result = identity();
    // Stopping at 12 leaves out the last column, where the outer product holds a 1 in the corner
    // that would turn the result's corner into 1 + k.
    for (int i = 0; i < 12; ++i) {
        result.m[i] = result.m[i] + k * outer.m[i];
    }
    return result;
}

// The orientation for the pointAt styles, built from principal rotations.
Matrix3DData styledOrientation(int style, const Vector4Data& right, const Vector4Data& up, const Vector4Data& dir) {
    const double ay = -std::asin(static_cast<double>(right.z));
    double ax;
    double az;
    // When right.z is near 1 or -1, right.x, right.y, up.z and dir.z are all near 0 and atan2
    // would work on rounding noise. The other branch therefore fixes az at 0 and lets ax, read
    // from up.x and up.y, carry the whole turn.
    if (std::fabs(std::cos(ay)) >= kGimbalTolerance) {
        ax = std::atan2(static_cast<double>(up.z), static_cast<double>(dir.z));
        az = std::atan2(static_cast<double>(right.y), static_cast<double>(right.x));
    } else {
        ax = std::atan2(static_cast<double>(up.x), static_cast<double>(up.y));
        az = 0.0;
    }
    struct Step {
        int axis;
        double angle;
    };
    // Styles with a single rotation leave the second slot at axis -1 and angle 0, which the loop
    // still passes on.
    const Step none{-1, 0.0};
    Step steps[2] = {none, none};
    switch (style) {
    case 1: steps[0] = {kMatrix3DAxisY, ay}; steps[1] = {kMatrix3DAxisZ, az}; break;
    case 2: steps[0] = {kMatrix3DAxisX, ax}; steps[1] = {kMatrix3DAxisZ, az}; break;
    case 3: steps[0] = {kMatrix3DAxisX, ax}; steps[1] = {kMatrix3DAxisY, ay}; break;
    case 4: steps[0] = {kMatrix3DAxisZ, az}; break;
    case 5: steps[0] = {kMatrix3DAxisY, ay}; break;
    case 6: steps[0] = {kMatrix3DAxisX, ax}; break;
    default: break;
    }
    Matrix3DData orientation = identity();
    for (const Step& step : steps) {
        matrix3DPrincipalRotation(&orientation, step.axis, step.angle, false);
    }
    return orientation;
}

}  // namespace

bool matrix3DDecompose(const Matrix3DData* m, Vector4Data* translation, Matrix3DData* rotation, float scale[3]) {
    const float* e = m->m;
    const float det = e[0] * (e[5] * e[10] - e[6] * e[9]) + e[1] * (e[6] * e[8] - e[10] * e[4]) +
                      e[2] * (e[9] * e[4] - e[5] * e[8]);
    // Refused before any output is written. The comparison is with exactly 0, so a nearly singular
    // matrix is still decomposed.
    if (det == 0.0f) {
        return false;
    }
    *translation = {e[12], e[13], e[14], 0.0f};

    // Gram-Schmidt on the columns: each column loses its parts along the
    // columns before it (both taken from the original column).
    Vector4Data r0 = column(m, 0);
    scale[0] = normaliseColumn(&r0);
    Vector4Data r1 = column(m, 1);
    // r0 must already have unit length for this to remove its part. With r0 = (1, 0, 0) and a
    // column (1, 2, 0), the dot product is 1, leaving (0, 2, 0) and a scale of 2.
    r1 = minus(r1, times(r0, dot4(r1, r0)));
    scale[1] = normaliseColumn(&r1);
    const Vector4Data c2 = column(m, 2);
    Vector4Data r2 = minus(minus(c2, times(r0, dot4(c2, r0))), times(r1, dot4(c2, r1)));
    scale[2] = normaliseColumn(&r2);

    // A left-handed frame keeps a proper rotation by moving the mirror into
    // the z scale.
    const Vector4Data handedness = cross(r1, r2);
    // The triple product is the determinant of the frame, about 1 or -1. A mirror on any axis ends
    // up in z: diag(-2, 1, 1) gives scales (2, 1, -1) and the rotation diag(-1, 1, -1), whose
    // product is the original.
    const float triple = r0.x * handedness.x + r0.y * handedness.y + r0.z * handedness.z;
    if (std::fabs(triple + 1.0f) < kMirrorTolerance) {
        scale[2] = -scale[2];
        r2.x = -r2.x;
        r2.y = -r2.y;
        r2.z = -r2.z;
    }
    setColumn(rotation, 0, r0);
    setColumn(rotation, 1, r1);
    setColumn(rotation, 2, r2);
    setColumn(rotation, 3, {0.0f, 0.0f, 0.0f, 1.0f});
    return true;
}

bool matrix3DRotationAngles(const Matrix3DData* m, Vector4Data* translation, float angles[4], float scale[3]) {
    Matrix3DData rotation;
    if (!matrix3DDecompose(m, translation, &rotation, scale)) {
        return false;
    }
    // The angles come from the orthonormalised rotation, so scale, shear and mirroring do not
    // distort them.
    matrix3DToEuler(angles, &rotation);
    angles[3] = 0.0f;
    return true;
}

bool matrix3DDecomposeShears(const Matrix3DData* m, Vector4Data* translation, Matrix3DData* shearZ,
                             Matrix3DData* shearXY, Matrix3DData* rotation, float scale[3]) {
    if (!matrix3DDecompose(m, translation, rotation, scale)) {
        return false;
    }
    const Vector4Data r0 = column(rotation, 0);
    const Vector4Data r1 = column(rotation, 1);
    const Vector4Data r2 = column(rotation, 2);
    // The original columns still hold the parts that orthogonalisation took away. The XY shear
    // restores r0's share of column 1: for columns (1, 0, 0) and (1, 2, 0), k is 1 / 2, r1 = (0,
    // 1, 0) maps to (0.5, 1, 0), and the scale 2 gives (1, 2, 0) again.
    const Vector4Data c1 = column(m, 1);
    const Vector4Data c2 = column(m, 2);

    *shearXY = identityPlusOuter(dot4(r0, c1) / scale[1], r0, r1);

    const float p = dot4(c2, r1);
    const float q = dot4(c2, r0);
    // length takes the sign of scale[2], so the divisor below is positive and v has unit length.
    // For c2 = (3, 4, 5) with r0 and r1 along x and y, length is 1 and v is (0.6, 0.8, 0). A
    // length of 0 means there is no shear, and dividing by it would give NaN.
    const float length = static_cast<float>(std::sqrt(static_cast<double>(p * p + q * q))) / scale[2];
    if (length != 0.0f) {
        const float divisor = scale[2] * length;
        const Vector4Data sum{r0.x * q + r1.x * p, r0.y * q + r1.y * p, r0.z * q + r1.z * p, r0.w * q + r1.w * p};
        const Vector4Data v{sum.x / divisor, sum.y / divisor, sum.z / divisor, sum.w / divisor};
        *shearZ = identityPlusOuter(length, v, r2);
    } else {
        *shearZ = identity();
    }
    return true;
}

bool matrix3DScaleKeepsInvertible(const Matrix3DData* m, float sx, float sy, float sz) {
    if (std::fabs(sx) < kSmallestScale || std::fabs(sy) < kSmallestScale || std::fabs(sz) < kSmallestScale) {
        return false;
    }
    // Factors that all enlarge skip the decomposition. Negative factors never take this path, even
    // when their magnitude is above 1.
    if (sx > 1.0f && sy > 1.0f && sz > 1.0f) {
        return true;
    }
    Vector4Data translation;
    Matrix3DData rotation;
    float scale[3];
    if (!matrix3DDecompose(m, &translation, &rotation, scale)) {
        return false;
    }
    // fabs lets the negative z scale of a mirrored matrix pass.
    return std::fabs(scale[0]) >= kSmallestScale && std::fabs(scale[1]) >= kSmallestScale &&
           std::fabs(scale[2]) >= kSmallestScale;
}

bool matrix3DScaleColumns(Matrix3DData* m, float sx, float sy, float sz, bool check) {
    if (check && !matrix3DScaleKeepsInvertible(m, sx, sy, sz)) {
        return false;
    }
    const float factors[3] = {sx, sy, sz};
    for (int c = 0; c < 3; ++c) {
        // Scaling whole columns equals prepending a scale matrix, so the translation in column 3
        // is untouched.
        for (int r = 0; r < 4; ++r) {
            m->m[c * 4 + r] *= factors[c];
        }
    }
    return true;
}

void matrix3DInterpolate(Matrix3DData* m1, const Matrix3DData* m2, float t) {
    // Saved first because m1 is also the destination of the quaternion conversion. Copying both
    // lets m2 be the same matrix.
    const float t1[3] = {m1->m[12], m1->m[13], m1->m[14]};
    const float t2[3] = {m2->m[12], m2->m[13], m2->m[14]};
    Vector4Data q1;
    Vector4Data q2;
    Vector4Data q;
    matrix3DToQuaternion(&q1, m1, true);
    matrix3DToQuaternion(&q2, m2, true);
    quaternionSlerp(&q, &q1, &q2, t);
    matrix3DFromQuaternion(m1, &q, true);
    m1->m[15] = 1.0f;
    for (int i = 0; i < 3; ++i) {
        // t is not clamped here: from 10 to 20, t = 0.25 gives 12.5 and t = 1.5 gives 25.
        m1->m[12 + i] = (1.0f - t) * t1[i] + t * t2[i];
    }
}

bool matrix3DPointAt(Matrix3DData* m, const Vector4Data* at, const Vector4Data* up, int style) {
    Vector4Data translation;
    Matrix3DData shearZ;
    Matrix3DData shearXY;
    Matrix3DData rotation;
    float scale[3];
    if (!matrix3DDecomposeShears(m, &translation, &shearZ, &shearXY, &rotation, scale)) {
        return false;
    }
    if (at->x == translation.x && at->y == translation.y && at->z == translation.z) {
        return false;
    }
    // dir runs from the target to the matrix. For a position (0, 0, 10), a target at the origin
    // and up = (0, 1, 0), dir is (0, 0, 1), right is (1, 0, 0) and newUp is (0, 1, 0).
    Vector4Data dir = minus(translation, *at);
    vector3Normalize(&dir);
    Vector4Data right = cross(*up, dir);
    vector3Normalize(&right);
    // After normalisation the squared length is about 1, or 0 when the cross product vanished, so
    // the bound only tells these two apart.
    if (right.x * right.x + right.y * right.y + right.z * right.z < kSmallestScale) {
        return false;
    }
    // Both operands are perpendicular unit vectors, so no normalisation is needed; the caller's up
    // need be neither.
    const Vector4Data newUp = cross(dir, right);

    Matrix3DData orientation;
    if (style != 0) {
        orientation = styledOrientation(style, right, newUp, dir);
    } else {
        setColumn(&orientation, 0, right);
        setColumn(&orientation, 1, newUp);
        setColumn(&orientation, 2, dir);
        setColumn(&orientation, 3, {0.0f, 0.0f, 0.0f, 1.0f});
    }

    Matrix3DData result = identity();
    result.m[12] = translation.x;
    result.m[13] = translation.y;
    result.m[14] = translation.z;
    // Each prepend goes to the right, giving translation, Z shear, XY shear, orientation, then
    // scale; points meet them in reverse. The shears must keep this order: the Z shear adds an r1
    // part to the third column, which the XY shear would shear again if it came later.
    matrix3DPrepend(&result, &shearZ);
    matrix3DPrepend(&result, &shearXY);
    matrix3DPrepend(&result, &orientation);
    matrix3DScaleColumns(&result, scale[0], scale[1], scale[2], false);
    *m = result;
    return true;
}
