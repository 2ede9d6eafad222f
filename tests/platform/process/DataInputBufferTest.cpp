// The data input buffer: its ring indices and wrap-around, the listener's
// room reports, the enlarging append of the final drain, and the typed reads
// of the data-input family over it (a short read raises EOFError 2030 and
// consumes nothing).
#include "platform/process/DataInputBuffer.h"

#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/values/strings/String.h"

#include <cstring>
#include <numeric>
#include <vector>

namespace tolvane {
namespace {

class RecordingListener final : public IBytesAvailableListener {
public:
    void onSpaceAvailable(uint32_t freeBytes) override { calls.push_back(freeBytes); }
    std::vector<uint32_t> calls;
};

class DataInputBufferTest : public ToplevelTest {
protected:
    // Stores the bytes through the write region, as the I/O thread does
    // (at most one wrap: two regions).
    static void produce(DataInputBuffer& buffer, const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            uint8_t* region = nullptr;
            uint32_t length = 0;
            buffer.getWriteRegion(&region, &length);
            ASSERT_GT(length, 0u);
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(length, bytes.size() - done));
            std::memcpy(region, bytes.data() + done, n);
            buffer.commitWrite(n);
            done += n;
        }
    }
    static std::vector<uint8_t> consume(DataInputBuffer& buffer, uint32_t count)
    {
        std::vector<uint8_t> out(count);
        buffer.readRaw(out.data(), count);
        return out;
    }
    static std::vector<uint8_t> sequence(uint32_t count, uint8_t first)
    {
        std::vector<uint8_t> bytes(count);
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    }
};

TEST_F(DataInputBufferTest, ANewBufferIsEmptyWithEncoding3AndBigEndian)
{
    DataInputBuffer buffer(toplevel, 16);
    EXPECT_EQ(buffer.bytesAvailable(), 0u);
    EXPECT_EQ(buffer.capacity(), 16u);
    EXPECT_EQ(buffer.objectEncoding(), 3u);
    EXPECT_EQ(buffer.endian(), DataIOBase::kBigEndian);
    EXPECT_EQ(buffer.toplevel(), toplevel);
    EXPECT_EQ(buffer.listener(), nullptr);
}

TEST_F(DataInputBufferTest, AShortReadRaisesEndOfFileAndConsumesNothing)
{
    DataInputBuffer buffer(toplevel, 16);
    RecordingListener listener;
    buffer.setListener(&listener);
    produce(buffer, {1, 2, 3});
    uint8_t out[4] = {};
    expectError([&] { buffer.readRaw(out, 4); }, "EOFError", 2030);
    EXPECT_EQ(buffer.bytesAvailable(), 3u);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(consume(buffer, 3), (std::vector<uint8_t>{1, 2, 3}));
    // The typed reads go through the same raw read: readInt of 3 bytes.
    produce(buffer, {9, 9});
    expectError([&] { buffer.readI32(); }, "EOFError", 2030);
    EXPECT_EQ(buffer.bytesAvailable(), 2u);
}

