/*
 * Appends bytes to a single collector buffer that the stream owns and frees itself. Text goes
 * through write, which makes room, copies the bytes and then sets the length and the NUL, so the
 * text is terminated again after each call.
 */
#include "vm/values/strings/StringOutputStream.h"

#include "vm/gc/GC.h"
#include "vm/values/strings/String.h"

#include <cassert>
#include <cstring>

namespace tolvane {

using Krgc::GC;

StringOutputStream::StringOutputStream(GC* gc)
    : m_gc(gc)
    , m_buffer(static_cast<char*>(gc->alloc(kInitialBufferBytes, 0)))
    , m_length(0)
{
    m_buffer[0] = 0;
}

StringOutputStream::~StringOutputStream()
{
    if (m_gc && m_buffer)
        GC::freeObject(m_buffer);
    m_gc = nullptr;
    m_buffer = nullptr;
    m_length = 0;
}

int32_t StringOutputStream::writeText(const char* text)
{
    return write(text, strlenChecked(text));
}

int32_t StringOutputStream::write(const void* bytes, int32_t count)
{
    assert(count >= 0 && (bytes || count == 0));
    // Summed in 64 bits, so that a total above INT32_MAX is caught before it is narrowed.
    const int64_t newLength = int64_t{m_length} + count;
    if (newLength > INT32_MAX)
        abortStringTooLarge();

    char* old = nullptr;
    // The buffer keeps one byte for the NUL behind the text.
    if (static_cast<size_t>(newLength) >= GC::Size(m_buffer)) {
        // With a 256-byte buffer holding 250 bytes, writing 10 more needs 260 and allocates 522.
        // The old NUL is not copied, as a new one is set at the end.
        auto* grown = static_cast<char*>(m_gc->alloc(2 * static_cast<size_t>(newLength) + 2, 0));
        std::memcpy(grown, m_buffer, static_cast<size_t>(m_length));
        old = m_buffer;
        storeField(m_gc, this, &m_buffer, grown);
    }
    if (count > 0)
        std::memcpy(m_buffer + m_length, bytes, static_cast<size_t>(count));
    // Freed only now: the bytes written may have come from the old buffer.
    if (old)
        GC::freeObject(old);
    m_length = static_cast<int32_t>(newLength);
    m_buffer[m_length] = 0;
    return m_length;
}

}  // namespace tolvane
