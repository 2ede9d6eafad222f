#pragma once

#include <ctime>

namespace testsupport {

// The sanitizer build runs the same work several times slower (and CI runs it
// beside other test programs): time bounds are multiplied by this factor, the
// sizes of the inputs stay the same, so a quadratic path still fails.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kSanitizerSlowdown = 4.0;
#else
inline constexpr double kSanitizerSlowdown = 1.0;
#endif

// CPU time used so far by the calling thread, in seconds. Time bounds in tests
// measure the work of the thread under test with it, so that a machine busy with
// other tests or builds cannot make them fail while a slow algorithm still does.
inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace testsupport
