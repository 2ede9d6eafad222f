// Display nodes with 3D transforms: which nodes carry one, the projection
// that applies to a node, the matrix from a node's twips into its
// projection's space, and the 3D surface a node is given (and loses).
//
// A 3D node keeps its own 4 x 4 matrix in the Surface3D of its cached
// surface; its 2D matrix is the identity while it does. Matrices map row
// vectors: a point (x, y, z, 1) times the matrix, the translation last
// (Matrix3DData keeps the same values column by column).
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/DrawTransform.h"
#include "render/surfaces/SurfaceHelpers.h"
#include "render/surfaces/filters/FilterChain.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "render/software/Surface3D.h"
#include "render/software/Viewport3D.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kDefaultProjectionDegrees = 55.0;
// The stage assumed when neither the node's movie nor its parent's gives
// one: 500 x 500 pixels.
constexpr SRECT kDefaultProjectionStage{0, 10000, 0, 10000};
// Render units per pixel of a node with no target surface.
constexpr int32_t kDefaultUnitSize = 4;

const SRECT* movieStageOf(const SObject* node)
{
    ScriptThread* timeline = node ? node->thread.value() : nullptr;
    auto* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie.value()) : nullptr;
    return movie ? &movie->m_frameRect : nullptr;
}

coreplayer::Surface* cachedSurfaceOf(const SObject* node)
{
    return node && node->extension.value() ? node->ext().cachedSurface : nullptr;
}

// The unit size k of the surface the node's pixels go to.
int32_t targetUnitSize(SObject* node, bool* found = nullptr)
{
    SubDisp* target = node ? node->getOrCreateSurface() : nullptr;
    if (found)
        *found = target != nullptr;
    return target ? std::max(target->oversampling, 1) : kDefaultUnitSize;
}

// The rows of x, y and z of m scaled by s (the input scaled first; the
// translation kept).
void matrix3DScaleRows(Matrix3DData* m, float s)
{
    for (int i = 0; i < 12; ++i)
        m->m[i] *= s;
    // The w column of the three rows goes with them.
}

// m followed by a translation (matrix3DSet without replace).
void matrix3DSet(Matrix3DData* m, float x, float y, float z)
{
    matrix3DTranslation(m, x, y, z, false);
}

MATRIX inverseOrIdentity(const MATRIX& m, const IContentVersion* version)
{
    MATRIX inverse;
    if (!matrixInvert(&m, &inverse, version))
        matrixSetIdentity(&inverse, version);
    return inverse;
}

// The matrix that closes a 3D chain at a 2D node: the node's placement down
// to render units on the stage (its scroll offset cut to whole units), the
// stage's matrix taken out again, z in render units, then the eye moved to
// the projection centre at the focal length.
void closingMatrix(SObject* n, Matrix3DData* out, const Viewport3D* viewport)
{
    bool found = false;
    const int32_t k = targetUnitSize(n, &found);
    const float zScale = found ? static_cast<float>(k) / 20.0f : 0.2f;
    DrawTransform parent{};
    n->buildDrawTransform(n, &parent, true, true, false);
    MATRIX d;
    matrixConcat(&n->matrix, &parent.matrix, &d);
    if (const coreplayer::Surface* s = cachedSurfaceOf(n); s && (s->requested.flags & coreplayer::Surface::kScrollRect)) {
        // The scroll position through d's linear part, in whole units.
        MATRIX linear = d;
        linear.tx = 0;
        linear.ty = 0;
        const SPOINT scroll{s->requested.scrollX, s->requested.scrollY};
        SPOINT moved;
        matrixTransformPoint(&linear, &scroll, &moved);
        d.tx -= k * (moved.x / k);
        d.ty -= k * (moved.y / k);
    }
    if (viewport) {
        MATRIX render;
        n->getUnitRenderMatrix(&render);
        const MATRIX inverse = inverseOrIdentity(render, DisplayPlayer::ofHeapObject(n));
        MATRIX flat;
        matrixConcat(&d, &inverse, &flat);
        matrix3DFrom2D(out, &flat, zScale);
        matrix3DSet(out, -viewport->scaledCenterX, -viewport->scaledCenterY, viewport->focalLength);
    } else {
        matrix3DFrom2D(out, &d, zScale);
    }
}

