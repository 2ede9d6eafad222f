// The canvases of script bitmaps: made through a view's display context
// or its client, and in system memory when the view makes no CPU canvas
// (a headless player, a view without a client).
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "render/software/BitmapCanvas.h"
#include "render/software/RasterGlobals.h"

namespace {

constexpr uint32_t kCpuCanvasFlag = 0x100;

}  // namespace

RasterGlobals* CoreRasterAnswers::rasterGlobals()
{
    initRenderAllocators();
    return renderGlobals();
}

Canvas* CoreRasterAnswers::createBitmapCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                                              uint32_t flags)
{
    auto* player = static_cast<CorePlayer*>(this);
    if (!view) {
        DisplayList* main = player->mainDisplayList();
        view = main ? main->asView() : nullptr;
    }
    if (Canvas* made = view ? player->createCanvas(view, width, height, format, flags) : nullptr)
        return made;
    return flags & kCpuCanvasFlag ? BitmapCanvas::create(view, width, height, format, flags) : nullptr;
}
