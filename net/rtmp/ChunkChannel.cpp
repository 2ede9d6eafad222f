/*
 * Keeps the last message header of one chunk stream as raw wire bytes and converts single fields
 * on request, so the reader can fill the cache straight from the transport and the writer can send
 * it as it stands. A writer's channel also pulls messages through its source, and an empty pull
 * marks the channel idle under its own lock.
 */
#include "net/rtmp/ChunkChannel.h"

#include <new>

#include "net/rtmp/ChunkWire.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/SystemAlloc.h"

using rtmpwire::kTimeFieldExtended;

void* ChunkChannel::operator new(size_t size)
{
    return Krgc::systemAlloc(size, Krgc::kSystemAllocZero);
}

void ChunkChannel::operator delete(void* pointer)
{
    Krgc::systemFree(pointer);
}

ChunkChannel::ChunkChannel() = default;

ChunkChannel::~ChunkChannel()
{
    // The channel owns the message it is assembling or sending, so code that hands a message on
    // must null this pointer first or it is deleted twice.
    deleteMessage(message);
}

int ChunkChannel::headerLength(int format)
{
    // Each shorter format drops fields from the end: 7 leaves out the stream id, 3 also the length
    // and type.
    static constexpr int kLengths[4] = {11, 7, 3, 0};
    return kLengths[format & 3];
}

uint32_t ChunkChannel::rawTimeField() const
{
    return rtmpwire::readBE24(headerCache);
}

uint32_t ChunkChannel::extendedTimeValue() const
{
    return rtmpwire::readBE32(extendedTime);
}

uint32_t ChunkChannel::timestampField() const
{
    const uint32_t field = rawTimeField();
    return field == kTimeFieldExtended ? extendedTimeValue() : field;
}

void ChunkChannel::setTimestampField(int32_t t)
{
    // 5000 is stored as 00 13 88 with a zero extended time; 0x01000000 is stored as FF FF FF with
    // 01 00 00 00 behind it.
    if (t <= static_cast<int32_t>(kTimeFieldExtended - 1)) {
        rtmpwire::writeBE24(headerCache, static_cast<uint32_t>(t));
        rtmpwire::writeBE32(extendedTime, 0);
        return;
    }
    rtmpwire::writeBE24(headerCache, kTimeFieldExtended);
    rtmpwire::writeBE32(extendedTime, static_cast<uint32_t>(t));
}

uint32_t ChunkChannel::cachedLength() const
{
    return rtmpwire::readBE24(headerCache + 3);
}

void ChunkChannel::setCachedLength(uint32_t length)
{
    rtmpwire::writeBE24(headerCache + 3, length);
}

uint32_t ChunkChannel::cachedStreamId() const
{
    return uint32_t{headerCache[7]} | (uint32_t{headerCache[8]} << 8) | (uint32_t{headerCache[9]} << 16) |
           (uint32_t{headerCache[10]} << 24);
}

void ChunkChannel::setCachedStreamId(uint32_t id)
{
    headerCache[7] = static_cast<uint8_t>(id);
    headerCache[8] = static_cast<uint8_t>(id >> 8);
    headerCache[9] = static_cast<uint8_t>(id >> 16);
    headerCache[10] = static_cast<uint8_t>(id >> 24);
}

void ChunkChannel::setSource(SourceFunction function, void* context)
{
    sourceFunction = function;
    sourceContext = context;
}

WKMessage* ChunkChannel::fetchMessage()
{
    // The source runs without the channel's lock held; setIdle takes it afterwards.
    WKMessage* fetched = sourceFunction ? sourceFunction(sourceContext, sourceValue, &pendingStreamId, &pendingTime)
                                        : nullptr;
    if (!fetched)
        setIdle();
    return fetched;
}

void ChunkChannel::setBusy()
{
    rtmpwire::SectionScope scope(lock);
    idleMark = 0;
}

void ChunkChannel::setIdle()
{
    rtmpwire::SectionScope scope(lock);
    idleMark = 1;
}

bool ChunkChannel::isIdle()
{
    rtmpwire::SectionScope scope(lock);
    return idleMark != 0;
}
