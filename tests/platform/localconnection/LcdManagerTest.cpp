// Managers of players that meet in one process (the test's thread plays
// each side in turn): attaching to the block, registering listeners,
// posting queued messages, delivering them on the receiver's poll, busy and
// refused posts, dead listeners, stale messages on the virtual clock, a
// manager that could not attach, and the segment's removal with the last
// manager.
#include "tests/platform/localconnection/LcdManagerSupport.h"
#include "tests/platform/localconnection/LcdTestSupport.h"

#include "platform/localconnection/LcdSemaphore.h"
#include "platform/localconnection/SharedMemory.h"
#include "player/security/SandboxType.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

namespace lcd_manager_test {

using lctest::FakeLcPlayer;
using lctest::Inbox;
using lctest::RecordingConnection;
using lctest::RecordingItem;

// Two players on one collector and one thread. Nothing moves between them until a test polls: the
// sender's poll posts a queued item, the receiver's poll delivers it.
class LcdManagerTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // Installed before the players, so each manager they create reads the virtual time from
        // its first lock on.
        clock = std::make_unique<lctest::VirtualClockScope>();
        a = std::make_unique<FakeLcPlayer>(gc);
        b = std::make_unique<FakeLcPlayer>(gc);
    }
    void TearDown() override
    {
        // The players go first because their destructors destroy managers that still use the
        // collector and the clock.
        a.reset();
        b.reset();
        clock.reset();
        CollectorTest::TearDown();
    }
    // The player argument is not used; it only shows at the call which side listens. The
    // connection takes effect when it is passed to that side's addConnection.
    RecordingConnection* listen(FakeLcPlayer&, const void* owner, const char* name, Inbox* inbox,
                                int32_t type = kSandboxRemote)
    {
        return new RecordingConnection(gc, owner, name, type, inbox);
    }
    // Only queues the message; the result arrives during a later poll. Padding makes messages to
    // one target tell apart by size: "_chat" takes 8 bytes (3 of header, 5 of name), so a padding
    // of 2 gives 10.
    void send(FakeLcPlayer& player, const std::string& target, std::vector<int>* results, size_t padding = 0)
    {
        std::vector<uint8_t> bytes = lctest::targetOnly(target);
        bytes.resize(bytes.size() + padding, 0x05);
        new RecordingItem(gc, player.manager(), std::move(bytes), results);
    }
    static size_t queued(LocalConnectionManager* manager)
    {
        size_t n = 0;
        for (MsgQueueItem* item = manager->firstQueued(); item; item = item->next())
            ++n;
        return n;
    }

    std::unique_ptr<lctest::VirtualClockScope> clock;
    std::unique_ptr<FakeLcPlayer> a;
    std::unique_ptr<FakeLcPlayer> b;
    // Only the addresses matter: each element serves as the identity of one listening object.
    int owners[4] = {};
};

TEST_F(LcdManagerTest, AListenerReceivesWhatAnotherPlayerSendsOnItsNextPoll)
{
    Inbox inbox;
    ASSERT_EQ(a->manager()->addConnection(listen(*a, &owners[0], "localhost:chat", &inbox)), 1);
    std::vector<int> results;
    // Spelled differently from the registered name on purpose: the lookup ignores case, while the
    // bytes delivered keep the sender's spelling.
    send(*b, "LocalHost:Chat", &results);
    b->manager()->pollMessages();
    // A result of 1 means the message was placed in the block, not that anyone has read it; the
    // inbox is still empty at this point.
    EXPECT_EQ(results, std::vector<int>{1});
    EXPECT_GE(b->lastActivity, 0);
    EXPECT_TRUE(inbox.messages.empty());
    a->manager()->pollMessages();
    ASSERT_EQ(inbox.messages.size(), 1u);
    EXPECT_EQ(inbox.messages[0], lctest::targetOnly("LocalHost:Chat"));
    EXPECT_GE(a->lastActivity, 0);
}

TEST_F(LcdManagerTest, AnObjectListensUnderOneNameAtATime)
{
    Inbox inbox;
    LocalConnectionManager* manager = a->manager();
    ASSERT_EQ(manager->addConnection(listen(*a, &owners[0], "_one", &inbox)), 1);
    // Refused because owners[0] already holds "_one". The two lookups below show that the refusal
    // neither registers the new name nor disturbs the old one.
    EXPECT_EQ(manager->addConnection(listen(*a, &owners[0], "_two", &inbox)), 0);
    EXPECT_EQ(manager->findVersionLocked("_two", kSandboxRemote), 0);
    EXPECT_EQ(manager->findVersionLocked("_one", kSandboxRemote), 3);
    // A name another player holds is refused, also after the collections.
    EXPECT_EQ(b->manager()->addConnection(listen(*b, &owners[1], "_one", &inbox)), 0);
    // Removal goes by owner, not by name. The second call finds nothing and answers 0, and the
    // freed name can then be taken by the other player.
    EXPECT_EQ(manager->removeConnection(&owners[0]), 1);
    EXPECT_EQ(manager->removeConnection(&owners[0]), 0);
    EXPECT_EQ(b->manager()->addConnection(listen(*b, &owners[1], "_one", &inbox)), 1);
}

