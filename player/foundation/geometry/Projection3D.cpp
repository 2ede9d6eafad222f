#include "player/foundation/geometry/Projection3D.h"

#include "player/foundation/numeric/SaturatingConversion.h"

namespace {

void projectHomogeneous(const Matrix3DData* m, const float p[3], const Matrix3DData* view, float out[4]) {
    Matrix3DData combined;
    if (view) {
        combined = *view;
    } else {
        matrix3DSetDiagonal(&combined, 1.0f);
    }
    matrix3DPrepend(&combined, m);
    matrix3DTransformPoint(&combined, out, p);
    if (out[3] != 0.0f) {
        const float inverse = 1.0f / out[3];
        out[0] *= inverse;
        out[1] *= inverse;
        out[2] *= inverse;
    }
}

}  // namespace

void project3DPoint(const Matrix3DData* m, const float p[3], int32_t out[3], const Matrix3DData* view) {
    float projected[4];
    projectHomogeneous(m, p, view, projected);
    for (int i = 0; i < 3; ++i) {
        out[i] = saturatingRoundToInt32(projected[i]);
    }
}

void project2DPoint(const Matrix3DData* m, const int32_t p[2], int32_t out[2], const Matrix3DData* view) {
    const float point[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), 0.0f};
    float projected[4];
    projectHomogeneous(m, point, view, projected);
    out[0] = saturatingRoundToInt32(projected[0]);
    out[1] = saturatingRoundToInt32(projected[1]);
}
