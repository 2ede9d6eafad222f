// PlatformMicrophoneBase: the platform's audio input under a microphone
// device. The device (its owner) starts it with a chunk size, its capture
// thread reads chunks of 16-bit mono samples at the device's capture rate,
// and stops it.
#pragma once

#include <cstdint>

class MicrophoneDevice;

class PlatformMicrophoneBase {
public:
    explicit PlatformMicrophoneBase(MicrophoneDevice* owner) : owner(owner) {}
    // Releases the input.
    virtual ~PlatformMicrophoneBase() = default;
    PlatformMicrophoneBase(const PlatformMicrophoneBase&) = delete;
    PlatformMicrophoneBase& operator=(const PlatformMicrophoneBase&) = delete;

    // Copies one captured chunk (exactly the byte count given to start) into
    // buffer and sets gotData; when none is ready, waits briefly and clears
    // gotData. Clears spare. False once the owner's capture thread has been
    // asked to stop, else true.
    virtual bool read(void* buffer, bool* gotData, bool* spare) = 0;
    // Begins capturing 16-bit mono samples at the owner's capture rate in
    // chunks of chunkBytes; true when capture runs.
    virtual bool start(int32_t chunkBytes) = 0;
    // Ends capture and releases the input.
    virtual void stop(bool flag) = 0;

    MicrophoneDevice* const owner;
};
