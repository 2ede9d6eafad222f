// The host's tick clock as the audio code reads it: absoluteTime gives the
// current reading in host ticks and hostTimeToNanoseconds turns ticks into
// nanoseconds through the process's timebase. Ticks here are nanoseconds of
// the process clock (host::Clock, so a virtual clock is followed too), and
// the timebase is 1/1; the conversion still goes through it, division first,
// so that code written against ticks stays right whatever the ratio.
#pragma once

#include <cstdint>

namespace host {

struct HostTimebase {
    uint32_t numerator = 1;
    uint32_t denominator = 1;
};

// The current reading of the process clock, in host ticks.
uint64_t absoluteTime();

// Ticks in nanoseconds: (ticks / denominator) * numerator in 64-bit
// integers. The timebase is read once, on first use.
uint64_t hostTimeToNanoseconds(uint64_t ticks);

// The timebase the conversion uses.
HostTimebase hostTimebase();

}  // namespace host
