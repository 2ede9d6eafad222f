/*
 * Gives script a 4 x 4 matrix and the vector arithmetic on it. Script numbers arrive as doubles,
 * are narrowed to float and go through the matrix3D kernel functions, which work on the float
 * array raw. Natives that change raw end with writeThrough, which converts the translation to
 * twips and stores the result in a bound node. The other direction is not automatic: the natives
 * use raw as it stands, so a caller that needs the node's current values has to call
 * refreshFromOwner first. Results go back to script as new objects made through the toplevel's
 * classes.
 */
#include "api/geom/Matrix3DObject.h"

#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/foundation/geometry/Matrix3DDecompose.h"
#include "player/foundation/geometry/Matrix3DInvert.h"
#include "player/foundation/geometry/Matrix3DRotation.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <cmath>

namespace tolvane {

namespace {

// Class ids of the API block.
constexpr int32_t kMatrix3DClassId = 170;
constexpr int32_t kVector3DClassId = 172;

// Error ids raised here.
constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kCannotInstantiate = 2012;
constexpr int32_t kZeroScale = 2183;
constexpr int32_t kInvalidOrientationStyle = 2187;
constexpr int32_t kSingularRawMatrix = 2188;

constexpr double kPi = 3.141592653589793;
// Pixels to twips and back.
constexpr float kTwipsPerPixel = 20.0f;
// The reciprocal of kTwipsPerPixel, so the two change together: a translation of 3 pixels is
// stored as 60 twips and read back as 3.
constexpr float kPixelsPerTwip = 0.05f;

constexpr Matrix3DData kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// decompose and recompose both end their style tests in a plain else, for axis-angle in the first
// and for quaternion in the second. A fourth style would fall into those branches unless both get
// a case for it.
enum OrientationStyle : int32_t { kEulerAngles = 1, kAxisAngle = 2, kQuaternion = 3 };

PlayerToplevel* playerToplevelOf(ScriptObject* object)
{
    return PlayerToplevel::of(object->toplevel());
}

// Callers dereference the pointer right after this check, so they rely on throwNullParameterError
// not returning. The name is the one script sees and can differ from the C++ parameter, as
// "position" does for pos in pointAt.
void checkNull(ScriptObject* self, const void* value, const char* name)
{
    if (!value)
        self->toplevel()->throwNullParameterError(name);
}

[[noreturn]] void throwArgumentError(ScriptObject* self, int32_t id)
{
    ErrorClass::throwError(self->toplevel()->argumentErrorClass(), id);
}

// The style of a name: TypeError 2007 for null, Error 2187 naming any other
// string than the three.
int32_t orientationStyleOf(ScriptObject* self, String* name)
{
    checkNull(self, name, "orientationStyle");
    if (name->equalsLatin1("eulerAngles"))
        return kEulerAngles;
    if (name->equalsLatin1("axisAngle"))
        return kAxisAngle;
    if (name->equalsLatin1("quaternion"))
        return kQuaternion;
    ErrorClass::throwError(self->toplevel()->errorClass(), kInvalidOrientationStyle, name);
}

// The cast checks nothing, so the argument must already be a vector of doubles. Null stays null,
// which ctor and set_rawData test for afterwards.
DoubleVectorObject* numbersOf(ScriptObject* vector)
{
    return static_cast<DoubleVectorObject*>(vector);
}

const aot::api::Vector3DObjectSlots& components(const Vector3DObject* v)
{
    return v->slots;
}

// The translation matrix of (x, y, z).
Matrix3DData translationOf(float x, float y, float z)
{
    Matrix3DData t = kIdentity;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

// A Vector3D's x, y, z with the given w; the default when there is none.
Vector4Data pointOf(const Vector3DObject* v, Vector4Data fallback, float w)
{
    // The fallback comes back with its own w; the w argument applies just to a vector that was
    // given.
    if (!v)
        return fallback;
    return {static_cast<float>(v->slots.x), static_cast<float>(v->slots.y), static_cast<float>(v->slots.z), w};
}

// The pointing of m toward pos with the local at and up directions: m is
// turned toward pos with the fixed up (0, -1, 0), then the turn that takes
// at and up there (built on the identity, transposed) is applied first.
// False, m unchanged, when either turn cannot be built.
bool pointMatrixAt(Matrix3DData* m, const Vector3DObject* pos, const Vector3DObject* at, const Vector3DObject* up)
{
    // The kernel subtracts all four components from the matrix position,
    // whose w is 0: a w of 1 would leave -1 in the direction's w and give
    // the turned matrix a perspective row and a moved position. Directions
    // and the target therefore go in with w 0.
    const Vector4Data target = pointOf(pos, {0, 0, 0, 0}, 0);
    const Vector4Data localAt = pointOf(at, {0, 1, 0, 0}, 0);
    const Vector4Data localUp = pointOf(up, {0, 0, 1, 0}, 0);
    const Vector4Data fixedUp = {0, -1, 0, 0};
    // The turn is built on a copy, so that a failure in either step below leaves the caller's
    // matrix untouched.
    Matrix3DData turned = *m;
    if (!matrix3DPointAt(&turned, &target, &fixedUp, 0))
        return false;
    // Starting from the identity puts the viewing position at the origin, so localAt acts as a
    // plain direction.
    Matrix3DData local = kIdentity;
    if (!matrix3DPointAt(&local, &localAt, &localUp, 0))
        return false;
    // The transpose of a rotation is its inverse. The result takes the local at and up directions
    // back to the axes that the first turn is built on.
    matrix3DTranspose(&local);
    matrix3DPrepend(&turned, &local);
    *m = turned;
    return true;
}

}  // namespace

Matrix3DObject::Matrix3DObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate), raw(kIdentity)
{
}

// The signature "nnnn" stands for four numbers, hence the widening to double. The cast relies on
// kVector3DClassId resolving to the class whose instances are Vector3DObject.
Vector3DObject* Matrix3DObject::newVector3D(float x, float y, float z, float w)
{
    PlayerToplevel* top = playerToplevelOf(this);
    return static_cast<Vector3DObject*>(top->constructWithSignature(
        top->resolveClassById(kVector3DClassId), "nnnn", static_cast<double>(x), static_cast<double>(y),
        static_cast<double>(z), static_cast<double>(w)));
}

Matrix3DObject* Matrix3DObject::newMatrix3D(const Matrix3DData& values)
{
    PlayerToplevel* top = playerToplevelOf(this);
    auto* made = static_cast<Matrix3DObject*>(top->constructWithSignature(top->resolveClassById(kMatrix3DClassId), ""));
    // The new matrix has no owner yet, so storing raw directly leaves no node out of step.
    made->raw = values;
    return made;
}

// ---- Owner

void Matrix3DObject::setOwner(Matrix3DNode* node)
{
    // Binding the same node again keeps raw and the holder as they are.
    if (node == m_owner)
        return;
    // The snapshot has to come before m_owner is cleared, because refreshFromOwner returns at once
    // without an owner. Moving straight from one node to another takes no snapshot: raw keeps its
    // old values until the next refresh.
    if (!node && m_owner)
        refreshFromOwner();
    m_owner = node;
    // The holder changes together with m_owner, so that the object kept alive is the one whose
    // record is in use.
    m_ownerHolder = node ? node->recordHolder() : nullptr;
}

void Matrix3DObject::forgetOwner()
{
    m_owner = nullptr;
    m_ownerHolder = nullptr;
}

void Matrix3DObject::refreshFromOwner()
{
    if (!m_owner)
        return;
    // The record can disappear while the matrix is bound, so it is tested before each read. raw
    // then keeps the values it had.
    if (!m_owner->has3DTransform()) {
        forgetOwner();
        return;
    }
    m_owner->read3DTransform(&raw);
    // Elements 12 to 14 are the lengths in the matrix, so they alone change unit: 200 twips become
    // 10 pixels. Element 15 is left out.
    for (int i = 12; i < 15; ++i)
        raw.m[i] = raw.m[i] * kPixelsPerTwip;
}

void Matrix3DObject::writeThrough()
{
    if (!m_owner)
        return;
    if (!m_owner->has3DTransform()) {
        forgetOwner();
        return;
    }
    // The conversion runs on a copy because raw stays in pixels. Scaling raw itself would multiply
    // its translation by 20 on each write.
    Matrix3DData record = raw;
    for (int i = 12; i < 15; ++i)
        record.m[i] = record.m[i] * kTwipsPerPixel;
    m_owner->write3DTransform(record);
}

// ---- Natives

void Matrix3DObject::ctor(ScriptObject* v)
{
    raw = kIdentity;
    // A vector of another length leaves the identity, without an error.
    DoubleVectorObject* values = numbersOf(v);
    if (!values || values->get_length() != kMatrix3DElements)
        return;
    for (uint32_t i = 0; i < kMatrix3DElements; ++i)
        raw.m[i] = static_cast<float>(values->getElement(i));
}

// The vector is a fresh copy, so script that edits its elements must assign it back to change the
// matrix. The numbers are widened floats: an element set to 0.1 reads back as about 0.100000001.
ScriptObject* Matrix3DObject::get_rawData()
{
    DoubleVectorObject* out = DoubleVectorClass::of(toplevel())->newVector(kMatrix3DElements);
    for (uint32_t i = 0; i < kMatrix3DElements; ++i)
        out->setElement(i, static_cast<double>(raw.m[i]));
    return out;
}

void Matrix3DObject::set_rawData(ScriptObject* v)
{
    DoubleVectorObject* values = numbersOf(v);
    // Null or a vector of the wrong length is ignored without an error, and the matrix keeps its
    // values.
    if (!values || values->get_length() != kMatrix3DElements)
        return;
    // Kept so that a rejected matrix can be undone: the determinant is taken from raw after the
    // new values are in it.
    const Matrix3DData saved = raw;
    for (uint32_t i = 0; i < kMatrix3DElements; ++i)
        raw.m[i] = static_cast<float>(values->getElement(i));
    // A free-standing matrix accepts singular values, so the test below is reserved for bound
    // ones.
    if (!m_owner)
        return;
    // A bound matrix must stay invertible: the node is drawn through it.
    if (matrix3DDeterminant(&raw) == 0.0f) {
        // Restored before the throw, which leaves the function, so script that catches the error
        // still finds the old matrix, in step with the node.
        raw = saved;
        throwArgumentError(this, kSingularRawMatrix);
    }
    writeThrough();
}

Vector3DObject* Matrix3DObject::get_position()
{
    return newVector3D(raw.m[12], raw.m[13], raw.m[14], 0.0f);
}

void Matrix3DObject::set_position(Vector3DObject* pos)
{
    // A null position is ignored here, where most other natives raise an error for a null
    // argument.
    if (!pos)
        return;
    raw.m[12] = static_cast<float>(components(pos).x);
    raw.m[13] = static_cast<float>(components(pos).y);
    raw.m[14] = static_cast<float>(components(pos).z);
    writeThrough();
}

double Matrix3DObject::get_determinant()
{
    return static_cast<double>(matrix3DDeterminant(&raw));
}

void Matrix3DObject::identity()
{
    raw = kIdentity;
    writeThrough();
}

bool Matrix3DObject::invert()
{
    // Inverted on a copy, so that false means that neither raw nor the node has changed.
    Matrix3DData inverted = raw;
    if (!matrix3DInvert(&inverted))
        return false;
    raw = inverted;
    writeThrough();
    return true;
}

// Elements 12, 13 and 14 trade places with 3, 7 and 11, so a translation ends up in the bottom row
// and the old bottom row becomes the translation.
void Matrix3DObject::transpose()
{
    matrix3DTranspose(&raw);
    writeThrough();
}

void Matrix3DObject::append(Matrix3DObject* lhs)
{
    checkNull(this, lhs, "lhs");
    // Copied first because lhs may be this same matrix; the kernel would otherwise read its
    // operand while overwriting it.
    const Matrix3DData other = lhs->raw;
    matrix3DAppend(&raw, &other);
    writeThrough();
}

void Matrix3DObject::prepend(Matrix3DObject* rhs)
{
    checkNull(this, rhs, "rhs");
    const Matrix3DData other = rhs->raw;
    matrix3DPrepend(&raw, &other);
    writeThrough();
}

// Adds to the last column without a matrix product. This equals appending a translation matrix
// when the bottom row (elements 3, 7, 11 and 15) is 0, 0, 0, 1.
void Matrix3DObject::appendTranslation(double x, double y, double z)
{
    raw.m[12] = raw.m[12] + static_cast<float>(x);
    raw.m[13] = raw.m[13] + static_cast<float>(y);
    raw.m[14] = raw.m[14] + static_cast<float>(z);
    writeThrough();
}

// The offset passes through the matrix's own rotation and scale, which takes a full product. With
// a scale of 2, a prepended x of 5 moves element 12 by 10, while an appended one moves it by 5.
void Matrix3DObject::prependTranslation(double x, double y, double z)
{
    const Matrix3DData t = translationOf(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    matrix3DPrepend(&raw, &t);
    writeThrough();
}

// A zero factor would flatten an axis and leave the matrix without an inverse. Negative factors
// pass and mirror the axis. Callers run this before they touch raw.
void Matrix3DObject::checkScale(double x, double y, double z)
{
    if (x == 0 || y == 0 || z == 0)
        throwArgumentError(this, kZeroScale);
}

void Matrix3DObject::appendScale(double xScale, double yScale, double zScale)
{
    checkScale(xScale, yScale, zScale);
    Matrix3DData s;
    // Nothing is stored in s beforehand, so this call has to fill the whole matrix.
    matrix3DScale(&s, static_cast<float>(xScale), static_cast<float>(yScale), static_cast<float>(zScale), true);
    matrix3DAppend(&raw, &s);
    writeThrough();
}

void Matrix3DObject::prependScale(double xScale, double yScale, double zScale)
{
    checkScale(xScale, yScale, zScale);
    Matrix3DData s;
    matrix3DScale(&s, static_cast<float>(xScale), static_cast<float>(yScale), static_cast<float>(zScale), true);
    matrix3DPrepend(&raw, &s);
    writeThrough();
}

// Shared by appendRotation and prependRotation, which differ just in the side on which the
// finished rotation is multiplied. The angle arrives in degrees and the kernel takes radians: 90
// becomes about 1.5708.
void Matrix3DObject::rotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint, bool appendIt)
{
    checkNull(this, axis, "axis");
    const auto& a = components(axis);
    Matrix3DData r;
    // The axis is taken as it is, not normalised.
    matrix3DAxisAngleRotation(&r, degrees * kPi / 180, static_cast<float>(a.x), static_cast<float>(a.y),
                              static_cast<float>(a.z), true);
    if (pivotPoint) {
        // The rotation about the axis through the pivot: translate(-p),
        // rotate, translate(+p).
        const auto& p = components(pivotPoint);
        const auto px = static_cast<float>(p.x);
        const auto py = static_cast<float>(p.y);
        const auto pz = static_cast<float>(p.z);
        // Each append adds a step that acts after those already in about, so the order of these
        // calls is the order in which a point meets them. A point at the pivot (10, 0, 0) goes to
        // the origin, stays there under the rotation and returns to (10, 0, 0).
        Matrix3DData about = translationOf(-px, -py, -pz);
        matrix3DAppend(&about, &r);
        const Matrix3DData back = translationOf(px, py, pz);
        matrix3DAppend(&about, &back);
        r = about;
    }
    // Appended, the rotation acts after what the matrix already does; prepended, it acts before,
    // in the matrix's local space.
    if (appendIt)
        matrix3DAppend(&raw, &r);
    else
        matrix3DPrepend(&raw, &r);
    writeThrough();
}

void Matrix3DObject::appendRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint)
{
    rotation(degrees, axis, pivotPoint, true);
}

