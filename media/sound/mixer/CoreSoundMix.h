// CoreSoundMix: the one sound mixer of the process. It keeps the list of
// playing channels, enforces the limits on simultaneous sounds, opens and
// closes the audio output, and fills each output buffer by having every
// active channel render into a scratch buffer and summing them with
// saturation. The player globals own it as a PlatformSoundMix.
//
// Threads: the audio thread mixes under the mixer lock (the globals' sound
// lock), which it takes before fillBuffer; the main thread changes the list
// only under that lock (addChannel, purge) and otherwise only reads it or
// sets a channel's removeMark, which the mix honours from its next buffer.
#pragma once

#include <atomic>
#include <cstdint>

class CSoundChannel;
class PlatformSoundMix;
class SecurityContext;
class SoundGlobals;
class SoundNetStream;
class SoundPlayerServices;
class ScriptThread;
class ScriptObjectHandle;
struct SoundDataRecord;

class CoreSoundMix {
public:
    static constexpr int kMaxBuffers = 2;
    static constexpr int kScratchBuffers = 32;
    // Channels that may be active at once, and SWF 7 (or older) channels.
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxOldChannels = 8;
    static constexpr int kOldContentVersion = 7;
    static constexpr int kAccumulatorSamples = 1024;
    static constexpr int kSpectrumFrames = 512;
    static_assert(kScratchBuffers == kMaxChannels, "one scratch buffer per active channel");
    // Mixed while no channel is active for this many 44.1 kHz frames (ten
    // seconds), a platform that can may close its output.
    static constexpr int64_t kIdleCloseFrames44 = 441000;

    // One output buffer as the platform receives it. The platform reports
    // in bytesTaken what it handed to the device; while the device cannot
    // play, the record waits on the platform's pending list (next), its
    // bytesConsumed counted off by the platform's clock.
    struct BufferRecord {
        int32_t state;
        void* data;
        int32_t byteSize;
        int32_t index;
        int32_t bytesTaken;
        int32_t bytesConsumed;
        BufferRecord* next;
    };

    CoreSoundMix() = default;
    virtual ~CoreSoundMix();
    CoreSoundMix(const CoreSoundMix&) = delete;
    CoreSoundMix& operator=(const CoreSoundMix&) = delete;

    // The object that carries the platform part (the mixer itself).
    virtual PlatformSoundMix* platform() = 0;
    virtual bool canCloseWhenIdle();

    void init(SoundGlobals* owner);
    void shutdown();

    // ---- Channels
    bool addChannel(CSoundChannel* channel, int32_t version);
    // Prepares a channel and makes its decoder; false when it cannot play.
    bool startChannel(CSoundChannel* channel);
    void removeChannel(CSoundChannel* channel);
    void purge();
    void stopRecord(SoundDataRecord* record);
    void stopSounds(const void* ownerKey, const char* name);
    void stopAll();
    void stopAllOf(SoundPlayerServices* player);
    void stopAllSounds(SecurityContext* context, SoundPlayerServices* player);
    void stopOwnedBy(const void* owner);
    // No channel names the classic Sound handle any more (the caller holds
    // the mixer's lock).
    void forgetClassicSound(const ScriptObjectHandle* sound);
    bool isPlaying(SoundDataRecord* record);
    bool hasChannelsOf(SoundPlayerServices* player);
    bool hasInaccessibleSounds(SecurityContext* context);
    void timelineDestroyed(ScriptThread* timeline);
    // Network streams: stops every channel a stream feeds through link (the
    // channel's netStream) and cuts the link under the mixer lock, so the
    // mixer never calls back into a stream that retires its channel.
    void stopLinkedChannels(const SoundNetStream* link);
    void startPendingChannels(SoundPlayerServices* player);

    // ---- Output
    void openOutput();
    bool allocateBuffers();
    void closeOutput();
    void closeIfIdle();
    void pausePlayer(SoundPlayerServices* player);
    void closeIfOnlyChannel(CSoundChannel* channel);
    void resumePlayer(SoundPlayerServices* player);
    void resumeChannel(CSoundChannel* channel);
    bool isOutputOpen();

    // ---- Buffer work, called by the platform
    void fillBuffer(int32_t index, bool silent);
    void bufferQueued(int32_t index, int32_t delayMilliseconds);
    void* takeScratchBuffer();
    void mix(int32_t index);

    // ---- State
    CSoundChannel* channels = nullptr;
    std::atomic<int32_t> idleBuffers{0};
    int32_t bufferFrames44 = 0;
    int32_t bufferCount = 0;
    int32_t framesPerBuffer = 0;
    int32_t bytesPerBuffer = 0;
    void* outputBuffers[kMaxBuffers] = {};
    int32_t scratchBytes = 0;
    int32_t scratchUsed = 0;
    void* scratch[kScratchBuffers] = {};
    int32_t accumulator[kAccumulatorSamples] = {};
    uint8_t trackSources = 0;
    int16_t spectrumLeft[kSpectrumFrames] = {};
    int16_t spectrumRight[kSpectrumFrames] = {};
    SecurityContext* slotSources[kScratchBuffers] = {};
    BufferRecord bufferRecords[kMaxBuffers] = {};
    SoundGlobals* globals = nullptr;
    int32_t outputFormat = 0;
    // Set once a network stream with a script object plays through the mixer.
    std::atomic<uint8_t> soundScriptStreamFlag{0};

protected:
    // The mixer lock for a scope.
    class Lock {
    public:
        explicit Lock(CoreSoundMix* mixer);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CoreSoundMix* m_mixer;
    };

    void freeBuffers();
    void freeScratch();
    int32_t activeCount(int32_t* oldContent);
};
