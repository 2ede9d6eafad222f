// A handle to a malloc buffer that several owners share, with a count of the
// handles that refer to it. The record is made on first use; a buffer the
// record owns is charged to a collector as external memory once one is
// attached, and freed with the last handle.
#pragma once

#include <cstdint>

namespace Krgc {
class GC;
}

namespace tolvane {

struct SharedBufferRecord {
    // A size of this value is charged and credited as 0.
    static constexpr int32_t kUnknownSize = 0x7FFFFFFF;

    void* buffer;
    int32_t size;
    // The record owns buffer and charges its size to gc.
    bool owned;
    Krgc::GC* gc;
    int32_t refCount;

    // The bytes charged to the collector.
    uint32_t chargedSize() const { return size == kUnknownSize || size < 0 ? 0 : static_cast<uint32_t>(size); }
};

class SharedBufferRef {
public:
    SharedBufferRef() = default;
    ~SharedBufferRef() { release(); }
    SharedBufferRef(const SharedBufferRef&) = delete;
    SharedBufferRef& operator=(const SharedBufferRef&) = delete;

    // The record, made on first use.
    SharedBufferRecord* record();
    SharedBufferRecord* peek() const { return m_record; }

    // target refers to handle's record from now on (one more reference).
    static void share(SharedBufferRef& target, SharedBufferRef& handle);
    // Charges an owned buffer to gc, when the record has no collector yet.
    static void attachGC(SharedBufferRef& handle, Krgc::GC* gc);

    // Drops this handle's reference; the last one frees an owned buffer,
    // credits its collector and frees the record.
    void release();

private:
    SharedBufferRecord* m_record = nullptr;
};

}  // namespace tolvane
