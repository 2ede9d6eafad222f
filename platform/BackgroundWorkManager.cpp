#include "platform/BackgroundWorkManager.h"

#include "vm/gc/HeapEntryFrame.h"

#include <chrono>
#include <utility>

BackgroundWorkManager::~BackgroundWorkManager()
{
    shutdown();
}

void BackgroundWorkManager::queueBackgroundWork(BackgroundWork* item)
{
    if (!item)
        return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_shutDown) {
            item->nextWork = nullptr;
            m_queue.push_back(item);
            if (!m_worker.joinable())
                m_worker = std::thread([this] { workerLoop(); });
            m_wake.notify_all();
            return;
        }
    }
    // A manager that has shut down runs nothing more.
    item->abandon();
    delete item;
}

void BackgroundWorkManager::workerLoop()
{
    // Items run inside the runtime, as on the player's own threads: an
    // out-of-memory abort during a run ends that run, and the item is
    // completed (or abandoned) as any other.
    Krgc::HeapEntryFrame frame;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || (!m_held && !m_queue.empty()); });
        if (m_stop)
            return;
        BackgroundWork* item = m_queue.front();
        m_queue.pop_front();
        m_running = item;
        std::function<void()> beforeRun = m_beforeRun;
        lock.unlock();
        if (beforeRun)
            beforeRun();
        frame.run([item] { item->run(); });
        lock.lock();
        m_running = nullptr;
        // An item abandoned while it ran is deleted by the shutdown, which
        // waits for this thread to leave.
        if (!m_shutDown)
            m_finished.push_back(item);
        m_wake.notify_all();
    }
}

int BackgroundWorkManager::deliverCompletions()
{
    size_t count = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        count = m_finished.size();
    }
    int delivered = 0;
    for (size_t i = 0; i < count; ++i) {
        BackgroundWork* item = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // A completion that shut the manager down took the rest.
            if (m_finished.empty())
                break;
            item = m_finished.front();
            m_finished.pop_front();
        }
        item->complete();
        delete item;
        ++delivered;
    }
    return delivered;
}

void BackgroundWorkManager::abandonAll()
{
    BackgroundWork* running = nullptr;
    std::deque<BackgroundWork*> queued;
    std::deque<BackgroundWork*> finished;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_shutDown)
            return;
        m_shutDown = true;
        m_stop = true;
        running = m_running;
        m_abandonedRunning = running;
        queued.swap(m_queue);
        finished.swap(m_finished);
        m_wake.notify_all();
    }
    if (running)
        running->abandon();
    for (BackgroundWork* item : queued) {
        item->abandon();
        delete item;
    }
    // Finished items were neither completed nor abandoned: their
    // destructors drop what they hold.
    for (BackgroundWork* item : finished)
        delete item;
}

void BackgroundWorkManager::shutdown()
{
    abandonAll();
    if (m_worker.joinable())
        m_worker.join();
    // The running item's run has returned now.
    BackgroundWork* running = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        running = m_abandonedRunning;
        m_abandonedRunning = nullptr;
    }
    delete running;
}

bool BackgroundWorkManager::isShutDown() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_shutDown;
}

bool BackgroundWorkManager::waitForFinished(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !m_finished.empty(); });
}

void BackgroundWorkManager::holdWorker()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_held = true;
}

void BackgroundWorkManager::releaseWorker()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_held = false;
    m_wake.notify_all();
}

void BackgroundWorkManager::setBeforeRun(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_beforeRun = std::move(hook);
}

size_t BackgroundWorkManager::queuedCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_queue.size();
}

size_t BackgroundWorkManager::runningCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_running ? 1 : 0;
}

size_t BackgroundWorkManager::finishedCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_finished.size();
}

bool BackgroundWorkManager::workerStarted() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_worker.joinable();
}
