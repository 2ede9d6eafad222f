// Loading policy files: socket policy files over real loopback connections
// (the two-connection throttle, time limits, the buffer limit, early drops,
// the zero byte), HTTP policy files through the loopback HTTP server
// (redirects, content types), and the manager's request lists.
#include "player/foundation/platform/NetworkAddress.h"
#include "player/security/PolicyFileMessages.h"
#include "player/security/PolicyFileSocket.h"
#include "tests/player/security/PolicyTestSupport.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/SocketPolicyResponder.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// The string holds no zero byte of its own; the test of an answer ended by closing sends it as it
// stands, the others wrap it with policyAnswer().
const std::string kOpenPolicy = "<cross-domain-policy><allow-access-from domain='*' to-ports='*'/></cross-domain-policy>";

// Socket files are built by hand instead of being asked for by URL, so a test chooses the port and
// whether the request counts as explicit. Listing a file does not connect it: servicePass() or a
// pump has to run before the file can leave POLICY_NEW.
class PolicyFileLoadingTest : public PolicyTest {
protected:
    // A socket policy file for 127.0.0.1 at the port, listed with the manager.
    PolicyFile* socketFile(int port, bool explicitRequest)
    {
        NetworkAddress loopback;
        parseNetworkAddress("127.0.0.1", &loopback);
        PlatformSocketAddress address;
        toSocketAddress(loopback, port, address);
        const std::string url = "xmlsocket://127.0.0.1:" + std::to_string(port);
        // The manager gets the raw pointer through addPolicyFile(). Tests use it to watch the file
        // and never delete it.
        auto* f = new PolicyFile(&manager(), table().domainForUrl("127.0.0.1"), url.c_str(), "127.0.0.1", address,
                                 port, explicitRequest);
        manager().addPolicyFile(f);
        return f;
    }

    // Waits until the socket of the file has connected.
    bool connected(PolicyFile* f)
    {
        // The null test must come first: a file has no socket before its fetch starts, and it lets
        // go of the socket again when the fetch ends.
        return pumpUntil([&] { return f->socket() && f->socket()->state() == NetSocket::kStateConnected; });
    }
};

TEST_F(PolicyFileLoadingTest, TwoSocketFetchesRunAtOnceAndTheThirdWaits)
{
    // Silent responders give no answer, so both connections stay in use until the test itself ends
    // one.
    SocketPolicyResponder first(SocketPolicyResponder::Mode::kSilent);
    SocketPolicyResponder second(SocketPolicyResponder::Mode::kSilent);
    SocketPolicyResponder third(SocketPolicyResponder::Mode::kAnswer, SocketPolicyResponder::policyAnswer(kOpenPolicy));
    ASSERT_TRUE(first.isListening() && second.isListening() && third.isListening());
    // Listed in reverse, because the file added last is served first: a and b take the two
    // connections, and c, though listed before them, is left waiting.
    PolicyFile* c = socketFile(third.port(), true);
    PolicyFile* b = socketFile(second.port(), true);
    PolicyFile* a = socketFile(first.port(), true);
    servicePass();
    EXPECT_EQ(a->state(), POLICY_LOADING);
    EXPECT_EQ(b->state(), POLICY_LOADING);
    EXPECT_EQ(c->state(), POLICY_NEW) << "two connections at most";
    EXPECT_EQ(manager().socketConnectionsOutstanding(), 2);
    ASSERT_TRUE(connected(a));
    // The counts are kept by the responders and can lag behind a client that is already connected,
    // so they are polled rather than checked once.
    ASSERT_TRUE(pumpUntil([&] { return first.requestCount() == 1 && second.requestCount() == 1; }))
        << "each connection sends the request and its zero byte";
    EXPECT_EQ(c->state(), POLICY_NEW);

    // Calling onData() with the failure flag and no bytes plays the part of a broken connection.
    // The effect is immediate: the file has failed and the count has dropped from 2 to 1 before
    // anything is pumped.
    a->socket()->onData(true, nullptr, 0);  // the connection breaks
    EXPECT_EQ(a->state(), POLICY_FAILED);
    EXPECT_EQ(manager().socketConnectionsOutstanding(), 1);
    // The free place is not filled inside the failing call; c starts when the manager is pumped
    // again.
    ASSERT_TRUE(pumpUntil([&] { return c->state() == POLICY_ACTIVE; })) << "the third file is fetched";
    EXPECT_EQ(third.requestCount(), 1);
    EXPECT_TRUE(player->logged("IDS_CONSOLE_GOOD_POLICY_FILE"));
    EXPECT_EQ(player->findLog("IDS_CONSOLE_NO_POLICY_FILE")->args,
              (std::vector<std::string>{"xmlsocket://127.0.0.1:" + std::to_string(first.port())}))
        << "an explicit file that got no answer";
}

