// The player's view of a window: the display list (seen as a
// coreplayer::View) with its display context, and the platform's view
// client. Each screen update asks the client whether to draw, makes sure a
// display context of the client's display size exists, lets the display list
// draw its dirty regions into it and presents it.
#include "player/core/CorePlayer.h"
#include "player/core/globals/SettingsManager.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "render/gpu/interface/Canvas.h"

#include <algorithm>
#include <vector>

namespace {

DisplayList* listOfView(coreplayer::View* view)
{
    return DisplayList::fromView(view);
}

bool rectHasArea(const SRECT& r)
{
    return r.xmin < r.xmax && r.ymin < r.ymax;
}

}  // namespace

bool CorePlayer::safeFullScreenSetting()
{
    // The settings live in script objects: without a script core there are
    // only the defaults (off).
    SettingsManager* manager = settingsManager();
    if (!manager || !hasVmCore())
        return false;
    return manager->access().getBoolSetting("safefullscreen");
}

coreplayer::ViewClient* CorePlayer::viewClient()
{
    return m_stageViewClient ? m_stageViewClient : &m_emptyViewClient;
}

void CorePlayer::updateViewsScreen()
{
    // Without a platform client the neutral one would draw nothing: the
    // dirty region is kept for whoever draws the list.
    if (!m_stageViewClient)
        return;
    for (DisplayList* list : frameDisplayLists())
        updateScreen(list->asView());
}

void CorePlayer::updateScreen(coreplayer::View* view)
{
    DisplayList* list = listOfView(view);
    if (!list)
        return;
    coreplayer::ViewClient* client = viewClient();
    if (m_renderSuspendCount == 0 && !client->deferRender()) {
        dispatchQueuedRender(list);
        // The list tracks dirty areas only once it has a drawing target: a
        // view without a context makes one first (which dirties the whole
        // stage).
        if (!list->displayContext)
            prepareDisplayContext(view, false);
        std::vector<SRECT> rects;
        list->collectDirtyDeviceRects(rects);
        if (!rects.empty()) {
            if (list->getRenderInterface()) {
                // The GPU draws the union in one pass.
                SRECT all = rects.front();
                for (const SRECT& r : rects) {
                    all.xmin = std::min(all.xmin, r.xmin);
                    all.xmax = std::max(all.xmax, r.xmax);
                    all.ymin = std::min(all.ymin, r.ymin);
                    all.ymax = std::max(all.ymax, r.ymax);
                }
                rects.assign(1, all);
            }
            bool drawn = false;
            for (const SRECT& r : rects)
                drawn = drawRect(view, &r, false) || drawn;
            if (drawn && list->displayContext)
                list->displayContext->present(0);
            list->clearDirtyRegion();
        }
    }
    client->didUpdateScreen();
}

bool CorePlayer::drawRect(coreplayer::View* view, const SRECT* rect, bool finishFrame)
{
    DisplayList* list = listOfView(view);
    if (!list)
        return false;
    // Audio stays fed during long redraws.
    serviceSoundMix();
    bool drawn = false;
    coreplayer::ViewClient* client = viewClient();
    if (prepareDisplayContext(view, true) && list->displayContext) {
        Canvas* canvas = list->displayContext->renderTarget();
        SRECT area{0, canvas ? canvas->width() : 0, 0, canvas ? canvas->height() : 0};
        if (rect) {
            area.xmin = std::max(area.xmin, rect->xmin);
            area.xmax = std::min(area.xmax, rect->xmax);
            area.ymin = std::max(area.ymin, rect->ymin);
            area.ymax = std::min(area.ymax, rect->ymax);
        }
        drawn = rectHasArea(area);
    } else if (!list->displayContext) {
        // Without a context the platform draws the stage itself.
        SRECT paint{0, 0, 0, 0};
        client->getDisplayRect(&paint);
        client->drawDisplayList(rect ? *rect : paint);
        drawn = true;
    }
    if (finishFrame && list->displayContext)
        list->displayContext->present(0);
    return drawn;
}

