#include "api/media/InputMediaStream.h"

#include "api/media/MediaPromiseObjects.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

#include <sched.h>

namespace tolvane {

namespace {

std::atomic<InputMediaStream::WorkerGate> g_streamGate{nullptr};
std::atomic<void*> g_streamGateContext{nullptr};

// How long an open waits at a time for a worker that obeys a close.
constexpr int32_t kReopenWaitMs = 100;

CorePlayerServices* messagePlayerOf(InputMediaStreamObject* object)
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(object);
    return player ? player->backgroundMessagePlayer() : nullptr;
}

}  // namespace

std::atomic<int32_t> InputMediaStream::s_live{0};
std::atomic<int32_t> InputMediaStream::s_running{0};
std::atomic<int32_t> InputMediaStream::s_mostPerStream{0};

void InputMediaStream::setWorkerGate(WorkerGate gate, void* context)
{
    g_streamGateContext.store(context, std::memory_order_release);
    g_streamGate.store(gate, std::memory_order_release);
}

InputMediaStream::InputMediaStream(InputMediaStreamObject* scriptObject)
    : Krgc::GCRoot(Krgc::GC::GetGC(scriptObject)),
      NetworkASync(messagePlayerOf(scriptObject)),
      m_toplevel(scriptObject->toplevel()),
      m_scriptObject(Krgc::GC::GetGC(scriptObject)->weakRefFor(scriptObject)),
      m_thread(kThreadType)
{
    // The byte order and object encoding of a new stream.
    setEndian(kBigEndian);
    setObjectEncoding(InputMediaStreamObject::kEncodingAmf3);
    s_live.fetch_add(1, std::memory_order_acq_rel);
}

InputMediaStream::~InputMediaStream() noexcept
{
    // The message manager deletes a stream only once its worker has ended;
    // the thread record waits for a function still returning.
    m_thread.stopAndWait(TSafeThread::kDestroyTimeoutMs);
    m_platformStream.reset();
    m_keepAlive = nullptr;
    // A script object that outlives its stream (the manager deletes a closed
    // stream once idle) must not reach it again from its own destructor.
    if (InputMediaStreamObject* object = scriptObject())
        object->streamReleased(this);
    s_live.fetch_sub(1, std::memory_order_acq_rel);
}

void InputMediaStream::setPlatformStream(PlatformMediaStream* stream)
{
    MonitorScope<State> locked(m_monitor);
    m_platformStream.reset(stream);
    m_totalSize = stream ? stream->availableSize() : 0;
}

InputMediaStreamObject* InputMediaStream::scriptObject() const
{
    return m_scriptObject ? static_cast<InputMediaStreamObject*>(m_scriptObject->get()) : nullptr;
}

void InputMediaStream::postNotify()
{
    State& s = m_monitor.state;
    if (s.notifyPending)
        return;
    s.notifyPending = true;
    postMessage(new NotifyMessage);
}

void InputMediaStream::updateKeepAlive()
{
    const State& s = m_monitor.state;
    InputMediaStreamObject* object = scriptObject();
    // A close request counts only while a worker is there to obey it: one
    // made as the worker ended is never acknowledged.
    const bool closing = s.closeRequested && s.workerAlive;
    const bool keep = object && !isClosed() && (s.notifyPending || closing || s.workerActive);
    m_keepAlive = keep ? object : nullptr;
}

