// Eight players on eight threads, each with its own collector, listen under
// a name each and send numbered messages round the others for ten seconds
// (ZINTH_LC_THREAD_SECONDS) through the one global block. The lock time
// reads the virtual clock, which stands still: no message goes stale, so
// every accepted message must reach its listener exactly once, and the
// messages of one sender arrive in the order it sent them.
#include "tests/platform/localconnection/LcdManagerSupport.h"
#include "tests/platform/localconnection/LcdTestSupport.h"

#include "player/security/SandboxType.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace lcd_threads_test {

// Also the size of the barriers and of the received table, and the upper bound for the sender byte
// in a message.
constexpr int kPlayers = 8;

double runSeconds()
{
    const char* text = std::getenv("ZINTH_LC_THREAD_SECONDS");
    // Text that is not a number makes atof return 0, and the senders are then told to stop at
    // once.
    return text ? std::atof(text) : 10.0;
}

// Each record is written only by its own player's thread, during that player's polls, and read by
// the test after the threads are joined. That is why it needs no lock.
struct PlayerRun {
    // received[sender] = the sequence numbers in arrival order.
    std::vector<uint32_t> received[kPlayers];
    std::vector<int> results;
    // Counts the items queued and doubles as the next sequence number.
    uint32_t sent = 0;
};

// The target name comes first, then one byte of sender and four of sequence, high byte first.
// Target 3, sender 2, sequence 258 gives 11 bytes for "_player3" followed by 02 00 00 01 02.
std::vector<uint8_t> numbered(int target, int sender, uint32_t sequence)
{
    std::vector<uint8_t> bytes = lctest::targetOnly("_player" + std::to_string(target));
    bytes.push_back(static_cast<uint8_t>(sender));
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(sequence >> shift));
    return bytes;
}

class NumberedConnection final : public LocalConnection {
public:
    NumberedConnection(Krgc::GC* gc, const void* owner, int index, PlayerRun* run)
        : LocalConnection(gc)
        , m_owner(owner)
        , m_name("_player" + std::to_string(index))
        , m_run(run)
    {
    }
    const void* owner() override { return m_owner; }
    const char* connectionName() override { return m_name.c_str(); }
    char versionChar() override { return '3'; }
    void deliverMessage(const uint8_t* bytes, uint32_t length, LocalConnectionNotice*) override
    {
        ASSERT_GE(length, 5u);
        // Read from the end, so the length of the name in front does not matter.
        const uint8_t* tail = bytes + length - 5;
        // The casts come before the shifts: a byte would otherwise be promoted to a signed int,
        // which a shift by 24 can overflow.
        const uint32_t sequence = (uint32_t(tail[1]) << 24) | (uint32_t(tail[2]) << 16) | (uint32_t(tail[3]) << 8) | tail[4];
        // Must precede the next line, which uses the sender byte as an index.
        ASSERT_LT(tail[0], kPlayers);
        m_run->received[tail[0]].push_back(sequence);
    }
    SecurityContext* ownerSecurityContext() override { return nullptr; }
    SecurityContext* effectiveSecurityContext() override { return nullptr; }

private:
    const void* m_owner;
    std::string m_name;
    PlayerRun* m_run;
};

class LcdThreadsTest : public tolvane::CollectorTest {};