TEST_F(PolicyFileLoadingTest, AnImpliedSocketFetchTimesOutAfterThreeSeconds)
{
    // Time moves only when the test advances it, so a slow real connection cannot use up the
    // limit. The clock is set before servicePass() so that the fetch starts and ends on the same
    // time base.
    ScopedManualClock clock(uint64_t{1} << 40);
    SocketPolicyResponder silent(SocketPolicyResponder::Mode::kSilent);
    PolicyFile* implied = socketFile(silent.port(), false);
    servicePass();
    ASSERT_TRUE(connected(implied));
    // Steps to one millisecond before the limit and then onto it: at 2999 ms the file is still
    // loading, at 3000 ms it has failed. Reaching the limit is enough, it need not be passed.
    clock.advanceMilliseconds(2999);
    pumpOnce();
    EXPECT_EQ(implied->state(), POLICY_LOADING);
    clock.advanceMilliseconds(1);
    pumpOnce();
    EXPECT_EQ(implied->state(), POLICY_FAILED);
    EXPECT_TRUE(implied->timedOut());
    EXPECT_TRUE(player->logged("IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT"));
    EXPECT_FALSE(player->logged("IDS_CONSOLE_NO_POLICY_FILE")) << "implied files fail quietly";
    EXPECT_EQ(manager().socketConnectionsOutstanding(), 0);

    // A failed file is forgotten ten seconds later, so that it can be
    // fetched again.
    clock.advanceMilliseconds(9999);
    // The ten seconds count from the failure, not from the start of the fetch: 9999 ms after it
    // the file is still found by its URL, one millisecond later the list is empty.
    manager().purgeFailed();
    EXPECT_EQ(file(implied->url().buffer()), implied);
    clock.advanceMilliseconds(1);
    manager().purgeFailed();
    EXPECT_EQ(manager().firstPolicy(), nullptr);
}

TEST_F(PolicyFileLoadingTest, ExplicitFetchesToSilentServersEndAfterTheLongerLimit)
{
    ScopedManualClock clock(uint64_t{1} << 40);
    SocketPolicyResponder silentA(SocketPolicyResponder::Mode::kSilent);
    SocketPolicyResponder silentB(SocketPolicyResponder::Mode::kSilent);
    SocketPolicyResponder answering(SocketPolicyResponder::Mode::kAnswer,
                                    SocketPolicyResponder::policyAnswer(kOpenPolicy));
    // Listed first and therefore served last, so this file waits while the two silent servers hold
    // both connections.
    PolicyFile* third = socketFile(answering.port(), true);
    PolicyFile* b = socketFile(silentB.port(), true);
    PolicyFile* a = socketFile(silentA.port(), true);
    servicePass();
    ASSERT_TRUE(connected(a));
    ASSERT_TRUE(connected(b));
    clock.advanceMilliseconds(PolicyFile::kImpliedSocketTimeoutMs);
    pumpOnce();
    EXPECT_EQ(a->state(), POLICY_LOADING) << "explicit fetches have the longer limit";
    EXPECT_EQ(third->state(), POLICY_NEW) << "both connections are still held";
    // The clock has already moved by the implied limit, so adding the difference brings the total
    // to exactly the explicit limit.
    clock.advanceMilliseconds(PolicyFile::kExplicitSocketTimeoutMs - PolicyFile::kImpliedSocketTimeoutMs);
    pumpOnce();
    EXPECT_EQ(a->state(), POLICY_FAILED);
    EXPECT_EQ(b->state(), POLICY_FAILED);
    // The timeout message has to be the very first entry, ahead of anything else the two failures
    // log.
    EXPECT_EQ(player->logKeys().front(), "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT");
    // The clock stands still from here on, so the third fetch cannot reach a time limit of its own
    // while real traffic is pumped.
    ASSERT_TRUE(pumpUntil([&] { return third->state() == POLICY_ACTIVE; })) << "a third policy is fetched";
}

