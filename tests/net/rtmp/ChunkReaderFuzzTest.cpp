// Hostile and generated chunk streams for the reader: mutated sessions fed
// in random pieces, generated streams of every header form and control
// type, and the megabyte and many-stream cases. Every input ends within a
// bound of thread CPU time with whole messages or the error flag; reads
// outside a payload are caught by the address sanitizer. Seeded; set
// ZINTH_RTMP_FUZZ_ITERATIONS for longer runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "net/rtmp/ChunkChannel.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/net/rtmp/RtmpTestBytes.h"
#include "tests/support/timing/ThreadCpuTime.h"

using rtmptest::ChunkBytes;

namespace {

int fuzzIterations(int fallback)
{
    const char* text = std::getenv("ZINTH_RTMP_FUZZ_ITERATIONS");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

// Feeds the bytes in random pieces and reads until the reader stops;
// answers the whole messages it gave, checking each against its header.
size_t feedAll(const std::vector<uint8_t>& bytes, uint32_t seed, bool* failed)
{
    rtmptest::ReaderHarness harness;
    harness.driver.setReadPieces(1, 700, seed);
    harness.driver.push(bytes);
    size_t messages = 0;
    // Each call consumes bytes or ends the stream; the bound catches a
    // reader that stops consuming without failing.
    for (size_t calls = 0; calls < bytes.size() + 16; ++calls) {
        bool more = false;
        WKMessage* message = harness.reader.readMessage(&more);
        if (message) {
            EXPECT_LE(message->dataSize(), message->capacity());
            EXPECT_LE(message->dataSize(), rtmpwire::kLargestMessageLength);
            ++messages;
            deleteMessage(message);
            continue;
        }
        if (harness.reader.error() || harness.driver.buffered() == 0)
            break;
    }
    EXPECT_TRUE(harness.reader.error() || harness.driver.buffered() == 0);
    EXPECT_LE(harness.reader.bytesInAssembly(), ChunkStreamReader::kAssemblyLimitBytes);
    *failed = harness.reader.error();
    return messages;
}

// A session as a server sends it: handshake, window, peer bandwidth, chunk
// size, two command answers and interleaved media.
std::vector<uint8_t> recordedSession()
{
    ChunkBytes s;
    s.append(rtmptest::serverHandshake());
    s.control(5, 5000000);
    s.peerBandwidth(5000000, 2);
    s.control(1, 4096);
    s.message(3, 0, 20, 0, 190, 4096, 1);
    s.message(3, 0, 20, 0, 41, 4096, 2);
    s.basic(0, 2);
    s.header0(0, 6, 4, 0);
    s.be32(0);
    s.u8(0), s.u8(1);
    for (uint32_t i = 0; i < 40; ++i) {
        s.message(4, i * 23, 8, 1, 200 + i, 4096, static_cast<uint8_t>(i));
        s.message(6, i * 66, 9, 1, 5000 + 97 * i, 4096, static_cast<uint8_t>(i));
    }
    return s.bytes;
}

TEST(ChunkReaderFuzz, MutatedSessionsInRandomPieces)
{
    const auto built = recordedSession();
    bool failed = false;
    EXPECT_EQ(feedAll(built, 1, &failed), 82u);
    EXPECT_FALSE(failed);
    // A recording of nginx's side of a connect when the server is installed.
    const auto recorded = rtmptest::recordNginxSession();
    if (!recorded.empty()) {
        EXPECT_EQ(feedAll(recorded, 2, &failed), 2u);
        EXPECT_FALSE(failed);
    }
    std::mt19937 random(0x180);
    const int iterations = fuzzIterations(300);
    for (int i = 0; i < iterations; ++i) {
        std::vector<uint8_t> bytes = recorded.empty() || i % 2 ? built : recorded;
        rtmptest::mutateBytes(bytes, random);
        const double start = testsupport::threadCpuSeconds();
        feedAll(bytes, static_cast<uint32_t>(i), &failed);
        ASSERT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown) << "iteration " << i;
    }
}

TEST(ChunkReaderFuzz, GeneratedStreams)
{
    std::mt19937 random(0x181);
    const int iterations = fuzzIterations(300);
    const uint32_t chunkSizes[] = {1, 2, 127, 128, 4096, 65536, 0x7FFFFFFF, 0x80000000u, 0x80000001u, 0};
    for (int i = 0; i < iterations; ++i) {
        ChunkBytes s;
        s.append(rtmptest::serverHandshake());
        const int chunks = 1 + random() % 200;
        for (int c = 0; c < chunks; ++c) {
            const int kind = random() % 10;
            if (kind == 0) {
                s.control(1, chunkSizes[random() % std::size(chunkSizes)]);
            } else if (kind == 1) {
                s.control(2, random() % 70000);
            } else if (kind == 2) {
                // Any control type, any length.
                s.basic(0, 2);
                const uint32_t length = random() % 9;
                s.header0(random(), length, static_cast<uint8_t>(random()), 0);
                for (uint32_t b = 0; b < length; ++b)
                    s.u8(random());
            } else {
                const int widths[] = {3 + static_cast<int>(random() % 61), 64 + static_cast<int>(random() % 256),
                                      320 + static_cast<int>(random() % 65280)};
                const int32_t id = widths[random() % 3];
                const int format = random() % 4;
                s.basic(format, id);
                const bool extended = random() % 5 == 0;
                const uint32_t time = extended ? 0xFFFFFF + random() % 1000 : random() % 0xFFFFFF;
                const uint32_t length = random() % 600;
                if (format == 0)
                    s.header0(time, length, 9, 1);
                else if (format == 1)
                    s.header1(extended ? 0xFFFFFF : time, length, 8);
                else if (format == 2)
                    s.header2(extended ? 0xFFFFFF : time);
                if (extended && format != 0)
                    s.be32(time);
                s.fill(random() % 300, static_cast<uint8_t>(random()));
            }
        }
        const double start = testsupport::threadCpuSeconds();
        bool failed = false;
        feedAll(s.bytes, static_cast<uint32_t>(i), &failed);
        ASSERT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown) << "iteration " << i;
    }
}

