// The timers of the platform player: the play action (one tick per frame,
// with interval statistics) and the 0.25 s network timer that services
// script sockets; and the object that pumps worker messages on the main
// thread. Both timers run on the main run loop; after killTimers both
// actions do nothing, whatever fires later.
#pragma once

#include "host/base/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>

class ASyncManager;
class CTPlayer;

namespace host {
class Timer;
}

class CTPlayerTimerGlue {
public:
    static constexpr double kNetworkTimerSeconds = 0.25;

    // Where a tick of doPlay comes from: its own timer (or a direct call) or
    // a tick the media thread asked for.
    enum class TickSource { Timer, Requested };

    explicit CTPlayerTimerGlue(CTPlayer* player);
    ~CTPlayerTimerGlue();
    CTPlayerTimerGlue(const CTPlayerTimerGlue&) = delete;
    CTPlayerTimerGlue& operator=(const CTPlayerTimerGlue&) = delete;

    // A running play timer is invalidated first; answers true.
    bool startPlayTimerWithMilliseconds(int32_t milliseconds);
    // A running network timer is invalidated first (one per player, however
    // often a root movie is loaded); answers true.
    bool startNetworkTimer();
    void stopPlayTimer();
    void stopNetworkTimer();
    // Final: both actions ignore every later fire.
    void killTimers();

    // One frame: the tick, the stage view's first load notice, the socket
    // service, the interval statistics and the sound service.
    void doPlay(TickSource source = TickSource::Timer);
    // The socket service, while the network timer runs.
    void doNetwork();

    bool hasPlayTimer() const;
    bool hasNetworkTimer() const;
    bool didKillTimers() const { return m_didKillTimers; }
    int32_t doPlayInvocations() const { return m_doPlayInvocations; }
    double doPlayIntervalSum() const { return m_doPlayIntervalSum; }

private:
    CTPlayer* m_player;
    // Not owned: a valid timer lives in its run loop.
    std::weak_ptr<host::Timer> m_doPlayTimer;
    std::weak_ptr<host::Timer> m_doNetworkTimer;
    int32_t m_lastDoPlayTimerStamp = 0;
    int32_t m_doPlayInvocations = 0;
    double m_doPlayIntervalSum = 0;
    bool m_didKillTimers = false;
};

// Pumps worker messages on the main thread for a player that is not
// playing: each notification makes one of these, which queues one pump with
// the one-hour budget (or the pump it was given) on the main run loop.
class ServiceASyncOnMainThread : public std::enable_shared_from_this<ServiceASyncOnMainThread> {
public:
    using Pump = std::function<void()>;

    // Null without a manager.
    static std::shared_ptr<ServiceASyncOnMainThread> initWithManager(ASyncManager* manager, Pump pump = {});

    // Queues doService on the main run loop without waiting (any thread).
    void service();
    // The pump itself (main thread).
    void doService();

    ServiceASyncOnMainThread(ASyncManager* manager, Pump pump) : m_manager(manager), m_pump(std::move(pump)) {}

private:
    ASyncManager* m_manager;
    Pump m_pump;
};
