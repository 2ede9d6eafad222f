/*
 * Switches the "lo" interface up or down through ioctl calls on a throwaway datagram socket.
 */
#include "tests/support/net/LoopbackLink.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool setLoopbackLinkUp(bool up)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        // The flags read above are kept and IFF_UP alone changes, because SIOCSIFFLAGS writes the
        // whole set.
        request.ifr_flags = static_cast<short>(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
        done = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // close may overwrite errno, which the caller reads after a failure.
    const int saved = errno;
    close(fd);
    errno = saved;
    return done;
}
