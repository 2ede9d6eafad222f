// The network detector: a change enters the player once and tells the
// application's dispatcher and every NetConnection with a live session (a
// recording connection here); a player that must be destroyed after an
// out-of-memory abort is destroyed instead.
#include "platform/sockets/NetworkDetector.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Listeners and the fake player append to one list, so a test can compare the order across both.
// It outlives each test, which is why SetUp empties it.
std::vector<std::string> g_log;

class RecordingConnection final : public NetworkChangeListener {
public:
    RecordingConnection(std::string name, bool live) : name(std::move(name)), live(live) {}
    bool hasLiveSession() override { return live; }
    void onNetworkChange() override { g_log.push_back(name + " network change"); }
    std::string name;
    bool live;
};

class FakeDetectorPlayer final : public NetworkDetectorPlayerServices {
public:
    CorePlayerServices& networkDetectorEntry() override { return entry; }
    void notifyApplicationNetworkChange() override { g_log.push_back("application"); }
    size_t netConnectionCount() override { return connections.size(); }
    NetworkChangeListener* netConnectionAt(size_t i) override { return &connections[i]; }

    FakeCorePlayerServices entry;
    // netConnectionAt hands out addresses of these elements, so the vector must not grow or be
    // reassigned while such a pointer is in use.
    std::vector<RecordingConnection> connections;
};

class WatchingDetector final : public NetworkDetector {
public:
    using NetworkDetector::NetworkDetector;
    bool isLocalAddress(const PlatformSocketAddress&) override { return false; }
    bool start() override
    {
        ++starts;
        return true;
    }
    int starts = 0;
};

class NetworkDetectorTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    // The maker is global state. Left installed, it would give a later test a detector where
    // create is expected to return null.
    void TearDown() override { setNetworkDetectorMaker(nullptr); }
    PageHeapScope heap;
};

TEST_F(NetworkDetectorTest, AChangeReachesTheApplicationAndTheLiveConnectionsOnce)
{
    FakeDetectorPlayer player;
    player.connections = {{"a", true}, {"b", false}, {"c", true}};
    EXPECT_EQ(NetworkDetector::create(&player), nullptr) << "no platform maker installed";
    setNetworkDetectorMaker([](NetworkDetectorPlayerServices* p) -> NetworkDetector* { return new WatchingDetector(p); });
    NetworkDetector* detector = NetworkDetector::create(&player);
    ASSERT_NE(detector, nullptr);
    // The cast holds because the maker installed above builds nothing but a WatchingDetector. One
    // start shows that create itself began the watching.
    EXPECT_EQ(static_cast<WatchingDetector*>(detector)->starts, 1) << "made watching";
    detector->networkChanged();
    // The application is told first, then the connections in index order; "b" has no live session
    // and is passed over.
    EXPECT_EQ(g_log, (std::vector<std::string>{"application", "a network change", "c network change"}));

    g_log.clear();
    // The same call now takes the other path: nobody is notified, and the abort clean-up runs once
    // in place of the notifications.
    player.entry.mustDestroy = true;
    detector->networkChanged();
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(player.entry.destroyAfterAbortCalls, 1);
    destroyNetworkDetector(detector);
    // Destroying null must do nothing, so a caller need not check whether create gave it a
    // detector.
    destroyNetworkDetector(nullptr);
}

}  // namespace
