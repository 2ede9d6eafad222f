// The player's view of a window: the display list (seen as a
// coreplayer::View) with its display context, and the platform's view
// client. Each screen update asks the client whether to draw, makes sure a
// display context of the client's display size exists, lets the display list
// draw its dirty regions into it and presents it.
#include "player/core/CorePlayer.h"
#include "player/core/globals/Profiler.h"
#include "player/core/globals/SettingsManager.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/Window.h"
#include "render/gpu/interface/Canvas.h"

#include <algorithm>
#include <vector>

namespace {

// The profiler's records of a screen update's drawing (start, end).
constexpr uint8_t kTagScreenUpdateStart = 75;
constexpr uint8_t kTagScreenUpdateEnd = 76;

// Maps a view back to its display list, which DisplayList::fromView does by the view's identity.
// The callers below test the result for null before using it, except where they hand it straight
// to activeTextField.
DisplayList* listOfView(coreplayer::View* view)
{
    return DisplayList::fromView(view);
}

bool rectHasArea(const SRECT& r)
{
    // Both comparisons are strict, so a rectangle running from 5 to 5 has no area. One turned
    // inside out by clipping, such as 900 to 800, has none either.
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

// Never returns null: with no platform client the player's own neutral one answers. Callers may
// therefore call through the result untested, but must look at m_stageViewClient itself to learn
// whether a platform is attached.
coreplayer::ViewClient* CorePlayer::viewClient()
{
    return m_stageViewClient ? m_stageViewClient : &m_emptyViewClient;
}

ViewWindowLink* CorePlayer::getWindowLink()
{
    if (!m_stageViewClient)
        return nullptr;
    // The link is rebuilt in the same member on each call, so a pointer handed out earlier shows
    // the newest link. The player keeps ownership and the caller must not delete it.
    m_windowLink = ViewWindowLink(m_stageViewClient);
    return &m_windowLink;
}

void CorePlayer::updateViewsScreen()
{
    // Without a platform client the neutral one would draw nothing: the
    // dirty region is kept for whoever draws the list.
    if (!m_stageViewClient)
        return;
    // The lists all draw through the same client, since viewClient() takes no view.
    for (DisplayList* list : frameDisplayLists())
        updateScreen(list->asView());
}

void CorePlayer::updateScreen(coreplayer::View* view)
{
    DisplayList* list = listOfView(view);
    // While rendering is suspended the update ends before the client hears of it, and the dirty
    // region stays for the first update after the suspension.
    if (!list || m_renderSuspendCount != 0)
        return;
    coreplayer::ViewClient* client = viewClient();
    // A deferring client draws this update itself later; it still hears
    // that the update is over.
    if (!client->deferRender()) {
        Profiler* recorder = profiler();
        // Decided once, so that a start record gets its end record even if profiling is switched
        // while the update runs.
        const bool timed = recorder && recorder->mRendererProfilingOn;
        if (timed)
            recorder->recordTime(kTagScreenUpdateStart);
        // Runs before the dirty rectangles are collected, so that whatever it dirties is drawn in
        // this same update.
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
                    // The union may cover much more than its parts. With x 0 to 10, y 0 to 10 and
                    // x 50 to 60, y 20 to 30, it becomes x 0 to 60, y 0 to 30.
                    all.xmin = std::min(all.xmin, r.xmin);
                    all.xmax = std::max(all.xmax, r.xmax);
                    all.ymin = std::min(all.ymin, r.ymin);
                    all.ymax = std::max(all.ymax, r.ymax);
                }
                rects.assign(1, all);
            }
            // A target that lost its pixels since the last frame is drawn
            // whole.
            if (list->displayContext && !list->displayContext->preservesContents())
                list->invalidateAll();
            bool drawn = false;
            for (const SRECT& r : rects)
                drawn = drawRect(view, &r, false) || drawn;
            // drawRect was called with finishFrame false, so nothing has been presented yet.
            // Presenting once here shows all the rectangles together instead of one by one.
            if (drawn && list->displayContext)
                list->displayContext->present(0);
            list->clearDirtyRegion();
        }
        if (timed)
            recorder->recordTime(kTagScreenUpdateEnd);
    }
    client->didUpdateScreen();
}

