// The application runtime for the shell's tests: it makes the platform
// globals and one platform player at init, records what the delegate asks of
// it (the start-up arguments, invoke events, the exit sequence), and hands
// an exit code to the delegate as the runtime's exit request does.
#pragma once

#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTShellRuntime.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

class TestRuntime : public CTShellRuntime {
public:
    ~TestRuntime() override { destroy(); }

    void init(const std::u16string& applicationDirectory, const std::u16string& contentDirectory, bool debuggerMode,
              bool debugBuiltin) override;
    CTPlayer* player() override { return m_player; }
    CTGlobals* platformGlobals() override { return m_globals.get(); }
    void runDescriptorStartUp(const std::vector<std::string>& arguments) override;
    bool dispatchInvokeEvent(const std::vector<std::string>& arguments) override;
    void setAutoExit(bool autoExit) override { calls.push_back(autoExit ? "autoExit true" : "autoExit false"); }
    void closeDefaultWindow() override { calls.push_back("close"); }
    void dispatchExiting() override { calls.push_back("exiting"); }

    // The runtime's exit request: the code goes to the delegate, whose
    // system-initiated exit flag is cleared.
    void requestExit(int32_t code);
    // Destroys the player (the runtime keeps no player afterwards).
    void destroyPlayer();
    // Destroys the player and the globals.
    void destroy();

    std::u16string applicationDirectory;
    std::u16string contentDirectory;
    std::optional<std::vector<std::string>> startUpArguments;
    // Whether the start-up ran inside an entry frame.
    bool startUpInEntryFrame = false;
    std::vector<std::vector<std::string>> invokes;
    bool cancelInvokes = false;
    std::vector<std::string> calls;
    int exitHookRuns = 0;

private:
    std::unique_ptr<CTShellGlobals> m_globals;
    CTPlayer* m_player = nullptr;
};

}  // namespace shelltest
