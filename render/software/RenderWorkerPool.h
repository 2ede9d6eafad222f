// Render worker threads: one per processor beyond the first, at most 15.
//
// A user takes idle workers from the pool (acquireWorkers, under the render
// spin lock), hands each a job (startJob: a kind and its data), does its own
// share on the calling thread and waits for each worker (waitDone), which
// gives the worker back. Worker threads enter the runtime like every
// player thread: they run only while the page heap exists, and the pool
// goes before the heap. Job kind 1 paints a band of rows on a worker clone
// of a rasteriser context; kinds 2 to 4 (a bitmap filter pass and two pixel
// copies) go to hooks their users install.
#pragma once

#include <cstdint>
#include <memory>

class TSafeThread;

namespace Krgc {
class SpinLock;
}

enum RenderJobKind : int32_t {
    kRenderJobPaintRows = 1,
    kRenderJobFilterPass = 2,
    kRenderJobCopyWithTransform = 3,
    kRenderJobCopyWithAlpha = 4,
};
constexpr int32_t kRenderJobKinds = 4;

// Runs one job on a worker thread with the job's data.
using RenderJobHook = void (*)(void* data);
// The hook of a job kind (1..4); kind 1 starts as the paint-rows job, the
// others empty. A null hook restores the default. Set while no worker runs.
void setRenderJobHook(int32_t kind, RenderJobHook hook);
RenderJobHook renderJobHook(int32_t kind);

class RenderWorker {
public:
    // How long the thread is given to stop when the worker goes.
    static constexpr int kStopTimeoutMs = 2000;
    // Waits for a job's end are sliced so that a dead worker cannot hold
    // the caller forever.
    static constexpr int kWaitSliceMs = 100;

    RenderWorker();
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    void startJob(int32_t kind, void* data);
    void waitDone();
    bool isIdle() const;
    // Sets the stop flag and wakes the thread, which leaves its loop without
    // running a job. The destructor starts with it.
    void requestStop();

    // Taken by a user: marked busy and not available (under the pool's lock).
    void take();
    // Jobs this worker has run (for tests of the stop protocol).
    int32_t jobsRun() const;
    bool threadRunning() const;

    // The worker's state, shared with its thread: a thread that outlives the
    // stop time-out only touches this block, never a freed worker.
    struct State;

private:
    static void loop(void* argument);

    std::shared_ptr<State> m_state;
    // The thread's share, handed over when its loop starts.
    std::shared_ptr<State>* m_threadShare = nullptr;
    TSafeThread* m_thread;
};

class RenderWorkerPool {
public:
    static constexpr int32_t kMaxWorkerSlots = 16;

    // processors: the processor count, read once by the owner. lock: the
    // owner's render spin lock, which serialises taking workers.
    RenderWorkerPool(int32_t processors, Krgc::SpinLock* lock);
    ~RenderWorkerPool();
    RenderWorkerPool(const RenderWorkerPool&) = delete;
    RenderWorkerPool& operator=(const RenderWorkerPool&) = delete;

    // Takes up to wanted idle workers into out and returns how many; without
    // out only counts the idle workers. Without useAll the last worker is
    // kept back for other users.
    int32_t acquireWorkers(int32_t wanted, RenderWorker** out, bool useAll);

    bool singleProcessor() const { return m_singleProcessor != 0; }
    // min(processors, 16); the workers are in slots 1..count - 1.
    int32_t count() const { return m_count; }
    RenderWorker* worker(int32_t slot) const { return m_workers[slot]; }

private:
    uint8_t m_singleProcessor = 0;
    // Slot 0 stands for the calling thread and stays empty.
    RenderWorker* m_workers[kMaxWorkerSlots] = {};
    int32_t m_count = 0;
    Krgc::SpinLock* m_lock;
};
