/*
 * Narrows the runtime's elapsed milliseconds to an unsigned 32-bit count.
 */
#include "net/rtmp/NetworkTimer.h"

#include "vm/core/ElapsedClock.h"

uint32_t getNetworkTimer(const NetConnection*)
{
    return static_cast<uint32_t>(getElapsedMilliseconds());
}