bool pointInRect(const SPOINT& p, const SRECT& r)
{
    return !rectIsEmpty(&r) && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

}  // namespace

// ---- Node queries

bool SObject::has3DTransform(const SObject* node)
{
    const coreplayer::Surface* s = cachedSurfaceOf(node);
    return s && s->surface3D && (s->requested.flags & coreplayer::SURFACE_ROOT_FLAGS);
}

SObject* SObject::findNearest3DAncestor(const SObject* node)
{
    for (SObject* n = node ? node->parent.value() : nullptr; n; n = n->parent) {
        if (has3DTransform(n))
            return n;
    }
    return nullptr;
}

Viewport3D* SObject::findProjectionNode(SObject* node)
{
    if (!node)
        return nullptr;
    if (node->extension.value() && node->ext().viewport3D)
        return node->ext().viewport3D;
    SObject* n = node;
    while (n->kind != SCharacter::kTimelineRoot) {
        n = n->parent;
        if (!n)
            return nullptr;
        if (n->extension.value() && n->ext().viewport3D)
            return n->ext().viewport3D;
    }
    return createDefaultProjection(n);
}

Viewport3D* SObject::createDefaultProjection(SObject* node)
{
    SubDisp* target = node ? node->getOrCreateSurface() : nullptr;
    if (!target)
        return nullptr;
    const int32_t k = std::max(target->oversampling, 1);
    const SRECT stage = coreplayer::Surface::projectionStage(node);
    MATRIX render;
    node->getUnitRenderMatrix(&render);
    node->setViewport3D(buildViewport3D(kDefaultProjectionDegrees, render, k, stage));
    return node->ext().viewport3D;
}

bool SObject::getMatrix3D(SObject* node, Matrix3DData* out, const SPOINT* point, Viewport3D* viewport)
{
    matrix3DSetDiagonal(out, 1.0f);
    if (!node)
        return false;
    if (node->parent.value())
        return accumulateMatrix3D(node, out, point, viewport);
    if (Surface3D* s3 = coreplayer::Surface::surface3DOf(node)) {
        *out = s3->transform3D;
        matrix3DScaleRows(out, static_cast<float>(targetUnitSize(node)) / 20.0f);
        return true;
    }
    return false;
}

bool SObject::accumulateMatrix3D(SObject* node, Matrix3DData* out, const SPOINT* point, Viewport3D* viewport)
{
    // The 3D nodes from this one up to the 2D node that closes the chain;
    // the closing matrix first, then each 3D node's own matrix applied
    // before what is above it.
    std::vector<SObject*> chain;
    SObject* n = node;
    while (n && has3DTransform(n)) {
        chain.push_back(n);
        n = n->parent;
    }
    if (!n)
        return false;
    closingMatrix(n, out, viewport);
    bool inside = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Surface3D* s3 = coreplayer::Surface::surface3DOf(*it);
        matrix3DPrepend(out, &s3->transform3D);
        if (point && coreplayer::Surface::wasSurfaceRoot(*it))
            inside = inside && pointInRect(*point, cachedSurfaceOf(*it)->contentBounds);
    }
    return inside;
}

void SObject::calcSubtreeBounds(SObject* node, const MATRIX& matrix, SRECT* out)
{
    // Own stack: each entry is a node and the matrix of its parent.
    std::vector<std::pair<SObject*, MATRIX>> pending;
    std::vector<SRECT*> into;
    if (!node)
        return;
    pending.emplace_back(node, matrix);
    while (!pending.empty()) {
        auto [n, parentMatrix] = pending.back();
        pending.pop_back();
        MATRIX t;
        matrixConcat(&n->matrix, &parentMatrix, &t);
        SRECT b;
        n->calcTransformedBounds(t, &b);
        rectUnion(out, &b, out);
        if (!rectIsEmpty(&b) && has3DTransform(n)) {
            if (Viewport3D* projection = findProjectionNode(n)) {
                Surface3D* s3 = coreplayer::Surface::surface3DOf(n);
                getMatrix3D(n, &s3->worldTransform3D, nullptr, projection);
            }
        }
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            pending.emplace_back(c, t);
    }
}