void Matrix3DObject::prependRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint)
{
    rotation(degrees, axis, pivotPoint, false);
}

// The point enters with an implied w of 1, so the translation counts. The transformed w is handed
// back in the result's w, and a caller that wants perspective divides by it, as projectVector
// does.
Vector3DObject* Matrix3DObject::transformVector(Vector3DObject* v)
{
    checkNull(this, v, "vector");
    const float p[3] = {static_cast<float>(components(v).x), static_cast<float>(components(v).y),
                        static_cast<float>(components(v).z)};
    float out[4];
    // No division by w'.
    matrix3DTransformPoint(&raw, out, p);
    return newVector3D(out[0], out[1], out[2], out[3]);
}

Vector3DObject* Matrix3DObject::deltaTransformVector(Vector3DObject* v)
{
    checkNull(this, v, "vector");
    const float p[3] = {static_cast<float>(components(v).x), static_cast<float>(components(v).y),
                        static_cast<float>(components(v).z)};
    float out[4];
    matrix3DTransformPoint(&raw, out, p);
    // The kernel transforms a point, translation included, so taking the last column away again
    // leaves the rotation and scale alone. With a scale of 2 and a translation of 10, an x of 3
    // gives 16 - 10 = 6.
    return newVector3D(out[0] - raw.m[12], out[1] - raw.m[13], out[2] - raw.m[14], out[3] - raw.m[15]);
}

