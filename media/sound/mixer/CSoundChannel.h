// CSoundChannel: one playing instance of a sound (an event sound of a movie,
// a button or a script, the streaming sound of a timeline, or the audio of a
// network stream). It binds a SoundDataRecord to a decoder, keeps what varies
// per playback (points, loops, envelope, transform, position, completion)
// and renders its part of each output buffer when the mixer asks.
//
// A channel is a collector root (the script objects it refers to stay alive
// while it plays) in the fixed-size heap, with a reference count changed only
// on the main thread. Rendering runs on the audio thread under the mixer
// lock. Fields the main thread reads without the lock are atomic words.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/sound/mixer/SoundEnvelope.h"
#include "vm/gc/GCRoot.h"

class CSoundDecomp;
class CoreSoundMix;
class ScriptObjectHandle;
class ScriptThread;
class SecurityContext;
class SoundNetStream;
class SoundPlayerServices;
class SoundScriptChannel;
class SoundShifter;
struct SCharacter;
struct SoundDataRecord;
struct SoundXform;

class CSoundChannel : public Krgc::GCRoot {
public:
    // Bytes of a scratch buffer and of the shifter's spill buffer: one
    // output buffer of 2048 frames of 16-bit stereo.
    static constexpr int32_t kOutputFrames = 2048;
    static constexpr int32_t kOutputFrameBytes = 4;
    static constexpr int32_t kScratchBytes = kOutputFrames * kOutputFrameBytes;
    static constexpr int32_t kShiftBufferBytes = 8192;
    static_assert(kScratchBytes == 8192, "a scratch buffer holds one output buffer");
    // syncFlags bits.
    static constexpr int32_t kSyncNoMultiple = 0x01;
    static constexpr int32_t kSyncStop = 0x02;
    static constexpr int32_t kNoOutPoint = 0x7FFFFFFF;
    // Longest fade-in of a starting stream, in 44.1 kHz samples.
    static constexpr int32_t kFadeInSamples = 11025;

    using Feed = bool (*)(CSoundChannel* channel);

    CSoundChannel(SoundPlayerServices* player, SecurityContext* securityContext);
    ~CSoundChannel() noexcept(false) override;

    void retain();
    void release();
    void removeFromMixer();
    void setTransform(const SoundXform& value);
    // Gives the channel a pitch-keeping catch-up shifter when it has none;
    // the network stream code calls it for the channels it feeds.
    void ensureShifter();
    void ensureSoundShifter() { ensureShifter(); }
    // The timeline frame a streaming sound has reached; 0 when the channel
    // is in no mixer or its record has no frame length. fraction, when
    // given, gets the position within the frame as 1.0 + milliseconds.
    int32_t streamFramePosition(double* fraction);

    // Stores a SOUNDINFO in or out point (unsigned in the file) as a signed
    // 44.1 kHz position: values above 0x7FFFFFFF become 0x7FFFFFFF.
    static int32_t pointFromSoundInfo(uint32_t value);

    // ---- Called by the mixer
    // Renders this channel's part of output buffer `index` into buffer, L
    // 44.1 kHz frames of 16-bit stereo after conversion.
    void render(void* buffer, int32_t index, int32_t frames44);
    bool isStreaming() const { return feed != nullptr; }
    bool isActive() const { return !removeMark.load(std::memory_order_relaxed); }
    // The rate shift of the record (0 without one).
    int32_t rateShift() const;
    // The record's flags as decoded: compressed formats always give 16-bit
    // samples whatever bit 1 says.
    int32_t decodedFlags() const;

    // ---- Fields, in this order.
    SoundPlayerServices* player = nullptr;
    CoreSoundMix* mixer = nullptr;
    CSoundChannel* next = nullptr;
    int32_t refCount = 0;
    std::atomic<uint8_t> removeMark{0};
    const void* ownerKey = nullptr;
    ScriptThread* transformTimeline = nullptr;
    SCharacter* character = nullptr;
    SoundDataRecord* sound = nullptr;
    SoundEnvelope envelope;
    int32_t syncFlags = 0;
    int32_t loopsLeft = 0;
    int32_t inPoint44 = 0;
    int32_t outPoint44 = kNoOutPoint;
    Feed feed = nullptr;
    ScriptThread* streamTimeline = nullptr;
    SoundNetStream* netStream = nullptr;
    std::atomic<int32_t> framesInBuffer[2] = {0, 0};
    std::atomic<int32_t> committedFrames{0};
    std::atomic<int32_t> lastBufferFrames{0};
    std::atomic<int32_t> lastBufferTime{0};
    int32_t queuedFrames = 0;
    int32_t seekSamples = 0;
    uint8_t seekPending = 0;
    uint8_t fadeIn = 1;
    uint8_t playingSilence = 0;
    std::atomic<int32_t> starved{0};
    int32_t swfVersion = 0;
    std::atomic<int32_t> idleStream{0};
    int32_t envelopePosition44 = 0;
    int32_t position = 0;
    int32_t endFrame = 0;
    uint8_t havePrevFrame = 0;
    uint8_t prevFrame[4] = {};
    CSoundDecomp* decoder = nullptr;
    SoundScriptChannel* scriptChannel = nullptr;
    SoundXform* transform = nullptr;
    std::atomic<uint8_t> pendingStart{0};
    // Set by script and measured by the mix without the lock: single words.
    std::atomic<uint8_t> trackPeaks{0};
    std::atomic<int32_t> leftPeak{0};
    std::atomic<int32_t> rightPeak{0};
    uint8_t notifyComplete = 0;
    ScriptObjectHandle* classicSound = nullptr;
    SecurityContext* securityContext = nullptr;
    SoundShifter* shifter = nullptr;
    uint8_t shiftBuffer[kShiftBufferBytes] = {};
    uint8_t* shiftRead = nullptr;
    int32_t shiftFrames = 0;

private:
    // The rendering paths; each fills frames (at the sound's rate) of out.
    void renderStream(uint8_t* out, int32_t frames, int32_t index, int32_t frames44);
    void renderScriptChannel(uint8_t* out, int32_t frames, int32_t index);
    void renderEvent(uint8_t* out, int32_t frames);
    // The end of the last play: restarts for another loop (true) or ends.
    bool endOfSound();
    // The shifter stage: decoded frames in out become the frames answered
    // (unchanged without a shifter); capacity in frames.
    int32_t takeShiftedFrames(uint8_t* out, int32_t decoded, int32_t capacityFrames);
    void complete();
    void writeSilence(uint8_t* out, int32_t frames) const;
    int32_t frameBytes() const;
    // The transform that applies to this channel; false to leave the
    // samples unchanged.
    bool chooseTransform(SoundXform* result);
    void postProcess(uint8_t* buffer, int32_t frames, int32_t frames44);
};
