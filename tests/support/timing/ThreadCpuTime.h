#pragma once

#include <ctime>

namespace testsupport {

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
