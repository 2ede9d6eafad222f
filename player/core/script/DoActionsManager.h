// The player's second way of running its queued actions, which this
// platform never uses: the player makes one at construction and asks it at
// fixed places whether it is running actions (never), tells it of every
// tick (it does nothing) and disposes of it when it goes. The manager's lock
// is made with it (a recursive mutex; fMutexValid records whether that
// worked) and only destroyed again; its thread object is made (labelled 0)
// and never started.
#pragma once

#include "player/foundation/platform/TSafeThread.h"
#include "vm/gc/PlatformCriticalSection.h"

#include <cstdint>
#include <memory>

class DoActionsManager {
public:
    DoActionsManager() = default;
    virtual ~DoActionsManager() = default;
    DoActionsManager(const DoActionsManager&) = delete;
    DoActionsManager& operator=(const DoActionsManager&) = delete;

    // Destroys the manager (the player's only way of letting it go).
    virtual void dispose() = 0;
    virtual void reserved() {}
    // Whether the manager is running actions now (what: 0 the common
    // question, 2 the host commands').
    virtual int32_t isRunningActions(int32_t what) = 0;
    // A tick of the player.
    virtual void notifyTick() = 0;
    virtual void reserved2() {}

    bool mutexValid() const { return m_lock.isValid(); }
    const TSafeThread& thread() const { return m_thread; }

private:
    // Destroyed after the lock (members go in reverse order).
    TSafeThread m_thread{TSafeThread::kThreadTypeUnnamed};
    PlatformCriticalSection m_lock;
};

class OsXDoActionsManager final : public DoActionsManager {
public:
    void dispose() override { delete this; }
    int32_t isRunningActions(int32_t) override { return 0; }
    void notifyTick() override {}
};

// Disposes of a manager the player holds.
struct DoActionsManagerDisposal {
    void operator()(DoActionsManager* manager) const
    {
        if (manager)
            manager->dispose();
    }
};
using DoActionsManagerHolder = std::unique_ptr<DoActionsManager, DoActionsManagerDisposal>;
