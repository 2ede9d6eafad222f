// Rotations of the 3D geometry: axis-angle and principal-axis matrices,
// quaternions and Euler angles. Angles are radians in double precision;
// quaternions are Vector4Data with (x, y, z) the vector part and w the
// scalar part.
#pragma once

#include "player/foundation/geometry/Matrix3DData.h"

// Axis codes of the principal rotations.
enum Matrix3DAxis : int {
    kMatrix3DAxisX = 0,
    kMatrix3DAxisY = 1,
    kMatrix3DAxisZ = 2,
};

// Set-or-append of the rotation that the quaternion q describes.
void matrix3DFromQuaternion(Matrix3DData* m, const Vector4Data* q, bool replace);
// Set-or-append of the rotation by angle about the axis (x, y, z), which the
// caller normalises.
void matrix3DAxisAngleRotation(Matrix3DData* m, double angle, float x, float y, float z, bool replace);
// Set-or-append of the rotation about a coordinate axis; any other axis code
// does nothing.
void matrix3DPrincipalRotation(Matrix3DData* m, int axis, double angle, bool replace);
// m becomes m.R, R the principal rotation.
void matrix3DPrependPrincipalRotation(Matrix3DData* m, int axis, double angle);

// The rotation part (upper 3x3) of m as a quaternion, normalised on request.
void matrix3DToQuaternion(Vector4Data* q, const Matrix3DData* m, bool normalize);
// The Euler angles (x, y, z) of the rotation r.
void matrix3DToEuler(float angles[3], const Matrix3DData* r);

// Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter
// arc; quaternions closer than 0.01 are blended linearly.
void quaternionSlerp(Vector4Data* out, const Vector4Data* q1, const Vector4Data* q2, float t);
// The axis (w = 1) and angle of the rotation q; a zero axis when there is
// no rotation.
void quaternionToAxisAngle(const Vector4Data* q, Vector4Data* axis, double* angle);
