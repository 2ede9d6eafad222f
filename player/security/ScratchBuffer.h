// A fixed-size text buffer for the rules that size their scratch space by a
// formula (strlen + strlen + 2, strlen + 1 ...). The result is the rule's,
// but no write may pass the buffer: every write is asserted against the
// capacity, which always counts the terminating zero.
#pragma once

#include "vm/gc/SystemAlloc.h"

#include <cassert>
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
        assert(m_length + 1 < m_capacity && "a write past the scratch buffer");
        m_data[m_length++] = c;
        m_data[m_length] = '\0';
    }
    void put(const char* text, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            put(text[i]);
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    // Cuts the text to length (no longer than it is).
    void cut(size_t length)
    {
        assert(length <= m_length);
        m_length = length;
        m_data[m_length] = '\0';
    }

    const char* text() const { return m_data; }
    size_t length() const { return m_length; }
    char last() const { return m_length ? m_data[m_length - 1] : '\0'; }
    char at(size_t i) const
    {
        assert(i < m_length);
        return m_data[i];
    }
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
};
