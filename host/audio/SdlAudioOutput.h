// SdlAudioOutput: the audio device through SDL2. SDL's audio thread pulls
// samples; the device keeps up to bufferCount queued buffers and calls the
// owner back, on SDL's thread, whenever one has been played out whole. A pull
// that finds nothing queued plays silence and counts the buffer as late.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "host/audio/AudioOutput.h"

class SdlAudioOutput : public AudioOutput {
public:
    SdlAudioOutput() = default;
    ~SdlAudioOutput() override;

    const char* name() const override { return "sdl"; }
    bool open(const AudioFormat& format, BufferDone done, void* context) override;
    bool start() override;
    int32_t enqueue(const void* bytes, int32_t length, int32_t tag) override;
    void close() override;
    bool isOpen() const override { return m_device != 0; }
    void setVolume(float volume) override;
    float volume() const override;

    // Buffers played out whole, and pulls that found the queue empty.
    int64_t buffersPlayed() const { return m_played.load(); }
    int64_t lateBuffers() const { return m_late.load(); }
    // The driver SDL chose (null while closed).
    const char* driverName() const;

private:
    struct Queued {
        std::vector<uint8_t> bytes;
        int32_t tag;
        size_t read;
    };

    static void pull(void* self, uint8_t* stream, int length);
    void pullInto(uint8_t* stream, int length);

    AudioFormat m_format;
    BufferDone m_done = nullptr;
    void* m_context = nullptr;
    uint32_t m_device = 0;
    bool m_subsystemStarted = false;

    mutable std::mutex m_mutex;
    std::deque<Queued> m_queue;
    float m_volume = 1.0f;
    std::atomic<int64_t> m_played{0};
    std::atomic<int64_t> m_late{0};
};
