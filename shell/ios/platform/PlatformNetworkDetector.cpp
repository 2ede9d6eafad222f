/*
 * Turns reachability reports into networkChanged calls on the run loop where start was called. The
 * destructor takes the watcher off that loop, and install puts the class behind the detector
 * maker.
 */
#include "shell/ios/platform/PlatformNetworkDetector.h"

#include "host/net/Reachability.h"
#include "host/runloop/RunLoop.h"

#include <netinet/in.h>

PlatformNetworkDetector::~PlatformNetworkDetector()
{
    if (!m_reachability)
        return;
    // The callback holds a bare this, so the watcher leaves the loop before the detector's memory
    // goes.
    m_reachability->unschedule();
    m_reachability.reset();
}

bool PlatformNetworkDetector::start()
{
    // 1-2: all zeros, IPv4.
    sockaddr_in anywhere{};
    anywhere.sin_family = AF_INET;
    m_reachability = host::Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&anywhere),
                                                           sizeof anywhere);
    // A watcher that could not be made is kept as none: scheduling fails.
    if (!m_reachability)
        return false;
    // 3.
    if (!m_reachability->setCallback([this](host::Reachability&) { networkChanged(); }))
        return false;
    // 4.
    m_loop = &host::RunLoop::current();
    // Scheduled last, so a report finds its callback already set.
    return m_reachability->schedule(*m_loop);
}

void PlatformNetworkDetector::install()
{
    setNetworkDetectorMaker([](NetworkDetectorPlayerServices* player) -> NetworkDetector* {
        return new PlatformNetworkDetector(player);
    });
}
