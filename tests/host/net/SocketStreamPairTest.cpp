/*
 * Runs SocketStreamPair against loopback peers: echo servers, a listener that never answers, and
 * TLS servers with certificates made during the run. A pair comes back from open() at once in the
 * opening status and moves on as its caller keeps asking status(), so the tests go through
 * waitWhileOpening() before they read or write. startTLS() may be called before or after the
 * connection is up, and in both cases the pair reports itself open only when the handshake is
 * done. Failures show up as a status and an error code on the pair, not as a null pointer from
 * open().
 */
#include "host/net/SocketStreamPair.h"
#include "tests/host/HostClockScope.h"
#include "tests/support/net/FullBacklogListener.h"
#include "tests/support/net/LoopbackEchoServer.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/LoopbackTlsServer.h"
#include "tests/support/net/TestCertificates.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using host::SocketStreamPair;
using host::StreamError;
using host::StreamStatus;

constexpr host::Nanoseconds kPairSecond = host::kNanosecondsPerSecond;

// Polls the pair (as its callers do) until it leaves the opening status, for
// at most a few real seconds.
StreamStatus waitWhileOpening(SocketStreamPair& pair)
{
    // The steady clock bounds the wait, so it ends even where a test has put the host clock under
    // virtual control.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    StreamStatus status = pair.status();
    while (status == StreamStatus::kOpening && std::chrono::steady_clock::now() < limit) {
        // A pair without a socket has nothing to poll, so status() is simply asked again.
        if (pair.descriptor() != -1) {
            pollfd wait{pair.descriptor(), POLLIN | POLLOUT, 0};
            poll(&wait, 1, 10);
        }
        // poll() only paces the loop and its result is dropped; the change of status comes from
        // this call.
        status = pair.status();
    }
    return status;
}

// Reads until `size` bytes came, the end, or a few real seconds.
std::string readAtLeast(SocketStreamPair& pair, size_t size)
{
    // The result can be shorter than size when the stream ends or time runs out, and longer when
    // more was waiting: one read takes up to 4096 bytes.
    std::string got;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < size && std::chrono::steady_clock::now() < limit) {
        char buffer[4096];
        const int64_t n = pair.read(buffer, sizeof buffer);
        if (n < 0)
            break;
        if (n > 0) {
            got.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // A read of 0 means either that nothing has arrived yet or that the stream has ended. The
        // status tells them apart; without this check an ended stream would be polled until the
        // limit.
        if (pair.status() != StreamStatus::kOpen)
            break;
        pollfd wait{pair.descriptor(), POLLIN, 0};
        poll(&wait, 1, 10);
    }
    return got;
}

TEST(SocketStreamPairTest, CarriesBytesBothWaysAndSeesThePeerEnd) {
    for (const auto family : {LoopbackEchoServer::Family::kIPv4, LoopbackEchoServer::Family::kIPv6}) {
        if (family == LoopbackEchoServer::Family::kIPv6 && !loopbackHasIPv6())
            continue;
        LoopbackEchoServer echo(family);
        ASSERT_TRUE(echo.isListening());
        const std::string host = family == LoopbackEchoServer::Family::kIPv4 ? "127.0.0.1" : "::1";
        std::unique_ptr<SocketStreamPair> pair = SocketStreamPair::open(host, echo.port());
        ASSERT_EQ(waitWhileOpening(*pair), StreamStatus::kOpen) << pair->errorText();
        EXPECT_FALSE(pair->isSecure());

        // Written in pieces with the echo read in between, so that neither
        // side's buffers fill.
        const std::string message(1 << 20, 'm');
        std::string echoed;
        size_t sent = 0;
        while (sent < message.size()) {
            // If each write is taken whole, 1,048,576 bytes go out in 128 pieces of 8192. After a
            // partial write the last piece is smaller, and min() keeps it inside the message.
            const int64_t n = pair->write(message.data() + sent, std::min<size_t>(8192, message.size() - sent));
            ASSERT_GT(n, 0);
            sent += static_cast<size_t>(n);
            char buffer[16384];
            int64_t got;
            // Drains what has come back so far. A 0 means nothing is waiting now, so the loop
            // returns to writing instead of blocking.
            while ((got = pair->read(buffer, sizeof buffer)) > 0)
                echoed.append(buffer, static_cast<size_t>(got));
        }
        // Collects the part of the echo still on its way; with nothing outstanding the size is 0
        // and the call returns at once.
        echoed += readAtLeast(*pair, message.size() - echoed.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of a megabyte
        // each.
        EXPECT_TRUE(echoed == message) << echoed.size() << " bytes came back";

        // The peer closes: the read end reaches its end, reads answer 0 with
        // status 5 (the caller turns that into -1).
        while (echo.acceptedCount() < 1)
            usleep(1000);
        echo.closeConnections();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pair->status() == StreamStatus::kOpen && std::chrono::steady_clock::now() < limit) {
            // The answer is not used. The end of the stream has to show in status() without a read
            // being made here.
            pair->hasBytesAvailable();
            usleep(1000);
        }
        EXPECT_EQ(pair->status(), StreamStatus::kAtEnd);
        char byte;
        EXPECT_EQ(pair->read(&byte, 1), 0);
        pair->close();
        EXPECT_EQ(pair->status(), StreamStatus::kClosed);
        // The same read answered 0 at the end of the stream; after close() it answers -1, so a
        // caller can tell the two states apart.
        EXPECT_EQ(pair->read(&byte, 1), -1);
        EXPECT_EQ(pair->write("x", 1), -1);
    }
}

