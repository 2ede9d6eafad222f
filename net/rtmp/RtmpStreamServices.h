// The operations a connection calls on the streams of its stream list. The
// stream object itself is media/streams/' NetStream, which derives from this
// class; tests fake it.
#pragma once

#include <cstdint>

class RtmpStreamChannel;
class ScriptAtom;
class WKMessage;

class RtmpStreamServices {
public:
    virtual ~RtmpStreamServices() = default;

    // Closes the stream (the script's close).
    virtual void close() = 0;
    // A command message for the stream; the stream takes it over.
    virtual void handleCommand(WKMessage* message) = 0;
    // Delivers the next queued data message to script; false when none.
    virtual bool deliverNextDataMessage() = 0;
    // The stream's periodic work and when it wants it next (milliseconds).
    virtual void tick() = 0;
    virtual uint32_t nextServiceTime() = 0;
    // The stream's message stream id (0 until the server gave one).
    virtual uint32_t streamId() = 0;
    // Counts an outgoing message of a type above 5 (statistics).
    virtual void countMessage(uint32_t size, int8_t type) = 0;
    // The stream's status operation, with named attributes (names ends
    // with a null).
    virtual void statusEvent(const char* code, const char* level, const char* const* names,
                             const ScriptAtom* values) = 0;
    // A multicast reset: the stream's status, then its playback queue reset
    // (kept in place for a resume inside the buffer).
    virtual void multicastReset() = 0;
    virtual bool hasScriptInstance() = 0;
    // The channel of the stream's data messages (commands come through it).
    virtual RtmpStreamChannel* dataChannel() = 0;

    // The link of the connection's stream list.
    RtmpStreamServices* nextStream = nullptr;
    // The three flag bytes of the stream's peer identity: the first drops
    // every outgoing message, the third says the identity is a peer id.
    uint8_t peerMarks[3] = {};
};
