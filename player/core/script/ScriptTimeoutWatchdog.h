// The script timeout watchdog: a thread that watches the deadline of the
// script running on the main thread and, once it has passed, raises the
// core's interrupt request. The core's interrupt check then calls
// PlayerAvmCore::handleInterrupt, which decides what to throw.
//
// The timer's fields, its lock and the wake signal live in a block that the
// core and the thread share (ScriptTimerBlock). The core detaches itself from
// the block under the lock before it goes, so a watchdog that is still in
// its check never writes into a freed core, however long it is held.
#pragma once

#include "player/foundation/platform/PlatformAutoResetEvent.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tolvane {

class ScriptTimerBlock {
public:
    // The interrupt request the watchdog raises (the core's word: 0 none,
    // 1 timeout, 2 terminate).
    static constexpr uintptr_t kTimeoutRequest = 1;
    // How long the watchdog sleeps between two checks.
    static constexpr int kWatchPeriodMs = 1000;
    // The script time limit before the player sets one.
    static constexpr int32_t kDefaultTimeLimitMs = 15000;

    explicit ScriptTimerBlock(uintptr_t* interruptWord) : m_interruptWord(interruptWord) {}

    // ---- Main-thread operations, each under the lock.
    // Arms the deadline the time limit after now, not paused.
    void arm(int now);
    // Arms the deadline unless it is armed already (script entry).
    void armIfIdle(int now);
    void disarm();
    // Records the pause start once; a second pause changes nothing.
    void pause(int now);
    // Moves an armed deadline by the paused time and ends the pause.
    void resume(int now);

    // ---- The watchdog's check: raises the interrupt request when the timer
    // is armed, not paused, its deadline lies before now (across the
    // clock's wrap) and nothing holds the timeout. True when it raised.
    bool check(int now);

    // ---- Settings
    // Limits above 2^30 ms are cut to it (the deadline arithmetic's range).
    void setTimeLimit(int32_t milliseconds);
    int32_t timeLimit();
    // The player's suspending byte: while set no timeout is raised.
    void setSuspended(bool suspended);
    // The sampler's hold of the timeout.
    void setSamplerHold(bool hold);

    // ---- State, read under the lock.
    bool armed();
    bool paused();
    int deadline();

    // ---- Ending: the core detaches (its interrupt word is no longer
    // written) and asks the thread to stop; the wake signal ends its sleep.
    void detachAndStop();
    bool stopRequested();
    // Waits until a stop has begun (it may still wait for the lock); false
    // when the real-time limit ran out first.
    bool waitForStopBegun(int realTimeLimitMs);
    PlatformAutoResetEvent& wake() { return m_wake; }

    // ---- Observation, for the player's diagnostics and tests: the count of
    // finished checks with the clock reading of the last, a wait for a count
    // and a wait for a check at or after a reading (false when the real-time
    // limit ran out first). A test that moves the player's clock waits for
    // the check at the present reading before it moves it: a check made just
    // before the move but noted after it would otherwise count for the new
    // reading.
    void noteCheckDone(int reading);
    bool waitForChecks(uint64_t count, int realTimeLimitMs);
    bool waitForCheckAt(int reading, int realTimeLimitMs);
    uint64_t checksDone();
    // Runs inside the watchdog's check, under the lock, before it decides.
    void setCheckHook(std::function<void()> hook);

private:
    std::recursive_mutex m_lock;
    uintptr_t* m_interruptWord;
    int m_deadline = 0;
    int m_pauseStart = 0;
    int32_t m_timeLimit = kDefaultTimeLimitMs;
    bool m_armed = false;
    bool m_paused = false;
    bool m_suspended = false;
    bool m_samplerHold = false;
    bool m_stop = false;
    PlatformAutoResetEvent m_wake;
    std::function<void()> m_checkHook;

    std::mutex m_checksLock;
    std::condition_variable m_checksChanged;
    uint64_t m_checks = 0;
    int m_lastCheckReading = 0;
    bool m_stopBegun = false;
};

// The watchdog thread's body: a check, then a sleep of a watch period on the
// wake signal, until the core asks it to stop or the signal ends a sleep.
void scriptTimeoutWatchdog(const std::shared_ptr<ScriptTimerBlock>& block);

// The watchdog thread of a core: started at once, stopped and joined when
// it goes (the wake signal ends its sleep at once).
class ScriptTimeoutWatchdog {
public:
    explicit ScriptTimeoutWatchdog(uintptr_t* interruptWord);
    ~ScriptTimeoutWatchdog();
    ScriptTimeoutWatchdog(const ScriptTimeoutWatchdog&) = delete;
    ScriptTimeoutWatchdog& operator=(const ScriptTimeoutWatchdog&) = delete;

    ScriptTimerBlock& timer() { return *m_block; }
    const std::shared_ptr<ScriptTimerBlock>& block() const { return m_block; }
    // Detaches, wakes and joins the thread; a second call does nothing.
    void stop();

private:
    std::shared_ptr<ScriptTimerBlock> m_block;
    std::thread m_thread;
};

}  // namespace tolvane
