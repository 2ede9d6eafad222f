/*
 * Drives CTSSLSocket against listeners on the loopback address and pins down what its calls
 * answer. In a read, 0 means nothing to give now, whether no bytes have come yet or there is no
 * connection, while -1 means the connection ended or was refused. The helpers below therefore poll
 * on 0, stop on -1 and give up on a real-time limit. The time-out test swaps the socket's wait
 * step for one that moves a virtual clock, so no real waiting is needed. The TLS fixture makes its
 * own certificate authority, so trust can be granted or withheld for each case.
 */
#include "shell/ios/platform/CTSSLSocket.h"

#include "host/base/Clock.h"
#include "tests/host/HostClockScope.h"
#include "tests/support/net/FullBacklogListener.h"
#include "tests/support/net/LoopbackEchoServer.h"
#include "tests/support/net/LoopbackTlsServer.h"
#include "tests/support/net/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Reads until `wanted` bytes came or the socket answered -1, for at most a
// few real seconds; the last answer goes to *last.
std::string readUpTo(CTSSLSocket& socket, size_t wanted, int* last = nullptr)
{
    // The buffer is offered whole, not cut to `wanted`, so the result may be longer than asked;
    // callers that compare the exact text also notice surplus bytes that come with the last read.
    std::string got;
    char buffer[256];
    int n = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < wanted && std::chrono::steady_clock::now() < limit) {
        n = socket.read(buffer, sizeof buffer);
        if (n < 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (last)
        *last = n;
    return got;
}

// Reads until the socket answers something other than 0.
int readUntilAnswer(CTSSLSocket& socket)
{
    char buffer[64];
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int n = 0;
    // When the limit passes this returns 0, so a test expecting -1 fails instead of hanging.
    while ((n = socket.read(buffer, sizeof buffer)) == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return n;
}

TEST(CTSSLSocketTest, WithoutAConnectionReadsAndWritesAnswerZero) {
    CTSSLSocket socket;
    char buffer[8];
    EXPECT_EQ(socket.read(buffer, sizeof buffer), 0) << "never connected";
    EXPECT_EQ(socket.write("x", 1), 0);
    EXPECT_EQ(socket.close(), 1);
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    // The same object is used again after a close without a connection, then closed: it must go
    // back to answering 0, not the -1 that a peer's close gives.
    ASSERT_TRUE(socket.connect("127.0.0.1", server.port(), false));
    EXPECT_EQ(socket.close(), 1);
    EXPECT_FALSE(socket.isConnected());
    EXPECT_EQ(socket.read(buffer, sizeof buffer), 0) << "after close";
    EXPECT_EQ(socket.write("x", 1), 0) << "after close";
    EXPECT_EQ(socket.close(), 1) << "closing twice";
}

TEST(CTSSLSocketTest, APlainConnectionEchoesAndAPeerCloseReadsAsMinusOne) {
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    CTSSLSocket socket;
    ASSERT_TRUE(socket.connect("127.0.0.1", server.port(), true));
    EXPECT_EQ(socket.write("hello", 5), 5);
    EXPECT_EQ(readUpTo(socket, 5), "hello");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The peer's close is asked for once the server has counted the connection, so there is one
    // for it to end.
    while (server.acceptedCount() < 1 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.closeConnections();
    EXPECT_EQ(readUntilAnswer(socket), -1) << "the peer's end is -1, not 0 for ever";
    char byte;
    EXPECT_EQ(socket.read(&byte, 1), -1) << "and stays so";
}

TEST(CTSSLSocketTest, ConnectingToNothingFails) {
    CTSSLSocket socket;
    // Null and empty hosts are both refused; connect says so with false, connectSecure with the
    // number 0.
    EXPECT_FALSE(socket.connect(nullptr, 80, false));
    EXPECT_FALSE(socket.connect("", 80, false));
    EXPECT_EQ(socket.connectSecure("", 80, false), 0);
}

// A peer that never answers: the open time-out ends the wait of a read and
// of connectSecure, on the virtual clock each 20 ms step moves.
TEST(CTSSLSocketTest, AConnectionThatNeverOpensEndsAfterTheOpenTimeout) {
    FullBacklogListener blackHole;
    if (!blackHole.isFull())
        GTEST_SKIP() << "the accept queue could not be filled here";
    // The virtual clock is in place before any socket begins to open, so the whole time-out runs
    // on it.
    HostVirtualClockScope clock;
    // Static, so the lambda can reach it without a capture; it is reset by hand before each of the
    // two measurements.
    static int steps;
    steps = 0;
    CTSSLSocket::setWaitStep([](int milliseconds) {
        ++steps;
        // Milliseconds to nanoseconds: a 20 ms step moves the clock by 20,000,000.
        host::Clock::advance(static_cast<host::Nanoseconds>(milliseconds) * 1'000'000);
    });
    // The time-out divided by one 20 ms step in nanoseconds; a time-out of 1 s, for example, would
    // give 50. The checks allow one step either way for rounding at the ends.
    const int expectedSteps = static_cast<int>(host::SocketStreamPair::kDefaultOpenTimeout / 20'000'000);
    {
        CTSSLSocket socket;
        // connect answers true as soon as opening has begun, so it is the read below that waits
        // and reports the failure.
        ASSERT_TRUE(socket.connect("127.0.0.1", blackHole.port(), false)) << "opening has begun";
        char byte;
        EXPECT_EQ(socket.read(&byte, 1), -1);
        EXPECT_GE(steps, expectedSteps - 1);
        EXPECT_LE(steps, expectedSteps + 1);
    }
    steps = 0;
    {
        CTSSLSocket socket;
        EXPECT_EQ(socket.connectSecure("127.0.0.1", blackHole.port(), false), 0);
        EXPECT_GE(steps, expectedSteps - 1);
    }
    // The step is set on the class, not on a socket, so left in place it would go on counting and
    // moving the clock in later tests.
    CTSSLSocket::setWaitStep(nullptr);
}

// Gives each test a fresh authority and its certificate as a PEM file, since setTrust is handed a
// file path. A failed ASSERT in SetUp keeps the test body from running.
class CTSSLSocketTls : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(authority.isValid());
        caFile = folder.write("ca.pem", authority.certificatePem());
    }
    TestCertificateAuthority authority;
    TemporaryFolder folder;
    std::string caFile;
};

TEST_F(CTSSLSocketTls, ConnectSecureAnswersTenOnlyForAVerifiedPeer) {
    struct Row {
        const char* name;
        TestCertificate certificate;
        bool trustTestCa;
        int answer;
    };
    // The last row has a trusted signer but a certificate for other.example, while the connection
    // asks for localhost: a good chain alone must not give 10.
    const Row rows[] = {
        {"signed by the trusted test CA", authority.issue({"localhost"}, {"127.0.0.1"}), true, 10},
        {"self-signed", TestCertificateAuthority::selfSigned({"localhost"}, {"127.0.0.1"}), true, 0},
        {"signed, only the system store trusted", authority.issue({"localhost"}, {"127.0.0.1"}), false, 0},
        {"signed for another name", authority.issue({"other.example"}), true, 0},
    };
    for (const Row& row : rows) {
        // A new server for each row keeps the handshake count at the end of the loop to that row's
        // own connection.
        LoopbackTlsServer server({row.certificate, LoopbackTlsServer::Mode::kEcho, {}, 0, 0});
        ASSERT_TRUE(server.isListening()) << row.name;
        CTSSLSocket socket;
        if (row.trustTestCa)
            socket.setTrust({caFile});
        EXPECT_EQ(socket.connectSecure("localhost", server.port(), false), row.answer) << row.name;
        // After a refused handshake the socket answers -1, unlike the 0 of one that never
        // connected, so a caller can't take it for a quiet line.
        if (row.answer != CTSSLSocket::kSecureConnection) {
            EXPECT_EQ(socket.write("secret", 6), -1) << row.name << ": nothing goes to an unverified peer";
            char byte;
            EXPECT_EQ(socket.read(&byte, 1), -1) << row.name;
            continue;
        }
        EXPECT_EQ(socket.write("over tls", 8), 8) << row.name;
        EXPECT_EQ(readUpTo(socket, 8), "over tls") << row.name;
        socket.close();
        EXPECT_EQ(server.handshakesCompleted(), 1) << row.name;
    }
}

TEST(CTSSLSocketTest, ThePlatformAnswersToTheTransports) {
    CTSSLSocket socket;
    EXPECT_EQ(CTSSLSocket::secureSocketsAvailable(), 1);
    // Starting TLS on a tunnel and asking for the local address are answered 0 or null even though
    // a socket is given.
    EXPECT_EQ(CTSSLSocket::startTLSOnTunnel(&socket), 0);
    EXPECT_EQ(CTSSLSocket::localAddressRecord(&socket), nullptr);
    EXPECT_EQ(CTSSLSocket::localAddressValue(&socket), 0);
}

// The transports read, write and close from their connection threads; the
// socket's lock serialises them.
TEST(CTSSLSocketTest, ReadsAndWritesFromTwoThreadsShareOneConnection) {
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    CTSSLSocket socket;
    ASSERT_TRUE(socket.connect("127.0.0.1", server.port(), false));
    constexpr int kRounds = 200;
    std::thread writer([&] {
        // A failed ASSERT leaves just this lambda, so the thread still ends and the join below
        // returns.
        for (int i = 0; i < kRounds; ++i)
            ASSERT_EQ(socket.write("0123456789", 10), 10);
    });
    const std::string got = readUpTo(socket, 10 * kRounds);
    writer.join();
    EXPECT_EQ(got.size(), size_t{10} * kRounds);
    std::string expected;
    for (int i = 0; i < kRounds; ++i)
        expected += "0123456789";
    // One thread does all the writing, so the order is fixed: 200 rounds of 10 bytes give 2000,
    // and a lost, repeated or torn piece shows up here.
    EXPECT_EQ(got, expected);
}

}  // namespace