TEST_F(LcdThreadsTest, EightPlayersOnEightThreadsDeliverEveryMessageOnce)
{
    // Declared ahead of the threads and released after they are joined, so no manager sees the
    // real clock.
    lctest::VirtualClockScope clock;
    PlayerRun runs[kPlayers];
    std::atomic<bool> stop{false};
    std::atomic<int64_t> accepted{0};
    std::atomic<int64_t> delivered{0};
    std::atomic<int> drained{0};
    std::atomic<int> emptied{0};
    // No one may send before all eight names are registered; an early message to a missing name
    // would be refused, and the test expects each result to be 1.
    std::barrier registered(kPlayers);
    std::barrier finished(kPlayers);
    auto body = [&](int index) {
        // Each thread makes and deletes its own collector. The inner block ends the player's life
        // before the collector is deleted.
        Krgc::GC* collector = new Krgc::GC(heap, Krgc::GC::kModeNonIncremental);
        {
            lctest::FakeLcPlayer player(collector);
            PlayerRun& run = runs[index];
            int owner = 0;
            LocalConnectionManager* manager = player.manager();
            EXPECT_EQ(manager->addConnection(new NumberedConnection(collector, &owner, index, &run)), 1);
            registered.arrive_and_wait();
            size_t seen = 0;
            auto countDelivered = [&] {
                size_t now = 0;
                for (const auto& list : run.received)
                    now += list.size();
                // Adds only the growth since the last count: 10 seen and 13 now adds 3.
                delivered += static_cast<int64_t>(now - seen);
                seen = now;
            };
            size_t resultsCounted = 0;
            bool empty = false;
            while (true) {
                if (!stop.load()) {
                    size_t depth = 0;
                    for (MsgQueueItem* item = manager->firstQueued(); item; item = item->next())
                        ++depth;
                    // Keeps at most four items waiting per player, so the queue does not grow for
                    // as long as the test runs.
                    if (depth < 4) {
                        // The offset runs from 1 to 7, so a player never addresses itself. Player
                        // 6 sends to 7, 0, 1, 2, 3, 4, 5 and then to 7 again.
                        const int target = (index + 1 + static_cast<int>(run.sent % (kPlayers - 1))) % kPlayers;
                        new lctest::RecordingItem(collector, manager, numbered(target, index, run.sent), &run.results);
                        ++run.sent;
                    }
                }
                // One poll both takes a message meant for this player and posts from its queue, so
                // the loop must go on even when this player has nothing left to send.
                manager->pollMessages();
                countDelivered();
                for (; resultsCounted < run.results.size(); ++resultsCounted)
                    accepted += run.results[resultsCounted];
                // After the stop queues only shrink: once every queue is empty
                // and every accepted message was taken, nothing is in flight.
                if (stop.load() && !manager->firstQueued() && !empty) {
                    // The flag lets each thread count itself once. Its results were added to
                    // accepted just above, so once emptied reaches 8 that total is final.
                    empty = true;
                    ++emptied;
                }
                // Messages may still be on their way to this player after its own queue is empty;
                // leaving earlier would strand them. Equal totals mean that all have been taken.
                if (emptied.load() == kPlayers && delivered.load() == accepted.load())
                    break;
                std::this_thread::yield();
            }
            ++drained;
            // Holds every player and its manager until all threads have left their loops, so none
            // withdraws its name while another still polls.
            finished.arrive_and_wait();
        }
        delete collector;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i)
        threads.emplace_back(body, i);
    std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds()));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(drained.load(), kPlayers);
    int64_t total = 0;
    for (int receiver = 0; receiver < kPlayers; ++receiver) {
        for (int sender = 0; sender < kPlayers; ++sender) {
            const std::vector<uint32_t>& got = runs[receiver].received[sender];
            total += static_cast<int64_t>(got.size());
            // Numbers rise but are not consecutive, as a sender spreads them over seven receivers:
            // player 1 gets 0, 7, 14 from player 0. The strict comparison also catches a message
            // delivered twice.
            for (size_t i = 1; i < got.size(); ++i)
                ASSERT_LT(got[i - 1], got[i]) << "from " << sender << " to " << receiver;
        }
    }
    int64_t sent = 0;
    for (const PlayerRun& run : runs) {
        sent += run.sent;
        for (int result : run.results)
            EXPECT_EQ(result, 1);
        // One result per queued item; together with the equal totals below this rules out lost
        // messages.
        EXPECT_EQ(run.results.size(), run.sent);
    }
    EXPECT_EQ(total, sent);
    EXPECT_GT(sent, kPlayers);
}

}  // namespace lcd_threads_test
