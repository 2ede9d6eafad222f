#include "tests/support/foundation/ScopedTestClock.h"

#include "vm/core/ElapsedClock.h"

#include <atomic>
#include <cassert>

namespace {

std::atomic<bool> s_active{false};
std::atomic<uint64_t> s_base{0};
std::atomic<uint64_t> s_factor{1};
std::atomic<uint64_t> s_manual{0};
std::atomic<uint64_t> s_step{0};
std::atomic<uint64_t> s_readings{0};

uint64_t fastSource()
{
    const uint64_t base = s_base.load();
    return base + (ElapsedClock::monotonicNanoseconds() - base) * s_factor.load();
}

uint64_t manualSource()
{
    return s_manual.load();
}

uint64_t steppingSource()
{
    s_readings.fetch_add(1);
    return s_manual.fetch_add(s_step.load());
}

void activate()
{
    const bool wasActive = s_active.exchange(true);
    assert(!wasActive && "one test clock at a time");
    (void)wasActive;
}

void deactivate()
{
    ElapsedClock::process().setSource(nullptr);
    s_active.store(false);
}

}  // namespace

ScopedFastClock::ScopedFastClock(uint64_t factor)
{
    activate();
    // The fast clock continues from the current source reading, so the
    // elapsed clock never runs backwards.
    s_base.store(ElapsedClock::monotonicNanoseconds());
    s_factor.store(factor);
    ElapsedClock::process().setSource(&fastSource);
}

ScopedFastClock::~ScopedFastClock()
{
    deactivate();
}

ScopedManualClock::ScopedManualClock(uint64_t nanoseconds)
{
    activate();
    s_manual.store(nanoseconds);
    ElapsedClock::process().setSource(&manualSource);
}

ScopedManualClock::~ScopedManualClock()
{
    deactivate();
}

void ScopedManualClock::set(uint64_t nanoseconds)
{
    s_manual.store(nanoseconds);
}

void ScopedManualClock::advanceMilliseconds(uint64_t milliseconds)
{
    s_manual.fetch_add(milliseconds * 1000000u);
}

uint64_t ScopedManualClock::nanoseconds() const
{
    return s_manual.load();
}

ScopedSteppingClock::ScopedSteppingClock(uint64_t startNanoseconds, uint64_t stepNanoseconds)
{
    activate();
    s_manual.store(startNanoseconds);
    s_step.store(stepNanoseconds);
    s_readings.store(0);
    ElapsedClock::process().setSource(&steppingSource);
}

ScopedSteppingClock::~ScopedSteppingClock()
{
    deactivate();
}

uint64_t ScopedSteppingClock::readings() const
{
    return s_readings.load();
}
