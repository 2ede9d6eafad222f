// The player's worker thread with a cooperative stop.
//
// The owner starts a function on a new system thread; the function polls
// isStopRequested (or is woken through an event) and returns when asked.
// stopAndWait requests the stop and polls the running flag every 20 ms up to
// a time-out. A finished thread object can be started again; a stop
// requested while idle makes the next start do nothing until a finished run
// clears the flags.
//
// The flags, the function and its argument live in a block shared by the
// object and by its system thread, each holding a reference. A thread that
// outlives its object (its function ignored the stop past the destructor's
// time-out) therefore only touches the shared block, never the destroyed
// object; the last of the two frees the block. System threads are detached
// when they are created, so a finished thread leaves nothing behind.
#pragma once

#include "player/foundation/platform/TMutex.h"

#include <pthread.h>

#include <atomic>

class TSafeThread {
public:
    using ThreadFunction = void (*)(void*);

    // Thread kinds the creators name (stored, never read).
    enum ThreadType : int {
        kThreadTypeUnnamed = 0,
        kThreadTypeSocketConnect = 0x70,
        kThreadTypeSamplerTimer = 0x76,
    };

    // How long the destructor waits for a running function.
    static constexpr int kDestroyTimeoutMs = 2000;
    // The step at which stopAndWait polls the running flag.
    static constexpr int kStopPollMs = 20;

    explicit TSafeThread(int threadType = kThreadTypeUnnamed);
    // Requests a stop and waits up to kDestroyTimeoutMs for the function.
    ~TSafeThread();
    TSafeThread(const TSafeThread&) = delete;
    TSafeThread& operator=(const TSafeThread&) = delete;

    // Runs func(arg) on a new system thread. Nothing happens when a stop was
    // requested before the start or when the system refuses the thread; the
    // result (and isRunning) tells whether a thread was created. Priority
    // class 2 asked for a time-critical policy of the calling thread on the
    // original platform; here every class keeps the default scheduling.
    bool start(ThreadFunction func, void* arg, int priorityClass);

    // Requests a stop and waits for the function to return: true when it
    // returned within the time-out (at once when it is not running).
    bool stopAndWait(int timeoutMs);

    bool isStopRequested() const;
    bool isRunning() const;

    int threadType() const { return fThreadType; }
    const char* tag() const { return m_tag; }

private:
    struct SharedState;

    static void* threadMain(void* state);
    static void release(SharedState* state);

    int fThreadType;
    SharedState* m_state;
    pthread_t fThread{};
    const char* m_tag = nullptr;
};
