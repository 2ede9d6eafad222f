// PlatformSoundMix: the mixer with its platform part, the audio output of
// host/audio. The output plays the mixer's two 8192-byte buffers of 44.1 kHz
// 16-bit stereo through two device buffers. Each device buffer carries a
// mark: never used since the output opened, free, or the index of the mixer
// buffer it holds. Each time one has played, the output's thread enters the
// runtime (the process entry lock, a heap entry frame), takes the mixer lock
// and has the mixer fill that mixer buffer again.
//
// When the device refuses a buffer, its status is kept and the buffer waits
// on a pending list instead; the player timers then call serviceClock, which
// counts the waiting buffers off by the host clock at 44100 frames a second,
// so that sound positions (and the timelines that follow them) keep time
// without a device.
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
    static constexpr int32_t kOutputRate = 44100;
    static_assert(kOutputBufferBytes / kOutputFrameBytes == 2048, "2048 frames, about 46 ms, per buffer");
    // The never-used device buffer goes to the device first with only this
    // many bytes, so that the device starts quickly.
    static constexpr int32_t kFirstBufferBytes = 128;

    // Device buffer marks (any other mark is the index of a mixer buffer).
    static constexpr int32_t kNeverUsed = -2;
    static constexpr int32_t kFree = -1;

    // Last status values (0: no failure).
    static constexpr int32_t kStatusNoOutput = -1;
    static constexpr int32_t kStatusCannotCreate = -2;
    static constexpr int32_t kStatusCannotStart = -3;
    static constexpr int32_t kStatusBufferRefused = -4;

    // The output is made on first open from ZINTH_AUDIO unless one is given.
    explicit PlatformSoundMix(std::unique_ptr<AudioOutput> output = nullptr);
    ~PlatformSoundMix() override;

    PlatformSoundMix* platform() override { return this; }

    // ---- Platform operations, called by the mixer
    // Sets the output format's low four bits to 0xF (44 kHz, 16-bit,
    // stereo), two buffers of 8192 bytes, and prepares the platform state.
    void initPlatform(int32_t* format, int32_t* count, int32_t* bytes);
    // Creates and starts the device and hands it the first silent buffers.
    // False (the status kept) when the device cannot be had.
    bool openDevice();
    // Hands a filled mixer buffer to a free device buffer (or, when the
    // device refuses it, to the pending list).
    void enqueueBuffer(BufferRecord* record);
    bool closeDevice();
    void destroyPlatform();
    // The device's callback: the device buffer `deviceBuffer` has played.
    static void outputCallback(void* mixer, int32_t deviceBuffer);
    // The clock-driven bookkeeping the player timers run while the status
    // is non-zero: counts waiting buffers off by the host clock.
    void serviceClock();

    // ---- State
    bool isOpen() const { return m_open.load(std::memory_order_acquire); }
    AudioOutput* output() const { return m_output.get(); }
    const AudioFormat& streamDescription() const { return m_streamDescription; }
    int32_t lastStatus() const { return m_lastStatus.load(std::memory_order_acquire); }
    int32_t deviceBufferMark(int32_t deviceBuffer) const { return m_deviceBuffers[deviceBuffer].mark; }
    // The bytes the device buffer was last given.
    int32_t deviceBufferBytes(int32_t deviceBuffer) const { return m_deviceBuffers[deviceBuffer].byteSize; }
    BufferRecord* pendingList() const { return m_pending; }
    uint64_t clockStart() const { return m_clockStart; }
    int64_t samplesCounted() const { return m_samplesCounted; }
    // A volume to apply when the output opens (negative: none stored).
    void setStoredVolume(float volume) { m_volume = volume; }
    float storedVolume() const { return m_volume; }
    bool alternateService() const { return m_alternateService; }
    void clearAlternateService() { m_alternateService = false; }

private:
    struct DeviceBuffer {
        int32_t mark = kNeverUsed;
        int32_t capacity = 0;
        int32_t byteSize = 0;
    };

    void appendPending(BufferRecord* record);

    std::unique_ptr<AudioOutput> m_output;
    AudioFormat m_streamDescription;
    BufferRecord* m_pending = nullptr;
    int32_t m_bufferBytes = 0;
    std::atomic<int32_t> m_lastStatus{0};
    DeviceBuffer m_deviceBuffers[kOutputBuffers];
    // Host nanoseconds when the clock-driven bookkeeping started (0: not
    // started), and the frames it has counted off since: both 64-bit, so
    // that hours of play neither lose whole frames nor wrap.
    uint64_t m_clockStart = 0;
    int64_t m_samplesCounted = 0;
    bool m_alternateService = false;
    PlatformCriticalSection* m_platformLock = nullptr;
    std::atomic<bool> m_open{false};
    float m_volume = -1.0f;
};
