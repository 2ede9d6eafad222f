/*
 * Holds the settings of one audio input and opens or closes its capture. A setting that affects
 * the format only leaves a format byte in pendingFormat; applyPendingFormat, on the capture
 * thread, turns it into format and opens the input, or goes back to lastGoodFormat when that
 * fails. settingsLock covers the rate, codec and format between the two threads. The sample data
 * has its own lock, which closeCapture can take while settingsLock is held, so code holding
 * sampleDataLock must not ask for settingsLock.
 */
#include "media/sound/live/MicrophoneDevice.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "media/sound/decoders/NellyCodecKit.h"
#include "media/sound/live/PlatformMicrophoneBase.h"
#include "media/sound/live/PlatformMicrophoneManager.h"
#include "media/sound/live/SectionLock.h"
#include "vm/core/ElapsedClock.h"
#include "vm/core/IntegerMixing.h"

namespace {

// A requested rate's bucket: the rate kept, its Nellymoser format byte and
// the rate bits Speex keeps of it.
struct RateBucket {
    int32_t upToKHz;
    int32_t rateKHz;
    int32_t nellyFormat;
    // ORed into kFormatSpeex by setRate: 22 kHz under Speex gives 0xB2 | 0x08 = 0xBA.
    int32_t speexRateBits;
};

// Must stay sorted by upToKHz, because bucketOf takes the first row that reaches the request.
constexpr RateBucket kRateBuckets[] = {
    {5, 5, MicrophoneDevice::kFormatNelly5k, 0x00},   {8, 8, MicrophoneDevice::kFormatNelly8k, 0x00},
    {11, 11, MicrophoneDevice::kFormatNelly11k, 0x04}, {16, 16, MicrophoneDevice::kFormatNelly16k, 0x00},
    {22, 22, MicrophoneDevice::kFormatNelly22k, 0x08},
};
// Catches requests above 22 kHz; its upToKHz is not compared, so the 0 sets no limit.
constexpr RateBucket kTopBucket = {0, 44, MicrophoneDevice::kFormatNelly44k, 0x0C};

// Rounds a request up to the next bucket: 9 gives 11, 16 stays 16 and 23 gives 44. Zero and
// negative requests land in the 5 kHz bucket.
const RateBucket& bucketOf(int32_t kHz)
{
    for (const RateBucket& bucket : kRateBuckets) {
        if (kHz <= bucket.upToKHz)
            return bucket;
    }
    return kTopBucket;
}

}  // namespace

MicrophoneDevice::MicrophoneDevice(int32_t index, double gain, bool echoSuppression, PlatformMicrophoneManager* owner)
    : owner(owner), index(index)
{
    if (owner)
        name = owner->platformDeviceName(index);
    format = SoundDataRecord::initial();
    speex_bits_init(&speexBits);

    // Low-level noise (-2..2) that stands in for silence where the codec
    // wants sound. Each sample mixes the one before, starting from the clock.
    comfortNoise = static_cast<int16_t*>(std::calloc(kComfortNoiseSamples, sizeof(int16_t)));
    int32_t noiseSample = mixInt32(getElapsedMilliseconds());
    for (int32_t i = 0; comfortNoise && i < kComfortNoiseSamples; ++i) {
        // The remainder keeps the sign of noiseSample, which is how the range reaches below zero.
        comfortNoise[i] = static_cast<int16_t>(noiseSample % 3);
        noiseSample = mixInt32(noiseSample);
    }

    // Has to come before setRate, which chooses between Speex and Nellymoser format bytes by the
    // codec.
    codec = "nellymoser";
    setSilenceLevel(10, kDefaultSilenceTimeoutMs);
    setGain(gain);
    setUseEchoSuppression(echoSuppression, false);

    // 11 kHz (0x66) becomes the fallback and 8 kHz (0x52) stays pending, so unless a setting
    // changes it first, applyPendingFormat tries 8 kHz and then 11 kHz.
    setRate(11);
    lastGoodFormat = pendingFormat;
    setRate(8);
    format.setFormat(pendingFormat, 0, true, 2, 16);
}

