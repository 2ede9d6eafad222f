// The core player's background work: the manager made on first use, the
// tick's delivery of finished work, and the Loaders' image decode queue.
#include "player/core/CorePlayer.h"

#include "platform/BackgroundWorkManager.h"

BackgroundWorkManager* CorePlayer::backgroundWork()
{
    // A player that has shut down makes no new worker: work queued then is
    // abandoned at once by a manager that has shut down too.
    if (!m_backgroundWork) {
        m_backgroundWork = std::make_unique<BackgroundWorkManager>();
        if (m_shutDown)
            m_backgroundWork->shutdown();
    }
    return m_backgroundWork.get();
}

int CorePlayer::deliverBackgroundCompletions()
{
    return m_backgroundWork ? m_backgroundWork->deliverCompletions() : 0;
}

BackgroundWorkQueue* CorePlayer::loaderDecodeQueue()
{
    if (m_loaderDecodeQueueReplaced)
        return m_loaderDecodeQueue;
    return backgroundWork();
}