TEST(ChunkReaderFuzz, LargestMessageInOneByteChunks)
{
    ChunkBytes s;
    s.append(rtmptest::serverHandshake());
    s.control(1, 1);
    s.message(5, 0, 9, 1, rtmpwire::kLargestMessageLength, 1, 3);
    rtmptest::ReaderHarness harness;
    harness.driver.setReadPieces(4096, 4096);
    harness.driver.push(s.bytes);
    const double start = testsupport::threadCpuSeconds();
    std::vector<WKMessage*> messages;
    while (harness.driver.buffered() > 0 && !harness.reader.error()) {
        auto more = harness.drain();
        messages.insert(messages.end(), more.begin(), more.end());
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->dataSize(), rtmpwire::kLargestMessageLength);
    EXPECT_EQ(messages[0]->data()[rtmpwire::kLargestMessageLength - 1],
              static_cast<uint8_t>(3 + rtmpwire::kLargestMessageLength - 1));
    rtmptest::deleteAll(messages);
}

TEST(ChunkReaderFuzz, HundredThousandInterleavedStreams)
{
    // 100,000 chunks, each the first of a 2-byte message on its own id
    // (ids wrap over the whole range), then the second bytes in turn.
    ChunkBytes s;
    s.append(rtmptest::serverHandshake());
    s.control(1, 1);  // one payload byte per chunk
    const int32_t streams = 60000;
    for (int32_t i = 0; i < streams; ++i) {
        s.basic(0, 3 + i);
        s.header0(i, 2, 9, 1);
        s.u8(i);
    }
    for (int32_t i = 0; i < 40000; ++i) {
        s.basic(3, 3 + i);
        s.u8(i >> 8);
    }
    rtmptest::ReaderHarness harness;
    harness.driver.setReadPieces(1, 700, 9);
    harness.driver.push(s.bytes);
    const double start = testsupport::threadCpuSeconds();
    auto messages = harness.drain();
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
    EXPECT_FALSE(harness.reader.error());
    ASSERT_EQ(messages.size(), 40000u);
    EXPECT_EQ(messages[39999]->timestamp(), 39999u);
    EXPECT_EQ(harness.reader.bytesInAssembly(), 20000u * 2);
    rtmptest::deleteAll(messages);
}

TEST(ChunkReaderFuzz, MillionChunkSizeMessages)
{
    ChunkBytes s;
    s.append(rtmptest::serverHandshake());
    s.bytes.reserve(16u * 1000000 + 4000);
    // Sizes from 4 up, so that each 4-byte control message stays one chunk.
    for (uint32_t i = 0; i < 1000000; ++i)
        s.control(1, 4 + i % 5000);
    s.message(3, 0, 9, 1, 100, 5000, 1);
    rtmptest::ReaderHarness harness;
    harness.driver.setReadPieces(4096, 4096);
    harness.driver.push(s.bytes);
    const double start = testsupport::threadCpuSeconds();
    auto messages = harness.drain();
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(harness.reader.chunkSize(), static_cast<int32_t>(4 + 999999 % 5000));
    rtmptest::deleteAll(messages);
}

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Every chunk stream announces the largest message and sends one byte: the
// payloads follow what arrived, and the bytes in assembly are capped.
TEST(ChunkReaderFuzz, AnnouncedMemoryIsNotReserved)
{
    ChunkBytes s;
    s.append(rtmptest::serverHandshake());
    s.control(1, 1);  // one payload byte per chunk
    for (int32_t id = 3; id <= rtmpwire::kLargestChunkStreamId; ++id) {
        s.basic(0, id);
        s.header0(0, rtmpwire::kLargestMessageLength, 9, 1);
        s.u8(id);
    }
    const long before = residentKilobytes();
    rtmptest::ReaderHarness harness;
    harness.driver.setReadPieces(4096, 4096);
    harness.driver.push(s.bytes);
    const double start = testsupport::threadCpuSeconds();
    auto messages = harness.drain();
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(harness.reader.error());
    EXPECT_LE(harness.reader.bytesInAssembly(), ChunkStreamReader::kAssemblyLimitBytes);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(residentKilobytes() - before, 40 * 1024);
#endif
    (void)before;
}

}  // namespace
