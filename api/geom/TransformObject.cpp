/*
 * Moves a display object's placement, colour, bounds and projection between script objects and the
 * node that holds them. Each property call looks the node up again through the installed access,
 * so no node pointer is kept between calls, and a display object without a node reads as null.
 * Most setters share one shape: check the value, find the node, convert and store, then mark the
 * node. The 2D and 3D forms exclude each other: storing a 2D matrix drops the 3D transform, and
 * storing a Matrix3D promotes the node. A Matrix3D stays tied to its node by an owner link and a
 * binding that have to be set and cleared together.
 */
#include "api/geom/TransformObject.h"

#include "api/geom/GeometryClasses.h"
#include "api/geom/Matrix3DObject.h"
#include "api/geom/PerspectiveProjectionObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/foundation/geometry/Matrix3DInvert.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/Viewport3D.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

namespace {

constexpr int32_t kTransformMatrix3DClassId = 170;
// Error ids raised here.
constexpr int32_t kSingularMatrix3D = 2188;
constexpr int32_t kMatrix3DOfAnotherObject = 2189;
// Content of this SWF version and later may set a null matrix.
constexpr int32_t kFirst3DVersion = 10;
// Compares above kFirst3DVersion, so without a version callback set_matrix accepts null.
constexpr int32_t kNewestVersion = 0x7FFFFFFF;

constexpr double kTransformTwipsPerPixel = 20.0;
constexpr double kFixedOne = 256.0;

// Shared by every TransformObject. Both callbacks start null, so each is tested before it is
// called.
TransformNodeAccess g_access;

// A Number as the node keeps a colour term: truncated toward zero (saturating,
// NaN 0), then its low 16 bits.
int16_t lowSixteenBits(double v)
{
    // Values past 16 bits wrap instead of clamping: 40000 becomes -25536, and 1e300 saturates to
    // 0x7FFFFFFF first and ends as -1. Going through the unsigned types keeps exactly the low
    // bits.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(saturatingTruncateToInt32(v))));
}

}  // namespace

TransformObject::TransformObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    // Stays null until ctor runs; displayNode gives null for that state.
    displayObject = nullptr;
}

TransformObject::~TransformObject()
{
    displayObject = nullptr;
}

void TransformObject::setNodeAccess(const TransformNodeAccess& access)
{
    g_access = access;
}

TransformNode* TransformObject::nodeOf(ScriptObject* object)
{
    if (!object || !g_access.nodeOf)
        return nullptr;
    return g_access.nodeOf(object);
}

TransformNode* TransformObject::displayNode() const
{
    return nodeOf(displayObject.value());
}

// A new Matrix of a node's matrix: a..d in its number form, the translation
// in pixels.
MatrixObject* TransformObject::newMatrixOf(const MATRIX& m)
{
    return static_cast<MatrixObject*>(PlayerToplevel::of(toplevel())->newMatrix(
        matrixGetA(&m), matrixGetB(&m), matrixGetC(&m), matrixGetD(&m), m.tx, m.ty));
}

int32_t TransformObject::contentVersion()
{
    return g_access.contentVersion ? g_access.contentVersion(toplevel()) : kNewestVersion;
}

void TransformObject::ctor(ScriptObject* object)
{
    // The check runs before the assignment, so a null argument raises its error and is not stored.
    PlayerToplevel::of(toplevel())->checkNullArgument(object ? object->toAtom() : kNullObjectAtom, "displayObject");
    displayObject = object;
}

MatrixObject* TransformObject::get_matrix()
{
    TransformNode* node = displayNode();
    // A node in 3D has no plain 2D matrix to show, so script reads null here and uses get_matrix3D
    // instead.
    if (!node || node->has3DMatrix())
        return nullptr;
    return newMatrixOf(node->matrix());
}

