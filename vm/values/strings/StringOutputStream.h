// A stream that collects what is written in one growing buffer of collector
// memory, kept NUL-terminated. The buffer starts as one 256-byte block and is
// replaced by one of twice the needed size whenever a write would fill it, so
// that appending stays linear.
#pragma once

#include "vm/values/strings/OutputStream.h"

#include <cstddef>
#include <cstdint>

namespace tolvane {

class StringOutputStream : public OutputStream {
public:
    static constexpr size_t kInitialBufferBytes = 256;

    explicit StringOutputStream(Krgc::GC* gc);
    // Returns the buffer to its allocator at once.
    ~StringOutputStream() override;

    int32_t writeText(const char* text) override;
    // Appends count bytes; answers the new length.
    int32_t write(const void* bytes, int32_t count) override;

    // The bytes written so far, followed by a NUL.
    const char* c_str() const { return m_buffer; }
    int32_t length() const { return m_length; }

private:
    Krgc::GC* m_gc;
    char* m_buffer;
    int32_t m_length;
};

}  // namespace tolvane
