// The device's network detector: the host's reachability watcher for the
// address 0.0.0.0 (the internet as a whole) on the current run loop (the
// main one). Every report, whatever it says, is a network change for the
// player; the report's details are not read.
#pragma once

#include "host/net/Reachability.h"
#include "platform/sockets/NetworkDetector.h"

#include <memory>

class PlatformNetworkDetector final : public NetworkDetector {
public:
    explicit PlatformNetworkDetector(NetworkDetectorPlayerServices* player) : NetworkDetector(player) {}
    // Stops watching.
    ~PlatformNetworkDetector() override;

    // No address is the device's own here, the loopback address neither:
    // callers treat 127.0.0.1 themselves.
    bool isLocalAddress(const PlatformSocketAddress&) override { return false; }
    // Makes the watcher and schedules it; false when its callback cannot be
    // set or it cannot be scheduled.
    bool start() override;
    // The further query this platform adds: false.
    bool furtherQuery() const { return false; }

    host::Reachability* reachability() const { return m_reachability.get(); }

    // Makes this class the player's detector from now on.
    static void install();

private:
    std::unique_ptr<host::Reachability> m_reachability;
    host::RunLoop* m_loop = nullptr;
};