// The size limit is applied when the buffer has to grow, not to the running total. The first file
// ends at 20480 + 400 + 23 = 20903 bytes and is accepted, since all of it fits the capacity of
// 21000 reserved for the first chunk.
TEST_F(PolicyFileLoadingTest, TheFirstGrowthOfTheBufferIsLimited)
{
    SocketPolicyResponder silent(SocketPolicyResponder::Mode::kSilent);
    PolicyFile* fits = socketFile(silent.port(), true);
    servicePass();
    ASSERT_TRUE(connected(fits));
    // The chunk opens with the root tag so that it is not dropped early as something else, and the
    // padding is white space, which is allowed inside the root element.
    std::string chunk = "<cross-domain-policy>";
    chunk.resize(PolicyFileSocket::kMaxPolicyBytes, ' ');
    PolicyFileSocket* socket = fits->socket();
    socket->onData(false, reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<int>(chunk.size()));
    EXPECT_EQ(fits->state(), POLICY_LOADING) << "20480 bytes are buffered";
    EXPECT_EQ(socket->bufferedLength(), PolicyFileSocket::kMaxPolicyBytes);
    EXPECT_EQ(socket->capacity(), 21000);
    const std::string more(400, ' ');
    socket->onData(false, reinterpret_cast<const uint8_t*>(more.data()), static_cast<int>(more.size()));
    EXPECT_EQ(fits->state(), POLICY_LOADING) << "a later chunk within the grown capacity";
    const std::string end = "</cross-domain-policy>";
    // The extra byte is the string's terminating zero, which marks the text as complete. The file
    // lets go of its socket during this call, so the local pointer is not used again.
    socket->onData(false, reinterpret_cast<const uint8_t*>(end.c_str()), static_cast<int>(end.size() + 1));
    EXPECT_EQ(fits->state(), POLICY_LOADED);
    EXPECT_EQ(fits->socket(), nullptr) << "the socket detached when the text was complete";
    // A complete text leaves the file at POLICY_LOADED; the next service pass judges it and makes
    // it active.
    servicePass();
    EXPECT_EQ(fits->state(), POLICY_ACTIVE);

    SocketPolicyResponder silent2(SocketPolicyResponder::Mode::kSilent);
    PolicyFile* tooBig = socketFile(silent2.port(), true);
    servicePass();
    ASSERT_TRUE(connected(tooBig));
    // One byte more than the limit, delivered in a single first chunk: 20481 instead of 20480.
    chunk.resize(PolicyFileSocket::kMaxPolicyBytes + 1, ' ');
    tooBig->socket()->onData(false, reinterpret_cast<const uint8_t*>(chunk.data()),
                                static_cast<int>(chunk.size()));
    EXPECT_EQ(tooBig->state(), POLICY_REJECTED);
    EXPECT_EQ(tooBig->failReason(), PolicyFile::kFailTooBig);
    EXPECT_TRUE(player->logged("IDS_CONSOLE_POLICY_FILE_TOO_BIG"));

    // A later chunk that does not fit the grown capacity meets the limit.
    SocketPolicyResponder silent3(SocketPolicyResponder::Mode::kSilent);
    PolicyFile* grown = socketFile(silent3.port(), true);
    servicePass();
    ASSERT_TRUE(connected(grown));
    chunk.resize(PolicyFileSocket::kMaxPolicyBytes, ' ');
    grown->socket()->onData(false, reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<int>(chunk.size()));
    // 20480 + 600 = 21080 bytes exceed the capacity of 21000, so the buffer would have to grow
    // again and the limit applies. The 400 bytes sent to the first file needed no growth.
    const std::string overflow(600, ' ');
    grown->socket()->onData(false, reinterpret_cast<const uint8_t*>(overflow.data()),
                               static_cast<int>(overflow.size()));
    EXPECT_EQ(grown->state(), POLICY_REJECTED);
}

