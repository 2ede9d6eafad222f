#include "player/foundation/platform/ThreadUtilities.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

void sleepMilliseconds(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal ends the sleep early with the time still to go: sleep again.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}

void yieldThread()
{
    sched_yield();
}

int getProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}
