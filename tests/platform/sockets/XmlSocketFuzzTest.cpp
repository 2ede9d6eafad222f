// Random server bytes through the XML socket's framing, against a plain
// model: the messages are the runs between zero bytes and what follows the
// last zero byte waits in the buffer. Content of SWF 5 gets the bytes as
// they came, so the model holds byte for byte. A fixed seed;
// ZINTH_SOCKET_FUZZ_ITERATIONS runs longer.
#include "tests/platform/sockets/ScriptedByteServer.h"
#include "tests/platform/sockets/XmlSocketFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdlib>
#include <random>
#include <string>

namespace xmlsockettest {
namespace {

int fuzzIterations(int fallback)
{
    const char* text = std::getenv("ZINTH_SOCKET_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

// Bytes with zero bytes, UTF-16 marks and high bytes among them.
std::string randomBytes(std::mt19937& random, size_t n)
{
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        const unsigned roll = random() % 16;
        c = roll == 0 ? '\0' : roll == 1 ? '\xFF' : roll == 2 ? '\xFE' : static_cast<char>(random() % 256);
    }
    return bytes;
}

struct Model {
    std::vector<std::string> messages;
    std::string kept;
};

Model split(const std::string& bytes)
{
    Model model;
    for (char c : bytes) {
        if (c == '\0') {
            model.messages.push_back(model.kept);
            model.kept.clear();
        } else {
            model.kept += c;
        }
    }
    return model;
}

TEST_F(XmlSocketTest, RandomReadsMatchTheModel)
{
    classic->rootVersion = 5;
    std::mt19937 random(162);
    const int iterations = fuzzIterations(200);
    const double start = testsupport::threadCpuSeconds();
    for (int i = 0; i < iterations; ++i) {
        data.clear();
        ScriptObject* object = newSocketObject();
        auto* socket = new XMLScriptSocket(services.get(), object, XMLScriptSocket::kModeFirst, PlatformSocketAddress());
        const std::string bytes = randomBytes(random, random() % 4096);
        // Cut into reads of random sizes, as the service pass would.
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % 700);
            socket->onData(false, reinterpret_cast<const uint8_t*>(bytes.data() + at), static_cast<int>(n));
            at += n;
        }
        const Model model = split(bytes);
        ASSERT_EQ(data, model.messages) << "iteration " << i;
        const ZinthString& kept = socket->receiveBuffer();
        ASSERT_EQ(std::string(kept.buffer() ? kept.buffer() : "", static_cast<size_t>(kept.length())), model.kept);
        XMLScriptSocket::closeAndRelease(socket);
        messages.deleteFinishedClients(nullptr);
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(XmlSocketTest, RandomBytesFromALoopbackServerMatchTheModel)
{
    classic->rootVersion = 5;
    std::mt19937 random(1620);
    const std::string bytes = randomBytes(random, 256 * 1024) + std::string(1, '\0');
    ScriptedByteServer server(bytes, 1 + random() % 3000);
    ScriptObject* object = newSocketObject();
    connectAllowed(object, server.port());
    const Model model = split(bytes);
    ASSERT_TRUE(pumpUntil([&] { return data.size() == model.messages.size(); }));
    EXPECT_EQ(data, model.messages);
}

}  // namespace
}  // namespace xmlsockettest