TEST_F(PolicyFileLoadingTest, ASocketThatGoesWhileLoadingFailsItsFile)
{
    SocketPolicyResponder silent(SocketPolicyResponder::Mode::kSilent);
    PolicyFile* f = socketFile(silent.port(), true);
    servicePass();
    ASSERT_TRUE(connected(f));
    // This pointer is good until the next pump, in which the manager deletes the closed socket.
    // After that the test asks only the file.
    PolicyFileSocket* socket = f->socket();
    socket->close();
    socket->setClosed(true);
    ASSERT_TRUE(pumpUntil([&] { return f->socket() == nullptr; })) << "the manager deletes the socket";
    EXPECT_EQ(f->state(), POLICY_FAILED);
    // The place of a vanished socket must be given back. With two connections at most, two lost
    // places would keep every later socket fetch waiting.
    EXPECT_EQ(manager().socketConnectionsOutstanding(), 0);
}

TEST_F(PolicyFileLoadingTest, AnswersThatAreNoPolicyFileAreDroppedEarly)
{
    // No zero byte follows this text, so nothing in it marks an end; its opening tag alone rules
    // out a policy file.
    SocketPolicyResponder html(SocketPolicyResponder::Mode::kAnswerAtOnce, "<html><body>");
    PolicyFile* wrong = socketFile(html.port(), false);
    // Waits for the file to leave both early states instead of waiting for the expected one, so
    // that a wrong result shows up in the next check and not as a timeout.
    ASSERT_TRUE(pumpUntil([&] { return wrong->state() != POLICY_NEW && wrong->state() != POLICY_LOADING; }));
    // POLICY_REJECTED means that something was received and turned down. POLICY_FAILED is the
    // result when no answer came, as after a timeout or a broken connection.
    EXPECT_EQ(wrong->state(), POLICY_REJECTED);
    EXPECT_EQ(wrong->failReason(), PolicyFile::kFailNotPolicyFile);
    const auto* bad = player->findLog("IDS_CONSOLE_BAD_POLICY_FILE");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->level, kPolicyLogWarning) << "implied files warn";

    SocketPolicyResponder silent(SocketPolicyResponder::Mode::kSilent);
    PolicyFile* partial = socketFile(silent.port(), true);
    servicePass();
    ASSERT_TRUE(connected(partial));
    // The chunk ends in "cross-domain-pol" and the next one starts with "icy>", so the root name
    // can be decided only after both are joined in the buffer.
    const std::string head = "<?xml version='1.0'?><cross-domain-pol";
    partial->socket()->onData(false, reinterpret_cast<const uint8_t*>(head.data()), static_cast<int>(head.size()));
    EXPECT_EQ(partial->state(), POLICY_LOADING) << "a first chunk cut inside the root tag is kept";
    const std::string rest = "icy><allow-access-from domain='*' to-ports='*'/></cross-domain-policy>";
    partial->socket()->onData(false, reinterpret_cast<const uint8_t*>(rest.c_str()),
                                 static_cast<int>(rest.size() + 1));
    EXPECT_EQ(partial->state(), POLICY_LOADED);
}

