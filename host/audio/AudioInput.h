// AudioInput: a device that captures signed 16-bit mono samples in chunks of
// a size the owner chooses. The owner opens it at a rate and a chunk size and
// polls readChunk, which copies the oldest whole chunk captured (or answers
// false when none is ready yet); close ends capture.
//
// Two backends: SDL2 capture (a real device), and a synthetic source that
// plays scripted tones, silences and noise bursts against a clock. The
// environment variable ZINTH_AUDIO picks them as it picks the output
// ("null": the synthetic device, "sdl" or unset: SDL2).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioInput {
public:
    virtual ~AudioInput() = default;

    virtual const char* name() const = 0;
    // Begins capturing at sampleRate in chunks of chunkBytes (even, > 0);
    // false when capture cannot run.
    virtual bool open(int32_t sampleRate, int32_t chunkBytes) = 0;
    // Copies the oldest whole chunk into buffer (chunkBytes long): false
    // (buffer untouched) when no whole chunk is ready or the input is closed.
    virtual bool readChunk(void* buffer) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

// The name of the synthetic device that the null backend lists.
inline constexpr const char* kSyntheticMicrophoneName = "Synthetic microphone";

// The capture devices the backend lists ("null", "sdl"; null or empty:
// ZINTH_AUDIO, then "sdl"). The null backend lists one synthetic device;
// SDL lists what the machine has (possibly none).
std::vector<std::string> listAudioInputs(const char* backend = nullptr);
// An input for the device at index of that backend's list; null for an
// unknown backend. The synthetic device plays its default script (a 440 Hz
// tone of 1 s between silences of 3 s) on the real clock.
std::unique_ptr<AudioInput> createAudioInput(int32_t index, const char* backend = nullptr);
// The backend name in force: the argument, else ZINTH_AUDIO, else "sdl".
const char* audioInputBackend(const char* backend);
