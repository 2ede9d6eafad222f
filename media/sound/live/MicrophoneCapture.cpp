// The microphone device's capture thread: reading chunks, gain and echo
// suppression, the activity level, time stamps, silence, sample data, the
// Nellymoser and Speex encoders, and the hand-over of the messages to the
// instances; and the main thread's start and stop of it by demand.
#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media/sound/decoders/NellyCodecKit.h"
#include "media/sound/live/CoreSpeakerManager.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/live/PlatformMicrophoneBase.h"
#include "media/sound/live/PlatformMicrophoneManager.h"
#include "media/sound/live/SectionLock.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/core/ElapsedClock.h"

uint32_t MicrophoneDevice::defaultClock(void*)
{
    return static_cast<uint32_t>(getElapsedMilliseconds());
}

void MicrophoneDevice::addInstance(MicrophoneInstance* instance)
{
    SectionLock guard(lock);
    instance->deviceLink = instances;
    instances = instance;
}

void MicrophoneDevice::removeInstance(MicrophoneInstance* instance)
{
    SectionLock guard(lock);
    for (MicrophoneInstance** link = &instances; *link; link = &(*link)->deviceLink) {
        if (*link == instance) {
            *link = instance->deviceLink;
            instance->deviceLink = nullptr;
            return;
        }
    }
}

// Adds up the instances' demand and starts or stops the capture thread to match. With removing
// set, two are needed to keep it running, since a leaving instance's demand is still in the sum.
void MicrophoneDevice::updateCapture(bool removing)
{
    bool wanted = false;
    {
        SectionLock guard(lock);
        int32_t demand = 0;
        bool wants = false;
        for (MicrophoneInstance* instance = instances; instance; instance = instance->deviceLink) {
            demand += instance->consumerDemand();
            if (instance->wantsSampleData()) {
                ++demand;
                wants = true;
            }
        }
        // A change in either direction empties the collected data, so a new reader does not get
        // audio left from an earlier one. sampleDataLock is taken inside lock here, an order other
        // code must keep.
        if (wants != (wantsSampleData.load() != 0)) {
            wantsSampleData = wants ? 1 : 0;
            SectionLock data(sampleDataLock);
            sampleDataLength = 0;
            sampleDataPosition = 0;
        }
        wanted = demand >= (removing ? 2 : 1);
    }
    // Outside the lock: the capture thread takes it to deliver, and a stop
    // waits for the thread.
    if (wanted && !captureThread.isRunning())
        captureThread.start([](void* self) { static_cast<MicrophoneDevice*>(self)->captureLoop(); }, this,
                            kCapturePriorityClass);
    else if (!wanted && captureThread.isRunning())
        captureThread.stopAndWait(kStopTimeoutMs);
}

bool MicrophoneDevice::readCapture(bool* gotData)
{
    bool spare = false;
    *gotData = false;
    PlatformMicrophoneBase* input = platformMicrophone;
    // A missing input or buffer reads as the end of capture, and captureLoop leaves its loop.
    if (!input || !captureBuffer)
        return false;
    return input->read(captureBuffer, gotData, &spare);
}

