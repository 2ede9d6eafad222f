/*
 * Gives each test a fresh delegate over its own test runtime and takes both apart afterwards.
 * SetUp clears process-wide state before building them, and the launch helpers drive the
 * delegate's start.
 */
#include "tests/support/shell/ShellTest.h"

#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTUtilities.h"
#include "vm/gc/GCHeap.h"

namespace shelltest {

void ShellTest::SetUp()
{
    CTAppController::resetProcessState();
    CTRuntimeExitHook::reset();
    CTAppDescriptor::resetShared();
    CTUtilities::resetProcessState();
    runtime = std::make_unique<TestRuntime>();
    delegate = std::make_unique<CTAppController>();
    delegate->setRuntimeSource([this] { return runtime.get(); });
    delegate->setProcessExit([this](int status) { exits.push_back(status); });
}

// The delegate goes first because its runtime source reads the runtime member. At most four turns
// drain the queue, so performs that keep queuing others cannot hang the teardown.
void ShellTest::TearDown()
{
    delegate.reset();
    runtime.reset();
    // Performs the test left queued find their targets gone.
    for (int i = 0; i < 4 && host::RunLoop::main().pendingPerformCount() > 0; ++i)
        turn();
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance()) {
        heap->setDestructionGate(1);
        Krgc::GCHeap::destroyInstance();
    }
    CTApplication::shared().setPlatformPlayer(nullptr);
    CTAppDescriptor::resetShared();
}

void ShellTest::launch(std::vector<std::string> arguments)
{
    delegate->setProcessArguments(std::move(arguments));
    delegate->applicationDidFinishLaunching(CTApplication::system());
}

void ShellTest::launchAndEnter(std::vector<std::string> arguments)
{
    launch(std::move(arguments));
    turn();
    // A failure here returns from this helper only; the calling test carries on unless it checks
    // for it.
    ASSERT_TRUE(delegate->haveEnteredAvm());
}

}  // namespace shelltest
