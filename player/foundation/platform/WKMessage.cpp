/*
 * Keeps a message as a fixed header of packed fields beside a separately allocated payload that
 * can grow. The capacity says what the block holds, while the data size in use is a header field;
 * resize and append keep the two in step, and reallocate changes the capacity alone. Failed
 * allocations come back as null or false.
 */
#include "player/foundation/platform/WKMessage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vm/gc/SystemAlloc.h"

namespace {

// A payload block of n bytes and the trailing zeros; null when it cannot be
// had (the allocator's abort path is the usual answer before that).
uint8_t* allocatePayload(uint32_t n)
{
    // Widened before the addition, so a count near the 32-bit limit does not wrap where size_t is
    // larger.
    const size_t bytes = size_t{n} + WKMessage::kTrailingZeroBytes;
    auto* block = static_cast<uint8_t*>(Krgc::systemAlloc(bytes, Krgc::kSystemAllocCanFail));
    if (block)
        std::memset(block + n, 0, WKMessage::kTrailingZeroBytes);
    return block;
}

void put24(uint8_t* at, uint32_t value)
{
    // High byte first, low 24 bits only: 0x01020304 is stored as 02 03 04.
    at[0] = static_cast<uint8_t>(value >> 16);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value);
}

uint32_t get24(const uint8_t* at)
{
    return (uint32_t{at[0]} << 16) | (uint32_t{at[1]} << 8) | at[2];
}

}  // namespace

void* WKMessage::operator new(size_t size)
{
    void* record = Krgc::systemAlloc(size, Krgc::kSystemAllocZero | Krgc::kSystemAllocCanFail);
    if (!record)
        throw std::bad_alloc();
    return record;
}

void WKMessage::operator delete(void* pointer)
{
    Krgc::systemFree(pointer);
}

WKMessage* WKMessage::create(uint32_t capacity)
{
    WKMessage* message = nullptr;
    try {
        message = new WKMessage(capacity);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The constructor reports a failed payload only by leaving it null, so it is checked here.
    if (!message->payload) {
        delete message;
        return nullptr;
    }
    return message;
}

WKMessage::WKMessage(uint32_t capacity) : payloadCapacity(capacity), payload(allocatePayload(capacity))
{
    if (payload)
        std::memset(payload, 0, capacity);
    else
        payloadCapacity = 0;
}

WKMessage::~WKMessage()
{
    Krgc::systemFreeIfSet(payload);
}

WKMessage* WKMessage::copyTo(WKMessage* target) const
{
    WKMessage* made = nullptr;
    if (!target) {
        made = create(payloadCapacity);
        if (!made)
            return nullptr;
        target = made;
    } else if (target->payloadCapacity < payloadCapacity && !target->reallocate(payloadCapacity)) {
        return nullptr;
    }
    // Copies the whole capacity, not just the data size; a larger target keeps its own bytes
    // beyond that.
    std::memcpy(target->payload, payload, payloadCapacity);
    std::memcpy(target->header, header, kHeaderBytes);
    return target;
}

void WKMessage::setDataSize(uint32_t size)
{
    put24(header + 1, size);
}

void WKMessage::setTimestamp(uint32_t timestamp)
{
    put24(header + 4, timestamp);
    // The top byte follows the low three: 0x01020304 lies in bytes 4 to 7 as 02 03 04 01.
    header[7] = static_cast<uint8_t>(timestamp >> 24);
}

void WKMessage::setStreamId(uint32_t id)
{
    put24(header + 8, id);
}

uint32_t WKMessage::dataSize() const
{
    return get24(header + 1);
}

uint32_t WKMessage::timestamp() const
{
    return (uint32_t{header[7]} << 24) | get24(header + 4);
}

uint32_t WKMessage::streamId() const
{
    return get24(header + 8);
}

int WKMessage::mediaKind() const
{
    switch (type()) {
    case kTypeVideo:
        return kKindVideo;
    case kTypeAudio:
        return kKindAudio;
    case kTypeOwnRule:
        return kKindOwnRule;
    default:
        return kKindData;
    }
}

bool WKMessage::reallocate(uint32_t n)
{
    // The new block is obtained before the old one is touched, so a failure leaves the message as
    // it was.
    uint8_t* block = allocatePayload(n);
    if (!block)
        return false;
    const uint32_t kept = std::min(payloadCapacity, n);
    std::memcpy(block, payload, kept);
    std::memset(block + kept, 0, n - kept);
    Krgc::systemFreeIfSet(payload);
    payload = block;
    payloadCapacity = n;
    return true;
}

bool WKMessage::resize(uint32_t n)
{
    // A smaller size only rewrites the header field; the block and its old bytes stay.
    if (payloadCapacity < n && !reallocate(n))
        return false;
    setDataSize(n);
    return true;
}

bool WKMessage::append(const void* bytes, uint32_t count)
{
    // Read before resize overwrites the field: this is where the new bytes go.
    const uint32_t at = dataSize();
    if (!resize(at + count))
        return false;
    if (count)
        std::memcpy(payload + at, bytes, count);
    return true;
}

void deleteMessage(WKMessage* message)
{
    delete message;
}
