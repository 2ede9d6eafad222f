// The per-frame update of flat cached surfaces: the bounds pass that gives
// every surface root its content and filtered bounds, and the surface pass
// (Surface::prepare) that turns them into bitmap sizes, decides whether the
// image can be used, lets canvases that no longer fit go and decides how
// much of the image and of the target is drawn again: nothing, the strips a
// scroll uncovers, or everything. Rectangles are in drawing units (k per
// bitmap pixel, k the display list's oversampling), sizes in pixels.
//
// Both walks over the display tree keep their own stacks: a tree is as deep
// as content makes it.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "player/display/surfaces/SurfaceBitmapCacheItem.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/DrawTransform.h"
#include "render/software/RasterPlayerServices.h"
#include "render/surfaces/SurfaceHelpers.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace coreplayer {

namespace {

constexpr int32_t kCharacterSprite = 6;
constexpr int32_t kCharacterEditText = 9;
constexpr int32_t kCharacterTimeline = 97;
constexpr uint32_t kNodeDirty = SObject::ChildChanged;
// The canvas flags of a canvas under a GPU render interface.
constexpr uint32_t kGpuCanvasFlags = 0x4010;

int32_t characterTypeOf(const SObject* node)
{
    return node->character ? static_cast<int32_t>(node->character->m_type) : -1;
}

bool isSpriteLike(const SObject* node)
{
    const int32_t type = characterTypeOf(node);
    return type == kCharacterSprite || type == kCharacterTimeline;
}

int32_t saturate(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

void moveRect(SRECT* r, int64_t dx, int64_t dy)
{
    if (rectIsEmpty(r))
        return;
    r->xmin = saturate(r->xmin + dx);
    r->xmax = saturate(r->xmax + dx);
    r->ymin = saturate(r->ymin + dy);
    r->ymax = saturate(r->ymax + dy);
}

void unite(SRECT* into, const SRECT& r)
{
    if (rectIsEmpty(&r))
        return;
    if (rectIsEmpty(into)) {
        *into = r;
        return;
    }
    into->xmin = std::min(into->xmin, r.xmin);
    into->xmax = std::max(into->xmax, r.xmax);
    into->ymin = std::min(into->ymin, r.ymin);
    into->ymax = std::max(into->ymax, r.ymax);
}

// Tolerance 0, in the form the content's version compares.
bool sameLinearPart(const MATRIX& a, const MATRIX& b)
{
    return matrixLinearPartEqual(&a, &b, 0, nullptr);
}

bool sameMatrix(const MATRIX& a, const MATRIX& b)
{
    return a.tx == b.tx && a.ty == b.ty && sameLinearPart(a, b);
}

// The matrix's linear part applied to (x, y), then snapped down to whole
// pixels (k units a pixel).
SPOINT snappedScroll(const MATRIX& m, int32_t x, int32_t y, int32_t shift)
{
    const SPOINT position{x, y};
    SPOINT mapped;
    matrixDeltaTransformPoint(&m, &position, &mapped);
    return SPOINT{mapped.x >> shift << shift, mapped.y >> shift << shift};
}

// The filters' reach grown over rect, in list order.
void growByFilters(const SurfaceFilterList* filters, const SRECT& local, SRECT* rect, int32_t unit,
                   const FilterScale& scale)
{
    if (!filters)
        return;
    for (SurfaceFilter* f = filters->first(); f; f = f->next)
        f->growBounds(local, *rect, rect, unit, scale);
}

RasterPlayerServices* rasterOf(const DisplayList* list)
{
    return list ? const_cast<DisplayList*>(list)->rasterPlayer() : nullptr;
}

}  // namespace

void Surface::setTargetSurface(SubDisp* target)
{
    if (target == targetSurface)
        return;
    if (target)
        target->addRef();
    if (targetSurface)
        targetSurface->release();
    targetSurface = target;
}

void Surface::displayScale(double* sx, double* sy) const
{
    // The image is drawn in device pixels: on a stage shown scaled its
    // filters reach as far as the stage is scaled, as the subtree drawn
    // under them is. A surface of a fixed scale, or one prepared for a draw
    // into a bitmap (drawn in the bitmap's pixels), keeps the filters'
    // own sizes.
    *sx = 1.0;
    *sy = 1.0;
    if (fixedScale)
        return;
    const DisplayList* list = displayList;
    if (!list && player)
        list = player->mainDisplayList();
    // A list being taken down has no main surface, which its device scale
    // reads.
    if (!list || !list->mainSurface || list->mainSurface->drawsIntoBitmap)
        return;
    double x = 1.0;
    double y = 1.0;
    list->getDeviceScale(&x, &y);
    // A stage matrix that shows nothing (no layout yet) sizes nothing.
    if (std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0) {
        *sx = x;
        *sy = y;
    }
}

FilterScale Surface::filterScale() const
{
    FilterScale scale;
    displayScale(&scale.x, &scale.y);
    return scale;
}

void Surface::resetDirtyToFull()
{
    oversampling = std::max(unitSize, 1);
    bounds = fullRect;
    trackingEnabled = 1;
    fixedScale = 0;
    dirtyCount = 0;
    rectSetEmpty(&dirtyUnion);
    if (!rectIsEmpty(&fullRect) && fullRect.xmax > fullRect.xmin && fullRect.ymax > fullRect.ymin)
        addDirtyRect(fullRect, false);
}

void Surface::storeBounds(const MATRIX& m, const SRECT& nodeBounds, bool cached, int32_t version)
{
    const int32_t k = std::max(unitSize, 1);
    contentMatrix = m;
    SRECT local = nodeBounds;
    if (requested.flags & kScrollRect) {
        scrollClipRect = SRECT{0, requested.scrollWidth, 0, requested.scrollHeight};
        matrixTransformRect(&m, &scrollClipRect, &contentBounds);
        local = scrollClipRect;
    } else if (isOpaqueRotated(m)) {
        // The node's own space: the bounds brought back through m.
        MATRIX inverse;
        if (matrixInvert(&m, &inverse, nullptr) && !rectIsEmpty(&nodeBounds))
            matrixTransformRect(&inverse, &nodeBounds, &scrollClipRect);
        else
            rectSetEmpty(&scrollClipRect);
        if (!rectIsEmpty(&scrollClipRect))
            matrixTransformRect(&m, &scrollClipRect, &contentBounds);
        else
            rectSetEmpty(&contentBounds);
    } else {
        rectSetEmpty(&scrollClipRect);
        contentBounds = nodeBounds;
    }
    moveRect(&contentBounds, -int64_t{m.tx}, -int64_t{m.ty});
    drawnBounds = contentBounds;
    if (rectIsEmpty(&contentBounds)) {
        contentBounds = SRECT{0, 0, 0, 0};
    } else if (cached) {
        contentBounds.xmin = saturate(int64_t{contentBounds.xmin} - 2 * k);
        contentBounds.ymin = saturate(int64_t{contentBounds.ymin} - 2 * k);
        contentBounds.xmax = saturate(int64_t{contentBounds.xmax} + 2 * k);
        contentBounds.ymax = saturate(int64_t{contentBounds.ymax} + 2 * k);
    } else {
        alignRectOut(&contentBounds, k);
        if (version <= 8) {
            contentBounds.xmax = saturate(int64_t{contentBounds.xmax} + k - 1);
            contentBounds.ymax = saturate(int64_t{contentBounds.ymax} + k - 1);
        }
    }
    contentMatrix.tx = -contentBounds.xmin;
    contentMatrix.ty = -contentBounds.ymin;
    filteredBounds = contentBounds;
    const bool degenerate = contentBounds.xmax <= contentBounds.xmin || contentBounds.ymax <= contentBounds.ymin;
    if (filters && !filters->empty() && !degenerate) {
        growByFilters(filters, local, &filteredBounds, unitSize, filterScale());
    }
}

SRECT Surface::computeBounds(SObject* top, const MATRIX& parent, bool placedAsBefore)
{
    // One frame a node being measured: its matrix down from the pass's top,
    // what it and its finished children cover, the child visited next;
    // still: neither it nor anything above it changed since the last
    // transform pass.
    struct Frame {
        SObject* node;
        MATRIX m;
        MATRIX childMatrix;
        SRECT bounds;
        SObject* cursor;
        bool root;
        bool still;
    };
    std::vector<Frame> stack;
    SRECT answer;
    rectSetEmpty(&answer);
    // Enters node under matrix: a shortcut answers at once (true), else a
    // frame is pushed.
    auto enter = [&stack](SObject* node, const MATRIX& above, SRECT* result, bool aboveStill, bool scrolled) {
        const bool still = aboveStill && !(node->flags & SObject::PlacementChanges);
        // A leaf without a surface under a still chain covers what the
        // transform pass found for it (its bounds under the same matrix).
        if (still && !scrolled && !node->firstChild && !node->ext().cachedSurface) {
            *result = node->deviceBounds;
            return true;
        }
        MATRIX m;
        matrixConcat(&node->matrix, &above, &m);
        Surface* surface = node->ext().cachedSurface;
        const bool root = isSurfaceRoot(node);
        if (root && surface3DOf(node)) {
            // A 3D node answers the bounds of its projected image (its
            // subtree is drawn into that image or projected on its own).
            SubDisp* target = node->getOrCreateSurface();
            if (DisplayList* list = node->getSurfaceDisplayList())
                list->has3DContent = 1;
            std::vector<Viewport3D*> refreshed;
            *result = projectSubtree3D(node, target ? std::max(target->oversampling, 1) : 1, nullptr, &refreshed);
            // Its image's bounds are the projected ones (the flat image is
            // sized by its content when drawn).
            surface->contentBounds = rectIsEmpty(result) ? SRECT{0, 0, 0, 0} : *result;
            surface->filteredBounds = surface->contentBounds;
            return true;
        }
        if (root) {
            SubDisp* target = node->getOrCreateSurface();
            if (target)
                surface->unitSize = std::max(target->oversampling, 1);
            surface->state &= ~kProjected3D;
            if (surface->filters && !surface->filters->empty())
                surface->requested.flags |= kFilters;
            else
                surface->requested.flags &= ~kFilters;
            // An unchanged sprite's surface keeps its bounds: its subtree
            // is not walked.
            DisplayList* list = node->getSurfaceDisplayList();
            const bool unchanged = surface->cacheActive && !surface->settingsChanged &&
                                   !(surface->state & (kForceRedraw | kRefilter)) && !(node->flags & kNodeDirty) &&
                                   !node->ext().maskPartner && isSpriteLike(node) && list &&
                                   surface->sameScaleAndRotation(m, node->getVersion());
            if (unchanged) {
                *result = surface->filteredBounds;
                moveRect(result, m.tx, m.ty);
                return true;
            }
        }
        Frame f{node, m, m, SRECT{}, node->firstChild, root, still};
        rectSetEmpty(&f.bounds);
        if (characterTypeOf(node) == kCharacterEditText)
            f.cursor = nullptr;
        // The children of a scroll rectangle are placed scrolled.
        if (root && surface->hasScrollRect()) {
            const int32_t unit = std::max(surface->unitSize, 1);
            SPOINT offset;
            const SPOINT position{surface->requested.scrollX, surface->requested.scrollY};
            matrixDeltaTransformPoint(&m, &position, &offset);
            f.childMatrix.tx = saturate(int64_t{m.tx} - std::lround(static_cast<double>(offset.x) / unit) * unit);
            f.childMatrix.ty = saturate(int64_t{m.ty} - std::lround(static_cast<double>(offset.y) / unit) * unit);
        }
        node->calcTransformedBounds(m, &f.bounds);
        stack.push_back(f);
        return false;
    };
    SRECT result;
    if (!top)
        return answer;
    if (enter(top, parent, &result, placedAsBefore, false))
        return result;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.cursor && f.still && f.childMatrix.tx == f.m.tx && f.childMatrix.ty == f.m.ty &&
            !(f.root && f.node->ext().cachedSurface->hasScrollRect())) {
            // A run of leaves without surfaces that did not move under a
            // still chain covers what the transform pass found for each
            // (as enter answers for one).
            SObject* c = f.cursor;
            SRECT u = f.bounds;
            while (c && !(c->flags & SObject::PlacementChanges) && !c->firstChild && !c->ext().cachedSurface) {
                const SRECT& b = c->deviceBounds;
                c = c->nextSibling;
                if (rectIsEmpty(&b))
                    continue;
                if (rectIsEmpty(&u)) {
                    u = b;
                    continue;
                }
                u = SRECT{std::min(u.xmin, b.xmin), std::max(u.xmax, b.xmax), std::min(u.ymin, b.ymin),
                          std::max(u.ymax, b.ymax)};
            }
            f.bounds = u;
            f.cursor = c;
        }
        if (f.cursor) {
            SObject* child = f.cursor;
            f.cursor = child->nextSibling;
            const MATRIX childAbove = f.childMatrix;
            const bool scrolled = f.childMatrix.tx != f.m.tx || f.childMatrix.ty != f.m.ty ||
                                  (f.root && f.node->ext().cachedSurface->hasScrollRect());
            rectSetEmpty(&result);
            if (enter(child, childAbove, &result, f.still, scrolled))
                unite(&stack.back().bounds, result);
            continue;
        }
        // Every child measured.
        Frame done = f;
        stack.pop_back();
        SRECT out = done.bounds;
        if (done.root) {
            Surface* surface = done.node->ext().cachedSurface;
            const bool cached = done.node->getCachedSurfaceMatrix() != nullptr;
            surface->storeBounds(done.m, done.bounds, cached, done.node->getVersion());
            // What the image covers where it is drawn: the filtered bounds
            // at the node's place (scroll rectangles clip their content).
            out = surface->filteredBounds;
            moveRect(&out, done.m.tx, done.m.ty);
        }
        if (stack.empty())
            return out;
        unite(&stack.back().bounds, out);
    }
    return answer;
}

