// Bounds of display nodes in local, parent and root space, draw transforms,
// and the subtree walks that drop render data or rebind a subtree.
//
// Every subtree walk here keeps its own stack: trees may be far deeper than
// the machine stack.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/buttons/ButtonRecords.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "render/software/DrawTransform.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// out := out followed by m.
void applyAfter(MATRIX* out, const MATRIX& m)
{
    matrixConcat(out, &m, out);
}

int32_t saturatedDifference(int32_t a, int32_t b)
{
    return saturatingTruncateToInt32(static_cast<double>(a) - static_cast<double>(b));
}

// A rectangle between two at ratio / 65535 (the morph interpolation).
// The nodes of a subtree, depth first in child order, without recursion.
template <class Visit>
void forEachInSubtree(SObject* top, Visit visit)
{
    std::vector<SObject*> stack{top};
    std::vector<SObject*> children;
    while (!stack.empty()) {
        SObject* n = stack.back();
        stack.pop_back();
        visit(n);
        children.clear();
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

SRECT interpolateRect(const SRECT& from, const SRECT& to, uint16_t ratio)
{
    if (rectIsEmpty(&from) || rectIsEmpty(&to))
        return rectIsEmpty(&from) ? to : from;
    auto mix = [ratio](int32_t a, int32_t b) {
        const int64_t d = (static_cast<int64_t>(b) - a) * ratio / 65535;
        return static_cast<int32_t>(a + d);
    };
    return SRECT{mix(from.xmin, to.xmin), mix(from.xmax, to.xmax), mix(from.ymin, to.ymin), mix(from.ymax, to.ymax)};
}

}  // namespace

int32_t SObject::pixelScale() const
{
    const int32_t n = renderRecord && renderRecord->oversampling > 0 ? renderRecord->oversampling : 1;
    return std::max<int32_t>(1, 20 / n);
}

void SObject::refreshSubtree(bool resetSurfaces)
{
    // Cached surfaces keep no render cache of their own yet: resetSurfaces
    // has nothing more to release.
    (void)resetSurfaces;
    std::vector<SObject*> stack{this};
    while (!stack.empty()) {
        SObject* n = stack.back();
        stack.pop_back();
        n->propagateInvalidation();
        // Depth first in child order: the first child is taken next.
        std::vector<SObject*> children;
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

void SObject::setDisplayListRecursive(DisplayList* list)
{
    // Post-order without recursion: a node is handled after its children.
    struct Frame {
        SObject* node;
        SObject* next;
    };
    std::vector<Frame> frames{{this, firstChild}};
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (SObject* c = f.next) {
            // The next sibling is read before the child is handled.
            f.next = c->nextSibling;
            frames.push_back({c, c->firstChild});
            continue;
        }
        SObject* n = f.node;
        frames.pop_back();
        bool changed = false;
        if (coreplayer::Surface* surface = n->ext().cachedSurface) {
            changed = surface->displayList != list;
            surface->displayList = list;
        }
        if (ScriptThread* timeline = n->thread) {
            coreplayer::View* view = list ? list->asView() : nullptr;
            changed = changed || timeline->m_view != view;
            ScriptThread::setDisplayList(timeline, view, false);
        }
        if (changed)
            n->propagateInvalidation();
    }
}

void SObject::buildDrawTransform(const SObject* startNode, DrawTransform* out, bool skipSurfaceMatrix,
                                 bool surfaceDrawMatrix, bool useCachedMatrix) const
{
    (void)skipSurfaceMatrix;
    (void)surfaceDrawMatrix;
    DisplayPlayer* p = player();
    matrixSetIdentity(&out->matrix, p);
    out->colorTransform = kIdentityColorTransform;
    out->blendStack.count = 0;
    DisplayList* list = getSurfaceDisplayList();
    if (!list)
        return;
    // While an ancestor's cached image is drawn, the result lands in the
    // image's space.
    SPOINT shift{0, 0};
    startNode->drawingImageShift(&shift);
    const auto intoImage = [&]() {
        out->matrix.tx += shift.x;
        out->matrix.ty += shift.y;
    };
    for (const SObject* n = startNode->parent; n; n = n->parent) {
        if (n == list->rootNode.value()) {
            applyAfter(&out->matrix, list->stageMatrix);
            intoImage();
            return;
        }
        // A node drawn through a cached-surface matrix ends the walk there:
        // the matrix already holds everything above it.
        if (useCachedMatrix) {
            if (CachedSurfaceMatrix* cached = n->getCachedSurfaceMatrix()) {
                applyAfter(&out->matrix, cached->matrix);
                return;
            }
        }
        if (const coreplayer::Surface* s = n->ext().cachedSurface; s && s->hasScrollRect() && !n->ext().clipDepth) {
            MATRIX scroll;
            matrixSetIdentity(&scroll, p);
            scroll.tx = -s->requested.scrollX;
            scroll.ty = -s->requested.scrollY;
            applyAfter(&out->matrix, scroll);
        }
        applyAfter(&out->matrix, n->matrix);
    }
    applyAfter(&out->matrix, list->stageMatrix);
    intoImage();
}

void SObject::drawingImageShift(SPOINT* out) const
{
    *out = SPOINT{0, 0};
    DisplayList* list = getSurfaceDisplayList();
    for (const SObject* n = parent; n; n = n->parent) {
        if (list && n == list->rootNode.value())
            return;
        if (const coreplayer::Surface* s = n->ext().cachedSurface; s && s->drawing) {
            out->x += s->drawShift.x;
            out->y += s->drawShift.y;
        }
    }
}

void SObject::getBounds(SRECT* out, bool inRootSpace, bool excludeStrokes)
{
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    MATRIX m;
    matrixSetIdentity(&m, p);
    rectSetEmpty(out);
    if (inRootSpace) {
        DisplayList* list = getSurfaceDisplayList();
        bool reachedRoot = false;
        for (SObject* n = parent; n; n = n->parent) {
            if (list && n == list->rootNode.value()) {
                applyAfter(&m, list->stageMatrix);
                reachedRoot = true;
                break;
            }
            // Above a 3D ancestor the projection takes over, which the
            // surface code owns: the bounds stay in that ancestor's space.
            if (ds && ds->hasTransform3D(n)) {
                reachedRoot = true;
                break;
            }
            // An ancestor's scroll rectangle shows its content scrolled.
            if (const coreplayer::Surface* s = n->ext().cachedSurface; s && s->hasScrollRect() && !n->ext().clipDepth) {
                MATRIX scroll;
                matrixSetIdentity(&scroll, p);
                scroll.tx = -s->requested.scrollX;
                scroll.ty = -s->requested.scrollY;
                applyAfter(&m, scroll);
            }
            applyAfter(&m, n->matrix);
        }
        if (!reachedRoot && list)
            applyAfter(&m, list->stageMatrix);
    }
    // The local bounds of the subtree: each node's own bounds under its
    // accumulated matrix (its matrix followed by its parent's accumulation).
    std::vector<std::pair<SObject*, MATRIX>> stack;
    MATRIX first;
    matrixConcat(&matrix, &m, &first);
    stack.emplace_back(this, first);
    while (!stack.empty()) {
        auto [n, acc] = stack.back();
        stack.pop_back();
        SRECT own;
        // A scroll rectangle bounds what its node shows, whatever the
        // subtree holds.
        if (n->scrollClipRect(&own)) {
            SRECT mapped;
            matrixTransformRect(&acc, &own, &mapped);
            rectUnion(out, &mapped, out);
            continue;
        }
        if (n->kind == SCharacter::kTextLine)
            n->calcTextBounds(&own);
        else
            n->calcCharacterBounds(!excludeStrokes, &own);
        SRECT mapped;
        matrixTransformRect(&acc, &own, &mapped);
        rectUnion(out, &mapped, out);
        for (SObject* c = n->firstChild; c; c = c->nextSibling) {
            if (ds && ds->hasTransform3D(c))
                continue;
            MATRIX childAcc;
            matrixConcat(&c->matrix, &acc, &childAcc);
            stack.emplace_back(c, childAcc);
        }
    }
}

ShapeDrawer* SObject::drawingRecorder() const
{
    switch (kind) {
    case SCharacter::kShape:
    case SCharacter::kSprite:
    case SCharacter::kLoadedMovie:
    case SCharacter::kTimelineRoot:
        return ext().shapeDrawer;
    default:
        return nullptr;
    }
}

void SObject::calcCharacterBounds(bool shapeBounds, SRECT* out)
{
    rectSetEmpty(out);
    if (!character)
        return;
    if (kind == SCharacter::kEditText) {
        // The text field's bounds after its auto-size step.
        RichEdit* engine = ext().editText.value();
        DisplayPlayer* p = engine ? player() : nullptr;
        if (p)
            p->displayServices()->richEditAutoSizeBounds(engine, out);
        return;
    }
    // What script drew stands for the character's own records.
    if (ShapeDrawer* drawer = drawingRecorder()) {
        drawer->updateExactBounds();
        const SObject* owner = drawer->owner();
        const bool edgesOnly = !shapeBounds && owner && owner->getVersion() >= 8;
        *out = edgesOnly ? drawer->edgeBounds() : drawer->strokeBounds();
        return;
    }
    *out = !shapeBounds && getVersion() >= 8 ? character->m_edgeBounds : character->m_bounds;
}

void SObject::calcTextBounds(SRECT* out)
{
    // Only a text-engine line node has text bounds of its own.
    rectSetEmpty(out);
}

void SObject::calcTransformedBounds(const MATRIX& m, SRECT* out)
{
    if (getVersion() >= 8) {
        computeTransformedBounds(m, out);
        return;
    }
    rectSetEmpty(out);
    if (!character)
        return;
    SRECT local;
    if (kind == SCharacter::kMorphShape)
        local = interpolateRect(character->m_bounds, character->u.morph.endBounds, ext().ratio);
    else
        calcCharacterBounds(true, &local);
    matrixTransformRect(&m, &local, out);
}

void SObject::computeTransformedBounds(const MATRIX& m, SRECT* out)
{
    rectSetEmpty(out);
    if (!character)
        return;
    if (kind == SCharacter::kMorphShape) {
        const SRECT edges = interpolateRect(character->m_edgeBounds, character->u.morph.endEdgeBounds, ext().ratio);
        const SRECT strokes = interpolateRect(character->m_bounds, character->u.morph.endBounds, ext().ratio);
        strokeAwareBounds(edges, strokes, m, out, character->u.morph.flags & 3);
        return;
    }
    SRECT edges;
    SRECT strokes;
    calcCharacterBounds(false, &edges);
    calcCharacterBounds(true, &strokes);
    if (kind == SCharacter::kShape) {
        strokeAwareBounds(edges, strokes, m, out, character->u.shape.flags & 3);
        return;
    }
    if (edges == strokes) {
        matrixTransformRect(&m, &strokes, out);
        return;
    }
    // The recorder's stroke modes: bit 0 scaled strokes, bit 1 strokes that
    // keep their width; unknown without a recorder.
    const ShapeDrawer* drawer = drawingRecorder();
    const uint32_t modes = drawer ? (drawer->hasScaledStroke() ? 1u : 0u) | (drawer->hasUnscaledStroke() ? 2u : 0u)
                                  : 255u;
    strokeAwareBounds(edges, strokes, m, out, modes);
}

void SObject::strokeAwareBounds(const SRECT& edges, const SRECT& strokes, const MATRIX& m, SRECT* out,
                                uint32_t f)
{
    auto hasGrid = [](const SObject* n) { return n && !rectIsEmpty(&n->ext().scale9Grid); };
    if (hasGrid(this) || ((kind == SCharacter::kShape || kind == SCharacter::kMorphShape) && hasGrid(parent)))
        f = 2;
    matrixTransformRect(&m, &edges, out);
    if (rectIsEmpty(&edges) || rectIsEmpty(&strokes))
        return;
    int32_t w = std::max({saturatedDifference(edges.xmin, strokes.xmin), saturatedDifference(strokes.xmax, edges.xmax),
                          saturatedDifference(edges.ymin, strokes.ymin), saturatedDifference(strokes.ymax, edges.ymax)});
    if (matrixIsRotatedOrSkewed(&m))
        w = saturatingTruncateToInt32(static_cast<double>(w) * 142 / 100);
    const int32_t scale = thread && thread->m_view ? pixelScale() : 0;
    const int32_t pMargin = saturatingTruncateToInt32(static_cast<double>(scale) * w / 20);
    const int32_t twoW = saturatingTruncateToInt32(2.0 * w);
    const int32_t s = saturatingTruncateToInt32((static_cast<double>(matrixScaleLength(&m, twoW + 1))) / 2);
    SPOINT v{twoW, twoW};
    SPOINT mapped;
    matrixDeltaTransformPoint(&m, &v, &mapped);
    const int64_t larger = std::max<int64_t>(std::abs(int64_t{mapped.x}), std::abs(int64_t{mapped.y}));
    const int32_t h = static_cast<int32_t>(std::min<int64_t>((larger + 1) / 2, INT32_MAX));
    int32_t margin;
    if (!(f & 2))
        margin = s;
    else if (!(f & 1))
        margin = std::max(h, pMargin);
    else
        margin = std::max({s, pMargin, h});
    rectInflate(margin, out);
    DisplayPlayer* p = player();
    if (p && p->currentVersion() > 8) {
        const int32_t grow = (pixelScale() + 1) / 2;
        out->xmax = saturatingTruncateToInt32(static_cast<double>(out->xmax) + grow);
        out->ymax = saturatingTruncateToInt32(static_cast<double>(out->ymax) + grow);
    }
}

void SObject::calcGlobalBounds(SRECT* out, bool visibleStates)
{
    rectSetEmpty(out);
    DisplayList* list = getSurfaceDisplayList();
    if (!list)
        return;
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    if (kind == SCharacter::kSprite || kind == SCharacter::kLoadedMovie) {
        if (!visibleStates) {
            getBounds(out, true, false);
            return;
        }
        // Local bounds under the node's own matrix.
        getBounds(out, false, false);
        return;
    }
    // The node-to-root matrix: the node's own matrix and each ancestor's up
    // to the root, then the root matrix; a 3D node on the way stands for a
    // twentieth of a twip per unit and ends the walk.
    MATRIX toRoot;
    matrixSetIdentity(&toRoot, p);
    bool reachedRoot = false;
    for (SObject* n = this; n && !reachedRoot; n = n->parent) {
        if (n == list->rootNode.value()) {
            applyAfter(&toRoot, list->stageMatrix);
            reachedRoot = true;
        } else if (ds && ds->hasTransform3D(n)) {
            MATRIX scale;
            matrixSetScaleFloat(0.05f, 0.05f, &scale);
            applyAfter(&toRoot, scale);
            reachedRoot = true;
        } else {
            applyAfter(&toRoot, n->matrix);
        }
    }
    if (!reachedRoot)
        applyAfter(&toRoot, list->stageMatrix);

    if (kind == SCharacter::kEditText) {
        RichEdit* engine = ext().editText.value();
        SRECT field;
        if (engine && ds && ds->richEditAutoSizeBounds(engine, &field))
            matrixTransformRect(&toRoot, &field, out);
        return;
    }
    if (kind != SCharacter::kButton || !character)
        return;
    ScriptPlayer* movie = character->m_player;
    if (movie && movie->m_isAS3) {
        // The state objects' nodes, each as shown under the button: the
        // hit-test state alone, or the up, over and down states together.
        tolvane::ScriptObject* object = getScriptObject();
        if (!object || !ds)
            return;
        const int32_t first = visibleStates ? 0 : 3;
        const int32_t last = visibleStates ? 2 : 3;
        for (int32_t index = first; index <= last; ++index) {
            tolvane::ScriptObject* state = ds->buttonStateObject(object, index);
            SObject* stateNode = state ? ds->displayObjectNode(state) : nullptr;
            if (!stateNode)
                continue;
            SRECT local;
            stateNode->getBounds(&local, false, false);
            SRECT placed;
            matrixTransformRect(&toRoot, &local, &placed);
            rectUnion(out, &placed, out);
        }
        return;
    }
    // A classic button: every record, as the button would place it.
    forEachButtonRecordNode(this, kButtonRecordAnyState, [&](SObject* node, const ButtonRecordView&) {
        MATRIX m;
        matrixConcat(&node->matrix, &toRoot, &m);
        node->calcTransformedBounds(m, &node->deviceBounds);
        SRECT contribution = node->deviceBounds;
        if (visibleStates) {
            rectSetEmpty(&contribution);
            const int32_t type = node->kind;
            if (type != SCharacter::kEditText && type != SCharacter::kTextLine && type != SCharacter::kText)
                node->calcCharacterBounds(true, &contribution);
        }
        rectUnion(out, &contribution, out);
        return true;
    });
}

void SObject::adjustPointForSurfaces(SPOINT* point)
{
    // A point on the target (device pixels) into the space the node's
    // drawing was recorded in: a shown cached image above it drew its
    // subtree in a space of its own, which the point enters by subtracting
    // the image's offset (render units over the scale); a 3D node maps the
    // point as given into its plane and ends the walk.
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    const SPOINT given = *point;
    for (SObject* n = this; n; n = n->parent) {
        DisplayList* list = n->getSurfaceDisplayList();
        if (!list || n == list->rootNode.value())
            return;
        if (ds && ds->hasTransform3D(n)) {
            // The surface's 3D origin is (0, 0): 3D surfaces keep no image.
            SPOINT local = given;
            ds->globalToLocalPoint(n, &local, true);
            *point = SPOINT{local.x / 20, local.y / 20};
            return;
        }
        const coreplayer::Surface* surface = n->ext().cachedSurface;
        if (surface && surface->hasOffset) {
            const int32_t scale = std::max(n->renderRecord ? n->renderRecord->oversampling : 1, 1);
            point->x -= surface->offset.x / scale;
            point->y -= surface->offset.y / scale;
        }
    }
}

void SObject::getCachedSurfaceOffset(SPOINT* out)
{
    // The offset of the cached images being drawn above the node: their
    // top-left corners in the target's space (the negated shift into them).
    SPOINT shift;
    drawingImageShift(&shift);
    *out = SPOINT{-shift.x, -shift.y};
}

void SObject::refreshEditTextSubtree()
{
    DisplayPlayer* p = player();
    if (!p)
        return;
    std::vector<SObject*> stack{this};
    while (!stack.empty()) {
        SObject* n = stack.back();
        stack.pop_back();
        if (n->kind == SCharacter::kEditText) {
            if (RichEdit* engine = n->ext().editText)
                p->displayServices()->updateStageMatrix(engine);
        }
        std::vector<SObject*> children;
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

void SObject::appendSubtreeEdges(RRaster* raster)
{
    forEachInSubtree(this, [raster](SObject* n) {
        if (n->edgeCache)
            rasterAddEdges(raster, n->edgeCache, false);
    });
}

void SObject::unionSubtreeEdgeBounds(SRECT* bounds)
{
    forEachInSubtree(this, [bounds](SObject* n) {
        for (const REdge* e = n->edgeCache; e; e = e->next) {
            QuadCurve curve;
            edgeGetCurve(e, &curve);
            SRECT box;
            quadCurveGetBounds(&box, &curve);
            rectUnion(bounds, &box, bounds);
        }
    });
}