void Matrix3DObject::transformVectors(ScriptObject* vin, ScriptObject* vout)
{
    checkNull(this, vin, "vin");
    checkNull(this, vout, "vout");
    DoubleVectorObject* in = numbersOf(vin);
    DoubleVectorObject* out = numbersOf(vout);
    // A trailing partial triple is ignored.
    const uint32_t n = in->get_length() / 3;
    // The output grows when it is too short and is not cut when it is longer: seven input numbers
    // make two triples, six numbers are written, and later elements keep their values.
    if (out->get_length() < 3 * n)
        out->set_length(3 * n);
    // The length is read again after set_length, and nothing is written if the vector still has no
    // room for n triples.
    if (n == 0 || out->get_length() / 3 < n)
        return;
    for (uint32_t i = 0; i < n; ++i) {
        // A triple is read completely before its result is stored at the same indices, so vin and
        // vout may be the same vector.
        const float p[3] = {static_cast<float>(in->getElement(3 * i)), static_cast<float>(in->getElement(3 * i + 1)),
                            static_cast<float>(in->getElement(3 * i + 2))};
        float t[4];
        matrix3DTransformPoint(&raw, t, p);
        for (uint32_t k = 0; k < 3; ++k)
            out->setElement(3 * i + k, static_cast<double>(t[k]));
    }
}

