/*
 * Makes the worker's file manager on the first request and tags it for worker threads.
 */
#include "platform/background/BackgroundServicesImpl.h"

CoreFileManager* BackgroundServicesImpl::getFileManager()
{
    if (!m_fileManager) {
        m_fileManager = std::make_unique<CTFileManager>(0);
        m_fileManager->setThreadTag(CoreFileManager::kWorkerThreadTag);
    }
    return m_fileManager.get();
}