TEST_F(PolicyFileLoadingTest, BytesAfterTheZeroByteAreIgnoredAndAClosedAnswerCounts)
{
    // The extra text arrives behind the zero byte of the same answer. If it were read as part of
    // the file, the second root element would make the whole file invalid.
    SocketPolicyResponder trailing(SocketPolicyResponder::Mode::kAnswer,
                                   SocketPolicyResponder::policyAnswer(kOpenPolicy) + "<html>garbage");
    PolicyFile* f = socketFile(trailing.port(), false);
    ASSERT_TRUE(pumpUntil([&] { return f->state() == POLICY_ACTIVE; }));
    // Port 5000 lies above 1023, so the grant holds whichever port the responder was given; a file
    // served from a high port could not grant a low one.
    EXPECT_TRUE(f->grants(kGrantAccess, "a.com", true, nullptr, 5000));
    EXPECT_EQ(f->address().port(), trailing.port()) << "the file keeps the address it was served from";

    // An answer without a zero byte counts when the server closes.
    SocketPolicyResponder closing(SocketPolicyResponder::Mode::kAnswer, kOpenPolicy);
    // Here the end of the connection takes the place of the missing zero byte, and the buffered
    // text is judged as a complete file.
    PolicyFile* g = socketFile(closing.port(), false);
    ASSERT_TRUE(pumpUntil([&] { return g->state() == POLICY_ACTIVE; }));

    // A server that closes without answering: no policy file.
    SocketPolicyResponder empty(SocketPolicyResponder::Mode::kClose);
    // With nothing buffered, the same kind of close is a failure and not an empty policy file.
    PolicyFile* h = socketFile(empty.port(), true);
    ASSERT_TRUE(pumpUntil([&] { return h->state() == POLICY_FAILED; }));
    EXPECT_EQ(manager().socketConnectionsOutstanding(), 0);
}

TEST_F(PolicyFileLoadingTest, OneSocketRequestPerHostAndItsFiles)
{
    // Hosts are compared without regard to case and the first request wins: H.COM with port 6000
    // is dropped, and the URL kept for h.com still names port 5000.
    manager().addSocketPolicyRequest("h.com", 5000);
    manager().addSocketPolicyRequest("H.COM", 6000);
    manager().addSocketPolicyRequest("i.com", 843);
    int requests = 0;
    for (SocketPolicyRequest* r = manager().firstSocketRequest(); r; r = r->next) {
        ++requests;
        if (r->host.equalsCString("h.com")) {
            EXPECT_STREQ(r->url.buffer(), "xmlsocket://h.com:5000");
        }
    }
    EXPECT_EQ(requests, 2) << "the second request of a host is dropped";

    // No service pass runs in this test, so nothing connects and an empty address will do.
    PolicyFile* master = manager().findOrCreateMasterSocketPolicy("i.com", PlatformSocketAddress());
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->isMaster());
    EXPECT_TRUE(master->isExplicit()) << "content asked for the master port itself";
    EXPECT_EQ(manager().findOrCreateMasterSocketPolicy("i.com", PlatformSocketAddress()), master);
    // The request for h.com named port 5000 and not the master port, so its master file is merely
    // implied, unlike that of i.com.
    PolicyFile* hMaster = manager().findOrCreateMasterSocketPolicy("h.com", PlatformSocketAddress());
    EXPECT_FALSE(hMaster->isExplicit());

    // Turns the waiting request for h.com into a policy file. The master has not been loaded, so
    // the host has no meta-policy that would admit a second file, and the new one is rejected as
    // soon as it is made.
    manager().createRequestedSocketPolicies("h.com", PlatformSocketAddress(), hMaster);
    PolicyFile* requested = file("xmlsocket://h.com:5000");
    ASSERT_NE(requested, nullptr);
    EXPECT_EQ(requested->state(), POLICY_REJECTED) << "the host's socket meta-policy is not yet all";
    EXPECT_TRUE(player->logged("IDS_CONSOLE_META_POLICY_REJECT"));
    manager().createRequestedSocketPolicies("h.com", PlatformSocketAddress(), hMaster);
    // Walks the whole list, because a lookup by URL would return a single file and hide a
    // duplicate. Each comparison adds 0 or 1.
    int files = 0;
    for (PolicyFile* f = manager().firstPolicy(); f; f = f->next())
        files += f->url().equalsCString("xmlsocket://h.com:5000");
    EXPECT_EQ(files, 1) << "a served request gets no second file";
}

