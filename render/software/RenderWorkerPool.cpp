#include "render/software/RenderWorkerPool.h"

#include <algorithm>
#include <atomic>

#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/TSafeThread.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "vm/gc/SpinLock.h"

namespace {

// The thread type the workers' threads are made with.
constexpr int kRenderWorkerThreadType = 98;

// Kind 1: the band the paint driver gave the clone.
void paintRowsJob(void* data) {
    auto* clone = static_cast<RRaster*>(data);
    rasterPaintRows(clone, clone->scanFromRow, clone->bandStart, clone->bandEnd);
}

void noJob(void*) {}

RenderJobHook defaultHook(int32_t kind) {
    return kind == kRenderJobPaintRows ? &paintRowsJob : &noJob;
}

std::atomic<RenderJobHook> gJobHooks[kRenderJobKinds + 1] = {
    &noJob, &paintRowsJob, &noJob, &noJob, &noJob,
};

}  // namespace

void setRenderJobHook(int32_t kind, RenderJobHook hook)
{
    if (kind < 1 || kind > kRenderJobKinds)
        return;
    gJobHooks[kind].store(hook ? hook : defaultHook(kind), std::memory_order_release);
}

RenderJobHook renderJobHook(int32_t kind)
{
    if (kind < 1 || kind > kRenderJobKinds)
        return &noJob;
    return gJobHooks[kind].load(std::memory_order_acquire);
}

// Busy and available are written by the taking thread and by the worker;
// they are atomics so that each side sees the other's last write (release on
// every store, acquire on every load). Kind and data are written before the
// start event is signalled and read after the worker woke from it.
struct RenderWorker::State {
    std::atomic<int32_t> kind{0};
    std::atomic<void*> data{nullptr};
    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> busy{0};
    std::atomic<uint8_t> available{1};
    std::atomic<int32_t> jobsRun{0};
    // Set when the thread took over its share of this block.
    std::atomic<bool> entered{false};
    PlatformAutoResetEvent start;
    PlatformAutoResetEvent done;
};

RenderWorker::RenderWorker()
    : m_state(std::make_shared<State>()), m_thread(new TSafeThread(kRenderWorkerThreadType))
{
    m_threadShare = new std::shared_ptr<State>(m_state);
    if (!m_thread->start(&RenderWorker::loop, m_threadShare, 0)) {
        delete m_threadShare;
        m_threadShare = nullptr;
    }
}

RenderWorker::~RenderWorker()
{
    requestStop();
    const bool ended = m_thread->stopAndWait(kStopTimeoutMs);
    delete m_thread;
    // A thread the runtime did not let in (no heap) ended without taking
    // its share; one still running keeps it.
    if (ended && m_threadShare && !m_state->entered.load(std::memory_order_acquire))
        delete m_threadShare;
}

void RenderWorker::loop(void* argument)
{
    // The thread's own share of the state, dropped when the loop ends.
    std::unique_ptr<std::shared_ptr<State>> share(static_cast<std::shared_ptr<State>*>(argument));
    State& state = **share;
    state.entered.store(true, std::memory_order_release);
    while (!state.stop.load(std::memory_order_acquire)) {
        state.start.wait(-1);
        state.busy.store(1, std::memory_order_release);
        if (!state.stop.load(std::memory_order_acquire)) {
            const int32_t kind = state.kind.load(std::memory_order_acquire);
            renderJobHook(kind)(state.data.load(std::memory_order_acquire));
            state.jobsRun.fetch_add(1, std::memory_order_relaxed);
        }
        state.busy.store(0, std::memory_order_release);
        state.done.signal();
    }
}

void RenderWorker::requestStop()
{
    m_state->stop.store(1, std::memory_order_release);
    m_state->start.signal();
}

void RenderWorker::startJob(int32_t kind, void* data)
{
    m_state->kind.store(kind, std::memory_order_release);
    m_state->data.store(data, std::memory_order_release);
    m_state->done.reset();
    m_state->start.signal();
}

void RenderWorker::waitDone()
{
    while (m_thread->isRunning() && m_state->busy.load(std::memory_order_acquire))
        m_state->done.wait(kWaitSliceMs);
    m_state->available.store(1, std::memory_order_release);
}

bool RenderWorker::isIdle() const
{
    return !m_state->busy.load(std::memory_order_acquire) && m_state->available.load(std::memory_order_acquire);
}

void RenderWorker::take()
{
    m_state->available.store(0, std::memory_order_release);
    m_state->busy.store(1, std::memory_order_release);
}

int32_t RenderWorker::jobsRun() const
{
    return m_state->jobsRun.load(std::memory_order_relaxed);
}

bool RenderWorker::threadRunning() const
{
    return m_thread->isRunning();
}

RenderWorkerPool::RenderWorkerPool(int32_t processors, Krgc::SpinLock* lock) : m_lock(lock)
{
    if (processors <= 1) {
        m_singleProcessor = 1;
        m_workers[1] = nullptr;
        return;
    }
    m_count = std::min(processors, kMaxWorkerSlots);
    for (int32_t slot = 1; slot < m_count; ++slot)
        m_workers[slot] = new RenderWorker;
}

RenderWorkerPool::~RenderWorkerPool()
{
    // Every worker is woken first, so that they stop together.
    for (RenderWorker* worker : m_workers) {
        if (worker)
            worker->requestStop();
    }
    for (RenderWorker*& worker : m_workers) {
        delete worker;
        worker = nullptr;
    }
}

int32_t RenderWorkerPool::acquireWorkers(int32_t wanted, RenderWorker** out, bool useAll)
{
    if (m_singleProcessor)
        return 0;
    Krgc::SpinLockHolder holder(*m_lock);
    const int32_t n = std::min(wanted, m_count);
    const int32_t lastSlot = useAll ? m_count - 1 : m_count - 2;
    int32_t found = 0;
    for (int32_t slot = 1; slot <= lastSlot && found < n; ++slot) {
        RenderWorker* worker = m_workers[slot];
        if (!worker || !worker->isIdle())
            continue;
        if (out) {
            worker->take();
            out[found] = worker;
        }
        ++found;
    }
    return found;
}
