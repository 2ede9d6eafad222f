// A gate that thread tests release their threads with: it opens once, and
// every waiter passes after that (a waiter gives up after ten minutes, so
// that a fault ends the test instead of hanging it; the wait only guards
// against a hang, and work under the sanitizers on a loaded machine can
// take minutes).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

class ThreadGate {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // False when the gate stayed shut for ten minutes.
    bool waitOpen()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(600), [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

}  // namespace testsupport
