/*
 * Runs the player's periodic work from two repeating timers, with the player's part of each fire
 * wrapped in runInVM. The timer callbacks hold a plain pointer to the glue while the glue holds
 * the timers weakly, so a timer has to be invalidated before it is replaced or the glue goes.
 * Sockets are serviced from both actions, which lets them progress between frames.
 * ServiceASyncOnMainThread is separate: it keeps itself alive through the call it queues.
 */
#include "shell/ios/CTPlayerTimerGlue.h"

#include "shell/ios/view/CTStageView.h"

#include "host/runloop/RunLoop.h"
#include "host/runloop/Timer.h"
#include "player/core/globals/CTGlobals.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTSoundOutput.h"
#include "shell/ios/CTVMEntry.h"
#include "vm/core/ElapsedClock.h"

namespace {

void serviceSocketsOf(CTPlayer* player)
{
    if (ASyncManager* manager = player->asyncManager())
        PlatformSocket::serviceAll(*manager);
}

}  // namespace

CTPlayerTimerGlue::CTPlayerTimerGlue(CTPlayer* player) : m_player(player) {}

// Without these stops a repeating timer could fire into a destroyed object, since its callback
// captures this.
CTPlayerTimerGlue::~CTPlayerTimerGlue()
{
    stopPlayTimer();
    stopNetworkTimer();
}

bool CTPlayerTimerGlue::startPlayTimerWithMilliseconds(int32_t milliseconds)
{
    stopPlayTimer();
    // Dividing by 1000.0 keeps the fraction: 40 ms becomes 0.04 s, where an integer division would
    // give 0.
    m_doPlayTimer = host::Timer::scheduleSeconds(milliseconds / 1000.0, true, [this](host::Timer&) { doPlay(); });
    return true;
}

bool CTPlayerTimerGlue::startNetworkTimer()
{
    // One network timer per player: a root movie loaded again would
    // otherwise leave the earlier timer running beside the new one.
    stopNetworkTimer();
    m_doNetworkTimer = host::Timer::scheduleSeconds(kNetworkTimerSeconds, true, [this](host::Timer&) { doNetwork(); });
    return true;
}

void CTPlayerTimerGlue::stopPlayTimer()
{
    if (std::shared_ptr<host::Timer> timer = m_doPlayTimer.lock())
        timer->invalidate();
    m_doPlayTimer.reset();
}

void CTPlayerTimerGlue::stopNetworkTimer()
{
    if (std::shared_ptr<host::Timer> timer = m_doNetworkTimer.lock())
        timer->invalidate();
    m_doNetworkTimer.reset();
}

void CTPlayerTimerGlue::killTimers()
{
    // Nothing in this class clears the flag again, so a timer started afterwards fires without
    // effect.
    m_didKillTimers = true;
    stopNetworkTimer();
    stopPlayTimer();
}

bool CTPlayerTimerGlue::hasPlayTimer() const
{
    // The weak pointer may still reach a timer that was invalidated, so being alive is not enough;
    // it must also be valid.
    std::shared_ptr<host::Timer> timer = m_doPlayTimer.lock();
    return timer && timer->isValid();
}

bool CTPlayerTimerGlue::hasNetworkTimer() const
{
    std::shared_ptr<host::Timer> timer = m_doNetworkTimer.lock();
    return timer && timer->isValid();
}

void CTPlayerTimerGlue::doPlay(TickSource source)
{
    if (m_didKillTimers)
        return;
    CTPlayer* player = m_player;
    runInVM(player, [&] {
        // Read before the tick, so an interval runs from the start of one frame to the start of
        // the next and includes the time the tick took.
        const int32_t now = getElapsedMilliseconds();
        const int32_t interval = now - m_lastDoPlayTimerStamp;
        if (source == TickSource::Requested)
            player->runRequestedTick();
        else
            CorePlayer::tick(player, true);
        if (!player->didLoadSent()) {
            // The stage view's load notice goes with the first frame (the
            // once-flag first); the player has no stage view before the
            // view layer attaches one.
            player->markDidLoadSent();
            if (CTStageView* stage = player->stageView())
                stage->didLoad();
        }
        serviceSocketsOf(player);
        // A stamp of 0 means no earlier frame, so the first one only sets the stamp. Frames at
        // 1000, 1040 and 1085 ms leave a sum of 85 over 2 invocations, a mean of 42.5.
        if (m_lastDoPlayTimerStamp != 0) {
            m_doPlayIntervalSum += interval;
            ++m_doPlayInvocations;
        }
        player->serviceSoundMix();
        m_lastDoPlayTimerStamp = now;
    });
    CTSoundOutput::service(CTGlobals::s_platformGlobals);
}

void CTPlayerTimerGlue::doNetwork()
{
    // A direct call does nothing either once the network timer is gone.
    if (m_doNetworkTimer.expired() || m_didKillTimers)
        return;
    CTPlayer* player = m_player;
    runInVM(player, [&] { serviceSocketsOf(player); });
}

std::shared_ptr<ServiceASyncOnMainThread> ServiceASyncOnMainThread::initWithManager(ASyncManager* manager, Pump pump)
{
    if (!manager)
        return nullptr;
    return std::make_shared<ServiceASyncOnMainThread>(manager, std::move(pump));
}

void ServiceASyncOnMainThread::service()
{
    // The queued call holds this reference, so the object lives until doService has run even if
    // the caller drops its own. shared_from_this needs an object already owned by a shared_ptr, as
    // initWithManager makes it.
    std::shared_ptr<ServiceASyncOnMainThread> self = shared_from_this();
    host::RunLoop::performOnMain([self] { self->doService(); }, false);
}

void ServiceASyncOnMainThread::doService()
{
    // A given pump replaces the manager's. Otherwise the manager, held by plain pointer, must
    // still exist when the queued call runs.
    if (m_pump)
        m_pump();
    else
        m_manager->pump(ASyncManager::kServicePumpBudgetMs);
}
