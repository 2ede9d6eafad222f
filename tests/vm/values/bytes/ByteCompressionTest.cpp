// Compression in place against zlib's own one-call functions: what we
// compress zlib decompresses, and what zlib compresses we decompress, for
// both framings and sizes from nothing to 4 MB. Decompressed output is
// bounded by the heap's configured limit.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCLayout.h"
#include "vm/values/bytes/ByteArray.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace tolvane {
namespace {

// Deterministic bytes: runs of text-like bytes mixed with noise, so that
// they compress somewhat but not trivially.
std::vector<uint8_t> mixedBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The unsigned seed wraps modulo 2^32, so equal size and seed give equal bytes. Bytes 0 to
        // 63 take the top four bits, giving 'a' to 'p'; bytes 64 to 127 take the top eight bits as
        // noise, and so on in turn.
        seed = seed * 1664525 + 1013904223;
        bytes[i] = (i / 64) % 2 ? static_cast<uint8_t>(seed >> 24) : static_cast<uint8_t>('a' + (seed >> 28));
    }
    return bytes;
}

// zlib's stream functions for a framing (15: zlib, -15: raw deflate).
std::vector<uint8_t> zlibInflate(const uint8_t* data, size_t size, int windowBits, size_t expected)
{
    // One spare byte lets a stream that is one byte too long show up as a wrong size, and keeps
    // the buffer non-empty when nothing is expected.
    std::vector<uint8_t> out(expected + 1);
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, windowBits), Z_OK);
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = static_cast<uInt>(size);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    EXPECT_EQ(inflateEnd(&s), Z_OK);
    return out;
}

std::vector<uint8_t> zlibDeflate(const std::vector<uint8_t>& data, int windowBits)
{
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound depends on the stream's settings, so it is asked for after the init call. With
    // that much room a single Z_FINISH call reaches Z_STREAM_END.
    std::vector<uint8_t> out(deflateBound(&s, data.size()));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    EXPECT_EQ(deflateEnd(&s), Z_OK);
    return out;
}

class ByteCompressionTest : public ToplevelTest {
protected:
    // Replaces whatever the array held. Length and position go to zero first so that the write
    // starts at byte 0; an empty vector skips the write, since its data pointer may be null.
    static void load(ByteArray& array, const std::vector<uint8_t>& bytes)
    {
        array.setLength(0);
        array.setPosition(0);
        if (!bytes.empty())
            array.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    static std::vector<uint8_t> bytesOf(const ByteArray& array)
    {
        return {array.buffer(), array.buffer() + array.length()};
    }
};

TEST_F(ByteCompressionTest, RoundTripsWithZlibInBothDirectionsAndFramings)
{
    const size_t sizes[] = {0, 1, 100, 8191, 8193, 65536, 1000003, size_t{4} << 20};
    struct Framing {
        ByteArray::CompressionAlgorithm algorithm;
        int windowBits;
    };
    // Each enumerator is paired with the window bits that make zlib use the same framing: 15 adds
    // a header and an Adler-32 trailer, -15 has neither.
    for (const Framing framing : {Framing{ByteArray::kZlib, 15}, Framing{ByteArray::kDeflate, -15}}) {
        for (size_t size : sizes) {
            const std::vector<uint8_t> original = mixedBytes(size, static_cast<uint32_t>(size));
            ByteArray array(toplevel);
            load(array, original);
            ByteArray::compress(&array, framing.algorithm);
            // An empty array stays empty instead of becoming a stream with no content, so there is
            // nothing for zlib to inflate and the rest of the round is skipped.
            if (size == 0) {
                EXPECT_EQ(array.length(), 0u);
                continue;
            }
            // Compression leaves the position at the end of the output, while decompression below
            // leaves it at 0, ready for reading.
            EXPECT_EQ(array.position(), array.length());
            EXPECT_EQ(zlibInflate(array.buffer(), array.length(), framing.windowBits, size), original)
                << size << " " << framing.windowBits;

            ByteArray theirs(toplevel);
            load(theirs, zlibDeflate(original, framing.windowBits));
            ByteArray::uncompress(&theirs, framing.algorithm);
            EXPECT_EQ(theirs.position(), 0u);
            EXPECT_TRUE(bytesOf(theirs) == original) << size << " " << framing.windowBits;
        }
    }
}

TEST_F(ByteCompressionTest, ZlibsOneCallFormsAgree)
{
    const std::vector<uint8_t> original = mixedBytes(300000, 7);
    std::vector<uint8_t> packed(compressBound(original.size()));
    // In and out parameter: the buffer's capacity goes in, the stream's length comes out, and the
    // vector is then cut to that length.
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress2(packed.data(), &packedSize, original.data(), original.size(), 9), Z_OK);
    packed.resize(packedSize);
    ByteArray array(toplevel);
    load(array, packed);
    ByteArray::uncompress(&array, ByteArray::kZlib);
    EXPECT_TRUE(bytesOf(array) == original);

