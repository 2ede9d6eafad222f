#include "tests/support/net/FullBacklogListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A non-blocking connect to the port; answers whether it completed within
// the milliseconds. The descriptor is kept either way.
bool connectsWithin(int port, int milliseconds, int* descriptor)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    *descriptor = fd;
    if (fd == -1)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd wait{fd, POLLOUT, 0};
    if (poll(&wait, 1, milliseconds) <= 0)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0;
}

}  // namespace

FullBacklogListener::FullBacklogListener()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener == -1)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 0) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    // Fill the accept queue until a connect gets no answer. The last filler
    // is itself a hanging connect, which keeps the queue full.
    for (int attempt = 0; attempt < 16 && !m_full; ++attempt) {
        int fd;
        m_full = !connectsWithin(m_port, 200, &fd);
        if (fd != -1)
            m_fillers.push_back(fd);
    }
}

FullBacklogListener::~FullBacklogListener()
{
    for (int fd : m_fillers)
        close(fd);
    if (m_listener != -1)
        close(m_listener);
}
