/*
 * Ties the core player to the application's main thread, stage view, input and device fonts.
 * Frames come either from tick requests of the media thread, queued on the main run loop as play
 * actions, or from the delegate's player timer; a player's pacing is settled when it is made.
 * Loading, unloading and the handle methods for input enter the virtual machine through runInVM,
 * while the deliver methods expect a caller that is already inside. attachStageView binds the
 * view, its client and a platform window to the main display list. The destructor runs shutdown
 * before it detaches the view.
 */
#include "shell/ios/CTPlayer.h"

#include "host/frontend/Frontend.h"
#include "host/gl/GLContext.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/XdgUrlOpener.h"
#include "player/core/globals/CoreGlobals.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTPlayerConfiguration.h"
#include "shell/ios/CTPlayerTimerGlue.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/CTVMEntry.h"
#include "host/ui/Application.h"
#include "host/ui/Screen.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTViewClient.h"
#include "shell/ios/view/CTWindow.h"
#include "shell/ios/platform/CTVirtualGlobals.h"
#include "player/core/globals/CTGlobals.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Read once by each player's constructor, so a change reaches only players made afterwards. It is
// atomic so that one thread may set it while another makes a player.
std::atomic<CTPlayer::FramePacing> s_defaultPacing{CTPlayer::FramePacing::MediaThread};

}  // namespace

void CTPlayer::setDefaultFramePacing(FramePacing pacing)
{
    s_defaultPacing.store(pacing);
}

CTPlayer::FramePacing CTPlayer::defaultFramePacing()
{
    return s_defaultPacing.load();
}

// m_alive owns a small cell holding this pointer, not the player itself. Queued work keeps a weak
// reference to the cell and can tell from it whether the player still exists.
CTPlayer::CTPlayer(CoreGlobals* globals, Krgc::GC* gc)
    : CorePlayer(globals, gc),
      m_pacing(s_defaultPacing.load()),
      m_timerGlue(std::make_unique<CTPlayerTimerGlue>(this)),
      m_alive(std::make_shared<CTPlayer*>(this))
{
    m_quality = CTPlayerConfiguration::displayQuality();
    // Engine 3 draws through an OpenGL ES 2 context; without one the CPU
    // engine draws.
    if (CTPlayerConfiguration::renderingEngineType() == CTPlayerConfiguration::kGpuEngine) {
        m_glContext = host::GLContext::create(host::GLContext::kApiOpenGLES2);
        // Both steps must succeed. If the context can't be made current it is released,
        // glContext() answers null and m_renderingEngineType keeps its initial 1.
        if (m_glContext && host::GLContext::makeCurrent(m_glContext.get())) {
            m_renderingEngineType = CTPlayerConfiguration::kGpuEngine;
            setRenderingEngineType(4);
        } else {
            m_glContext.reset();
        }
    }
    setDefaultBaseURL();
    // In this mode handleTouchEvent refuses every record; touch points are processed only after
    // the input mode is changed.
    setInputMode(kInputGesture);
    // Navigations leave through the desktop's opener.
    m_urlOpener = std::make_shared<host::XdgUrlOpener>();
    // The core receives a bare pointer, so m_urlOpener has to hold the opener for as long as the
    // core may use it.
    setUrlOpener(m_urlOpener.get());
}

// shutdown is called here because, once this destructor has ended, virtual calls no longer reach
// this class's hooks, such as stopFrameTimer.
CTPlayer::~CTPlayer()
{
    // The media thread calls this player's hooks: it stops (with the rest of
    // the shutdown) before this part of the player goes.
    shutdown();
    attachStageView(nullptr);
    // From here on, lambdas still waiting on the main run loop fail to lock their weak reference
    // and do nothing.
    m_alive.reset();
}

// A new view is only recorded here. Its client, its link back to this player and the window are
// made by attachStageView, which may be given the same view afterwards. Null does the full detach
// at once.
void CTPlayer::setStageView(CTStageView* view)
{
    if (view == m_stageView)
        return;
    if (!view) {
        attachStageView(nullptr);
        return;
    }
    if (m_stageView && m_stageView->player() == this)
        m_stageView->setPlayer(nullptr);
    m_stageView = view;
}

