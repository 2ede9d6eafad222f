// The pending-call list, the remoting-packet registry and the connection
// list: newest first, the newer of two equal ids wins, the remoting flag
// cleared by an empty packet list, and the responder counted while a record
// lives.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/FAPPacket.h"
#include "net/rtmp/ResponseObject.h"

namespace rtmpconnectiontest {
namespace {

class PendingCallsTest : public ConnectionFixture {};

// Destruction is reported through an outside counter, since the packet itself is gone by the time
// a test checks. The close count lives in the object, so it has to be read before the packet is
// destroyed.
class CountingPacket final : public FAPPacket {
public:
    explicit CountingPacket(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~CountingPacket() override
    {
        if (destroyed)
            ++*destroyed;
    }
    void close() override { ++closes; }
    bool deliver(const char*, ScriptAtom, bool, bool) override { return false; }
    int* destroyed;
    int closes = 0;
};

TEST_F(PendingCallsTest, NewerRecordOfAnIdWinsAndGoesFirst)
{
    ScriptObject* older = classic->keep(classic->newScriptObject(0));
    ScriptObject* newer = classic->keep(classic->newScriptObject(0));
    ResponseObject* head = nullptr;
    EXPECT_EQ(findPendingCallById(head, 2), nullptr);
    EXPECT_FALSE(removePendingCall(&head, 2));
    addPendingCall(&head, new ResponseObject(gc, older, 2));
    addPendingCall(&head, new ResponseObject(gc, nullptr, 3));
    // After this add the list reads 2 (newer), 3, 2 (older) from the head, so a lookup of id 2
    // meets the newer record first.
    addPendingCall(&head, new ResponseObject(gc, newer, 2));
    EXPECT_EQ(findPendingCallById(head, 2), newer);
    EXPECT_EQ(findPendingCallById(head, 4), nullptr);
    // Only the first match goes. What stays is 3, 2 (older), so id 2 now finds the older responder
    // and the head has id 3.
    EXPECT_TRUE(removePendingCall(&head, 2));
    EXPECT_EQ(findPendingCallById(head, 2), older);
    EXPECT_EQ(head->transactionId, 3);
    clearPendingCalls(&head);
    EXPECT_EQ(head, nullptr);
}

TEST_F(PendingCallsTest, RecordCountsItsResponder)
{
    ScriptObject* responder = classic->keep(classic->newScriptObject(0));
    // The count is compared with this starting value, so references the object already has don't
    // matter.
    const uint32_t before = responder->refCount();
    auto* record = new ResponseObject(gc, responder, 2);
    EXPECT_EQ(responder->refCount(), before + 1);
    delete record;
    EXPECT_EQ(responder->refCount(), before);
    // The non-object words 0 and 1 are not counted.
    delete new ResponseObject(gc, reinterpret_cast<Krgc::RCObject*>(1), 2);
}

TEST_F(PendingCallsTest, PacketRegistryAndTheRemotingFlag)
{
    auto* connection = new NetConnection(rtmp.get());
    connection->isRemoting = true;
    int destroyed = 0;
    auto* first = new CountingPacket(&destroyed);
    auto* second = new CountingPacket(&destroyed);
    // On the stack and never registered, because deleting a connection destroys the packets still
    // in its list.
    CountingPacket stranger;
    registerPacket(connection, first);
    registerPacket(connection, second);
    EXPECT_EQ(connection->remotingPackets, second);
    EXPECT_TRUE(isObjectStillRegistered(connection, first));
    unregisterPacket(connection, &stranger);
    EXPECT_TRUE(connection->isRemoting);
    // The second packet is still listed, so the flag stays set.
    unregisterPacket(connection, first);
    EXPECT_FALSE(isObjectStillRegistered(connection, first));
    EXPECT_TRUE(connection->isRemoting);
    // An unregistered packet is no longer the connection's to destroy. This delete makes the count
    // 1, and deleting the connection later brings it to 2 through the second packet.
    delete first;
    // Close closes every packet, teardown destroys them.
    ScriptObject* nc = newConnectionObject();
    connection->scriptObject = nc;
    nc->setNativeData(reinterpret_cast<uintptr_t>(connection));
    call(nc, NetConnection::kClose, {});
    EXPECT_EQ(second->closes, 1);
    delete connection;
    EXPECT_EQ(destroyed, 2);
    // An empty list clears the flag even for a stranger.
    auto* other = new NetConnection(rtmp.get());
    other->isRemoting = true;
    unregisterPacket(other, &stranger);
    EXPECT_FALSE(other->isRemoting);
    delete other;
}

TEST_F(PendingCallsTest, UnlinkConnectionFromThePlayersList)
{
    auto* a = new NetConnection(rtmp.get());
    auto* b = new NetConnection(rtmp.get());
    NetConnection::addToPlayer(a);
    NetConnection::addToPlayer(b);
    EXPECT_EQ(rtmp->connections, b);
    // The list is b, then a, so this unlinks the tail. The repeat finds nothing and leaves the
    // count at 1.
    EXPECT_TRUE(unlinkConnection(&rtmp->netConnectionList(), a));
    EXPECT_EQ(a->next, nullptr);
    EXPECT_FALSE(unlinkConnection(&rtmp->netConnectionList(), a));
    EXPECT_EQ(rtmp->connectionCount(), 1);
    delete a;
    // b is still linked here, and its deletion has to take it off the player's list, or the head
    // would dangle.
    delete b;
    EXPECT_EQ(rtmp->connections, nullptr);
}

}  // namespace
}  // namespace rtmpconnectiontest