// Splits the matrix into three Vector3D objects, in the order recompose expects: translation,
// rotation, scale. The matrix itself is left unchanged. The meaning of the middle one depends on
// the style, so the same style name has to be passed to both.
ScriptObject* Matrix3DObject::decompose(String* orientationStyle)
{
    const int32_t style = orientationStyleOf(this, orientationStyle);
    Vector4Data translation{};
    Matrix3DData rotationMatrix = kIdentity;
    float scale[3] = {};
    // The kernel's success is not tested: a singular upper part gives what
    // it leaves in its outputs.
    matrix3DDecompose(&raw, &translation, &rotationMatrix, scale);
    Vector4Data turn{};
    if (style == kEulerAngles) {
        float angles[3];
        matrix3DToEuler(angles, &rotationMatrix);
        // Three angles in radians, with w unused.
        turn = {angles[0], angles[1], angles[2], 0.0f};
    } else {
        Vector4Data q;
        // The quaternion is also the way to the axis and angle, so both remaining styles start
        // here.
        matrix3DToQuaternion(&q, &rotationMatrix, true);
        if (style == kQuaternion) {
            turn = q;
        } else {
            Vector4Data axis{};
            double angle = 0;
            quaternionToAxisAngle(&q, &axis, &angle);
            // The axis fills x, y and z, and the angle goes into w, in radians.
            turn = {axis.x, axis.y, axis.z, static_cast<float>(angle)};
        }
    }
    PlayerToplevel* top = playerToplevelOf(this);
    ObjectVectorObject* result =
        VectorClass::of(toplevel())->newVector(top->resolveClassById(kVector3DClassId), 3);
    result->setUintProperty(0, newVector3D(translation.x, translation.y, translation.z, 0.0f)->toAtom());
    result->setUintProperty(1, newVector3D(turn.x, turn.y, turn.z, turn.w)->toAtom());
    result->setUintProperty(2, newVector3D(scale[0], scale[1], scale[2], 0.0f)->toAtom());
    return result;
}