MicrophoneDevice::~MicrophoneDevice()
{
    // The thread is told to end first, with up to 2000 ms to do so, because it works with the
    // encoders and buffers released below.
    captureThread.stopAndWait(kStopTimeoutMs);
    releaseNellymoserEncoder();
    delete platformMicrophone;
    platformMicrophone = nullptr;
    if (speexEncoder)
        speex_encoder_destroy(speexEncoder);
    if (speexPreprocessor)
        speex_preprocess_state_destroy(speexPreprocessor);
    speex_bits_destroy(&speexBits);
    std::free(comfortNoise);
    std::free(captureBuffer);
    std::free(sampleData);
}

void MicrophoneDevice::releaseNellymoserEncoder()
{
    SectionLock guard(nellymoserLock);
    if (nellymoserEncoder)
        nelly::releaseEncoder(&nellymoserEncoder, nullptr);
}

// Changes rateKHz at once but leaves format alone until the capture thread applies pendingFormat.
// The encoder is released before settingsLock is taken, so the two locks are not nested here.
void MicrophoneDevice::setRate(int32_t kHz)
{
    const RateBucket& bucket = bucketOf(kHz);
    releaseNellymoserEncoder();
    SectionLock guard(settingsLock);
    int32_t formatByte = bucket.nellyFormat;
    if (codec == "speex") {
        rateKHz = 16;
        formatByte = kFormatSpeex | bucket.speexRateBits;
    } else {
        rateKHz = bucket.rateKHz;
    }
    pendingFormat = formatByte;
}

// The current rate is carried through setRate to get a format byte for the new codec. From
// Nellymoser at 11 kHz, "speex" gives 0xB6 and rateKHz 16; switching back then starts from 16 and
// gives 0x42, not the earlier 11 kHz.
int32_t MicrophoneDevice::setCodec(const char* requested)
{
    std::string lowered = requested ? requested : "";
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered != "speex" && lowered != "nellymoser")
        return 1;
    int32_t rate = 0;
    {
        SectionLock guard(settingsLock);
        if (lowered == codec)
            return 0;
        codec = lowered;
        rate = rateKHz;
    }
    // setRate takes the encoder's lock before the settings' lock.
    setRate(rate);
    return 0;
}

// Maps the 0..100 scale to a factor that grows tenfold every 50 steps: 50 gives 10^0 = 1, 100
// gives 10, and values just above the cut-off give about 0.1. NaN needs its own test because it
// fails both comparisons.
void MicrophoneDevice::setGain(double value)
{
    if (value < 0.001 || std::isnan(value)) {
        gain = 0;
        gainFactor = 0;
    } else if (value > 100) {
        gain = 100;
        gainFactor = 10;
    } else {
        gain = value;
        gainFactor = static_cast<float>(std::pow(10.0, value / 50.0 - 1.0));
    }
}

// A time-out of -1 selects the default of 2000 ms, while other negative values become 0. NaN is
// caught before the clamp, which would let it through.
void MicrophoneDevice::setSilenceLevel(double level, int32_t timeoutMs)
{
    silenceLevel = std::isnan(level) ? 0 : std::clamp(level, 0.0, 100.0);
    if (timeoutMs == -1)
        timeoutMs = kDefaultSilenceTimeoutMs;
    else if (timeoutMs < 0)
        timeoutMs = 0;
    silenceTimeoutMs = timeoutMs;
}

// Once a script has chosen, calls with fromScript false no longer change the value.
void MicrophoneDevice::setUseEchoSuppression(bool value, bool fromScript)
{
    if (fromScript) {
        echoSuppression = value;
        echoSuppressionIsDefault = 0;
    } else if (echoSuppressionIsDefault) {
        echoSuppression = value;
    }
}

void MicrophoneDevice::setFramesPerPacket(int32_t n)
{
    SectionLock guard(settingsLock);
    if (codec != "speex")
        return;
    framesPerPacket = std::clamp(n, 1, 8);
    // Queues a format change even though the codec is the same, because framesPerPacket reaches
    // format only through setFormatFrom.
    pendingFormat = kFormatSpeex;
}

void MicrophoneDevice::setEncodeQuality(int32_t q)
{
    SectionLock guard(settingsLock);
    if (codec == "speex")
        encodeQuality = std::clamp(q, 0, 10);
}

void MicrophoneDevice::setNoiseSuppressionLevel(int32_t dB)
{
    SectionLock guard(settingsLock);
    if (codec == "speex")
        noiseSuppressionDb = std::min(dB, 0);
}

