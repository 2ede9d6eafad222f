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

    // ---- What the transport's receive thread hands the stream (under the
    // connection's stream-list lock). The bodies here are the answers of a
    // stream without media queues.
    // A received message: the stream takes audio to its sound path or its
    // playback queue, video and data to its playback or receive queue, and
    // answers true; false leaves the message to the channel of its kind.
    virtual bool takeIncomingMedia(WKMessage*) { return false; }
    // The stream's channel for a media kind of WKMessage (null: none).
    virtual RtmpStreamChannel* channelForKind(int) { return dataChannel(); }
    // A user control event for the stream (types 0, 1, 2, 4, 5, 31, 32,
    // 43, 44 and 45); the value of 43 to 45 when the message carries one.
    virtual void userControlEvent(int, bool, uint32_t) {}

    // ---- What the per-tick service pass asks of the stream.
    // The periodic work with its (unused) limit: true when the stream
    // reported work. Here: tick, and no work reported.
    virtual bool periodicWork(int32_t) { tick(); return false; }
    // The stream's classic object and script instance (pinned for a pass).
    virtual const void* classicObject() { return nullptr; }
    virtual const void* scriptInstanceObject() { return nullptr; }
    // Takes the stream's closePending mark (a close asked for while one of
    // its status events was being dispatched).
    virtual bool takeClosePending() { return false; }
    // A stream of a connection made to null: the service step of its file
    // source (status reports and messages into its queue). None here.
    virtual void serviceFileSource() {}
    // The video queries: a decoder exists with its playback gate playing;
    // the stream is paused; the decoder has a hardware surface.
    virtual bool videoDecoderPlaying() { return false; }
    virtual bool isPaused() { return false; }
    virtual bool hasHardwareSurface() { return false; }

    // The link of the connection's stream list.
    RtmpStreamServices* nextStream = nullptr;
    // The three flag bytes of the stream's peer identity: the first drops
    // every outgoing message, the third says the identity is a peer id.
    uint8_t peerMarks[3] = {};
};