TEST_F(DataInputBufferTest, RingIndicesAndRoomReports)
{
    // Each case: bytes produced, then consumed, repeated; the indices, the
    // count and the listener's reports after the last step.
    struct Step {
        uint32_t produce;
        uint32_t consume;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        uint32_t writeIndex;
        uint32_t readIndex;
        uint32_t available;
        std::vector<uint32_t> reports;
    };
    const uint32_t c = 16;
    const std::vector<Case> cases = {
        // Reading exactly what is there leaves both indices where they met.
        {"exact read", {{5, 5}}, 5, 5, 0, {16}},
        // A write that ends at the storage's end moves the write index to 0.
        {"write to the end", {{16 - 4, 0}, {4, 0}}, 0, 0, c, {}},
        {"fill at once", {{16, 0}}, 0, 0, c, {}},
        // Emptying a full buffer reports the whole capacity; a read that
        // leaves bytes reports the room left.
        {"empty a full buffer", {{16, 16}}, 0, 0, 0, {16}},
        {"partial read", {{10, 4}}, 10, 4, 6, {10}},
        // Bytes that straddle the end of the storage.
        {"wrap", {{12, 12}, {10, 7}}, 6, 3, 3, {13}},
        {"zero-length steps", {{0, 0}}, 0, 0, 0, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DataInputBuffer buffer(toplevel, c);
        RecordingListener listener;
        buffer.setListener(&listener);
        uint8_t next = 0;
        std::vector<uint8_t> expected;
        for (const Step& step : test.steps) {
            const std::vector<uint8_t> bytes = sequence(step.produce, next);
            next = static_cast<uint8_t>(next + step.produce);
            produce(buffer, bytes);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
            listener.calls.clear();
            const std::vector<uint8_t> got = consume(buffer, step.consume);
            EXPECT_EQ(got, std::vector<uint8_t>(expected.begin(), expected.begin() + step.consume));
            expected.erase(expected.begin(), expected.begin() + step.consume);
        }
        const DataInputBuffer::State s = buffer.indices();
        EXPECT_EQ(s.writeIndex, test.writeIndex);
        EXPECT_EQ(s.readIndex, test.readIndex);
        EXPECT_EQ(buffer.bytesAvailable(), test.available);
        EXPECT_EQ(listener.calls, test.reports);
    }
}

TEST_F(DataInputBufferTest, TheWriteRegionStopsAtTheReadIndexOrTheEnd)
{
    DataInputBuffer buffer(toplevel, 16);
    uint8_t* region = nullptr;
    uint32_t length = 0;
    produce(buffer, sequence(6, 0));
    consume(buffer, 6);
    // Empty at index 6: the region runs to the end, the front comes after
    // the wrap.
    buffer.getWriteRegion(&region, &length);
    EXPECT_EQ(length, 10u);
    produce(buffer, sequence(12, 0));
    buffer.getWriteRegion(&region, &length);
    EXPECT_EQ(length, 4u);
}

TEST_F(DataInputBufferTest, ClearTellsTheListenerTheWholeCapacity)
{
    DataInputBuffer buffer(toplevel, 16);
    RecordingListener listener;
    buffer.setListener(&listener);
    produce(buffer, sequence(16, 0));
    buffer.clear();
    EXPECT_EQ(buffer.bytesAvailable(), 0u);
    EXPECT_EQ(listener.calls, (std::vector<uint32_t>{16}));
    // A detached listener hears nothing.
    EXPECT_EQ(setBytesAvailableListener(&buffer, nullptr), &buffer);
    buffer.clear();
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(DataInputBufferTest, AppendEnlargesToExactlyTheUnreadBytesInOrder)
{
    DataInputBuffer buffer(toplevel, DataInputBuffer::kPipeCapacity);
    RecordingListener listener;
    // 100 unread bytes that wrap around the end of the storage.
    produce(buffer, std::vector<uint8_t>(DataInputBuffer::kPipeCapacity - 40, 0));
    consume(buffer, DataInputBuffer::kPipeCapacity - 40);
    const std::vector<uint8_t> old = sequence(100, 1);
    produce(buffer, old);
    ASSERT_LT(buffer.indices().writeIndex, buffer.indices().readIndex);
    buffer.setListener(&listener);
    const std::vector<uint8_t> more = sequence(10, 200);
    EXPECT_TRUE(buffer.append(more.data(), 10));
    EXPECT_TRUE(buffer.append(more.data(), 0));
    EXPECT_EQ(buffer.capacity(), 110u);
    EXPECT_EQ(buffer.bytesAvailable(), 110u);
    EXPECT_TRUE(listener.calls.empty());
    std::vector<uint8_t> expected = old;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(consume(buffer, 110), expected);
}

TEST_F(DataInputBufferTest, TypedReadsFollowTheByteOrder)
{
    DataInputBuffer buffer(toplevel, 64);
    produce(buffer, {0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78, 0x00, 0x03, 'a', 'b', 'c', 0xff});
    EXPECT_EQ(buffer.readU32(), 0x12345678u);
    buffer.setEndian(DataIOBase::kLittleEndian);
    EXPECT_EQ(buffer.readU32(), 0x78563412u);
    buffer.setEndian(DataIOBase::kBigEndian);
    EXPECT_EQ(text(buffer.readUTF()), "abc");
    EXPECT_EQ(static_cast<int8_t>(buffer.readU8()), -1);
    // readUTF's length counts too: a length of 5 with 2 bytes there.
    produce(buffer, {0x00, 0x05, 'x', 'y'});
    expectError([&] { buffer.readUTF(); }, "EOFError", 2030);
    EXPECT_EQ(buffer.bytesAvailable(), 4u);
}

}  // namespace
}  // namespace tolvane
