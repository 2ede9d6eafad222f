/*
 * Turns the linked list of events into an array for poll, waits, and returns the 1-based position
 * of the first ready event after consuming its signal. A result of 0 means a time-out or a
 * failure, told apart by the failed flag. Wake-up events are non-blocking pipes in which each byte
 * is one signal; socket events lend the descriptor of their UDP socket.
 */
#include "player/foundation/platform/PlatformSelect.h"

#include "vm/core/ElapsedClock.h"
#include "player/foundation/platform/PlatformPrimitiveSocketUDP.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

int PlatformSelect::wait(int timeoutMs, bool* failed)
{
    if (failed)
        *failed = false;
    // One entry per event, in list order; events without a descriptor get
    // -1, which poll skips.
    std::vector<pollfd> waits;
    int index = 0;
    for (CoreSelectEventBase* event = m_events; event; event = event->m_next) {
        event->m_index = ++index;
        waits.push_back({event->descriptor(), POLLIN, 0});
    }

    const int timeout = std::max(timeoutMs, 0);
    const int start = getElapsedMilliseconds();
    int ready;
    for (;;) {
        // Worked out again after each interruption: a 500 ms wait interrupted after 180 ms goes on
        // for 320 ms. A negative time-out counts as 0 and only looks.
        const int remaining = timeout - elapsedMillisecondsBetween(start, getElapsedMilliseconds());
        ready = poll(waits.data(), waits.size(), std::max(remaining, 0));
        if (ready >= 0 || errno != EINTR)
            break;
    }
    if (ready < 0) {
        if (failed)
            *failed = true;
        return 0;
    }
    if (ready == 0)
        return 0;

    // A descriptor closed under the wait is a failure of the wait.
    for (const pollfd& entry : waits) {
        // Every entry is checked before any event is consumed, so a wait that fails here takes no
        // byte from a pipe.
        if (entry.revents & POLLNVAL) {
            if (failed)
                *failed = true;
            return 0;
        }
    }
    size_t position = 0;
    for (CoreSelectEventBase* event = m_events; event; event = event->m_next, ++position) {
        // The array was filled in list order, so position pairs each event with its entry; the
        // list must not change during the wait.
        if (!(waits[position].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        if (!event->consume()) {
            if (failed)
                *failed = true;
            return 0;
        }
        return event->m_index;
    }
    return 0;
}

PlatformSelectEvent::PlatformSelectEvent()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_readFd = ends[0];
        m_writeFd = ends[1];
    }
}

PlatformSelectEvent::~PlatformSelectEvent()
{
    if (m_readFd != -1)
        close(m_readFd);
    if (m_writeFd != -1)
        close(m_writeFd);
}

bool PlatformSelectEvent::consume()
{
    char byte;
    return m_readFd != -1 && read(m_readFd, &byte, 1) == 1;
}

bool PlatformSelectEvent::signal()
{
    const char byte = 0;
    // A full pipe makes the non-blocking write fail, so signal returns false and never stalls the
    // caller.
    return m_writeFd != -1 && write(m_writeFd, &byte, 1) == 1;
}

int PlatformSelectSocket::descriptor() const
{
    return m_socket ? m_socket->descriptor() : -1;
}
