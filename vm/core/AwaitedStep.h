// Steps of the core whose owner is not built yet: the sampler, the execution
// manager and the method frames of running methods. The state that would
// need such a step cannot arise before its owner exists (nothing creates a
// sampler, an execution manager or a method frame); should it arise all the
// same, the step is not skipped silently: the process says which step it
// could not take and stops, in every build.
#pragma once

namespace tolvane {

// Writes "error: " and the step to standard error and aborts.
[[noreturn]] void awaitedStepReached(const char* step);

// Stops at step when the state that needs it is present.
inline void checkAwaitedStep(bool needed, const char* step)
{
    if (needed) [[unlikely]]
        awaitedStepReached(step);
}

}  // namespace tolvane
