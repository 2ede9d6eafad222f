// SoundDataRecord: the description of one sound's encoded data (or of one
// packet of a stream) that the mixer's decoders read. Its flags are laid out
// like the SWF sound format byte: bit 0 stereo, bit 1 16-bit samples, bits
// 2-3 the rate code (5512, 11025, 22050, 44100 Hz), bits 4-15 the format
// code. The movie's sound character owns the records of its sounds; the
// decoders and the mixer come with the sound subsystem.
#pragma once

#include <cstdint>

class SecurityContext;

struct SoundDataRecord {
    // Format codes (flags & kFormatMask).
    static constexpr int32_t kFormatMask = 0xFFF0;
    static constexpr int32_t kFormatPcmNative = 0x00;
    static constexpr int32_t kFormatAdpcm = 0x10;
    static constexpr int32_t kFormatMp3 = 0x20;
    static constexpr int32_t kFormatPcmLittleEndian = 0x30;
    static constexpr int32_t kFormatNelly16k = 0x40;
    static constexpr int32_t kFormatNelly8k = 0x50;
    static constexpr int32_t kFormatNelly = 0x60;
    static constexpr int32_t kFormatSpeex = 0xB0;
    static constexpr int32_t kFlagStereo = 0x01;
    static constexpr int32_t kFlag16Bit = 0x02;
    static constexpr int32_t kRateShift = 2;
    static constexpr int32_t kRates[4] = {5512, 11025, 22050, 44100};

    // The first state of a record: complete, every other field zero.
    static SoundDataRecord initial()
    {
        SoundDataRecord record{};
        record.complete = 1;
        return record;
    }
    // Replaces data and nothing else.
    void setData(uint8_t* newData) { data = newData; }
    int32_t rate() const { return kRates[(flags >> kRateShift) & 3]; }
    int32_t channels() const { return (flags & kFlagStereo) ? 2 : 1; }

    // A plain aggregate, so that it can stand in a character's type union.
    int32_t flags;
    int32_t sampleCount;
    uint8_t* data;
    int32_t byteLength;
    int32_t startSkip;
    uint8_t complete;
    uint8_t buffering;
    int32_t samplesPerFrame;
    uint8_t computeLength;
    double sampleCapacity;
    SecurityContext* originContext;
    uint8_t relocatable;
};

// Sets sampleCapacity, the frames the data can hold by its format, and
// lowers sampleCount to it (rounded) when the count claims more. Formats
// without an estimate leave both as they are (sampleCapacity 0).
void clampSoundSampleCount(SoundDataRecord* record);