void CTPlayer::attachStageView(CTStageView* view)
{
    DisplayList* list = mainDisplayList();
    // This also runs when the same view is attached again, so the client is always rebuilt. The
    // core's client is cleared only if it is still this one; a client set by someone else stays.
    if (m_viewClient) {
        // The old client goes with its display context (the context asks
        // the client about full screen).
        if (stageViewClient() == m_viewClient.get())
            setStageViewClient(nullptr);
        if (list)
            releaseDisplayContext(list->asView());
        m_viewClient.reset();
    }
    // The view let go of does not keep this player.
    if (m_stageView && m_stageView != view && m_stageView->player() == this)
        m_stageView->setPlayer(nullptr);
    m_stageView = view;
    if (!view || !list)
        return;
    view->setPlayer(this);
    m_viewClient = std::make_unique<CTViewClient>(this, list->asView(), view);
    setStageViewClient(m_viewClient.get());
    // A movie already read gives its size now.
    if (ScriptPlayer* root = rootMovie()) {
        // Frame rectangles are in twentieths of a pixel: a width of 11000 gives 550. The division
        // is between integers, so a fraction is dropped. An empty or inverted rectangle gives no
        // size.
        const SRECT& frame = root->m_frameRect;
        if (frame.xmax > frame.xmin && frame.ymax > frame.ymin)
            m_viewClient->setContentSize((frame.xmax - frame.xmin) / 20, (frame.ymax - frame.ymin) / 20);
    }
    // A player without a platform window gets the device's, over its list.
    if (!getWindow()) {
        // Made only once per player as long as the window stays set; attaching another view later
        // keeps it.
        CTWindow* window = CTWindow::create(this, nullptr, nullptr);
        window->setView(list->asView());
        setWindow(window);
        window->attach();
    }
}

bool CTPlayer::isFullScreen() const
{
    return m_stageView && m_stageView->isFullScreen();
}

void CTPlayer::screenPixelSize(int32_t* width, int32_t* height) const
{
    // Bounds are in points and the result in pixels: a width of 320 at scale 2 gives 640.
    const float scale = CTUtilities::scale();
    host::Size size = host::Screen::main().bounds().size;
    if (m_stageView && isFullScreen())
        size = m_stageView->bounds().size;
    *width = static_cast<int32_t>(size.width * scale);
    *height = static_cast<int32_t>(size.height * scale);
}

bool CTPlayer::loadMovieWithURL(const char* url)
{
    if (!url)
        return false;
    // Stays false if the body never runs or the URL can't be opened; in both cases no size is
    // passed on and the network timer isn't started.
    bool started = false;
    runInVM(this, [&] {
        started = openContentURL(url, CorePlayer::kContentURLCodePage, nullptr);
        if (!started)
            return;
        // The load results are processed before the root movie is asked for, because its frame
        // size is read just below.
        CorePlayer::processLoadResults(false);
        if (ScriptPlayer* root = rootMovie(); root && m_stageView) {
            const SRECT& frame = root->m_frameRect;
            // Divided as floats, unlike in attachStageView: 11010 gives 550.5 here.
            m_stageView->setContentSize(host::Size{static_cast<float>(frame.xmax - frame.xmin) / 20,
                                                   static_cast<float>(frame.ymax - frame.ymin) / 20});
        }
        if (m_timerGlue)
            m_timerGlue->startNetworkTimer();
    });
    return started;
}

void CTPlayer::unloadMovie()
{
    // The timers stop before the entry, so that neither fires a new action for movies about to be
    // unloaded.
    if (m_timerGlue) {
        m_timerGlue->stopPlayTimer();
        m_timerGlue->stopNetworkTimer();
    }
    runInVM(this, [&] { unloadAllMovies(); });
}

// Can be called more than once: the destructor calls it again after an explicit shutdown, and
// hasShutDown turns that second call into a no-op.
void CTPlayer::shutdown()
{
    if (hasShutDown())
        return;
    if (m_timerGlue)
        m_timerGlue->killTimers();
    m_shuttingDown = true;
    if (mustDestroyAfterAbort()) {
        // The destruction runs the shutdown again, inside its own frame.
        destroyAfterAbort();
        return;
    }
    CTVMEntry entry(this);
    const bool ran = entry.run([&] {
        stopFrameTimer();
        if (m_timerGlue)
            m_timerGlue->stopNetworkTimer();
        m_contentText.clear();
        m_fontCache.clear();
        CorePlayer::shutdown();
    });
    // If the entry reports that the body didn't run, the core is shut down outside it, unless that
    // has already happened or the entry itself destroyed the player.
    if (!ran && !hasShutDown() && !entry.destroyedPlayer())
        CorePlayer::shutdown();
}

