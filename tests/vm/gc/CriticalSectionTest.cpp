// Critical sections that an abort releases, and monitors.
#include "HeapTestSupport.h"

#include "vm/gc/CriticalSection.h"
#include "vm/gc/Monitor.h"

#include <chrono>
#include <thread>

namespace Krgc {
namespace {

// Adds no state of its own. Each test builds its section or monitor locally, and the tests that
// expect an enter to be counted open a HeapEntryFrame first, since the count and the unwind list
// depend on one.
class CriticalSectionTest : public HeapTest {};

TEST_F(CriticalSectionTest, RegistersWithTheFrameWhileEntered)
{
    CriticalSection section;
    ASSERT_TRUE(section.isValid());
    HeapEntryFrame frame;
    section.enter();
    EXPECT_EQ(section.enterCount(), 1u);
    EXPECT_EQ(frame.abortUnwindList(), &section);
    section.enter();
    EXPECT_EQ(section.enterCount(), 2u);
    EXPECT_EQ(frame.abortUnwindList(), &section);
    EXPECT_EQ(section.next, nullptr) << "linked once, not per enter";
    // The count drops from 2 to 1, so the section must stay linked; only the leave that reaches 0
    // may unlink it.
    section.leave();
    EXPECT_EQ(frame.abortUnwindList(), &section);
    section.leave();
    EXPECT_EQ(section.enterCount(), 0u);
    EXPECT_EQ(frame.abortUnwindList(), nullptr);
}

TEST_F(CriticalSectionTest, SectionsEnteredInOrderUnwindInReverse)
{
    CriticalSection a, b;
    HeapEntryFrame frame;
    a.enter();
    b.enter();
    EXPECT_EQ(frame.abortUnwindList(), &b);
    // The links run from the newest section to the older one, so a walk from the head meets b
    // before a.
    EXPECT_EQ(b.next, &a);
    a.leave();  // leaving out of order unlinks from the middle
    EXPECT_EQ(frame.abortUnwindList(), &b);
    EXPECT_EQ(b.next, nullptr);
    b.leave();
    EXPECT_EQ(frame.abortUnwindList(), nullptr);
}

TEST_F(CriticalSectionTest, WithoutAFrameNothingIsCounted)
{
    CriticalSection section;
    section.enter();
    section.enter();
    EXPECT_EQ(section.enterCount(), 0u);
    section.leave();
    section.leave();
    bool lockedElsewhere = false;
    std::thread([&] {
        // The check needs another thread: this one may enter twice, so its own trylock could
        // succeed even if a leave had failed to release the mutex.
        lockedElsewhere = pthread_mutex_trylock(section.mutex()) == 0;
        if (lockedElsewhere)
            pthread_mutex_unlock(section.mutex());
    }).join();
    EXPECT_TRUE(lockedElsewhere);
}

TEST_F(CriticalSectionTest, UnwindLeavesAsOftenAsEntered)
{
    CriticalSection section;
    HeapEntryFrame frame;
    for (int i = 0; i < 3; ++i)
        section.enter();
    section.unwind();
    EXPECT_EQ(section.enterCount(), 0u);
    EXPECT_EQ(frame.abortUnwindList(), nullptr);
    EXPECT_EQ(pthread_mutex_trylock(section.mutex()), 0);
    EXPECT_EQ(pthread_mutex_unlock(section.mutex()), 0);
    // The trylock above would also succeed on a mutex this thread still held. Only this failing
    // second unlock shows that unwind undid all three enters.
    EXPECT_NE(pthread_mutex_unlock(section.mutex()), 0) << "no enter was left over";
}

TEST_F(CriticalSectionTest, SectionExcludesOtherThreads)
{
    CriticalSection section;
    // A plain int, so only the section keeps the increments apart. 4 threads times 10000 rounds
    // give 40000, and a lost update would leave less.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            HeapEntryFrame frame;
            for (int i = 0; i < 10000; ++i) {
                section.enter();
                ++counter;
                section.leave();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
}

struct Handover {
    bool ready = false;
    int value = 0;
};

TEST_F(CriticalSectionTest, MonitorHandsStateToAWaitingThread)
{
    Monitor<Handover> monitor;
    int received = 0;
    std::thread worker([&] {
        monitor.enter();
        // The flag is tested under the monitor before waiting. If the main thread has already
        // notified, the worker skips the wait instead of missing the wakeup.
        while (!monitor.state.ready)
            monitor.wait();
        received = monitor.state.value;
        monitor.leave();
    });
    monitor.enter();
    monitor.state.value = 42;
    monitor.state.ready = true;
    monitor.notifyAll();
    monitor.leave();
    worker.join();
    EXPECT_EQ(received, 42);
}

TEST_F(CriticalSectionTest, MonitorWaitTimesOut)
{
    Monitor<Handover> monitor;
    monitor.enter();
    const auto start = std::chrono::steady_clock::now();
    // Nobody notifies, so only the timeout can end this wait, and it must answer false.
    const bool woken = monitor.wait(int32_t{30});
    const auto waited = std::chrono::steady_clock::now() - start;
    monitor.leave();
    EXPECT_FALSE(woken);
    EXPECT_GE(waited, std::chrono::milliseconds(25));
}

}  // namespace
}  // namespace Krgc
