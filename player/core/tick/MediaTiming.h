// The state a player shares with its media thread, in a counted block that
// the player and the thread each hold: the two events, the stop and running
// flags and the clock values the thread reads. The player publishes its
// clock values here after each tick; the thread reads nothing else of the
// player.
//
// The thread reaches the player only through the player pointer under the
// block's lock (to ask for a tick and for the platform hooks). The player
// sets the stop flag and then, once the thread has ended or the wait for it
// has timed out, clears the pointer under the same lock: a thread that
// outlives its player only ever touches this block.
#pragma once

#include "player/foundation/platform/PlatformAutoResetEvent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class CorePlayer;

class MediaTiming {
public:
    // No deadline.
    static constexpr double kNoDeadline = 4294967295.0;
    static constexpr int32_t kWarmupFrames = 30;
    static constexpr double kLongestWaitMs = 1000.0;

    explicit MediaTiming(CorePlayer* player) : m_player(player) {}
    MediaTiming(const MediaTiming&) = delete;
    MediaTiming& operator=(const MediaTiming&) = delete;

    // Wakes the thread (m_mediaWait), and tells it a tick ended
    // (m_frameWait).
    PlatformAutoResetEvent m_wakeEvent;
    PlatformAutoResetEvent m_tickDoneEvent;

    std::atomic<bool> m_timingStop{false};
    std::atomic<bool> m_timingRunning{false};
    std::atomic<bool> m_deadlinesAllowed{true};
    std::atomic<int32_t> m_warmupFrames{kWarmupFrames};
    std::atomic<double> m_nextWake{kNoDeadline};
    std::atomic<double> m_nextFrameTime{0};
    std::atomic<int32_t> m_tickTime{0};
    std::atomic<double> m_tickRequestTime{0};
    std::atomic<double> m_tickDoneTime{0};

    // Runs on the thread before each wait, outside the lock and without the
    // player (a test holds the thread here).
    std::function<void()> beforeWait;

    // Runs body(player) under the lock while the player is attached; false
    // when it is not (the body did not run).
    template <class Body>
    bool withPlayer(Body&& body)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_player)
            return false;
        body(m_player);
        return true;
    }
    // The player lets go of the block: the thread never reaches it again.
    void detachPlayer()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_player = nullptr;
    }
    bool hasPlayer()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_player != nullptr;
    }

    // The wait before the next tick, worked out first in each turn of the
    // player's loop: the warm-up
    // waits, else up to the next frame; an earlier deadline shortens it and
    // is consumed unless already due; never over 1000 ms, 1000 ms while
    // frame timing is stopped. warmup tells whether a warm-up wait was
    // taken.
    double nextWait(double now, bool* warmup);

private:
    std::mutex m_lock;
    CorePlayer* m_player;
};
