// The core player's background work: the manager made on first use, and the
// Loaders' image decode queue.
#include "player/core/CorePlayer.h"

#include "platform/background/BackgroundWorkManager.h"

BackgroundWorkManager* CoreLoadingPart::backgroundWork()
{
    return BackgroundWorkManager::forPlayer(&self());
}

BackgroundWorkQueue* CoreLoadingPart::loaderDecodeQueue()
{
    if (m_loaderDecodeQueueReplaced)
        return m_loaderDecodeQueue;
    return backgroundWork();
}
