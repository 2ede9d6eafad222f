#include "shell/ios/CTPlayer.h"

#include "host/runloop/RunLoop.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTPlayerTimerGlue.h"
#include "shell/ios/CTVMEntry.h"

#include <atomic>

namespace {

std::atomic<CTPlayer::FramePacing> s_defaultPacing{CTPlayer::FramePacing::MediaThread};

}  // namespace

void CTPlayer::setDefaultFramePacing(FramePacing pacing)
{
    s_defaultPacing.store(pacing);
}

CTPlayer::FramePacing CTPlayer::defaultFramePacing()
{
    return s_defaultPacing.load();
}

CTPlayer::CTPlayer(CoreGlobals* globals, Krgc::GC* gc)
    : CorePlayer(globals, gc),
      m_pacing(s_defaultPacing.load()),
      m_timerGlue(std::make_unique<CTPlayerTimerGlue>(this)),
      m_alive(std::make_shared<CTPlayer*>(this))
{
}

CTPlayer::~CTPlayer()
{
    // The media thread calls this player's hooks: it stops (with the rest of
    // the shutdown) before this part of the player goes.
    shutdown();
    m_alive.reset();
}

void CTPlayer::shutdown()
{
    if (hasShutDown())
        return;
    if (m_timerGlue)
        m_timerGlue->killTimers();
    m_shuttingDown = true;
    if (mustDestroyAfterAbort()) {
        // The destruction runs the shutdown again, inside its own frame.
        destroyAfterAbort();
        return;
    }
    CTVMEntry entry(this);
    const bool ran = entry.run([&] {
        stopFrameTimer();
        if (m_timerGlue)
            m_timerGlue->stopNetworkTimer();
        CorePlayer::shutdown();
    });
    if (!ran && !hasShutDown() && !entry.destroyedPlayer())
        CorePlayer::shutdown();
}

void CTPlayer::runTickOnMainThread()
{
    // The media thread holds the media lock here: the request is recorded and
    // the play action queued, never waited for.
    CorePlayer::runTickOnMainThread();
    std::weak_ptr<CTPlayer*> alive = m_alive;
    host::RunLoop::performOnMain(
        [alive] {
            if (std::shared_ptr<CTPlayer*> player = alive.lock())
                (*player)->m_timerGlue->doPlay(CTPlayerTimerGlue::TickSource::Requested);
        },
        false);
}

bool CTPlayer::startFrameTimer(int32_t intervalMs, int32_t tolerance)
{
    (void)tolerance;
    if (CTAppController* delegate = CTAppController::current())
        delegate->startPlayerTimer(static_cast<uint32_t>(intervalMs));
    return true;
}

void CTPlayer::stopFrameTimer()
{
    if (CTAppController* delegate = CTAppController::current())
        delegate->stopPlayerTimer();
}

void CTPlayer::notifyMainThread(NetworkASync* receiver)
{
    // Any thread: the core counts the request; the main thread is woken with
    // one queued pump, which serves whatever was counted by then.
    CorePlayer::notifyMainThread(receiver);
    if (!receiver)
        return;
    std::weak_ptr<CTPlayer*> alive = m_alive;
    auto service = ServiceASyncOnMainThread::initWithManager(asyncManager(), [alive] {
        if (std::shared_ptr<CTPlayer*> player = alive.lock())
            (*player)->pumpRequestedMessages();
    });
    if (service)
        service->service();
}

void CTPlayer::pumpRequestedMessages()
{
    CTVMEntry entry(this, CTVMEntry::Half::HeapOnly);
    entry.run([&] { runRequestedPumps(); });
}
