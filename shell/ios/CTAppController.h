// The application delegate: the top of the shell. It receives every call of
// the application's life, builds the page heap and the application runtime
// at launch, enters the virtual machine one run-loop turn later, and turns
// activation, resignation, memory warnings, opened URLs and files, and
// termination into calls on the player and the application object. It owns
// the player timer and the coalesced pump of worker messages. Every call that
// touches the runtime goes through the entry protocol (CTVMEntry).
//
// Main thread only, except notifyASyncMessages (any thread).
#pragma once

#include "host/ui/ApplicationDelegate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTGlobals;
class CTLaunchImageController;
class CTPlayer;
class CTShellRuntime;

namespace host {
class Timer;
class ViewController;
class Window;
}

class CTAppController : public host::ApplicationDelegate {
public:
    // The page heap's initial size at launch, in pages.
    static constexpr uint64_t kInitialHeapPages = 256;
    // The descriptor path appended to the application directory when the
    // initial content is a web address.
    static constexpr const char* kTestModeDescriptorPath = "OXU.app/TestApps/URL/application.xml";
    static constexpr const char* kRegisterForSystemEvents = "-RegisterForSystemEvents";
    static constexpr const char* kProcessSerialPrefix = "-psn_";

    CTAppController();
    ~CTAppController() override;
    CTAppController(const CTAppController&) = delete;
    CTAppController& operator=(const CTAppController&) = delete;

    // The delegate of the running application (the last one made), or null.
    static CTAppController* current();

    // ---- Wiring, done by the main interface (main) before launch.
    // The runtime singleton: asked once at launch.
    void setRuntimeSource(std::function<CTShellRuntime*()> instance) { m_runtimeSource = std::move(instance); }
    // The process arguments (argument 0 first) as they reach content.
    void setProcessArguments(std::vector<std::string> arguments) { m_processArguments = std::move(arguments); }
    const std::vector<std::string>& processArguments() const { return m_processArguments; }
    void setWindow(std::shared_ptr<host::Window> window);
    const std::shared_ptr<host::Window>& window() const { return m_contentWindow; }
    // The standalone view controller the main interface provides (the
    // product's run gives the shell's CTStandaloneViewController; none
    // when not given).
    void setController(std::shared_ptr<host::ViewController> controller) { m_standaloneViewController = std::move(controller); }
    const std::shared_ptr<host::ViewController>& controller() const { return m_standaloneViewController; }
    // Makes the launch-image controller at launch (the product's run gives
    // CTDefaultImageLaunch::make; without a factory there is none).
    void setLaunchImageFactory(std::function<std::unique_ptr<CTLaunchImageController>()> factory)
    {
        m_launchImageFactory = std::move(factory);
    }
    // How the process ends at termination (the real exit unless a test
    // replaces it).
    void setProcessExit(std::function<void(int)> exitProcess) { m_exitProcess = std::move(exitProcess); }

    // ---- Operations of the delegate
    CTAppController& initApp(bool debuggerMode, bool debugBuiltin);
    void applicationDidFinishLaunching(host::Application& application) override;
    void enterAVM();
    void applicationDidBecomeActive(host::Application& application) override;
    void applicationWillResignActive(host::Application& application) override;
    void applicationDidEnterBackground(host::Application& application) override
    {
        applicationWillResignActive(application);
    }
    void applicationWillEnterForeground(host::Application& application) override
    {
        applicationDidBecomeActive(application);
    }
    void applicationDidReceiveMemoryWarning(host::Application& application) override;
    bool handleOpenURL(host::Application& application, const std::string& url) override;
    bool openFiles(host::Application& application, const std::vector<std::string>& files) override;
    void applicationWillTerminate(host::Application& application) override;

    void setExitCode(int32_t code) { m_exitCode = code; }
    int32_t exitCode() const { return m_exitCode; }
    void storeLaunchOrientation(int32_t orientation) { m_launchOrientation = orientation; }
    int32_t orientationAtLaunchEnd() const { return m_launchOrientation; }
    bool inSystemInitiatedExitSequence() const { return m_inSystemInitiatedExitSequence; }
    void setInSystemInitiatedExitSequence(bool value) { m_inSystemInitiatedExitSequence = value; }
    bool inResignation() const { return m_inResignation; }
    void stageLoaded();
    void stopListeningForLaunchRotation();

    // ---- The player timer and the message pump
    void startPlayerTimer(uint32_t milliseconds);
    void stopPlayerTimer();
    void playerTimerAction();
    void notifyASyncMessages();
    void processASyncMessages();
    bool hasPlayerTimer() const;
    // Player timer actions run (each one tick of the runtime's player).
    int64_t playerTimerActions() const { return m_playerTimerActions; }

    // ---- State the other shell parts read
    CTShellRuntime* runtime() const { return m_runtime; }
    CTGlobals* platformGlobals() const { return m_platformGlobals; }
    bool haveEnteredAvm() const { return m_haveEnteredAvm; }
    bool lastInvokeEventCancelled() const { return m_lastInvokeEventCancelled; }
    const std::vector<std::string>& openQueue() const { return m_openQueue; }
    uint64_t launchTime() const { return m_launchTime; }
    CTLaunchImageController* launchImageController() const { return m_defaultImageViewController.get(); }

    // Forgets the process-wide once-only state (termination guard), as a new
    // process starts without it; for tests that run several launches.
    static void resetProcessState();

private:
    CTPlayer* runtimePlayer() const;
    // The pump budget of the timers: about three frame periods.
    int timerPumpBudget() const;
    void serviceSockets();
    void serviceSoundMix(CTPlayer* player);

    std::function<CTShellRuntime*()> m_runtimeSource;
    std::function<std::unique_ptr<CTLaunchImageController>()> m_launchImageFactory;
    std::function<void(int)> m_exitProcess;
    std::vector<std::string> m_processArguments;

    CTShellRuntime* m_runtime = nullptr;
    std::shared_ptr<host::Window> m_contentWindow;
    std::shared_ptr<host::ViewController> m_standaloneViewController;
    std::vector<std::string> m_openQueue;
    std::shared_ptr<host::Timer> m_playerTimer;
    CTGlobals* m_platformGlobals = nullptr;
    bool m_haveEnteredAvm = false;
    bool m_didStartAtLogin = false;
    bool m_debuggerMode = false;
    bool m_debugBuiltin = false;
    bool m_lastInvokeEventCancelled = false;
    bool m_inSystemInitiatedExitSequence = false;
    int32_t m_exitCode = 0;
    bool m_autoExited = false;
    bool m_inResignation = false;
    std::unique_ptr<CTLaunchImageController> m_defaultImageViewController;
    int32_t m_launchOrientation = 1;
    std::atomic<bool> m_asyncNotificationPending{false};
    uint64_t m_launchTime = 0;
    int64_t m_playerTimerActions = 0;
    // Performs queued by this delegate check it is still alive.
    std::shared_ptr<CTAppController*> m_alive;
};
