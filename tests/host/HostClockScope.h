// Puts the host clock on virtual time for one test and back on real time
// afterwards, so that the cases of a program do not see each other's time.
#pragma once

#include "host/base/Clock.h"

class HostVirtualClockScope {
public:
    explicit HostVirtualClockScope(uint64_t start = 1'000'000'000) { host::Clock::useVirtualTime(start); }
    ~HostVirtualClockScope() { host::Clock::useRealTime(); }
    HostVirtualClockScope(const HostVirtualClockScope&) = delete;
    HostVirtualClockScope& operator=(const HostVirtualClockScope&) = delete;
};
