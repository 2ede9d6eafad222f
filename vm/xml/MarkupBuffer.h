// The text the XML printer builds: code units collected at the narrowest
// width that holds them (8-bit until a unit above 0xFF arrives, then 16-bit)
// and made into one String at the end, so that printing copies each
// character once on the way in and once into the result, with no encoding
// in between. The units live in one block of the C heap that grows with
// realloc (large blocks are remapped, not copied or touched again).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane {

class AvmCore;
class String;

class MarkupBuffer {
public:
    explicit MarkupBuffer(AvmCore* core) : m_core(core) {}
    ~MarkupBuffer();
    MarkupBuffer(const MarkupBuffer&) = delete;
    MarkupBuffer& operator=(const MarkupBuffer&) = delete;

    // Code units written so far.
    int64_t length() const { return static_cast<int64_t>(m_length); }

    // Markup: ASCII characters.
    void writeChar(char c);
    void writeAscii(const char* text);
    void writeSpaces(int64_t count);
    // The characters [start, end) of a string.
    void writeRange(const String* text, int32_t start, int32_t end);
    // A whole string; "(null)" for null.
    void writeString(const String* text);

    // The text as a new string of the narrowest width (the empty string when
    // nothing was written).
    String* toString() const;

private:
    // Room for count more units at the current width; answers where they go.
    uint8_t* reserve8(size_t count);
    uint16_t* reserve16(size_t count);
    void grow(size_t count);
    void widen();
    void appendAscii(const char* text, size_t count);

    AvmCore* m_core;
    void* m_units = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    bool m_wide = false;
    // Whether every 8-bit unit so far is below 0x80.
    bool m_sevenBit = true;
};

}  // namespace tolvane