void TransformObject::set_matrix(MatrixObject* value)
{
    // Tested before the node lookup, so older content gets the error even when the display object
    // has no node.
    if (!value && contentVersion() < kFirst3DVersion)
        PlayerToplevel::of(toplevel())->checkNullArgument(kNullObjectAtom, "matrix");
    TransformNode* node = displayNode();
    if (!node)
        return;
    // Null switches the node to 3D, starting from its current 2D matrix. From then on get_matrix
    // returns null for as long as has3DMatrix holds.
    if (!value) {
        node->promoteTo3D();
        node->refresh3DSurfaces();
        node->setDirty();
        node->setScriptPlaced();
        return;
    }
    // Remembered now because drop3DTransform clears the state it reads, and the refresh further
    // down depends on it.
    const bool dropped3D = node->has3DMatrix();
    if (dropped3D) {
        // The Matrix3D has to be released while the node can still name it, since drop3DTransform
        // unbinds it. Otherwise it would go on pointing at the record of a node that has left 3D.
        // With a null owner it can be assigned to a node again.
        if (Matrix3DObject* bound = node->boundMatrix3D())
            bound->setOwner(nullptr);
        node->drop3DTransform();
    }
    const auto& v = value->slots;
    MATRIX m;
    // The identity call comes first because it hands the node's number form to the record that
    // matrixSet then fills. A tx of 1.57 pixels is 31.4 twips, is stored as 31 and reads back as
    // 1.55.
    matrixSetIdentity(&m, node->numberForm());
    // The translation in twips truncates toward zero and saturates; NaN is 0.
    matrixSet(&m, v.a, v.b, v.c, v.d, saturatingTruncateToInt32(v.tx * kTransformTwipsPerPixel),
              saturatingTruncateToInt32(v.ty * kTransformTwipsPerPixel));
    node->setMatrix(m);
    // Needed only when a 3D transform was dropped, and done once the new 2D matrix is in place.
    if (dropped3D)
        node->refresh3DSurfaces();
    node->setDirty();
    node->setScriptPlaced();
}

ColorTransformObject* TransformObject::get_colorTransform()
{
    TransformNode* node = displayNode();
    if (!node)
        return nullptr;
    return static_cast<ColorTransformObject*>(PlayerToplevel::of(toplevel())->newColorTransform(node->colorTransform()));
}

ColorTransform TransformObject::colorTransformRecord(const ColorTransformObject* value)
{
    const auto& v = value->slots;
    ColorTransform record{};
    // A multiplier of 0.5 is stored as 128 and 1.0 as 256. 200.0 gives 51200, which wraps to
    // -14336.
    record.rMul = lowSixteenBits(v.redMultiplier * kFixedOne);
    record.gMul = lowSixteenBits(v.greenMultiplier * kFixedOne);
    record.bMul = lowSixteenBits(v.blueMultiplier * kFixedOne);
    record.aMul = lowSixteenBits(v.alphaMultiplier * kFixedOne);
    record.rAdd = lowSixteenBits(v.redOffset);
    record.gAdd = lowSixteenBits(v.greenOffset);
    record.bAdd = lowSixteenBits(v.blueOffset);
    record.aAdd = lowSixteenBits(v.alphaOffset);
    // The flags are taken from the stored values, not from the script's Numbers: an offset of 0.9
    // truncates to 0 and so sets no addend flag.
    const int16_t unit = kColorTransformUnitMultiplier;
    if (record.rMul != unit || record.gMul != unit || record.bMul != unit || record.aMul != unit)
        record.flags |= kColorTransformHasMultipliers;
    if (record.rAdd != 0 || record.gAdd != 0 || record.bAdd != 0 || record.aAdd != 0)
        record.flags |= kColorTransformHasAddends;
    return record;
}

void TransformObject::set_colorTransform(ColorTransformObject* value)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "colorTransform");
    TransformNode* node = displayNode();
    if (!node)
        return;
    // The node skips storing an equal record, but both marks below are set regardless.
    node->setColorTransform(colorTransformRecord(value));
    node->setDirty();
    node->setScriptPlaced();
}

