// Cross-thread messages: posting from worker threads, the budgeted pump on
// the main thread, finished receivers, and a player's shut-down.
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/NetSocket.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapEntryFrame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What happened, in order, across receivers and messages.
class EventLog {
public:
    void add(std::string entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so a caller can loop over it while deliveries or other
    // threads keep adding entries.
    std::vector<std::string> entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// One global log, because messages and receivers write to it from their destructors, which run
// when the manager decides and may fall after a test body has ended.
EventLog g_log;

// A base before NetworkASync, so that delivery must adjust the receiver's
// address to reach the owner.
struct Padding {
    virtual ~Padding() = default;
    // Known non-zero values at the front of the object. A message delivered with a receiver
    // address that was not adjusted would read something else from words[0] in handleMessage.
    long words[3] = {1, 2, 3};
};

// Declared ahead because Note names Receiver as a template argument, while Receiver::handleMessage
// needs the complete Note.
class Receiver;

struct Note : NetworkASyncMessage<Note, Receiver> {
    explicit Note(std::string text, std::function<void()> onDeliver = {})
        : text(std::move(text))
        , onDeliver(std::move(onDeliver))
    {
    }
    // Logging from the destructor shows when a message is freed, so tests can tell a delivery
    // followed by a delete from a message dropped undelivered.
    ~Note() override { g_log.add("delete " + text); }
    std::string text;
    // Runs in the middle of the delivery, on the pumping thread. Tests use it to advance a clock,
    // pump again, throw, or look at the current collector.
    std::function<void()> onDeliver;
};

class Receiver : public Padding, public NetworkASync {
public:
    Receiver(CorePlayerServices* player, std::string name)
        : NetworkASync(player)
        , name(std::move(name))
    {
    }
    ~Receiver() override { g_log.add("destroy " + name); }

    // The result is a token, not a usable URLStream. The cast leaves the address of the Receiver
    // as it is, so StreamHooks::of must cast back to exactly Receiver*.
    URLStream* asURLStream() override { return stream ? reinterpret_cast<URLStream*>(this) : nullptr; }
    NetSocket* asSocket() override { return nullptr; }
    void shutdown() override { g_log.add("shutdown " + name); }
    void cancelPendingWork() override { g_log.add("cancel " + name); }
    // Stamps each report with real steady time, so a test can check the real pause between reports
    // even when the player's own clock is sped up.
    void shutdownProgress(int remainingMs, int limitMs) override
    {
        progress.push_back({remainingMs, limitMs, Clock::now()});
    }

    // The log entry comes before the callback, so whatever the callback logs stands between
    // "deliver" and "delete" of the same message. An empty callback is skipped, since calling an
    // empty std::function throws.
    void handleMessage(Note* note)
    {
        EXPECT_EQ(words[0], 1) << "the owner's own bases are intact";
        g_log.add("deliver " + note->text + " to " + name);
        if (note->onDeliver)
            note->onDeliver();
    }

    struct Progress {
        int remaining;
        int limit;
        Clock::time_point at;
    };
    std::string name;
    bool stream = false;
    std::vector<Progress> progress;
};

class MessageQueueTest : public ::testing::Test {
protected:
    // Drops what the previous test's TearDown logged while destroying its receivers.
    void SetUp() override { g_log.clear(); }
    // Frees what a test leaves behind. Deletion takes closed receivers whose work has ended, so
    // all are closed first, then those still marked busy are released, and the null player widens
    // the sweep to receivers of every player.
    void TearDown() override
    {
        manager.closeAllClients();
        for (NetworkASync* client = manager.firstClient(); client; client = client->next())
            client->setCanDelete(true);
        manager.deleteFinishedClients(nullptr);
    }

    // The caller gets a plain pointer and must not delete it: the receiver is listed with its
    // player's manager, which destroys it in deleteFinishedClients or shutdownPlayer.
    Receiver* receiver(const std::string& name, FakeCorePlayerServices* owner = nullptr)
    {
        return new Receiver(owner ? owner : &player, name);
    }

    // Declaration order matters: the heap is built first and destroyed last, and the manager must
    // exist before the player that is given its address.
    PageHeapScope heap;
    ASyncManager manager;
    FakeCorePlayerServices player{&manager};
};

using Log = std::vector<std::string>;

TEST_F(MessageQueueTest, PostsFromThreeThreadsArriveInQueueOrderAndEachIsDeletedAfterItsDelivery)
{
    Receiver* r = receiver("r");
    // Passes the right to post from thread to thread. Each waits until turn equals its own number
    // and raises it after posting, so the order 0, 1, 2 is fixed although three threads post.
    std::atomic<int> turn{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        // The loop variable is captured by value because it changes while the threads run. The
        // captured references stay valid because the threads are joined before the test goes on.
        threads.emplace_back([&, i] {
            while (turn.load() != i)
                std::this_thread::yield();
            r->postMessage(new Note(std::to_string(i)));
            turn.store(i + 1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(player.notifyCount(), 1) << "only the post into the empty queue asks for a pump";
    manager.pump(1000);
    EXPECT_EQ(g_log.entries(),
              (Log{"deliver 0 to r", "delete 0", "deliver 1 to r", "delete 1", "deliver 2 to r", "delete 2"}));
    EXPECT_FALSE(manager.hasQueuedMessages());
}

TEST_F(MessageQueueTest, MessagesOfClosedReceiversAreDroppedUndelivered)
{
    Receiver* r = receiver("r");
    // Posted while the receiver is open, so it waits in the queue, and the later pump deletes it
    // without a delivery. "late" is posted after closing and does not reach the queue.
    r->postMessage(new Note("queued"));
    r->setClosed(true);
    r->postMessage(new Note("late"));
    EXPECT_EQ(g_log.entries(), (Log{"delete late"})) << "a post to a closed receiver is deleted at once";
    manager.pump(1000);
    EXPECT_EQ(g_log.entries(), (Log{"delete late", "delete queued"}));
    EXPECT_EQ(manager.findClient(r->clientId()), nullptr);
    EXPECT_EQ(manager.findClosedClient(r->clientId()), r);
}

TEST_F(MessageQueueTest, TheBudgetBoundsAPumpYetTheFirstMessageAlwaysGoes)
{
    // Each delivery takes 1 ms of the manual clock.
    struct Case {
        int budget;
        int delivered;
    };
    // A message is taken while the elapsed time is not above the budget. With budget 1, the first
    // goes at 0 ms and the second at 1 ms, then 2 ms is over, so two are delivered. Budget -1 is
    // already exceeded at 0 ms, and budget 5 runs out of messages after four.
    const Case cases[] = {{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {5, 4}};
    for (const Case& c : cases) {
        ScopedManualClock clock(1000000000);
        Receiver* r = receiver("r");
        for (int i = 0; i < 4; ++i)
            r->postMessage(new Note(std::to_string(i), [&] { clock.advanceMilliseconds(1); }));
        // The first post into the empty queue has already asked for a pump. Resetting here leaves
        // just the request made by the pump under test.
        player.resetNotifyCount();
        g_log.clear();
        manager.pump(c.budget);
        int delivered = 0;
        // Counts entries that begin with "deliver"; the "delete" entries of the same messages do
        // not match. The comparison adds 0 or 1.
        for (const std::string& entry : g_log.entries())
            delivered += entry.rfind("deliver", 0) == 0;
        EXPECT_EQ(delivered, c.delivered) << "budget " << c.budget;
        // Stopping with messages left asks for another pump.
        EXPECT_EQ(player.notifyCount(), c.delivered < 4 ? 1 : 0) << "budget " << c.budget;
        EXPECT_EQ(manager.hasQueuedMessages(), c.delivered < 4);
        // Closing the receiver makes this pump drop the leftovers undelivered. The next case
        // starts with an empty queue, and no callback runs after the clock it refers to is gone.
        r->setClosed(true);
        manager.pump(1000);
    }
}

TEST_F(MessageQueueTest, WithAStillClockABudgetOfZeroTakesEveryMessage)
{
    // Time stands still, so the elapsed time stays 0 and does not pass a budget of 0. In the test
    // above, the same budget stops after one message because each delivery costs 1 ms.
    ScopedManualClock clock(5000000000);
    Receiver* r = receiver("r");
    for (int i = 0; i < 5; ++i)
        r->postMessage(new Note(std::to_string(i)));
    manager.pump(0);
    EXPECT_FALSE(manager.hasQueuedMessages());
}

TEST_F(MessageQueueTest, APumpStartedInsideADeliveryReturnsAtOnce)
{
    Receiver* r = receiver("r");
    // Both ways of pumping are tried from within a delivery. If either took messages, "next" would
    // be logged before "inner pumps returned" and before "outer" is deleted.
    r->postMessage(new Note("outer", [&] {
        manager.pump(1000);
        manager.processMessagesFromCore(1000);
        g_log.add("inner pumps returned");
    }));
    r->postMessage(new Note("next"));
    manager.pump(1000);
    EXPECT_EQ(g_log.entries(),
              (Log{"deliver outer to r", "inner pumps returned", "delete outer", "deliver next to r", "delete next"}));
    EXPECT_FALSE(manager.isProcessingQueue());
}

TEST_F(MessageQueueTest, ATickStopsPumpsButNotTheCoresOwnPump)
{
    Receiver* r = receiver("r");
    r->postMessage(new Note("m"));
    // While the count is raised, pump leaves the queue alone but processMessagesFromCore still
    // delivers. Each increment needs its matching decrement, or later pumps would stay blocked.
    manager.incrementBusyCount();
    manager.pump(1000);
    EXPECT_TRUE(manager.hasQueuedMessages());
    manager.processMessagesFromCore(1000);
    EXPECT_FALSE(manager.hasQueuedMessages());
    manager.decrementBusyCount();
    EXPECT_EQ(g_log.entries(), (Log{"deliver m to r", "delete m"}));
}

TEST_F(MessageQueueTest, AnAbortInsideADeliveryLeavesTheManagerAbleToPump)
{
    Receiver* r = receiver("r");
    // The pump catches this unwind itself, deletes the message being delivered and ends, so
    // "after" has to wait for another pump.
    r->postMessage(new Note("aborting", [] { throw Krgc::OutOfMemoryUnwind{}; }));
    r->postMessage(new Note("after"));
    manager.pump(1000);
    EXPECT_EQ(g_log.entries(), (Log{"deliver aborting to r", "delete aborting"}));
    // If the flag stayed set after the abort, the next pump would return at once, as a nested one
    // does.
    EXPECT_FALSE(manager.isProcessingQueue());
    manager.pump(1000);
    EXPECT_EQ(g_log.entries().back(), "delete after");
}

TEST_F(MessageQueueTest, APlayerToDestroyAfterAnAbortIsDestroyedInsteadOfDelivering)
{
    Receiver* r = receiver("r");
    r->postMessage(new Note("first"));
    r->postMessage(new Note("second"));
    // With this set, the pump deletes the message it has taken without delivering it, asks once
    // for the player's destruction and stops. "second" is still queued when the flag is lowered.
    player.mustDestroy = true;
    manager.pump(1000);
    EXPECT_EQ(player.destroyAfterAbortCalls, 1);
    EXPECT_EQ(g_log.entries(), (Log{"delete first"}));
    player.mustDestroy = false;
    manager.pump(1000);
    EXPECT_EQ(g_log.entries().back(), "delete second");
}

TEST_F(MessageQueueTest, ADeliveryRunsInsideTheReceiverPlayersCollector)
{
    Krgc::GC gc(heap.heap(), Krgc::GC::kModeNonIncremental);
    player.collector = &gc;
    Krgc::GC* seen = nullptr;
    Receiver* r = receiver("r");
    // Captures the collector that is current during the delivery. It must be the receiver's
    // player's, and none may remain current once the pump has returned.
    r->postMessage(new Note("m", [&] { seen = Krgc::GC::current(); }));
    manager.pump(1000);
    EXPECT_EQ(seen, &gc);
    EXPECT_EQ(Krgc::GC::current(), nullptr);
    // The player belongs to the fixture and outlives the local collector, so the pointer is
    // cleared before TearDown uses the player's receivers.
    player.collector = nullptr;
}

TEST_F(MessageQueueTest, IdsCountFromOneAndClosedReceiversAreNotFound)
{
    Receiver* a = receiver("a");
    Receiver* b = receiver("b");
    EXPECT_EQ(a->clientId(), 1);
    EXPECT_EQ(b->clientId(), 2);
    EXPECT_EQ(manager.firstClient(), b) << "newest first";
    EXPECT_EQ(manager.findClient(1), a);
    // Closing moves an id from one lookup to the other: 1 is now found by findClosedClient alone,
    // 2 is still open, and 3 has not been given out.
    a->setClosed(true);
    EXPECT_EQ(manager.findClient(1), nullptr);
    EXPECT_EQ(manager.findClosedClient(1), a);
    EXPECT_EQ(manager.findClosedClient(2), nullptr);
    EXPECT_EQ(manager.findClient(3), nullptr);
}

TEST_F(MessageQueueTest, OnlyClosedReceiversWithoutWorkOfThePlayerOrOfNoneAreDeleted)
{
    FakeCorePlayerServices other(&manager);
    Receiver* open = receiver("open");
    Receiver* busy = receiver("busy");
    Receiver* done = receiver("done");
    Receiver* foreign = receiver("foreign", &other);
    // Each receiver lacks a different condition: "open" is not closed, "busy" still has work, and
    // "foreign" belongs to another player. A null player lifts just the last condition, so "busy"
    // survives both sweeps and is left to TearDown.
    busy->setClosed(true);
    busy->setCanDelete(false);
    done->setClosed(true);
    foreign->setClosed(true);
    manager.deleteFinishedClients(&player);
    EXPECT_EQ(g_log.entries(), (Log{"destroy done"}));
    EXPECT_EQ(manager.findClient(open->clientId()), open);
    manager.deleteFinishedClients(nullptr);
    EXPECT_EQ(g_log.entries(), (Log{"destroy done", "destroy foreign"}));
    (void)busy;
}

TEST_F(MessageQueueTest, ShutDownWithoutBusyReceiversClosesAndDeletesAtOnce)
{
    FakeCorePlayerServices other(&manager);
    receiver("a");
    Receiver* keep = receiver("keep", &other);
    {
        // The wait is the only reader of the clock: no reading, no wait.
        ScopedSteppingClock clock(0, 1000000);
        manager.shutdownPlayer(&player);
        EXPECT_EQ(clock.readings(), 0u);
    }
    // No "cancel a" appears: a receiver that can be deleted at once is not asked to cancel pending
    // work, unlike the busy one further down.
    EXPECT_EQ(g_log.entries(), (Log{"shutdown a", "destroy a"}));
    EXPECT_FALSE(keep->isClosed());
}

TEST_F(MessageQueueTest, ShutDownKeepsOtherPlayersMessagesInOrder)
{
    FakeCorePlayerServices other(&manager);
    Receiver* a = receiver("a");
    Receiver* b = receiver("b", &other);
    // The two players' messages are interleaved, so shutting one down must take a1 and a2 out from
    // between the others and leave b1 before b2.
    a->postMessage(new Note("a1"));
    b->postMessage(new Note("b1"));
    a->postMessage(new Note("a2"));
    b->postMessage(new Note("b2"));
    manager.shutdownPlayer(&player);
    // The receiver's queued messages go before the receiver itself, so none is left pointing at a
    // destroyed object.
    EXPECT_EQ(g_log.entries(), (Log{"delete a1", "delete a2", "shutdown a", "destroy a"}));
    g_log.clear();
    manager.pump(1000);
    EXPECT_EQ(g_log.entries(), (Log{"deliver b1 to b", "delete b1", "deliver b2 to b", "delete b2"}));
}

TEST_F(MessageQueueTest, ShutDownWaitsForABusyReceiverReportingItsProgress)
{
    Receiver* busy = receiver("busy");
    // Nothing releases the receiver during the call, so shutdownPlayer has to use up its whole
    // wait.
    busy->setCanDelete(false);
    // A minute of the player's clock passes in 0.6 s of real time.
    const auto start = Clock::now();
    {
        ScopedFastClock fast(100);
        manager.shutdownPlayer(&player);
    }
    const auto took = Clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10) * testsupport::kSanitizerSlowdown);
    // 60000 ms at 2000 ms of the fast clock per 20 ms step: about 30 passes
    // (fewer when the machine is slow to wake the sleeper).
    ASSERT_GE(busy->progress.size(), 3u);
    // 60000 / 2000 gives 30 steps, and one more report fits in before the first step.
    EXPECT_LE(busy->progress.size(), 31u);
    for (size_t i = 0; i < busy->progress.size(); ++i) {
        EXPECT_EQ(busy->progress[i].limit, ASyncManager::kShutdownWaitMs);
        // Reports stop once the time is used up, so a remaining time of 0 is not reported. The
        // first report may still show the full limit.
        EXPECT_GT(busy->progress[i].remaining, 0);
        EXPECT_LE(busy->progress[i].remaining, ASyncManager::kShutdownWaitMs);
        // The first report has no predecessor, and i - 1 would wrap around in an unsigned index.
        if (i == 0)
            continue;
        EXPECT_LT(busy->progress[i].remaining, busy->progress[i - 1].remaining);
        // One millisecond below the 20 ms step, as tolerance for rounding.
        EXPECT_GE(busy->progress[i].at - busy->progress[i - 1].at, std::chrono::milliseconds(19));
    }
    // Closed, shut down and detached from its player, the receiver stays
    // listed until its work ends.
    EXPECT_EQ(g_log.entries(), (Log{"cancel busy", "shutdown busy"}));
    EXPECT_TRUE(busy->isClosed());
    EXPECT_EQ(busy->player(), nullptr);
    busy->setCanDelete(true);
    // The receiver no longer has a player, yet a sweep for one player also takes receivers that
    // belong to none.
    manager.deleteFinishedClients(&player);
    EXPECT_EQ(g_log.entries().back(), "destroy busy");
}

TEST_F(MessageQueueTest, ShutDownEndsAsSoonAsTheLastReceiverFinishes)
{
    Receiver* busy = receiver("busy");
    busy->setCanDelete(false);
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // This must be the thread's last use of the receiver: the main thread, waiting in
        // shutdownPlayer, may destroy it as soon as it can be deleted.
        busy->setCanDelete(true);
    });
    const auto start = Clock::now();
    manager.shutdownPlayer(&player);
    finisher.join();
    // Far below the full wait of 60 s, and no test clock is installed here, so passing shows that
    // the wait ended early.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5) * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(g_log.entries().back(), "destroy busy");
}

// URL streams are stand-ins here: the receiver answers asURLStream with
// itself, and the hooks record what the manager asks.
struct StreamHooks {
    // These statics outlive a test, so each test that uses them clears calls and sets the answers
    // it depends on before acting.
    static inline std::vector<std::string> calls;
    static inline ScriptPlayer* movie = nullptr;
    static inline bool keep = false;
    static Receiver* of(URLStream* stream) { return reinterpret_cast<Receiver*>(stream); }
    static URLStreamHooks hooks()
    {
        URLStreamHooks h;
        h.failLoad = [](URLStream* s) { calls.push_back("fail " + of(s)->name); };
        h.getMovie = [](URLStream*) { return movie; };
        h.keepOnReset = [](URLStream*) { return keep; };
        return h;
    }
};

// Does no networking: connecting fails, writing claims the full length, and the callbacks log, so
// a test sees which ones the manager triggers and in what order.
class TestSocket : public NetSocket {
public:
    explicit TestSocket(CorePlayerServices* player) : NetSocket(player) {}
    bool connect(const char*, int) override { return false; }
    bool connectToAddress(const PlatformSocketAddress&, const char*, int) override { return false; }
    void onConnect(int result, bool) override { g_log.add("socket result " + std::to_string(result)); }
    void onClose() override { g_log.add("socket onClose"); }
    void onData(bool, const uint8_t*, int) override {}
    const char* hostName() const override { return ""; }
    int port() const override { return 0; }
    const PlatformSocketAddress* address() const override { return nullptr; }
    int write(const uint8_t*, int length) override { return length; }
    void close() override { g_log.add("socket close"); }
};

TEST_F(MessageQueueTest, UnloadingAMovieFailsItsLoadsAndClosesItsSockets)
{
    StreamHooks::calls.clear();
    manager.setURLStreamHooks(StreamHooks::hooks());
    // A made-up address that serves purely as an identity to compare. Nothing may dereference it.
    auto* movie = reinterpret_cast<ScriptPlayer*>(0x1000);
    StreamHooks::movie = movie;
    Receiver* stream = receiver("stream");
    stream->stream = true;
    auto* socket = new TestSocket(&player);
    socket->setMovie(movie);
    socket->setState(NetSocket::kStateConnected, false);
    // Discards anything logged while the socket was put into the connected state.
    g_log.clear();

    // With false, the movie's loads fail but its sockets stay untouched. With true, the stream is
    // failed a second time, because the hook merely records the call and leaves it open, and the
    // socket gets onClose before close.
    manager.cancelMovieTransfers(movie, false);
    EXPECT_EQ(StreamHooks::calls, (std::vector<std::string>{"fail stream"}));
    EXPECT_TRUE(g_log.entries().empty());

    manager.cancelMovieTransfers(movie, true);
    EXPECT_EQ(StreamHooks::calls.size(), 2u);
    EXPECT_EQ(g_log.entries(), (Log{"socket onClose", "socket close"}));
    EXPECT_EQ(socket->state(), NetSocket::kStateClosed);
    EXPECT_TRUE(socket->isClosed());
}

TEST_F(MessageQueueTest, AResetFailsThePlayersLoadsUnlessTheyAreKept)
{
    StreamHooks::calls.clear();
    manager.setURLStreamHooks(StreamHooks::hooks());
    FakeCorePlayerServices other(&manager);
    Receiver* mine = receiver("mine");
    mine->stream = true;
    Receiver* theirs = receiver("theirs", &other);
    theirs->stream = true;
    // With keepOnReset answering true, no load is failed. With false, the player's own stream
    // fails, while the other player's is left alone.
    StreamHooks::keep = true;
    manager.failPlayerLoads(&player);
    EXPECT_TRUE(StreamHooks::calls.empty());
    StreamHooks::keep = false;
    manager.failPlayerLoads(&player);
    EXPECT_EQ(StreamHooks::calls, (std::vector<std::string>{"fail mine"}));
}

TEST_F(MessageQueueTest, CloseAllClientsClosesAndShutsDownEveryReceiver)
{
    FakeCorePlayerServices other(&manager);
    Receiver* a = receiver("a");
    Receiver* b = receiver("b", &other);
    manager.closeAllClients();
    EXPECT_TRUE(a->isClosed());
    EXPECT_TRUE(b->isClosed());
    // Receivers are listed newest first, so b is shut down before a. They are closed but not
    // destroyed.
    EXPECT_EQ(g_log.entries(), (Log{"shutdown b", "shutdown a"}));
}

TEST_F(MessageQueueTest, AManagerDestroyedWithQueuedMessagesDeletesThem)
{
    {
        // Declared before its player, so it is destroyed after it, at the end of the block. The
        // log is therefore read outside the block.
        ASyncManager local;
        FakeCorePlayerServices owner(&local);
        Receiver* r = receiver("local", &owner);
        // This message outlives its receiver, which is destroyed while the message is still
        // queued. The manager's destructor deletes it, and Note's destructor touches nothing but
        // its own text.
        r->postMessage(new Note("left"));
        local.closeAllClients();
        local.deleteFinishedClients(nullptr);
    }
    EXPECT_EQ(g_log.entries(), (Log{"shutdown local", "destroy local", "delete left"}));
}

}  // namespace
