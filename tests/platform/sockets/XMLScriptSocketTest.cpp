// Releasing an XML socket from its script object: the script object's native
// data is cleared once, the release mark is set, and the socket is deleted
// by the message manager once its own work is done as well.
#include "platform/sockets/SocketScriptHandle.h"
#include "platform/sockets/XMLScriptSocket.h"
#include "player/foundation/platform/ASyncManager.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<void*> g_cleared;

class XMLScriptSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_cleared.clear();
        socketScriptHooks().clearNativeData = [](void* object) { g_cleared.push_back(object); };
    }
    void TearDown() override
    {
        socketScriptHooks() = SocketScriptHooks{};
        for (NetworkASync* client = manager.firstClient(); client; client = client->next())
            client->setClosed(true);
        manager.deleteFinishedClients(nullptr);
    }

    PageHeapScope heap;
    ASyncManager manager;
    FakeCorePlayerServices player{&manager};
};

TEST_F(XMLScriptSocketTest, AReleaseDetachesTheScriptObjectOnce)
{
    int scriptObject = 0;
    auto* socket = new XMLScriptSocket(&player, &scriptObject);
    EXPECT_EQ(socket->scriptObject(), &scriptObject);
    EXPECT_FALSE(socket->isClosed());
    socket->releaseFromScript();
    EXPECT_EQ(socket->scriptObject(), nullptr);
    EXPECT_EQ(g_cleared, (std::vector<void*>{&scriptObject}));
    EXPECT_TRUE(socket->isClosed()) << "the release mark";
    socket->releaseFromScript();
    EXPECT_EQ(g_cleared.size(), 1u) << "a second release only sets the mark again";
    EXPECT_TRUE(socket->isClosed());
}

TEST_F(XMLScriptSocketTest, BothMarksSetDeleteTheSocketAtTheNextPass)
{
    int scriptObject = 0;
    auto* busy = new XMLScriptSocket(&player, &scriptObject);
    auto* idle = new XMLScriptSocket(&player, nullptr);
    busy->setCanDelete(false);  // its own work is still going on
    XMLScriptSocket::closeAndRelease(busy);
    XMLScriptSocket::closeAndRelease(idle);
    XMLScriptSocket::closeAndRelease(nullptr);
    EXPECT_FALSE(busy->stream().isOpen());
    EXPECT_FALSE(busy->isDeletable());
    EXPECT_TRUE(idle->isDeletable());
    manager.deleteFinishedClients(&player);
    EXPECT_EQ(manager.firstClient(), busy) << "the idle socket went, the busy one stays";
    EXPECT_EQ(busy->next(), nullptr);
    busy->setCanDelete(true);
    manager.deleteFinishedClients(&player);
    EXPECT_EQ(manager.firstClient(), nullptr);
}

TEST_F(XMLScriptSocketTest, BytesWithoutAScriptObjectAreDropped)
{
    auto* socket = new XMLScriptSocket(&player, nullptr);
    const uint8_t bytes[] = {'<', 'a', '/', '>', 0};
    socket->onData(false, bytes, sizeof bytes);
    socket->onData(true, nullptr, 0);
    EXPECT_EQ(socket->droppedBytes(), static_cast<int>(sizeof bytes));
}

}  // namespace
