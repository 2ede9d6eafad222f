// The text of a number in 8-bit characters, built in fixed storage that holds
// the longest text its producer can write. The string layer turns it into a
// String; nothing here allocates.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tolvane {

template <int32_t Capacity>
class NumberText {
public:
    static constexpr int32_t kCapacity = Capacity;

    int32_t length() const { return m_length; }
    bool empty() const { return m_length == 0; }
    const char* chars() const { return m_chars; }
    std::string_view view() const { return std::string_view(m_chars, static_cast<size_t>(m_length)); }

    char& operator[](int32_t index) { return m_chars[index]; }
    char operator[](int32_t index) const { return m_chars[index]; }

    void append(char c)
    {
        ensureRoom(1);
        m_chars[m_length++] = c;
    }

    void append(std::string_view text)
    {
        ensureRoom(static_cast<int32_t>(text.size()));
        std::memcpy(m_chars + m_length, text.data(), text.size());
        m_length += static_cast<int32_t>(text.size());
    }

    void appendRepeated(char c, int32_t count)
    {
        ensureRoom(count);
        std::memset(m_chars + m_length, c, static_cast<size_t>(count));
        m_length += count;
    }

    void insert(int32_t index, char c)
    {
        ensureRoom(1);
        std::memmove(m_chars + index + 1, m_chars + index, static_cast<size_t>(m_length - index));
        m_chars[index] = c;
        ++m_length;
    }

private:
    // The capacities are derived from the longest text; passing one is a
    // broken invariant, never to be met with a write past the storage.
    void ensureRoom(int32_t count)
    {
        if (count < 0 || count > Capacity - m_length)
            std::abort();
    }

    char m_chars[Capacity];
    int32_t m_length = 0;
};

}  // namespace tolvane
