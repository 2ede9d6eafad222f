// Reports changes of the host's network: the stand-in for the platform's
// reachability object scheduled on a run loop.
//
// The kernel's routing socket (rtnetlink) tells of links going up or down
// and of IPv4 and IPv6 addresses coming and going; each message it sends
// counts as one change, reported to the callback on the run loop it is
// scheduled on. The address the object was made for is kept but not
// consulted: a change anywhere may change how any address is reached, and
// the callers ignore what the change was.
#pragma once

#include "host/runloop/RunLoop.h"

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace host {

class Reachability {
public:
    using Callback = std::function<void(Reachability&)>;

    // For the address (0.0.0.0 stands for the internet as a whole); null
    // when the address is not an IPv4 or IPv6 socket address.
    static std::unique_ptr<Reachability> createWithAddress(const sockaddr* address, socklen_t length);

    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    bool setCallback(Callback callback);
    // Opens the routing socket and watches it on `loop` (which must be the
    // calling thread's). False when it cannot be opened or is already
    // scheduled.
    bool schedule(RunLoop& loop);
    // Stops watching and closes the socket. False when not scheduled.
    bool unschedule();
    bool isScheduled() const { return m_fd != -1; }

    // Changes reported so far.
    uint64_t changeCount() const { return m_changes; }
    const sockaddr_storage& address() const { return m_address; }

private:
    Reachability() = default;
    void onReadable();

    sockaddr_storage m_address{};
    Callback m_callback;
    RunLoop* m_loop = nullptr;
    RunLoop::SourceId m_source = 0;
    int m_fd = -1;
    uint64_t m_changes = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace host
