// A clock the idle wait of background work managers reads instead of the
// system's: it stands still until advanced, so that a test sees the idle
// time-out without waiting for it. A manager made while a clock is the
// default (BackgroundWorkManager::setDefaultIdleClock) waits on it; advancing
// the clock wakes every such manager's idle wait to look at the new time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class BackgroundWorkManager;

class BackgroundIdleClock {
public:
    BackgroundIdleClock() = default;
    BackgroundIdleClock(const BackgroundIdleClock&) = delete;
    BackgroundIdleClock& operator=(const BackgroundIdleClock&) = delete;

    int64_t nowMs() const { return m_nowMs.load(std::memory_order_acquire); }
    // Any thread.
    void advance(int64_t milliseconds);

private:
    friend class BackgroundWorkManager;
    void attach(BackgroundWorkManager* manager);
    void detach(BackgroundWorkManager* manager);

    std::atomic<int64_t> m_nowMs{0};
    // Guards the list; never taken by a waiting worker (it reads the time
    // only), so a manager's monitor may be entered under it.
    std::mutex m_lock;
    std::vector<BackgroundWorkManager*> m_managers;
};
