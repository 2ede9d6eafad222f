#include "player/foundation/platform/TSafeThread.h"

#include "vm/core/ElapsedClock.h"
#include "player/foundation/platform/ThreadUtilities.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <algorithm>

struct TSafeThread::SharedState {
    // The object and each system thread started from it hold one.
    std::atomic<int> references{1};
    // Guards every field below.
    mutable TMutex fRunningMutex;
    bool fbQuit = false;
    bool fbRunning = false;
    ThreadFunction fFunc = nullptr;
    void* fpArg = nullptr;
};

TSafeThread::TSafeThread(int threadType)
    : fThreadType(threadType)
    , m_state(new SharedState)
{
}

TSafeThread::~TSafeThread()
{
    stopAndWait(kDestroyTimeoutMs);
    release(m_state);
}

void TSafeThread::release(SharedState* state)
{
    if (state->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete state;
}

bool TSafeThread::start(ThreadFunction func, void* arg, int /*priorityClass*/)
{
    TMutexLocker locker(m_state->fRunningMutex);
    m_state->fFunc = func;
    m_state->fpArg = arg;
    if (m_state->fbQuit) {
        m_state->fbRunning = false;
        return false;
    }

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        m_state->fbRunning = false;
        return false;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    m_state->references.fetch_add(1, std::memory_order_relaxed);
    const bool created = pthread_create(&fThread, &attributes, &TSafeThread::threadMain, m_state) == 0;
    pthread_attr_destroy(&attributes);
    if (!created) {
        m_state->references.fetch_sub(1, std::memory_order_relaxed);
        m_state->fbRunning = false;
        return false;
    }
    // The new thread clears the flag under this lock when its function
    // returns, so it cannot clear it before it is set here.
    m_state->fbRunning = true;
    return true;
}

void* TSafeThread::threadMain(void* argument)
{
    auto* state = static_cast<SharedState*>(argument);
    ThreadFunction func;
    void* arg;
    {
        TMutexLocker locker(state->fRunningMutex);
        func = state->fFunc;
        arg = state->fpArg;
    }
    // The entry every thread makes into the runtime: none while the heap
    // refuses it (no heap, or an out-of-memory abort under way); an abort
    // during the function unwinds to the frame and ends the function.
    if (!Krgc::GCHeap::mustNotEnter()) {
        Krgc::HeapEntryFrame frame;
        frame.run([&] { func(arg); });
    }
    {
        TMutexLocker locker(state->fRunningMutex);
        state->fbRunning = false;
        state->fbQuit = false;
    }
    release(state);
    return nullptr;
}

bool TSafeThread::stopAndWait(int timeoutMs)
{
    {
        TMutexLocker locker(m_state->fRunningMutex);
        m_state->fbQuit = true;
    }
    const int deadline = elapsedDeadlineAfter(getElapsedMilliseconds(), std::clamp(timeoutMs, 0, kLongestWaitMs));
    for (;;) {
        if (!isRunning())
            return true;
        sleepMilliseconds(kStopPollMs);
        if (elapsedDeadlineReached(getElapsedMilliseconds(), deadline))
            return false;
    }
}

bool TSafeThread::isStopRequested() const
{
    TMutexLocker locker(m_state->fRunningMutex);
    return m_state->fbQuit;
}

bool TSafeThread::isRunning() const
{
    TMutexLocker locker(m_state->fRunningMutex);
    return m_state->fbRunning;
}
