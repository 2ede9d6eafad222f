// The fixture of the application runtime's tests: a bundle in a temporary
// folder laid out like the product's (Info.plist naming the initial
// window's content, META-INF/OXU/application.xml), the process's current
// folder its parent, the delegate wired to the real runtime, a built movie
// given as the executable's movie, platform windows that record, and the
// exit the runtime asks for recorded instead of taken.
#pragma once

#include "api/desktop/DesktopHost.h"
#include "host/runloop/RunLoop.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/runtime/OXURuntime.h"
#include "tests/api/desktop/RecordingDesktopHost.h"
#include "tests/support/foundation/ScopedTestClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shellruntime {

class RuntimeBundleTest : public ::testing::Test {
public:
    // The 2.6 descriptor with the id.
    static std::string descriptorText(const std::string& id = "com.example.shell");
    // Writes a file below the bundle (folders made as needed).
    void writeFile(const std::string& relative, const std::string& bytes);

protected:
    static constexpr const char* kBundleName = "Test.app";
    static constexpr const char* kMovieName = "main.swf";
    static constexpr int kFrames = 60;

    void SetUp() override;
    void TearDown() override;

    // Info.plist of the entries (key and XML value), the initial window's
    // content and id by default.
    void writeInfo(std::map<std::string, std::string> entries = {});
    // A movie of kFrames empty frames (ActionScript 3, version 10).
    static std::vector<uint8_t> framesMovie();
    std::string bundlePath() const { return folder + "/" + kBundleName; }

    // Launch with the arguments, the turn that enters the machine.
    void launch(std::vector<std::string> arguments = {"cosvela"});
    // One frame: the clock moves a frame period on and the delegate's
    // timer action and the network pump run.
    void frame();
    runtime::OXURuntime* runtime() { return runtime::OXURuntime::existing(); }
    CTPlayer* player() { return runtime() ? runtime()->player() : nullptr; }
    // The frame the root movie shows (-1: none yet).
    int rootFrame();
    static std::string utf8(tolvane::String* text);

    std::string folder;
    std::string savedDirectory;
    std::optional<std::string> savedDataHome;
    std::optional<std::string> savedAudio;
    std::vector<uint8_t> movie;
    std::unique_ptr<CTAppController> delegate;
    tolvane::RecordingDesktopHost host;
    std::vector<int> exits;
    int exitRequests = 0;
    ScopedManualClock clock{0};

private:
    tolvane::DesktopHost* m_previousHost = nullptr;
};

}  // namespace shellruntime
