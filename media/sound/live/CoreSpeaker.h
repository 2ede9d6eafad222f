// CoreSpeaker: plays one source's audio messages (a network stream's, or a
// microphone's played back locally) on a device of its own, outside the
// mixer. It holds back as much audio as the measured jitter asks for
// (LatencyEstimator) before it plays, drops incoming audio when far too much
// is queued, and removes sample frames (catch-up) while it holds more than
// it needs. Every codec decodes through the sound decoders; Speex packets
// pass through a jitter buffer that reorders them and conceals the lost.
//
// Threads: pushMessage on the delivering thread; bufferDone on the device's
// audio thread; currentTime and isPlaying on any. stateLock guards the
// bookkeeping and the buffer list; jitterLock the jitter buffer and the
// Speex decoding (taken before stateLock, never inside it). Device calls
// that may wait for the audio thread are made with neither lock held.
#pragma once

#include <cstdint>
#include <set>

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundXform.h"
#include "media/sound/live/LatencyEstimator.h"
#include "media/sound/live/SectionLock.h"
#include "media/sound/live/SoundTranscoder.h"
#include "vm/gc/PlatformCriticalSection.h"

class CSoundDecomp;
class PlatformSpeakerBase;
class ScriptThread;
class SoundPlayerServices;
class SoundShifter;
class WKMessage;
struct SpeakerBuffer;
struct JitterBuffer_;

static_assert(sizeof(SoundXform) == 20, "five 32-bit gains travel behind a microphone message's data");

// The gains a microphone message (stream id 0xFFFFFF) carries in the last
// sizeof(SoundXform) bytes of its payload, five int32_t in host order: read
// into transform, and the data size becomes the payload's size without
// them. False (nothing read or changed) when the payload has no room for
// them beyond the data.
bool readMicrophoneTransform(WKMessage* message, SoundXform* transform);

class CoreSpeaker {
public:
    // Span in milliseconds given to every Speex packet, and the jitter
    // buffer's step.
    static constexpr int32_t kPacketSpan = 40;
    static constexpr int32_t kJitterStep = 20;
    // Room added to every decoded buffer beyond the packet's samples.
    static constexpr int32_t kBufferSlack = 2960;
    static constexpr uint32_t kMicrophoneStreamId = 0xFFFFFF;

    CoreSpeaker(SoundPlayerServices* player, const void* source);
    ~CoreSpeaker();
    CoreSpeaker(const CoreSpeaker&) = delete;
    CoreSpeaker& operator=(const CoreSpeaker&) = delete;

    // Takes the message and plays it; answers the milliseconds queued, or
    // the packet's length in 44.1 kHz samples when nothing was queued.
    int32_t pushMessage(WKMessage* message, ScriptThread* timeline, const SoundXform* transform);
    // The device has played (or discarded) the buffer; audio thread.
    void bufferDone(SpeakerBuffer* buffer);
    int32_t currentTime();
    bool isPlaying();
    int32_t playbackSampleRate();
    CSoundDecomp* decoderFor(int32_t codec);
    void reset();

    // The layout the device plays, as a format word: the format's rate
    // bits and codec, 16-bit unless the codec is uncompressed 8-bit, mono
    // for the voice codecs.
    int32_t playbackFormat();
    PlatformSpeakerBase* platformDevice() const { return device; }
    const void* streamSource() const { return source; }
    bool isIdle();
    bool isBuffering();
    int32_t queuedMs();
    int32_t droppingMs();
    uint32_t targetLatency();
    bool transcodes();
    int32_t formatWord();
    int32_t bufferCount();

    // Link in the process's speaker list (the manager's lock guards it).
    CoreSpeaker* managerLink = nullptr;

    using Lock = SectionLock;
    PlatformCriticalSection& speakerStateLock() { return stateLock; }

private:
    int32_t defaultResult();
    int32_t decodeChunk(ScriptThread* timeline, WKMessage* message, const SoundXform* transform, int32_t* queuedOut);
    void applyTransform(ScriptThread* timeline, WKMessage* message, SpeakerBuffer* buffer, const SoundXform* transform,
                        int32_t frames);
    void applyGains(ScriptThread* timeline, const SoundXform& given, SpeakerBuffer* buffer, int32_t frames);
    SpeakerBuffer* getBuffer(int32_t bytes);
    void freeBufferLocked(SpeakerBuffer* buffer);
    int32_t messageDuration(WKMessage* message);
    // Whether the most audio the speaker holds (its maximum latency) is queued.
    bool holdsMost();
    void putSpeexPacket(WKMessage* message);
    // Takes one packet span from the jitter buffer, decodes (or conceals)
    // it and queues it; false when there was nothing to play. Flushing
    // plays whatever the buffer holds, without waiting for the target or
    // for a late packet.
    bool playSpeexSpan(bool flushing = false);
    bool speexBelowTarget();
    void releaseDecoder();
    // Empties the jitter buffer; the next packets start it afresh.
    void restartJitterBuffer();

    // Fields guarded by stateLock.
    int32_t bufferedMs = 0;
    uint8_t buffering = 1;
    uint8_t idle = 1;
    SpeakerBuffer* buffers = nullptr;
    LatencyEstimator latency;
    int32_t playedTime = 0;
    int32_t reportedTime = 0;
    uint32_t playedClock = 0;
    const void* source;
    SoundPlayerServices* player;
    SoundDataRecord format = SoundDataRecord::initial();
    CSoundDecomp* decoder = nullptr;
    int32_t dropMs = 0;
    PlatformCriticalSection stateLock;
    SoundTranscoder transcoder;
    uint8_t playsNatively = 1;
    PlatformSpeakerBase* device = nullptr;
    SoundShifter* shifter = nullptr;
    // Set while reset closes the device and frees the buffers.
    bool resetting = false;
    // Guarded by jitterLock: the jitter buffer, the Speex decoding state
    // and the gains the last Speex message asked for.
    JitterBuffer_* jitterBuffer = nullptr;
    int32_t packetSpan = kPacketSpan;
    PlatformCriticalSection jitterLock;
    SoundDataRecord speexRecord = SoundDataRecord::initial();
    bool speexStarted = false;
    // Set once the jitter buffer has been read (its pointer is known), and
    // the time stamps stored in it that it has not passed yet.
    bool speexReading = false;
    std::set<uint32_t> speexPending;
    int32_t speexStoredMs = 0;
    uint32_t speexNextTime = 0;
    ScriptThread* speexTimeline = nullptr;
    SoundXform speexTransform;
    bool speexHasTransform = false;
};
