// The player's shader job queue and its worker threads.
//
// Jobs run in the order they were started. Each of workerCount workers
// (one per processor, at most 16) runs its horizontal band of every queued
// job and marks it done in the job's doneWorkers; the main thread finishes
// the head job once all bands are done (poll, from the play step) or at
// once after waiting for every worker (waitAndFinishAll). The workers touch
// only a job's output, its rows-done counter and its cancel flag, and,
// under the lock, doneWorkers and their slot's busy flag.
//
// Each slot has two auto-reset events: wakeEvent hands it work, idleEvent
// tells that it found none left.
#pragma once

#include "player/core/render/ShaderJobService.h"
#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/TMutex.h"
#include "player/foundation/platform/TSafeThread.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tolvane {

class ShaderJobObject;

class ShaderJobManager final : public ShaderJobService {
public:
    static constexpr int32_t kMaxWorkers = 16;
    static constexpr int kStopWaitMs = 0x7fffffff;

    // The rows [first, end) of a worker's band.
    struct Band {
        int32_t first;
        int32_t end;
    };

    // min(processorCount, 16) workers (at least one); threads start with
    // the first job.
    explicit ShaderJobManager(int32_t processorCount);
    // Stops the workers (as shutdown, when it has not run) and destroys
    // the slots from the last to the first.
    ~ShaderJobManager() noexcept override;

    int32_t workerCount() const { return m_workerCount; }
    uint32_t allWorkers() const { return m_allWorkers; }
    // Worker index's band of a height over count workers:
    // floor(height * index / count) to floor((height * index + height) / count).
    static Band band(int32_t height, int32_t count, int32_t index);

    // Appends the job to the queue and wakes the workers.
    void addJob(ShaderJobObject* job);
    // Waits until every worker is idle, then finishes every queued job
    // without events.
    void waitAndFinishAll();
    // Waits until every worker has found no work left (the first half of
    // waitAndFinishAll; each worker's idle signal is consumed).
    void waitUntilIdle();
    void poll() override;
    void shutdown() override;
    // The number of queued jobs.
    int32_t pendingCount();

private:
    struct WorkerSlot {
        std::atomic<bool> exitRequested{false};
        bool busy = false;
        int32_t index = 0;
        TSafeThread thread;
        PlatformAutoResetEvent wakeEvent;
        PlatformAutoResetEvent idleEvent;
        ShaderJobManager* manager = nullptr;
    };

    static void workerProcedure(void* slot);
    // Takes jobs for the slot until none is left; the slot is then idle.
    void runSlot(WorkerSlot* slot);
    void wakeWorkers();
    ShaderJobObject* nextTaskFor(WorkerSlot* slot);
    void runBand(ShaderJobObject* job, int32_t index);
    // Takes the head job off the queue (null: empty).
    ShaderJobObject* popHead();
    // Writes the job's result (with dispatch: and raises "complete").
    void finishJob(ShaderJobObject* job, bool dispatch);

    ShaderJobObject* m_head = nullptr;
    ShaderJobObject* m_tail = nullptr;
    TMutex m_lock;
    int32_t m_workerCount;
    uint32_t m_allWorkers;
    bool m_shutDown = false;
    std::unique_ptr<WorkerSlot> m_workers[kMaxWorkers];
};

}  // namespace tolvane
