/*
 * Checks how a network change travels from the reachability watcher on the run loop, through the
 * platform detector, to the player's application notice. It also checks that the proxy server
 * answers from the current proxy settings without a change source of its own. Detectors come from
 * a maker set for the whole process, which the fixture clears after each test. The one test that
 * really changes a network link does so on a thread with its own network namespace.
 */
#include "shell/ios/platform/CTProxyServer.h"
#include "shell/ios/platform/PlatformNetworkDetector.h"
#include "shell/ios/platform/ShellAnswers.h"

#include "host/net/Reachability.h"
#include "host/runloop/RunLoop.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/net/LoopbackLink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A player that counts what the detector tells it.
class CountingDetectorPlayer final : public NetworkDetectorPlayerServices {
public:
    // The player reports no connections, so applicationChanges is what records a notice here.
    CorePlayerServices& networkDetectorEntry() override { return entry; }
    void notifyApplicationNetworkChange() override { ++applicationChanges; }
    size_t netConnectionCount() override { return 0; }
    NetworkChangeListener* netConnectionAt(size_t) override { return nullptr; }

    FakeCorePlayerServices entry;
    std::atomic<uint64_t> applicationChanges{0};
};

// Wraps a dotted IPv4 literal, not a host name, in an address record; the zeroed sockaddr leaves
// the port at 0.
PlatformSocketAddress ipv4(const char* text)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    PlatformSocketAddress record;
    record.set(reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return record;
}

class NetworkWatchersTest : public ::testing::Test {
protected:
    // The maker outlives a test, and one test expects create to answer null before a maker is set,
    // so it must not leak from one to the next.
    void TearDown() override { setNetworkDetectorMaker(nullptr); }
    PageHeapScope heap;
};

TEST_F(NetworkWatchersTest, TheDetectorIsMadeWatchingAndAnswersNoAddressAsLocal) {
    CountingDetectorPlayer player;
    PlatformNetworkDetector::install();
    NetworkDetector* detector = NetworkDetector::create(&player);
    ASSERT_NE(detector, nullptr);
    // The cast proves that the installed maker built the platform's own detector, and gives access
    // to its watcher.
    auto* platform = dynamic_cast<PlatformNetworkDetector*>(detector);
    ASSERT_NE(platform, nullptr);
    ASSERT_NE(platform->reachability(), nullptr);
    EXPECT_TRUE(platform->reachability()->isScheduled()) << "watching from creation";
    for (const char* address : {"127.0.0.1", "0.0.0.0", "192.168.1.2", "10.0.0.1"})
        EXPECT_FALSE(detector->isLocalAddress(ipv4(address))) << address;
    EXPECT_FALSE(detector->isLocalAddress(PlatformSocketAddress())) << "an invalid record";
    EXPECT_FALSE(platform->furtherQuery());
    // Counted while the detector is alive, so destroying it must take away exactly one source.
    const size_t sources = host::RunLoop::current().sourceCount();
    destroyNetworkDetector(detector);
    EXPECT_EQ(host::RunLoop::current().sourceCount(), sources - 1) << "the watcher is unscheduled";
}

TEST_F(NetworkWatchersTest, TheShellInstallsItsDetectorWithItsAnswers) {
    CountingDetectorPlayer player;
    EXPECT_EQ(NetworkDetector::create(&player), nullptr) << "no maker before the shell's answers";
    installShellAnswers();
    NetworkDetector* detector = NetworkDetector::create(&player);
    EXPECT_NE(dynamic_cast<PlatformNetworkDetector*>(detector), nullptr);
    destroyNetworkDetector(detector);
}

TEST_F(NetworkWatchersTest, ADetectorNeverStartedDestroysCleanly) {
    CountingDetectorPlayer player;
    const size_t sources = host::RunLoop::current().sourceCount();
    {
        // The inner scope runs the destructor before the sources are counted again. Without a
        // start there is no reachability watcher, and so nothing to unschedule.
        PlatformNetworkDetector detector(&player);
        EXPECT_EQ(detector.reachability(), nullptr);
        EXPECT_EQ(detector.player(), &player);
    }
    EXPECT_EQ(host::RunLoop::current().sourceCount(), sources);
    EXPECT_EQ(player.applicationChanges.load(), 0u);
}

// A thread in a network namespace of its own changes its loopback link:
// every message the watcher reports reaches the application once.
TEST_F(NetworkWatchersTest, AReachabilityChangeReachesTheApplicationOncePerMessage) {
    // GTEST_SKIP and ASSERT return only from the function they stand in, so the worker hands its
    // results out through these locals. They are read after the join, which is why they need no
    // lock.
    std::string skipReason;
    uint64_t changes = 0;
    uint64_t heard = 0;
    bool started = false;
    std::thread worker([&] {
        // unshare moves just the calling thread into the new namespace; the rest of the process
        // keeps its network. It usually needs privileges, so a refusal skips the test.
        if (unshare(CLONE_NEWNET) != 0) {
            skipReason = std::string("a new network namespace is not permitted here: ") + std::strerror(errno);
            return;
        }
        host::RunLoop& loop = host::RunLoop::current();
        // Declared before the detector, which holds its address, so that it is destroyed after it.
        CountingDetectorPlayer player;
        PlatformNetworkDetector detector(&player);
        started = detector.start();
        if (!started)
            return;
        // Down as well as up: any change counts, one that takes the network
        // away too.
        if (!setLoopbackLinkUp(true) || !setLoopbackLinkUp(false)) {
            skipReason = std::string("the loopback link cannot be changed here: ") + std::strerror(errno);
            return;
        }
        // Waits at most 5 s for the two changes, then runs 200 ms longer to let late messages in
        // before both counters are read.
        loop.runUntil([&] { return detector.reachability()->changeCount() >= 2; }, 5 * host::kNanosecondsPerSecond);
        loop.runUntil(nullptr, 200 * host::kNanosecondsPerMillisecond);
        changes = detector.reachability()->changeCount();
        heard = player.applicationChanges.load();
    });
    worker.join();
    // Looked at before `started`, which is still false when the namespace was refused.
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE(started);
    // One link change may bring several messages, so the total is only bounded below; three
    // messages, say, must give three notices.
    EXPECT_GE(changes, 2u);
    EXPECT_EQ(heard, changes) << "once per message";
}

TEST(CTProxyServerTest, ItMakesNoChangeSourceAndAnswersFromTheSettings) {
    CTProxyServer* proxy = CTProxyServer::create();
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->changeSourceAdded());
    void* source = nullptr;
    void* context = nullptr;
    // The call answers 1001 and leaves both out-pointers null, yet releasing afterwards is still
    // allowed.
    EXPECT_EQ(proxy->createChangeSource(&OSXProxy::settingsChanged, &source, &context), 1001);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(context, nullptr);
    proxy->releaseChangeSource();
    ProxySettings settings;
    settings.httpEnabled = true;
    settings.httpHost = "proxy.test";
    settings.httpPort = 3128;
    // Set after the proxy was created: the answers below show it reads the settings when asked,
    // not at creation.
    setProxySettings(settings);
    ZinthString host;
    int port = 0;
    EXPECT_TRUE(proxy->getProxyFor("example.com", 80, false, host, port));
    EXPECT_TRUE(host.equalsCString("proxy.test"));
    EXPECT_EQ(port, 3128);
    EXPECT_FALSE(proxy->getProxyFor("example.com", 443, true, host, port)) << "no https proxy set";
    ProxyServer::destroy(proxy);
    // Destroying null is accepted.
    ProxyServer::destroy(nullptr);
}

}  // namespace