// A peer that answers each one-byte request with two one-byte writes and
// leaves Nagle on holds the second byte until the first is acknowledged.
// The pair acknowledges what it reads at once, so an exchange does not wait
// for the receiver's delayed acknowledgement (40 ms or more on Linux) each
// time: 40 exchanges take well under a second.
TEST(SocketStreamPairTest, APeerThatHoldsSmallWritesForTheAcknowledgementIsNotKeptWaiting) {
    constexpr int kExchanges = 40;
    int port = 0;
    const int listener = listenOnLoopback(false, 1, &port);
    ASSERT_NE(listener, -1);
    std::thread peer([listener] {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd == -1)
            return;
        char request;
        for (int k = 0; k < kExchanges && recv(fd, &request, 1, MSG_WAITALL) == 1; ++k) {
            // Two separate sends are essential: one send of both bytes would leave Nagle nothing
            // to hold back. MSG_NOSIGNAL turns a vanished reader into an error return instead of a
            // SIGPIPE that ends the process.
            if (send(fd, "a", 1, MSG_NOSIGNAL) != 1 || send(fd, "b", 1, MSG_NOSIGNAL) != 1)
                break;
        }
        close(fd);
    });
    std::unique_ptr<SocketStreamPair> pair = SocketStreamPair::open("127.0.0.1", port);
    ASSERT_EQ(waitWhileOpening(*pair), StreamStatus::kOpen) << pair->errorText();
    const auto start = std::chrono::steady_clock::now();
    int answered = 0;
    for (; answered < kExchanges; ++answered) {
        // The next request goes out only after both bytes of the last answer are in, so a delay in
        // any exchange adds to the total.
        if (pair->write("?", 1) != 1 || readAtLeast(*pair, 2) != "ab")
            break;
    }
    // Taken before the teardown, so closing and joining do not count towards the time.
    const auto took = std::chrono::steady_clock::now() - start;
    // Closing comes before the join: if the exchanges stopped early, the peer is still blocked in
    // recv() and only the end of the connection lets it finish.
    pair->close();
    peer.join();
    close(listener);
    EXPECT_EQ(answered, kExchanges);
    // Forty delayed acknowledgements of 40 ms would add up to 1,600 ms, twice this bound.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 800)
        << "the exchanges waited for delayed acknowledgements";
}

// (A host name that does not resolve is left out: finding that out may ask a
// name server off this machine.)
TEST(SocketStreamPairTest, FailuresToOpenAreErrorsNeverConnectedStreams) {
    int port = 0;
    const int fd = listenOnLoopback(false, 1, &port);
    ASSERT_NE(fd, -1);
    // Opening and closing a listener yields a port number on which nobody listens now, so a
    // connect to it is refused.
    close(fd);
    // The port is an int, so 70000, beyond the 16-bit maximum of 65535, reaches open() without
    // being cut down.
    struct Row {
        const char* name;
        std::string host;
        int port;
        StreamError error;
    } rows[] = {
        {"refused", "127.0.0.1", port, StreamError::kCannotConnect},
        {"emptyHost", "", 80, StreamError::kInvalidRequest},
        {"portZero", "127.0.0.1", 0, StreamError::kInvalidRequest},
        {"portTooLarge", "127.0.0.1", 70000, StreamError::kInvalidRequest},
    };
    for (const Row& row : rows) {
        std::unique_ptr<SocketStreamPair> pair = SocketStreamPair::open(row.host, row.port);
        // Even a request that is invalid from the start gives an object, which carries the error.
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(waitWhileOpening(*pair), StreamStatus::kError) << row.name;
        EXPECT_EQ(pair->error(), row.error) << row.name << ": " << pair->errorText();
        char byte;
        EXPECT_EQ(pair->read(&byte, 1), -1) << row.name;
        EXPECT_EQ(pair->write("x", 1), -1) << row.name;
        EXPECT_FALSE(pair->startTLS()) << row.name;
    }
}

