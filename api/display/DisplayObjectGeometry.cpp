// DisplayObject render settings (blend mode, bitmap caching, opaque
// background, scroll rectangle, filters, 9-slice grid) and geometry (point
// conversion, bounds, hit tests).
#include "api/display/DisplayObject.h"

#include "render/software/Surface3D.h"
#include "api/display/ShaderDataObject.h"
#include "api/display/ShaderObject.h"

#include "api/filters/FilterObjects.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/hit/HitTest.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/swf/SCharacter.h"
#include "vm/values/arrays/ArrayClass.h"
#include "render/software/DrawTransform.h"
#include "render/software/Viewport3D.h"
#include "vm/values/arrays/ArrayObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvane {

namespace {

constexpr int32_t kBlendModeNames = 16;

// Pixels to whole twips, truncated; NaN and the infinities are 0.
int32_t truncatedTwips(double pixels)
{
    return std::isfinite(pixels) ? saturatingTruncateToInt32(pixels * 20) : 0;
}

// The matrix from the node's space to the space of the top of its tree.
// The node's placement in its parent's space in 2D: its matrix, or for a
// 3D node (whose own matrix is the identity while its 3D record holds the
// placement) the record's 2D part.
MATRIX placement2D(const SObject* n)
{
    const Surface3D* record = coreplayer::Surface::surface3DOf(n);
    if (!record)
        return n->matrix;
    const float* e = record->transform3D.m;
    const auto twips = [](float v) {
        return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -134217727.0f, 134217727.0f)) : 0;
    };
    const auto finite = [](float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; };
    MATRIX m;
    matrixSet(&m, finite(e[0]), finite(e[1]), finite(e[4]), finite(e[5]), twips(e[12]), twips(e[13]));
    return m;
}

MATRIX geometryMatrixToTop(SObject* node)
{
    MATRIX m;
    matrixSet(&m, 1, 0, 0, 1, 0, 0);
    for (SObject* n = node; n; n = n->parent) {
        // An ancestor's scroll rectangle shows its content scrolled.
        SRECT clip;
        if (n != node && n->scrollClipRect(&clip)) {
            const coreplayer::Surface* s = n->ext().cachedSurface;
            m.tx -= s->requested.scrollX;
            m.ty -= s->requested.scrollY;
        }
        const MATRIX own = placement2D(n);
        matrixConcat(&m, &own, &m);
    }
    return m;
}

}  // namespace

// ---- Render settings

String* DisplayObject::get_blendMode()
{
    SObject* node = m_node;
    if (!node)
        return nullptr;
    const uint8_t code = node->ext().blendMode;
    if (code == 0 || code >= kBlendModeNames)
        return nullptr;
    return playerToplevel()->blendModeName(code);
}

void DisplayObject::set_blendMode(String* value)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "blendMode");
    const int32_t code = toplevel->blendModeFromString(value);
    SObject* node = m_node;
    if (!node)
        return;
    if (node->ext().blendMode != code) {
        node->setBlendMode(static_cast<uint8_t>(code));
        node->setDirty(SObject::Changed);
    }
    node->flags |= SObject::Changed;
}

// A blend shader needs its data. The node's shader interpreters made for an
// earlier shader go; the shader's data yields no program instance on this
// system, so no interpreter is made and the blend mode stays as it was.
void DisplayObject::set_blendShader(ShaderObject* shader)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(shader ? shader->toAtom() : kNullObjectAtom, "blendShader");
    ShaderDataObject* data = shader->get_data();
    toplevel->checkNullArgument(data ? data->toAtom() : kNullObjectAtom, "data");
    SObject* node = m_node;
    if (!node)
        return;
    m_blendShader = shader;
    node->releaseBlendShader();
}

// Bitmap caching, the opaque background and the filters are kept by the
// node's cached surface, which the renderer draws from.
bool DisplayObject::get_cacheAsBitmap()
{
    return m_node && m_node->getCacheAsBitmapProperty();
}

void DisplayObject::set_cacheAsBitmap(bool value)
{
    if (m_node)
        m_node->setCacheAsBitmapProperty(&value);
}

Atom DisplayObject::get_opaqueBackground()
{
    const coreplayer::Surface* s = m_node ? m_node->ext().cachedSurface : nullptr;
    if (!s || !(s->requested.flags & coreplayer::Surface::kOpaqueBackground))
        return kNullObjectAtom;
    return core()->intToAtom(static_cast<int32_t>(s->requested.backgroundColor()));
}

