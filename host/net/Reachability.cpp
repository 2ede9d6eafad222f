/*
 * Reports network changes by listening to the kernel's routing netlink socket from a run loop.
 * schedule() opens the socket and adds it as a source, onReadable() drains it and calls the
 * callback once for each counted message, and unschedule() takes both away. An m_fd of -1 means
 * not scheduled, which the other methods rely on. The stored address is only validated and copied
 * here; it does not filter the messages.
 */
#include "host/net/Reachability.h"

#include <linux/netlink.h>
#include <netinet/in.h>
#include <linux/rtnetlink.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

std::unique_ptr<Reachability> Reachability::createWithAddress(const sockaddr* address, socklen_t length)
{
    // The upper bound keeps the memcpy below inside m_address; the checks after it ask for a full
    // structure of the stated family.
    if (!address || length > sizeof(sockaddr_storage))
        return nullptr;
    if (!(address->sa_family == AF_INET && length >= sizeof(sockaddr_in))
        && !(address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)))
        return nullptr;
    std::unique_ptr<Reachability> reachability(new Reachability());
    std::memcpy(&reachability->m_address, address, length);
    return reachability;
}

Reachability::~Reachability()
{
    unschedule();
    *m_alive = false;
}

bool Reachability::setCallback(Callback callback)
{
    m_callback = std::move(callback);
    return true;
}

bool Reachability::schedule(RunLoop& loop)
{
    if (m_fd != -1 || !loop.isCurrent())
        return false;
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd == -1)
        return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Subscribes to link changes and to IPv4 and IPv6 address changes; route changes are not among
    // the groups.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_loop = &loop;
    m_source = loop.addSource(fd, POLLIN, [this](int, short) { onReadable(); });
    return true;
}

bool Reachability::unschedule()
{
    if (m_fd == -1)
        return false;
    // The source goes before the descriptor is closed, so the loop never watches a number the
    // system may have given to another file.
    m_loop->removeSource(m_source);
    ::close(m_fd);
    m_fd = -1;
    m_source = 0;
    m_loop = nullptr;
    return true;
}

void Reachability::onReadable()
{
    // A shared copy of the flag outlives the object, so it can still be read after a callback has
    // destroyed it.
    const std::shared_ptr<bool> alive = m_alive;
    // Messages are counted first, then reported, so that a callback that
    // unschedules or destroys the object stops the reports cleanly.
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        if (m_fd == -1)
            return;
        // Reading goes on until the queue is empty; the resulting EAGAIN leaves through the errno
        // test below.
        const ssize_t got = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        uint64_t messages = 0;
        if (got < 0) {
            // The kernel dropped messages it could not queue: at least one
            // change was missed.
            if (errno != ENOBUFS)
                return;
            messages = 1;
        } else if (got == 0) {
            return;
        } else {
            // One datagram can carry several messages: two address messages and an NLMSG_DONE
            // count as 2.
            int left = static_cast<int>(got);
            for (const nlmsghdr* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, left);
                 message = NLMSG_NEXT(message, left)) {
                if (message->nlmsg_type != NLMSG_NOOP && message->nlmsg_type != NLMSG_DONE)
                    ++messages;
            }
        }
        for (uint64_t i = 0; i < messages; ++i) {
            ++m_changes;
            if (m_callback) {
                // Called through a copy, so that a callback may set another one without destroying
                // the function that is running.
                const Callback callback = m_callback;
                callback(*this);
                // The flag is tested first, because m_fd may be read only while the object exists.
                if (!*alive || m_fd == -1)
                    return;
            }
        }
    }
}

}  // namespace host
