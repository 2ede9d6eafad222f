// A connection against a real server: nginx's RTMP module on loopback
// (skipped when it is not installed). The connect native starts the
// transport over a host socket; the service pass plays the player's tick:
// "Success", createStream answered on its own responders, a call without a
// responder leaving no pending call, close ending both threads, and the
// server's end reported once as "Closed". RTMPS through nginx's stream
// module ending TLS in front of the RTMP port: a certificate of the run's
// own CA connects over TLS, a self-signed one fails once.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/support/net/TestCertificates.h"

#include <chrono>
#include <thread>

namespace rtmpconnectiontest {
namespace {

class NginxConnectionTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        if (!rtmptest::serverAvailable())
            GTEST_SKIP() << "nginx with its RTMP module is not installed";
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(rtmptest::awaitListening(server.port)) << "nginx did not listen";
        rtmp->socketOptions.refuse = false;
    }
    // A responder whose onResult records its argument as a number.
    ScriptObject* responder(std::vector<double>* heard)
    {
        ScriptObject* r = classic->keep(classic->newScriptObject(0));
        r->setVariableByCString("onResult", ScriptAtom::object(classic->newFunction([heard](NativeCallInfo& info) {
                                    heard->push_back(info.argc ? info.argv[0].numberValue() : -1);
                                    info.result = ScriptAtom::undefined();
                                })),
                                0);
        return r;
    }
    // Connects a classic object to the server's "live" application and
    // ticks until "Success".
    ScriptObject* connected()
    {
        ScriptObject* nc = newConnectionObject();
        const std::string uri = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live";
        EXPECT_TRUE(isTrue(connect(nc, str(uri))));
        EXPECT_TRUE(tickUntil([&] { return !statuses.empty(); }, 2000));
        EXPECT_EQ(statuses, (std::vector<Status>{{"NetConnection.Connect.Success", "status"}}));
        return nc;
    }

    rtmptest::NginxServer server;
};

TEST_F(NginxConnectionTest, ConnectCallsAndClose)
{
    ScriptObject* nc = connected();
    NetConnection* connection = connectionOf(nc);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->io->isOpen());
    EXPECT_FALSE(connection->keepsStreamsOnClose());
    EXPECT_EQ(connection->io->protocolName(), std::string("rtmp"));

    std::vector<double> first, second, third;
    call(nc, NetConnection::kCall, {str("createStream"), ScriptAtom::object(responder(&first))});
    ASSERT_TRUE(tickUntil([&] { return !first.empty(); }, 2000));
    EXPECT_EQ(first, (std::vector<double>{1}));
    call(nc, NetConnection::kCall, {str("createStream"), ScriptAtom::object(responder(&second))});
    call(nc, NetConnection::kCall, {str("createStream"), ScriptAtom::object(responder(&third))});
    ASSERT_TRUE(tickUntil([&] { return !second.empty() && !third.empty(); }, 2000));
    // nginx gives every createStream message stream 1; each responder
    // hears its own answer once, and no call is left waiting.
    EXPECT_EQ(second, (std::vector<double>{1}));
    EXPECT_EQ(third, (std::vector<double>{1}));
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(connection->pendingCalls, nullptr);

    call(nc, NetConnection::kCall, {str("noSuchMethod"), ScriptAtom::null()});
    EXPECT_EQ(connection->pendingCalls, nullptr);

    NetConnectionIO* io = connection->io;
    call(nc, NetConnection::kClose, {});
    EXPECT_TRUE(awaitThreadsFinished(io));
    // The next tick removes the connection; its transport is reaped.
    tickUntil([&] { return rtmp->connectionCount() == 0; }, 500);
    NetConnectionIO::reapClosed(&rtmp->closing);
    EXPECT_EQ(rtmp->closingCount(), 0);
}

