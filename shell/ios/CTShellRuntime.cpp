/*
 * Keeps one hook and one has-run flag for the whole process. Because run tests the flag first, a
 * hook armed after a run is not called.
 */
#include "shell/ios/CTShellRuntime.h"

#include <utility>

namespace {

struct ExitHookState {
    std::function<void()> hook;
    bool hasRun = false;
};

ExitHookState& exitHookState()
{
    static ExitHookState state;
    return state;
}

}  // namespace

void CTRuntimeExitHook::arm(std::function<void()> hook)
{
    exitHookState().hook = std::move(hook);
}

bool CTRuntimeExitHook::run()
{
    ExitHookState& state = exitHookState();
    if (state.hasRun)
        return false;
    // Set before the hook is called, so a hook that calls run again gets false instead of
    // recursing.
    state.hasRun = true;
    std::function<void()> hook = std::move(state.hook);
    state.hook = nullptr;
    if (hook)
        hook();
    return true;
}

bool CTRuntimeExitHook::hasRun()
{
    return exitHookState().hasRun;
}

void CTRuntimeExitHook::reset()
{
    exitHookState() = ExitHookState();
}
