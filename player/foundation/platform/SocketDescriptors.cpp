/*
 * Helpers around the system's socket calls: making a descriptor, looking up a host, reading the
 * two ends of a connection and switching blocking mode. A successful lookup yields a list that the
 * caller gives back through releaseHostAddresses. The descriptors stay the caller's to close.
 */
#include "player/foundation/platform/SocketDescriptors.h"

#include "player/foundation/text/ZinthString.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int createSocketDescriptor(int family, int type, int protocol)
{
    // Family 0 means IPv4 here, and close-on-exec keeps the descriptor from leaking into programs
    // the process starts.
    return socket(family == 0 ? AF_INET : family, type | SOCK_CLOEXEC, protocol);
}

int resolveHostAddresses(const char* host, int port, int flags, addrinfo** result, bool stream)
{
    if (!result)
        return EAI_FAIL;
    *result = nullptr;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    std::string name = host ? host : "";
    // IPv6 literals may come in brackets: "[::1]" is looked up as "::1", while "[::1" fails before
    // any lookup, with the result still null.
    if (!name.empty() && name.front() == '[') {
        if (name.size() < 2 || name.back() != ']')
            return EAI_FAIL;
        name = name.substr(1, name.size() - 2);
    }
    addrinfo hints{};
    hints.ai_flags = flags;
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type and protocol avoids getting the same address once per type.
    hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_protocol = stream ? IPPROTO_TCP : IPPROTO_UDP;
    return getaddrinfo(name.c_str(), service, &hints, result);
}

void releaseHostAddresses(addrinfo* result)
{
    if (result)
        freeaddrinfo(result);
}

namespace {

using NameQuery = int (*)(int, sockaddr*, socklen_t*);

void hostAndPort(NameQuery query, int descriptor, ZinthString& host, int& port)
{
    // Reset first, so each failure below leaves an empty host and port 0.
    host = "";
    port = 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (descriptor < 0 || query(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    char text[NI_MAXHOST];
    char service[NI_MAXSERV];
    // The numeric flags give the address as text without a reverse name lookup, which could block.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, text, sizeof text, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV)
        != 0)
        return;
    host = text;
    port = std::atoi(service);
}

}  // namespace

void getRemoteHostAndPort(int descriptor, ZinthString& host, int& port)
{
    hostAndPort(&getpeername, descriptor, host, port);
}

void getLocalHostAndPort(int descriptor, ZinthString& host, int& port)
{
    hostAndPort(&getsockname, descriptor, host, port);
}

bool setDescriptorNonBlocking(int descriptor, bool nonBlocking)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return false;
    // Only this one bit changes; the other status flags are written back as read, and nothing is
    // written when the mode already fits.
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return wanted == flags || fcntl(descriptor, F_SETFL, wanted) == 0;
}