TEST_F(LcdManagerTest, ASendToAnUnregisteredNameIsRefusedAndLeavesTheQueue)
{
    std::vector<int> results;
    send(*b, "_nobody", &results);
    LocalConnectionManager* manager = b->manager();
    // Queueing does not check the target. The refusal comes with the poll, which reports 0 and
    // drops the item instead of trying it again.
    EXPECT_EQ(queued(manager), 1u);
    manager->pollMessages();
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_EQ(queued(manager), 0u);
}

TEST_F(LcdManagerTest, QueuedItemsWaitForABusySlotAndLeaveInOrder)
{
    Inbox inbox;
    ASSERT_EQ(a->manager()->addConnection(listen(*a, &owners[0], "_chat", &inbox)), 1);
    std::vector<int> first;
    std::vector<int> second;
    send(*b, "_chat", &first);
    b->manager()->pollMessages();
    ASSERT_EQ(first, std::vector<int>{1});
    // Another player's message waits in the slot: this player's items stay.
    for (size_t pad = 1; pad <= 3; ++pad)
        send(*b, "_chat", &second, pad);
    // With the slot taken, a poll neither posts nor fails the items, so no result appears. The
    // virtual clock stands still, so the waiting message does not age out between the two polls.
    b->manager()->pollMessages();
    b->manager()->pollMessages();
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(queued(b->manager()), 3u);
    // Each round the receiver empties the slot and the sender then fills it with one item. After
    // the third round the last item still sits in the slot, which is why the receiver polls once
    // more below.
    for (int round = 0; round < 3; ++round) {
        a->manager()->pollMessages();
        b->manager()->pollMessages();
    }
    a->manager()->pollMessages();
    EXPECT_EQ(second, (std::vector<int>{1, 1, 1}));
    ASSERT_EQ(inbox.messages.size(), 4u);
    // Sizes 8, 9, 10 and 11 prove the order: the unpadded message first, then paddings 1 to 3.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(inbox.messages[i].size(), lctest::targetOnly("_chat").size() + i);
}

TEST_F(LcdManagerTest, DeadListenersAreDroppedByThePollAndTheirNamesFreed)
{
    Inbox inbox;
    RecordingConnection* connection = listen(*a, &owners[0], "_gone", &inbox);
    ASSERT_EQ(a->manager()->addConnection(connection), 1);
    // No removeConnection here: the poll has to notice the null owner by itself, unlink the
    // connection and release its name.
    connection->forgetOwner();
    a->manager()->pollMessages();
    EXPECT_EQ(a->manager()->firstConnection(), nullptr);
    EXPECT_EQ(a->manager()->findVersionLocked("_gone", kSandboxRemote), 0);
}

TEST_F(LcdManagerTest, AMessageNobodyTakesExpiresAfter300Milliseconds)
{
    Inbox inbox;
    ASSERT_EQ(a->manager()->addConnection(listen(*a, &owners[0], "_slow", &inbox)), 1);
    ASSERT_EQ(b->manager()->addConnection(listen(*b, &owners[1], "_other", &inbox)), 1);
    std::vector<int> results;
    send(*b, "_slow", &results);
    b->manager()->pollMessages();
    ASSERT_EQ(results, std::vector<int>{1});
    // The receiver does not poll; the sender's polls age the message.
    lctest::virtualNow() += 300;
    // The limit is exclusive: a message posted at time t survives a poll at t + 300 and is dropped
    // at t + 301.
    b->manager()->pollMessages();
    EXPECT_EQ(a->manager()->findVersionLocked("_slow", kSandboxRemote), 3);
    lctest::virtualNow() += 1;
    b->manager()->pollMessages();
    // Expiry also takes the name of the listener that failed to read, and it is the sender's poll
    // that does so. The listener's own poll afterwards finds nothing to deliver.
    EXPECT_EQ(a->manager()->findVersionLocked("_slow", kSandboxRemote), 0);
    a->manager()->pollMessages();
    EXPECT_TRUE(inbox.messages.empty());
}

TEST_F(LcdManagerTest, TheSecondManagerKeepsTheBlockAndTheLastOneRemovesIt)
{
    // Counts are compared with this starting value, so segments that exist before the test do not
    // matter.
    const size_t before = lcd::segmentCount();
    Inbox inbox;
    ASSERT_EQ(a->manager()->addConnection(listen(*a, &owners[0], "_kept", &inbox)), 1);
    EXPECT_EQ(lcd::segmentCount(), before + 1);
    // A manager of the other kind has a block of its own.
    EXPECT_EQ(a->manager(true)->findVersionLocked("_kept", kSandboxRemote), 0);
    EXPECT_EQ(lcd::segmentCount(), before + 2);
    // The slot is cleared by hand because ~FakeLcPlayer destroys whatever it still finds there.
    a->managers[1]->destroy();
    a->managers[1] = nullptr;
    // This call creates b's manager, which joins the existing block and therefore sees the name a
    // registered.
    EXPECT_EQ(b->manager()->findVersionLocked("_kept", kSandboxRemote), 3);
    // Destroying a's manager withdraws its listeners, but the block stays because b is still
    // attached.
    a.reset();
    EXPECT_EQ(b->manager()->findVersionLocked("_kept", kSandboxRemote), 0);
    b.reset();
    EXPECT_EQ(lcd::segmentCount(), before);
}

