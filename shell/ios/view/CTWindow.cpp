/*
 * Ties the player's idea of a window to the application window that the delegate already owns.
 * Attaching pulls the delegate's window, controller and launch image together around the stage,
 * and the later show and activate calls act on the window kept from that step. Closing passes
 * through a small shared object that can outlive this one, so queued work never holds the window
 * itself. The closed and closing flags are shared by these paths: once either is set, requests to
 * show or close are ignored.
 */
#include "shell/ios/view/CTWindow.h"

#include "api/desktop/WindowObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "shell/ios/runtime/Runtime.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Screen.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/OXURuntime.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTStandaloneViewController.h"
#include "shell/ios/CTLaunchImageController.h"
#include "vm/gc/GC.h"

#include <chrono>

namespace {

uint64_t millisecondsSince1970()
{
    using namespace std::chrono;
    // This is wall-clock time, so it can jump when the device's clock is set.
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

tolvane::WindowObject* windowObjectOf(const CTWindow& window)
{
    // The cast is unchecked and null stays null, which is why callers that dereference the result
    // test it first.
    return static_cast<tolvane::WindowObject*>(window.scriptWindow());
}

// The device window's close tells the application runtime.
void tellRuntimeWindowClosed(coreplayer::Window* window)
{
    runtime::OXURuntime* runtime = runtime::OXURuntime::existing();
    if (runtime && window)
        runtime->windowClosed(static_cast<tolvane::WindowObject*>(window->scriptWindow()));
}

}  // namespace

void WindowIdleClose::close()
{
    // The pointer is null once the window's destructor has cleared it, so a close queued earlier
    // and run too late ends here.
    CTWindow* window = m_window;
    CTPlayer* player = window ? window->ctPlayer() : nullptr;
    if (!player)
        return;
    // This path returns before any event or finishClose, so nothing below uses a player that has
    // just been destroyed.
    if (player->mustDestroyAfterAbort()) {
        player->destroyAfterAbort();
        return;
    }
    runInVM(player, [&] {
        // The close can no longer be refused at this point; a listener gets its chance to cancel
        // in confirmClose.
        if (tolvane::WindowObject* object = windowObjectOf(*window))
            object->dispatchBasicEvent(object->core()->internConstantCString("closing"), false, false);
        // Must stay last: finishClose ends in a collection that may take the window.
        window->finishClose();
    });
}

CTWindow* CTWindow::create(CTPlayer* player, Krgc::RCObject* creator, CloseCallback closeCallback)
{
    return new (player->playerGC()) CTWindow(player, creator, closeCallback);
}

// The closer gets a bare pointer back to this window, while the window and a queued close share
// ownership of the closer.
CTWindow::CTWindow(CTPlayer* player, Krgc::RCObject* creator, CloseCallback closeCallback)
    : tolvane::DesktopWindow(player, creator, closeCallback),
      m_idleCloser(std::make_shared<WindowIdleClose>(this))
{
    if (CoreGlobals* globals = player->coreGlobals()) {
        // The casts match %llu, as uint64_t is not the same type on every platform.
        globals->formatMessage(3, "StartupTime1: %llu\n", static_cast<unsigned long long>(player->launchStartTime()));
        globals->formatMessage(3, "StartupTime2: %llu\n", static_cast<unsigned long long>(millisecondsSince1970()));
    }
}

CTWindow::~CTWindow()
{
    // Cleared before the reference is dropped: a queued close may still hold the closer and would
    // otherwise call into a destroyed window.
    m_idleCloser->setWindow(nullptr);
    m_idleCloser.reset();
    m_closed = m_closing = m_activationNoticesSuppressed = false;
    m_uiWindow.reset();
}

CTPlayer* CTWindow::ctPlayer() const
{
    // Neither cast is checked; they hold because the constructor accepts nothing but a CTPlayer.
    return static_cast<CTPlayer*>(static_cast<CorePlayer*>(player()));
}

void CTWindow::close()
{
    // The closing flag stays set until destruction, so two requests in one run-loop turn queue a
    // single close and the events go out once.
    if (m_closed || m_closing)
        return;
    m_closing = true;
    CTAppController* delegate = CTAppController::current();
    if (delegate && delegate->inSystemInitiatedExitSequence()) {
        // The next run-loop turn may not come during an exit, so the close cannot wait for it.
        m_idleCloser->close();
        return;
    }
    // The closer is kept by the queued work, as a delayed perform keeps its
    // target.
    std::shared_ptr<WindowIdleClose> closer = m_idleCloser;
    // Whoever called close has returned before finishClose may collect this window.
    host::RunLoop::main().performLater([closer] { closer->close(); });
}

void CTWindow::activate()
{
    if (m_closed || m_closing)
        return;
    // The player is told even when no device window is attached yet; only the showing depends on
    // m_uiWindow.
    activationChanged(true);
    if (m_uiWindow)
        m_uiWindow->makeKeyAndVisible();
}

bool CTWindow::isActive() const
{
    return m_uiWindow && m_uiWindow->isKeyWindow();
}

// Brings the window forward as activate does, key status included, but does not itself notify the
// player.
void CTWindow::orderToFront()
{
    if (m_closed || m_closing)
        return;
    if (m_uiWindow)
        m_uiWindow->makeKeyAndVisible();
}

std::pair<int32_t, int32_t> CTWindow::convertPoint(const CTWindow& window) const
{
    // Each window reports the same constants, so the result is {320, 480} whichever one is passed
    // in.
    const std::pair<double, double> size = window.size();
    return {static_cast<int32_t>(size.first), static_cast<int32_t>(size.second)};
}

SRECT CTWindow::screenBounds() const
{
    const host::Rect frame = host::Screen::main().applicationFrame();
    // Both horizontal edges come before the vertical ones, and the frame's origin is dropped: a
    // 320 by 460 frame gives {0, 320, 0, 460} wherever it starts.
    return SRECT{0, static_cast<int32_t>(frame.size.width), 0, static_cast<int32_t>(frame.size.height)};
}

void CTWindow::attach()
{
    CTAppController* delegate = CTAppController::current();
    if (!delegate)
        return;
    const std::shared_ptr<host::Window>& window = delegate->window();
    const std::shared_ptr<host::ViewController>& controller = delegate->controller();
    CTPlayer* player = ctPlayer();
    if (controller && player) {
        auto* holder = dynamic_cast<CTStageViewHolder*>(controller->view().get());
        CTStageView* stageView = holder ? holder->stageView() : nullptr;
        // A stage view that attached itself first keeps the player.
        if (stageView && !player->stageView()) {
            stageView->setPlayer(player);
            player->attachStageView(stageView);
        }
    }
    // Taken even without a controller, so that activate and orderToFront have a window to work on;
    // it may still be null.
    m_uiWindow = window;
    // The view is hidden before it becomes the root, so an empty stage does not flash up. A holder
    // may ignore the request, as the interim root view does.
    if (controller) {
        if (auto* holder = dynamic_cast<CTStageViewHolder*>(controller->view().get()))
            holder->setHiddenUntilFirstFrame(true);
        else
            controller->view()->setHidden(true);
        // The launch image stays under the hidden stage until it is
        // revealed; the screen's controller takes it over.
        CTLaunchImageController* launch = delegate->launchImageController();
        std::shared_ptr<host::View> image = launch ? launch->detachImageView() : nullptr;
        if (window)
            window->setRootViewController(controller);
        // Index 0 puts the image behind the root view, so this has to follow
        // setRootViewController.
        if (image) {
            if (window)
                window->insertSubview(image, 0);
            // The move empties image, so the insertion must come first.
            if (auto* standalone = dynamic_cast<CTStandaloneViewController*>(controller.get()))
                standalone->storeImageView(std::move(image));
        }
    }
}

tolvane::ScriptObject* CTWindow::ownedWindows() const
{
    tolvane::WindowObject* object = windowObjectOf(*this);
    if (!object)
        return nullptr;
    // The element class and the vector come from the same toplevel, the window object's own.
    auto* top = static_cast<tolvane::PlayerToplevel*>(object->toplevel());
    tolvane::ClassClosure* element = top->resolveClassById(runtime::Runtime::kNativeWindowClassId);
    return tolvane::VectorClass::of(top)->newVector(element, 0);
}

void CTWindow::activationChanged(bool active)
{
    // Without a player the notice is dropped; a null window object is passed on as it is.
    if (CTPlayer* player = ctPlayer())
        player->activateWindow(this, windowObjectOf(*this), active);
}

bool CTWindow::loadURL(const char* url)
{
    CTPlayer* player = ctPlayer();
    return player && player->loadMovieWithURL(url);
}

bool CTWindow::confirmClose()
{
    tolvane::WindowObject* object = windowObjectOf(*this);
    // With no window object there is no listener to object, so the close may go on.
    if (!object)
        return true;
    return !object->dispatchClosing();
}

void CTWindow::finishClose()
{
    // Set before the event and the callback, so that a listener calling close again is ignored.
    m_closed = true;
    if (tolvane::WindowObject* object = windowObjectOf(*this))
        object->dispatchClose();
    // Runs after the script's event while the window is still whole; for windows from
    // createPlatformWindow it is tellRuntimeWindowClosed.
    if (CloseCallback callback = closeCallback())
        callback(this);
    // Last: the collection may take this window.
    if (CTPlayer* player = ctPlayer())
        player->playerGC()->collect();
}

void CTWindow::windowActivated()
{
    // The flag mutes only the notices arriving here and in windowDeactivated; activate calls
    // activationChanged directly.
    if (!m_activationNoticesSuppressed)
        activationChanged(true);
}

void CTWindow::windowDeactivated()
{
    if (!m_activationNoticesSuppressed)
        activationChanged(false);
}

tolvane::DesktopWindow* CTDesktopHost::createPlatformWindow(CorePlayer* player, DisplayList*, tolvane::WindowObject*)
{
    // A null player or one of another type fails the cast and gets no window.
    auto* ctPlayer = dynamic_cast<CTPlayer*>(player);
    if (!ctPlayer)
        return nullptr;
    return CTWindow::create(ctPlayer, nullptr, &tellRuntimeWindowClosed);
}
