// CMp3Decomp: the decoder of MP3 sounds (format code 0x20). It reads the
// record's MP3 bytes in place through an Mp3Decoder, converts rate and
// channel count when the MP3 data differs from the record, performs skips
// lazily (the record's start skip, loop in-points, seeks: whole frames are
// passed by their headers, only a short stretch before the target is
// decoded), and measures a sound's length by walking its frame headers.
//
// Output is signed 16-bit samples at the record's rate and channel count,
// two bytes per sample whatever the record's sample-size bit says.
#pragma once

#include "media/sound/decoders/CSoundDecomp.h"

class Mp3Decoder;

class CMp3Decomp : public CSoundDecomp {
public:
    // Statuses besides the engine's (Mp3Decoder::kOk ... kNoOutput).
    static constexpr int32_t kStatusFailed = 3;
    static constexpr int32_t kPcmBytes = 10240;
    // Source samples decoded and discarded before a seek's target.
    static constexpr int32_t kSeekMargin = 4608;
    static constexpr int32_t kFilterPhases = 256;

    CMp3Decomp();
    ~CMp3Decomp() override;

    void setup(SoundDataRecord* record, bool resetDecoder, bool computeLength) override;
    void restart(SoundDataRecord* record) override;
    int32_t decompress(void* out, int32_t frames) override;
    int32_t status() override;
    bool containsInput(const uint8_t* block, int32_t length) override;
    // Decodes as decompress does, each sample converted from the engine's
    // buffer straight into out.
    int32_t decompressFloats(uint8_t* out, int32_t frames, bool bigEndian) override;

    // What the skips did, for tests: MP3 frames passed by header in seeks,
    // engine resets of seeks, MP3 frames passed by header while feeding, and
    // output frames decoded and discarded.
    struct SkipTrace {
        int64_t seekFrames = 0;
        int64_t seekResets = 0;
        int64_t feedSkipFrames = 0;
        int64_t discardedFrames = 0;
    };
    const SkipTrace& skipTrace() const { return trace; }
    bool hasEngine() const { return engine != nullptr; }
    double sourceSampleRate() const { return sourceRate; }
    int32_t sourceChannelCount() const { return sourceChannels; }
    int32_t pendingSkipFrames() const { return pendingSkip; }

private:
    // What decompress does, writing through a sink (16-bit samples, floats,
    // or nothing for a skip); counts are in bytes of 16-bit output.
    template <class Sink>
    int32_t decompressInto(Sink& sink, int32_t frames);
    template <class Sink>
    int32_t decodeSamples(Sink& sink, int32_t count, int32_t frameBytes, int32_t byteLength, int32_t startSkip);
    template <class Sink>
    int64_t drainPcm(Sink& sink, int64_t count);
    // Passes whole frames by their headers before a seek's target; false when
    // no frame header lies ahead (nothing is skipped then).
    bool seekByHeaders(int32_t count, int32_t frameBytes, int32_t byteLength, int32_t startSkip, int64_t& want,
                       int64_t& done);
    void skipWhileFeeding(int32_t frameBytes, int32_t byteLength, int32_t startSkip, int64_t& want, int64_t& done);
    void destroyEngine();
    void clearRing();
    int32_t outputRate() const;
    int32_t outputChannels() const;

    SoundDataRecord* soundRecord = nullptr;
    Mp3Decoder* engine = nullptr;
    int32_t dataPos = 0;
    // The decoded samples not yet delivered: pcmBytes bytes from byte
    // pcmOffset of pcm.
    int32_t pcmBytes = 0;
    int32_t pcmOffset = 0;
    int32_t pendingSkip = 0;
    double sourceRate = 44100.0;
    int32_t sourceChannels = 2;
    int32_t dataLength = 0;
    int32_t lastStatus = 0;
    const uint8_t* dataBase = nullptr;
    SkipTrace trace;
    int16_t pcm[kPcmBytes / 2] = {};
};
