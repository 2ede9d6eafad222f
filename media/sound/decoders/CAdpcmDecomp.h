// CAdpcmDecomp: the SWF ADPCM format. A 2-bit header gives the code size
// (2 to 5 bits); frames come in packets of 4096, each packet starting with a
// 16-bit sample and a 6-bit step index per channel, every further frame one
// code per channel, most significant bit first. The decoder keeps its whole
// state across calls, so a sound decoded in pieces equals one decoded whole.
#pragma once

#include "media/sound/decoders/CSoundDecomp.h"

class CAdpcmDecomp : public CSoundDecomp {
public:
    int32_t decompress(void* out, int32_t frames) override;
    void initFormat(SoundDataRecord* record, bool reset, bool computeLength) override;

    static constexpr int32_t kPacketFrames = 4096;
    // A packet head per channel: a 16-bit sample and a 6-bit step index.
    static constexpr int32_t kPacketHeadBits = 22;
    static constexpr int kStepCount = 89;

    // The whole frames that bytes of ADPCM data hold (its 2-bit code size
    // first); 0 when not even a packet head fits.
    static int64_t framesIn(const uint8_t* data, int32_t bytes, int channels);

    int32_t codeSize() const { return codeBits; }
    int32_t stepIndexOf(int channel) const { return stepIndex[channel]; }
    const uint8_t* readPosition() const { return data; }
    const uint8_t* endOfData() const { return end; }

private:
    // Appends whole bytes at the low end of bitBuffer while it holds 24 bits
    // or fewer and data remain.
    void fillBits();
    // The next k bits (k <= 16); bits past the end of the data read as zero.
    uint32_t readBits(int k);
    int32_t readSigned16();
    void skipBits(uint64_t bits);
    // Decodes frames into out (interleaved when stereo); answers the frames
    // decoded, fewer when the data ran out.
    int32_t decodeFrames(int16_t* out, int32_t frames);
    int channelCount() const { return stereo ? 2 : 1; }

    uint8_t stereo = 0;
    int32_t codeBits = 0;
    int32_t predicted[2] = {};
    int32_t stepIndex[2] = {};
    // Frames decoded, kept modulo the packet size.
    int32_t frameCounter = 0;
    uint32_t bitBuffer = 0;
    int32_t bitCount = 0;
    const uint8_t* end = nullptr;
};
