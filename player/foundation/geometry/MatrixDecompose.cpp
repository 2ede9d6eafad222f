/*
 * Splits the linear part of a matrix into two lengths and an angle, then tests for skew by
 * rebuilding a matrix from them and comparing. The scales and angle are always computed in 16.16,
 * whatever the form of m; the rebuild runs only when the caller passes skew.
 */
#include "player/foundation/geometry/MatrixDecompose.h"

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/FixedTrig.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace {

// 1/16 in 16.16: how far the rebuilt matrix may stray before it is skewed.
constexpr int32_t kSkewTolerance = 4096;
constexpr int kLastFixedOnlyVersion = 8;

int32_t toFixed(double v) {
    return saturatingRoundToInt32(v * 65536.0);
}

}  // namespace

void matrixDecompose(const MATRIX* m, int32_t scales[2], int32_t* rotation, uint8_t* skew, int version) {
    const double a = matrixGetA(m);
    const double b = matrixGetB(m);
    const double c = matrixGetC(m);
    const double d = matrixGetD(m);
    const int32_t fa = toFixed(a);
    const int32_t fb = toFixed(b);
    const int32_t fc = toFixed(c);
    const int32_t fd = toFixed(d);
    scales[0] = fixedVectorLength(fa, fb);
    scales[1] = fixedVectorLength(fc, fd);
    *rotation = fixedAtan2Deg(fb, fa, kFixedFracBits, kFixedFracBits);
    if (!skew) {
        return;
    }

    // The linear part in fixed form, converted coefficient by coefficient.
    MATRIX linear = *m;
    linear.tx = 0;
    linear.ty = 0;
    if (matrixIsFloat(&linear)) {
        // The setters receive a to d, read from m earlier, so no coefficient is read back after
        // the form changes.
        linear.form = kMatrixFormFixed;
        matrixSetA(&linear, a);
        matrixSetB(&linear, b);
        matrixSetC(&linear, c);
        matrixSetD(&linear, d);
    }
    MATRIX scale;
    MATRIX turn;
    MATRIX rebuilt;
    matrixSetScale(scales[0], scales[1], &scale);
    matrixSetRotation(*rotation, &turn);
    // Scale comes first, then the turn. A mirror such as a = 1, d = -1 gives scales 1 and 1 and
    // angle 0, so it rebuilds as the identity and is reported as skewed.
    matrixConcat(&scale, &turn, &rebuilt);
    const bool same = version <= kLastFixedOnlyVersion ? matrixEqualWithinFixed(&rebuilt, &linear, kSkewTolerance)
                                                       : matrixEqualWithin(&rebuilt, &linear, kSkewTolerance);
    *skew = same ? 0 : 1;
}
