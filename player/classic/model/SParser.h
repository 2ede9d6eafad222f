// The reader of SWF data: a position in a shared data block, the bounds of
// the current tag, and a sticky out-of-range flag. This is the tag-header
// and byte layer the bitmap decoders read through; the bit-field and record
// readers join it in the same class.
#pragma once

#include <cstdint>

#include "player/classic/model/SharedDataRef.h"

class SParser {
public:
    // getTag's results besides a tag code.
    static constexpr int32_t kTagIncomplete = -1;
    static constexpr int32_t kTagInvalid = -2;
    // The tag end of a reader attached to data of unknown length.
    static constexpr int32_t kOpenTagEnd = 0x20000000;

    SParser() = default;
    ~SParser();
    SParser(const SParser&) = delete;
    SParser& operator=(const SParser&) = delete;

    // A new block over data (not owned; the previous block's collector is
    // kept), replacing the reader's block; m_pos = start, m_tagEnd = length
    // (kOpenTagEnd when the length is negative).
    void attachData(uint8_t* data, int32_t start, int32_t length);
    // Shares another reader's block from start to end.
    void shareData(const SParser& other, int32_t start, int32_t end);
    // Shares a block (one more reference; null stays null) from start to
    // end: a negative end is kOpenTagEnd, and the end is lowered to a bounded
    // block's length (to 0 without a block).
    void shareBlock(SharedDataRef* block, int32_t start, int32_t end);
    // Drops the reader's block.
    void detach();

    // Reads the tag header at m_pos against the limit (a position): the tag
    // code, kTagIncomplete (the position does not move) or kTagInvalid (a
    // position outside the block, or a long length with its top bit set).
    // The limit is lowered to a bounded block's length, and the tag end is
    // computed in 64 bits, so a header never claims bytes past the block.
    int32_t getTag(int32_t limit);

    // Little-endian integers at m_pos; the caller has checked that the bytes
    // lie inside the tag.
    uint8_t getByte() { return m_script->data[m_pos++]; }
    uint16_t getWord();
    uint32_t getDWord();
    void skip(int32_t count) { m_pos += count; }
    // Copies up to count bytes, never past m_tagEnd; the number copied. A
    // negative position or a tag end beyond a bounded block sets
    // m_outOfRange and copies nothing.
    int32_t readBytes(void* destination, int32_t count);

    // Whether a position lies inside the block (a reader without a block
    // only at 0).
    bool isInsideBlock(int64_t position) const;
    // Bytes left before m_tagEnd that also lie inside the block (0 when
    // the position is outside).
    int32_t bytesLeftInTag() const;
    const uint8_t* cursor() const { return m_script->data + m_pos; }

    SharedDataRef* m_script = nullptr;
    int32_t m_pos = 0;
    int32_t m_tagPos = 0;
    int32_t m_tagEnd = 0;
    uint16_t m_tagCode = 0;
    uint8_t m_outOfRange = 0;
    uint32_t m_bitBuf = 0;
    int32_t m_bitCount = 0;
};