void CTPlayer::runTickOnMainThread()
{
    // The media thread holds the media lock here: the request is recorded and
    // the play action queued, never waited for.
    CorePlayer::runTickOnMainThread();
    // The lock inside the lambda keeps the cell alive, not the player, so the player must not be
    // destroyed on another thread while the lambda runs.
    std::weak_ptr<CTPlayer*> alive = m_alive;
    host::RunLoop::performOnMain(
        [alive] {
            if (std::shared_ptr<CTPlayer*> player = alive.lock())
                (*player)->m_timerGlue->doPlay(CTPlayerTimerGlue::TickSource::Requested);
        },
        false);
}

void CTPlayer::frontendTicksEvery(int32_t intervalMs)
{
    // An interval of 40 ms gives 25 ticks a second. The floating-point constant keeps fractions:
    // 24 ms gives about 41.67, not 41. Zero or a negative interval leaves the rate as it was,
    // which also avoids dividing by zero.
    if (host::Frontend* frontend = host::Frontend::current(); frontend && intervalMs > 0)
        frontend->followClockStartedNow(1000.0 / intervalMs);
}

void CTPlayer::startFrameClock(int32_t intervalMs)
{
    // The core's call comes first; the rate passed on below is then taken from its m_frameInterval
    // and not from the argument.
    CorePlayer::startFrameClock(intervalMs);
    // The media thread paces the frames on its own (a window): the front end
    // presents at their rate. The frame timer tells it below at every start.
    if (useMediaThread())
        frontendTicksEvery(m_frameInterval);
}

bool CTPlayer::startFrameTimer(int32_t intervalMs, int32_t tolerance)
{
    (void)tolerance;
    // Headless, the timer runs on the front end's virtual clock. The ticks
    // follow it from its start: each one ends on a beat, after the tick's
    // input, so that every tick plays exactly one frame, as the in-process
    // drivers play them (input, then one frame period).
    frontendTicksEvery(intervalMs);
    if (CTAppController* delegate = CTAppController::current())
        delegate->startPlayerTimer(static_cast<uint32_t>(intervalMs));
    return true;
}

void CTPlayer::stopFrameTimer()
{
    if (CTAppController* delegate = CTAppController::current())
        delegate->stopPlayerTimer();
}

void CTPlayer::notifyMainThread(NetworkASync* receiver)
{
    // Any thread: the core counts the request; the main thread is woken with
    // one queued pump, which serves whatever was counted by then.
    CorePlayer::notifyMainThread(receiver);
    // A null receiver still goes to the core, but queues no pump here.
    if (!receiver)
        return;
    std::weak_ptr<CTPlayer*> alive = m_alive;
    auto service = ServiceASyncOnMainThread::initWithManager(asyncManager(), [alive] {
        if (std::shared_ptr<CTPlayer*> player = alive.lock())
            (*player)->pumpRequestedMessages();
    });
    if (service)
        service->service();
}

void CTPlayer::pumpRequestedMessages()
{
    CTVMEntry entry(this, CTVMEntry::Half::HeapOnly);
    // One pump may serve the requests of several notifications, so later queued ones can find
    // nothing left to do.
    entry.run([&] { runRequestedPumps(); });
}

void CTPlayer::setPlayerOption(int kind)
{
    if (kind == 1 || kind == 2)
        m_playerOption = kind - 1;
}

void CTPlayer::setDefaultBaseURL()
{
    // The text is released and allocated with the same system allocator pair, since the next call
    // frees what this one made. Both bytes are needed: the dot and its terminator.
    Krgc::systemFree(m_baseURL);
    m_baseURL = static_cast<char*>(Krgc::systemAlloc(2));
    m_baseURL[0] = '.';
    m_baseURL[1] = '\0';
}

void CTPlayer::showSecurityDialog(int32_t code, int32_t kind, int32_t first, int32_t second, const char* message,
                                  int32_t* result)
{
    (void)code, (void)kind, (void)first, (void)second, (void)message;
    if (result)
        *result = kSecurityDialogAnswer;
}

void CTPlayer::setIdleMode(int mode)
{
    host::Application& application = CTApplication::system();
    // Sleep is allowed again first, so any mode other than 1 also undoes an earlier keep-awake.
    application.setIdleTimerDisabled(false);
    if (mode == 1)
        application.setIdleTimerDisabled(true);
}