void SObject::invalidateFocusRect3D(SObject* node, const SRECT& rect)
{
    if (!node)
        return;
    SRECT r = rect;
    DisplayList* list = node->getSurfaceDisplayList();
    SObject* root = list ? list->getRootNode() : nullptr;
    DisplayPlayer* p = node->player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    for (SObject* a = node->parent; a && a != root; a = a->parent) {
        const coreplayer::Surface* s = cachedSurfaceOf(a);
        if (coreplayer::Surface::wasSurfaceRoot(a))
            rectOffset(-s->origin.x, -s->origin.y, &r);
        if (!has3DTransform(a))
            continue;
        // The rectangle's corners through the ancestor's plane.
        const int32_t k = std::max(s->unitSize, 1);
        const SPOINT corners[4] = {
            {rect.xmin, rect.ymin}, {rect.xmax, rect.ymin}, {rect.xmax, rect.ymax}, {rect.xmin, rect.ymax}};
        SRECT mapped;
        rectSetEmpty(&mapped);
        for (const SPOINT& c : corners) {
            SPOINT local{c.x / k, c.y / k};
            if (ds)
                ds->globalToLocalPoint(a, &local, true);
            const SRECT one{local.x, local.x, local.y, local.y};
            rectUnion(&mapped, &one, &mapped);
        }
        r = SRECT{mapped.xmin * k / 20, mapped.xmax * k / 20, mapped.ymin * k / 20, mapped.ymax * k / 20};
        break;
    }
    if (SubDisp* target = node->getOrCreateSurface())
        target->addDirtyRect(r, true);
    node->setDirty(Changed);
}

double SObject::getContentScaleFactor(const SObject* node)
{
    const DisplayList* list = node ? node->getSurfaceDisplayList() : nullptr;
    return list ? list->contentScale : 1.0;
}

void SObject::markChangedCallback(SObject* node)
{
    if (node)
        node->setDirty(Changed);
}

// ---- The 3D surface of a node

SRECT coreplayer::Surface::projectionStage(const SObject* node)
{
    const SRECT* stage = movieStageOf(node);
    if (!stage && node)
        stage = movieStageOf(node->parent.value());
    return stage ? *stage : kDefaultProjectionStage;
}

Surface3D* coreplayer::Surface::surface3DOf(const SObject* node)
{
    return SObject::has3DTransform(node) ? cachedSurfaceOf(node)->surface3D : nullptr;
}

Surface3D* coreplayer::Surface::enable3D(SObject* node)
{
    if (!node)
        return nullptr;
    if (Surface3D* s3 = surface3DOf(node))
        return s3;
    Surface* surface = node->ensureCachedSurface();
    if (!surface)
        return nullptr;
    if (!surface->surface3D)
        surface->surface3D = new Surface3D(surface);
    if (DisplayList* list = node->getSurfaceDisplayList())
        list->has3DContent = 1;
    if (DisplayPlayer* p = DisplayPlayer::ofHeapObject(node))
        p->m_surfacesInUse = 1;
    // The filter bit follows the filter list (the bounds pass keeps it so).
    surface->requested.flags |= k3D | (surface->hasFilters() ? kFilters : 0u);
    surface->settingsChanged = 1;
    surface->needsUpdate = 1;
    Surface3D* s3 = surface->surface3D;
    matrix3DFrom2D(&s3->transform3D, &node->matrix, 1.0f);
    s3->componentsValid = 0;
    MATRIX identity;
    matrixSetIdentity(&identity, DisplayPlayer::ofHeapObject(node));
    node->setMatrix(identity);
    node->setDirty(SObject::Changed);
    return s3;
}