TEST(SocketStreamPairTest, ABlackHoledConnectEndsInErrorAfterTheOpenTimeoutOnTheVirtualClock) {
    // With its accept queue full the listener neither accepts nor refuses, so a connect stays
    // pending and only the pair's own time-out can end it.
    FullBacklogListener blackHole;
    if (!blackHole.isFull())
        GTEST_SKIP() << "the accept queue could not be filled here";
    HostVirtualClockScope clock;
    for (const host::Nanoseconds timeout : {SocketStreamPair::kDefaultOpenTimeout, 5 * kPairSecond}) {
        // The default is tested by leaving the argument out, which also proves that open() applies
        // it.
        std::unique_ptr<SocketStreamPair> pair = timeout == SocketStreamPair::kDefaultOpenTimeout
                                                     ? SocketStreamPair::open("127.0.0.1", blackHole.port())
                                                     : SocketStreamPair::open("127.0.0.1", blackHole.port(), timeout);
        EXPECT_EQ(pair->status(), StreamStatus::kOpening);
        // For the default this moves 29,999,999,999 ns, and the single nanosecond added below
        // reaches the limit exactly. The second pair opens with the clock already 30 s on, so its
        // time-out must count from its own open().
        host::Clock::advance(timeout - 1);
        EXPECT_EQ(pair->status(), StreamStatus::kOpening) << "not before the time-out";
        char byte;
        EXPECT_EQ(pair->read(&byte, 1), 0) << "a read while opening does not wait";
        host::Clock::advance(1);
        EXPECT_EQ(pair->status(), StreamStatus::kError);
        EXPECT_EQ(pair->error(), StreamError::kTimedOut);
        EXPECT_EQ(pair->read(&byte, 1), -1);
        EXPECT_EQ(pair->descriptor(), -1) << "the socket is let go";
    }
    EXPECT_EQ(SocketStreamPair::kDefaultOpenTimeout, 30 * kPairSecond);
}

// TLS: certificates made for this run, a loopback TLS server per row.
class SocketStreamPairTls : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running. The fixture is built anew for each
    // test, so each has its own authority and its own CA file.
    void SetUp() override {
        ASSERT_TRUE(authority.isValid());
        caFile = folder.write("ca.pem", authority.certificatePem());
    }
    TestCertificateAuthority authority;
    TemporaryFolder folder;
    std::string caFile;
};

TEST_F(SocketStreamPairTls, VerifiesThePeerAgainstTheTrustedCertificatesAndItsName) {
    struct Row {
        const char* name;
        TestCertificate certificate;
        std::string host;  // connected to
        // When false, TlsTrust stays as constructed and the test authority is unknown to the
        // client.
        bool trustTestCa;
        bool connects;
    };
    const TestCertificate signedForLocalhost = authority.issue({"localhost"}, {"127.0.0.1"});
    const Row rows[] = {
        {"signedTrustedByName", signedForLocalhost, "localhost", true, true},
        {"signedTrustedByAddress", signedForLocalhost, "127.0.0.1", true, true},
        {"signedButOnlyTheSystemStore", signedForLocalhost, "localhost", false, false},
        {"selfSigned", TestCertificateAuthority::selfSigned({"localhost"}, {"127.0.0.1"}), "localhost", true, false},
        {"nameMismatch", authority.issue({"other.example"}), "localhost", true, false},
        {"addressMismatch", authority.issue({"localhost"}, {"127.0.0.2"}), "127.0.0.1", true, false},
    };
    for (const Row& row : rows) {
        LoopbackTlsServer server({row.certificate, LoopbackTlsServer::Mode::kEcho, {}, 0, 0});
        ASSERT_TRUE(server.isListening()) << row.name;
        std::unique_ptr<SocketStreamPair> pair = SocketStreamPair::open(row.host, server.port());
        host::TlsTrust trust;
        if (row.trustTestCa)
            trust.caFile = caFile;
        // Called straight after open(), before the connection is awaited, so the wait below covers
        // both the connect and the handshake.
        ASSERT_TRUE(pair->startTLS(trust)) << row.name;
        const StreamStatus status = waitWhileOpening(*pair);
        if (!row.connects) {
            EXPECT_EQ(status, StreamStatus::kError) << row.name;
            // The error must be the security one; a plain connection failure would mean that the
            // certificate was never judged.
            EXPECT_EQ(pair->error(), StreamError::kSecurity) << row.name << ": " << pair->errorText();
            EXPECT_FALSE(pair->isSecure()) << row.name;
            EXPECT_EQ(pair->write("secret", 6), -1) << row.name << ": nothing goes to an unverified peer";
            continue;
        }
        ASSERT_EQ(status, StreamStatus::kOpen) << row.name << ": " << pair->errorText();
        EXPECT_TRUE(pair->isSecure());
        EXPECT_EQ(pair->write("over tls", 8), 8);
        EXPECT_EQ(readAtLeast(*pair, 8), "over tls") << row.name;
    }
}

