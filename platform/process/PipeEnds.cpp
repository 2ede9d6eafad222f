/*
 * Creates a pipe pair and shares its writing end between writers and a closer. A writer counts
 * itself in under the mutex, writes and waits with the mutex free, then counts itself out. The
 * descriptor is closed by closeWriteEnd when no writer is inside, otherwise by the last writer to
 * leave. Taking the number out by an exchange with -1 keeps a second close from hitting a
 * descriptor the system has reused.
 */
#include "platform/process/PipeEnds.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

std::shared_ptr<PipeEnds> PipeEnds::create()
{
    int descriptors[2];
    if (pipe2(descriptors, O_CLOEXEC) != 0)
        return nullptr;
    return std::shared_ptr<PipeEnds>(new PipeEnds(descriptors[0], descriptors[1]));
}

PipeEnds::~PipeEnds()
{
    closeReadEnd();
    const int write = m_write.exchange(-1);
    if (write >= 0)
        ::close(write);
}

void PipeEnds::closeReadEnd()
{
    const int read = m_read.exchange(-1);
    if (read >= 0)
        ::close(read);
}

void PipeEnds::closeWriteEnd()
{
    const std::lock_guard<std::mutex> lock(m_writers);
    // Set before the count is checked: later writers are turned away, and one already inside sees
    // it on its next round and closes the end as it leaves.
    m_writeClosing.store(true, std::memory_order_release);
    if (m_activeWriters != 0)
        return;
    const int write = m_write.exchange(-1);
    if (write >= 0)
        ::close(write);
}

bool PipeEnds::writeAll(const void* bytes, uint32_t length, const std::function<bool()>& keepGoing)
{
    int descriptor;
    {
        const std::lock_guard<std::mutex> lock(m_writers);
        descriptor = m_write.load();
        if (descriptor < 0 || m_writeClosing.load())
            return false;
        // From here until the count drops again the descriptor stays open, so the unlocked code
        // below can use its number.
        ++m_activeWriters;
    }
    // The end is made non-blocking once: the flag belongs to the end, which
    // no one else can change, so later writes spare the two fcntl calls.
    if (!m_writeNonBlocking.load(std::memory_order_acquire)) {
        const int flags = fcntl(descriptor, F_GETFL);
        if (flags >= 0 && !(flags & O_NONBLOCK))
            fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
        m_writeNonBlocking.store(true, std::memory_order_release);
    }

    const auto* next = static_cast<const uint8_t*>(bytes);
    uint32_t left = length;
    bool ok = true;
    const auto waitForRoom = [descriptor] {
        pollfd room{descriptor, POLLOUT, 0};
        poll(&room, 1, kWriteWaitMs);
    };
    // Zero bytes skip the loop and succeed; after a failure, bytes already written stay in the
    // pipe.
    while (left != 0) {
        if (m_writeClosing.load(std::memory_order_acquire) || !keepGoing()) {
            ok = false;
            break;
        }
        const ssize_t put = ::write(descriptor, next, left);
        if (put > 0) {
            next += put;
            left -= static_cast<uint32_t>(put);
            // A short write filled the pipe: the next write would only
            // answer EAGAIN, so wait for room first.
            if (left != 0)
                waitForRoom();
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitForRoom();
            continue;
        }
        ok = false;
        break;
    }

    const std::lock_guard<std::mutex> lock(m_writers);
    if (--m_activeWriters == 0 && m_writeClosing.load()) {
        const int write = m_write.exchange(-1);
        if (write >= 0)
            ::close(write);
    }
    return ok;
}
