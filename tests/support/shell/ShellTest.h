// The base fixture of the shell's tests: a delegate wired to the test
// runtime, with the process exit recorded instead of taken; the page heap
// the launch makes is destroyed at the end, and the process-wide state of
// the shell (termination guard, exit hook, shared descriptors, scale) is
// forgotten before each test.
#pragma once

#include "host/runloop/RunLoop.h"
#include "shell/ios/CTAppController.h"
#include "tests/support/shell/TestRuntime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace shelltest {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // applicationDidFinishLaunching with the process arguments.
    void launch(std::vector<std::string> arguments = {"cosvela"});
    // Launch and the turn that enters the machine.
    void launchAndEnter(std::vector<std::string> arguments = {"cosvela"});
    // One turn of the main run loop that does not wait.
    static void turn() { host::RunLoop::main().runOneTurn(0); }
    CTPlayer* player() { return runtime->player(); }

    std::unique_ptr<TestRuntime> runtime;
    std::unique_ptr<CTAppController> delegate;
    std::vector<int> exits;
};

}  // namespace shelltest