TEST_F(SocketStreamPairTls, AServerOfferingOnlyTls10IsRefused) {
    const TestCertificate certificate = authority.issue({"localhost"}, {"127.0.0.1"});
    LoopbackTlsServer server({certificate, LoopbackTlsServer::Mode::kEcho, {}, TLS1_VERSION, TLS1_VERSION});
    ASSERT_TRUE(server.isListening());

    // The server does speak TLS 1.0: a client that allows it gets through.
    {
        // A control client, so that the refusal further down cannot be put down to a server that
        // is not working. It leaves certificate verification at OpenSSL's client default, which
        // does not reject an unknown issuer, and therefore needs no CA file.
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        // Current OpenSSL permits TLS 1.0 only at security level 0, hence the lowered level on the
        // context and in the cipher list.
        SSL_CTX_set_security_level(context, 0);
        SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(context, TLS1_VERSION);
        std::unique_ptr<SocketStreamPair> plain = SocketStreamPair::open("127.0.0.1", server.port());
        ASSERT_EQ(waitWhileOpening(*plain), StreamStatus::kOpen);
        // OpenSSL gets a descriptor of its own for the same connection, while the pair still owns
        // and closes the first one.
        const int fd = dup(plain->descriptor());
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        // The duplicated descriptor is non-blocking: step the handshake.
        int result = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // On a non-blocking socket SSL_connect() has to be called again until it returns 1; each
        // round waits for the direction OpenSSL asked for.
        while ((result = SSL_connect(ssl)) != 1 && std::chrono::steady_clock::now() < limit) {
            const int reason = SSL_get_error(ssl, result);
            if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
                break;
            pollfd wait{fd, static_cast<short>(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            poll(&wait, 1, 50);
        }
        EXPECT_EQ(result, 1) << "the control client could not speak TLS 1.0 to the server";
        EXPECT_EQ(SSL_version(ssl), TLS1_VERSION);
        SSL_free(ssl);
        // SSL_set_fd() does not hand over ownership, so SSL_free() leaves the duplicate open.
        close(fd);
        SSL_CTX_free(context);
    }

    host::TlsTrust trust;
    // The issuer is trusted and the name matches, which leaves the protocol version as the only
    // ground for refusal.
    trust.caFile = caFile;
    std::unique_ptr<SocketStreamPair> pair = SocketStreamPair::open("localhost", server.port());
    ASSERT_TRUE(pair->startTLS(trust));
    EXPECT_EQ(waitWhileOpening(*pair), StreamStatus::kError);
    EXPECT_EQ(pair->error(), StreamError::kSecurity) << pair->errorText();
    EXPECT_FALSE(pair->isSecure());
}

TEST_F(SocketStreamPairTls, TlsCanStartOnAnOpenPairAndTheCaFileMustBeReadable) {
    const TestCertificate certificate = authority.issue({"localhost"});
    LoopbackTlsServer server({certificate, LoopbackTlsServer::Mode::kEcho, {}, 0, 0});
    std::unique_ptr<SocketStreamPair> pair = SocketStreamPair::open("localhost", server.port());
    ASSERT_EQ(waitWhileOpening(*pair), StreamStatus::kOpen);
    host::TlsTrust trust;
    trust.caFile = caFile;
    ASSERT_TRUE(pair->startTLS(trust));
    EXPECT_FALSE(pair->startTLS(trust)) << "only once";
    // The pair was open a moment ago, so it has to fall back to the opening status during the
    // handshake; otherwise this wait would return before isSecure() is true.
    ASSERT_EQ(waitWhileOpening(*pair), StreamStatus::kOpen) << pair->errorText();
    EXPECT_TRUE(pair->isSecure());
    EXPECT_EQ(pair->write("late tls", 8), 8);
    EXPECT_EQ(readAtLeast(*pair, 8), "late tls");

    std::unique_ptr<SocketStreamPair> unreadable = SocketStreamPair::open("localhost", server.port());
    host::TlsTrust missing;
    // A path inside the test's own folder, where only ca.pem was written.
    missing.caFile = folder.path() + "/no-such-file.pem";
    EXPECT_FALSE(unreadable->startTLS(missing));
    // No wait is needed: the unreadable CA file makes startTLS() fail on the spot and puts the
    // pair in error.
    EXPECT_EQ(unreadable->status(), StreamStatus::kError);
    EXPECT_EQ(unreadable->error(), StreamError::kSecurity);
}

}  // namespace
