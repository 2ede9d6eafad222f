/*
 * Builds rotation matrices from quaternions, axis-angle pairs and coordinate axes, and reads
 * quaternions and Euler angles back out of matrices. The set-or-append builders fill a complete
 * local matrix and hand it to setOrAppendRotation, while prepending goes straight to
 * matrix3DPrepend. Elements stand in groups of four, the first three groups being the images of
 * the x, y and z axes; the readers depend on that same layout.
 */
#include "player/foundation/geometry/Matrix3DRotation.h"

#include <cmath>

namespace {

// Replacing overwrites all sixteen elements, so a translation or scale already in m is lost.
void setOrAppendRotation(Matrix3DData* m, const Matrix3DData& built, bool replace) {
    if (replace) {
        *m = built;
    } else {
        matrix3DAppend(m, &built);
    }
}

// For an unknown axis out stays untouched. Both callers pass an uninitialised matrix, so they must
// test the result before using it.
bool principalRotation(int axis, double angle, Matrix3DData* out) {
    const float s = static_cast<float>(std::sin(angle));
    const float c = static_cast<float>(std::cos(angle));
    switch (axis) {
    case kMatrix3DAxisX: *out = {{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}}; return true;
    case kMatrix3DAxisY: *out = {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}}; return true;
    case kMatrix3DAxisZ: *out = {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; return true;
    default: return false;
    }
}

float squareRoot(float v) {
    return static_cast<float>(std::sqrt(static_cast<double>(v)));
}

// A close blend of two quaternions changes so little that spherical
// interpolation is not worth its trigonometry.
constexpr float kSlerpLinearThreshold = 0.01f;

}  // namespace

void matrix3DFromQuaternion(Matrix3DData* m, const Vector4Data* q, bool replace) {
    const float x = q->x;
    const float y = q->y;
    const float z = q->z;
    const float w = q->w;
    const Matrix3DData built = {{
        (y * y + z * z) * -2.0f + 1.0f, 2 * x * y + 2 * w * z,          2 * x * z - 2 * w * y,          0,
        2 * x * y - 2 * w * z,          (z * z + x * x) * -2.0f + 1.0f, 2 * y * z + 2 * w * x,          0,
        2 * w * y + 2 * x * z,          2 * y * z - 2 * w * x,          (y * y + x * x) * -2.0f + 1.0f, 0,
        0,                              0,                              0,                              1,
    }};
    setOrAppendRotation(m, built, replace);
}

void matrix3DAxisAngleRotation(Matrix3DData* m, double angle, float x, float y, float z, bool replace) {
    // The terms below use s with the opposite sign to principalRotation, hence the negated angle.
    // For the axis (0, 0, 1) and 90 degrees, s is -1 and the second element is 0 - (-1) * 1 = 1,
    // as in the kMatrix3DAxisZ case.
    const double s = std::sin(-angle);
    const double c = std::cos(-angle);
    const double g = 1.0 - c;
    const double dx = x;
    const double dy = y;
    const double dz = z;
    auto f = [](double v) { return static_cast<float>(v); };
    const Matrix3DData built = {{
        f(dx * dx + c * (1 - dx * dx)), f(g * dx * dy - s * dz),        f(dx * dz * g + s * dy),        0,
        f(g * dx * dy + s * dz),        f(dy * dy + c * (1 - dy * dy)), f(dy * dz * g - s * dx),        0,
        f(dx * dz * g - s * dy),        f(dy * dz * g + s * dx),        f(dz * dz + c * (1 - dz * dz)), 0,
        0,                              0,                              0,                              1,
    }};
    setOrAppendRotation(m, built, replace);
}

void matrix3DPrincipalRotation(Matrix3DData* m, int axis, double angle, bool replace) {
    Matrix3DData rotation;
    if (principalRotation(axis, angle, &rotation)) {
        setOrAppendRotation(m, rotation, replace);
    }
}

void matrix3DPrependPrincipalRotation(Matrix3DData* m, int axis, double angle) {
    Matrix3DData rotation;
    if (principalRotation(axis, angle, &rotation)) {
        matrix3DPrepend(m, &rotation);
    }
}

