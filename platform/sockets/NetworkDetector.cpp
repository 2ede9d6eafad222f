/*
 * Passes a network change reported by the platform on to the player. create builds the detector
 * with the installed maker and starts it; networkChanged then works inside a player entry, telling
 * the application first and the live connections after it.
 */
#include "platform/sockets/NetworkDetector.h"

#include "platform/sockets/SocketEntry.h"

namespace {

NetworkDetectorMaker& maker()
{
    static NetworkDetectorMaker installed = nullptr;
    return installed;
}

}  // namespace

void NetworkDetector::networkChanged()
{
    NetworkDetectorPlayerServices* player = m_player;
    if (!player)
        return;
    enterPlayerFromSocket(&player->networkDetectorEntry(), [&] {
        player->notifyApplicationNetworkChange();
        // A connection's handling may close connections: the count is read
        // again each step.
        for (size_t i = 0; i < player->netConnectionCount(); ++i) {
            NetworkChangeListener* connection = player->netConnectionAt(i);
            if (connection && connection->hasLiveSession())
                connection->onNetworkChange();
        }
    });
}

void setNetworkDetectorMaker(NetworkDetectorMaker make)
{
    maker() = make;
}

NetworkDetector* NetworkDetector::create(NetworkDetectorPlayerServices* player)
{
    NetworkDetectorMaker make = maker();
    NetworkDetector* detector = make ? make(player) : nullptr;
    // The answer of start is not consulted: a detector that cannot report changes is returned too,
    // and destroyNetworkDetector deletes it.
    if (detector)
        detector->start();
    return detector;
}

void destroyNetworkDetector(NetworkDetector* detector)
{
    delete detector;
}
