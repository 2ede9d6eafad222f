// The chunked byte queue: its growth in 64 KiB allocations (the limit caps
// only the doubling), reads across chunk boundaries with and without
// peeking, consumption that recycles read chunks and resets a drained
// queue, and a long stream of odd-sized blocks through a queue that stops
// growing once its chunks are recycled.
#include "platform/url/ChunkBufferList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>((i + seed) * 131 + (i >> 9));
    return bytes;
}

TEST(ChunkBufferListTest, Growth)
{
    struct Row {
        const char* name;
        uint32_t limit;
        std::vector<uint32_t> appends;
        uint32_t capacity;
        int chunks;
    };
    // Sizes follow from the allocation and the chunk header.
    const uint32_t alloc = ChunkBufferList::kChunkAllocation;
    const uint32_t chunk = ChunkBufferList::kChunkDataBytes;
    const uint32_t header = alloc - chunk;
    // Three chunks' worth at once take one allocation of three.
    const uint32_t first = 3 * chunk;
    const uint32_t firstCapacity = 3 * alloc - header;
    const std::vector<Row> rows = {
        {"ten bytes take one allocation", 0, {10}, chunk, 1},
        {"filling the capacity exactly grows", 0, {10, chunk - 10}, 2 * chunk, 2},
        {"one byte short of full stays", 0, {10, chunk - 11}, chunk, 1},
        {"growth doubles without a limit", 0, {first, firstCapacity - first}, 2 * firstCapacity, 2},
        {"a limit caps the doubling, the need is still met", 1, {first, firstCapacity - first}, firstCapacity + chunk,
         2},
    };
    for (const Row& row : rows) {
        ChunkBufferList list;
        list.setLimit(row.limit);
        uint32_t total = 0;
        for (uint32_t n : row.appends) {
            const std::vector<uint8_t> bytes = pattern(n, total);
            ASSERT_TRUE(list.append(bytes.data(), n)) << row.name;
            total += n;
        }
        EXPECT_EQ(list.bytesAvailable(), total) << row.name;
        EXPECT_EQ(list.capacity(), row.capacity) << row.name;
        EXPECT_EQ(list.chunkCount(), row.chunks) << row.name;
    }
}

TEST(ChunkBufferListTest, ReadsPeeksAndConsumption)
{
    ChunkBufferList list;
    const std::vector<uint8_t> bytes = pattern(3 * ChunkBufferList::kChunkDataBytes + 77, 5);
    ASSERT_TRUE(list.append(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // A peek across the first boundary leaves everything in place.
    const uint32_t start = ChunkBufferList::kChunkDataBytes - 3;
    ASSERT_TRUE(list.consume(start));
    std::vector<uint8_t> seen(8);
    list.readBytes(seen.data(), 8, true);
    EXPECT_EQ(seen, std::vector<uint8_t>(bytes.begin() + start, bytes.begin() + start + 8));
    EXPECT_EQ(list.bytesAvailable(), bytes.size() - start);
    // A read across it consumes, and the chunk read to its end is recycled
    // (the chunk count stays).
    const int chunks = list.chunkCount();
    list.readBytes(seen.data(), 8, false);
    EXPECT_EQ(seen, std::vector<uint8_t>(bytes.begin() + start, bytes.begin() + start + 8));
    EXPECT_EQ(list.chunkCount(), chunks);
    // More than available changes nothing.
    const uint32_t left = list.bytesAvailable();
    EXPECT_FALSE(list.consume(left + 1));
    EXPECT_EQ(list.bytesAvailable(), left);
    // The rest reads back in order.
    std::vector<uint8_t> rest(left);
    list.readBytes(rest.data(), left, false);
    EXPECT_EQ(rest, std::vector<uint8_t>(bytes.begin() + start + 8, bytes.end()));
    // Drained: both positions reset, the chunks above the kept size freed.
    EXPECT_EQ(list.bytesAvailable(), 0u);
    EXPECT_EQ(list.capacity(), 0u);
    EXPECT_EQ(list.chunkCount(), 0);
    // Nothing is copied for a count of 0 or a null destination.
    list.readBytes(nullptr, 4, false);
    EXPECT_TRUE(list.append("ab", 2));
    list.readBytes(nullptr, 2, false);
    EXPECT_EQ(list.bytesAvailable(), 2u);
    EXPECT_TRUE(list.appendByte('c'));
    char three[3];
    list.readBytes(three, 3, false);
    EXPECT_EQ(std::string(three, 3), "abc");
}

// A stream of odd-sized blocks read in other sizes: every byte comes back
// in order, and with reads keeping up the queue stops growing.
TEST(ChunkBufferListTest, AStreamThroughRecycledChunks)
{
    ChunkBufferList list;
    const std::vector<uint8_t> source = pattern(16 << 20, 9);
    size_t written = 0;
    size_t read = 0;
    std::vector<uint8_t> out(source.size());
    uint32_t highestCapacity = 0;
    uint32_t step = 1;
    while (read < source.size()) {
        if (written < source.size()) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1000 + step % 9000, source.size() - written));
            ASSERT_TRUE(list.append(source.data() + written, n));
            written += n;
        }
        // Reads take a little more than writes bring, on average.
        const uint32_t take = std::min<uint32_t>(list.bytesAvailable(), 1000 + step % 12000);
        list.readBytes(out.data() + read, take, false);
        read += take;
        highestCapacity = std::max(highestCapacity, list.capacity());
        step = step * 1103515245u + 12345u;
    }
    EXPECT_EQ(out, source);
    EXPECT_LE(highestCapacity, 4 * ChunkBufferList::kChunkAllocation) << "read chunks are reused";
}

}  // namespace