bool Surface::isVisibleInView(const SObject* node, int32_t shift) const
{
    if (!player || rectIsEmpty(&drawRect))
        return true;
    // The outermost active surface among the node's and its ancestors'.
    const SRECT* rect = &drawRect;
    for (const SObject* n = node ? static_cast<const SObject*>(node->parent) : nullptr; n; n = n->parent) {
        const Surface* s = n->ext().cachedSurface;
        if (s && s->cacheActive && isSurfaceRoot(n) && !rectIsEmpty(&s->drawRect))
            rect = &s->drawRect;
    }
    if (rect->xmax < 0 || rect->ymax < 0)
        return false;
    const DisplayList* list = displayList;
    int32_t width = INT32_MAX;
    int32_t height = INT32_MAX;
    if (list && list->mainSurface && list->mainSurface->target) {
        width = list->mainSurface->target->width();
        height = list->mainSurface->target->height();
    } else if (list && list->stageWidthPixels > 0) {
        width = list->stageWidthPixels;
        height = list->stageHeightPixels;
    }
    return (rect->xmin >> shift) <= width && (rect->ymin >> shift) <= height;
}

bool Surface::releaseBitmaps(SubDisp* target, bool rotated)
{
    if (bitmapWidth < 1 || bitmapHeight < 1)
        return false;
    // A list drawn through a render interface keeps GPU canvases, whatever
    // engine the player was made for.
    const bool gpu = (state & kGpuEngine) != 0 || (displayList && displayList->getRenderInterface());
    bool released = false;
    if (needsNewBitmap(target, rotated, gpu)) {
        delete bitmap;
        bitmap = nullptr;
        state &= ~kBitmapLocked;
        allocWidth = std::max(allocWidth, bitmapWidth);
        allocHeight = std::max(allocHeight, bitmapHeight);
        pixelFormat = chooseFormat(target, rotated);
        released = true;
    }
    if (hasFilters() && needsNewFilteredBitmap(gpu)) {
        delete filteredBitmap;
        filteredBitmap = nullptr;
        state &= ~kFilteredLocked;
        filteredAllocWidth = std::max(filteredAllocWidth, filteredWidth);
        filteredAllocHeight = std::max(filteredAllocHeight, filteredHeight);
        released = true;
    }
    return released;
}

