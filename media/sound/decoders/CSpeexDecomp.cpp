/*
 * Decodes Speex packets into one 320-sample frame buffer and serves requests of any size from it.
 * decompress loads the record's packet into the bit stream, gives out what is left of the current
 * frame, and decodes further frames while bits remain. concealFrame fills the same buffer without
 * a packet, so both share framePosition and the codec's state.
 */
#include "media/sound/decoders/CSpeexDecomp.h"

#include <algorithm>
#include <cstring>

#include <speex/speex.h>

#include "media/sound/decoders/SoundDataRecord.h"
#include "vm/gc/SystemAlloc.h"

namespace {

SpeexBits* bitsOf(void* bits)
{
    return static_cast<SpeexBits*>(bits);
}

}  // namespace

CSpeexDecomp::CSpeexDecomp()
{
    decoderState = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    if (decoderState) {
        int enhance = 1;
        speex_decoder_ctl(decoderState, SPEEX_SET_ENH, &enhance);
    }
    bits = Krgc::systemAlloc(sizeof(SpeexBits), Krgc::kSystemAllocZero);
    if (bits)
        speex_bits_init(bitsOf(bits));
    frame = static_cast<int16_t*>(Krgc::systemAlloc(kFrameSamples * sizeof(int16_t), Krgc::kSystemAllocZero));
}

CSpeexDecomp::~CSpeexDecomp()
{
    if (bits) {
        // This releases the buffer held through the SpeexBits, so it must come before the struct
        // itself is freed.
        speex_bits_destroy(bitsOf(bits));
        Krgc::systemFree(bits);
        bits = nullptr;
    }
    if (decoderState) {
        speex_decoder_destroy(decoderState);
        decoderState = nullptr;
    }
    Krgc::systemFreeIfSet(frame);
    frame = nullptr;
}

void CSpeexDecomp::initFormat(SoundDataRecord*, bool, bool) {}

int32_t CSpeexDecomp::unreadBits() const
{
    return bits ? speex_bits_remaining(bitsOf(bits)) : 0;
}

int32_t CSpeexDecomp::decompress(void* out, int32_t frames)
{
    if (!bits || !decoderState || !frame)
        return 0;
    SpeexBits* stream = bitsOf(bits);
    // Reading a packet replaces whatever bits were unread. With no packet the stream stays as the
    // last call left it.
    if (record && record->byteLength > 0 && data)
        speex_bits_read_from(stream, reinterpret_cast<const char*>(data), record->byteLength);
    auto* output = static_cast<int16_t*>(out);
    int32_t delivered = 0;
    while (delivered < frames) {
        if (framePosition < kFrameSamples) {
            const int32_t count = std::min(kFrameSamples - framePosition, frames - delivered);
            if (output) {
                std::memcpy(output, frame + framePosition, static_cast<size_t>(count) * sizeof(int16_t));
                output += count;
            }
            framePosition += count;
            delivered += count;
            continue;
        }
        const int32_t unread = speex_bits_remaining(stream);
        if (unread < kMinFrameBits)
            break;
        std::memset(frame, 0, kFrameSamples * sizeof(int16_t));
        // framePosition still marks the buffer as used up here, so a frame that fails to decode is
        // not given out.
        if (speex_decode_int(decoderState, stream, frame) < 0)
            break;
        // A frame that read no bits would be decoded again forever.
        if (speex_bits_remaining(stream) >= unread)
            break;
        framePosition = 0;
    }
    if (speex_bits_remaining(stream) > kBacklogBits)
        speex_bits_reset(stream);
    return delivered;
}

int32_t CSpeexDecomp::concealFrame(void* out, int32_t frames)
{
    if (!decoderState || !frame)
        return 0;
    // A null bit stream asks libspeex to conceal a lost frame. The result overwrites any samples
    // of the current frame not yet delivered.
    speex_decode_int(decoderState, nullptr, frame);
    framePosition = 0;
    const int32_t count = std::clamp(frames, 0, kFrameSamples);
    if (out)
        std::memcpy(out, frame, static_cast<size_t>(count) * sizeof(int16_t));
    // The rest of the concealed frame stays available: after a request for 100, the next
    // decompress starts at sample 100.
    framePosition = count;
    return count;
}

int32_t CSpeexDecomp::activityLevel()
{
    if (!decoderState)
        return 0;
    int activity = 0;
    speex_decoder_ctl(decoderState, SPEEX_GET_ACTIVITY, &activity);
    return activity;
}