// More than a query: it also writes the mode word into the globals. The value 3 combines touch
// points (1) and gestures (2).
int CTPlayer::supportedInputModes()
{
    if (CoreGlobals* globals = coreGlobals())
        globals->setInputModeWord(kTouchscreenSupport);
    return kTouchscreenSupport;
}

const char* CTPlayer::getLocalizedString(int id)
{
    // The text is kept in a member so that the returned pointer outlives the call. It is good only
    // until the next call or the end of the player; callers that need it longer must copy it.
    m_localizedString = CTUtilities::stringForLocalizedId(id);
    return m_localizedString.c_str();
}

void CTPlayer::ensureSupportedGestures()
{
    // The list is built once and then kept. The test is on a bit: 3 & 2 is not zero, so gestures
    // count as supported.
    if (m_supportedGestures || !(supportedInputModes() & kInputGesture))
        return;
    m_supportedGestures = std::make_unique<std::vector<std::string>>(std::begin(kSupportedGestures),
                                                                     std::end(kSupportedGestures));
}

uintptr_t CTPlayer::getStackLimit() const
{
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The stack grows downwards, so the limit lies below the frame: 0x7FF00000 less 512 KB is
    // 0x7FE80000. The comparison keeps a small address from wrapping round to a huge limit.
    return frame > kStackAllowance ? frame - kStackAllowance : 0;
}

void CTPlayer::setActiveAndNotify(bool active)
{
    m_activeFlag = active;
    setApplicationActive(active ? 1 : 0);
}

void CTPlayer::setContentSize(int32_t width, int32_t height)
{
    m_contentWidth = width;
    m_contentHeight = height;
}

CTPlayer::ContentBounds CTPlayer::getContentBounds() const
{
    // The order is both x values, then both y values: 550 by 400 gives {0, 550, 0, 400}.
    return ContentBounds{0, m_contentWidth, 0, m_contentHeight};
}

void CTPlayer::handleMouseEvent(int kind, float x, float y)
{
    runInVM(this, [&] { deliverMouseEvent(kind, x, y); });
}

void CTPlayer::deliverMouseEvent(int kind, float x, float y)
{
    // Truncation goes towards zero, so -0.5 becomes 0 and still counts as inside. The point is
    // already in pixels, while the content size must be scaled: width 320 at scale 2 puts the
    // right edge at 640, and 640.9 is inside too. Until a content size is set, only pixel (0, 0)
    // is inside.
    const int32_t px = static_cast<int32_t>(x);
    const int32_t py = static_cast<int32_t>(y);
    const float scale = CTUtilities::scale();
    const auto right = static_cast<int32_t>(static_cast<float>(m_contentWidth) * scale);
    const auto bottom = static_cast<int32_t>(static_cast<float>(m_contentHeight) * scale);
    if (px < 0 || py < 0 || px > right || py > bottom) {
        processMouseEvent(kMouseLeave, px, py);
        return;
    }
    switch (kind) {
    case 0:
        processMouseEvent(kMouseDown, px, py);
        break;
    case 1:
        processMouseEvent(kMouseUp, px, py);
        // A lifted finger hovers nowhere, so after the release the pointer moves to the point that
        // stands for none. The release must come first, as it needs the real position.
        processMouseEvent(kMouseMove, kNoPoint, kNoPoint);
        break;
    case 2:
        processMouseEvent(kMouseMove, px, py);
        break;
    default:
        break;
    }
}

void CTPlayer::processMouseEvent(int kind, int32_t x, int32_t y)
{
    // The platform's pointer reaches content through the view's operations:
    // they keep the pointer's position and button, move a script drag and
    // call the core's dispatch.
    DisplayList* list = mainDisplayList();
    coreplayer::View* view = list ? list->asView() : nullptr;
    // Without a main display list there is nothing to receive the pointer, and the event is
    // dropped.
    if (!view)
        return;
    switch (kind) {
    case kMouseDown:
        mouseDown(view, x, y, 0);
        break;
    case kMouseUp:
        mouseUp(view, x, y, 0);
        break;
    case kMouseMove:
        mouseMove(view, x, y, false);
        break;
    case kMouseLeave:
        mouseLeave(view, true);
        break;
    default:
        CorePlayer::processMouseEvent(kind, x, y);
        break;
    }
}

