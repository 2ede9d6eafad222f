// The two sides of an audio source's consumers, and what the microphone
// needs of the objects above this layer.
//
// AudioConsumerStreamList: a source that feeds publishing streams.
// AudioConsumerThreadList: a source that feeds timelines that play it
// locally; the network streams implement it too, under the names
// addConsumer/removeConsumer, which forward to addThread/removeThread (a
// replacing add is offered only through attachThread: adding a timeline
// that is already listed keeps its entry).
//
// PublishingStream: a network stream that publishes audio (its mode is
// kModePublishing while it does): it sends messages, refreshes its publish
// time and notes the time of the audio it sent.
//
// tolvane::MicrophoneEventTarget: what the microphone needs of the script
// object of a microphone in ActionScript 3 content (tolvane::MicrophoneObject
// implements it), which hears the activity, sample-data and error events. Its sample buffer (the bytes of its ByteArray, made on first use)
// belongs to it; the microphone writes the samples there as big-endian
// 32-bit floats, the ByteArray's default order, before the event.
#pragma once

#include <cstdint>
#include <vector>

class ScriptThread;
class WKMessage;

class PublishingStream {
public:
    static constexpr int32_t kModePublishing = 1;

    virtual ~PublishingStream() = default;
    virtual int32_t streamMode() = 0;
    virtual uint32_t streamId() = 0;
    // Takes the message (its owner from now on).
    virtual void sendMessage(WKMessage* message) = 0;
    virtual void updatePublishTime() = 0;
    // stopped: the end of a talk spurt; otherwise the time of the audio sent.
    virtual void noteAudioTime(uint32_t timestamp, bool stopped) = 0;
};

class AudioConsumerStreamList {
public:
    virtual ~AudioConsumerStreamList() = default;
    virtual void addStream(PublishingStream* stream, int32_t tag) = 0;
    virtual void removeStream(PublishingStream* stream) = 0;
};

class AudioConsumerThreadList {
public:
    virtual ~AudioConsumerThreadList() = default;
    virtual void addThread(ScriptThread* timeline, int32_t tag) = 0;
    virtual void removeThread(ScriptThread* timeline) = 0;
    // A clip's attach: the timeline is added with the address of its audio
    // source slot, which the source sets to itself (as an
    // AudioConsumerThreadList*) and clears whenever it lets the timeline go
    // (removed, replaced, or the source itself going), so the slot never
    // names a source that forgot the clip. replace empties the list first
    // where the source plays through one timeline at a time; a source that
    // feeds any number of timelines ignores it.
    virtual void attachThread(ScriptThread* timeline, void** sourceSlot, bool replace) = 0;
    // The source a slot names (null for an empty slot).
    static AudioConsumerThreadList* inSlot(void* slot) { return static_cast<AudioConsumerThreadList*>(slot); }
    void addConsumer(ScriptThread* timeline, int32_t tag) { addThread(timeline, tag); }
    void removeConsumer(ScriptThread* timeline) { removeThread(timeline); }
};

namespace tolvane {

class MicrophoneEventTarget {
public:
    // Not noexcept: script objects, whose destructors may raise, implement it.
    virtual ~MicrophoneEventTarget() noexcept(false) = default;
    virtual bool hasEventListener(const char* type) = 0;
    // An "activity" event, not bubbling, not cancelable.
    virtual void dispatchActivityEvent(bool activating) = 0;
    // The sample buffer's bytes; null when it cannot be made.
    virtual std::vector<uint8_t>* sampleBuffer() = 0;
    // A "sampleData" event at position (in samples) carrying the sample
    // buffer, read from its start.
    virtual void dispatchSampleDataEvent(double position) = 0;
    // An "error" event, not bubbling, not cancelable, with the id and text.
    virtual void dispatchErrorEvent(int32_t errorId, const char* text) = 0;
    // Counted by the microphone instance that refers to it.
    virtual void retain() = 0;
    virtual void release() = 0;
};

}  // namespace tolvane
