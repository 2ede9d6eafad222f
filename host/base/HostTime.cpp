#include "host/base/HostTime.h"

#include "host/base/Clock.h"

namespace host {

namespace {

// The timebase of the tick clock: ticks are nanoseconds.
HostTimebase readTimebase()
{
    return HostTimebase{1, 1};
}

}  // namespace

uint64_t absoluteTime()
{
    return Clock::now();
}

HostTimebase hostTimebase()
{
    // Read once for the process (thread-safe initialisation).
    static const HostTimebase timebase = readTimebase();
    return timebase;
}

uint64_t hostTimeToNanoseconds(uint64_t ticks)
{
    const HostTimebase timebase = hostTimebase();
    return ticks / timebase.denominator * timebase.numerator;
}

}  // namespace host
