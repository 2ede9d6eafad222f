/*
 * Ends the process with a flushed message, since abort need not flush streams.
 */
#include "vm/core/AwaitedStep.h"

#include <cstdio>
#include <cstdlib>

namespace tolvane {

void awaitedStepReached(const char* step)
{
    std::fprintf(stderr, "error: %s is not available in this build\n", step);
    std::fflush(stderr);
    std::abort();
}

}  // namespace tolvane
