/*
 * Turns the application's system callbacks into calls on the runtime and its player. Launch
 * prepares the heap, the paths and the window, and queues enterAVM for a later run-loop turn;
 * until that has run, opened URLs and files are stored or dropped instead of dispatched. Once
 * entered, callbacks fetch the current player and do their work inside runInVM. m_inResignation
 * pairs each pause with one resume, and s_terminated, shared by the whole process, lets the
 * termination body run once.
 */
#include "shell/ios/CTAppController.h"

#include "host/found/Paths.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Screen.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "host/base/ProcessExit.h"
#include "platform/files/CTFileManager.h"
#include "player/core/globals/CTGlobals.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "player/foundation/text/ZinthFileString.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTLaunchImageController.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTVMEntry.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <chrono>
#include <cstdio>

namespace {

CTAppController* s_currentDelegate = nullptr;
// applicationWillTerminate runs its body once per process.
bool s_terminated = false;

uint64_t wallClockMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::u16string utf16Of(const std::string& utf8)
{
    ZinthFileString text(utf8.c_str());
    std::u16string out;
    // Copying ends at the first zero unit, so text is cut at an embedded zero, and a null pointer
    // gives an empty string.
    for (const uint16_t* unit = text.utf16(); unit && *unit; ++unit)
        out.push_back(static_cast<char16_t>(*unit));
    return out;
}

bool beginsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of a long text
    // is not scanned.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

CTAppController::CTAppController() : m_alive(std::make_shared<CTAppController*>(this))
{
    // The default ending writes out buffered standard output before the process stops.
    // setProcessExit replaces the whole function, flush included.
    m_exitProcess = [](int status) {
        std::fflush(stdout);
        std::fclose(stdout);
        host::processExit(status);
    };
    s_currentDelegate = this;
}

CTAppController::~CTAppController()
{
    stopPlayerTimer();
    // A delegate made later has already taken the slot, and destroying an older one must not clear
    // it.
    if (s_currentDelegate == this)
        s_currentDelegate = nullptr;
}

CTAppController* CTAppController::current()
{
    return s_currentDelegate;
}

void CTAppController::resetProcessState()
{
    s_terminated = false;
}

void CTAppController::setWindow(std::shared_ptr<host::Window> window)
{
    m_contentWindow = std::move(window);
}

// Puts the per-launch state back to its start. The open queue is emptied here, so it holds only
// files that arrive between this call and entry. The exit code and the termination guard are left
// alone.
CTAppController& CTAppController::initApp(bool debuggerMode, bool debugBuiltin)
{
    m_debuggerMode = debuggerMode;
    m_debugBuiltin = debugBuiltin;
    m_didStartAtLogin = false;
    m_haveEnteredAvm = false;
    m_autoExited = false;
    m_asyncNotificationPending.store(false);
    m_inResignation = false;
    m_openQueue.clear();
    m_defaultImageViewController = m_launchImageFactory ? m_launchImageFactory() : nullptr;
    m_launchOrientation = 1;
    return *this;
}

// Callers ask again after running code in the machine instead of keeping the pointer, because the
// runtime can lose its player there.
CTPlayer* CTAppController::runtimePlayer() const
{
    return m_runtime ? m_runtime->player() : nullptr;
}

void CTAppController::applicationDidFinishLaunching(host::Application&)
{
    const uint64_t startTime = wallClockMilliseconds();
    Krgc::GCHeap::initGlobalLock();
    if (!Krgc::GCHeap::instance()) {
        Krgc::GCHeapConfig config;
        config.initialSize = kInitialHeapPages;
        config.allowDecommit = false;
        Krgc::GCHeap::initInstance(config);
    }
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();

    // The application directory: the current directory ("/" means the home
    // directory), read through a file manager of its own.
    std::string applicationDirectory;
    {
        CTFileManager files;
        ZinthFileString current;
        // On failure the directory stays empty and the launch goes on, with the content path built
        // from the empty text.
        if (files.getCurrentDirectory(current))
            applicationDirectory = current.utf8();
    }
    const std::string content = descriptor->initialWindowContent();
    // A directory of /Apps and content of Demo.app/main.swf give /Apps/Demo.app/main.swf, whose
    // directory /Apps/Demo.app is what the runtime receives as content directory.
    const std::string contentPath = host::Paths::appendingPathComponent(
        applicationDirectory, beginsWith(content, "http://") ? std::string(kTestModeDescriptorPath) : content);
    const std::string contentDirectory = host::Paths::deletingLastPathComponent(contentPath);

    // Must come before the runtime's init, which is passed the two debug flags set here, and
    // before the window code, which uses the launch-image controller made here.
    initApp(false, false);
    m_runtime = m_runtimeSource ? m_runtimeSource() : nullptr;
    if (m_runtime)
        m_runtime->init(utf16Of(applicationDirectory), utf16Of(contentDirectory), m_debuggerMode, m_debugBuiltin);

    // The machine is entered on a later turn of the main run loop.
    std::weak_ptr<CTAppController*> alive = m_alive;
    host::RunLoop::main().performLater([alive] {
        if (std::shared_ptr<CTAppController*> delegate = alive.lock())
            (*delegate)->enterAVM();
    });

    if (m_contentWindow) {
        m_contentWindow->setFrame(host::Screen::main().bounds());
        if (m_defaultImageViewController)
            m_contentWindow->setRootViewController(m_defaultImageViewController->viewController());
        m_contentWindow->makeKeyAndVisible();
    }
    m_launchTime = startTime;
    if (CTPlayer* player = runtimePlayer())
        player->setLaunchStartTime(startTime);
}

void CTAppController::enterAVM()
{
    m_platformGlobals = m_runtime ? m_runtime->platformGlobals() : nullptr;
    CTPlayer* player = runtimePlayer();
    CTApplication::shared().setPlatformPlayer(player);

    std::vector<std::string> arguments;
    // Queued files replace all process arguments except argument 0: arguments {app, -psn_1} with a
    // queue of {a.swf} become {app, a.swf}. With an empty queue the arguments pass through as they
    // are.
    if (!m_openQueue.empty()) {
        if (!m_processArguments.empty())
            arguments.push_back(m_processArguments.front());
        arguments.insert(arguments.end(), m_openQueue.begin(), m_openQueue.end());
    } else {
        arguments = m_processArguments;
    }
    if (arguments.size() > 1 && arguments[1] == kRegisterForSystemEvents)
        arguments.erase(arguments.begin() + 1);

    // Set before the start-up code runs, so a file or URL that arrives during it is dispatched at
    // once. A file queued at that point would be lost when the queue is cleared below.
    m_haveEnteredAvm = true;
    runInVM(player, [&] {
        if (m_runtime)
            m_runtime->runDescriptorStartUp(arguments);
    });
    m_openQueue.clear();
    m_openQueue.shrink_to_fit();
    // The descriptor start-up may have ended in an abort that destroyed the
    // player: it is asked for again.
    if (CTPlayer* active = runtimePlayer())
        active->setApplicationActive(true);
}

void CTAppController::applicationWillResignActive(host::Application&)
{
    // Entering the background also lands here, usually right after the resignation. The flag makes
    // the pair pause the player once.
    if (m_inResignation)
        return;
    m_inResignation = true;
    CTPlayer* player = runtimePlayer();
    runInVM(player, [&] {
        if (!player)
            return;
        player->setApplicationActive(false);
        player->doPeriodicWork();
        player->pause();
    });
}

void CTAppController::applicationDidBecomeActive(host::Application&)
{
    // The first activation after launch finds no resignation: only a return
    // from the background resumes the player.
    if (!m_inResignation)
        return;
    // Cleared before the player resumes, so the second of a foreground and activation pair returns
    // early and content gets a single empty invoke event.
    m_inResignation = false;
    CTPlayer* player = runtimePlayer();
    runInVM(player, [&] {
        if (player) {
            player->resume();
            player->setApplicationActive(true);
        }
        if (m_runtime)
            m_runtime->dispatchInvokeEvent({});
    });
}

void CTAppController::applicationDidReceiveMemoryWarning(host::Application&)
{
    runInVM(runtimePlayer(), [] { Krgc::GCHeap::askCallbacksToFreeBytes(-1); });
}

bool CTAppController::handleOpenURL(host::Application&, const std::string& url)
{
    // The machine cannot dispatch an event yet, so the active descriptor keeps the URL. The answer
    // is true on both paths.
    if (!m_haveEnteredAvm) {
        CTAppDescriptor::activeDescriptor()->setUrlToOpen(url);
        return true;
    }
    runInVM(runtimePlayer(), [&] {
        if (m_runtime)
            m_runtime->dispatchInvokeEvent({url});
    });
    return true;
}

bool CTAppController::openFiles(host::Application&, const std::vector<std::string>& files)
{
    if (!m_haveEnteredAvm) {
        // Files opened before entry reach content only for a process started
        // by the system's launcher.
        if (m_processArguments.size() > 1 && beginsWith(m_processArguments[1], kProcessSerialPrefix))
            m_openQueue.insert(m_openQueue.end(), files.begin(), files.end());
        return true;
    }
    // The invoke event runs script: it enters the runtime like every other
    // call from the system (a heap that cannot be entered dispatches
    // nothing).
    runInVM(runtimePlayer(), [&] {
        if (m_runtime)
            m_lastInvokeEventCancelled = m_runtime->dispatchInvokeEvent(files);
    });
    return true;
}

void CTAppController::applicationWillTerminate(host::Application&)
{
    if (s_terminated)
        return;
    // Set before any work, so a second termination call made while the exiting event runs returns
    // at once instead of closing and dispatching again.
    s_terminated = true;
    if (!m_autoExited) {
        m_autoExited = true;
        // Raised before the window closes and the exiting event goes out, so code run by either
        // can already read that the system began the exit.
        setInSystemInitiatedExitSequence(true);
        runInVM(runtimePlayer(), [&] {
            if (!m_runtime)
                return;
            m_runtime->setAutoExit(false);
            m_runtime->closeDefaultWindow();
            m_runtime->dispatchExiting();
        });
    }
    stopPlayerTimer();
    CTRuntimeExitHook::run();
    // The exit code is read last, so a value stored by setExitCode during the exiting event is the
    // one used. With a replaced exit function this call may return.
    m_exitProcess(m_exitCode);
}

// Tells the launch-image controller and then releases it, so later calls do nothing and
// launchImageController() answers null.
void CTAppController::stageLoaded()
{
    if (!m_defaultImageViewController)
        return;
    m_defaultImageViewController->stageLoaded();
    m_defaultImageViewController.reset();
}

void CTAppController::stopListeningForLaunchRotation()
{
    if (m_defaultImageViewController)
        m_defaultImageViewController->stopListeningForRotation();
}
