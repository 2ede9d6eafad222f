// The 2D affine matrix of the player core.
//
// A point (x, y) maps to (a x + c y + tx, b x + d y + ty). The coefficients
// are 16.16 fixed point or single-precision float, chosen by `form`; the
// translation is always an integer (twips in the display list). Results are
// bit-exact: the display list compares matrices to decide what to redraw.
// Float arithmetic is single precision with every product rounded before it
// is added.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/IContentVersion.h"

constexpr uint32_t kMatrixFormFixed = 0;
constexpr uint32_t kMatrixFormFloat = 1;

struct MatrixFixedCoefficients {
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
};

struct MatrixFloatCoefficients {
    float a;
    float b;
    float c;
    float d;
};

struct MATRIX {
    union {
        MatrixFixedCoefficients _fixed;
        MatrixFloatCoefficients _fp;
    };
    int32_t tx;
    int32_t ty;
    uint32_t form;
};

static_assert(sizeof(MatrixFixedCoefficients) == sizeof(MatrixFloatCoefficients));

constexpr bool matrixIsFloat(const MATRIX* m) {
    return m->form == kMatrixFormFloat;
}

// The identity in the form the player chooses (fixed when there is none).
void matrixSetIdentity(MATRIX* m, const IContentVersion* player);

// Sets all six values in m's current form: the float form narrows each
// double, the fixed form stores v x 65536 truncated toward zero.
void matrixSet(MATRIX* m, double a, double b, double c, double d, int32_t tx, int32_t ty);

double matrixGetA(const MATRIX* m);
double matrixGetB(const MATRIX* m);
double matrixGetC(const MATRIX* m);
double matrixGetD(const MATRIX* m);

// Set one coefficient in m's current form: the float form narrows, the fixed
// form stores rint(float(v) x 65536) with a single-precision product.
void matrixSetA(MATRIX* m, double v);
void matrixSetB(MATRIX* m, double v);
void matrixSetC(MATRIX* m, double v);
void matrixSetD(MATRIX* m, double v);

// Fixed to float (callers call it on fixed matrices only), and back.
void matrixToFloat(MATRIX* m);
void matrixToFixed(MATRIX* m);

void matrixSetScale(int32_t a, int32_t d, MATRIX* out);
void matrixSetScaleFloat(float a, float d, MATRIX* out);
// A rotation by a 16.16 angle in degrees, fixed form.
void matrixSetRotation(int32_t angle, MATRIX* out);
// A rotation by an angle in degrees, float form.
void matrixSetRotationFloat(float angle, MATRIX* out);

bool matrixIsIdentity(const MATRIX* m);
// A quarter turn (a = d = 0) does not count as rotated.
bool matrixIsRotatedOrSkewed(const MATRIX* m);
bool matrixIsPositiveScaleOnly(const MATRIX* m);
// The linear part within 16 units (fixed) or 2^-12 (float) of the identity.
bool matrixIsNearIdentity(const MATRIX* m);

// Both fixed: every field within tolerance.
bool matrixEqualWithinFixed(const MATRIX* m1, const MATRIX* m2, int32_t tolerance);
// Both float: a..d within tolerance (compared in double), then the
// translations.
bool matrixEqualWithinFloat(const MATRIX* m1, const MATRIX* m2, float tolerance);
// Compares in m1's form with a 16.16 tolerance; m2 is converted on a copy.
bool matrixEqualWithin(const MATRIX* m1, const MATRIX* m2, int32_t tolerance);
// Compares a..d in the form the player chooses, on copies; the tolerance is
// 16.16 (every caller passes 0).
bool matrixLinearPartEqual(const MATRIX* m1, const MATRIX* m2, int32_t tolerance, const IContentVersion* player);