MatrixObject* TransformObject::get_concatenatedMatrix()
{
    TransformNode* node = displayNode();
    if (!node || node->has3DMatrix())
        return nullptr;
    return newMatrixOf(node->concatenatedMatrix());
}

ColorTransformObject* TransformObject::get_concatenatedColorTransform()
{
    TransformNode* node = displayNode();
    if (!node)
        return nullptr;
    return static_cast<ColorTransformObject*>(
        PlayerToplevel::of(toplevel())->newColorTransform(node->concatenatedColorTransform()));
}

RectangleObject* TransformObject::get_pixelBounds()
{
    TransformNode* node = displayNode();
    if (!node)
        return nullptr;
    // Edges become position and size: xmin 10 and xmax 110 give x 10 and width 100.
    const SRECT r = node->pixelBounds();
    return static_cast<RectangleObject*>(
        PlayerToplevel::of(toplevel())->newRectangle(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin));
}

Matrix3DObject* TransformObject::get_matrix3D()
{
    TransformNode* node = displayNode();
    if (!node)
        return nullptr;
    // An existing binding wins, which keeps the object's identity stable for script.
    if (Matrix3DObject* bound = node->boundMatrix3D())
        return bound;
    if (!node->has3DMatrix())
        return nullptr;
    // One object per node while bound: every read returns it.
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    auto* made = static_cast<Matrix3DObject*>(top->constructWithSignature(top->resolveClassById(kTransformMatrix3DClassId), ""));
    // The owner is set first because refreshFromOwner works through it.
    made->setOwner(node->matrix3DRecord());
    node->setBoundMatrix3D(made);
    made->refreshFromOwner();
    return made;
}

void TransformObject::set_matrix3D(Matrix3DObject* value)
{
    TransformNode* node = displayNode();
    // The value is validated before the missing-node test, so a bad Matrix3D raises its error even
    // when there is nothing to store it in.
    if (value) {
        // Assigning the Matrix3D already tied to this node changes nothing and leaves the marks
        // alone.
        if (node && value->owner() == node->matrix3DRecord())
            return;
        // A Matrix3D serves one node at a time; it must be released by its present node before
        // another can take it.
        if (value->owner())
            ErrorClass::throwError(toplevel()->argumentErrorClass(), kMatrix3DOfAnotherObject);
        // Only a determinant of exactly 0 is refused, such as that of a matrix whose z scale is 0.
        if (matrix3DDeterminant(&value->values()) == 0.0f)
            ErrorClass::throwError(toplevel()->argumentErrorClass(), kSingularMatrix3D);
    }
    if (!node)
        return;
    // Call only with a non-null value and a node already in 3D. The owner is set before
    // writeThrough, which sends the values on to it.
    auto bind = [&] {
        value->setOwner(node->matrix3DRecord());
        node->setBoundMatrix3D(value);
        value->writeThrough();
    };
    if (node->has3DMatrix()) {
        if (!value) {
            if (Matrix3DObject* bound = node->boundMatrix3D())
                bound->setOwner(nullptr);
            node->setBoundMatrix3D(nullptr);
            node->drop3DTransform();
            node->refresh3DSurfaces();
        } else {
            // The previous Matrix3D is cut loose before its replacement is bound, so two objects
            // never claim the same record.
            if (Matrix3DObject* bound = node->boundMatrix3D(); bound && bound != value)
                bound->setOwner(nullptr);
            bind();
        }
    } else if (value) {
        node->promoteTo3D();
        // Promotion may leave the node without a 3D matrix, so the state is read again before
        // binding.
        if (node->has3DMatrix()) {
            bind();
            node->refresh3DSurfaces();
        }
    }
    node->setDirty();
    node->setScriptPlaced();
}

}  // namespace tolvane

