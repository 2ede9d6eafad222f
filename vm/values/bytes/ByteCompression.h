// In-place zlib compression of a ByteArray (ByteArray::compress and
// ByteArray::uncompress live in ByteCompression.cpp, the one file that calls
// zlib). Tests make the next zlib call of a kind fail to see the failure
// paths restore the array.
#pragma once

#include <cstdint>

namespace tolvane {

class ByteArray;

class ByteCompression {
public:
    enum class Fault {
        kNone,
        // deflateInit2 answers Z_MEM_ERROR, or Z_STREAM_ERROR.
        kDeflateInitMemory,
        kDeflateInitStream,
        // deflate answers Z_BUF_ERROR.
        kDeflate,
        // inflateInit2 answers Z_MEM_ERROR.
        kInflateInitMemory,
    };

    // The fault applies to the next call it names, then clears.
    static void injectFault(Fault fault);

private:
    friend class ByteArray;
    class RestoreGuard;

    // MemoryError 1000 when growing the array to minimum bytes would take
    // the heap (its external memory included) past its configured limit:
    // decompressed output is bounded by the heap, not only by the array's
    // own size limit.
    static void checkHeapLimit(ByteArray* array, uint64_t minimum);
};

}  // namespace tolvane
