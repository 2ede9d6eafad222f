// PlatformSoundMix: the mixer with its platform part, the audio output of
// host/audio. The output plays the mixer's two 8192-byte buffers of 44.1 kHz
// 16-bit stereo; each time one has played, the output's thread enters the
// runtime (the process entry lock, a heap entry frame), takes the mixer lock
// and has the mixer fill that buffer again.
#pragma once

#include <atomic>
#include <memory>

#include "host/audio/AudioOutput.h"
#include "media/sound/mixer/CoreSoundMix.h"
#include "vm/gc/PlatformCriticalSection.h"

class PlatformSoundMix : public CoreSoundMix {
public:
    static constexpr int32_t kOutputFormat = 0xF;
    static constexpr int32_t kOutputBuffers = 2;
    static constexpr int32_t kOutputBufferBytes = 8192;
    static constexpr int32_t kOutputFrameBytes = 4;
    static_assert(kOutputBufferBytes / kOutputFrameBytes == 2048, "2048 frames, about 46 ms, per buffer");

    // The output is made on first open from ZINTH_AUDIO unless one is given.
    explicit PlatformSoundMix(std::unique_ptr<AudioOutput> output = nullptr);
    ~PlatformSoundMix() override;

    PlatformSoundMix* platform() override { return this; }

    void configure(int32_t* format, int32_t* count, int32_t* bytes);
    bool open(int32_t format);
    void enqueue(BufferRecord* record);
    void close();
    void dispose();
    // The output's callback: a device buffer with this tag has played.
    static void queueCallback(void* mixer, int32_t tag);

    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    AudioOutput* output() const { return m_output.get(); }
    // A volume to apply when the output opens (negative: none stored).
    void setStoredVolume(float volume) { m_storedVolume = volume; }
    float storedVolume() const { return m_storedVolume; }

private:
    std::unique_ptr<AudioOutput> m_output;
    std::atomic<bool> m_running{false};
    PlatformCriticalSection* m_platformLock = nullptr;
    float m_storedVolume = -1.0f;
};
