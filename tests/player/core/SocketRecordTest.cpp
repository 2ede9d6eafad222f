// The core player's list of socket records: removing the record of a script
// object at the head, in the middle and at the end, and what the result
// tells of the record's weak reference.
#include "platform/sockets/SocketRecord.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCWeakRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SocketRecordTest : public tolvane::CollectorTest {
protected:
    void TearDown() override
    {
        socketScriptHooks() = SocketScriptHooks{};
        player.reset();
        CollectorTest::TearDown();
    }

    // A script object stand-in on the collector, with its weak reference.
    void* scriptObject()
    {
        void* object = gc->alloc(32, 0);
        objects.push_back(object);
        return object;
    }

    SocketRecord* record(void* object)
    {
        SocketScriptHandle handle;
        handle.object = object;
        handle.weakRef = gc->weakRefFor(object);
        return new SocketRecord(gc, handle);
    }

    // The objects of the records in list order.
    std::vector<void*> listed() const
    {
        std::vector<void*> out;
        for (SocketRecord* r = player->socketRecords(); r; r = r->next())
            out.push_back(r->handle().object);
        return out;
    }

    void SetUp() override
    {
        CollectorTest::SetUp();
        player.reset(CorePlayer::create(&globals, gc));
    }

    CoreGlobals globals;
    std::unique_ptr<CorePlayer> player;
    std::vector<void*> objects;
};

TEST_F(SocketRecordTest, RemovalAtTheHeadInTheMiddleAndAtTheEnd)
{
    void* a = scriptObject();
    void* b = scriptObject();
    void* c = scriptObject();
    void* d = scriptObject();
    for (void* object : {d, c, b, a})
        player->addSocketRecord(record(object));
    ASSERT_EQ(listed(), (std::vector<void*>{a, b, c, d}));

    EXPECT_TRUE(player->removeSocketRecord(a));
    EXPECT_EQ(listed(), (std::vector<void*>{b, c, d}));
    EXPECT_TRUE(player->removeSocketRecord(c));
    EXPECT_EQ(listed(), (std::vector<void*>{b, d}));
    EXPECT_TRUE(player->removeSocketRecord(d));
    EXPECT_EQ(listed(), (std::vector<void*>{b}));

    int stranger = 0;
    EXPECT_FALSE(player->removeSocketRecord(&stranger));
    EXPECT_EQ(listed(), (std::vector<void*>{b}));
    EXPECT_TRUE(player->removeSocketRecord(b));
    EXPECT_FALSE(player->removeSocketRecord(b)) << "an empty list";
}

TEST_F(SocketRecordTest, OnlyTheFirstOfTwoRecordsGoes)
{
    void* a = scriptObject();
    void* b = scriptObject();
    player->addSocketRecord(record(b));
    player->addSocketRecord(record(a));
    player->addSocketRecord(record(b));
    player->addSocketRecord(record(a));
    EXPECT_TRUE(player->removeSocketRecord(b));
    EXPECT_EQ(listed(), (std::vector<void*>{a, a, b}));
}

TEST_F(SocketRecordTest, ARecordWhoseObjectIsGoneIsRemovedWithFalse)
{
    // The resolve hook answers from the plain object pointer, as a strong
    // handle would, while the weak reference has lost the object.
    socketScriptHooks().resolve = [](const SocketScriptHandle& handle) { return handle.object.value(); };
    void* head = scriptObject();
    void* gone = scriptObject();
    player->addSocketRecord(record(gone));
    player->addSocketRecord(record(head));
    objects.clear();
    collectIgnoringStack();
    const SocketScriptHandle& handle = player->socketRecords()->next()->handle();
    ASSERT_EQ(handle.weakRef->get(), nullptr) << "nothing but the weak reference kept the object";
    EXPECT_FALSE(player->removeSocketRecord(handle.object.value()));
    EXPECT_EQ(player->socketRecords()->next(), nullptr) << "the record went all the same";
}

}  // namespace
