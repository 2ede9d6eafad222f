// A short-lived holder (usually on the stack) that exposes a string as
// zero-terminated 16-bit units. The copy lives in collector memory and is
// given back when the holder goes out of scope; a null or empty string needs
// no copy.
#pragma once

#include <cstdint>

namespace tolvane {

class String;

class StringUtf16Buffer {
public:
    explicit StringUtf16Buffer(String* string);
    ~StringUtf16Buffer();
    StringUtf16Buffer(const StringUtf16Buffer&) = delete;
    StringUtf16Buffer& operator=(const StringUtf16Buffer&) = delete;

    const uint16_t* units() const { return m_buffer; }
    // Units without the terminator.
    int32_t length() const { return m_length; }

private:
    const uint16_t* m_buffer;
    int32_t m_length = 0;
};

}  // namespace tolvane
