// Helpers shared by the platform tests: polling for a condition with a limit,
// and socket addresses on the IPv4 loopback.
#pragma once

#include "player/foundation/platform/NetworkAddress.h"
#include "player/foundation/platform/PlatformSocketAddress.h"

#include <chrono>
#include <thread>

// Polls until the condition holds or the limit passes; answers whether it
// held.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// 127.0.0.1 at the port.
inline PlatformSocketAddress loopbackAddress(int port)
{
    NetworkAddress host;
    parseNetworkAddress("127.0.0.1", &host);
    PlatformSocketAddress address;
    toSocketAddress(host, port, address);
    return address;
}
