// What the chunk reader, the chunk writer and their transport agree on: the
// protocol control message types, the reader's events, the limits of the
// chunk stream, the big-endian field helpers and the scope that holds one of
// the layer's critical sections.
#pragma once

#include <cstdint>

#include "vm/gc/CriticalSection.h"

namespace rtmpwire {

// Protocol control messages travel on chunk stream 2, message stream 0.
constexpr int32_t kControlChunkStreamId = 2;
constexpr int8_t kTypeSetChunkSize = 1;
constexpr int8_t kTypeAbortMessage = 2;
constexpr int8_t kTypeAcknowledgement = 3;
constexpr int8_t kTypeUserControl = 4;
constexpr int8_t kTypeWindowAckSize = 5;
constexpr int8_t kTypeSetPeerBandwidth = 6;
constexpr int8_t kLastControlType = kTypeSetPeerBandwidth;

// Set Peer Bandwidth limit types.
constexpr uint8_t kLimitHard = 0;
constexpr uint8_t kLimitSoft = 1;
constexpr uint8_t kLimitDynamic = 2;

// The reader's events, as (context, event, argument, second argument).
enum ReaderEvent : int {
    kEventSendAcknowledgement = 1,  // a new 4-byte message to send, handed over
    kEventAcknowledgement = 2,      // the message, valid during the call
    kEventNoHandshake = 3,          // version 2 or less: no S1 and S2 follow
    kEventUserControl = 5,          // the message, valid during the call
    kEventVersion = 6,              // the version byte
    kEventPeerS1 = 7,               // the 1536-byte buffer; the S1 read time
    kEventPeerS2 = 8,               // the 1536-byte buffer
    kEventSetPeerBandwidth = 9,     // the message, valid during the call
    kEventWindowAckSize = 10,       // the window value
};

// The handshake.
constexpr uint8_t kProtocolVersion = 3;
constexpr uint32_t kHandshakeBlockBytes = 1536;
constexpr int kLowestRefusedVersion = 4;  // 4 to 127 fail the reader

// The chunk stream.
constexpr int32_t kDefaultChunkSize = 128;
constexpr uint32_t kDefaultWindow = 250000;
constexpr uint32_t kLargestMessageLength = 10485760;
constexpr uint32_t kTimeFieldExtended = 0xFFFFFF;
constexpr int32_t kLargestChunkStreamId = 65599;
constexpr int32_t kFirstTwoByteId = 64;
constexpr int32_t kFirstThreeByteId = 320;
// An audio message longer than the writer's chunk size asks for a chunk size
// of its own length, up to this many bytes.
constexpr int32_t kLargestAudioChunkSize = 1024;

inline uint32_t readBE32(const uint8_t* at)
{
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

inline uint32_t readBE24(const uint8_t* at)
{
    return (uint32_t{at[0]} << 16) | (uint32_t{at[1]} << 8) | at[2];
}

inline void writeBE32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

inline void writeBE24(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 16);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value);
}

// Holds a critical section for a scope; every exit leaves it.
class SectionScope {
public:
    explicit SectionScope(CoreCriticalSectionBase& section) : m_section(section) { m_section.enter(); }
    ~SectionScope() { m_section.leave(); }
    SectionScope(const SectionScope&) = delete;
    SectionScope& operator=(const SectionScope&) = delete;

private:
    CoreCriticalSectionBase& m_section;
};

}  // namespace rtmpwire
