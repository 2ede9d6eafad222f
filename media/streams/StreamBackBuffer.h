// The list work the back buffer, the rewind and the in-buffer seek share:
// lists linked both ways (the back lists), the markers and end-of-sequence
// messages a seek makes, the stamping of frames that become due at a seek
// target, and the message classes these rules test.
#pragma once

#include "media/streams/StreamPlaybackQueue.h"
#include "player/foundation/platform/WKMessage.h"

#include <cstdint>

namespace backbuffer {

// Command bytes of the markers a seek or rewind makes.
constexpr uint8_t kStartMarker = 2;
constexpr uint8_t kEndMarker = 3;
constexpr uint8_t kFlushMarker = 4;

// The byte at index when the message's data holds it, else -1 (a short
// message has no such byte).
int32_t payloadByte(const WKMessage* message, uint32_t index);

// The header fields and first payload bytes the rules below read, decoded
// in place: the seeks test every message they pass.
inline uint32_t sizeOf(const WKMessage* message)
{
    const uint8_t* h = message->headerBytes();
    return uint32_t{h[1]} << 16 | uint32_t{h[2]} << 8 | h[3];
}
inline uint32_t timeOf(const WKMessage* message)
{
    const uint8_t* h = message->headerBytes();
    return uint32_t{h[7]} << 24 | uint32_t{h[4]} << 16 | uint32_t{h[5]} << 8 | h[6];
}
inline bool isVideoType(const WKMessage* message)
{
    return message->headerBytes()[0] == static_cast<uint8_t>(WKMessage::kTypeVideo);
}
// Codec id 7 (any message kind, as the codec test of the stream's classes).
inline bool isH264Message(const WKMessage* message)
{
    return message && sizeOf(message) > 0 && (message->data()[0] & 0x0F) == 7;
}
// An H.264 message of the packet type (-1: sequence header or end of
// sequence).
inline bool isH264Packet(const WKMessage* message, int32_t packetType)
{
    if (!message || sizeOf(message) <= 1 || (message->data()[0] & 0x0F) != 7)
        return false;
    const int32_t type = message->data()[1];
    return packetType == -1 ? (type == 0 || type == 2) : type == packetType;
}
// Frame type of a video message (high nibble of byte 0), -1 when empty.
inline int32_t frameTypeOf(const WKMessage* message)
{
    return sizeOf(message) > 0 ? message->data()[0] >> 4 : -1;
}

// Any video message of frame type 1 (the trimming rule's key frame).
inline bool isVideoKeyType(const WKMessage* message)
{
    return message && isVideoType(message) && frameTypeOf(message) == 1;
}
// A video key frame that is not an H.264 sequence header or end of sequence.
inline bool isKeyFrame(const WKMessage* message)
{
    return isVideoKeyType(message) && !isH264Packet(message, -1);
}
inline bool isSequenceHeader(const WKMessage* message)
{
    return message && isVideoType(message) && isH264Packet(message, 0);
}
// Command frames (frame type 5) are neither, whatever their second byte.
inline bool isEndOfSequence(const WKMessage* message)
{
    return message && isVideoType(message) && isH264Packet(message, 2) && frameTypeOf(message) != 5;
}
inline bool isCodedFrame(const WKMessage* message)
{
    return message && isVideoType(message) && sizeOf(message) > 3 && isH264Packet(message, 1) &&
           frameTypeOf(message) != 5;
}
// A command frame (video, DataSize above 1, frame type 5) with a command.
bool isCommandFrameWith(const WKMessage* message, int32_t first, int32_t second);

// What a forward video message adds to the queue's counts: an H.264 end
// of sequence, an H.264 coded frame, a seek-start (command 0) or a
// seek-end (command 1) command frame, or nothing.
enum class VideoCount { kNone, kEnding, kCodedFrame, kSeekStart, kSeekEnd };
inline VideoCount videoCountOf(const WKMessage* message)
{
    const uint32_t size = sizeOf(message);
    if (!isVideoType(message) || size < 2)
        return VideoCount::kNone;
    const uint8_t first = message->data()[0];
    const uint8_t second = message->data()[1];
    if ((first >> 4) == 5)
        return second == 0 ? VideoCount::kSeekStart : second == 1 ? VideoCount::kSeekEnd : VideoCount::kNone;
    if ((first & 0x0F) != 7)
        return VideoCount::kNone;
    if (second == 2)
        return VideoCount::kEnding;
    return second == 1 && size > 3 ? VideoCount::kCodedFrame : VideoCount::kNone;
}
// Whether an H.264 message carries a composition offset (payload bytes 2 to
// 4: DataSize at least 5).
inline bool hasCompositionOffset(const WKMessage* message)
{
    return isH264Message(message) && sizeOf(message) >= 5 && message->capacity() >= 5;
}
int32_t compositionOffset(const WKMessage* message);
void setCompositionOffset(WKMessage* message, int32_t offset);
// Record and payload bytes a message keeps resident.
inline uint64_t residentBytes(const WKMessage* message)
{
    return sizeof(WKMessage) + static_cast<uint64_t>(message->capacity()) + WKMessage::kTrailingZeroBytes;
}

// Appends at the tail of a list linked both ways.
void pushBackLinked(StreamMessageList& list, WKMessage* message);
// Takes the head off a list linked both ways.
WKMessage* takeHeadLinked(StreamMessageList& list);
// Puts a message at the front of a forward list.
void pushFront(StreamMessageList& list, WKMessage* message);
// Links message after after in a forward list (the tail follows).
void insertAfter(StreamMessageList& list, WKMessage* after, WKMessage* message);
// Unlinks and deletes the successor of message in a forward list.
void deleteAfter(StreamMessageList& list, WKMessage* message);
// Moves from and every back message after it to the front of forward, in
// order; the back list ends before from and backBytes (the back lists'
// resident bytes) loses what left it.
void moveRunToFront(StreamMessageList& back, WKMessage* from, StreamMessageList& forward, uint64_t* backBytes);
// The same without the walk: the caller settles the bytes.
void spliceRunToFront(StreamMessageList& back, WKMessage* from, StreamMessageList& forward);
// The run first..last of a list linked both ways leaves it (the index is
// the caller's), and is linked in front of a list's head or after its tail.
void unlinkRun(StreamMessageList& list, WKMessage* first, WKMessage* last);
void linkRun(StreamMessageList& list, WKMessage* first, WKMessage* last, bool atFront);
// An AAC sequence header (audio format 10, DataSize above 1, byte 1 0).
inline bool isAacHeader(const WKMessage* message)
{
    return sizeOf(message) > 1 && (message->data()[0] >> 4) == 10 && message->data()[1] == 0;
}

// A 2-byte command frame at time with the stream id and codec id of
// reference (0x50 alone when reference has no payload).
WKMessage* newMarker(uint32_t time, const WKMessage* reference, uint8_t command);
// A 6-byte H.264 end of sequence at time with reference's stream id.
WKMessage* newEndOfSequence(uint32_t time, const WKMessage* reference);
// A copy of message with time as its time stamp (null when none is made).
WKMessage* copyAt(const WKMessage* message, uint32_t time);
// The message becomes due at time: its stamp is kept as its pending time
// stamp and, for an H.264 message that has one, its composition offset as
// its pending composition offset while the offset in the payload shifts
// so that the presentation time stays.
void stampAt(WKMessage* message, uint32_t time);
// A stamp minus 5 ms, saturated at 0 (never the "none" value).
int32_t stampLessFive(uint32_t stamp);

}  // namespace backbuffer
