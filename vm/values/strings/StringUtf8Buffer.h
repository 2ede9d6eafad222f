// A short-lived holder (usually on the stack) that exposes a string as
// NUL-terminated UTF-8 bytes. The copy lives in collector memory and is given
// back when the holder goes out of scope; a null or empty string needs no
// copy.
#pragma once

#include <cstdint>

namespace tolvane {

class String;

class StringUtf8Buffer {
public:
    explicit StringUtf8Buffer(String* string);
    ~StringUtf8Buffer();
    StringUtf8Buffer(const StringUtf8Buffer&) = delete;
    StringUtf8Buffer& operator=(const StringUtf8Buffer&) = delete;

    const char* c_str() const { return reinterpret_cast<const char*>(m_buffer); }
    const uint8_t* bytes() const { return m_buffer; }
    // Bytes without the NUL.
    int32_t length() const { return m_length; }

private:
    const uint8_t* m_buffer;
    int32_t m_length = 0;
};

}  // namespace tolvane