void MicrophoneDevice::setEnableVAD(int32_t flag)
{
    SectionLock guard(settingsLock);
    if (codec == "speex")
        enableVAD = flag;
}

// Scales the mean sample value so that 4096 gives 25 and 16384 or more gives 100; fractions are
// cut off.
int32_t MicrophoneDevice::activityLevel() const
{
    const float level = activity.load();
    if (level < 0)
        return -1;
    const double scaled = static_cast<double>(level) * 100.0 / 16384.0;
    return scaled >= 100.0 ? 100 : static_cast<int32_t>(scaled);
}

std::string MicrophoneDevice::codecName()
{
    SectionLock guard(settingsLock);
    return codec;
}

int32_t MicrophoneDevice::captureSampleRate()
{
    SectionLock guard(settingsLock);
    switch (format.formatCode()) {
    case SoundDataRecord::kFormatNelly8k:
        return 8000;
    case SoundDataRecord::kFormatNelly16k:
        return 16000;
    case SoundDataRecord::kFormatSpeex:
        return rateKHz < 9 ? 8000 : 16000;
    default:
        return format.rate();
    }
}

void MicrophoneDevice::setFormatFrom(int32_t formatByte)
{
    format.setFormat(formatByte, 0, true, framesPerPacket, rateKHz);
}

// settingsLock is held from reading pendingFormat to clearing it, so a setter cannot slip a new
// byte in between and have it lost. openCapture takes the same lock again on this thread, so the
// lock must be re-entrant. The pending byte is cleared even when the fallback fails too.
bool MicrophoneDevice::applyPendingFormat()
{
    SectionLock guard(settingsLock);
    const int32_t pending = pendingFormat;
    if (pending != -1)
        setFormatFrom(pending);
    bool opened = openCapture();
    if (opened) {
        if (pending != -1)
            lastGoodFormat = pending;
    } else {
        setFormatFrom(lastGoodFormat);
        opened = openCapture();
    }
    pendingFormat = -1;
    return opened;
}

// Creates the platform input if there is none and starts it with a buffer for one packet. A
// missing owner or input, an empty packet, a failed allocation or a failed start ends in
// closeCapture, so no half-open state remains.
bool MicrophoneDevice::openCapture()
{
    SectionLock guard(settingsLock);
    if (!platformMicrophone && owner)
        platformMicrophone = owner->createPlatformMicrophone(this);
    if (!platformMicrophone) {
        closeCapture(false);
        return false;
    }
    // One packet of 16-bit mono samples.
    const int32_t chunkBytes = format.sampleCount * 2;
    std::free(captureBuffer);
    captureBuffer = chunkBytes > 0 ? static_cast<uint8_t*>(std::calloc(static_cast<size_t>(chunkBytes), 1)) : nullptr;
    if (!captureBuffer || !platformMicrophone->start(chunkBytes)) {
        closeCapture(false);
        return false;
    }
    // Brings rateKHz in line with the format that really opened, which after a fallback differs
    // from the requested one. The division drops the remainder, so 11025 becomes 11.
    switch (format.formatCode()) {
    case SoundDataRecord::kFormatNelly8k:
        rateKHz = 8;
        break;
    case SoundDataRecord::kFormatNelly16k:
        rateKHz = 16;
        break;
    case SoundDataRecord::kFormatSpeex:
        rateKHz = rateKHz < 9 ? 8 : 16;
        break;
    default:
        rateKHz = format.rate() / 1000;
        break;
    }
    return true;
}

// Can be called again when already closed, since the input is tested for null and freeing null
// does nothing. The input is stopped and deleted before captureBuffer goes.
void MicrophoneDevice::closeCapture(bool flag)
{
    if (PlatformMicrophoneBase* input = platformMicrophone) {
        input->stop(flag);
        platformMicrophone = nullptr;
        delete input;
    }
    runStartClock = 0;
    runSamples = 0;
    std::free(captureBuffer);
    captureBuffer = nullptr;
    // The main thread reads and switches the sample data under its lock:
    // the release must not overlap it. The capacity goes with the buffer.
    SectionLock guard(sampleDataLock);
    std::free(sampleData);
    sampleData = nullptr;
    sampleDataCapacity = 0;
    sampleDataLength = 0;
    sampleDataPosition = 0;
}