namespace {

// Whether the rasteriser can draw into the canvas's memory in place: top-down
// rows of the format, no GPU side.
bool drawableInPlace(Canvas* canvas, int32_t format)
{
    return canvas && canvas->pixels() && !canvas->isBottomUp() && !canvas->compositingInterface() &&
           canvas->pixelFormat() == format;
}

// A canvas from the list's display context; a list without one draws in
// software, into pixels of the surface's own, in the format asked for (a
// canvas of another format would be made again at every update). inPlace:
// the caller draws into the canvas's memory, and a canvas of the context's
// it cannot is replaced by pixels of the surface's own.
Canvas* makeCanvas(DisplayList* list, int32_t width, int32_t height, int32_t format, uint32_t flags, bool inPlace)
{
    if (list->displayContext) {
        Canvas* made = list->displayContext->createCanvas(width, height, format, flags);
        if (!inPlace || drawableInPlace(made, format))
            return made;
        delete made;
    }
    const int32_t f = format == SurfacePixelCanvas::kRgb555Format || format == SurfacePixelCanvas::kOpaqueFormat
                          ? format
                          : SurfacePixelCanvas::kPremultipliedFormat;
    const int64_t words = int64_t{SurfacePixelCanvas::wordsPerRow(width, f)} * height;
    return new SurfaceImageCanvas(std::vector<uint32_t>(static_cast<size_t>(words), 0u), width, height, f);
}

}  // namespace