// HTTP fetches run in two halves: a service pass hands the manager's requests to the player, then
// servePolicyRequests() carries them out against the loopback server and reports the results back.
class HttpPolicyLoadingTest : public PolicyTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the manager and the player used below come from it.
        PolicyTest::SetUp();
        ASSERT_TRUE(server.isListening());
        // A permissive master, so that subdirectory files are judged at once.
        server.serve("/crossdomain.xml", "text/x-cross-domain-policy",
                     "<cross-domain-policy><site-control permitted-cross-domain-policies='all'/></cross-domain-policy>");
        manager().loadPolicyFile(server.url("/crossdomain.xml").c_str(), nullptr);
        servicePass();
        servePolicyRequests(*player);
        // Drops the messages of the master file, so that log checks in a test see just what the
        // test itself caused.
        player->log.clear();
    }

    // Runs one fetch to its end and returns the file listed under the requested URL, even after a
    // redirect. Exactly one request is expected, so a path the manager already knows must not be
    // loaded again this way.
    PolicyFile* load(const std::string& path)
    {
        const std::string url = server.url(path);
        manager().loadPolicyFile(url.c_str(), nullptr);
        servicePass();
        EXPECT_EQ(servePolicyRequests(*player), 1);
        return file(url);
    }

    LoopbackHttpServer server;
};

TEST_F(HttpPolicyLoadingTest, RedirectsWithinTheHostAreAcceptedAndAcrossHostsRejected)
{
    server.redirect("/moved/policy.xml", server.url("/landed/policy.xml"));
    server.serve("/landed/policy.xml", "text/xml", "<cross-domain-policy/>");
    // The file stays listed under the URL that was asked for, but its scope comes from where the
    // answer was found: the directory is /landed/ and not /moved/.
    PolicyFile* moved = load("/moved/policy.xml");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->state(), POLICY_ACTIVE);
    EXPECT_STREQ(moved->finalUrl().buffer(), server.url("/landed/policy.xml").c_str());
    EXPECT_STREQ(moved->directory().buffer(), server.url("/landed/").c_str());
    const auto* redirect = player->findLog("IDS_CONSOLE_POLICY_FILE_REDIRECT");
    ASSERT_NE(redirect, nullptr);
    EXPECT_EQ(redirect->args,
              (std::vector<std::string>{server.url("/moved/policy.xml"), server.url("/landed/policy.xml")}));

    const std::string elsewhere = "http://localhost:" + std::to_string(server.port()) + "/landed/policy.xml";
    server.redirect("/away.xml", elsewhere);
    PolicyFile* away = load("/away.xml");
    EXPECT_EQ(away->state(), POLICY_REJECTED);
    const auto* crossDomain = player->findLog("IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN");
    ASSERT_NE(crossDomain, nullptr);
    EXPECT_EQ(crossDomain->args, (std::vector<std::string>{server.url("/away.xml"), elsewhere}));
}