void DisplayObject::set_opaqueBackground(Atom value)
{
    SObject* node = m_node;
    DisplayPlayer* player = node ? corePlayer() : nullptr;
    if (!player)
        return;
    DisplayPlayerServices* ds = player->displayServices();
    if (value <= kUndefinedAtom) {
        if (coreplayer::Surface* s = node->ext().cachedSurface) {
            ds->setSurfaceMode(s, s->requested.flags & ~coreplayer::Surface::kOpaqueBackground);
            s->settingsChanged = 1;
            s->needsUpdate = 1;
        }
    } else if (coreplayer::Surface* s = node->ensureCachedSurface()) {
        const int32_t colour = core()->atomToInt32(value);
        ds->setSurfaceOpaqueColor(s, 0xFF000000u | (static_cast<uint32_t>(colour) & 0xFFFFFFu));
        ds->setSurfaceMode(s, s->requested.flags | coreplayer::Surface::kOpaqueBackground);
        s->settingsChanged = 1;
        s->needsUpdate = 1;
        player->m_surfacesInUse = 1;
    }
    node->setDirty(SObject::Changed);
    node->flags |= SObject::Changed;
}

RectangleObject* DisplayObject::get_scrollRect()
{
    const coreplayer::Surface* s = m_node ? m_node->ext().cachedSurface : nullptr;
    if (!s || !s->hasScrollRect())
        return nullptr;
    return static_cast<RectangleObject*>(playerToplevel()->newRectangle(
        s->requested.scrollX / 20, s->requested.scrollY / 20, s->requested.scrollWidth / 20,
        s->requested.scrollHeight / 20));
}

void DisplayObject::set_scrollRect(RectangleObject* rect)
{
    SObject* node = m_node;
    DisplayPlayer* player = node ? corePlayer() : nullptr;
    if (!player)
        return;
    DisplayPlayerServices* ds = player->displayServices();
    if (rect) {
        coreplayer::Surface* s = node->ensureCachedSurface();
        if (!s)
            return;
        SRECT r;
        RectangleObject::getSRECT(rect, &r);
        s->requested.scrollX = saturatingTruncateToInt32(static_cast<double>(r.xmin) * 20);
        s->requested.scrollY = saturatingTruncateToInt32(static_cast<double>(r.ymin) * 20);
        s->requested.scrollWidth = saturatingTruncateToInt32((static_cast<double>(r.xmax) - r.xmin) * 20);
        s->requested.scrollHeight = saturatingTruncateToInt32((static_cast<double>(r.ymax) - r.ymin) * 20);
        ds->setSurfaceMode(s, s->requested.flags | coreplayer::Surface::kScrollRect);
        // The surface pass decides what the change costs.
        s->settingsChanged = 1;
        player->m_surfacesInUse = 1;
    } else if (coreplayer::Surface* s = node->ext().cachedSurface) {
        ds->setSurfaceMode(s, s->requested.flags & ~coreplayer::Surface::kScrollRect);
        s->settingsChanged = 1;
        s->needsUpdate = 1;
    }
    node->setDirty(SObject::Changed);
    node->flags |= SObject::Changed;
}

ArrayObject* DisplayObject::get_filters()
{
    if (!m_node)
        return nullptr;
    // New objects of the stored records: changing them does not reach the node.
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray(0);
    const coreplayer::Surface* s = m_node->ext().cachedSurface;
    if (!s || !s->filters)
        return result;
    PlayerToplevel* toplevel = playerToplevel();
    uint32_t index = 0;
    for (const SurfaceFilter* record = s->filters->first(); record; record = record->next)
        result->setUintProperty(index++, record->createScriptObject(toplevel)->toAtom());
    return result;
}

void DisplayObject::set_filters(ArrayObject* filters)
{
    SObject* node = m_node;
    if (!node)
        return;
    if (!filters && !node->ext().cachedSurface)
        return;
    // The node follows the list after every element, so an element that
    // raises leaves the filters before it in force.
    SurfaceFilterList list;
    node->setFiltersProperty(true, &list);
    if (!filters)
        return;
    PlayerToplevel* toplevel = playerToplevel();
    const uint32_t count = filters->getLength();
    for (uint32_t i = 0; i < count; ++i) {
        auto* filter = static_cast<BitmapFilterObject*>(toplevel->bitmapFilterFromArgument(filters->getUintProperty(i)));
        filter->prepareFilter();
        list.append(filter->surfaceFilter()->clone());
        node->setFiltersProperty(true, &list);
    }
}

