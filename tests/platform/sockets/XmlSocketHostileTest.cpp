// Servers that never end a message: the receive buffer keeps every byte
// until the zero byte comes, growing in amortised steps (it never copies
// the whole message per read), and the message arrives whole.
#include "tests/platform/sockets/ScriptedByteServer.h"
#include "tests/platform/sockets/XmlSocketFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace xmlsockettest {
namespace {

// Checks one delivered message of n bytes 'a' and the buffer's size when it
// was delivered.
void expectWholeMessage(const std::vector<std::string>& data, size_t n, int bufferSize)
{
    ASSERT_EQ(data.size(), 1u);
    ASSERT_EQ(data[0].size(), n);
    EXPECT_EQ(std::count(data[0].begin(), data[0].end(), 'a'), static_cast<std::ptrdiff_t>(n));
    EXPECT_LT(static_cast<double>(bufferSize), 3.0 * static_cast<double>(n)) << "memory below 3x the message";
}

TEST_F(XmlSocketTest, AMessageOfSixtyFourMegabytesFromALoopbackServerArrivesWhole)
{
    constexpr size_t kMessage = size_t{64} << 20;
    constexpr size_t kTrickle = size_t{1} << 20;
    // The first megabyte in one-byte writes, so that reads come a byte or a
    // few at a time; the rest in large writes (64 million one-byte writes
    // alone take over a minute of system calls here); then the zero byte.
    ScriptedByteServer server(std::string(kTrickle, 'a'), 1);
    ASSERT_TRUE(server.isListening());
    ScriptObject* object = newSocketObject();
    connectAllowed(object, server.port());
    XMLScriptSocket* socket = socketOf(object);
    ASSERT_NE(socket, nullptr);
    int sizeAtDelivery = 0;
    onCall = [&] { sizeAtDelivery = socket->receiveBuffer().bufferSize(); };

    // The trickle's own pace is the server's million system calls, which a
    // loaded machine stretches; a buffer that copied itself per read would
    // not finish it inside the pump's bound. The timed part is the bulk.
    ASSERT_TRUE(pumpUntil([&] { return server.sentAll(); }, 30));
    const auto start = std::chrono::steady_clock::now();
    server.send(std::string(kMessage - kTrickle, 'a') + std::string(1, '\0'));
    ASSERT_TRUE(pumpUntil([&] { return !data.empty(); }, 20));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    expectWholeMessage(data, kMessage, sizeAtDelivery);
    EXPECT_LT(seconds, 10.0 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(socket->receiveBuffer().length(), 0);
}

TEST_F(XmlSocketTest, OneByteReadsGrowTheBufferInAmortisedSteps)
{
    constexpr size_t kMessage = size_t{16} << 20;
    ScriptObject* object = newSocketObject();
    auto* socket = new XMLScriptSocket(services.get(), object, XMLScriptSocket::kModeFirst, PlatformSocketAddress());
    int sizeAtDelivery = 0;
    int growths = 0;
    int lastSize = 0;
    onCall = [&] { sizeAtDelivery = socket->receiveBuffer().bufferSize(); };
    const uint8_t a = 'a';
    const double start = testsupport::threadCpuSeconds();
    for (size_t i = 0; i < kMessage; ++i) {
        socket->onData(false, &a, 1);
        if (socket->receiveBuffer().bufferSize() != lastSize) {
            lastSize = socket->receiveBuffer().bufferSize();
            ++growths;
        }
    }
    const uint8_t zero = 0;
    socket->onData(false, &zero, 1);
    const double seconds = testsupport::threadCpuSeconds() - start;
    expectWholeMessage(data, kMessage, sizeAtDelivery);
    EXPECT_LT(growths, 64) << "geometric growth, not a step per read";
    EXPECT_LT(seconds, 10.0 * testsupport::kSanitizerSlowdown);
    XMLScriptSocket::closeAndRelease(socket);
}

}  // namespace
}  // namespace xmlsockettest