bool Surface::ensureBitmaps(SubDisp* target, int32_t characterType, bool rotated, bool needUnfiltered,
                            bool needFiltered, uint32_t unfilteredFlags, uint32_t filteredFlags)
{
    DisplayList* list = target ? target->displayList : nullptr;
    if (!list)
        return false;
    const bool gpuInterface = displayList && displayList->getRenderInterface();
    if (gpuInterface)
        unfilteredFlags = filteredFlags = kGpuCanvasFlags;
    const bool gpu = (state & kGpuEngine) != 0 || gpuInterface;
    BitmapCache* cache = nullptr;
    if (RasterPlayerServices* raster = rasterOf(list))
        cache = raster->bitmapCache();
    // The canvas in slot made again at w x h and counted in the cache;
    // false when none (with pixel memory, where asked) could be had.
    const auto remake = [&](Canvas** slot, uint32_t lockedBit, int32_t w, int32_t h, uint32_t canvasFlags,
                            bool needsPixels, int32_t kind) {
        delete *slot;
        *slot = nullptr;
        state &= ~lockedBit;
        *slot = makeCanvas(list, w, h, pixelFormat, canvasFlags, pixelsInPlace && !gpuInterface);
        if (!*slot || (needsPixels && (*slot)->byteSize() <= 0)) {
            delete *slot;
            *slot = nullptr;
            return false;
        }
        SurfaceBitmapCacheItem::account(cache, this, *slot, kind, characterType);
        return true;
    };
    if (needUnfiltered && needsNewBitmap(target, rotated, gpu)) {
        if (gpuInterface) {
            allocWidth = bitmapWidth;
            allocHeight = bitmapHeight;
        } else {
            allocWidth = std::max(allocWidth, bitmapWidth);
            allocHeight = std::max(allocHeight, bitmapHeight);
        }
        if (!remake(&bitmap, kBitmapLocked, allocWidth, allocHeight, unfilteredFlags, !gpuInterface,
                    SurfaceBitmapCacheItem::kBitmapKind))
            return false;
        resetDirtyToFull();
    }
    if (needFiltered && needsNewFilteredBitmap(gpu)) {
        // Under a render interface the filters draw into the canvas by its
        // height: it is made of exactly the filtered image's size.
        if (gpuInterface) {
            filteredAllocWidth = filteredWidth;
            filteredAllocHeight = filteredHeight;
        } else {
            filteredAllocWidth = std::max(filteredAllocWidth, filteredWidth);
            filteredAllocHeight = std::max(filteredAllocHeight, filteredHeight);
        }
        // A GPU canvas keeps its pixels in its texture.
        if (!remake(&filteredBitmap, kFilteredLocked, filteredAllocWidth, filteredAllocHeight, filteredFlags,
                    !gpuInterface, SurfaceBitmapCacheItem::kFilteredKind))
            return false;
        state |= kRefilter;
    }
    return true;
}

