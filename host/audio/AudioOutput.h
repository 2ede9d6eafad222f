// AudioOutput: a device that plays a queue of sample buffers, in the manner
// of an audio queue. The owner opens it with a format and a completion
// callback, queues whole buffers tagged with the owner's index, and is called
// back on the device's own thread each time a queued buffer has finished
// playing (the moment to queue the next one). The device copies the bytes it
// is given, so the owner's buffer can be refilled at once.
#pragma once

#include <cstdint>
#include <memory>

struct AudioFormat {
    int32_t sampleRate = 44100;
    int32_t channels = 2;
    // Signed 16-bit samples, packed, host byte order.
    int32_t bitsPerSample = 16;
    int32_t bufferBytes = 8192;
    int32_t bufferCount = 2;

    int32_t bytesPerFrame() const { return channels * bitsPerSample / 8; }
    int32_t framesPerBuffer() const { return bufferBytes / bytesPerFrame(); }
};

class AudioOutput {
public:
    // Called on the device's thread with the tag of the buffer that played.
    using BufferDone = void (*)(void* context, int32_t tag);

    virtual ~AudioOutput() = default;

    virtual const char* name() const = 0;
    // Creates the device for the format; false when it cannot be had.
    virtual bool open(const AudioFormat& format, BufferDone done, void* context) = 0;
    // Starts playing; false when the device refuses.
    virtual bool start() = 0;
    // Copies length bytes (at most a buffer) into a free device buffer and
    // queues it. Answers the milliseconds until it starts to play (0 or
    // more), or -1 when the buffer was not taken (no free buffer, or the
    // device has failed): the bytes are dropped.
    virtual int32_t enqueue(const void* bytes, int32_t length, int32_t tag) = 0;
    // Stops and disposes of the device; no callback runs after it returns.
    // Must not be called from the device's thread.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Output gain, 0 .. 1.
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
};

// The output ZINTH_AUDIO names: "null" or "sdl" (SDL2, also the default).
std::unique_ptr<AudioOutput> createAudioOutput();
// The same for a given name; null for an unknown one.
std::unique_ptr<AudioOutput> createAudioOutput(const char* name);
