// WKDataParser: the big-endian byte buffer under the classic value coder.
//
// A reader walks bytes it does not own; a writer appends to a buffer it owns
// and grows. Every read past the end sets the error flag, yields zeros and
// still moves the position by the width asked for, so that a caller can read
// a whole record and test the flag once. Lengths read from the bytes are
// checked against the bytes left before anything is sized from them.
#pragma once

#include <cstddef>
#include <cstdint>

class WKDataParser {
public:
    // String length widths (the classic markers that select them).
    static constexpr int kShortString = 2;
    static constexpr int kLongString = 12;

    // A reader over bytes the caller keeps alive.
    WKDataParser(const uint8_t* data, uint32_t length);
    // A writer with an empty growing buffer.
    WKDataParser();
    virtual ~WKDataParser();
    WKDataParser(const WKDataParser&) = delete;
    WKDataParser& operator=(const WKDataParser&) = delete;

    bool error() const { return m_error; }
    void setError() { m_error = true; }
    bool isWriting() const { return m_writing; }
    const uint8_t* buffer() const { return m_buffer; }
    uint32_t position() const { return m_position; }
    // A reader: the byte count given; a writer: the bytes written.
    uint32_t length() const { return m_length; }
    // The bytes left to a reader (0 once the position is past the end).
    uint32_t remaining() const { return m_position < m_length ? m_length - m_position : 0; }

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    double readDouble();
    // A new zero-terminated text (operator new[]; the caller deletes it) of a
    // 16-bit length for kShortString, a 32-bit length otherwise; null with the
    // error flag set when the bytes end first.
    char* readString(int type);
    // Copies n bytes; false (error flag set, nothing copied) when fewer remain.
    bool readBytes(void* out, uint32_t n);

    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeDouble(double value);
    void writeBytes(const void* data, uint32_t n);
    // The text's bytes (n of them) after a 32-bit length for kLongString and
    // a 16-bit length otherwise.
    void writeString(const char* text, uint32_t n, int type);
    // Overwrites four bytes written earlier at the given position.
    void patchU32(uint32_t at, uint32_t value);
    // Room for n more bytes; false (error flag set) when the buffer cannot
    // grow that far.
    bool ensureCapacity(uint32_t n);

private:
    // Moves the position by n; true when the n bytes were all there.
    bool take(uint32_t n, const uint8_t** at);

    bool m_error = false;
    bool m_writing = false;
    uint8_t* m_buffer = nullptr;
    uint32_t m_position = 0;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
};
