// WKDataParser: the big-endian byte buffer under the classic value coder, the
// AMF coders, the shared-object file tags and the remoting envelopes.
//
// A reader walks bytes it does not own; a writer appends to a buffer it owns
// and grows. Every read past the end sets the error flag, yields zeros and
// still moves the position by the width asked for, so that a caller can read
// a whole record and test the flag once. Lengths read from the bytes are
// checked against the bytes left before anything is sized from them.
//
// The one structured form the buffer knows is the tag header: a 16-bit word
// holding the code in its upper 10 bits and the body length in its lower 6,
// followed by a 32-bit length when those 6 bits are all set (the SWF record
// header with its word in big-endian order).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

class WKDataParser {
public:
    // String length widths (the AMF0 markers that select them).
    static constexpr int kShortString = 2;
    static constexpr int kLongString = 12;
    // The tag header's length bits, and the value that selects a 32-bit length.
    static constexpr uint16_t kTagLengthMask = 0x3F;
    static constexpr int kTagCodeShift = 6;
    // Writer growth: doubling (from at least kFirstCapacity) while the buffer
    // holds at most kDoublingLimit bytes, then steps of kDoublingLimit; a
    // request beyond that gets kSlack bytes more than it asked for.
    static constexpr int32_t kFirstCapacity = 256;
    static constexpr int32_t kDoublingLimit = 65536;
    static constexpr int32_t kSlack = 1024;

    // A reader over bytes the caller keeps alive (initReader).
    WKDataParser(const uint8_t* data, uint32_t length);
    // A writer with an empty growing buffer (initWriter).
    WKDataParser();
    virtual ~WKDataParser();
    WKDataParser(const WKDataParser&) = delete;
    WKDataParser& operator=(const WKDataParser&) = delete;

    // Forgets everything (a buffer owned is freed), then reads size bytes that
    // somebody else owns.
    void initReader(const uint8_t* data, int32_t size);
    // Forgets everything, then writes into a buffer of its own; the first
    // write allocates.
    void initWriter();

