// SwfWriter: writes small SWF movies in memory, for image and MP3 files that
// are loaded where a movie is expected. A growable byte buffer (plain system
// memory, owned) with a bit packer, byte fields, rectangles, straight shape
// edges and the framing of tags with short and long headers, in the byte and
// bit order the SWF reader reads.
//
// A write that cannot get room is skipped: its bytes are lost, the writer
// stays usable, and the movie that results is cut short where the reader's
// bounds checks stop.
#pragma once

#include <cstdint>

struct SRECT;

class SwfWriter {
public:
    // The first capacity, the step of doubling up to kLinearGrowthFrom, the
    // fixed step above it, and the slack of a write that outgrows both.
    static constexpr int32_t kFirstCapacity = 256;
    static constexpr int32_t kLinearGrowthFrom = 0x10000;
    static constexpr int32_t kLinearGrowthStep = 0x10000;
    static constexpr int32_t kOversizeSlack = 1024;
    static constexpr int32_t kShortHeaderBytes = 2;
    static constexpr int32_t kLongHeaderBytes = 6;
    static constexpr int32_t kMinRectBits = 15;

    SwfWriter() = default;
    ~SwfWriter() { freeBuffer(m_data); }
    SwfWriter(const SwfWriter&) = delete;
    SwfWriter& operator=(const SwfWriter&) = delete;

    // Room for n more bytes; false when the buffer could not grow.
    bool ensureRoom(int32_t n);
    // The low n bits of value, most significant first (n of 0 or less: none).
    void writeBits(uint32_t value, int n);
    // Appends a pending partial byte with its unused low bits zero.
    void flushBits();
    void writeU8(uint8_t value);
    // Least significant byte first.
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeBytes(const uint8_t* bytes, int32_t n);
    // A RECT with fields of at least kMinRectBits, flushed.
    void writeRect(const SRECT& rect);
    // A straight horizontal or vertical edge record (not flushed).
    void writeStraightEdge(int32_t delta, bool vertical);

    // The bits of |value| plus one for the sign: the width of a signed
    // field that holds it.
    static int signedFieldBits(int64_t value);

    // Opens a tag: notes its code and start and reserves its header.
    void beginTag(uint16_t code, bool longHeader);
    // Writes the open tag's header over the reserved bytes.
    void endTag();
    // Overwrites bytes already written (a file length, a frame rate);
    // nothing when they were not all written.
    void patchU16(int32_t offset, uint16_t value);
    void patchU32(int32_t offset, uint32_t value);

    // Hands over the buffer (the caller frees it with freeBuffer).
    uint8_t* release();
    static void freeBuffer(uint8_t* data);

    const uint8_t* data() const { return m_data; }
    int32_t length() const { return m_length; }
    int32_t capacity() const { return m_capacity; }

private:
    void put(uint8_t byte) { m_data[m_length++] = byte; }
    void putU16At(int32_t offset, uint16_t value);
    void putU32At(int32_t offset, uint32_t value);

    int m_freeBits = 8;
    uint8_t m_bitBuffer = 0;
    uint8_t* m_data = nullptr;
    int32_t m_length = 0;
    int32_t m_capacity = 0;
    uint16_t m_tagCode = 0;
    int32_t m_tagStart = 0;
    bool m_longHeader = false;
};
