// PlatformSpeakerBase: the output device of one CoreSpeaker. The owner
// calls it on the thread that pushes messages; the device plays its queue
// on an audio thread of its own and hands every buffer back, once played
// or discarded, through CoreSpeaker::bufferDone on that thread. Buffers are
// played in the owner's layout: 16-bit when bit 1 of its format word is
// set, stereo when bit 0 is, at CoreSpeaker::playbackSampleRate.
#pragma once

class CoreSpeaker;
struct SpeakerBuffer;

class PlatformSpeakerBase {
public:
    explicit PlatformSpeakerBase(CoreSpeaker* owner) : owner(owner) {}
    // Implementations close the device as close does.
    virtual ~PlatformSpeakerBase() = default;

    // Whether the device can play the owner's current format; the owner
    // drops the message when it cannot.
    virtual bool prepare() = 0;
    // Stops output at once and hands every queued buffer back.
    virtual void close() = 0;
    // After the owner freed all its buffers.
    virtual void reset() = 0;
    // While paused the device plays silence and consumes no buffer.
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPaused() = 0;
    // Appends a filled buffer to the device's first-in first-out queue; the
    // device opens its output on demand.
    virtual void enqueue(SpeakerBuffer* buffer) = 0;
    // Just after the owner allocated a buffer, and just before it frees one.
    virtual void bufferCreated(SpeakerBuffer*) {}
    virtual void bufferDestroyed(SpeakerBuffer*) {}

    CoreSpeaker* speakerOwner() const { return owner; }

protected:
    CoreSpeaker* owner;
};
