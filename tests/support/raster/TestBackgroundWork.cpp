#include "tests/support/raster/TestBackgroundWork.h"

#include <chrono>

#include "vm/gc/HeapEntryFrame.h"

namespace raster_test {

TestBackgroundManager::TestBackgroundManager() : m_thread([this] { workerLoop(); }) {}

TestBackgroundManager::~TestBackgroundManager()
{
    shutdown();
}

void TestBackgroundManager::queueBackgroundWork(BackgroundWork* item)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queue.push_back(item);
    m_wake.notify_all();
}

void TestBackgroundManager::workerLoop()
{
    // Decoders run inside the runtime, as on the player's own threads.
    Krgc::HeapEntryFrame frame;
    frame.run([this] {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || (!m_held && !m_queue.empty()); });
            if (m_stop)
                return;
            m_running = m_queue.front();
            m_queue.pop_front();
            BackgroundWork* item = m_running;
            lock.unlock();
            if (beforeRun)
                beforeRun();
            item->run();
            lock.lock();
            m_running = nullptr;
            // An item abandoned while it ran is deleted by the shutdown.
            if (!m_shutDown)
                m_done.push_back(item);
            m_wake.notify_all();
        }
    });
}

int TestBackgroundManager::pumpCompletions()
{
    std::vector<BackgroundWork*> done;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        done.swap(m_done);
    }
    for (BackgroundWork* item : done) {
        item->complete();
        delete item;
    }
    return static_cast<int>(done.size());
}

bool TestBackgroundManager::pumpOne(int milliseconds)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !m_done.empty(); }))
            return false;
    }
    return pumpCompletions() > 0;
}

void TestBackgroundManager::abandonAll()
{
    BackgroundWork* running = nullptr;
    std::deque<BackgroundWork*> queued;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_shutDown)
            return;
        m_shutDown = true;
        m_stop = true;
        running = m_running;
        queued.swap(m_queue);
        m_wake.notify_all();
    }
    if (running)
        running->abandon();
    m_abandonedRunning = running;
    for (BackgroundWork* item : queued) {
        item->abandon();
        delete item;
    }
}

void TestBackgroundManager::shutdown()
{
    abandonAll();
    if (m_thread.joinable())
        m_thread.join();
    // The running item's run has returned now.
    delete m_abandonedRunning;
    m_abandonedRunning = nullptr;
    for (BackgroundWork* item : m_done)
        delete item;
    m_done.clear();
}

void TestBackgroundManager::holdWorker()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_held = true;
}

void TestBackgroundManager::releaseWorker()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_held = false;
    m_wake.notify_all();
}

bool TestBackgroundManager::running()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_running != nullptr;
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
