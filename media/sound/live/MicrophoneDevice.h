// MicrophoneDevice: one audio input of the machine, shared by the players'
// microphone instances. It holds the capture settings that scripts change
// (rate, codec, gain, silence level and time-out, echo suppression, and the
// Speex encoder settings), the capture thread with its buffers, and the
// platform input that delivers the samples.
//
// Format bytes follow the audio tag byte: the codec in the high four bits
// (4 Nellymoser 16 kHz, 5 Nellymoser 8 kHz, 6 Nellymoser, 11 Speex), the
// rate code in bits 2-3, bit 1 for 16-bit samples, bit 0 clear for mono.
//
// Threads: the settings are set on the main thread while the capture thread
// runs; the capture thread reads them under settingsLock and applies
// pendingFormat between frames. sampleDataLock guards the sample-data
// buffer, which the capture thread fills and frees and the main thread
// reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "media/sound/decoders/SoundDataRecord.h"
#include "player/foundation/platform/TSafeThread.h"
#include "vm/gc/PlatformCriticalSection.h"

#include <speex/speex_bits.h>

class MicrophoneInstance;
class PlatformMicrophoneBase;
class PlatformMicrophoneManager;
class WKMessage;
namespace nelly {
struct EncoderContext;
}
struct SpeexPreprocessState_;

class MicrophoneDevice {
public:
    static constexpr int32_t kComfortNoiseSamples = 320;
    static constexpr int32_t kStopTimeoutMs = 2000;
    static constexpr int32_t kDefaultSilenceTimeoutMs = 2000;
    // Nellymoser format bytes of the rate buckets, and Speex's.
    static constexpr int32_t kFormatNelly5k = 0x62;
    static constexpr int32_t kFormatNelly8k = 0x52;
    static constexpr int32_t kFormatNelly11k = 0x66;
    static constexpr int32_t kFormatNelly16k = 0x42;
    static constexpr int32_t kFormatNelly22k = 0x6A;
    static constexpr int32_t kFormatNelly44k = 0x6E;
    static constexpr int32_t kFormatSpeex = 0xB2;

    // A device for the platform's input at index, with the gain and echo
    // suppression of the persistent settings; owner answers the platform's
    // questions (its name).
    MicrophoneDevice(int32_t index, double gain, bool echoSuppression, PlatformMicrophoneManager* owner);
    ~MicrophoneDevice();
    MicrophoneDevice(const MicrophoneDevice&) = delete;
    MicrophoneDevice& operator=(const MicrophoneDevice&) = delete;

    // ---- Settings (main thread, while capture may run)
    void setRate(int32_t kHz);
    // 0 when the name (any case) is "speex" or "nellymoser", else 1 and
    // nothing changes.
    int32_t setCodec(const char* name);
    void setGain(double value);
    void setSilenceLevel(double level, int32_t timeoutMs);
    void setUseEchoSuppression(bool value, bool fromScript);
    void setFramesPerPacket(int32_t n);
    void setEncodeQuality(int32_t q);
    void setNoiseSuppressionLevel(int32_t dB);
    void setEnableVAD(int32_t flag);
    // -1 while not capturing, else 0..100.
    int32_t activityLevel() const;
    std::string codecName();
    int32_t captureSampleRate();

    // ---- Capture control (capture thread)
    bool applyPendingFormat();
    bool openCapture();
    void closeCapture(bool flag);

    // ---- Instances and capture (main thread)
    void addInstance(MicrophoneInstance* instance);
    void removeInstance(MicrophoneInstance* instance);
    // Starts or stops the capture thread by the instances' demand; removing
    // announces a consumer that is still counted but about to leave.
    void updateCapture(bool removing);

    // ---- The capture thread
    void captureLoop();
    // One chunk into captureBuffer: false once the thread must end; gotData
    // tells whether a chunk came.
    bool readCapture(bool* gotData);
    void encodeAndSend(uint32_t timestamp);
    // Hands the message (taken) to every instance with consumers.
    void deliverMessage(WKMessage* message, uint32_t timestamp);
    void collectSampleData(bool silentFrame, const uint8_t* samples, uint32_t bytes);
    void markActivityChanged();
    bool createSpeexEncoder();
    void destroySpeexEncoder();
    // The millisecond clock of the time stamps and the silence time-out
    // (getElapsedMilliseconds unless a test injects one; set before capture).
    uint32_t now() const { return clock ? clock(clockContext) : defaultClock(nullptr); }
    static uint32_t defaultClock(void*);
    uint32_t (*clock)(void*) = nullptr;
    void* clockContext = nullptr;

    // The most sample-data bytes kept for a listener that does not fetch them.
    static constexpr size_t kSampleDataLimit = 2048000;
    static constexpr int32_t kCapturePriorityClass = 2;
    // Speex frames whose energy (sum of squares / frame size) is below this
    // are encoded from the comfort noise.
    static constexpr double kSpeexSilenceEnergy = 3.0;

    // ---- Readers
    int32_t deviceIndex() const { return index; }
    const std::string& deviceName() const { return name; }
    double gainValue() const { return gain; }
    float gainFactorValue() const { return gainFactor; }
    int32_t rate() const { return rateKHz; }

    // Link in the manager's device list.
    MicrophoneDevice* next = nullptr;
    PlatformCriticalSection lock;
    MicrophoneInstance* instances = nullptr;
    PlatformMicrophoneManager* owner;
    TSafeThread captureThread;
    int32_t index;
    std::string name;
    std::atomic<uint8_t> silent{1};
    double silenceLevel = 0;
    int32_t silenceTimeoutMs = 0;
    int32_t rateKHz = -1;
    double gain = 0;
    uint8_t echoSuppression = 0;
    uint8_t echoSuppressionIsDefault = 1;
    float gainFactor = 0;
    nelly::EncoderContext* nellymoserEncoder = nullptr;
    PlatformCriticalSection nellymoserLock;
    std::string codec;
    SpeexBits speexBits{};
    SpeexPreprocessState_* speexPreprocessor = nullptr;
    void* speexEncoder = nullptr;
    int32_t framesPerPacket = 2;
    int32_t encodeQuality = 6;
    int32_t noiseSuppressionDb = -30;
    int32_t enableVAD = 1;
    int16_t* comfortNoise = nullptr;
    SoundDataRecord format{};
    // The mean absolute sample value of the last frame; -1 while not capturing.
    std::atomic<float> activity{-1.0f};
    int32_t pendingFormat = -1;
    int32_t lastGoodFormat = 0;
    PlatformCriticalSection settingsLock;
    uint8_t* captureBuffer = nullptr;
    uint32_t timestamp = 0;
    uint32_t runStartClock = 0;
    int32_t runSamples = 0;
    uint32_t sampleDataCapacity = 0;
    uint32_t sampleDataLength = 0;
    int32_t sampleDataPosition = 0;
    PlatformCriticalSection sampleDataLock;
    uint8_t* sampleData = nullptr;
    std::atomic<uint8_t> wantsSampleData{0};
    // The clock reading when quiet frames began (0: none), capture thread.
    uint32_t silenceStart = 0;
    PlatformMicrophoneBase* platformMicrophone = nullptr;

private:
    // Sets format from a format byte: no data, reset, the Speex settings.
    void setFormatFrom(int32_t formatByte);
    void releaseNellymoserEncoder();
};
