// CSpeexDecomp: Speex sound (format code 0xb0) through libspeex's wideband
// decoder with perceptual enhancement: 16000 Hz mono signed 16-bit, 320
// samples a frame. The decoder is fed one packet at a time (the record's
// data and byteLength); each call with a positive byteLength reads the
// packet again from its first bit, after the frame already decoded is given
// out. Lost packets are concealed by the codec.
#pragma once

#include "media/sound/decoders/CSoundDecomp.h"

class CSpeexDecomp : public CSoundDecomp {
public:
    static constexpr int32_t kFrameSamples = 320;
    // A packet with this many unread bits or fewer holds no frame.
    static constexpr int32_t kMinFrameBits = 20;
    // A backlog of more unread bits than this is dropped after a call.
    static constexpr int32_t kBacklogBits = 10000;

    CSpeexDecomp();
    ~CSpeexDecomp() override;

    int32_t decompress(void* out, int32_t frames) override;
    int32_t concealFrame(void* out, int32_t frames) override;
    int32_t activityLevel() override;
    void initFormat(SoundDataRecord* record, bool reset, bool computeLength) override;

    int32_t currentFramePosition() const { return framePosition; }
    // Unread bits of the packet (0 without a bit stream).
    int32_t unreadBits() const;

private:
    // libspeex's SpeexBits and decoder state, opaque here.
    void* bits = nullptr;
    void* decoderState = nullptr;
    int16_t* frame = nullptr;
    int32_t framePosition = kFrameSamples;
};
