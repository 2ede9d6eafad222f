// One unit of work the player hands to its background work manager: run on
// the manager's worker thread, then complete on the main thread; abandon
// (main thread) when the manager shuts down while the item is queued or
// running. The manager deletes a queued item after abandoning it, and a
// running one only after its run has returned.
#pragma once

class BackgroundWork {
public:
    BackgroundWork() = default;
    // An item may also be a collector root, whose destructor passes an
    // out-of-memory abort on.
    virtual ~BackgroundWork() noexcept(false) = default;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // The work itself, on the worker thread.
    virtual void run() = 0;
    // On the main thread after run has returned.
    virtual void complete() {}
    // On the main thread when the manager shuts down.
    virtual void abandon() {}

    // The link of the manager's queue (none when not queued).
    BackgroundWork* nextWork = nullptr;
};

// The manager's queue as the items' creators see it.
class BackgroundWorkQueue {
public:
    virtual void queueBackgroundWork(BackgroundWork* item) = 0;

protected:
    ~BackgroundWorkQueue() = default;
};