MatrixObject* DisplayObject::get_cacheAsBitmapMatrix()
{
    SObject* node = m_node;
    const CachedSurfaceMatrix* stored = node ? node->ext().cachedSurfaceMatrix : nullptr;
    if (!stored)
        return nullptr;
    const MATRIX& m = stored->matrix;
    return static_cast<MatrixObject*>(playerToplevel()->newMatrix(matrixGetA(&m), matrixGetB(&m), matrixGetC(&m),
                                                                  matrixGetD(&m), m.tx, m.ty));
}

void DisplayObject::set_cacheAsBitmapMatrix(MatrixObject* matrix)
{
    SObject* node = m_node;
    if (!node)
        return;
    if (!matrix) {
        node->setCachedSurfaceMatrix(nullptr);
        return;
    }
    const auto& v = matrix->slots;
    const auto finite = [](double x) { return std::isfinite(x) ? x : 0.0; };
    MATRIX m;
    matrixSet(&m, finite(v.a), finite(v.b), finite(v.c), finite(v.d), truncatedTwips(v.tx), truncatedTwips(v.ty));
    node->setCachedSurfaceMatrix(&m);
}

RectangleObject* DisplayObject::get_scale9Grid()
{
    SObject* node = m_node;
    if (!node)
        return nullptr;
    const SRECT& g = node->ext().scale9Grid;
    if (g.xmin == kRectEmptyCoordinate)
        return nullptr;
    return static_cast<RectangleObject*>(
        playerToplevel()->newRectangle(g.xmin / 20, g.ymin / 20, (g.xmax - g.xmin) / 20, (g.ymax - g.ymin) / 20));
}

void DisplayObject::set_scale9Grid(RectangleObject* rect)
{
    SObject* node = m_node;
    if (!node)
        return;
    SRECT grid{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    if (rect) {
        const auto& r = rect->slots;
        grid.xmin = saturatingRoundToInt32(r.x * 20);
        grid.xmax = saturatingRoundToInt32((r.x + r.width) * 20);
        grid.ymin = saturatingRoundToInt32(r.y * 20);
        grid.ymax = saturatingRoundToInt32((r.y + r.height) * 20);
    }
    node->setScale9Grid(grid);
    node->setDirty(SObject::Changed);
    node->flags |= SObject::Changed;
}

// ---- Geometry

PointObject* DisplayObject::convertPoint(PointObject* point, bool toLocal)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(point ? point->toAtom() : kNullObjectAtom, "point");
    SPOINT p{truncatedTwips(point->slots.x), truncatedTwips(point->slots.y)};
    if (SObject* node = m_node) {
        MATRIX m = geometryMatrixToTop(node);
        if (toLocal) {
            MATRIX inverse;
            matrixInvert(&m, &inverse, nullptr);
            m = inverse;
        }
        SPOINT mapped;
        matrixTransformPoint(&m, &p, &mapped);
        p = mapped;
    }
    return static_cast<PointObject*>(toplevel->newPoint({p.x / 20.0, p.y / 20.0}));
}

