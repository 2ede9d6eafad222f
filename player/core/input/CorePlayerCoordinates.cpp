// Coordinate mapping between a node and the stage, the classic display
// properties of a node, stage bounds and the hover of styled text.
//
// All node coordinates are twips; the stage side of a mapping with the
// stage included is device pixels of the view (the display list's device
// matrix maps root twips into them).
#include "player/core/CorePlayer.h"

#include "player/core/render/NodeMatrix3DAnswers.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/FixedTrig.h"
#include "player/foundation/numeric/FloatingPointHelpers.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/swf/SCharacter.h"
#include "render/software/ProjectedBounds.h"
#include "render/software/Viewport3D.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// API levels at which a detached node is walked to the top, and at which
// stage bounds are taken in root space.
constexpr int32_t kDetachedWalkLevel = 668;
constexpr int32_t kRootSpaceBoundsLevel = 668;
// The largest 16.16 vector length a scale reads.
constexpr double kScaleLengthLimit = 21474836;

// The 16.16 coefficients of a matrix in either form.
struct FixedCoefficients {
    double a, b, c, d;
};
FixedCoefficients fixedCoefficientsOf(const MATRIX& m)
{
    if (matrixIsFloat(&m))
        return {m._fp.a * 65536.0, m._fp.b * 65536.0, m._fp.c * 65536.0, m._fp.d * 65536.0};
    return {double(m._fixed.a), double(m._fixed.b), double(m._fixed.c), double(m._fixed.d)};
}

double scalePercent(const MATRIX& m, bool xAxis)
{
    double length = 0;
    if (matrixIsFloat(&m)) {
        const double u = xAxis ? m._fp.a : m._fp.c;
        const double v = xAxis ? m._fp.b : m._fp.d;
        length = std::sqrt(u * u + v * v) * 65536.0;
    } else {
        length = fixedVectorLength(xAxis ? m._fixed.a : m._fixed.c, xAxis ? m._fixed.b : m._fixed.d);
    }
    return std::min(length, kScaleLengthLimit) * 100 / 65536;
}

int32_t clampedFixed(double v)
{
    return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// The 3D answers of a node for the point mapping, asked of the display
// classes' table (none installed: no projection and no 3D matrix).
class PointMappingQueries final : public RasterNodeQueries {
public:
    explicit PointMappingQueries(CorePlayer* player) : m_player(player), m_answers(NodeMatrix3DAnswers::installed()) {}
    Viewport3D* findProjectionNode(SObject* node) override
    {
        return m_answers && m_answers->findProjection ? m_answers->findProjection(m_player, node) : nullptr;
    }
    bool getMatrix3D(SObject* node, Matrix3DData* out, const float*, Viewport3D* viewport) override
    {
        if (!viewport || !m_answers || !m_answers->matrixToProjection)
            return false;
        return m_answers->matrixToProjection(node, *viewport, out);
    }

private:
    CorePlayer* m_player;
    const NodeMatrix3DAnswers* m_answers;
};

// The inverse of the device matrix of the node's display list: identity
// without a list or when the device matrix is singular.
MATRIX inverseDeviceMatrixOf(DisplayList* list, const IContentVersion* version)
{
    MATRIX inverse;
    matrixSetIdentity(&inverse, version);
    if (list) {
        const MATRIX device = list->getDeviceMatrix();
        if (!matrixInvert(&device, &inverse, version))
            matrixSetIdentity(&inverse, version);
    }
    return inverse;
}

}  // namespace

DisplayList* CoreInputPart::displayListOfNode(SObject* node)
{
    if (!node)
        return nullptr;
    // The list whose root is the top of the node's tree, else the list of
    // the node's render record (a node outside every list's tree).
    SObject* top = node;
    while (SObject* parent = top->parent.value())
        top = parent;
    for (DisplayList* list : self().frameDisplayLists()) {
        if (list->getRootNode() == top)
            return list;
    }
    return node->getSurfaceDisplayList();
}

bool CoreInputPart::carries3DTransform(SObject* node)
{
    if (!node)
        return false;
    if (hasTransform3D(node))
        return true;
    const NodeMatrix3DAnswers* answers = NodeMatrix3DAnswers::installed();
    return answers && answers->has3DRecord && answers->has3DRecord(node);
}