void Surface::offsetSubtree(SObject* top, const Surface* surface, int32_t dx, int32_t dy)
{
    std::vector<SObject*> pending;
    for (SObject* c = top ? static_cast<SObject*>(top->firstChild) : nullptr; c; c = c->nextSibling)
        pending.push_back(c);
    while (!pending.empty()) {
        SObject* node = pending.back();
        pending.pop_back();
        if (node->renderRecord != surface)
            continue;
        node->propagateInvalidation();
        if (wasSurfaceRoot(node)) {
            node->ext().cachedSurface->offsetGeometry(dx, dy);
            node->flags |= SObject::Changed;
            node->invalidateAncestors();
        } else if (!rectIsEmpty(&node->deviceBounds)) {
            moveRect(&node->deviceBounds, dx, dy);
        }
        for (SObject* c = node->firstChild; c; c = c->nextSibling)
            pending.push_back(c);
    }
}

void Surface::scrollImage(int32_t dx, int32_t dy, int32_t k, bool wholeArea)
{
    scrollPending.x += dx;
    scrollPending.y += dy;
    for (int32_t i = 0; i < dirtyCount; ++i)
        moveRect(&dirtyRects[i], int64_t{dx} * k, int64_t{dy} * k);
    if (dirtyCount)
        moveRect(&dirtyUnion, int64_t{dx} * k, int64_t{dy} * k);
    const int32_t w = bitmapWidth * k;
    const int32_t h = bitmapHeight * k;
    if (wholeArea) {
        addDirtyRect(SRECT{0, w, 0, h}, false);
        invalidatedPixels += int64_t{bitmapWidth} * bitmapHeight;
        return;
    }
    // Content moving right uncovers the left edge, moving down the top.
    const int32_t sx = static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{dx}) * k, w));
    const int32_t sy = static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{dy}) * k, h));
    if (sx) {
        addDirtyRect(dx > 0 ? SRECT{0, sx, 0, h} : SRECT{w - sx, w, 0, h}, false);
        invalidatedPixels += int64_t{sx / k} * bitmapHeight;
    }
    if (sy) {
        addDirtyRect(dy > 0 ? SRECT{0, w, 0, sy} : SRECT{0, w, h - sy, h}, false);
        invalidatedPixels += int64_t{bitmapWidth} * (sy / k);
    }
}

void Surface::flushScroll()
{
    // Through the canvas primitive: any software canvas moves its pixels
    // (top-down or bottom-up rows), a GPU one through its compositing.
    if (bitmap && (scrollPending.x || scrollPending.y))
        ::scroll(bitmap, scrollPending.x, scrollPending.y, bitmapHeight, bitmapWidth);
    scrollPending = SPOINT{0, 0};
}