TEST_F(LcdManagerTest, TheLockIsRecursivePerThreadAndKind)
{
    LocalConnectionManager* manager = a->manager();
    // Set outright, since the virtual time is shared by the whole process and keeps what earlier
    // tests added.
    lctest::virtualNow() = 7000;
    EXPECT_EQ(manager->lock(), 1);
    lctest::virtualNow() = 7100;
    EXPECT_EQ(manager->lock(), 2);
    // The time is taken by the outermost lock only: the nested one at 7100 leaves 7000 in place.
    EXPECT_EQ(manager->lockTime(), 7000u);
    // Another manager of the kind on this thread only counts too.
    EXPECT_EQ(b->manager()->lock(), 3);
    // The depth belongs to the thread and the kind, not to a manager: a's two locks and b's one
    // make 3, while the per-user kind stays at 0.
    EXPECT_EQ(OsXLocalConnectionManager::lockCount(false), 3);
    EXPECT_EQ(OsXLocalConnectionManager::lockCount(true), 0);
    EXPECT_EQ(b->manager()->unlock(), 2);
    EXPECT_EQ(manager->unlock(), 1);
    EXPECT_EQ(manager->unlock(), 0);
    // An unlock without a lock stays at 0 instead of going negative, so the next lock counts from
    // 1 again and reads a fresh time.
    EXPECT_EQ(manager->unlock(), 0);
    lctest::virtualNow() = 7200;
    EXPECT_EQ(manager->lock(), 1);
    EXPECT_EQ(manager->lockTime(), 7200u);
    EXPECT_EQ(manager->unlock(), 0);
}

TEST_F(LcdManagerTest, ASemaphoreLeftAtZeroByAnotherProcessDoesNotBlock)
{
    // A process that crashed while it held the per-user lock leaves the
    // semaphore of the name at 0.
    char name[lcd::kSemaphoreNameSize];
    lcd::semaphoreName(true, static_cast<uint32_t>(getuid()), name);
    // A semaphore left over under this name would make the exclusive creation below fail.
    sem_unlink(name);
    sem_t* left = sem_open(name, O_CREAT | O_EXCL, 0600, 0u);
    ASSERT_NE(left, SEM_FAILED);
    // The cast reaches attached(), which the test needs from the platform's manager class.
    auto* manager = static_cast<OsXLocalConnectionManager*>(a->manager(true));
    EXPECT_TRUE(manager->attached());
    EXPECT_EQ(manager->lock(), 1);
    EXPECT_EQ(manager->unlock(), 0);
    // Starts at -1 so that a failed sem_getvalue cannot pass for the expected 0.
    int value = -1;
    sem_getvalue(left, &value);
    // The handle still refers to the semaphore made above. Its value of 0 after a lock and an
    // unlock shows that the manager did not post to it.
    EXPECT_EQ(value, 0);
    sem_close(left);
}

TEST_F(LcdManagerTest, AManagerThatCouldNotAttachAnswersWithoutEffect)
{
    // The name is replaced only while the manager is created, which is when it tries to attach;
    // managers created later get the usual name again.
    lcd::setSemaphoreNameForTesting(true, "no/such/semaphore");
    auto* manager = static_cast<OsXLocalConnectionManager*>(a->manager(true));
    lcd::setSemaphoreNameForTesting(true, nullptr);
    EXPECT_FALSE(manager->attached());
    Inbox inbox;
    // The answer is 1 even though nothing is registered, as the empty connection list shows.
    // Callers cannot take this result as proof that the name is in the block.
    EXPECT_EQ(manager->addConnection(listen(*a, &owners[0], "_none", &inbox)), 1);
    EXPECT_EQ(manager->firstConnection(), nullptr);
    // 0 means the lock is not held; a lock that was taken answers at least 1.
    EXPECT_EQ(manager->lock(), 0);
    EXPECT_EQ(manager->findVersionLocked("_none", kSandboxRemote), 0);
    std::vector<int> results;
    new RecordingItem(gc, manager, lctest::targetOnly("_none"), &results);
    manager->pollMessages();
    EXPECT_TRUE(results.empty());
    // The item is neither refused nor dropped: without a block the poll leaves the queue as it
    // was.
    EXPECT_EQ(queued(manager), 1u);
    // The failed manager stays in its slot, so asking again returns it and does not try to attach
    // a second time.
    EXPECT_EQ(a->manager(true), manager);
}

}  // namespace lcd_manager_test
