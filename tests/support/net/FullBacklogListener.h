// A TCP listener on 127.0.0.1 whose accept queue is full: nobody accepts, and
// connections made beforehand fill the queue, so that a further connect gets
// no answer and hangs until it is cancelled or the system gives up on it.
#pragma once

#include <vector>

class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    // False when the queue could not be shown to be full.
    bool isFull() const { return m_full; }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    bool m_full = false;
    std::vector<int> m_fillers;
};