    // The array now holds the original again, so the same object is packed in place a second time,
    // this time for zlib to unpack.
    ByteArray::compress(&array, ByteArray::kZlib);
    std::vector<uint8_t> back(original.size());
    uLongf backSize = back.size();
    ASSERT_EQ(uncompress(back.data(), &backSize, array.buffer(), array.length()), Z_OK);
    EXPECT_EQ(backSize, original.size());
    EXPECT_TRUE(back == original);
}

TEST_F(ByteCompressionTest, DataAfterTheStreamIsIgnored)
{
    std::vector<uint8_t> packed = zlibDeflate(mixedBytes(1000, 3), 15);
    // Three bytes behind the trailer are not part of the stream. The length must still be the 1000
    // bytes that were packed.
    packed.insert(packed.end(), {1, 2, 3});
    ByteArray array(toplevel);
    load(array, packed);
    ByteArray::uncompress(&array, ByteArray::kZlib);
    EXPECT_EQ(array.length(), 1000u);
}

// The heap's limit set for one test, put back afterwards.
class HeapLimit {
public:
    // The limit is counted in heap blocks, not bytes, so callers divide by the block size. The old
    // limit is read before the body sets the new one.
    explicit HeapLimit(uint64_t pages)
        : m_heap(Krgc::GCHeap::instance()), m_previous(m_heap->config().heapLimit)
    {
        m_heap->setHeapLimit(pages);
    }
    ~HeapLimit() { m_heap->setHeapLimit(m_previous); }

private:
    // Must stay declared before m_previous: members are initialised in declaration order, and the
    // other initialiser reads through this pointer.
    Krgc::GCHeap* m_heap;
    uint64_t m_previous;
};

TEST_F(ByteCompressionTest, DecompressionBeyondTheHeapLimitRaisesAndRestores)
{
    // 256 MB of zeros, deflated piece by piece.
    z_stream s{};
    ASSERT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> zeros(size_t{1} << 20);
    std::vector<uint8_t> packed;
    std::vector<uint8_t> chunk(size_t{1} << 16);
    for (int piece = 0; piece < 256; ++piece) {
        // deflate moves next_in forward, so each piece points it back at the same megabyte of
        // zeros.
        s.next_in = zeros.data();
        s.avail_in = static_cast<uInt>(zeros.size());
        const int flush = piece == 255 ? Z_FINISH : Z_NO_FLUSH;
        int result;
        // A full chunk means more output may be waiting, so the call is repeated until some room
        // is left. A repeat with nothing to do returns Z_BUF_ERROR, which is why only
        // Z_STREAM_ERROR fails here.
        do {
            s.next_out = chunk.data();
            s.avail_out = static_cast<uInt>(chunk.size());
            result = deflate(&s, flush);
            ASSERT_NE(result, Z_STREAM_ERROR);
            packed.insert(packed.end(), chunk.data(), chunk.data() + (chunk.size() - s.avail_out));
        } while (s.avail_out == 0);
        if (flush == Z_FINISH) {
            ASSERT_EQ(result, Z_STREAM_END);
        }
    }
    ASSERT_EQ(deflateEnd(&s), Z_OK);

    ByteArray array(toplevel);
    load(array, packed);
    // A position other than 0 or the end, so that a failed call which moved it would be noticed.
    array.setPosition(17);
    uint8_t* buffer = array.buffer();
    // Measured after the packed bytes are loaded, so that they count in the baseline and not as
    // growth.
    const size_t inUse = core->gc->bytesInUse();
    {
        // Room for 32 MB more than now.
        HeapLimit limit((inUse + (size_t{32} << 20)) / Krgc::kBlockSize);
        // 256 MB of output cannot fit in 32 MB of extra room, so the call has to fail. The scope
        // ends before the checks, which therefore run under the previous limit.
        expectError([&] { ByteArray::uncompress(&array, ByteArray::kZlib); }, "MemoryError", 1000);
    }
    EXPECT_EQ(array.buffer(), buffer);
    EXPECT_EQ(array.position(), 17u);
    EXPECT_TRUE(bytesOf(array) == packed);
    // One block of slack is allowed.
    EXPECT_LE(core->gc->bytesInUse(), inUse + Krgc::kBlockSize) << "the partial output was freed";
}

}  // namespace
}  // namespace tolvane
