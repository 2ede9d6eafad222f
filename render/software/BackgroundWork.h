// One blocking job the player hands to its background work manager: run on
// the manager's worker thread (given the services of that thread), then
// complete on the player's thread; cancel (player's thread) when the manager
// is stopped while the job is queued or running. The manager destroys a
// job with its completion message, after complete (or undelivered); a
// queued job that is cancelled is destroyed at once, a running one only
// after its run has returned.
#pragma once

#include "player/foundation/platform/WorkItemQueue.h"

class CoreFileManager;
class CorePlayer;

// What a running job may use on its worker thread.
class BackgroundServices {
public:
    virtual ~BackgroundServices() = default;
    // A file manager of the worker thread's own, made on first use.
    virtual CoreFileManager* getFileManager() = 0;
};

// Queued through its WorkItem link (none when not queued).
class BackgroundWork : public WorkItem {
public:

    // The work itself, on the worker thread.
    virtual void run(BackgroundServices& services) = 0;
    // On the player's thread after run has returned.
    virtual void complete(CorePlayer*) {}
    // On the player's thread when the manager stops; possibly while run of
    // the same job executes on the worker, so what it records must be safe
    // to touch from both threads.
    virtual void cancel() {}
};

// The manager's queue as the jobs' creators below the platform layer see it.
class BackgroundWorkQueue {
public:
    virtual void queueBackgroundWork(BackgroundWork* work) = 0;

protected:
    ~BackgroundWorkQueue() = default;
};