MATRIX CoreInputPart::nodeToStageMatrix(SObject* node, bool includeStage, SObject** plane3D)
{
    if (plane3D)
        *plane3D = nullptr;
    MATRIX m;
    matrixSetIdentity(&m, matrixVersion());
    DisplayList* list = displayListOfNode(node);
    SObject* root = list ? list->getRootNode() : nullptr;
    // A node outside every list is walked to the top of its tree only at
    // the newer API levels.
    if (root || apiLevel() > kDetachedWalkLevel) {
        for (SObject* n = node; n && n != root; n = n->parent) {
            // A 3D plane ends the walk: the caller projects through it.
            if (plane3D && carries3DTransform(n)) {
                *plane3D = n;
                return m;
            }
            if (const CachedSurfaceMatrix* offset = n->getCachedSurfaceMatrix())
                matrixConcat(&m, &offset->matrix, &m);
            matrixConcat(&m, &n->matrix, &m);
        }
    }
    if (includeStage && list) {
        const MATRIX device = list->getDeviceMatrix();
        matrixConcat(&m, &device, &m);
    }
    return m;
}

double CoreInputPart::getNodeProperty(SObject* node, int index)
{
    return getNodeProperty(node, index, false);
}

double CoreInputPart::getNodeProperty(SObject* node, int index, bool matrixMode)
{
    if (!node)
        return 0;
    if (matrixMode && (index == 2 || index == 3 || index == 10)) {
        // The matrix takes the form the content's version works in, and
        // keeps it.
        if (isVersion8OrLater() && !matrixIsFloat(&node->matrix))
            matrixToFloat(&node->matrix);
        else if (!isVersion8OrLater() && matrixIsFloat(&node->matrix))
            matrixToFixed(&node->matrix);
    }
    switch (index) {
    case 0:
    case 1: {
        SPOINT corner{node->matrix.tx, node->matrix.ty};
        if (node->kind == SCharacter::kEditText) {
            SRECT bounds;
            node->calcCharacterBounds(true, &bounds);
            if (!rectIsEmpty(&bounds)) {
                const SPOINT topLeft{bounds.xmin, bounds.ymin};
                matrixTransformPoint(&node->matrix, &topLeft, &corner);
            }
        }
        return (index == 0 ? corner.x : corner.y) / 20.0;
    }
    case 2:
        return matrixMode ? scalePercent(node->matrix, true) : node->xScalePercent;
    case 3:
        return matrixMode ? scalePercent(node->matrix, false) : node->yScalePercent;
    case 6:
        return node->ext().colorTransform.aMul * 100.0 / 256.0;
    case 7:
        return (node->flags & SObject::Visible) ? 1 : 0;
    case 8:
    case 9: {
        SRECT bounds;
        node->getBounds(&bounds, false, false);
        if (rectIsEmpty(&bounds))
            return 0;
        return index == 8 ? (int64_t{bounds.xmax} - bounds.xmin) / 20.0 : (int64_t{bounds.ymax} - bounds.ymin) / 20.0;
    }
    case 10: {
        if (matrixMode) {
            const FixedCoefficients f = fixedCoefficientsOf(node->matrix);
            return fixedAtan2Deg(clampedFixed(f.b), clampedFixed(f.a), 16, 16) / 65536.0;
        }
        double r = safeFmod(node->rotationDegrees, 360.0);
        if (r > 180)
            r -= 360;
        else if (r < -180)
            r += 360;
        return r;
    }
    case 20:
    case 21: {
        SPOINT point = m_mousePos;
        globalToLocalPoint(node, &point, true);
        return (index == 20 ? point.x : point.y) / 20.0;
    }
    case 22:
    case 23:
    case 24:
    case 25:
        return 0;
    default:
        return 1;
    }
}

void CoreInputPart::localToGlobalPoint(SObject* node, SPOINT* point, bool includeStage)
{
    if (!node || !point)
        return;
    SObject* plane = nullptr;
    const MATRIX m = nodeToStageMatrix(node, includeStage, &plane);
    const SPOINT in = *point;
    matrixTransformPoint(&m, &in, point);
    if (!plane)
        return;
    // Through the plane's 3D matrix and its projection into render units
    // of the device; no matrix to project with leaves the point on the
    // plane.
    PointMappingQueries queries(&self());
    Viewport3D* projection = queries.findProjectionNode(plane);
    Matrix3DData toProjection{};
    if (!queries.getMatrix3D(plane, &toProjection, nullptr, projection))
        return;
    const float onPlane[3] = {static_cast<float>(point->x), static_cast<float>(point->y), 0.0f};
    float mapped[4];
    matrix3DTransformPoint(&toProjection, mapped, onPlane);
    Vector4Data projected{mapped[0], mapped[1], mapped[2], 1.0f};
    projection->projectPoints(&projected, 1);
    // The projection ends in render units, the device's units times the
    // projection's scale: divided by it they are the device units the flat
    // mapping gives with the stage included (and takes back on the way in).
    const double unit = projection->scale;
    const double perUnit = unit > 0 ? 1.0 / unit : 0.25;
    const SPOINT device{saturatingRoundToInt32(projected.x * perUnit), saturatingRoundToInt32(projected.y * perUnit)};
    if (includeStage) {
        *point = device;
        return;
    }
    // Back through the device matrix to the root's twips.
    const MATRIX fromDevice = inverseDeviceMatrixOf(displayListOfNode(node), matrixVersion());
    matrixTransformPoint(&fromDevice, &device, point);
}

