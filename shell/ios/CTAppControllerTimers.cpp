// The delegate's player timer and its coalesced pump of worker messages.
#include "shell/ios/CTAppController.h"
#include "shell/ios/view/CTStageView.h"

#include "host/runloop/RunLoop.h"
#include "host/runloop/Timer.h"
#include "player/core/globals/CTGlobals.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTSoundOutput.h"
#include "shell/ios/CTVMEntry.h"

namespace {

// About three frame periods: a flood of worker results cannot starve the
// frames.
constexpr double kTimerPumpShare = 0.33;

}  // namespace

void CTAppController::startPlayerTimer(uint32_t milliseconds)
{
    // The core starts the frame timer only while it counts none running; a
    // second start replaces the first all the same.
    stopPlayerTimer();
    std::weak_ptr<CTAppController*> alive = m_alive;
    m_playerTimer = host::Timer::scheduleSeconds(milliseconds / 1000.0, true, [alive](host::Timer&) {
        if (std::shared_ptr<CTAppController*> delegate = alive.lock())
            (*delegate)->playerTimerAction();
    });
}

void CTAppController::stopPlayerTimer()
{
    if (!m_playerTimer)
        return;
    m_playerTimer->invalidate();
    m_playerTimer.reset();
}

bool CTAppController::hasPlayerTimer() const
{
    return m_playerTimer && m_playerTimer->isValid();
}

int CTAppController::timerPumpBudget() const
{
    CTPlayer* player = runtimePlayer();
    const double period = player ? player->framePeriodMs() : 1000.0 / 12.0;
    return static_cast<int>(period / kTimerPumpShare);
}

void CTAppController::playerTimerAction()
{
    CTPlayer* player = runtimePlayer();
    ++m_playerTimerActions;
    runInVM(player, [&] {
        CorePlayer::tick(player, true);
        // Headless runs pace frames with this timer instead of the frame
        // thread's requests: the first frame tells the stage view here too.
        if (player && !player->didLoadSent()) {
            player->markDidLoadSent();
            if (CTStageView* stage = player->stageView())
                stage->didLoad();
        }
        if (m_platformGlobals) {
            ASyncManager& manager = m_platformGlobals->asyncManager();
            PlatformSocket::serviceAll(manager);
            manager.pump(timerPumpBudget());
        }
        if (player)
            player->serviceSoundMix();
    });
    CTSoundOutput::service(CTGlobals::s_platformGlobals);
}

void CTAppController::notifyASyncMessages()
{
    // Any thread: any number of notifications fold into one queued pump.
    bool expected = false;
    if (!m_asyncNotificationPending.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return;
    std::weak_ptr<CTAppController*> alive = m_alive;
    host::RunLoop::performOnMain(
        [alive] {
            if (std::shared_ptr<CTAppController*> delegate = alive.lock())
                (*delegate)->processASyncMessages();
        },
        false);
}

void CTAppController::processASyncMessages()
{
    CTVMEntry entry(nullptr, CTVMEntry::Half::HeapOnly, m_platformGlobals);
    entry.run([&] {
        if (m_platformGlobals)
            m_platformGlobals->asyncManager().pump(timerPumpBudget());
        // Cleared at the end: messages posted during the pump queue one
        // more.
        m_asyncNotificationPending.store(false, std::memory_order_release);
    });
}
