/*
 * Checks that Reachability accepts an address by family and length, holds one run loop source
 * while scheduled, and reports link changes until it is unscheduled or destroyed. The link tests
 * run in a worker thread that enters its own network namespace first, so the loopback link they
 * toggle is not the machine's. Results travel back in a NamespaceRun, which the worker fills and
 * the test thread reads after join(). Skips and checks wait for that point, because a GTEST_SKIP
 * or ASSERT inside the worker would only return from its lambda.
 */
#include "host/net/Reachability.h"
#include "host/runloop/RunLoop.h"
#include "tests/support/net/LoopbackLink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {

using host::Reachability;

std::unique_ptr<Reachability> internetReachability()
{
    sockaddr_in anywhere{};
    anywhere.sin_family = AF_INET;
    return Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&anywhere), sizeof anywhere);
}

TEST(ReachabilityTest, TakesOnlyInternetSocketAddresses) {
    EXPECT_NE(internetReachability(), nullptr);
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    EXPECT_NE(Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&six), sizeof six), nullptr);
    // The family is valid here, so the length of 4 bytes, short of a full sockaddr_in, is what
    // gets it refused.
    sockaddr_in shortAddress{};
    shortAddress.sin_family = AF_INET;
    EXPECT_EQ(Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&shortAddress), 4), nullptr);
    sockaddr unknown{};
    unknown.sa_family = AF_UNIX;
    EXPECT_EQ(Reachability::createWithAddress(&unknown, sizeof unknown), nullptr);
    EXPECT_EQ(Reachability::createWithAddress(nullptr, 0), nullptr);
}

TEST(ReachabilityTest, SchedulingOpensASourceAndUnschedulingClosesIt) {
    host::RunLoop& loop = host::RunLoop::current();
    // The loop belongs to the thread and may already hold sources, so the counts below are
    // compared with this baseline.
    const size_t sourcesBefore = loop.sourceCount();
    std::unique_ptr<Reachability> reachability = internetReachability();
    EXPECT_FALSE(reachability->unschedule()) << "never scheduled";
    ASSERT_TRUE(reachability->schedule(loop));
    EXPECT_TRUE(reachability->isScheduled());
    // A second schedule() is refused and adds no second source: the count below is up by exactly
    // one.
    EXPECT_FALSE(reachability->schedule(loop)) << "scheduled once";
    EXPECT_EQ(loop.sourceCount(), sourcesBefore + 1);
    EXPECT_TRUE(reachability->unschedule());
    EXPECT_EQ(loop.sourceCount(), sourcesBefore);
    // Destroying a scheduled object unschedules it.
    ASSERT_TRUE(reachability->schedule(loop));
    reachability.reset();
    EXPECT_EQ(loop.sourceCount(), sourcesBefore);
}

// What a thread in a network namespace of its own saw.
struct NamespaceRun {
    std::string skipReason;
    uint64_t changesAfterUp = 0;
    uint64_t callbacks = 0;
    uint64_t changesAfterUnschedule = 0;
    bool scheduled = false;
};

TEST(ReachabilityTest, BringingLoopbackUpInANewNamespaceIsAChangeAndUnschedulingStopsThem) {
    // A thread of its own enters a new network namespace (only that thread
    // moves), watches it and changes its loopback link; the test thread only
    // waits for it to finish.
    NamespaceRun run;
    std::thread worker([&run] {
        // This comes before the loop, the watcher and the link change because a socket stays in
        // the namespace its thread was in when it was created.
        if (unshare(CLONE_NEWNET) != 0) {
            run.skipReason = std::string("a new network namespace is not permitted here: ") + std::strerror(errno);
            return;
        }
        host::RunLoop& loop = host::RunLoop::current();
        std::unique_ptr<Reachability> reachability = internetReachability();
        reachability->setCallback([&run](Reachability&) { ++run.callbacks; });
        run.scheduled = reachability->schedule(loop);
        if (!run.scheduled)
            return;
        if (!setLoopbackLinkUp(true)) {
            run.skipReason = std::string("the loopback link cannot be changed here: ") + std::strerror(errno);
            return;
        }
        loop.runUntil([&] { return reachability->changeCount() > 0; }, 5 * host::kNanosecondsPerSecond);
        // Let the rest of the burst (the link, then its addresses) arrive.
        loop.runUntil(nullptr, 200 * host::kNanosecondsPerMillisecond);
        run.changesAfterUp = reachability->changeCount();
        reachability->unschedule();
        // Two more link changes, which a watcher still on the loop would count.
        setLoopbackLinkUp(false);
        setLoopbackLinkUp(true);
        loop.runUntil(nullptr, 200 * host::kNanosecondsPerMillisecond);
        run.changesAfterUnschedule = reachability->changeCount();
    });
    worker.join();
    if (!run.skipReason.empty())
        GTEST_SKIP() << run.skipReason;
    ASSERT_TRUE(run.scheduled);
    EXPECT_GE(run.changesAfterUp, 1u);
    // The worker keeps counting callbacks until it ends, so equality also rules out a callback
    // after unschedule().
    EXPECT_EQ(run.callbacks, run.changesAfterUp) << "one callback per change";
    EXPECT_EQ(run.changesAfterUnschedule, run.changesAfterUp) << "no change reported after unscheduling";
}

TEST(ReachabilityTest, ACallbackMayDestroyItsObject) {
    NamespaceRun run;
    std::thread worker([&run] {
        if (unshare(CLONE_NEWNET) != 0) {
            run.skipReason = std::string("a new network namespace is not permitted here: ") + std::strerror(errno);
            return;
        }
        host::RunLoop& loop = host::RunLoop::current();
        std::unique_ptr<Reachability> reachability = internetReachability();
        // The callback resets the pointer that owns the object calling it, so Reachability must
        // not use its own members once the callback returns.
        reachability->setCallback([&](Reachability&) {
            ++run.callbacks;
            reachability.reset();
        });
        run.scheduled = reachability->schedule(loop);
        if (!setLoopbackLinkUp(true)) {
            run.skipReason = std::string("the loopback link cannot be changed here: ") + std::strerror(errno);
            return;
        }
        // An empty pointer means the callback ran. The 100 ms after it let the rest of the burst
        // arrive, which must cause no second callback.
        loop.runUntil([&] { return !reachability; }, 5 * host::kNanosecondsPerSecond);
        loop.runUntil(nullptr, 100 * host::kNanosecondsPerMillisecond);
        // In this test changesAfterUp carries the loop's source count. The loop is new with this
        // thread, so 0 means the watcher's source is gone.
        run.changesAfterUp = loop.sourceCount();
    });
    worker.join();
    if (!run.skipReason.empty())
        GTEST_SKIP() << run.skipReason;
    EXPECT_EQ(run.callbacks, 1u) << "the burst stopped with the object";
    EXPECT_EQ(run.changesAfterUp, 0u) << "its source went with it";
}

}  // namespace