TEST_F(HttpPolicyLoadingTest, ContentTypesAndSizes)
{
    // The parameters after the semicolon are cut off before the type is judged and stored, which
    // leaves text/plain.
    server.serve("/a/p.xml", "text/plain; charset=utf-8", "<cross-domain-policy/>");
    // The body is a valid policy in the first four cases, so the content type alone decides them:
    // application/json and a missing type are refused, each with a message of its own.
    server.serve("/b/p.xml", "application/json", "<cross-domain-policy/>");
    server.serve("/c/p.xml", "", "<cross-domain-policy/>");
    server.serve("/d/p.xml", "application/xhtml+xml", "<cross-domain-policy/>");
    // The padding of 1,048,576 spaces and 43 bytes of tags make 1,048,619 bytes, more than an HTTP
    // policy file may have.
    server.serve("/e/p.xml", "text/xml", "<cross-domain-policy>" + std::string(1 << 20, ' ') + "</cross-domain-policy>");
    server.serve("/f/p.xml", "text/xml", "<not-a-policy/>");
    EXPECT_EQ(load("/a/p.xml")->state(), POLICY_ACTIVE);
    EXPECT_STREQ(file(server.url("/a/p.xml"))->contentType().buffer(), "text/plain");
    EXPECT_EQ(load("/b/p.xml")->state(), POLICY_REJECTED);
    const auto* badType = player->findLog("IDS_CONSOLE_BAD_POLICY_FILE_TYPE");
    ASSERT_NE(badType, nullptr);
    EXPECT_EQ(badType->args, (std::vector<std::string>{server.url("/b/p.xml"), "application/json"}));
    EXPECT_EQ(load("/c/p.xml")->state(), POLICY_REJECTED);
    EXPECT_TRUE(player->logged("IDS_CONSOLE_NO_POLICY_FILE_TYPE"));
    EXPECT_EQ(load("/d/p.xml")->state(), POLICY_ACTIVE);
    EXPECT_EQ(load("/e/p.xml")->state(), POLICY_REJECTED);
    EXPECT_TRUE(player->logged("IDS_CONSOLE_POLICY_FILE_TOO_BIG"));
    EXPECT_EQ(load("/f/p.xml")->state(), POLICY_REJECTED);
    EXPECT_TRUE(player->logged("IDS_CONSOLE_BAD_POLICY_FILE"));
    // Nothing is served at this path, so the file fails; it is not rejected, as there was no
    // policy text to turn down.
    EXPECT_EQ(load("/missing.xml")->state(), POLICY_FAILED);
}

// Hostile files served over HTTP, each under the size limit: 300,000
// unclosed nested elements (900 KB) and 140,000 closed ones with a grant
// after them are skipped without recursion; an attribute of 900 KB of '&'
// is read in linear time. Generous time bounds (about ten times the
// measured ones).
TEST_F(HttpPolicyLoadingTest, DeepAndAmpersandFilesAreReadInTime)
{
    const auto repeat = [](const std::string& piece, size_t count) {
        std::string text;
        text.reserve(piece.size() * count);
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    const std::string grant = "<allow-access-from domain='a.com'/>";
    struct Case {
        const char* path;
        std::string body;
        int state;
    };
    // With their tags the three bodies have 900,021, 980,078 and 900,087 bytes. The two valid ones
    // carry the grant behind the long part, so it takes effect only if the reader gets all the way
    // through.
    const Case cases[] = {
        {"/unclosed/p.xml", "<cross-domain-policy>" + repeat("<a>", 300000), POLICY_REJECTED},
        {"/closed/p.xml",
         "<cross-domain-policy>" + repeat("<a>", 140000) + repeat("</a>", 140000) + grant + "</cross-domain-policy>",
         POLICY_ACTIVE},
        {"/ampersands/p.xml",
         "<cross-domain-policy><x v='" + std::string(900000, '&') + "'/>" + grant + "</cross-domain-policy>",
         POLICY_ACTIVE},
    };
    for (const Case& c : cases) {
        // A body over the limit would be turned down for its size before the parser saw it, and
        // the unclosed case would then pass without testing the nesting.
        ASSERT_LE(c.body.size(), PolicyFileManager::kMaxHttpPolicyBytes) << c.path;
        server.serve(c.path, "text/xml", c.body);
        // Real time is measured here, over the whole load including the transfer. The bound is
        // stretched by kSanitizerSlowdown for instrumented builds.
        const auto start = std::chrono::steady_clock::now();
        PolicyFile* served = load(c.path);
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::seconds(10) * testsupport::kSanitizerSlowdown) << c.path;
        ASSERT_NE(served, nullptr) << c.path;
        EXPECT_EQ(served->state(), c.state) << c.path;
        EXPECT_EQ(served->grants(kGrantAccess, "a.com", true, nullptr, 0), c.state == POLICY_ACTIVE) << c.path;
    }
}

