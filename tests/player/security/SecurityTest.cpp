/*
 * Shuts the listed sockets down in three passes: close and mark each one, wait until each can be
 * deleted, then delete the finished ones.
 */
#include "tests/player/security/SecurityTest.h"

#include <chrono>
#include <thread>

void SecurityTest::closeSockets()
{
    for (NetworkASync* client = messages.firstClient(); client; client = client->next()) {
        if (NetSocket* socket = client->asSocket())
            socket->close();
        client->setClosed(true);
    }
    // One deadline covers all clients, so a stuck one cannot hang the teardown.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (NetworkASync* client = messages.firstClient(); client; client = client->next()) {
        while (!client->canDelete() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    messages.deleteFinishedClients(nullptr);
}