    bool error() const { return m_error != 0; }
    void setError() { m_error = 1; }
    bool isWriting() const { return m_ownsBuffer != 0; }
    const uint8_t* buffer() const { return m_buffer; }
    uint32_t position() const { return static_cast<uint32_t>(m_position); }
    // A reader: the byte count given; a writer: the bytes written.
    uint32_t length() const { return static_cast<uint32_t>(isWriting() ? m_position : m_size); }
    // A writer's allocated bytes.
    uint32_t capacity() const { return isWriting() ? static_cast<uint32_t>(m_size) : 0; }
    // The bytes left to a reader (0 once the position is past the end).
    uint32_t remaining() const { return m_position < m_size ? static_cast<uint32_t>(m_size - m_position) : 0; }

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    // The 64-bit value whose high word comes first (an AMF0 number's bits).
    uint64_t readU64();
    double readDouble();
    // The code of the tag header at the position, its body length in *length;
    // -1 (length untouched) when the error flag is set after the header word.
    // An overrun of the 32-bit length sets the flag but still answers the code.
    int readTagHeader(uint32_t* length);
    // A new zero-terminated copy of a string of a 16-bit length (kShortString)
    // or a 32-bit length (any other type), from Krgc::systemAlloc: the caller
    // frees it with Krgc::systemFree. When the bytes end first (a negative
    // 32-bit length counts as such) the error flag is set, the position still
    // moves past the length given, and the answer is an empty string.
    char* readString(int type);
    // Copies n bytes; false (error flag set, nothing copied) when fewer remain.
    bool readBytes(void* out, uint32_t n);
    // The n bytes at the position, which moves past them; null (error flag
    // set) when fewer remain. They stay the caller's bytes.
    const uint8_t* takeBytes(uint32_t n)
    {
        const uint8_t* at = nullptr;
        return take(n, &at) ? at : nullptr;
    }
    // takeBytes of n bytes a reader has seen remain (n <= remaining()): no
    // check left to make.
    [[gnu::always_inline]] const uint8_t* takeSeenBytes(uint32_t n)
    {
        assert(!isWriting() && n <= remaining());
        const uint8_t* at = m_buffer + m_position;
        m_position += static_cast<int32_t>(n);
        return at;
    }
    // readDouble of 8 bytes a reader has seen remain.
    [[gnu::always_inline]] double readSeenDouble()
    {
        uint64_t bits;
        std::memcpy(&bits, takeSeenBytes(8), sizeof bits);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        bits = __builtin_bswap64(bits);
#endif
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // The appends write in place while the buffer has room; only a write
    // that does not fit goes through ensureCapacity.
    void writeU8(uint8_t value)
    {
        if (hasRoom(1) || ensureCapacity(1))
            m_buffer[m_position++] = value;
    }
    void writeU16(uint16_t value)
    {
        if (hasRoom(2) || ensureCapacity(2)) {
            putBigEndian(m_buffer + m_position, value, 2);
            m_position += 2;
        }
    }
    void writeU32(uint32_t value)
    {
        if (hasRoom(4) || ensureCapacity(4)) {
            putBigEndian(m_buffer + m_position, value, 4);
            m_position += 4;
        }
    }
    void writeU64(uint64_t value)
    {
        if (hasRoom(8) || ensureCapacity(8)) {
            putBigEndian(m_buffer + m_position, value, 8);
            m_position += 8;
        }
    }
    void writeDouble(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        writeU64(bits);
    }
    void writeBytes(const void* data, uint32_t n);
    // A zero-terminated text with a 32-bit length (kLongString) or a 16-bit
    // length (kShortString); any other type writes nothing. No terminator is
    // written. kShortString is for texts of at most 65535 bytes: choosing the
    // type is the caller's task.
    void writeString(const char* text, int type);
    // The same for the first n bytes of text.
    void writeString(const char* text, uint32_t n, int type);
    // Opens a tag: remembers the code and the form and writes a placeholder
    // header (2 bytes, 6 in the long form). The short form takes bodies of at
    // most 62 bytes; a caller that cannot promise that opens the long form.
    void beginTag(uint16_t code, bool longForm);
    // Writes the open tag's header over its placeholder with the body length
    // written since beginTag.
    void endTag();
    uint16_t openTagCode() const { return m_tagCode; }
    // Overwrites four bytes written earlier at the given position.
    void patchU32(uint32_t at, uint32_t value);
    // Room for n more bytes. A reader has none to give (error flag set). A
    // writer grows as the constants above say; false, with nothing changed,
    // when the size cannot be had.
    bool ensureCapacity(uint32_t n);
    // A writer about to append about n bytes (a size known from an earlier
    // image) takes room for all of them in one allocation, instead of
    // growing step by step as ensureCapacity does; growth past that follows
    // the rules above. False, with nothing changed, for a reader or when the
    // size cannot be had.
    bool reserve(uint32_t n);

private:
    // Moves the bytes written so far into a new buffer of capacity bytes;
    // false (nothing changed) when it cannot be had.
    bool moveToBuffer(int64_t capacity);

    bool hasRoom(uint32_t n) const { return m_ownsBuffer && int64_t{m_position} + n <= m_size; }
    // The low `bytes` bytes of value, most significant first.
    static void putBigEndian(uint8_t* at, uint64_t value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i) {
            at[i] = static_cast<uint8_t>(value);
            value >>= 8;
        }
    }
    // Moves the position by n; true (with *at) when the n bytes were all there.
    bool take(uint32_t n, const uint8_t** at);
    void advance(int64_t n);
    void clear();

    uint8_t m_error = 0;
    uint8_t m_ownsBuffer = 0;
    uint8_t* m_buffer = nullptr;
    int32_t m_position = 0;
    int32_t m_size = 0;
    uint16_t m_tagCode = 0;
    int32_t m_tagStart = 0;
    uint8_t m_tagLong = 0;
};
