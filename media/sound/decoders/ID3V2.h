// ID3V2: the reader of one ID3 version 2 tag at the start of MP3 data. It
// parses the ten-byte tag header, then walks the frames one by one and hands
// out each decodable text frame's text as zero-terminated UTF-8 in a buffer it
// owns and reuses. Reads never pass the end of the tag nor the end of the data
// given, so a tag that announces more bytes than arrived yields the frames
// that are whole. Version 2.2 tags parse but yield no frames.
//
// Unsynchronisation: a 0x00 right after a 0xFF is an inserted byte and is
// dropped. Version 2.4 counts a frame's size in stored bytes (inserted ones
// included), version 2.3 unsynchronises the whole tag after the frames were
// written, so its frame sizes count the bytes left after the drop.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vm/gc/GCLayout.h"

class ID3V2 {
public:
    // The header's own size.
    static constexpr int32_t kHeaderSize = 10;
    // A compressed frame may declare at most this many bytes per stored byte;
    // deflate does not reach it on any real text.
    static constexpr int64_t kMaxInflateRatio = 1024;
    // The largest text or frame buffer the reader makes: the collector's
    // object limit, and what the signed 32-bit capacity can hold.
    static constexpr int64_t kMaxBufferSize = std::min<int64_t>(INT32_MAX, int64_t(Krgc::kLargestLargeRequest));

    ID3V2();
    virtual ~ID3V2();
    ID3V2(const ID3V2&) = delete;
    ID3V2& operator=(const ID3V2&) = delete;

    // -1: not a usable tag; 0: the tag is longer than the data; else the
    // size of the whole tag (10 plus its size field).
    int32_t parseHeader(const uint8_t* bytes, int32_t byteLength);
    // The next decodable text frame: true with *id at frameId and *value at
    // text; false when the frames end. contentVersion above 8 starts every
    // frame's text empty (lower versions keep the last text for a frame
    // without any).
    bool nextFrame(const char** id, const char** value, int32_t contentVersion);

    // Reads up to count bytes as stored (a dropped unsynchronisation byte
    // counts) into destination, or skips them when it is null; the number
    // of bytes stored.
    int32_t readBytes(int32_t count, uint8_t* destination, bool unsynchronised);
    // A big-endian unsigned integer of count bytes (count bytes kept after
    // dropping inserted ones when unsynchronised).
    uint32_t readInt(int32_t count, bool unsynchronised);
    // count bytes of seven bits each, most significant first.
    uint32_t readSyncsafe(int32_t count);
    // Converts the zero-terminated string in [from, to) in an ID3 encoding
    // (0 ISO-8859-1, 1 UTF-16 with a mark, 2 UTF-16 big-endian, 3 UTF-8) to
    // zero-terminated UTF-8 at output; the position after its terminator,
    // or to. Empty input leaves output as it was.
    const uint8_t* decodeText(char* output, const uint8_t* from, const uint8_t* to, int32_t encoding);
    // Appends one UTF-16 code unit (surrogates paired through
    // pendingHighSurrogate); the new end of output.
    char* utf8Encode(uint32_t unit, char* output);

    // The bytes the reader holds for frames and texts (what a hostile
    // declared length could make it allocate).
    size_t heldBytes() const
    {
        return m_frame.capacity() + m_inflated.capacity() + size_t(std::max(textCapacity, 0));
    }

    const uint8_t* data = nullptr;
    char frameId[5] = {0, 0, 0, 0, 0};
    int32_t pos = 0;
    int32_t length = 0;
    int32_t end = -1;
    uint8_t unsync = 0;
    uint8_t version = 4;
    std::unique_ptr<char[]> text;
    int32_t textCapacity = -1;
    uint16_t pendingHighSurrogate = 0;
    uint8_t lastByte = 0;

private:
    // The last position reads may reach: the tag's end or the data's.
    int32_t readLimit() const;
    // Remembers a byte read under unsynchronisation; false for an inserted
    // 0x00 (after a 0xFF), which is dropped.
    bool keepsByte(uint8_t byte);
    // Drops an inserted 0x00 at pos when the last byte read was 0xFF.
    void dropInsertedByte();
    // Reads until count bytes are kept after dropping inserted ones
    // (version 2.3 frame data); the number kept.
    int32_t readKept(int32_t count, uint8_t* destination);
    bool inflateFrame(int64_t declared);
    bool ensureTextCapacity(size_t dataBytes);

    // The current frame's data, reused across frames.
    std::vector<uint8_t> m_frame;
    std::vector<uint8_t> m_inflated;
};

// Removes trailing tab, space, line feed and carriage return in place.
void trimTrailingSpaces(char* text);
