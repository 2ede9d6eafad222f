// The player's network detector: when the platform reports that the
// device's network changed, it enters the player, tells the application's
// event dispatcher and lets every NetConnection with a live session react.
// The platform's class (PlatformNetworkDetector, over the host's
// reachability watcher) derives from it and is installed as the maker.
#pragma once

#include <cstddef>

class CorePlayerServices;
class PlatformSocketAddress;

// A NetConnection as the detector sees it.
class NetworkChangeListener {
public:
    virtual bool hasLiveSession() = 0;
    // The connection's own network-change handling.
    virtual void onNetworkChange() = 0;

protected:
    ~NetworkChangeListener() = default;
};

// What the detector asks of the core player.
class NetworkDetectorPlayerServices {
public:
    // The player as the platform enters it.
    virtual CorePlayerServices& networkDetectorEntry() = 0;
    // Tells the application's event dispatcher that the network changed.
    virtual void notifyApplicationNetworkChange() = 0;
    // The player's NetConnections, in list order.
    virtual size_t netConnectionCount() = 0;
    virtual NetworkChangeListener* netConnectionAt(size_t index) = 0;

protected:
    ~NetworkDetectorPlayerServices() = default;
};

class NetworkDetector {
public:
    explicit NetworkDetector(NetworkDetectorPlayerServices* player)
        : m_player(player)
    {
    }
    // Clears the player.
    virtual ~NetworkDetector() { m_player = nullptr; }
    NetworkDetector(const NetworkDetector&) = delete;
    NetworkDetector& operator=(const NetworkDetector&) = delete;

    // The platform's detector for the player, started; null without a
    // platform maker.
    static NetworkDetector* create(NetworkDetectorPlayerServices* player);

    // Whether the address is one of the device's own.
    virtual bool isLocalAddress(const PlatformSocketAddress& address) = 0;
    // Starts watching; false when the platform cannot report changes.
    virtual bool start() = 0;
    // From the platform's watcher, on the main thread: enters the player,
    // tells the application and every connection with a live session.
    void networkChanged();

    NetworkDetectorPlayerServices* player() const { return m_player; }

private:
    NetworkDetectorPlayerServices* m_player;
};

// The platform's maker of its detector class (null: none installed).
using NetworkDetectorMaker = NetworkDetector* (*)(NetworkDetectorPlayerServices* player);
void setNetworkDetectorMaker(NetworkDetectorMaker maker);

// Deletes it (nothing for null).
void destroyNetworkDetector(NetworkDetector* detector);
