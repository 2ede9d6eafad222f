/*
 * Builds the globals at init and then the player from them, keeps the arguments of later calls for
 * the tests to read, and tears down in the opposite order, player before globals.
 */
#include "tests/support/shell/TestRuntime.h"

#include "shell/ios/CTAppController.h"
#include "shell/ios/CTPlayer.h"
#include "vm/gc/HeapEntryFrame.h"

namespace shelltest {

void TestRuntime::init(const std::u16string& application, const std::u16string& content, bool, bool)
{
    applicationDirectory = application;
    contentDirectory = content;
    m_globals = std::make_unique<CTShellGlobals>();
    m_player = static_cast<CTPlayer*>(m_globals->createPlayer(nullptr));
    // The hook captures this, so destroy can run here and again from the destructor; the second
    // run finds a null player and empty globals and does nothing.
    CTRuntimeExitHook::arm([this] {
        ++exitHookRuns;
        destroy();
    });
}

void TestRuntime::runDescriptorStartUp(const std::vector<std::string>& arguments)
{
    startUpArguments = arguments;
    startUpInEntryFrame = Krgc::HeapEntryFrame::current() != nullptr;
}

bool TestRuntime::dispatchInvokeEvent(const std::vector<std::string>& arguments)
{
    invokes.push_back(arguments);
    return cancelInvokes;
}

void TestRuntime::requestExit(int32_t code)
{
    // Without a current delegate the exit code is dropped.
    if (CTAppController* delegate = CTAppController::current()) {
        delegate->setExitCode(code);
        delegate->setInSystemInitiatedExitSequence(false);
    }
}

void TestRuntime::destroyPlayer()
{
    if (m_player && m_globals)
        m_globals->destroyPlayer(m_player);
    m_player = nullptr;
}

void TestRuntime::destroy()
{
    destroyPlayer();
    m_globals.reset();
}

}  // namespace shelltest
