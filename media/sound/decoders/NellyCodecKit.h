// The Nellymoser codec kit: the decoder that CNellyDecomp drives and the
// encoder that the microphone's audio encoding drives. One block is always
// 64 bytes of code and 256 mono signed 16-bit samples. The kit runs over
// libavcodec's Nellymoser decoder and encoder; contexts are opaque to the
// callers, and no C++ exception reaches libavcodec's frames.
//
// The codec has no rate of its own: both directions are opened at 8000 Hz
// whatever rate the sound is played at (libavcodec's encoder refuses 5512 Hz
// but writes the same blocks at every rate it accepts).
#pragma once

#include <cstdint>

namespace nelly {

inline constexpr int32_t kBlockBytes = 64;
inline constexpr int32_t kBlockSamples = 256;

struct DecoderContext;
struct EncoderContext;

// The block descriptor of one decode, in the order the adapter fills it.
struct BlockDescriptor {
    int16_t* output;
    uint16_t outputCapacity;  // samples; a block needs 256
    const uint8_t* input;
    uint16_t inputLength;     // bytes; a block needs 64
    uint8_t progress[8];      // the kit's own; callers set it to zero
};

// Error codes of the kit.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kErrorNoCodec = -1;
inline constexpr int32_t kErrorNoMemory = -2;
inline constexpr int32_t kErrorArgument = -3;
inline constexpr int32_t kErrorCodec = -4;

// Decoder: create stores the context (null on failure) and answers an
// error code; decodeBlock writes 256 samples or answers an error and writes
// nothing; destroy frees the context and clears the pointer.
int32_t createDecoder(DecoderContext** place);
int32_t decodeBlock(DecoderContext* context, BlockDescriptor* block);
void destroyDecoder(DecoderContext** place);

// Encoder: initialise stores the context (null on failure); encodeBlock
// takes 256 samples and answers 1 when it wrote one 64-byte block, 0 when
// the codec held the block back, or an error code. The codec answers one
// block per block sent and holds one more at the end: release flushes that
// block into `last` (64 bytes) when given and answers whether it wrote
// one; without `last` it is dropped. The context is freed and the pointer
// cleared either way.
int32_t initEncoder(EncoderContext** place);
int32_t encodeBlock(EncoderContext* context, const int16_t* samples, uint8_t* output);
bool releaseEncoder(EncoderContext** place, uint8_t* last);

}  // namespace nelly