// Null components and bad style names raise errors, while a list that is too short or has a null
// entry gives false. These tests and the quaternion test come before the first write to raw, so a
// refused call leaves the matrix as it was.
bool Matrix3DObject::recompose(ScriptObject* components, String* orientationStyle)
{
    checkNull(this, components, "components");
    const int32_t style = orientationStyleOf(this, orientationStyle);
    auto* list = static_cast<ObjectVectorObject*>(components);
    if (list->get_length() < 3)
        return false;
    Vector3DObject* parts[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const Atom item = list->getUintProperty(i);
        // Tested before the atom is turned into a pointer, since the slots are read through it
        // below.
        if (!isNonNullObject(item))
            return false;
        parts[i] = static_cast<Vector3DObject*>(atomToObject(item));
    }
    // The parameter named components hides the helper function of that name, so the slots are read
    // directly here.
    const auto& t = parts[0]->slots;
    const auto& r = parts[1]->slots;
    const auto& s = parts[2]->slots;
    Matrix3DData turn = kIdentity;
    if (style == kEulerAngles) {
        // Rz . Ry . Rx: x first, then y, then z.
        matrix3DPrincipalRotation(&turn, kMatrix3DAxisX, static_cast<float>(r.x), true);
        // The false flag adds this turn to the one already in turn; the x call above passes true
        // to start afresh. Swapping the calls would change the resulting orientation.
        matrix3DPrincipalRotation(&turn, kMatrix3DAxisY, static_cast<float>(r.y), false);
        matrix3DPrincipalRotation(&turn, kMatrix3DAxisZ, static_cast<float>(r.z), false);
    } else if (style == kAxisAngle) {
        Vector4Data axis = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z), 0.0f};
        // An axis of another length is accepted: (0, 0, 2) becomes (0, 0, 1). The angle in r.w is
        // already in radians, unlike the degrees that rotation takes.
        vector3Normalize(&axis);
        matrix3DAxisAngleRotation(&turn, static_cast<float>(r.w), axis.x, axis.y, axis.z, true);
    } else {
        const Vector4Data q = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z),
                               static_cast<float>(r.w)};
        // This is the squared length, with no root taken. The tolerance is tight: (0, 0, 0.7071,
        // 0.7071) gives about 0.99998 and is refused, while 0.70711 twice gives about 1.000009 and
        // passes.
        const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // NaN compares false with both limits, so isfinite is what catches it.
        if (!std::isfinite(norm) || norm < 0.99999f || norm > 1.00001f)
            throwArgumentError(this, kInvalidParameter);
        matrix3DFromQuaternion(&turn, &q, true);
    }
    // Scaled, then rotated, then translated.
    matrix3DScale(&raw, static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z), true);
    matrix3DAppend(&raw, &turn);
    // Set after the product, so the translation is stored as given and is neither scaled nor
    // rotated.
    raw.m[12] = static_cast<float>(t.x);
    raw.m[13] = static_cast<float>(t.y);
    raw.m[14] = static_cast<float>(t.z);
    writeThrough();
    return true;
}