bool CorePlayer::prepareDisplayContext(coreplayer::View* view, bool render)
{
    DisplayList* list = listOfView(view);
    if (!list || m_destroyingAfterAbort || m_renderSuspendCount > 0)
        return false;
    coreplayer::ViewClient* client = viewClient();
    SRECT display{0, 0, 0, 0};
    client->getDisplayRect(&display);
    const int32_t width = display.xmax - display.xmin;
    const int32_t height = display.ymax - display.ymin;

    if (DisplayContext* context = list->displayContext) {
        Canvas* canvas = context->renderTarget();
        if (!canvas || !canvas->hasStorage()) {
            releaseDisplayContext(view);
        } else {
            if (width <= 0 || height <= 0)
                return true;
            DisplayContext::Size size{width, height};
            DisplayContext::Size surface = size;
            if (client->isFullScreen()) {
                client->screenPixelSize(&surface.width, &surface.height);
                if (list->getRenderInterface())
                    size = surface;
            }
            if (context->sizeChanged(size, surface)) {
                if (context->resize(size, surface)) {
                    context->setPending(false, false);
                    list->invalidateAll();
                    setDisplayContext(view, context);
                } else {
                    releaseDisplayContext(view);
                }
            }
        }
    }

    if (!list->displayContext) {
        SRECT wanted = display;
        if (client->isFullScreen() && m_viewRenderMode == 3) {
            int32_t w = 0;
            int32_t h = 0;
            client->screenPixelSize(&w, &h);
            wanted = SRECT{0, w, 0, h};
        }
        DisplayContext* context = createDisplayContext(view, wanted);
        if (!context)
            return false;
        Canvas* canvas = context->renderTarget();
        if (!canvas || !canvas->hasStorage()) {
            delete context;
            releaseDisplayContext(view);
            return false;
        }
        setDisplayContext(view, context);
        list->ownsDisplayContext = 1;
    }

    if (!client->canRender())
        return false;
    if (render)
        list->updateScreen();
    return client->renderReady();
}

DisplayContext* CorePlayer::createDisplayContext(coreplayer::View* view, const SRECT& rect)
{
    DisplayList* list = listOfView(view);
    const int32_t width = rect.xmax - rect.xmin;
    const int32_t height = rect.ymax - rect.ymin;
    if (!list || width <= 0 || height <= 0)
        return nullptr;
    coreplayer::ViewClient* client = viewClient();
    int32_t mode = m_viewRenderMode == 4 ? 3 : m_viewRenderMode;
    list->allowHardwareContext = safeFullScreenSetting() ? 0 : 1;
    const bool fullScreen = client->isFullScreen();
    int32_t targetWidth = width;
    int32_t targetHeight = height;
    if (fullScreen)
        client->screenPixelSize(&targetWidth, &targetHeight);
    static constexpr int32_t kHardwareFirst[] = {1, 0};
    static constexpr int32_t kSoftwareOnly[] = {0};
    const bool hardware = list->allowHardwareContext && (mode == 3 || fullScreen);
    const int32_t* candidates = hardware ? kHardwareFirst : kSoftwareOnly;
    const int32_t count = hardware ? 2 : 1;
    for (int32_t i = 0; i < count; ++i) {
        if (DisplayContext* context =
                client->createDisplayContext(candidates[i], mode, width, height, targetWidth, targetHeight))
            return context;
    }
    return nullptr;
}

void CorePlayer::setDisplayContext(coreplayer::View* view, DisplayContext* context)
{
    DisplayList* list = listOfView(view);
    if (!list)
        return;
    // The list draws in software through its own render state over the
    // player's rasteriser globals, made with its first context.
    if (context && !list->renderState) {
        list->createRenderState(renderGlobals());
        // Bound to the player's rasteriser services.
        list->swapRenderState(list->renderState);
    }
    list->setDisplayContext(context);
    updateLayout(view);
    if (list->getRootNode())
        list->refreshTree();
}

void CorePlayer::releaseDisplayContext(coreplayer::View* view)
{
    DisplayList* list = listOfView(view);
    if (!list)
        return;
    DisplayContext* context = list->displayContext;
    const bool owned = list->ownsDisplayContext != 0;
    list->ownsDisplayContext = 0;
    list->setDisplayContext(nullptr);
    if (owned)
        delete context;
    list->invalidateAll();
}

void CorePlayer::invalidateClient(coreplayer::View* view)
{
    DisplayList* list = listOfView(view);
    if (!list)
        return;
    coreplayer::ViewClient* client = viewClient();
    std::vector<SRECT> rects;
    list->collectDirtyDeviceRects(rects);
    for (const SRECT& r : rects)
        client->invalidateDisplay(r);
    list->clearDirtyRegion();
}

Canvas* CorePlayer::createCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                                 uint32_t flags)
{
    DisplayList* list = listOfView(view);
    if (list && list->displayContext)
        return list->displayContext->createCanvas(width, height, format, flags);
    if (flags & 0x100)
        return viewClient()->createCanvas(width, height, format, flags);
    return nullptr;
}

void CorePlayer::markContextDirty(coreplayer::View* view)
{
    if (DisplayList* list = listOfView(view))
        list->markContextDirty();
}

void CorePlayer::getInvalidationClip(coreplayer::View* view, SRECT& clip)
{
    if (DisplayList* list = listOfView(view))
        list->getInvalidationClip(clip);
}

int32_t CorePlayer::getOrientationKind(coreplayer::View* view)
{
    DisplayList* list = listOfView(view);
    return list ? list->orientationKind : 0;
}
