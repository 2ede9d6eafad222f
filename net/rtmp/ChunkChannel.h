// ChunkChannel: one chunk stream id of a chunk reader or writer.
//
// Each side keeps the last message header it read or sent on the id in the
// header cache, laid out as a format-0 message header, so that later chunks
// can leave out what did not change:
//   bytes 0-2   time field (absolute after format 0, a delta after 1 and 2)
//   bytes 3-5   message length
//   byte  6     message type id
//   bytes 7-10  message stream id, little-endian
// A time field of 0xFFFFFF says the time is in the 4-byte extended time.
//
// On the writer's side a channel also has a message source (a function that
// hands over its owner's next message), a scheduling weight and the marks
// of the scheduler; the idle mark has the channel's own lock, so owners may
// test and clear it without the writer's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/CriticalSection.h"

class WKMessage;

class ChunkChannel {
public:
    // (context, source value, out stream id, out time stamp) -> the owner's
    // next message, handed over, or null when it has nothing to send now.
    using SourceFunction = WKMessage* (*)(void* context, int32_t value, uint32_t* streamId, uint32_t* timestamp);

    static constexpr int kHeaderCacheBytes = 11;
    static constexpr int kExtendedTimeBytes = 4;

    ChunkChannel();
    ~ChunkChannel();
    ChunkChannel(const ChunkChannel&) = delete;
    ChunkChannel& operator=(const ChunkChannel&) = delete;

    // Channels live in the system allocator, like the messages they carry.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    // The message header length of a chunk format: 11, 7, 3 or 0.
    static int headerLength(int format);

    // The time field, or the extended time when the field says so.
    uint32_t timestampField() const;
    // t up to 0xFFFFFE as a signed value (so any negative t too) goes in the
    // field as its low 24 bits with the extended time zeroed; a larger t
    // goes in the extended time behind a field of 0xFFFFFF.
    void setTimestampField(int32_t t);
    uint32_t rawTimeField() const;
    uint32_t cachedLength() const;
    void setCachedLength(uint32_t length);
    int8_t cachedType() const { return static_cast<int8_t>(headerCache[6]); }
    void setCachedType(int8_t type) { headerCache[6] = static_cast<uint8_t>(type); }
    uint32_t cachedStreamId() const;
    void setCachedStreamId(uint32_t id);
    uint32_t extendedTimeValue() const;

    void setSource(SourceFunction function, void* context);
    // Asks the source for the next message, filling the pending stream id and
    // time; without one, sets the idle mark and answers null.
    WKMessage* fetchMessage();
    void setBusy();
    void setIdle();
    bool isIdle();

    ChunkChannel* next = nullptr;
    SourceFunction sourceFunction = nullptr;
    void* sourceContext = nullptr;
    int32_t sourceValue = 0;
    uint32_t weight = 1;
    int32_t sentCount = 0;
    uint8_t skipMark = 0;
    uint8_t closingMark = 0;
    uint8_t idleMark = 0;
    CriticalSection lock;
    WKMessage* message = nullptr;
    uint32_t pendingStreamId = 0;
    uint32_t pendingTime = 0;
    uint32_t bytesDone = 0;
    int32_t chunkStreamId = 0;
    uint32_t time = 0;
    uint8_t headerCache[kHeaderCacheBytes] = {};
    uint8_t extendedTime[kExtendedTimeBytes] = {};
};
