/*
 * Runs queued jobs on a real worker thread while the test thread decides when completions are
 * delivered, by pumping m_hub. WorkerGate lets the test stop that worker at a known point.
 */
#include "tests/support/raster/TestBackgroundWork.h"

namespace raster_test {

TestBackgroundManager::TestBackgroundManager()
{
    m_manager = BackgroundWorkManager::forPlayer(this);
}

TestBackgroundManager::~TestBackgroundManager()
{
    // The worker must have ended before the message manager destroys m_manager.
    shutdown();
    m_hub.deleteFinishedClients(nullptr);
}

void TestBackgroundManager::queueBackgroundWork(BackgroundWork* item)
{
    // The hook is handed over with each queued job, so set beforeRun before queueing.
    m_manager->setBeforeRun(beforeRun);
    m_manager->addWork(item);
}

int TestBackgroundManager::pumpCompletions()
{
    int32_t before = m_manager->pendingCompletions();
    m_hub.processMessagesFromCore(ASyncManager::kServicePumpBudgetMs);
    // With 3 completions pending before the pump and 1 after, the answer is 2.
    return before - m_manager->pendingCompletions();
}

bool TestBackgroundManager::pumpOne(int milliseconds)
{
    if (!m_manager->waitForPendingCompletions(1, milliseconds))
        return false;
    return pumpCompletions() > 0;
}

void TestBackgroundManager::shutdown()
{
    m_manager->stop();
    m_manager->waitForThread();
}

void WorkerGate::arriveAndWait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived = true;
    m_changed.notify_all();
    // m_open stays set, so a gate opened early doesn't block.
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
