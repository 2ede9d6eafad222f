// StreamReceiveQueue: where a playing NetStream without a buffer time keeps
// the video and data messages the network thread received, until the
// player thread takes each one when the playback time reaches it. Late
// disposable frames are dropped on the way, so such a stream shows frames
// as they arrive rather than smoothing them.
//
// Four lists by media kind (WKMessage::mediaKind); only video (1) and data
// (2) receive messages: data messages (types 18 and 15) go to the data
// list, every other message to the video list. The queue owns what it
// lists. dataArrived tells the stream's other paths that this queue, not
// the playback queue, holds the stream's data.
//
// Threads: the network thread appends (under the lock, setting
// dataArrived), the player thread takes and measures; every operation
// takes the recursive lock.
#pragma once

#include "media/streams/StreamPlaybackQueue.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class StreamReceiveQueue {
public:
    static constexpr int kKinds = 4;

    StreamReceiveQueue() = default;
    ~StreamReceiveQueue() { clear(); }
    StreamReceiveQueue(const StreamReceiveQueue&) = delete;
    StreamReceiveQueue& operator=(const StreamReceiveQueue&) = delete;

    CriticalSection& lock() { return m_lock; }

    // Links the message at the tail of the data list (types 18 and 15) or
    // of the video list (everything else); the queue owns it then.
    void append(WKMessage* message);
    // The network thread's hand-over: notes arrived data and appends.
    void deliver(WKMessage* message);
    // A message due at time (ms), taken off its list (the caller owns it),
    // or null. Video: late disposable inter frames are deleted on the way
    // to the first due key or inter frame (or the last due disposable one).
    WKMessage* take(int kind, uint32_t time);

    // Tail minus head stamp of a list: 0 when empty, 1 when the tail is not
    // after the head (equal stamps, none, or stamps that went back).
    uint32_t durationOfKind(int kind);
    // The same from the smallest head to the largest tail of all lists.
    uint32_t duration();
    uint32_t bytesOfKind(int kind);
    // How often a video message's stamp differs from the one before it.
    uint32_t videoFrameChanges();
    // Deletes every listed message (dataArrived stays: the stream's close
    // clears it).
    void clear();

    StreamMessageList lists[kKinds];
    bool dataArrived = false;

private:
    CriticalSection m_lock;
};