TEST_F(NginxConnectionTest, TheServersEndIsReportedOnceAsClosed)
{
    ScriptObject* nc = connected();
    NetConnection* connection = connectionOf(nc);
    ASSERT_NE(connection, nullptr);
    rtmptest::stop(server.pid);
    server.pid = -1;
    ASSERT_TRUE(tickUntil([&] { return rtmp->connectionCount() == 0; }, 5000));
    EXPECT_EQ(statuses, (std::vector<Status>{{"NetConnection.Connect.Success", "status"},
                                             {"NetConnection.Connect.Closed", "status"}}));
    rtmp->reapClosing();
    EXPECT_EQ(rtmp->closingCount(), 0);
}

// RTMPS with the "CONNECT" proxy type and no proxy configured: the direct
// attempt is a TLS socket, verified against the CA the test trusts.
class NginxTlsConnectionTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        if (!rtmptest::tlsFrontAvailable())
            GTEST_SKIP() << "nginx with its RTMP and stream modules is not installed";
        ASSERT_TRUE(authority.isValid());
        rtmp->socketOptions.refuse = false;
        rtmp->socketOptions.trust.caFile = folder.write("ca.pem", authority.certificatePem());
    }

    TestCertificateAuthority authority;
    TemporaryFolder folder;
};

TEST_F(NginxTlsConnectionTest, ATrustedCertificateConnectsOverTlsAndASelfSignedOneFailsOnce)
{
    const struct {
        const char* name;
        TestCertificate certificate;
        bool connects;
    } rows[] = {
        {"signed by the trusted CA", authority.issue({"localhost"}, {"127.0.0.1"}), true},
        {"self-signed", TestCertificateAuthority::selfSigned({"localhost"}, {"127.0.0.1"}), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rtmptest::NginxServer server;
        ASSERT_TRUE(server.startWithTls(row.certificate.certificatePem, row.certificate.keyPem));
        ASSERT_TRUE(rtmptest::awaitListening(server.tlsPort)) << "nginx did not listen";
        statuses.clear();
        rtmp->connectLog->list.clear();
        ScriptObject* nc = newConnectionObject();
        nc->setStringByCString("proxyType", "CONNECT");
        const std::string uri = "rtmps://127.0.0.1:" + std::to_string(server.tlsPort) + "/live";
        EXPECT_TRUE(isTrue(connect(nc, str(uri))));
        ASSERT_TRUE(tickUntil([&] { return !statuses.empty(); }, 5000));
        const std::vector<testsupport::RtmpConnectLog::Attempt> attempts = rtmp->connectLog->attempts();
        ASSERT_FALSE(attempts.empty());
        EXPECT_EQ(attempts[0].kind, "tls");
        EXPECT_EQ(attempts[0].port, server.tlsPort);
        if (row.connects) {
            EXPECT_EQ(statuses, (std::vector<Status>{{"NetConnection.Connect.Success", "status"}}));
            EXPECT_TRUE(isTrue(call(nc, NetConnection::kUsingTls, {})));
            std::vector<double> heard;
            ScriptObject* r = classic->keep(classic->newScriptObject(0));
            r->setVariableByCString(
                "onResult", ScriptAtom::object(classic->newFunction([&heard](NativeCallInfo& info) {
                    heard.push_back(info.argc ? info.argv[0].numberValue() : -1);
                    info.result = ScriptAtom::undefined();
                })),
                0);
            call(nc, NetConnection::kCall, {str("createStream"), ScriptAtom::object(r)});
            ASSERT_TRUE(tickUntil([&] { return !heard.empty(); }, 2000)) << "a call through the TLS front";
            EXPECT_EQ(heard, (std::vector<double>{1}));
        } else {
            // The failed attempt reports no code of its own (the socket
            // answers 0): the connect fails once.
            tickUntil([] { return false; }, 300);
            EXPECT_EQ(statuses, (std::vector<Status>{{"NetConnection.Connect.Failed", "error"}}));
        }
        NetConnection* connection = connectionOf(nc);
        NetConnectionIO* io = connection ? connection->io : nullptr;
        call(nc, NetConnection::kClose, {});
        if (io) {
            EXPECT_TRUE(awaitThreadsFinished(io));
        }
        tickUntil([&] { return rtmp->connectionCount() == 0; }, 500);
        rtmp->reapClosing();
    }
}

}  // namespace
}  // namespace rtmpconnectiontest
