// The bitmap-data operations of SBitmapCore that copy pixels: the clone and
// scrolling; and what the operations ask of the player.
#include <memory>

#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCacheCounterItem.h"
#include "render/software/BitmapCanvas.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/bitmapdata/BitmapWork.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"

namespace {

// Clones a bitmap, scrolls one in place, and obtains worker pools and canvases from the player. A
// clone shares the library image if its source has one; otherwise it gets a canvas of the same
// size and format, adopts it, copies the pixels over and attaches it as its own source, in that
// order.
constexpr uint32_t kCloneCanvasFlags = 0x100;
constexpr uint32_t kCloneAcceleratedFlag = 0x1;

}  // namespace

RenderWorkerPool* bitmapWorkers(RasterPlayerServices* player)
{
    // Null at either step means no pool, and the work is then done without workers.
    RasterGlobals* globals = player ? player->rasterGlobals() : nullptr;
    return globals ? globals->workerPool() : nullptr;
}

Canvas* createBitmapCanvasFor(RasterPlayerServices* player, coreplayer::View* view, int32_t width, int32_t height,
                              int32_t format, uint32_t flags)
{
    if (player)
        return player->createBitmapCanvas(view, width, height, format, flags);
    return BitmapCanvas::create(view, width, height, format, flags);
}

// An early return leaves a clone without pixels, so the creator has to check whether it is ready.
SBitmapCore::SBitmapCore(CloneOf, RasterPlayerServices* owner, SBitmapCore* source, bool accelerate)
    : SBitmapCore()
{
    initBitmapData(owner, 1);
    if (!source || !source->isReady())
        return;
    // No pixels are copied here; detachCharacterImage makes them when they are needed.
    if (source->characterImage && source->characterImage->image) {
        shareImage(source->characterImage->image);
        return;
    }
    Canvas* from = source->bits;
    Canvas* canvas = createBitmapCanvasFor(owner, from->view(), from->width(), from->height(), from->pixelFormat(),
                                           kCloneCanvasFlags | (accelerate ? kCloneAcceleratedFlag : 0));
    if (!adoptBits(canvas, BitmapCacheCounterItem::kCloneKind))
        return;
    CanvasAccess access(from);
    // bits is the new canvas by now, set by adoptBits.
    access.copyPixels(bits, {0, from->width(), 0, from->height()}, {0, 0}, nullptr, nullptr, true, nullptr,
                      bitmapWorkers(owner));
    attachSource(bits, bits->width(), bits->height());
}

void SBitmapCore::scroll(int32_t dx, int32_t dy)
{
    ::scroll(bits, dx, dy, bits->height(), bits->width());
}