void Matrix3DObject::interpolateTo(Matrix3DObject* toMat, double percent)
{
    checkNull(this, toMat, "toMat");
    // Despite its name, percent is a fraction: 0.5 is half way, and values outside 0 to 1 are
    // clamped, so 2.5 acts as 1.
    const float t = static_cast<float>(percent < 0 ? 0 : percent > 1 ? 1 : percent);
    // Copied because toMat may be this matrix, whose raw is rewritten by the interpolation.
    const Matrix3DData target = toMat->raw;
    matrix3DInterpolate(&raw, &target, t);
    writeThrough();
}

// ---- Matrix3D's class

Matrix3DObject* Matrix3DClass::interpolate(Matrix3DObject* fromMat, Matrix3DObject* toMat, double percent)
{
    checkNull(this, fromMat, "fromMat");
    checkNull(this, toMat, "toMat");
    // The result starts as a free-standing copy of fromMat, so both arguments keep their values
    // and setValues below has no node to update.
    Matrix3DObject* result = fromMat->newMatrix3D(fromMat->values());
    Matrix3DData values = result->values();
    const float t = static_cast<float>(percent < 0 ? 0 : percent > 1 ? 1 : percent);
    matrix3DInterpolate(&values, &toMat->values(), t);
    result->setValues(values);
    return result;
}

