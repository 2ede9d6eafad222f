// The platform player: the shell's subclass of the core player. It answers
// the core's platform hooks for this device (frame timing, the message pump,
// and so on) and owns the timers of the play and network actions.
//
// Frames. In a window the core's media thread paces frames: it asks for a
// tick with runTickOnMainThread (holding the media lock), which records the
// request and queues, without waiting, the play action on the main run loop.
// Headless the frames follow the run loop's (virtual) clock instead: the
// core then starts and stops the application delegate's player timer
// through startFrameTimer and stopFrameTimer.
#pragma once

#include "player/core/CorePlayer.h"

#include <cstdint>
#include <memory>

class CTPlayerTimerGlue;

class CTPlayer : public CorePlayer {
public:
    // How the process's players are paced (set before they are made).
    enum class FramePacing { MediaThread, FrameTimer };
    static void setDefaultFramePacing(FramePacing pacing);
    static FramePacing defaultFramePacing();

    CTPlayer(CoreGlobals* globals, Krgc::GC* gc);
    ~CTPlayer() override;

    CTPlayerTimerGlue* timerGlue() const { return m_timerGlue.get(); }

    // The launch time, in milliseconds since 1970.
    uint64_t launchStartTime() const { return m_launchStartTime; }
    void setLaunchStartTime(uint64_t milliseconds) { m_launchStartTime = milliseconds; }

    // Whether the stage view was told it loaded (the first play action does).
    bool didLoadSent() const { return m_didLoadSent; }
    void markDidLoadSent() { m_didLoadSent = true; }

    // Pump requests counted and not served yet.
    int32_t pendingPumpRequests() const { return m_requestedPumps.load(std::memory_order_acquire); }
    // Serves the counted pump requests inside the entry protocol's first
    // half (main thread).
    void pumpRequestedMessages();

    // ---- Hooks of the core player
    void shutdown() override;
    bool useMediaThread() override { return m_pacing == FramePacing::MediaThread; }
    void runTickOnMainThread() override;
    bool startFrameTimer(int32_t intervalMs, int32_t tolerance) override;
    void stopFrameTimer() override;
    void notifyMainThread(NetworkASync* receiver) override;

private:
    FramePacing m_pacing;
    std::unique_ptr<CTPlayerTimerGlue> m_timerGlue;
    uint64_t m_launchStartTime = 0;
    bool m_didLoadSent = false;
    // Work queued on the main run loop holds a weak reference: it does
    // nothing once the player is gone.
    std::shared_ptr<CTPlayer*> m_alive;
};
