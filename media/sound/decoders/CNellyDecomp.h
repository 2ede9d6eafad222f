// CNellyDecomp: Nellymoser sound (format codes 0x40, 0x50 and 0x60) through
// the Nellymoser codec kit. Every 64 input bytes decode to 256 mono signed
// 16-bit samples at the codec's own rate; the decoder keeps one decoded block
// between calls and turns it into any frame counts. Input is read in place
// through the base's data; a block that is not wholly inside the record's
// byteLength is silence (nothing outside the data is read).
#pragma once

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/NellyCodecKit.h"

class CNellyDecomp : public CSoundDecomp {
public:
    static constexpr int32_t kBlockBytes = nelly::kBlockBytes;
    static constexpr int32_t kBlockSamples = nelly::kBlockSamples;

    CNellyDecomp();
    ~CNellyDecomp() override;

    int32_t decompress(void* out, int32_t frames) override;
    void initFormat(SoundDataRecord* record, bool reset, bool computeLength) override;

    int32_t currentBlockPosition() const { return blockPosition; }
    int32_t currentInputOffset() const { return inputOffset; }
    bool hasCodec() const { return codecContext != nullptr; }

private:
    // Decodes the block at inputOffset into block (silence when it is not
    // inside the data or the kit refuses it).
    void decodeCurrentBlock();

    nelly::DecoderContext* codecContext = nullptr;
    int16_t* block = nullptr;
    int32_t blockPosition = kBlockSamples;
    int32_t inputOffset = 0;
};
