// A fixed-size text buffer for the security checks that size their scratch
// space by a formula (strlen + strlen + 2, strlen + 1 ...). The text is the
// one the check builds, but no write may pass the buffer: every write is checked against the
// capacity, which always counts the terminating zero, in every build. A
// write that does not fit is refused (the text keeps what fitted) and the
// buffer remembers it, so that a formula that undercounts shows as a
// shortened text rather than a write past the allocation.
#pragma once

#include "vm/gc/SystemAlloc.h"

#include <cstddef>
#include <cstring>

class ScratchBuffer {
public:
    explicit ScratchBuffer(size_t capacity)
        : m_data(static_cast<char*>(Krgc::systemAlloc(capacity ? capacity : 1)))
        , m_capacity(capacity ? capacity : 1)
    {
        m_data[0] = '\0';
    }
    ~ScratchBuffer() { Krgc::systemFree(m_data); }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    void put(char c)
    {
        if (m_length + 1 >= m_capacity) {
            m_refused = true;
            return;
        }
        m_data[m_length++] = c;
        m_data[m_length] = '\0';
    }
    void put(const char* text, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            put(text[i]);
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    // Cuts the text to length; a length beyond the text changes nothing.
    void cut(size_t length)
    {
        if (length > m_length)
            return;
        m_length = length;
        m_data[m_length] = '\0';
    }

    const char* text() const { return m_data; }
    size_t length() const { return m_length; }
    char last() const { return m_length ? m_data[m_length - 1] : '\0'; }
    // The character at i, or a zero past the text.
    char at(size_t i) const { return i < m_length ? m_data[i] : '\0'; }
    // Whether a write did not fit and was refused.
    bool refusedWrite() const { return m_refused; }
    // Hands the terminated text to the caller (Krgc::systemFree).
    char* release()
    {
        char* data = m_data;
        m_data = nullptr;
        return data;
    }

private:
    char* m_data;
    size_t m_capacity;
    size_t m_length = 0;
    bool m_refused = false;
};
