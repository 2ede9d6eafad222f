// The lock of the fixed-size classes: biased to its first user, revoked for
// good when another thread takes it, exclusive throughout.
#include "vm/gc/BiasedSpinLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Krgc {
namespace {

TEST(BiasedSpinLock, FirstUserOwnsItUntilAnotherThreadTakesIt)
{
    if (!BiasedSpinLock::asymmetricFencesAvailable())
        GTEST_SKIP() << "no asymmetric fences: the lock is never biased";
    BiasedSpinLock lock;
    lock.lock();
    lock.unlock();
    EXPECT_TRUE(lock.isBiasedTo(currentThreadId()));
    lock.lock();  // the owner's own path
    lock.unlock();
    std::thread([&] {
        lock.lock();
        lock.unlock();
    }).join();
    EXPECT_TRUE(lock.isRevoked());
    lock.lock();
    lock.unlock();
    EXPECT_TRUE(lock.isRevoked()) << "revoked for good";
}

TEST(BiasedSpinLock, ExcludesOtherThreadsWhileTheOwnerRaces)
{
    // The owner keeps taking the lock on its own path while other threads
    // arrive, revoke the bias and take it too; no increment may be lost.
    BiasedSpinLock lock;
    constexpr int kRounds = 200000;
    constexpr int kOthers = 3;
    long counter = 0;
    lock.lock();
    lock.unlock();
    std::vector<std::thread> others;
    std::atomic<bool> go{false};
    for (int t = 0; t < kOthers; ++t) {
        others.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                lock.lock();
                ++counter;
                lock.unlock();
            }
        });
    }
    go = true;
    for (int i = 0; i < kRounds; ++i) {
        lock.lock();
        ++counter;
        lock.unlock();
    }
    for (auto& thread : others)
        thread.join();
    EXPECT_EQ(counter, static_cast<long>(kRounds) * (kOthers + 1));
}

}  // namespace
}  // namespace Krgc