// Body of the capture thread. Each turn reads a chunk, scales it in place, measures its level,
// settles its time stamp and decides between sound and silence before it stores sample data and
// encodes. An activity of -1 means that no capture is running.
void MicrophoneDevice::captureLoop()
{
    if (!applyPendingFormat()) {
        activity = -1.0f;
        return;
    }
    silent = 1;
    silenceStart = 0;
    for (;;) {
        bool got = false;
        if (!readCapture(&got))
            break;
        // HostMicrophone::read has already slept when it has no chunk. A pending format is
        // therefore looked at only once a chunk has arrived.
        if (!got)
            continue;
        {
            SectionLock guard(settingsLock);
            if (pendingFormat != -1) {
                // The chunk in hand has the old layout: dropped.
                closeCapture(false);
                if (!applyPendingFormat())
                    break;
                continue;
            }
        }
        const int32_t count = format.sampleCount;
        auto* samples = reinterpret_cast<int16_t*>(captureBuffer);

        float factor = 1.0f;
        // Suppression halves the gain while the mixer's output is open or some speaker is not
        // idle.
        if (echoSuppression && ((owner && owner->isMixerOutputOpen()) ||
                                !CoreSpeakerManager::process().allSpeakersIdle()))
            factor = 0.5f;
        const float scale = gainFactor * factor;
        float sum = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            // Truncated toward zero, then clamped: a large gain clips.
            const float scaled = static_cast<float>(samples[i]) * scale;
            const float clamped = std::clamp(scaled, -32768.0f, 32767.0f);
            const auto value = static_cast<int16_t>(static_cast<int32_t>(clamped));
            samples[i] = value;
            sum += static_cast<float>(std::abs(static_cast<int32_t>(value)));
        }
        const float level = count > 0 ? sum / static_cast<float>(count) : 0.0f;
        // The halving is divided out of the reported activity but stays in level, which the
        // silence test below uses. A chunk averaging 1000 at gain 1 then has level 500 and
        // activity 1000.
        activity = level / factor;

        // Time stamps follow the samples while chunks come on time, never
        // run behind the clock, and never go back.
        const uint32_t clockNow = now();
        // The signed difference keeps the comparison right when the 32-bit clock wraps.
        if (static_cast<int32_t>(clockNow - timestamp) > 0)
            timestamp = clockNow;
        if (runStartClock == 0) {
            runStartClock = timestamp;
            runSamples = 0;
        } else {
            const int32_t rate = format.sampleRate();
            // runSamples counts the chunks before this one, so expected is where this chunk
            // begins. For a run begun at 5000 with 960 samples at 16 kHz, it is 5060: a clock of
            // 5055 is stamped 5060, while 5070 keeps its reading and starts a new run there. The
            // 64-bit product avoids overflow in long runs.
            const uint32_t expected =
                runStartClock + static_cast<uint32_t>(static_cast<int64_t>(runSamples) * 1000 / (rate > 0 ? rate : 1));
            if (static_cast<int32_t>(timestamp - expected) < 0) {
                timestamp = expected;
            } else {
                runStartClock = timestamp;
                runSamples = 0;
            }
        }
        runSamples += count;

        // silenceLevel is a percentage of 16384, half of the 16-bit peak: a setting of 10 needs a
        // mean magnitude of 1638.4.
        const double threshold = silenceLevel * 16384.0 / 100.0;
        // One loud chunk ends the silence at once and clears the quiet timer, whereas silence
        // begins only after an unbroken quiet of silenceTimeoutMs. Until then quiet chunks are
        // still encoded.
        if (level >= threshold) {
            if (silent.load()) {
                silent = 0;
                markActivityChanged();
            }
            silenceStart = 0;
        } else if (!silent.load()) {
            const uint32_t quietNow = now();
            if (silenceStart == 0) {
                // 0 means "none": a clock reading of 0 counts as 1.
                silenceStart = quietNow ? quietNow : 1;
            } else if (quietNow - silenceStart >= static_cast<uint32_t>(silenceTimeoutMs)) {
                silent = 1;
                markActivityChanged();
                // An empty message tells the consumers that the sound has ended. It goes out once
                // per silence, because silent is now set.
                if (WKMessage* end = WKMessage::create(0))
                    deliverMessage(end, timestamp);
            }
        }

        // This must come before encoding: the Speex branch filters the same buffer in place and
        // may overwrite it with comfort noise.
        collectSampleData(silent.load() != 0, captureBuffer, static_cast<uint32_t>(count) * 2);
        // Clearing the run makes the next sound take its stamp from the clock instead of from
        // samples counted before the pause.
        if (silent.load())
            runStartClock = 0;
        else
            encodeAndSend(timestamp);
    }
    closeCapture(false);
    activity = -1.0f;
}

void MicrophoneDevice::markActivityChanged()
{
    SectionLock guard(lock);
    for (MicrophoneInstance* instance = instances; instance; instance = instance->deviceLink)
        instance->activityPending = 1;
}

void MicrophoneDevice::collectSampleData(bool silentFrame, const uint8_t* samples, uint32_t bytes)
{
    if (!wantsSampleData.load())
        return;
    SectionLock guard(sampleDataLock);
    // The position advances for silent and dropped frames too, so it counts captured samples and
    // not stored ones.
    sampleDataPosition += format.sampleCount;
    if (silentFrame)
        return;
    const size_t needed = size_t{sampleDataLength} + bytes;
    if (needed > sampleDataCapacity) {
        // The first allocation holds four frames and then doubles: 640-byte frames give 2560, then
        // 5120. Doubling goes on while the capacity is at most kSampleDataLimit, so the final size
        // can reach twice that limit.
        size_t capacity = sampleDataCapacity ? sampleDataCapacity : size_t{bytes} * 4;
        while (capacity < needed && capacity <= kSampleDataLimit)
            capacity *= 2;
        if (capacity < needed)
            return;  // nobody fetched the data: the frame is dropped
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // valid, and sampleData must still own it.
        auto* grown = static_cast<uint8_t*>(std::realloc(sampleData, capacity));
        if (!grown)
            return;
        sampleData = grown;
        sampleDataCapacity = static_cast<uint32_t>(capacity);
    }
    std::memcpy(sampleData + sampleDataLength, samples, bytes);
    sampleDataLength += bytes;
}