void CoreDisplayAnswers::globalToLocalPoint(SObject* node, SPOINT* point, bool includeStage)
{
    if (!node || !point)
        return;
    SObject* plane = nullptr;
    const MATRIX m = nodeToStageMatrix(node, includeStage, &plane);
    if (plane) {
        SPOINT stage = *point;
        if (includeStage) {
            const MATRIX fromDevice = inverseDeviceMatrixOf(displayListOfNode(node), matrixVersion());
            matrixTransformPoint(&fromDevice, point, &stage);
        }
        // Stage pixels onto the plane, in the plane's pixels, back to twips;
        // a plane that cannot be inverted leaves the point where it is.
        PointMappingQueries queries(&self());
        Vector4Data local{};
        if (!unprojectStagePoint(&queries, plane, stage.x / 20.0, stage.y / 20.0, &local))
            return;
        *point = SPOINT{saturatingRoundToInt32(std::rintf(local.x * 20.0f)), saturatingRoundToInt32(std::rintf(local.y * 20.0f))};
    }
    MATRIX inverse;
    // A singular chain leaves the point where it is.
    if (!matrixInvert(&m, &inverse, matrixVersion()))
        return;
    const SPOINT in = *point;
    matrixTransformPoint(&inverse, &in, point);
}

void CoreInputPart::calcStageBounds(SObject* node, SRECT* out, bool pixels)
{
    if (!node || !out)
        return;
    DisplayList* list = displayListOfNode(node);
    if (apiLevel() >= kRootSpaceBoundsLevel) {
        SRECT bounds;
        node->getBounds(&bounds, true, false);
        if (rectIsEmpty(&bounds))
            return;
        DisplayRenderState* state = node->getSurfaceRenderState();
        const int32_t f = state && state->pixelScale > 0 ? state->pixelScale : 1;
        if (pixels) {
            const int64_t k = 20 / f;
            auto scaled = [k](int32_t v) {
                return static_cast<int32_t>(std::clamp<int64_t>(v * k, INT32_MIN, INT32_MAX));
            };
            *out = SRECT{scaled(bounds.xmin), scaled(bounds.xmax), scaled(bounds.ymin), scaled(bounds.ymax)};
            return;
        }
        SRECT device{bounds.xmin / f, bounds.xmax / f, bounds.ymin / f, bounds.ymax / f};
        MATRIX toStage;
        matrixSetIdentity(&toStage, matrixVersion());
        if (list) {
            const MATRIX deviceMatrix = list->getDeviceMatrix();
            matrixInvert(&deviceMatrix, &toStage, matrixVersion());
        }
        matrixTransformRect(&toStage, &device, out);
        return;
    }
    // Older content: the bounds under the whole chain, the node's own matrix
    // standing in for it while they are taken.
    const MATRIX saved = node->matrix;
    node->matrix = nodeToStageMatrix(node, pixels);
    SRECT bounds;
    node->getBounds(&bounds, false, false);
    node->matrix = saved;
    if (!rectIsEmpty(&bounds))
        *out = bounds;
}

void CoreInputPart::updateStyledTextHover(SObject* root, const SPOINT& point)
{
    if (!root)
        return;
    // Children before siblings, with a stack of its own: the depth of the
    // tree never reaches the machine stack.
    std::vector<SObject*> pending{root};
    while (!pending.empty()) {
        SObject* node = pending.back();
        pending.pop_back();
        if (node != root && node->nextSibling)
            pending.push_back(node->nextSibling);
        if (node->firstChild)
            pending.push_back(node->firstChild);
        RichEdit* engine = node->ext().editText;
        if (!(node->flags & SObject::Visible) || !engine || !editTextHasStyleSheet(engine))
            continue;
        SPOINT local = point;
        node->adjustPointForSurfaces(&local);
        editTextHover(engine, local);
    }
}