// The bounds (twips of the top of the tree) of a 3D node's content drawn
// through its projection: its own rectangle through its matrix into the
// projection's space, projected, back from render units. False when it
// projects to nothing (no projection, a non-finite matrix, behind the eye).
static bool projectedBoundsAtTop(SObject* node, SRECT* out)
{
    Surface3D* record = coreplayer::Surface::surface3DOf(node);
    Viewport3D* viewport = record ? SObject::findProjectionNode(node) : nullptr;
    if (!viewport || !(viewport->scale > 0))
        return false;
    SRECT local;
    const MATRIX saved = node->matrix;
    MATRIX identity;
    matrixSet(&identity, 1, 0, 0, 1, 0, 0);
    node->matrix = identity;
    node->getBounds(&local, false, false);
    node->matrix = saved;
    if (rectIsEmpty(&local))
        return false;
    if (!viewport->computed) {
        int32_t width = 0;
        int32_t height = 0;
        int32_t unitSize = 0;
        MATRIX render;
        SObject* owner = node;
        while (owner && !(owner->extension.value() && owner->ext().viewport3D == viewport))
            owner = owner->parent;
        DisplayObject::projectionAreaOf(owner ? owner : node, &width, &height, &unitSize, &render);
        viewport->update(width, height, static_cast<int32_t>(viewport->scale), render);
    }
    if (!SObject::getMatrix3D(node, &record->worldTransform3D, nullptr, viewport))
        return false;
    SRECT units;
    const float alignment = viewport->antialias;
    viewport->antialias = 1.0f;
    const bool projected = Viewport3D::projectRectBounds(record, viewport, &local, &units, false);
    viewport->antialias = alignment;
    if (!projected)
        return false;
    // Render units through the inverse render matrix, then pixels to twips.
    MATRIX render;
    node->getUnitRenderMatrix(&render);
    MATRIX inverse;
    if (!matrixInvert(&render, &inverse, nullptr))
        matrixSet(&inverse, 1, 0, 0, 1, 0, 0);
    const double perUnit = 20.0 / viewport->scale;
    double xs[2] = {static_cast<double>(units.xmin), static_cast<double>(units.xmax)};
    double ys[2] = {static_cast<double>(units.ymin), static_cast<double>(units.ymax)};
    rectSetEmpty(out);
    for (double x : xs) {
        for (double y : ys) {
            const double px = matrixGetA(&inverse) * x + matrixGetC(&inverse) * y + inverse.tx;
            const double py = matrixGetB(&inverse) * x + matrixGetD(&inverse) * y + inverse.ty;
            const int32_t tx = saturatingRoundToInt32(px * perUnit);
            const int32_t ty = saturatingRoundToInt32(py * perUnit);
            const SRECT one{tx, tx, ty, ty};
            rectUnion(out, &one, out);
        }
    }
    return true;
}

bool DisplayObject::calcBoundsInSpace(SObject* node, SObject* space, SRECT* rect, bool withoutStrokes)
{
    // The content in the node's own space: its matrix set aside.
    const MATRIX saved = node->matrix;
    MATRIX identity;
    matrixSet(&identity, 1, 0, 0, 1, 0, 0);
    node->matrix = identity;
    node->getBounds(rect, false, withoutStrokes);
    node->matrix = saved;
    if (rect->xmin == kRectEmptyCoordinate)
        return false;
    if (space == node)
        return true;
    // A 3D node's bounds follow its projection: at the top of the tree,
    // then into the space.
    if (coreplayer::Surface::surface3DOf(node)) {
        SRECT top;
        if (!projectedBoundsAtTop(node, &top))
            return false;
        const MATRIX spaceToTop = geometryMatrixToTop(space);
        MATRIX fromTop;
        matrixInvert(&spaceToTop, &fromTop, nullptr);
        matrixTransformRect(&fromTop, &top, rect);
        return rect->xmin != kRectEmptyCoordinate;
    }
    // Each corner to the top of the tree, then into the space.
    const MATRIX toTop = geometryMatrixToTop(node);
    MATRIX fromTop;
    const MATRIX spaceToTop = geometryMatrixToTop(space);
    matrixInvert(&spaceToTop, &fromTop, nullptr);
    MATRIX m;
    matrixConcat(&toTop, &fromTop, &m);
    SRECT mapped;
    matrixTransformRect(&m, rect, &mapped);
    *rect = mapped;
    return rect->xmin != kRectEmptyCoordinate;
}

RectangleObject* DisplayObject::makeBoundsRectangle(DisplayObject* target, bool withoutStrokes)
{
    SObject* node = m_node;
    if (!node)
        return nullptr;
    SObject* space = target && target->node() ? target->node() : node;
    SRECT r;
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* rectangleClass = toplevel->resolveClassById(PlayerToplevel::kRectangleClassId);
    double x = 0, y = 0, w = 0, h = 0;
    if (calcBoundsInSpace(node, space, &r, withoutStrokes)) {
        x = r.xmin / 20.0;
        y = r.ymin / 20.0;
        w = r.xmax / 20.0 - x;
        h = r.ymax / 20.0 - y;
    }
    return static_cast<RectangleObject*>(toplevel->constructWithSignature(rectangleClass, "nnnn", x, y, w, h));
}

