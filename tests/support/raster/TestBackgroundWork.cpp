#include "tests/support/raster/TestBackgroundWork.h"

namespace raster_test {

void TestBackgroundManager::queueBackgroundWork(BackgroundWork* item)
{
    m_manager.setBeforeRun(beforeRun);
    m_manager.queueBackgroundWork(item);
}

bool TestBackgroundManager::pumpOne(int milliseconds)
{
    if (!m_manager.waitForFinished(milliseconds))
        return false;
    return m_manager.deliverCompletions() > 0;
}

void WorkerGate::arriveAndWait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
}

bool WorkerGate::waitForArrival(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_arrived; });
}

void WorkerGate::open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

bool WorkerGate::arrived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrived;
}

}  // namespace raster_test
