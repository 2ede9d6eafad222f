// The process's application runtime: it owns the runtime's collector and
// the root over itself, the content player wrapper and the transport of the
// application's URLs; it starts the machine at launch, runs the descriptor
// start-up when the delegate enters the machine, makes the root content's
// security context, asks the delegate to end the process, and tears all of
// it down in a fixed order.
#pragma once

#include "shell/ios/CTShellRuntime.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "shell/ios/runtime/Runtime.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
class ApplicationObject;
class WindowObject;
}  // namespace tolvane

namespace runtime {

class SWFPlayer;

class OXURuntime final : public Runtime, public CTShellRuntime {
public:
    // The collector's mode.
    static constexpr int kCollectorMode = 3;

    // The process's runtime, made on the first call (an exit handler is
    // registered once); after destroyInstance the next call makes a fresh
    // one in the same storage.
    static OXURuntime* instance();
    // The runtime when one exists.
    static OXURuntime* existing();
    // The teardown, then the object's destruction.
    static void destroyInstance();

    OXURuntime();
    ~OXURuntime() override;

    // ---- Runtime
    void init(const char16_t* applicationDirectory, const char16_t* contentDirectory, bool debuggerMode,
              bool debugBuiltin, const char16_t* debuggerHost) override;
    void runStartupCode(bool debuggerMode, bool debugBuiltin) override { afterInit(debuggerMode, debugBuiltin); }
    void afterInit(bool debuggerMode, bool debugBuiltin)
    {
        (void)debuggerMode;
        (void)debugBuiltin;
    }
    // The code goes to the delegate, then the delegate ends the process.
    void requestExit(int32_t code) override;
    // As requestExit, keeping the delegate's code.
    void requestExitWithoutCode() override;
    // The root content's context for its URL (UTF-8), its domain given the
    // toplevel; the root movie's script object takes it.
    void createRootSecurityContext(const char* url, tolvane::PlayerToplevel* toplevel);

    // ---- The shell's interface
    void init(const std::u16string& applicationDirectory, const std::u16string& contentDirectory, bool debuggerMode,
              bool debugBuiltin) override;
    CTPlayer* player() override;
    CTGlobals* platformGlobals() override;
    void runDescriptorStartUp(const std::vector<std::string>& arguments) override;
    bool dispatchInvokeEvent(const std::vector<std::string>& arguments) override;
    void setAutoExit(bool autoExit) override { m_autoExit = autoExit; }
    void closeDefaultWindow() override;
    void dispatchExiting() override;

    // ---- What the descriptor start-up keeps
    tolvane::ApplicationObject* application() const;
    tolvane::WindowObject* initialWindow() const { return m_initialWindow; }
    void setInitialWindow(tolvane::WindowObject* window) { m_initialWindow = window; }
    bool autoExit() const { return m_autoExit; }
    bool resolveURLAgainstRootSWF() const { return m_resolveAgainstRoot; }
    void setResolveURLAgainstRootSWF(bool value) { m_resolveAgainstRoot = value; }
    // The window-closed callback: exits when autoExit holds and no window
    // remains open.
    void windowClosed(tolvane::WindowObject* window);
    bool exitingDispatched() const { return m_exitingDispatched; }
    // Start-up invoke dispatches begun.
    int startUpInvokeDispatches() const { return m_startUpInvokes; }
    void countStartUpInvoke() { ++m_startUpInvokes; }
    coreplayer::PlatformStreamTransport* transport() { return m_transport.get(); }
    SWFPlayer* swfPlayer() const { return m_swfPlayer; }

    // How the delegate ends the process once it has the code (by default a
    // later turn of the main run loop terminates the application).
    static void setExitPerformer(std::function<void()> performer);

private:
    void teardown();
    void forgetProcessHooks();

    SWFPlayer* m_swfPlayer = nullptr;
    tolvane::WindowObject* m_initialWindow = nullptr;
    bool m_autoExit = true;
    bool m_resolveAgainstRoot = false;
    bool m_exitingDispatched = false;
    int m_startUpInvokes = 0;
    std::unique_ptr<coreplayer::PlatformStreamTransport> m_transport;
};

}  // namespace runtime