// The bounds of the node's subtree in the space of the top of its tree.
static bool geometryBoundsAtTop(SObject* node, SRECT* out)
{
    // A 3D node's bounds follow its projection.
    if (coreplayer::Surface::surface3DOf(node))
        return projectedBoundsAtTop(node, out);
    node->getBounds(out, false, false);
    if (out->xmin == kRectEmptyCoordinate)
        return false;
    // getBounds answers in the parent's space.
    if (SObject* parent = node->parent) {
        const MATRIX m = geometryMatrixToTop(parent);
        SRECT mapped;
        matrixTransformRect(&m, out, &mapped);
        *out = mapped;
    }
    return true;
}

bool DisplayObject::_hitTest(bool usePoint, double x, double y, bool shapeFlag, DisplayObject* other)
{
    SObject* node = m_node;
    if (!node)
        return false;
    SRECT mine;
    if (!usePoint) {
        playerToplevel()->checkNullArgument(other ? other->toAtom() : kNullObjectAtom, "hitTestObject");
        SObject* otherNode = other->node();
        SRECT theirs;
        if (!otherNode || !geometryBoundsAtTop(node, &mine) || !geometryBoundsAtTop(otherNode, &theirs))
            return false;
        return mine.xmin <= theirs.xmax && theirs.xmin <= mine.xmax && mine.ymin <= theirs.ymax &&
               theirs.ymin <= mine.ymax;
    }
    const SPOINT p{truncatedTwips(x), truncatedTwips(y)};
    if (shapeFlag) {
        // The shape test belongs to a player with a stage.
        PlayerAvmCore* core = playerCore();
        return core && core->stageObject() && hitTestShapeAt(node, p);
    }
    if (!geometryBoundsAtTop(node, &mine))
        return false;
    return p.x >= mine.xmin && p.x <= mine.xmax && p.y >= mine.ymin && p.y <= mine.ymax;
}

}  // namespace tolvane

namespace tolvane {

// ---- 3D point conversion

Vector3DObject* DisplayObject::globalToLocal3D(PointObject* point)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(point ? point->toAtom() : kNullObjectAtom, "point");
    if (!is3D())
        throwPlayerError(toplevel->argumentErrorClass(), kInvalidParameter);
    // The stage point in whole twips, taken back through the node's
    // projection onto its plane by the player (a player-less node: by the
    // inverse of its 2D matrix chain).
    SPOINT p{truncatedTwips(point->slots.x), truncatedTwips(point->slots.y)};
    if (CorePlayer* player = m_node ? corePlayer() : nullptr) {
        player->globalToLocalPoint(m_node, &p, false);
    } else if (SObject* node = m_node) {
        MATRIX toTop = geometryMatrixToTop(node);
        MATRIX inverse;
        matrixInvert(&toTop, &inverse, nullptr);
        SPOINT mapped;
        matrixTransformPoint(&inverse, &p, &mapped);
        p = mapped;
    }
    ClassClosure* cls = toplevel->resolveClassById(kVector3DClassId);
    return static_cast<Vector3DObject*>(toplevel->constructWithSignature(cls, "nnnn", p.x / 20.0, p.y / 20.0, 0.0, 1.0));
}