// Draws a view and reports whether there is something to show. A null rect means the whole target.
// With finishFrame the frame is also presented here; updateScreen passes false and presents once
// after its last rectangle.
bool CorePlayer::drawRect(coreplayer::View* view, const SRECT* rect, bool finishFrame)
{
    DisplayList* list = listOfView(view);
    if (!list)
        return false;
    // Audio stays fed during long redraws.
    serviceSoundMix();
    // A finished frame on a target that does not keep its pixels is drawn
    // whole.
    if (finishFrame && list->displayContext && !list->displayContext->preservesContents())
        list->invalidateAll();
    bool drawn = false;
    coreplayer::ViewClient* client = viewClient();
    // The drawing itself happens inside this call, because render is true and makes the list
    // update its screen. The code below only works out whether the requested rectangle touches the
    // canvas.
    if (prepareDisplayContext(view, true) && list->displayContext) {
        Canvas* canvas = list->displayContext->renderTarget();
        SRECT area{0, canvas ? canvas->width() : 0, 0, canvas ? canvas->height() : 0};
        if (rect) {
            // Clips the request to the canvas. On a canvas 800 wide, a request for x 900 to 950
            // becomes 900 to 800, which has no area, so the call reports nothing drawn.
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

// Makes sure the list has a context that has storage and fits the client's display, then draws
// into it if render is set. An existing context is kept, resized or released; a released one is
// replaced further down in the same call. True means the target can be shown.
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
        // A context whose canvas has lost its storage cannot be resized back to life. Releasing it
        // leaves displayContext null, which leads into the creation step below.
        if (!canvas || !canvas->hasStorage()) {
            releaseDisplayContext(view);
        } else {
            // An empty display, as a window without a visible area may report, keeps the present
            // context. Nothing is resized or drawn, yet the answer is true.
            if (width <= 0 || height <= 0)
                return true;
            DisplayContext::Size size{width, height};
            // size is what the stage is drawn at and surface what it is shown on. For an 800 by
            // 600 display in full screen on a 1920 by 1080 screen, surface becomes 1920 by 1080,
            // while size stays 800 by 600 unless the list has a render interface.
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
                    // The context is the same object, but attaching it again runs the layout and
                    // refreshes the tree for the new size. Ownership is left as it was.
                    setDisplayContext(view, context);
                } else {
                    // After a failed resize a new context of the wanted size is tried below,
                    // within this same call.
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
            // SRECT lists its fields as xmin, xmax, ymin, ymax, so the width comes second and the
            // height last.
            wanted = SRECT{0, w, 0, h};
        }
        DisplayContext* context = createDisplayContext(view, wanted);
        if (!context)
            return false;
        Canvas* canvas = context->renderTarget();
        if (!canvas || !canvas->hasStorage()) {
            // The new context is not yet attached to the list, so the list cannot release it and
            // it is deleted here. The release that follows leaves the list without a context and
            // wholly dirty for the next attempt.
            delete context;
            releaseDisplayContext(view);
            return false;
        }
        setDisplayContext(view, context);
        // Marks the context as the list's to delete; releaseDisplayContext reads this flag.
        // setDisplayContext does not set it, so it has to be set here.
        list->ownsDisplayContext = 1;
    }

    // The context made or resized above is kept even when the client cannot render now, so a later
    // call finds it ready.
    if (!client->canRender())
        return false;
    if (render)
        list->updateScreen();
    // Asked after the drawing. A false answer makes drawRect report nothing drawn, and
    // updateScreen then does not present for that rectangle.
    return client->renderReady();
}

// Asks the client for a context of the rectangle's size and returns the first one it gives, or
// null if the size is empty or each candidate fails. The caller must attach or delete the result.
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
    // In a window the target is as large as the drawing; only full screen replaces it with the
    // screen's pixel size.
    int32_t targetWidth = width;
    int32_t targetHeight = height;
    if (fullScreen)
        client->screenPixelSize(&targetWidth, &targetHeight);
    static constexpr int32_t kHardwareFirst[] = {1, 0};
    static constexpr int32_t kSoftwareOnly[] = {0};
    // The safe full screen setting rules hardware out altogether. Otherwise render mode 3, which
    // includes 4 after the mapping above, or full screen allows it. Mode 1 in a window, for
    // example, goes straight to software.
    const bool hardware = list->allowHardwareContext && (mode == 3 || fullScreen);
    const int32_t* candidates = hardware ? kHardwareFirst : kSoftwareOnly;
    const int32_t count = hardware ? 2 : 1;
    for (int32_t i = 0; i < count; ++i) {
        // Candidate 1 comes before 0, so software is the fallback when the client returns no
        // hardware context.
        if (DisplayContext* context =
                client->createDisplayContext(candidates[i], mode, width, height, targetWidth, targetHeight))
            return context;
    }
    return nullptr;
}

// Attaches a context and brings the layout and the tree into line with it. It neither deletes the
// context attached before nor changes ownsDisplayContext, so callers settle ownership themselves.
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
    // Read before the flag is cleared below, since it decides whether the context is deleted.
    const bool owned = list->ownsDisplayContext != 0;
    list->ownsDisplayContext = 0;
    // Detached before the deletion, so that the list never points at a deleted context.
    list->setDisplayContext(nullptr);
    if (owned)
        delete context;
    // The next context starts without the old pixels, so the whole stage has to be drawn again.
    list->invalidateAll();
}

// Hands the dirty rectangles to the platform instead of drawing them. The region is then cleared,
// so the next updateScreen does not draw the same areas again unless they are dirtied anew.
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
    // Without a context only flags that contain bit 0x100 reach the client: 0x104 does, 0x4 gives
    // null. With a context the bit is not tested here.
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

coreplayer::Window* CorePlayer::getWindow(coreplayer::View* view)
{
    // The player has one platform window, over the view it shows.
    coreplayer::Window* window = getWindow();
    // The view is tested for null first, because a null view would otherwise match when
    // windowView() is null as well.
    return view && window && windowView() == view ? window : nullptr;
}

