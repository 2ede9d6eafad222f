// Compression and decompression of a ByteArray's bytes in place, with zlib.
//
// No C++ exception crosses zlib's frames: every raise happens between zlib
// calls, and a stream that is open when an error is raised is ended by the
// guard that owns it. Every zlib result is checked; a failure puts the
// array's previous contents back, tells the subscribers, frees the buffer
// that received the output and raises.
#include "vm/values/bytes/ByteCompression.h"

#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCLayout.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteErrors.h"

#include <zlib.h>

#include <algorithm>

namespace tolvane {

namespace {

ByteCompression::Fault s_fault = ByteCompression::Fault::kNone;

// Whether the pending fault is this one; it clears when taken.
bool takeFault(ByteCompression::Fault fault)
{
    if (s_fault != fault)
        return false;
    s_fault = ByteCompression::Fault::kNone;
    return true;
}

constexpr int kLevel = 9;
constexpr int kMemLevel = 8;
constexpr int kWindowBits = 15;

int windowBitsFor(ByteArray::CompressionAlgorithm algorithm)
{
    // Negative: raw deflate data without header and trailer.
    return algorithm == ByteArray::kDeflate ? -kWindowBits : kWindowBits;
}

int deflateInitFor(z_stream* stream, ByteArray::CompressionAlgorithm algorithm)
{
    if (takeFault(ByteCompression::Fault::kDeflateInitMemory))
        return Z_MEM_ERROR;
    if (takeFault(ByteCompression::Fault::kDeflateInitStream))
        return Z_STREAM_ERROR;
    return deflateInit2(stream, kLevel, Z_DEFLATED, windowBitsFor(algorithm), kMemLevel, Z_DEFAULT_STRATEGY);
}

int inflateInitFor(z_stream* stream, ByteArray::CompressionAlgorithm algorithm)
{
    if (takeFault(ByteCompression::Fault::kInflateInitMemory))
        return Z_MEM_ERROR;
    return inflateInit2(stream, windowBitsFor(algorithm));
}

// A zlib stream that is ended when it goes out of scope, on every path.
template <int (*End)(z_streamp)>
class OpenStream {
public:
    OpenStream() = default;
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;
    ~OpenStream()
    {
        if (m_open)
            End(&stream);
    }
    int init(int (*initFor)(z_stream*, ByteArray::CompressionAlgorithm), ByteArray::CompressionAlgorithm algorithm)
    {
        const int result = initFor(&stream, algorithm);
        m_open = result == Z_OK;
        return result;
    }
    z_stream stream{};

private:
    bool m_open = false;
};

using DeflateStream = OpenStream<deflateEnd>;
using InflateStream = OpenStream<inflateEnd>;


}  // namespace

// Puts the detached contents back unless the replacement was committed.
class ByteCompression::RestoreGuard {
public:
    RestoreGuard(ByteArray* array) : m_array(array), m_saved(array->detach()) {}
    ~RestoreGuard()
    {
        if (!m_committed)
            m_array->restore(m_saved);
    }
    RestoreGuard(const RestoreGuard&) = delete;
    RestoreGuard& operator=(const RestoreGuard&) = delete;

    const ByteArray::Detached& saved() const { return m_saved; }
    void commit()
    {
        m_committed = true;
        m_array->releaseDetached(m_saved);
    }
    // The stored contents back in place, then the error.
    [[noreturn]] void fail(int32_t id, bool memory)
    {
        m_committed = true;
        m_array->restore(m_saved);
        if (memory)
            m_array->toplevel()->throwMemoryError(id);
        m_array->toplevel()->throwIOError(id);
    }

private:
    ByteArray* m_array;
    ByteArray::Detached m_saved;
    bool m_committed = false;
};

void ByteCompression::injectFault(Fault fault)
{
    s_fault = fault;
}

void ByteCompression::checkHeapLimit(ByteArray* array, uint64_t minimum)
{
    if (minimum <= array->capacity())
        return;
    const Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    const uint64_t limitPages = heap ? heap->config().heapLimit : Krgc::kNoHardLimit;
    if (limitPages == Krgc::kNoHardLimit)
        return;
    // The collector's figure includes the external memory of every array,
    // this one's current buffer among it.
    const uint64_t wanted = uint64_t{array->gc()->bytesInUse()} + array->grownCapacity(minimum);
    if (wanted > limitPages * Krgc::kBlockSize)
        array->throwMemoryError();
}

void ByteArray::compress(ByteArray* array, CompressionAlgorithm algorithm)
{
    const uint32_t length = array->m_length;
    if (length == 0)
        return;
    DeflateStream deflater;
    const int init = deflater.init(deflateInitFor, algorithm);
    if (init != Z_OK) {
        if (init == Z_MEM_ERROR)
            array->throwMemoryError();
        array->m_toplevel->throwIOError(kByteCompressionError);
    }
    const uLong bound = deflateBound(&deflater.stream, length);
    if (bound >= kMaxCapacity)
        array->throwMemoryError();

    ByteCompression::RestoreGuard guard(array);
    const Detached& old = guard.saved();
    BufferChange change(*array);
    change.reserve(bound);
    change.finish();

    z_stream& s = deflater.stream;
    s.next_in = old.buffer;
    s.avail_in = old.length;
    s.next_out = array->m_buffer;
    s.avail_out = array->m_capacity;
    int result = deflate(&s, Z_FINISH);
    if (takeFault(ByteCompression::Fault::kDeflate))
        result = Z_BUF_ERROR;
    if (result != Z_STREAM_END)
        guard.fail(result == Z_MEM_ERROR ? kByteOutOfMemoryError : kByteCompressionError, result == Z_MEM_ERROR);
    // The subscribers keep the length they were told with the new buffer.
    array->m_length = static_cast<uint32_t>(s.total_out);
    array->m_position = array->m_length;
    guard.commit();
}

void ByteArray::uncompress(ByteArray* array, CompressionAlgorithm algorithm)
{
    if (array->m_length == 0)
        return;
    ByteCompression::RestoreGuard guard(array);
    const Detached& old = guard.saved();
    {
        BufferChange change(*array);
        change.reserve(old.capacity);
        change.finish();
    }
    InflateStream inflater;
    int result = inflater.init(inflateInitFor, algorithm);
    if (result == Z_OK) {
        z_stream& s = inflater.stream;
        s.next_in = old.buffer;
        s.avail_in = old.length;
        // The output goes straight into the array's buffer, which grows
        // (doubling) when inflate filled it: no scratch copy, no growth per
        // chunk.
        do {
            BufferChange change(*array);
            if (array->m_length == array->m_capacity) {
                // Growth happens here, between inflate calls: a MemoryError
                // unwinds through the guards, which end the stream, free the
                // partial output and put the old bytes back.
                // Doubling, up to just below the size limit; a full buffer
                // at the limit asks for one byte more, which raises.
                uint64_t minimum = uint64_t{array->m_capacity} * 2;
                if (minimum >= kMaxCapacity)
                    minimum = std::max<uint64_t>(kMaxCapacity - 1, uint64_t{array->m_length} + 1);
                ByteCompression::checkHeapLimit(array, minimum);
                change.reserve(minimum);
            }
            const uint32_t room = array->m_capacity - array->m_length;
            s.next_out = array->m_buffer + array->m_length;
            s.avail_out = room;
            result = inflate(&s, Z_NO_FLUSH);
            array->m_length += room - s.avail_out;
            change.finish();
        } while (result == Z_OK);
    }
    if (result != Z_STREAM_END)
        guard.fail(kByteCompressionError, false);
    array->m_position = 0;
    guard.commit();
}

}  // namespace tolvane