namespace {

// The perspective projection that applies to the node: its own, else that
// of the nearest ancestor up to the top node of the display tree, which gets
// the player's default one when it has none (none when the player cannot
// give it one). A tree without a top node has no projection.
std::pair<SObject*, Viewport3D*> projectionOfNode(CorePlayer* player, SObject* node)
{
    for (SObject* n = node; n; n = n->parent) {
        if (n->extension.value() && n->ext().viewport3D)
            return {n, n->ext().viewport3D};
        if (n->kind == SCharacter::kTimelineRoot) {
            if (player)
                player->setDefaultProjection(n);
            if (n->extension.value() && n->ext().viewport3D)
                return {n, n->ext().viewport3D};
            break;
        }
    }
    return {nullptr, nullptr};
}

// The 3D record of a node's display object, or null for a 2D node.
const Matrix3DData* transform3DOfNode(SObject* node)
{
    const Surface3D* record = coreplayer::Surface::surface3DOf(node);
    return record ? &record->transform3D : nullptr;
}

// The matrix from the node's space (twips) to the projection space of the
// viewport (render units of k a pixel, the eye at the origin looking down
// z): the 3D records of the node and its 3D ancestors, each applied after
// those below it, then the 2D chain of the first 2D ancestor up to the top,
// scaled into render units and moved so that the plane z = 0 lies at the
// focal length around the projection centre. False when a 3D ancestor has
// no parent to close the chain.
bool matrix3DToViewport(SObject* node, const Viewport3D& viewport, Matrix3DData* out)
{
    const float toUnits = viewport.scale / 20.0f;
    matrix3DScale(out, 1, 1, 1, true);
    SObject* n = node;
    for (const Matrix3DData* own = transform3DOfNode(n); own; own = transform3DOfNode(n)) {
        matrix3DAppend(out, own);
        if (!n->parent.value()) {
            // A 3D node alone: its record in render units.
            if (n != node)
                return false;
            Matrix3DData units;
            matrix3DScale(&units, toUnits, toUnits, toUnits, true);
            matrix3DAppend(out, &units);
            return true;
        }
        n = n->parent;
    }
    const MATRIX flat = geometryMatrixToTop(n);
    Matrix3DData closing;
    matrix3DFrom2D(&closing, &flat, 1.0f);
    matrix3DScale(&closing, toUnits, toUnits, toUnits, false);
    matrix3DTranslation(&closing, -viewport.scaledCenterX, -viewport.scaledCenterY, viewport.focalLength, false);
    matrix3DAppend(out, &closing);
    return true;
}

// (x, y) mapped by the 2D matrix in doubles (the translation in the
// matrix's own units).
void mapByMatrix(const MATRIX& m, double* x, double* y)
{
    const double px = *x;
    const double py = *y;
    *x = matrixGetA(&m) * px + matrixGetC(&m) * py + m.tx;
    *y = matrixGetB(&m) * px + matrixGetD(&m) * py + m.ty;
}

}  // namespace

bool DisplayObject::nodeHas3DRecord(SObject* node)
{
    return transform3DOfNode(node) != nullptr;
}

Viewport3D* DisplayObject::nodeProjection(CorePlayer* player, SObject* node)
{
    auto [projectionNode, viewport] = projectionOfNode(player, node);
    if (viewport && !viewport->computed) {
        int32_t width = 0;
        int32_t height = 0;
        int32_t unitSize = 0;
        MATRIX render;
        projectionAreaOf(projectionNode, &width, &height, &unitSize, &render);
        viewport->update(width, height, static_cast<int32_t>(viewport->scale), render);
    }
    return viewport;
}

bool DisplayObject::nodeMatrixToProjection(SObject* node, const Viewport3D& viewport, Matrix3DData* out)
{
    return node && viewport.scale > 0 && matrix3DToViewport(node, viewport, out);
}

PointObject* DisplayObject::local3DToGlobal(Vector3DObject* position)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(position ? position->toAtom() : kNullObjectAtom, "position");
    SObject* node = m_node;
    if (!node)
        return nullptr;
    const float local[3] = {static_cast<float>(position->slots.x * 20), static_cast<float>(position->slots.y * 20),
                            static_cast<float>(position->slots.z * 20)};
    Viewport3D* viewport = nodeProjection(corePlayer(), node);
    // The 3D record is made (without marking the node changed) even when
    // nothing projects the node.
    ensure3DTransform(false);
    if (!viewport)
        return static_cast<PointObject*>(toplevel->newPoint({0.0, 0.0}));
    Matrix3DData toViewport;
    if (!(viewport->scale > 0) || !matrix3DToViewport(node, *viewport, &toViewport))
        return nullptr;
    float inViewport[4];
    matrix3DTransformPoint(&toViewport, inViewport, local);
    Vector4Data projected{inViewport[0], inViewport[1], inViewport[2], 1.0f};
    viewport->projectPoints(&projected, 1);
    // The projection ends in the render matrix: undo it, then render units
    // to pixels.
    MATRIX render;
    node->getUnitRenderMatrix(&render);
    MATRIX inverse;
    if (!matrixInvert(&render, &inverse, nullptr))
        matrixSetIdentity(&inverse, nullptr);
    double x = projected.x;
    double y = projected.y;
    mapByMatrix(inverse, &x, &y);
    return static_cast<PointObject*>(toplevel->newPoint({x / viewport->scale, y / viewport->scale}));
}

}  // namespace tolvane
