/*
 * Makes the listening socket and the wake pipe that the loopback servers poll together. The pipe
 * turns a request from another thread into a readable descriptor, so a single poll waits for both.
 */
#include "tests/support/net/LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int listenOnLoopback(bool ipv6, int backlog, int* port)
{
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return -1;
    // Zeroed, so the port stays 0 and bind lets the system choose; getsockname then writes the
    // chosen port into the same structure.
    sockaddr_storage address{};
    socklen_t length;
    if (ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, backlog) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

WakePipe::WakePipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    m_read = ends[0];
    m_write = ends[1];
}

WakePipe::~WakePipe()
{
    if (m_read != -1)
        close(m_read);
    if (m_write != -1)
        close(m_write);
}

void WakePipe::send(char command)
{
    (void)!write(m_write, &command, 1);
}

char WakePipe::receive()
{
    // The pipe is blocking, so this waits when nothing was sent; call it after poll reports the
    // read end readable.
    char command = 0;
    return read(m_read, &command, 1) == 1 ? command : 0;
}