bool MicrophoneDevice::createSpeexEncoder()
{
    // The mode fixes the encoder's sampling rate for its lifetime; rates other than 8 kHz use
    // wideband.
    speexEncoder = speex_encoder_init(rateKHz == 8 ? &speex_nb_mode : &speex_wb_mode);
    if (!speexEncoder)
        return false;
    spx_int32_t value = encodeQuality;
    speex_encoder_ctl(speexEncoder, SPEEX_SET_QUALITY, &value);
    spx_int32_t frameSize = 0;
    spx_int32_t samplingRate = 0;
    // The preprocessor must match the encoder's frames, so both values are asked of the encoder:
    // 160 samples at 8000 Hz in narrowband, 320 at 16000 Hz in wideband.
    speex_encoder_ctl(speexEncoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    speex_encoder_ctl(speexEncoder, SPEEX_GET_SAMPLING_RATE, &samplingRate);
    value = enableVAD;
    speex_encoder_ctl(speexEncoder, SPEEX_SET_VAD, &value);
    speexPreprocessor = speex_preprocess_state_init(frameSize, samplingRate);
    // The preprocessor is optional. If it cannot be created, the encoder is still used and frames
    // are encoded unfiltered.
    if (speexPreprocessor) {
        spx_int32_t on = 1;
        speex_preprocess_ctl(speexPreprocessor, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(speexPreprocessor, SPEEX_PREPROCESS_SET_DEREVERB, &on);
        value = noiseSuppressionDb;
        speex_preprocess_ctl(speexPreprocessor, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &value);
    }
    return true;
}

void MicrophoneDevice::destroySpeexEncoder()
{
    if (speexEncoder)
        speex_encoder_destroy(speexEncoder);
    // Null makes the next Speex packet create a new encoder, and makes a second destroy harmless.
    speexEncoder = nullptr;
    if (speexPreprocessor)
        speex_preprocess_state_destroy(speexPreprocessor);
    speexPreprocessor = nullptr;
}

// Encodes the chunk in captureBuffer into one message: the low byte of the format flags, then the
// packed audio. deliverMessage takes the message over at the end; an exit before that has to
// delete it.
void MicrophoneDevice::encodeAndSend(uint32_t stamp)
{
    WKMessage* message = WKMessage::create(0);
    if (!message)
        return;
    const int32_t count = format.sampleCount;
    const auto* samples = reinterpret_cast<int16_t*>(captureBuffer);
    const int32_t code = format.formatCode();
    const auto formatByte = static_cast<uint8_t>(format.flags & 0xFF);

    if (code == SoundDataRecord::kFormatNelly16k || code == SoundDataRecord::kFormatNelly8k ||
        code == SoundDataRecord::kFormatNelly) {
        SectionLock guard(nellymoserLock);
        if (!nellymoserEncoder)
            nelly::initEncoder(&nellymoserEncoder);
        const uint32_t bytes = static_cast<uint32_t>(count) * 2;
        // 256 samples are 512 bytes and encode to 64, a ratio of 8 to 1. A chunk of 1024 samples
        // thus needs 1 + 256 bytes.
        if (!nellymoserEncoder || !message->resize(1 + bytes / 8)) {
            deleteMessage(message);
            return;
        }
        uint8_t* body = message->data();
        body[0] = formatByte;
        // The encoder answers each block one block late: the first packet
        // of an encoder is one block short, and only whole answers go out.
        uint32_t written = 0;
        // Only whole blocks are encoded; a remainder under 256 samples is left out.
        for (int32_t at = 0; at + 256 <= count; at += 256) {
            if (nelly::encodeBlock(nellymoserEncoder, samples + at, body + 1 + written) == 1)
                written += 64;
        }
        if (written == 0) {
            deleteMessage(message);
            return;
        }
        // The room was reserved for every block, so the size is cut to what was written. For 1024
        // samples, a new encoder's first message is 1 + 192 bytes.
        message->setDataSize(1 + written);
    } else if (code == SoundDataRecord::kFormatSpeex) {
        int32_t frames = 0;
        int32_t suppression = 0;
        {
            SectionLock guard(settingsLock);
            // The format may have changed since the loop checked it. This chunk was captured under
            // the old settings, so it is dropped.
            if (pendingFormat != -1) {
                deleteMessage(message);
                return;
            }
            // A new rate needs a new encoder, while quality, VAD and noise suppression can be set
            // again on the existing one before each packet.
            if (speexEncoder) {
                spx_int32_t samplingRate = 0;
                speex_encoder_ctl(speexEncoder, SPEEX_GET_SAMPLING_RATE, &samplingRate);
                if (samplingRate != rateKHz * 1000)
                    destroySpeexEncoder();
            }
            if (!speexEncoder && !createSpeexEncoder()) {
                deleteMessage(message);
                return;
            }
            spx_int32_t value = encodeQuality;
            speex_encoder_ctl(speexEncoder, SPEEX_SET_QUALITY, &value);
            value = enableVAD;
            speex_encoder_ctl(speexEncoder, SPEEX_SET_VAD, &value);
            value = noiseSuppressionDb;
            if (speexPreprocessor)
                speex_preprocess_ctl(speexPreprocessor, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &value);
            // Copied under settingsLock so that the encoding below can run without it and still
            // use one consistent set of values.
            frames = framesPerPacket;
            suppression = noiseSuppressionDb;
        }
        speex_bits_reset(&speexBits);
        spx_int32_t frameSize = 0;
        speex_encoder_ctl(speexEncoder, SPEEX_GET_FRAME_SIZE, &frameSize);
        auto* frame = reinterpret_cast<int16_t*>(captureBuffer);
        // Frames that the chunk does not fully hold are skipped: two frames of 320 need 640
        // samples, and a chunk of 500 yields one.
        for (int32_t f = 0; f < frames && frameSize > 0 && (f + 1) * frameSize <= count; ++f) {
            int16_t* current = frame + f * frameSize;
            // Suppression is given in negative decibels; zero bypasses the whole preprocessor,
            // including denoise and dereverb.
            if (suppression < 0 && speexPreprocessor)
                speex_preprocess_run(speexPreprocessor, current);
            double energy = 0;
            for (int32_t i = 0; i < frameSize; ++i)
                energy += static_cast<double>(current[i]) * current[i];
            energy /= frameSize;
            // energy is the mean square of the frame after filtering. The copy is bounded by both
            // the frame and the noise table, so a longer frame keeps its own samples past the
            // table's end.
            if (energy < kSpeexSilenceEnergy && comfortNoise)
                std::memcpy(current, comfortNoise,
                            sizeof(int16_t) * static_cast<size_t>(std::min(frameSize, kComfortNoiseSamples)));
            speex_encode_int(speexEncoder, current, &speexBits);
        }
        // All frames share one bit stream, and the size is rounded up to whole bytes only once, at
        // the end.
        const int packed = speex_bits_nbytes(&speexBits);
        if (packed < 0 || !message->resize(1 + static_cast<uint32_t>(packed))) {
            deleteMessage(message);
            return;
        }
        message->data()[0] = formatByte;
        speex_bits_write(&speexBits, reinterpret_cast<char*>(message->data() + 1), packed);
    } else {
        // The microphone never produces other formats; nothing to send.
        deleteMessage(message);
        return;
    }
    deliverMessage(message, stamp);
}

// Takes ownership of the message and gives it to each instance with consumers. The lock is held
// throughout, so no instance can be unlinked during the walk.
void MicrophoneDevice::deliverMessage(WKMessage* message, uint32_t stamp)
{
    SectionLock guard(lock);
    for (MicrophoneInstance* instance = instances; instance; instance = instance->deviceLink) {
        if (instance->consumerDemand() <= 0)
            continue;
        // A clone while another instance with consumers follows.
        bool more = false;
        for (MicrophoneInstance* next = instance->deviceLink; next && !more; next = next->deviceLink)
            more = next->consumerDemand() > 0;
        // The last instance with consumers gets the original and the earlier ones get copies, so
        // three receivers cost two copies. A failed copy skips only its own instance.
        WKMessage* copy = more ? message->copyTo(nullptr) : message;
        if (!more)
            message = nullptr;
        if (copy)
            instance->deliverMessage(copy, stamp);
        if (!message)
            return;
    }
    // With no consumers nobody took the message over, so it is deleted here.
    deleteMessage(message);
}