void coreplayer::Surface::disable3D(SObject* node)
{
    Surface* surface = cachedSurfaceOf(node);
    if (!surface || !surface->surface3D)
        return;
    // The matrix's 2D part goes back to the node.
    const float* m = surface->surface3D->transform3D.m;
    MATRIX flat;
    matrixSetIdentity(&flat, DisplayPlayer::ofHeapObject(node));
    matrixToFloat(&flat);
    const auto finite = [](float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; };
    const auto twips = [](float v) {
        return std::isfinite(v) ? static_cast<int32_t>(std::clamp(std::lrint(v), -0x7FFFFFFL, 0x7FFFFFFL)) : 0;
    };
    matrixSet(&flat, finite(m[0]), finite(m[1]), finite(m[4]), finite(m[5]), twips(m[12]), twips(m[13]));
    delete surface->surface3D;
    surface->surface3D = nullptr;
    delete surface->contentImage;
    surface->contentImage = nullptr;
    surface->contentWidth = surface->contentHeight = 0;
    surface->contentCurrent = 0;
    surface->requested.flags &= ~k3D;
    surface->state &= ~kProjected3D;
    if (!(surface->requested.flags & SURFACE_ROOT_FLAGS))
        surface->dropPixels();
    surface->settingsChanged = 1;
    surface->needsUpdate = 1;
    node->setMatrix(flat);
    node->setDirty(SObject::Changed);
}

void coreplayer::Surface::refresh3DSurfaces(SObject* node, SObject* stop)
{
    if (!node)
        return;
    // Downward, post-order with an own stack: each node learns whether it or
    // a descendant has 3D; a 2D node under a 3D ancestor with a 3D
    // descendant gets 3D.
    struct Entry {
        SObject* node;
        SObject* ancestor3D;
        bool visited;
    };
    std::vector<Entry> pending{{node, SObject::findNearest3DAncestor(node), false}};
    std::vector<bool> answers;
    std::vector<size_t> childCounts;
    // (answers of the children are collected on a stack; each visited node
    // pops its children's answers.)
    std::vector<std::pair<SObject*, size_t>> open;
    while (!pending.empty()) {
        Entry e = pending.back();
        pending.pop_back();
        if (!e.visited) {
            const bool own = SObject::has3DTransform(e.node);
            pending.push_back({e.node, e.ancestor3D, true});
            open.emplace_back(e.node, answers.size());
            SObject* passed = own ? e.node : e.ancestor3D;
            for (SObject* c = e.node->firstChild; c; c = c->nextSibling)
                pending.push_back({c, passed, false});
            continue;
        }
        const size_t first = open.back().second;
        open.pop_back();
        bool below = false;
        for (size_t i = first; i < answers.size(); ++i)
            below = below || answers[i];
        answers.resize(first);
        bool own = SObject::has3DTransform(e.node);
        if (!own && e.ancestor3D && below) {
            enable3D(e.node);
            own = true;
        }
        answers.push_back(own || below);
    }
    // Upward: the 2D ancestors strictly between a 3D node and stop.
    if (stop && SObject::has3DTransform(node)) {
        for (SObject* a = node->parent; a && a != stop; a = a->parent) {
            if (!SObject::has3DTransform(a))
                enable3D(a);
        }
    }
}

