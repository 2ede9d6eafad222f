/*
 * Records which parts of a drawing surface changed, as a short list of rectangles clipped to its
 * bounds. Attaching a target sets the bounds first, because the whole-area record that follows is
 * clipped to them. Later changes arrive through addDirtyRect, which ends each store with one merge
 * step.
 */
#include "player/display/list/SubDisp.h"

#include "render/gpu/interface/Canvas.h"

#include <cstdint>

SubDisp::SubDisp(DisplayList* list, DisplayPlayer* owner) : displayList(list), player(owner) {
    recomputeBounds();
}

SubDisp::~SubDisp() {
    if (target && !targetBorrowed)
        delete target;
    displayList = nullptr;
}

void SubDisp::setTarget(Canvas* newTarget) {
    target = newTarget;
    pixelFormat = newTarget ? newTarget->pixelFormat() : kNoPixelFormat;
    targetBorrowed = 1;
    trackingEnabled = 1;
    recomputeBounds();
    dirtyCount = 0;
    addDirtyRect(bounds, true);
}

void SubDisp::recomputeBounds() {
    int32_t width = kDefaultSide;
    int32_t height = kDefaultSide;
    if (target && target->width() > 0 && target->height() > 0) {
        width = target->width();
        height = target->height();
    }
    // The sides come in the order xmin, xmax, ymin, ymax: 550 x 400 pixels at factor 4 give 0 to
    // 2200 across and 0 to 1600 down.
    bounds = SRECT{0, width * oversampling, 0, height * oversampling};
}

int32_t SubDisp::area(const SRECT& r) {
    // Bounded by the surface (clipped before it is stored), so 32 bits hold it
    // for any target the renderer accepts; wider products saturate.
    const int64_t a = int64_t{r.xmax - r.xmin} * int64_t{r.ymax - r.ymin};
    return a > INT32_MAX ? INT32_MAX : static_cast<int32_t>(a);
}

void SubDisp::addDirtyRect(const SRECT& rect, bool grow) {
    if (!trackingEnabled || fixedScale)
        return;
    SRECT r = rect;
    if (rectIsEmpty(&r))
        return;
    if (grow)
        rectInflate(2 * oversampling, &r);
    if (!rectOverlaps(&r, &bounds))
        return;
    rectIntersect(&r, &bounds, &r);
    dirtyRects[dirtyCount] = r;
    dirtyAreas[dirtyCount] = area(r);
    rectUnion(&dirtyUnion, &r, &dirtyUnion);
    ++dirtyCount;
    // Reaching four entries forces a merge, which brings the list back to three and keeps a slot
    // free for the next store.
    mergeStep(dirtyRects, dirtyAreas, &dirtyCount, dirtyCount == kMaxDirtyRects);
}

bool SubDisp::mergeStep(SRECT* rects, int32_t* areas, int32_t* count, bool forced) {
    if (*count < 2)
        return false;
    int bestI = -1;
    int bestJ = -1;
    int64_t bestCost = 0;
    for (int i = 0; i < *count; ++i) {
        for (int j = i + 1; j < *count; ++j) {
            SRECT u;
            rectUnion(&rects[i], &rects[j], &u);
            // Two 10 x 10 squares overlapping by 5 x 10 cost 150 - 100 - 100 = -50 and can merge;
            // squares that only share an edge cost 0 and stay apart unless forced.
            const int64_t cost = int64_t{area(u)} - areas[i] - areas[j];
            // Ties keep the first pair met.
            if (bestI < 0 || cost < bestCost) {
                bestI = i;
                bestJ = j;
                bestCost = cost;
            }
        }
    }
    if (!forced && bestCost >= 0)
        return false;
    rectUnion(&rects[bestI], &rects[bestJ], &rects[bestI]);
    areas[bestI] = area(rects[bestI]);
    // bestI is below bestJ, so closing the gap from bestJ on leaves the merged entry in place.
    for (int k = bestJ; k + 1 < *count; ++k) {
        rects[k] = rects[k + 1];
        areas[k] = areas[k + 1];
    }
    --*count;
    return true;
}
