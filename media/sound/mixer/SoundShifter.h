// The catch-up shifters: a stream that fell behind plays its decoded sound
// slightly faster. For a divisor n every n input frames become n − 1 output
// frames (a speed-up of n / (n − 1)); divisor 0 asks for no catching up.
// SimpleSoundShifter drops frames; DSPSoundShifter keeps the pitch through
// the time-compression engine, one engine for mono or for the sum of a
// stereo pair and one for its difference.
//
// The format word is the flags of a SoundDataRecord: bit 0 stereo, bits 2-3
// the rate code, bits 4-15 the format code (0x50 plays at 8000 Hz, 0x40 and
// 0xb0 at 16000 Hz whatever the rate bits say). Samples are signed 16-bit.
// A channel or a speaker owns its shifter and deletes it through this base.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TimeCompressionStream;

// The samples of a speaker's buffer as a shifter sees them.
struct ShiftSamples {
    void* samples = nullptr;
    int32_t capacityBytes = 0;
};

class SoundShifter {
public:
    virtual ~SoundShifter() = default;
    // process on the buffer's samples with the buffer's capacity.
    virtual int32_t processBuffer(ShiftSamples& buffer, int32_t frameCount, int32_t divisor, int32_t format);
    // Input samples held back for the next block, up to maxSamples copied
    // to destination when given; answers the count (0 here).
    virtual int32_t takePending(int16_t* destination, int32_t maxSamples);
    // Shortens frameCount frames of samples in place and answers the frames
    // produced; when they would not fit capacityBytes, nothing is consumed
    // and the answer is the frames needed.
    virtual int32_t process(void* samples, int32_t frameCount, int32_t divisor, int32_t capacityBytes,
                            int32_t format) = 0;

    // The rate a format word plays at.
    static int32_t rateOfFormat(int32_t format);
};

class SimpleSoundShifter final : public SoundShifter {
public:
    // Frames 0, n, 2n ... are removed, counted from the first call with
    // this divisor: the count runs on across calls, so that a caller asking
    // for fewer frames than n at a time still loses only one in n (frame 0
    // of every call would drop every frame of one-frame requests).
    int32_t process(void* samples, int32_t frameCount, int32_t divisor, int32_t capacityBytes,
                    int32_t format) override;

private:
    int32_t lastDivisor = 0;
    int64_t phase = 0;
};

class DSPSoundShifter final : public SoundShifter {
public:
    // Frames the shifter takes into one engine call.
    static constexpr int32_t kBlockFrames = 4096;

    DSPSoundShifter();
    ~DSPSoundShifter() override;

    int32_t takePending(int16_t* destination, int32_t maxSamples) override;
    int32_t process(void* samples, int32_t frameCount, int32_t divisor, int32_t capacityBytes,
                    int32_t format) override;

    bool hasEngines() const { return sumEngine != nullptr; }
    bool isStereo() const { return differenceEngine != nullptr; }
    int32_t engineRate() const { return sampleRate; }
    double engineFactor() const { return factor; }
    // Engines made so far (a remade engine counts again).
    int32_t enginesMade() const { return made; }

private:
    void dropEngines();
    // Shifts frames frames of source (at most kBlockFrames) into out;
    // answers the frames written.
    int32_t shiftPiece(const int16_t* source, int32_t frames, int16_t* out, int32_t capacityFrames, bool stereo);

    TimeCompressionStream* sumEngine = nullptr;
    TimeCompressionStream* differenceEngine = nullptr;
    int32_t sampleRate = 0;
    int16_t* inputBuffer = nullptr;
    int16_t* sumOutput = nullptr;
    int16_t* differenceOutput = nullptr;
    double factor = 1.0;
    int32_t made = 0;
    // A copy of a block over kBlockFrames, shifted in pieces (grown on
    // demand).
    std::vector<int16_t> largeWork;
};
