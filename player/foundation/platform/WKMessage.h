// WKMessage: one media or command message as the streams, the network
// clients and the sound code pass it. The 11-byte header is laid out exactly
// as an FLV tag header, so a message read from a file and one received over
// the network look the same:
//   byte 0      type id
//   bytes 1-3   data size, 24-bit big-endian
//   bytes 4-6   time stamp bits 23-0, big-endian
//   byte 7      time stamp bits 31-24
//   bytes 8-10  stream id, 24-bit big-endian
// The payload block holds capacity bytes and 4 more that are always zero.
// A message has one owner at a time; the last one calls deleteMessage.
#pragma once

#include <cstddef>
#include <cstdint>

class WKMessage {
public:
    static constexpr int kHeaderBytes = 11;
    static constexpr uint32_t kTrailingZeroBytes = 4;
    // Flag bits.
    static constexpr uint8_t kFlagEndOfAudio = 0x01;
    static constexpr uint8_t kFlagEndOfSequence = 0x02;
    // Media kinds of mediaKind.
    static constexpr int kKindAudio = 0;
    static constexpr int kKindVideo = 1;
    static constexpr int kKindData = 2;
    static constexpr int kKindOwnRule = 3;
    static constexpr int8_t kTypeAudio = 8;
    static constexpr int8_t kTypeVideo = 9;
    static constexpr int8_t kTypeOwnRule = 23;

    // A zero-filled record from the system allocator, constructed; null when
    // either block cannot be had.
    static WKMessage* create(uint32_t capacity);

    explicit WKMessage(uint32_t capacity);

    // Records and payloads live in the system allocator.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    // Copies this message's header and all capacity payload bytes into
    // target (a new message of this capacity when null), growing a smaller
    // target first. Answers the target; null when it could not be grown or
    // made. Links, override time stamp, stream word and flags of the target
    // stay as they were.
    virtual WKMessage* copyTo(WKMessage* target) const;
    virtual ~WKMessage();

    void setDataSize(uint32_t size);
    void setTimestamp(uint32_t timestamp);
    void setStreamId(uint32_t id);
    void setType(int8_t type) { header[0] = static_cast<uint8_t>(type); }

    uint32_t dataSize() const;
    uint32_t timestamp() const;
    uint32_t streamId() const;
    int8_t type() const { return static_cast<int8_t>(header[0]); }
    int mediaKind() const;

    // A new payload of n bytes keeping min(capacity, n) of the old ones;
    // false (nothing changed) when it cannot be allocated.
    bool reallocate(uint32_t n);
    // Grows the payload when it holds fewer than n bytes, then sets the data
    // size to n. Never shrinks.
    bool resize(uint32_t n);
    // Appends count bytes behind the data.
    bool append(const void* bytes, uint32_t count);

    uint32_t capacity() const { return payloadCapacity; }
    uint8_t* data() { return payload; }
    const uint8_t* data() const { return payload; }
    const uint8_t* headerBytes() const { return header; }

    WKMessage* next = nullptr;
    WKMessage* previous = nullptr;
    int32_t overrideTimestamp = -1;
    int32_t streamWord = -1;

private:
    uint32_t payloadCapacity = 0;
    uint8_t header[kHeaderBytes] = {};

public:
    uint8_t flags = 0;

private:
    uint8_t* payload = nullptr;
};

// Destroys a message with its payload; null is ignored.
void deleteMessage(WKMessage* message);