tolvane::ScriptObject* CorePlayer::getFocusedScriptObject(coreplayer::View* view)
{
    DisplayList* list = listOfView(view);
    SObject* focused = list ? list->focusNode.value() : nullptr;
    return focused ? focused->getScriptObject() : nullptr;
}

RichEdit* CorePlayer::getFocusedTextField(coreplayer::View* view)
{
    return activeTextField(listOfView(view));
}

// Takes no view: it asks for the active field of the main display list, whichever view the caller
// has in mind.
RichEdit* CorePlayer::getViewFocusObject()
{
    return activeTextField(mainDisplayList());
}

// ---- Forwarding to the client

bool CorePlayer::isCursorSupported(coreplayer::View*)
{
    // The view parameter is unnamed here and in the forwarders below because the one client
    // answers for each view. Without a platform client the neutral one answers. refreshCursor asks
    // this before paying for the cursor's hit test.
    return viewClient()->isCursorSupported();
}

bool CorePlayer::isIMEEnabled(coreplayer::View*)
{
    return viewClient()->isIMEEnabled();
}

int32_t CorePlayer::setIMEEnabled(coreplayer::View*, bool enabled)
{
    return viewClient()->setIMEEnabled(enabled);
}

const char* CorePlayer::getIMEConversionMode(coreplayer::View*)
{
    return viewClient()->getIMEConversionMode();
}

int32_t CorePlayer::setIMEConversionMode(coreplayer::View*, const char* mode, int32_t value)
{
    return viewClient()->setIMEConversionMode(mode, value);
}

int32_t CorePlayer::setLegacyTextInput(coreplayer::View*, bool legacy)
{
    return viewClient()->setLegacyTextInput(legacy);
}

bool CorePlayer::isIMEComposing(coreplayer::View*, const void* textClient)
{
    // The text client is passed on as an opaque pointer. onFocusChange asks the client the same
    // question with the active RichEdit, so the pointer serves to tell fields apart.
    return viewClient()->isIMEComposing(textClient);
}

bool CorePlayer::isIMECompositionPending(coreplayer::View*)
{
    return viewClient()->isIMECompositionPending();
}

int32_t CorePlayer::setCompositionString(coreplayer::View*, const char* text)
{
    return viewClient()->setCompositionString(text);
}

int32_t CorePlayer::doConversion(coreplayer::View*, int32_t mode, void* record)
{
    return viewClient()->doConversion(mode, record);
}

void CorePlayer::focusEditText(coreplayer::View*, bool gained)
{
    viewClient()->focusEditText(gained);
}

void CorePlayer::editTextBoundsChanged(coreplayer::View*, const SRECT& bounds)
{
    viewClient()->editTextBoundsChanged(bounds);
}

void CorePlayer::editTextSelectionChanged(coreplayer::View*, bool changed)
{
    viewClient()->editTextSelectionChanged(changed);
}

bool CorePlayer::requestSoftKeyboard(coreplayer::View*, bool show)
{
    // A false show is passed on to showSoftKeyboard as it is; this does not call hideSoftKeyboard,
    // which softKeyboardDecision uses.
    return viewClient()->showSoftKeyboard(show);
}

bool CorePlayer::isFullScreen(coreplayer::View*)
{
    return viewClient()->isFullScreen();
}

void CorePlayer::setFullScreen(coreplayer::View*, bool fullScreen, bool interactive)
{
    viewClient()->setFullScreen(fullScreen, interactive);
}

bool CorePlayer::isFullScreenInteractive(coreplayer::View*)
{
    // updateMouseCursor relies on this answer: over selectable text in a full screen that is not
    // interactive it picks cursor 1 instead of 4.
    return viewClient()->isFullScreenInteractive();
}

std::string CorePlayer::getOrientation(coreplayer::View*)
{
    return viewClient()->orientation();
}

void CorePlayer::setOrientation(coreplayer::View*, const std::string& orientation)
{
    viewClient()->setOrientation(orientation);
}

void CorePlayer::setAspectRatio(coreplayer::View*, const std::string& aspectRatio)
{
    viewClient()->setAspectRatio(aspectRatio);
}

std::string CorePlayer::getDeviceOrientation(coreplayer::View*)
{
    return viewClient()->deviceOrientation();
}

bool CorePlayer::getAutoOrients(coreplayer::View*)
{
    return viewClient()->autoOrients();
}

void CorePlayer::setAutoOrients(coreplayer::View*, bool value)
{
    viewClient()->setAutoOrients(value);
}

std::vector<std::string> CorePlayer::getSupportedOrientations(coreplayer::View*)
{
    return viewClient()->supportedOrientations();
}

void CorePlayer::getScaledContentSize(coreplayer::View*, SRECT* rect)
{
    viewClient()->getScaledContentSize(rect);
}

void CorePlayer::getContentSize(coreplayer::View*, SRECT* rect)
{
    viewClient()->getContentSize(rect);
}

int32_t CorePlayer::loadContent(coreplayer::View*, ScriptPlayer* movie, ScriptPlayer* root)
{
    // The player only reports the two movies and returns the client's answer unchanged.
    return viewClient()->rootMovieLoaded(movie, root);
}
