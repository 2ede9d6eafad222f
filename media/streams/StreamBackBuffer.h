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
// A video key frame that is not an H.264 sequence header or end of sequence.
bool isKeyFrame(const WKMessage* message);
// Any video message of frame type 1 (the trimming rule's key frame).
bool isVideoKeyType(const WKMessage* message);
bool isSequenceHeader(const WKMessage* message);
bool isEndOfSequence(const WKMessage* message);
bool isCodedFrame(const WKMessage* message);
// A command frame (video, DataSize above 1, frame type 5) with a command.
bool isCommandFrameWith(const WKMessage* message, int32_t first, int32_t second);
// Whether an H.264 message carries a composition offset (payload bytes 2 to
// 4: DataSize at least 5).
bool hasCompositionOffset(const WKMessage* message);
int32_t compositionOffset(const WKMessage* message);
void setCompositionOffset(WKMessage* message, int32_t offset);
// Record and payload bytes a message keeps resident.
uint64_t residentBytes(const WKMessage* message);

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
