// The shader job queue: bands, workers and the hand-back of results.
#include "api/display/ShaderJobManager.h"

#include "api/display/ShaderJobObject.h"
#include "api/display/ShaderProgramInstance.h"

#include <algorithm>
#include <vector>

namespace tolvane {

// m_allWorkers has one bit per worker in use: 4 workers give (1 << 4) - 1 = 15. The case of 32 is
// apart because shifting a 32-bit value by 32 is undefined. The mask reads m_workerCount, which
// must therefore be declared before it.
ShaderJobManager::ShaderJobManager(int32_t processorCount)
    : m_workerCount(std::clamp(processorCount, 1, kMaxWorkers)),
      m_allWorkers(m_workerCount >= 32 ? ~0u : (1u << m_workerCount) - 1)
{
    for (auto& slot : m_workers) {
        slot = std::make_unique<WorkerSlot>();
        slot->manager = this;
    }
}

ShaderJobManager::~ShaderJobManager() noexcept
{
    if (!m_shutDown)
        shutdown();
    for (int32_t i = kMaxWorkers - 1; i >= 0; --i)
        m_workers[i].reset();
    m_head = m_tail = nullptr;
}

// Each band ends where the next begins, so the bands cover every row once. Height 10 over 4
// workers gives 0-2, 2-5, 5-7 and 7-10, the end excluded. With fewer rows than workers some bands
// are empty. The products are 64-bit so that a large height cannot overflow them.
ShaderJobManager::Band ShaderJobManager::band(int32_t height, int32_t count, int32_t index)
{
    const int64_t h = height;
    return {static_cast<int32_t>(h * index / count), static_cast<int32_t>((h * index + h) / count)};
}

int32_t ShaderJobManager::pendingCount()
{
    TMutexLocker lock(m_lock);
    int32_t count = 0;
    for (ShaderJobObject* job = m_head; job; job = job->next)
        ++count;
    return count;
}

// The job must not be in the queue already, since clearing next would cut off the jobs behind it.
// wakeWorkers takes m_lock again, so the lock has to be re-entrant.
void ShaderJobManager::addJob(ShaderJobObject* job)
{
    TMutexLocker lock(m_lock);
    job->next = nullptr;
    if (m_tail)
        m_tail->next = job;
    else
        m_head = job;
    m_tail = job;
    wakeWorkers();
}

void ShaderJobManager::wakeWorkers()
{
    TMutexLocker lock(m_lock);
    if (!m_head)
        return;
    for (int32_t i = 0; i < m_workerCount; ++i) {
        WorkerSlot* slot = m_workers[i].get();
        if (slot->busy)
            continue;
        // The index selects both the slot's band and its bit in doneWorkers.
        slot->index = i;
        slot->manager = this;
        // Reset before the slot is woken, so that a waiter blocks until this slot has run out of
        // work.
        slot->idleEvent.reset();
        slot->busy = true;
        if (!slot->thread.isRunning() && !slot->thread.start(&ShaderJobManager::workerProcedure, slot, 0)) {
            // No thread to be had: this thread does the slot's bands, so
            // that every band is done and nobody waits for the slot.
            runSlot(slot);
            continue;
        }
        slot->wakeEvent.signal();
    }
}

// Finds the oldest job whose band for this slot is not done. Clearing busy under the same lock as
// the search means that a job added meanwhile is either found here or wakes the slot again.
ShaderJobObject* ShaderJobManager::nextTaskFor(WorkerSlot* slot)
{
    TMutexLocker lock(m_lock);
    const uint32_t bit = 1u << slot->index;
    for (ShaderJobObject* job = m_head; job; job = job->next) {
        if (!(job->doneWorkers & bit))
            return job;
    }
    slot->busy = false;
    slot->idleEvent.signal();
    return nullptr;
}

void ShaderJobManager::runSlot(WorkerSlot* slot)
{
    while (ShaderJobObject* job = nextTaskFor(slot)) {
        runBand(job, slot->index);
        TMutexLocker lock(m_lock);
        // Set even when runBand had no rows to do; otherwise a job with empty bands would never
        // match m_allWorkers.
        job->doneWorkers |= 1u << slot->index;
    }
}

void ShaderJobManager::workerProcedure(void* argument)
{
    auto* slot = static_cast<WorkerSlot*>(argument);
    ShaderJobManager* manager = slot->manager;
    while (!slot->thread.isStopRequested() && !slot->exitRequested.load()) {
        slot->wakeEvent.wait(-1);
        // Checked again after the wait, because shutdown wakes the thread only to end it.
        if (slot->exitRequested.load()) {
            slot->idleEvent.signal();
            return;
        }
        manager->runSlot(slot);
    }
}

void ShaderJobManager::runBand(ShaderJobObject* job, int32_t index)
{
    ShaderProgramInstance* instance = job->instance;
    const Band rows = band(job->height, m_workerCount, index);
    if (!instance || !job->output || rows.end <= rows.first)
        return;
    ShaderOutputDescription description;
    description.width = job->width;
    description.height = job->height;
    description.rowBytes = job->rowBytes;
    description.format = job->outputFormat();

    ShaderRunBlock block;
    block.output = &description;
    block.rows = job->output + int64_t{rows.first} * job->rowBytes;
    block.firstRow = rows.first;
    block.rowCount = rows.end - rows.first;
    block.cancelled = &job->cancelled;
    // Four pixels a step over the columns that fill whole steps, counting
    // rows; then the remaining columns without the counter.
    const int32_t whole = job->width & ~3;
    if (whole > 0) {
        block.firstColumn = 0;
        block.columnCount = whole;
        block.rowsDone = &job->rowsDone;
        instance->run(block);
    }
    if (job->width > whole) {
        block.firstColumn = whole;
        block.columnCount = job->width - whole;
        block.rowsDone = nullptr;
        instance->run(block);
    }
}

ShaderJobObject* ShaderJobManager::popHead()
{
    TMutexLocker lock(m_lock);
    ShaderJobObject* job = m_head;
    if (!job)
        return nullptr;
    m_head = job->next;
    if (!m_head)
        m_tail = nullptr;
    job->next = nullptr;
    return job;
}

void ShaderJobManager::finishJob(ShaderJobObject* job, bool dispatch)
{
    // Outside the lock: a listener of the event may start another job and
    // wait for it, which needs the workers to take the lock.
    job->finish(dispatch);
}

// Must not be called with m_lock held: a worker needs the lock to signal that it is idle.
void ShaderJobManager::waitUntilIdle()
{
    for (int32_t i = 0; i < m_workerCount; ++i)
        m_workers[i]->idleEvent.wait(-1);
}

void ShaderJobManager::waitAndFinishAll()
{
    waitUntilIdle();
    while (ShaderJobObject* job = popHead())
        finishJob(job, false);
}

// Finishes completed jobs in queue order without waiting for the workers. Only the head is tested,
// so a finished job behind an unfinished one stays queued.
void ShaderJobManager::poll()
{
    for (;;) {
        ShaderJobObject* done = nullptr;
        {
            TMutexLocker lock(m_lock);
            if (!m_head)
                return;
            for (int32_t i = 0; i < m_workerCount; ++i)
                m_workers[i]->idleEvent.reset();
            if (m_head->doneWorkers != m_allWorkers) {
                wakeWorkers();
                return;
            }
            done = popHead();
        }
        finishJob(done, true);
    }
}

// The queue is emptied first, so workers find no further job. The lock is free while threads are
// stopped, since a worker needs it to leave its band loop. The detached jobs are dropped after
// that, because a worker may still be running a band of one.
void ShaderJobManager::shutdown()
{
    m_shutDown = true;
    ShaderJobObject* detached = nullptr;
    {
        TMutexLocker lock(m_lock);
        detached = m_head;
        m_head = m_tail = nullptr;
    }
    for (int32_t i = 0; i < m_workerCount; ++i) {
        WorkerSlot* slot = m_workers[i].get();
        if (!slot->thread.isRunning())
            continue;
        slot->exitRequested.store(true);
        slot->wakeEvent.signal();
        slot->thread.stopAndWait(kStopWaitMs);
    }
    TMutexLocker lock(m_lock);
    while (ShaderJobObject* job = detached) {
        // The link is read before drop, after which the job is not touched again.
        detached = job->next;
        job->next = nullptr;
        job->drop();
    }
}

}  // namespace tolvane