TEST_F(HttpPolicyLoadingTest, RequestsForFilesAlreadyKnownOrRefused)
{
    const std::string url = server.url("/crossdomain.xml");
    // The length of the list is compared before and after, since none of the four requests that
    // follow may add a file: a known URL, the same URL with an upper-case scheme, a mailto URL,
    // and a URL the player refuses.
    int before = 0;
    for (PolicyFile* f = manager().firstPolicy(); f; f = f->next())
        ++before;
    manager().loadPolicyFile(url.c_str(), nullptr);
    manager().loadPolicyFile(("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/crossdomain.xml").c_str(),
                             nullptr);
    manager().loadPolicyFile("mailto:x", nullptr);
    player->urlRequestAnswer = 0;
    manager().loadPolicyFile(server.url("/refused.xml").c_str(), nullptr);
    int after = 0;
    for (PolicyFile* f = manager().firstPolicy(); f; f = f->next())
        ++after;
    EXPECT_EQ(after, before);
    player->urlRequestAnswer = SecurityPlayerServices::kUrlRequestAllowed;
    manager().loadPolicyFile("http://h:80/p.xml", nullptr);
    EXPECT_NE(file("http://h/p.xml"), nullptr) << "the default port goes";

    // An explicit file that nobody waits on fails without a message.
    manager().loadPolicyFile(server.url("/gone.xml").c_str(), nullptr);
    servicePass();
    // Takes the request out of the player without serving it, so that the test can report the
    // failed fetch by hand in the next line.
    player->takeRequests(SecurityPlayerServices::kRequestKindPolicyFile);
    manager().policyFileLoaded(server.url("/gone.xml").c_str(), nullptr, false, nullptr, nullptr);
    EXPECT_FALSE(player->logged("IDS_CONSOLE_NO_POLICY_FILE"));
    // The end of a fetch for a file the manager does not know changes nothing.
    manager().policyFileLoaded("http://unknown/p.xml", nullptr, true, "<cross-domain-policy/>", nullptr);
    // While the player shuts down nothing is done.
    player->shuttingDown = true;
    manager().policyFileLoaded(server.url("/refused.xml").c_str(), nullptr, true, "", nullptr);
    servicePass();
    player->shuttingDown = false;
}

TEST_F(HttpPolicyLoadingTest, AResponseWithoutHeadersMakesTheHostAll)
{
    manager().loadPolicyFile("http://nohdr.com/crossdomain.xml", nullptr);
    manager().loadPolicyFile("http://other.com/crossdomain.xml", nullptr);
    // The last argument stands for the response headers and is null although the fetch succeeded.
    // The file is judged within the call, so no service pass is needed before its state is
    // checked.
    manager().policyFileLoaded("http://nohdr.com/crossdomain.xml", "http://nohdr.com/crossdomain.xml", true,
                               "<cross-domain-policy/>", nullptr);
    manager().policyFileLoaded("http://other.com/crossdomain.xml", "http://other.com/crossdomain.xml", true,
                               "<cross-domain-policy/>", nullptr);
    // Two hosts lack headers but the message appears once, so the limit on it is not kept per
    // host.
    EXPECT_EQ(countLogged("IDS_CONSOLE_POLICY_FILE_NO_HEADERS"), 1) << "once per manager";
    EXPECT_EQ(table().domainForUrl("nohdr.com")->httpMetaPolicy().source, META_SOURCE_NO_HEADERS);
    EXPECT_EQ(file("http://nohdr.com/crossdomain.xml")->state(), POLICY_ACTIVE);
}

}  // namespace
