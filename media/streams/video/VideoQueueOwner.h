// The queue a VP6 decoder decodes ahead from: the stream that owns the
// decoder offers its queued video messages under its media lock. The
// played stream implements it; tests use a fake.
#pragma once

#include <cstdint>

class WKMessage;

class VideoQueueOwner {
public:
    // Enters the media lock (the queue holds still until leaveMediaLock).
    virtual void lockActiveQueue() = 0;
    // The queued video message at index from the head, null past the last
    // (called under the media lock).
    virtual WKMessage* videoMessageAt(int32_t index) = 0;
    virtual void leaveMediaLock() = 0;

protected:
    ~VideoQueueOwner() = default;
};