void InputMediaStream::open()
{
    if (!m_idle)
        return;
    MonitorScope<State> locked(m_monitor);
    State& s = m_monitor.state;
    // A worker that still steps (its close not yet obeyed) ends before a new
    // one starts: it is asked again should it have missed the request.
    while (s.workerAlive && !s.workerActive) {
        if (!s.closeRequested) {
            s.closeRequested = true;
            m_monitor.notifyAll();
        }
        m_monitor.wait(kReopenWaitMs);
    }
    // Its thread function has returned; the thread record clears its running
    // flag right after.
    while (!s.workerAlive && m_thread.isRunning())
        sched_yield();
    setCanDelete(false);
    updateKeepAlive();
    s.closeRequested = false;
    if (s.workerActive) {
        // The worker of an earlier open is still producing the bytes: it
        // goes on for this one.
        m_idle = false;
        return;
    }
    // A new run: what the ended worker reported and the main thread has not
    // heard yet belongs to a run content closed, and is dropped (its
    // "complete" would come before this run's own). An acknowledged close
    // still raises its "close".
    s.loadComplete = false;
    s.progressPending = false;
    s.bytesLoaded = 0;
    s.bytesRead = 0;
    s.workerActive = true;
    s.workerAlive = true;
    ++s.generation;
    updateKeepAlive();
    if (!m_thread.start(&InputMediaStream::threadEntry, this, kPriorityClass) || !m_thread.isRunning()) {
        s.workerAlive = false;
        s.loadFailed = true;
        postNotify();
        // No worker will end to mark the stream finished.
        setCanDelete(true);
    }
    m_idle = false;
}

void InputMediaStream::close()
{
    if (m_idle)
        return;
    MonitorScope<State> locked(m_monitor);
    m_monitor.state.closeRequested = true;
    m_monitor.notifyAll();
    updateKeepAlive();
    m_idle = true;
}

void InputMediaStream::cancelPendingWork()
{
    MonitorScope<State> locked(m_monitor);
    m_monitor.state.closeRequested = true;
    m_monitor.notifyAll();
}

uint32_t InputMediaStream::bytesAvailable()
{
    MonitorScope<State> locked(m_monitor);
    return m_monitor.state.bytesLoaded - m_monitor.state.bytesRead;
}

void InputMediaStream::readRaw(void* buffer, uint32_t count)
{
    {
        MonitorScope<State> locked(m_monitor);
        State& s = m_monitor.state;
        if (s.bytesLoaded - s.bytesRead >= count && m_platformStream &&
            m_platformStream->readBuffer(buffer, s.bytesRead, count)) {
            s.bytesRead += count;
            return;
        }
    }
    throwEOFError();
}

bool InputMediaStream::isBufferLoaded()
{
    MonitorScope<State> locked(m_monitor);
    return m_platformStream && m_platformStream->isBufferLoaded();
}

void InputMediaStream::onNotify()
{
    InputMediaStreamObject* object = scriptObject();
    if (!object) {
        {
            MonitorScope<State> locked(m_monitor);
            m_monitor.state.notifyPending = false;
        }
        close();
        return;
    }
    bool release = false;
    bool progressDue = false;
    bool completeDue = false;
    bool closeDue = false;
    uint32_t loaded = 0;
    uint32_t total = 0;
    {
        MonitorScope<State> locked(m_monitor);
        State& s = m_monitor.state;
        s.notifyPending = false;
        if (s.loadFailed) {
            s.loadFailed = false;
            s.loadComplete = false;
            s.progressPending = false;
            release = true;
        } else if (s.progressPending) {
            s.progressPending = false;
            progressDue = s.bytesLoaded != s.bytesRead || s.loadComplete;
            loaded = s.bytesLoaded;
        }
        const bool newestEnded = s.endedGeneration == s.generation;
        if (s.loadComplete) {
            s.loadComplete = false;
            completeDue = true;
            m_idle = m_idle || newestEnded;
        }
        if (s.closeAcknowledged) {
            s.closeAcknowledged = false;
            closeDue = true;
            m_idle = m_idle || newestEnded;
        }
        total = m_totalSize;
    }
    // The object stays on this frame for the dispatches.
    if (release) {
        m_keepAlive = nullptr;
        object->streamReleased(this);
    }
    {
        AvmCore* core = object->core();
        MethodFrameGuard context(core, object->getCreatorCodeContext());
        if (release)
            object->dispatchFileIOErrorEvent(core->internConstantCString("ioError"), false, false, kStreamError,
                                             nullptr);
        if (progressDue)
            object->dispatchProgressEvent(core->internConstantCString("progress"), false, false, loaded, total);
        if (completeDue)
            object->dispatchBasicEvent(core->internConstantCString("complete"), false, false);
        if (closeDue)
            object->dispatchBasicEvent(core->internConstantCString("close"), false, false);
    }
    {
        MonitorScope<State> locked(m_monitor);
        if (m_monitor.state.workerWaiting)
            m_monitor.notifyAll();
        if (!release)
            updateKeepAlive();
    }
    if (release) {
        close();
        setClosed(true);
        shutdown();
    }
}