void matrix3DToQuaternion(Vector4Data* q, const Matrix3DData* m, bool normalize) {
    const float* e = m->m;
    const float trace = e[0] + e[5] + e[10];
    float xyz[3];
    float w;
    if (trace > 0.0f) {
        // For a unit quaternion the trace is 4w² - 1, so s is 2w and k is 1/(4w); e[6] - e[9] is
        // 4wx, which k reduces to x. For 90 degrees about z the trace is 1, s about 1.414, and
        // both w and z come out near 0.707.
        const float s = squareRoot(trace + 1.0f);
        w = s * 0.5f;
        const float k = 0.5f / s;
        xyz[0] = (e[6] - e[9]) * k;
        xyz[1] = (e[8] - e[2]) * k;
        xyz[2] = (e[1] - e[4]) * k;
    } else {
        // Start from the largest diagonal element for a well-conditioned root.
        int i = 0;
        if (e[5] > e[0]) {
            i = 1;
        }
        if (e[10] > e[i * 5]) {
            i = 2;
        }
        constexpr int kNext[3] = {1, 2, 0};
        // The cyclic order i, j, k gives w its correct sign. A half turn about y has the diagonal
        // -1, 1, -1, so i = 1, j = 2, k = 0, s = 2, y = 1 and w = 0.
        const int j = kNext[i];
        const int k = kNext[j];
        const float s = squareRoot(e[i * 5] - (e[j * 5] + e[k * 5]) + 1.0f);
        xyz[i] = s * 0.5f;
        const float scale = s == 0.0f ? 0.0f : 0.5f / s;
        w = (e[j * 4 + k] - e[k * 4 + j]) * scale;
        xyz[j] = (e[i * 4 + j] + e[j * 4 + i]) * scale;
        xyz[k] = (e[i * 4 + k] + e[k * 4 + i]) * scale;
    }
    Vector4Data result{xyz[0], xyz[1], xyz[2], w};
    if (normalize) {
        const float length = result.w * result.w + result.x * result.x + result.y * result.y + result.z * result.z;
        // The value is still the squared length here; a zero quaternion is passed through rather
        // than divided by 0.
        if (length != 0.0f && length != 1.0f) {
            const float inverse = 1.0f / squareRoot(length);
            result = {result.x * inverse, result.y * inverse, result.z * inverse, result.w * inverse};
        }
    }
    *q = result;
}

// Reads r as a turn about x, then y, then z, where e[2] is -sin(y). The matrix must be free of
// scale, because asin takes e[2] as it stands.
void matrix3DToEuler(float angles[3], const Matrix3DData* r) {
    const float* e = r->m;
    const float y = static_cast<float>(-std::asin(static_cast<double>(e[2])));
    double x;
    double z;
    if (std::fabs(std::cos(static_cast<double>(y))) >= 0.0) {
        x = std::atan2(static_cast<double>(e[6]), static_cast<double>(e[10]));
        z = std::atan2(static_cast<double>(e[1]), static_cast<double>(e[0]));
    } else {
        // y is not a number (|e[2]| above 1).
        x = std::atan2(static_cast<double>(e[4]), static_cast<double>(e[5]));
        z = 0.0;
    }
    angles[0] = static_cast<float>(x);
    angles[1] = y;
    angles[2] = static_cast<float>(z);
}

void quaternionSlerp(Vector4Data* out, const Vector4Data* q1, const Vector4Data* q2, float t) {
    Vector4Data other = *q2;
    float d = q1->x * other.x + q1->y * other.y + q1->z * other.z + q1->w * other.w;
    // q and -q describe the same rotation, so flipping the sign selects the shorter arc. At t = 1
    // the result is then -q2.
    if (d < 0.0f) {
        other = {-other.x, -other.y, -other.z, -other.w};
        d = -d;
    }
    float a = 1.0f - t;
    float b = t;
    // The sine weights apply only when d is below 0.99, about 8 degrees between the quaternions.
    // Nearer than that, r approaches 0, and a d rounded slightly above 1 would make acos return
    // NaN; the linear weights avoid both.
    if (1.0f - d > kSlerpLinearThreshold) {
        const double theta = std::acos(static_cast<double>(d));
        const double r = std::sin(theta);
        a = static_cast<float>(std::sin((1.0 - t) * theta) / r);
        b = static_cast<float>(std::sin(t * theta) / r);
    }
    *out = {q1->x * a + other.x * b, q1->y * a + other.y * b, q1->z * a + other.z * b, q1->w * a + other.w * b};
}

void quaternionToAxisAngle(const Vector4Data* q, Vector4Data* axis, double* angle) {
    *angle = 2.0 * std::acos(static_cast<double>(q->w));
    // The vector part of a unit quaternion is the axis times the sine of half the angle, so
    // dividing by s restores a unit axis.
    const double s = std::sin(*angle / 2.0);
    if (s != 0.0) {
        *axis = {static_cast<float>(q->x / s), static_cast<float>(q->y / s), static_cast<float>(q->z / s), 1.0f};
    } else {
        *axis = {0.0f, 0.0f, 0.0f, 1.0f};
    }
}