bool CTPlayer::handleTouchEvent(const tolvane::TouchEventData& touch)
{
    // Checked before the entry to spare entering for nothing; deliverTouchEvent checks again
    // because callers already inside an entry use it directly.
    if (getInputMode() != kInputTouch)
        return false;
    bool processed = false;
    runInVM(this, [&] { processed = deliverTouchEvent(touch); });
    return processed;
}

bool CTPlayer::deliverTouchEvent(const tolvane::TouchEventData& touch)
{
    if (getInputMode() != kInputTouch)
        return false;
    return processTouchEvent(mainDisplayList(), touch, nullptr);
}

bool CTPlayer::handleGestureEvent(const char* type, const tolvane::GestureEventData& gesture)
{
    if (getInputMode() != kInputGesture)
        return false;
    bool dispatched = false;
    runInVM(this, [&] { dispatched = deliverGestureEvent(type, gesture); });
    return dispatched;
}

bool CTPlayer::deliverGestureEvent(const char* type, const tolvane::GestureEventData& gesture)
{
    if (getInputMode() != kInputGesture)
        return false;
    // The values are compared whole, not as bits: phase 4 continues the sequence, 2 and 8 do not,
    // and a combination such as 10 would continue it.
    const bool continuation = gesture.phaseBits != 2 && gesture.phaseBits != 8;
    return processGestureEvent(mainDisplayList(), type, gesture, continuation, nullptr);
}

void CTPlayer::setContentText(const char* text)
{
    // Null and empty text come to the same thing: contentText then answers null.
    m_contentText = text ? text : "";
}

std::shared_ptr<void> CTPlayer::findFont(const std::string& family, float size, int32_t style)
{
    for (auto entry = m_fontCache.begin(); entry != m_fontCache.end(); ++entry) {
        if (entry->family == family && entry->size == size && entry->style == style) {
            // Moves the hit to the front and shifts those before it back by one: with A B C D,
            // finding C gives C A B D. The iterator no longer names the hit after this, so the
            // font is read from the front.
            std::rotate(m_fontCache.begin(), entry, entry + 1);
            return m_fontCache.front().font;
        }
    }
    return nullptr;
}

void CTPlayer::addFont(std::shared_ptr<void> font, const std::string& family, float size, int32_t style)
{
    // There is no search for an equal entry, so call this after findFont has answered null; a
    // duplicate would use up one of the four places. Dropping one at four keeps the count from
    // ever passing it.
    if (static_cast<int>(m_fontCache.size()) == kFontCacheSize)
        m_fontCache.pop_back();
    m_fontCache.insert(m_fontCache.begin(), CTFontCacheItem{std::move(font), family, size, style});
}

// Matches the font object itself, not its family, and leaves the order alone. Zero means either
// that no value was set or that the font is no longer kept.
int32_t CTPlayer::getFontValue(const void* font, float size, int32_t style) const
{
    for (const CTFontCacheItem& entry : m_fontCache) {
        if (entry.font.get() == font && entry.size == size && entry.style == style)
            return entry.value;
    }
    return 0;
}

void CTPlayer::setFontValue(int32_t value, const void* font, float size, int32_t style)
{
    // The value lives in the cache entry and goes with it; for a font that isn't kept the call
    // does nothing.
    for (CTFontCacheItem& entry : m_fontCache) {
        if (entry.font.get() == font && entry.size == size && entry.style == style) {
            entry.value = value;
            return;
        }
    }
}

VirtualGlobals* CTPlayer::createVirtualGlobals()
{
    return new CTVirtualGlobals(CTGlobals::s_platformGlobals);
}

void CTPlayer::viewEditingChanged(DisplayList* list, SObject* field, bool editing)
{
    (void)list, (void)field;
    // There is a client only while a stage view is attached; at other times the focus change goes
    // no further.
    if (m_viewClient)
        m_viewClient->focusEditText(editing);
}

CoreWebView* CTPlayer::createWebView(CoreWebViewClient* client)
{
    (void)client;
    return nullptr;
}

bool CTPlayer::viewClientRequest(int a, int)
{
    if (a != 0)
        return true;
    const host::Frontend* frontend = host::Frontend::current();
    // With no front end running, the soft keyboard is still offered.
    return !(frontend && frontend->hasHardwareKeyboard());
}

void CTPlayer::setCursor(int cursor)
{
    if (host::Frontend* frontend = host::Frontend::current())
        frontend->setCursor(cursor);
}