// ---- The worker

void InputMediaStream::passGate(int stage)
{
    if (const WorkerGate gate = g_streamGate.load(std::memory_order_acquire))
        gate(g_streamGateContext.load(std::memory_order_acquire), this, stage);
}

void InputMediaStream::threadEntry(void* self)
{
    auto* stream = static_cast<InputMediaStream*>(self);
    const int32_t mine = stream->m_workers.fetch_add(1, std::memory_order_acq_rel) + 1;
    s_running.fetch_add(1, std::memory_order_acq_rel);
    for (int32_t most = s_mostPerStream.load(); mine > most && !s_mostPerStream.compare_exchange_weak(most, mine);) {
    }
    stream->loadWorker();
    s_running.fetch_sub(1, std::memory_order_acq_rel);
    stream->m_workers.fetch_sub(1, std::memory_order_acq_rel);
    {
        MonitorScope<State> locked(stream->m_monitor);
        State& s = stream->m_monitor.state;
        s.workerAlive = false;
        // A close that came as the worker ended keeps the object until the
        // main thread hears that no worker is left to obey it.
        if (s.closeRequested)
            stream->postNotify();
        stream->m_monitor.notifyAll();
    }
    // The last touch: once finished, the manager may delete the stream.
    stream->setCanDelete(true);
}

void InputMediaStream::loadWorker()
{
    passGate(kGateBeforeLoad);
    uint32_t generation = 0;
    {
        MonitorScope<State> locked(m_monitor);
        generation = m_monitor.state.generation;
        if (!m_platformStream) {
            m_monitor.state.loadFailed = true;
            postNotify();
            return;
        }
    }
    // The long step, outside the monitor: the bytes are produced (the
    // platform stream is the worker's alone until they exist).
    if (!m_platformStream->loadDataBuffer()) {
        MonitorScope<State> locked(m_monitor);
        m_monitor.state.loadFailed = true;
        postNotify();
        return;
    }
    {
        // The keep-alive is the main thread's: it is brought up to date when
        // the first step's notification is handled.
        MonitorScope<State> locked(m_monitor);
        m_totalSize = m_platformStream->availableSize();
        m_monitor.state.workerActive = false;
    }
    uint32_t polls = 0;
    for (;;) {
        passGate(kGateBeforeStep);
        MonitorScope<State> locked(m_monitor);
        State& s = m_monitor.state;
        if (s.closeRequested) {
            s.closeRequested = false;
            s.closeAcknowledged = true;
            s.endedGeneration = generation;
            postNotify();
            return;
        }
        if (s.bytesLoaded >= m_totalSize) {
            // Nothing to release (a source of 0 bytes): sleep until a close
            // instead of polling.
            s.workerWaiting = true;
            m_monitor.wait();
            s.workerWaiting = false;
            continue;
        }
        if (s.progressPending) {
            if (++polls > kPollsBeforeSleep) {
                s.workerWaiting = true;
                m_monitor.wait();
                s.workerWaiting = false;
            }
            continue;
        }
        s.progressPending = true;
        const bool last = m_totalSize - s.bytesLoaded <= kStepBytes;
        if (last) {
            s.bytesLoaded = m_totalSize;
            s.loadComplete = true;
            s.endedGeneration = generation;
        } else {
            s.bytesLoaded += kStepBytes;
        }
        postNotify();
        polls = 0;
        if (last)
            return;
    }
}

}  // namespace tolvane