bool Surface::prepare(SObject* node, DrawTransform* t, bool visible)
{
    // 1. The list and the target.
    DisplayList* dl = node->getSurfaceDisplayList();
    if (!dl)
        dl = displayList;
    SubDisp* target = node->getOrCreateSurface();
    if (!targetSurface && target)
        setTargetSurface(target);
    // 2. Units.
    const int32_t k = dl ? std::max(dl->oversampling(), 1) : std::max(unitSize, 1);
    const int32_t shift = k >> 1;
    unitSize = k;
    oversampling = k;
    const SRECT oldBitmapRect = bitmapRect;
    const SRECT oldDrawRect = drawRect;
    // 3. Under an ancestor's cached matrix the image is placed relative to
    // the content's matrix.
    const bool cached = node->getCachedSurfaceMatrix() != nullptr;
    matrixSetIdentity(&relativeMatrix, nullptr);
    drawTransform = kNoColorChange;
    if (cached) {
        MATRIX inverse;
        if (matrixInvert(&contentMatrix, &inverse, nullptr))
            matrixConcat(&inverse, &t->matrix, &relativeMatrix);
    }
    // 4. An alpha-only colour transform is applied when the image is
    // composited: fading costs no redraw.
    const ColorTransform& cx = t->colorTransform;
    const bool alphaOnly = cx.aMul <= 256 && cx.rMul == 256 && cx.gMul == 256 && cx.bMul == 256 && cx.aAdd == 0 &&
                           cx.rAdd == 0 && cx.gAdd == 0 && cx.bAdd == 0;
    if (!cx.flags || (alphaOnly && !(requested.flags & kOpaqueBackground))) {
        contentTransform = kNoColorChange;
        drawTransform = cx;
    } else {
        contentTransform = cx;
    }
    // 6. Sizes.
    computeSizes(k);
    // The content keeps its place within a pixel (the translation past
    // whole pixels): bounds widened to whole pixels relative to the node's
    // translation can miss a column or row of the pixels it touches there,
    // or hold one it does not. The image holds exactly the touched pixels:
    // the bounds at the node's place, widened there; the filters add what
    // they add.
    const bool exactPlace = !cached && !rectIsEmpty(&drawnBounds);
    SPOINT exactOrigin{0, 0};
    if (exactPlace) {
        SRECT placed = drawnBounds;
        moveRect(&placed, t->matrix.tx, t->matrix.ty);
        alignRectOut(&placed, k);
        exactOrigin = SPOINT{placed.xmin, placed.ymin};
        const int32_t w = static_cast<int32_t>((int64_t{placed.xmax} - placed.xmin) >> shift);
        const int32_t h = static_cast<int32_t>((int64_t{placed.ymax} - placed.ymin) >> shift);
        filteredWidth = std::max(filteredWidth + w - bitmapWidth, 0);
        filteredHeight = std::max(filteredHeight + h - bitmapHeight, 0);
        bitmapWidth = w;
        bitmapHeight = h;
        fullRect = SRECT{0, saturate(int64_t{filteredWidth} * k), 0, saturate(int64_t{filteredHeight} * k)};
    }
    // 7. Where the image lies.
    if (exactPlace) {
        origin = exactOrigin;
    } else if (!cached) {
        origin = SPOINT{saturate(int64_t{contentBounds.xmin} + t->matrix.tx) >> shift << shift,
                        saturate(int64_t{contentBounds.ymin} + t->matrix.ty) >> shift << shift};
    } else {
        const SRECT area{0, bitmapWidth * k, 0, bitmapHeight * k};
        matrixTransformRect(&contentMatrix, &area, &bitmapRect);
        SRECT filtered = filteredBounds;
        moveRect(&filtered, -int64_t{contentBounds.xmin}, -int64_t{contentBounds.ymin});
        matrixTransformRect(&contentMatrix, &filtered, &drawRect);
        origin = SPOINT{relativeMatrix.tx, relativeMatrix.ty};
    }
    filteredOrigin = origin;
    if (filters && !filters->empty()) {
        SRECT probe{0, 100, 0, 100};
        growByFilters(filters, probe, &probe, 1, filterScale());
        filteredOrigin.x = saturate(int64_t{filteredOrigin.x} + int64_t{probe.xmin} * k);
        filteredOrigin.y = saturate(int64_t{filteredOrigin.y} + int64_t{probe.ymin} * k);
    }
    const auto pixelRect = [k, shift](const SPOINT& at, int32_t w, int32_t h) {
        const int64_t x = at.x >> shift;
        const int64_t y = at.y >> shift;
        return SRECT{saturate(x * k), saturate((x + w) * k), saturate(y * k), saturate((y + h) * k)};
    };
    drawRect = pixelRect(filteredOrigin, filteredWidth, filteredHeight);
    if (!cached)
        bitmapRect = pixelRect(origin, bitmapWidth, bitmapHeight);
    // 8. The matrices the image is placed with.
    MATRIX c = contentMatrix;
    c.tx = origin.x;
    c.ty = origin.y;
    matrixSetIdentity(&nextDrawMatrix, nullptr);
    if (requested.flags & kScrollRect) {
        const SPOINT scroll = snappedScroll(t->matrix, requested.scrollX, requested.scrollY, shift);
        c.tx = saturate(int64_t{c.tx} + scroll.x);
        c.ty = saturate(int64_t{c.ty} + scroll.y);
        MATRIX linear = t->matrix;
        linear.tx = scroll.x;
        linear.ty = scroll.y;
        MATRIX inverse;
        if (matrixInvert(&linear, &inverse, nullptr)) {
            nextDrawMatrix.tx = inverse.tx;
            nextDrawMatrix.ty = inverse.ty;
        }
    }
    matrixSetIdentity(&drawMatrix, nullptr);
    {
        MATRIX inverse;
        if (matrixInvert(&c, &inverse, nullptr)) {
            drawMatrix.tx = inverse.tx;
            drawMatrix.ty = inverse.ty;
        }
    }
    if (!cached) {
        relativeMatrix.tx = bitmapRect.xmin;
        relativeMatrix.ty = bitmapRect.ymin;
    }

    // 9. Usability.
    RasterPlayerServices* raster = rasterOf(dl);
    const bool usable = isVisibleInView(node, shift) && !sizeInvalid(raster);
    bool redraw = false;
    bool reallocated = false;
    bool invalidatedHere = false;
    const bool opaque = (requested.flags & kOpaqueBackground) != 0;
    const bool wasOpaque = (applied.flags & kOpaqueBackground) != 0;
    const bool wasVisible = (state & kWasVisible) != 0;
    const bool wasActive = cacheActive != 0;
    const auto reportToTarget = [this](const SRECT& r, bool margin) {
        if (targetSurface && !targetSurface->drawsIntoBitmap && !rectIsEmpty(&r))
            targetSurface->addDirtyRect(r, margin);
    };
    bool goOnWithInvalidation = true;
    if (!usable) {
        // 10. A size the player refuses is reported once per surface: a 3D
        // surface's flat image (98), or a filtered image (99).
        const bool refused = surface3D ? raster && !raster->isValidBitmapSize(bitmapWidth, bitmapHeight)
                                       : (requested.flags & SURFACE_BITMAP_FLAGS) && hasFilters() && raster &&
                                             !raster->isValidBitmapSize(filteredWidth, filteredHeight);
        if (!(state & kSizeWarned) && refused) {
            state |= kSizeWarned;
            if (DisplayPlayerServices* ds = player ? player->displayServices() : nullptr)
                ds->surfaceSizeWarning(surface3D ? 98 : 99, filteredWidth, filteredHeight);
        }
        // The canvases go; the sizes stay for the next update to compare.
        delete bitmap;
        bitmap = nullptr;
        delete filteredBitmap;
        filteredBitmap = nullptr;
        state &= ~(kBitmapLocked | kFilteredLocked);
        if (wasActive)
            reportToTarget(oldDrawRect, true);
        cacheActive = 0;
        drawMatrix = nextDrawMatrix;
        goOnWithInvalidation = opaque;
    } else {
        // 11. Usable: canvases that no longer fit go.
        reallocated = releaseBitmaps(target, matrixIsRotatedOrSkewed(&t->matrix));
        state &= ~kSizeWarned;
        if (!cacheActive) {
            cacheActive = 1;
            redraw = true;
        }
    }
    if (goOnWithInvalidation && !cached) {
        // 12. The node is not under a cached matrix.
        const bool sameRect = rectIsEmpty(&drawRect) == rectIsEmpty(&oldDrawRect) &&
                              (rectIsEmpty(&drawRect) || (drawRect.xmin == oldDrawRect.xmin &&
                                                          drawRect.xmax == oldDrawRect.xmax &&
                                                          drawRect.ymin == oldDrawRect.ymin &&
                                                          drawRect.ymax == oldDrawRect.ymax));
        if (sameRect && drawTransform == appliedDrawTransform) {
            if (opaque && !sameLinearPart(t->matrix, appliedMatrix)) {
                reportToTarget(oldDrawRect, false);
                reportToTarget(drawRect, false);
            }
        } else {
            if (wasVisible)
                reportToTarget(oldDrawRect, true);
            if (visible)
                reportToTarget(drawRect, true);
            const int64_t oldW = rectIsEmpty(&oldBitmapRect) ? 0 : int64_t{oldBitmapRect.xmax} - oldBitmapRect.xmin;
            const int64_t oldH = rectIsEmpty(&oldBitmapRect) ? 0 : int64_t{oldBitmapRect.ymax} - oldBitmapRect.ymin;
            const int64_t newW = rectIsEmpty(&bitmapRect) ? 0 : int64_t{bitmapRect.xmax} - bitmapRect.xmin;
            const int64_t newH = rectIsEmpty(&bitmapRect) ? 0 : int64_t{bitmapRect.ymax} - bitmapRect.ymin;
            if (oldW != newW || oldH != newH) {
                redraw = true;
            } else if (node->flags & kNodeDirty) {
                const int64_t moveX = int64_t{t->matrix.tx} - appliedMatrix.tx;
                const int64_t moveY = int64_t{t->matrix.ty} - appliedMatrix.ty;
                const int64_t rectX = int64_t{bitmapRect.xmin} - oldBitmapRect.xmin;
                const int64_t rectY = int64_t{bitmapRect.ymin} - oldBitmapRect.ymin;
                const int64_t slack = int64_t{2} << shift;
                if ((rectX != 0 && moveX == 0) || (rectY != 0 && moveY == 0) ||
                    std::llabs(moveX - rectX) > slack || std::llabs(moveY - rectY) > slack)
                    redraw = true;
            }
        }
    } else if (goOnWithInvalidation) {
        // 13. Under a cached matrix.
        if (wasVisible != visible || !sameMatrix(relativeMatrix, appliedRelativeMatrix) ||
            !(drawTransform == appliedDrawTransform)) {
            reportToTarget(oldDrawRect, true);
            reportToTarget(drawRect, true);
        }
        const bool sameContent = sameMatrix(contentMatrix, appliedMatrix) && contentTransform == appliedTransform &&
                                 contentBounds.xmin == previousContentBounds.xmin &&
                                 contentBounds.xmax == previousContentBounds.xmax &&
                                 contentBounds.ymin == previousContentBounds.ymin &&
                                 contentBounds.ymax == previousContentBounds.ymax;
        if (!sameContent)
            redraw = true;
    }
    // 14. Further reasons to draw the whole image.
    const bool hasFilterList = filters && !filters->empty();
    if (!(contentTransform == appliedTransform))
        redraw = true;
    if (hasFilterList != ((state & kHadFilters) != 0) && appliedTransform.flags != 0)
        redraw = true;
    if (!sameLinearPart(contentMatrix, appliedMatrix))
        redraw = true;
    if (state & kForceRedraw) {
        state &= ~kForceRedraw;
        redraw = true;
    }
    if ((node->flags & (SObject::BitmapChanged | SObject::Changed)) &&
        !(characterTypeOf(node) == 0 || isSpriteLike(node)))
        redraw = true;
    if (requested.flags != applied.flags || requested.backgroundColor() != applied.backgroundColor())
        redraw = true;
    const bool scrolled = (requested.flags & kScrollRect) && (applied.flags & kScrollRect) &&
                          (requested.scrollX != applied.scrollX || requested.scrollY != applied.scrollY);
    if (scrolled && matrixIsRotatedOrSkewed(&appliedMatrix))
        redraw = true;
    // 15. The whole image.
    if (redraw) {
        if (cacheActive || wasOpaque || opaque) {
            resetDirtyToFull();
            reportToTarget(oldDrawRect, false);
            reportToTarget(drawRect, false);
            invalidatedHere = true;
        }
        ++fullRedraws;
        invalidatedPixels += int64_t{filteredWidth} * filteredHeight;
    } else if (cacheActive && scrolled) {
        // 16. A scroll moves the kept pixels; only the strips it uncovers
        // are drawn again.
        const SPOINT before = snappedScroll(t->matrix, applied.scrollX, applied.scrollY, shift);
        const SPOINT after = snappedScroll(t->matrix, requested.scrollX, requested.scrollY, shift);
        const int32_t dx = (before.x - after.x) >> shift;
        const int32_t dy = (before.y - after.y) >> shift;
        if (dx || dy) {
            offsetSubtree(node, this, dx * k, dy * k);
            scrollImage(dx, dy, k, !isSpriteLike(node));
            reportToTarget(oldDrawRect, false);
            reportToTarget(drawRect, false);
        }
    }
    // 17. Visibility.
    if (wasVisible != visible) {
        reportToTarget(oldDrawRect, false);
        reportToTarget(drawRect, false);
    }
    if ((state & kRefilter) && visible && !invalidatedHere)
        reportToTarget(drawRect, false);
    state = visible ? state | kWasVisible : state & ~kWasVisible;
    // 18. Commit.
    pixelFormat = chooseFormat(target, matrixIsRotatedOrSkewed(&contentMatrix));
    appliedMatrix = cached ? contentMatrix : t->matrix;
    appliedTransform = contentTransform;
    appliedRelativeMatrix = relativeMatrix;
    appliedDrawTransform = drawTransform;
    previousContentBounds = contentBounds;
    state = hasFilterList ? state | kHadFilters : state & ~kHadFilters;
    if (target)
        setTargetSurface(target);
    applied = requested;
    settingsChanged = 0;
    if (cached) {
        t->matrix = contentMatrix;
    } else {
        MATRIX placed;
        matrixConcat(&drawMatrix, &t->matrix, &placed);
        t->matrix = placed;
    }
    if (redraw)
        purged = 0;
    // 19. What the caller draws again.
    return reallocated || cacheActive != 1 || redraw;
}

bool Surface::redrawUnderCachedMatrix(SObject* node)
{
    Surface* surface = node ? node->ext().cachedSurface : nullptr;
    if (!surface || !node->getCachedSurfaceMatrix())
        return false;
    // The next update draws the whole image at the render state's scale;
    // the node is marked so the update reaches it.
    surface->state |= kForceRedraw;
    surface->needsUpdate = 1;
    node->setDirty(SObject::Changed);
    return true;
}

}  // namespace coreplayer
