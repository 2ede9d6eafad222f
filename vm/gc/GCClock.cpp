#include "vm/gc/GCClock.h"

#include <ctime>

namespace Krgc {

namespace {

class MonotonicClock final : public GCClock {
public:
    uint64_t now() override
    {
        timespec time;
        clock_gettime(CLOCK_MONOTONIC, &time);
        return static_cast<uint64_t>(time.tv_sec) * kTicksPerSecond + static_cast<uint64_t>(time.tv_nsec);
    }
};

}  // namespace

GCClock* GCClock::system()
{
    // Stateless, so one instance serves every thread and collector.
    static MonotonicClock clock;
    return &clock;
}

}  // namespace Krgc