void Matrix3DObject::pointAt(Vector3DObject* pos, Vector3DObject* at, Vector3DObject* up)
{
    checkNull(this, pos, "position");
    // A pointing that fails has changed nothing, so the node is not written or marked either.
    if (pointMatrixAt(&raw, pos, at, up))
        writeThrough();
}

// ---- Utils3D

Matrix3DObject* Utils3DClass::pointTowards(double percent, Matrix3DObject* mat, Vector3DObject* pos,
                                           Vector3DObject* at, Vector3DObject* up)
{
    checkNull(this, mat, "fromMat");
    checkNull(this, pos, "target");
    Matrix3DObject* result = mat->newMatrix3D(mat->values());
    // The target: the identity at mat's translation, turned toward pos.
    Matrix3DData target = kIdentity;
    // Runs to element 15, so the whole position column is copied, w included.
    for (int i = 12; i < 16; ++i)
        target.m[i] = mat->values().m[i];
    // When the turn cannot be built, the caller still gets a new matrix, equal to mat.
    if (!pointMatrixAt(&target, pos, at, up))
        return result;
    // The position column is put back after the turn, so both ends of the interpolation share
    // mat's position and just the upper part moves between them.
    for (int i = 12; i < 16; ++i)
        target.m[i] = mat->values().m[i];
    Matrix3DData values = result->values();
    matrix3DInterpolate(&values, &target, static_cast<float>(percent < 0 ? 0 : percent > 1 ? 1 : percent));
    result->setValues(values);
    return result;
}

Atom Utils3DClass::construct(int32_t, Atom*)
{
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kCannotInstantiate,
                           core()->newStringFromUtf8CString("Utils3D"));
}

Vector3DObject* Utils3DClass::projectVector(Matrix3DObject* m, Vector3DObject* v)
{
    checkNull(this, m, "matrix");
    checkNull(this, v, "vector");
    const auto& c = v->slots;
    const float p[3] = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)};
    float out[4];
    matrix3DTransformPoint(&m->values(), out, p);
    // x, y and z are divided by the transformed w, which is itself kept in w: (20, 10, 4, 2) gives
    // (10, 5, 2, 2). The vector is made through m because newVector3D belongs to the matrix
    // object.
    return m->newVector3D(out[0] / out[3], out[1] / out[3], out[2] / out[3], out[3]);
}

void Utils3DClass::projectVectors(Matrix3DObject* m, ScriptObject* verts, ScriptObject* projectedVerts,
                                  ScriptObject* uvts)
{
    checkNull(this, m, "matrix");
    checkNull(this, verts, "vertices");
    checkNull(this, projectedVerts, "projectedVertices");
    checkNull(this, uvts, "uvts");
    DoubleVectorObject* in = numbersOf(verts);
    DoubleVectorObject* projected = numbersOf(projectedVerts);
    DoubleVectorObject* uvt = numbersOf(uvts);
    const uint32_t n = in->get_length() / 3;
    // A vertex takes three input numbers, two in the projected vector and three in uvts. Both
    // outputs grow when too short and are not cut when longer.
    if (projected->get_length() < 2 * n)
        projected->set_length(2 * n);
    if (uvt->get_length() < 3 * n)
        uvt->set_length(3 * n);
    if (n == 0 || projected->get_length() / 2 < n || uvt->get_length() < in->get_length())
        return;
    for (uint32_t i = 0; i < n; ++i) {
        const float p[3] = {static_cast<float>(in->getElement(3 * i)), static_cast<float>(in->getElement(3 * i + 1)),
                            static_cast<float>(in->getElement(3 * i + 2))};
        float t[4];
        matrix3DTransformPoint(&m->values(), t, p);
        projected->setElement(2 * i, static_cast<double>(t[0] / t[3]));
        projected->setElement(2 * i + 1, static_cast<double>(t[1] / t[3]));
        // Just the third number of the uvt triple is written, so u and v keep the caller's values.
        // A transformed (20, 10, 4, 2) stores 10 and 5 as the projected pair and 0.5 here.
        uvt->setElement(3 * i + 2, static_cast<double>(1.0f / t[3]));
    }
}

}  // namespace tolvane
