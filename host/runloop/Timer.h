// A timer on a run loop.
//
// A timer fires on its loop's thread at its fire date and, when it repeats,
// every interval after that. While it is valid the loop keeps it alive, so a
// caller may keep a std::shared_ptr, a std::weak_ptr or nothing at all.
// Invalidating it (any time on the loop's thread, inside its own callback
// too) stops it for good and releases the callback and what it captured.
//
// Intervals are 64-bit nanoseconds (secondsToNanoseconds converts the
// platform's seconds once, rounding to the nearest nanosecond). A repeating
// timer whose interval is 0 or less uses 0.1 ms instead, as the platform
// does, so that it cannot hold its loop in one turn for ever. A repeating
// timer that falls behind (a long turn, or a jump of the clock) fires once
// and then keeps to its schedule: its next fire date is the first one after
// the present on its original grid.
#pragma once

#include "host/base/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace host {

class RunLoop;

class Timer {
public:
    using Callback = std::function<void(Timer&)>;

    inline static constexpr Nanoseconds kMinimumRepeatInterval = 100'000;

    // A timer on the calling thread's loop, first due `interval` from now.
    static std::shared_ptr<Timer> schedule(Nanoseconds interval, bool repeats, Callback callback);
    static std::shared_ptr<Timer> schedule(RunLoop& loop, Nanoseconds interval, bool repeats,
                                           Callback callback);
    // The same with the interval in seconds.
    static std::shared_ptr<Timer> scheduleSeconds(double seconds, bool repeats, Callback callback);

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void invalidate();
    bool isValid() const { return m_valid; }
    bool repeats() const { return m_repeats; }
    Nanoseconds interval() const { return m_interval; }
    // The host-clock reading the timer fires at next (meaningful while valid).
    uint64_t fireDate() const { return m_fireDate; }
    // Times the callback was called.
    uint64_t fireCount() const { return m_fireCount; }

private:
    friend class RunLoop;
    struct Key {};

public:
    // Use schedule().
    Timer(Key, RunLoop* loop, Nanoseconds interval, bool repeats, Callback callback);

private:
    RunLoop* m_loop;
    const Nanoseconds m_interval;
    const bool m_repeats;
    Callback m_callback;
    uint64_t m_fireDate = 0;
    uint64_t m_order = 0;
    uint64_t m_generation = 0;
    uint64_t m_fireCount = 0;
    bool m_valid = true;
    bool m_firing = false;
    bool m_inHeap = false;
};

}  // namespace host
