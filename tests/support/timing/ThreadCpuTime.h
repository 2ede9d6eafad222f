#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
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

namespace timing_detail {

// The sanitizer build runs the same work several times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kBuildSlowdown = 4.0;
#else
inline constexpr double kBuildSlowdown = 1.0;
#endif

// Thread CPU seconds taken to fault in 2,048 fresh pages (two 4 MB mappings,
// one byte written a page) and give them back. A machine under memory
// pressure charges the kernel's reclaim to the faulting thread, and it made
// memory-heavy test programs run five to twelve times slower in CPU time than
// on a quiet machine; a page fault is the cheapest probe of that cost.
inline double pageTouchSeconds()
{
    constexpr std::size_t kBytes = std::size_t{4} << 20;
    const double start = threadCpuSeconds();
    for (int round = 0; round < 2; ++round) {
        void* mapped = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return 0;
        volatile unsigned char* bytes = static_cast<unsigned char*>(mapped);
        for (std::size_t at = 0; at < kBytes; at += 4096)
            bytes[at] = 1;
        munmap(mapped, kBytes);
    }
    return threadCpuSeconds() - start;
}

// How much slower than the machine the bounds were set on this one runs, read
// once a program: the fastest of three probes against that machine's 7.5 ms,
// counted only past half as slow again (ordinary variation loosens nothing)
// and never more than 8 (a path that grows with the square of a megabyte's
// size is slower by far more, so it still fails).
inline double machineSlowdown()
{
    constexpr double kReferenceSeconds = 0.0075;
    double fastest = pageTouchSeconds();
    for (int probe = 1; probe < 3; ++probe)
        fastest = std::min(fastest, pageTouchSeconds());
    return std::clamp(fastest / (1.5 * kReferenceSeconds), 1.0, 8.0);
}

} // namespace timing_detail

// Time bounds are multiplied by this factor: the build's own slowdown (the
// sanitizers) times the machine's, measured as the program starts. The sizes
// of the inputs stay the same, so a quadratic path still fails.
inline const double kSanitizerSlowdown = timing_detail::kBuildSlowdown * timing_detail::machineSlowdown();

} // namespace testsupport