namespace tolvane {

namespace {

// A node's 3D matrix in pixels: the projection-space matrix scaled by
// 20 / render scale, its translation from twips to pixels.
Matrix3DData matrix3DInPixels(const Matrix3DData& projected, float k)
{
    Matrix3DData m = projected;
    matrix3DScale(&m, k, k, k, false);
    // Elements 12 to 14 are the translation, and 0.05 is 1/20: 400 twips become 20 pixels.
    for (int i = 12; i < 15; ++i)
        m.m[i] = m.m[i] * 0.05f;
    return m;
}

}  // namespace

Matrix3DObject* TransformObject::getRelativeMatrix3D(ScriptObject* relativeTo)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(relativeTo ? relativeTo->toAtom() : kNullObjectAtom, "relativeTo");
    TransformNode* node = displayNode();
    Matrix3DData own;
    // The order of the tests matters: own is filled only when matrix3DToProjection succeeds.
    if (!node || !node->has3DMatrix() || !node->matrix3DToProjection(&own))
        return nullptr;
    // Taken from this node's surface and used for the other node's 3D matrix too, so both end in
    // the same units. A render scale of 4 gives k = 5.
    const float k = 20.0f / node->surfaceRenderScale();
    Matrix3DData m = matrix3DInPixels(own, k);
    Matrix3DData r;
    TransformNode* other = nodeOf(relativeTo);
    Matrix3DData otherProjected;
    if (other && other->has3DMatrix() && other->matrix3DToProjection(&otherProjected)) {
        r = matrix3DInPixels(otherProjected, k);
    } else {
        // The other object is not in 3D: its flat matrix is lifted to 3D, or the identity stands
        // in when it has no node, which leaves this object's own matrix as the result.
        const MATRIX flat = other ? other->concatenatedMatrixToSurface() : MATRIX{};
        r = Matrix3DData{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        if (other)
            matrix3DFrom2D(&r, &flat, 1.0f);
        for (int i = 12; i < 15; ++i)
            r.m[i] = r.m[i] * 0.05f;
    }
    // Appending the inverse cancels the other object's placement. For an invertible matrix,
    // relating an object to itself gives the identity, apart from rounding.
    matrix3DInvert(&r);
    matrix3DAppend(&m, &r);
    auto* made = static_cast<Matrix3DObject*>(top->constructWithSignature(top->resolveClassById(kTransformMatrix3DClassId), ""));
    // No owner or binding is set, unlike in get_matrix3D: the result is a detached snapshot.
    made->setValues(m);
    return made;
}

PerspectiveProjectionObject* TransformObject::get_perspectiveProjection()
{
    TransformNode* node = displayNode();
    if (!node)
        return nullptr;
    // Reading can create state: a root without a projection is given its default one here. Other
    // nodes without their own projection yield null.
    if (!node->projection() && !(node->isOwnRoot() && node->createRootProjection()))
        return nullptr;
    ClassClosure* cls = PerspectiveProjectionClass::of(toplevel());
    if (!cls)
        return nullptr;
    auto* made = static_cast<PerspectiveProjectionObject*>(PlayerToplevel::of(toplevel())->constructWithSignature(cls, ""));
    // The new object is tied to the display object rather than to the Viewport3D found above.
    made->setDisplayObject(displayObject.value());
    return made;
}

void TransformObject::set_perspectiveProjection(PerspectiveProjectionObject* value)
{
    TransformNode* node = displayNode();
    if (!node)
        return;
    Viewport3D* rec = value ? value->activeViewport() : nullptr;
    Viewport3D* cur = node->projection();
    if (cur && rec) {
        // The node's projection is overwritten in place, so its address stays valid for whoever
        // holds it.
        if (cur != rec) {
            *cur = *rec;
            // The copy brought over the source's flag, but this node may have another area or
            // scale, so its derived values must be computed again.
            cur->computed = false;
        }
    } else if (cur) {
        node->setProjection(nullptr);
    } else if (rec) {
        // The node deletes the projection it is given, so it gets a heap copy of its own and not
        // the one reached through value.
        auto* copy = new Viewport3D(*rec);
        copy->computed = false;
        node->setProjection(copy);
    }
    node->setDirty();
}

}  // namespace tolvane
