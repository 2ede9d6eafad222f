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
        ++m_activeWriters;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK))
        fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);

    const auto* next = static_cast<const uint8_t*>(bytes);
    uint32_t left = length;
    bool ok = true;
    while (left != 0) {
        if (m_writeClosing.load(std::memory_order_acquire) || !keepGoing()) {
            ok = false;
            break;
        }
        const ssize_t put = ::write(descriptor, next, left);
        if (put > 0) {
            next += put;
            left -= static_cast<uint32_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{descriptor, POLLOUT, 0};
            poll(&room, 1, kWriteWaitMs);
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