bool coreplayer::Surface::mapHitPoint(Surface3D* s3, SObject* node, MATRIX* outMatrix, SPOINT* outPoint,
                                      const SPOINT& point)
{
    if (!s3 || !node)
        return false;
    const int32_t k = targetUnitSize(node);
    const float f = static_cast<float>(k) * 0.05f;
    matrixSetScaleFloat(f, f, outMatrix);
    if (!rectIsEmpty(&s3->hitRect) && !pointInRect(point, s3->hitRect))
        return false;
    // The projection as the frame's pass brings it up to date, and the
    // node's matrix into it taken afresh (a script may have moved the node
    // since the last frame; the record's own copy is the pass's).
    Viewport3D* viewport = SObject::findProjectionNode(node);
    if (!viewport)
        return false;
    refreshProjection(node, viewport);
    Matrix3DData world{};
    if (!SObject::getMatrix3D(node, &world, nullptr, viewport))
        return false;
    // A point of the plane (x, y, 0) in twips reaches the device as the
    // homogeneous (X, Y, W) of the world matrix followed by the projection,
    // an affine map of (x, y, 1): its columns from three points.
    constexpr float kSpan = 2000.0f;
    const auto device = [&](float x, float y, double out[3]) {
        const float local[3] = {x, y, 0.0f};
        float onWorld[4];
        matrix3DTransformPoint(&world, onWorld, local);
        const float inProjection[3] = {onWorld[0], onWorld[1], onWorld[2]};
        float projected[4];
        matrix3DTransformPoint(&viewport->projectionToStage, projected, inProjection);
        out[0] = projected[0];
        out[1] = projected[1];
        out[2] = projected[3];
    };
    double o[3], ex[3], ey[3];
    device(0.0f, 0.0f, o);
    device(kSpan, 0.0f, ex);
    device(0.0f, kSpan, ey);
    // X W(l) = X'(l) and Y W(l) = Y'(l): two linear equations in (x, y).
    const double X = point.x;
    const double Y = point.y;
    const double a00 = (ex[0] - o[0]) - X * (ex[2] - o[2]);
    const double a01 = (ey[0] - o[0]) - X * (ey[2] - o[2]);
    const double a10 = (ex[1] - o[1]) - Y * (ex[2] - o[2]);
    const double a11 = (ey[1] - o[1]) - Y * (ey[2] - o[2]);
    const double b0 = X * o[2] - o[0];
    const double b1 = Y * o[2] - o[1];
    const double det = a00 * a11 - a01 * a10;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12 * (std::fabs(a00 * a11) + std::fabs(a01 * a10) + 1e-300))
        return false;
    const double x = kSpan * (b0 * a11 - a01 * b1) / det;
    const double y = kSpan * (a00 * b1 - b0 * a10) / det;
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // The plane's point must lie in front of the near plane the drawing
    // clips at (a ray through the eye meets the plane behind it too).
    const float local[3] = {static_cast<float>(x), static_cast<float>(y), 0.0f};
    float onWorld[4];
    matrix3DTransformPoint(&world, onWorld, local);
    if (!(onWorld[2] >= viewport->focalLength / 20.0f))
        return false;
    const auto units = [f](double v) {
        return static_cast<int32_t>(std::lround(std::clamp(v * f, -1.0e9, 1.0e9)));
    };
    *outPoint = SPOINT{units(x), units(y)};
    return true;
}

// ---- Sizes and scales

void coreplayer::Surface::renderScaleMatrix(const Surface* surface, const MATRIX& matrix, MATRIX* out)
{
    double scale[2] = {1.0, 1.0};
    if (surface)
        surface->displayScale(&scale[0], &scale[1]);
    const float f = static_cast<float>(surface ? surface->unitSize : 1) * 0.05f;
    MATRIX s;
    matrixSetScaleFloat(static_cast<float>(f * scale[0]), static_cast<float>(f * scale[1]), &s);
    matrixConcat(&matrix, &s, out);
}

void coreplayer::Surface::updateFilteredSize(SObject* node, const SRECT& rect)
{
    Surface* surface = cachedSurfaceOf(node);
    if (!surface)
        return;
    const int64_t k = std::max(surface->unitSize, 1);
    const auto size = [k](int32_t lo, int32_t hi) {
        const int64_t v = (k + int64_t{hi} - 1 - lo) / k;
        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
    };
    const int32_t w = rectIsEmpty(&rect) ? 0 : size(rect.xmin, rect.xmax);
    const int32_t h = rectIsEmpty(&rect) ? 0 : size(rect.ymin, rect.ymax);
    if (!(node->flags & (SObject::Changed | SObject::ChildChanged)) &&
        (w != surface->filteredWidth || h != surface->filteredHeight))
        node->setDirty(SObject::Changed);
    surface->filteredWidth = w;
    surface->filteredHeight = h;
}

Canvas* coreplayer::Surface::canvas2D()
{
    return imageView ? imageView : shownImage();
}

bool coreplayer::Surface::updateFilterBounds(float scale, SRECT* rect, void*)
{
    const int32_t k = std::max(unitSize, 1);
    if (rectIsEmpty(&contentBounds))
        contentBounds = SRECT{0, 0, 0, 0};
    else
        alignRectOut(&contentBounds, k);
    filteredBounds = contentBounds;
    if (!filters || filters->empty() || contentBounds.xmin == contentBounds.xmax ||
        contentBounds.ymin == contentBounds.ymax)
        return true;
    FilterScale atUnits;
    atUnits.x = atUnits.y = k;
    filteredBounds = filteredBoundsOf(*filters, filteredBounds, atUnits);
    if (rect && !rectIsEmpty(rect)) {
        FilterScale atScale;
        atScale.x = atScale.y = static_cast<double>(std::lround(scale));
        *rect = filteredBoundsOf(*filters, *rect, atScale);
    }
    return true;
}
