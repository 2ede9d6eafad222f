/*
 * Decodes a packed ADPCM bit stream into 16-bit samples, or passes over frames without output.
 * initFormat must run before decompress: it fixes the end of the data and clears the bit buffer,
 * the packet position and the per-channel predictor and step index, from which later calls carry
 * on. decompress reads the code size once and hands frames to decodeFrames, which draws its bits
 * through readBits and fillBits; long skips move the data pointer directly in skipBits. framesIn
 * works from the bytes alone and touches no decoder state.
 */
#include "media/sound/decoders/CAdpcmDecomp.h"

#include <algorithm>
#include <cstring>

#include "media/sound/decoders/SoundDataRecord.h"

namespace {

// The IMA ADPCM step sizes.
constexpr int32_t kSteps[CAdpcmDecomp::kStepCount] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

// Step index adjustments by code size (2 to 5 bits), indexed by the code
// without its sign bit.
constexpr int32_t kAdjust2[] = {-1, 2};
constexpr int32_t kAdjust3[] = {-1, -1, 2, 4};
constexpr int32_t kAdjust4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int32_t kAdjust5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
// Indexed by codeBits - 2. The table for n-bit codes has 2^(n-1) entries, so a code without its
// sign bit cannot index past it.
constexpr const int32_t* kAdjustments[] = {kAdjust2, kAdjust3, kAdjust4, kAdjust5};

// The skip decodes the odd frames into this many 16-bit values (2048 bytes).
constexpr int32_t kScratchValues = 1024;

}  // namespace

void CAdpcmDecomp::initFormat(SoundDataRecord* bound, bool, bool)
{
    stereo = (bound->flags & SoundDataRecord::kFlagStereo) ? 1 : 0;
    // Zero marks the 2-bit header as unread; the next decompress takes the size from the stream.
    codeBits = 0;
    predicted[0] = predicted[1] = 0;
    stepIndex[0] = stepIndex[1] = 0;
    frameCounter = 0;
    bitBuffer = 0;
    bitCount = 0;
    end = data ? data + std::max(bound->byteLength, 0) : nullptr;
}

void CAdpcmDecomp::fillBits()
{
    // At 24 held bits one more byte makes 32, a full buffer; the bits shifted out at the top were
    // consumed before.
    while (bitCount <= 24 && data < end) {
        bitBuffer = (bitBuffer << 8) | *data++;
        bitCount += 8;
    }
}

uint32_t CAdpcmDecomp::readBits(int k)
{
    if (k > bitCount)
        fillBits();
    if (k > bitCount) {
        // The data ran out: what is held comes first, zeros after it.
        const uint32_t held = bitCount ? (bitBuffer & ((1u << bitCount) - 1)) : 0;
        // Two held bits 11, asked for as four, come out as 1100, which is 12.
        const uint32_t value = held << (k - bitCount);
        bitCount = 0;
        return value;
    }
    bitCount -= k;
    return (bitBuffer >> bitCount) & ((1u << k) - 1);
}

int32_t CAdpcmDecomp::readSigned16()
{
    return static_cast<int16_t>(static_cast<uint16_t>(readBits(16)));
}

void CAdpcmDecomp::skipBits(uint64_t bits)
{
    // The buffer holds at most 32 bits, so above that the subtraction cannot wrap. With 13 bits
    // held, a skip of 100 leaves 87: 10 bytes on the data and 7 bits through readBits.
    if (bits > 32) {
        // What the bit buffer holds first, then whole bytes straight on the
        // data (never past its end), then the odd bits through the buffer.
        bits -= static_cast<uint64_t>(bitCount);
        bitCount = 0;
        const uint64_t left = static_cast<uint64_t>(end - data);
        data += std::min(bits / 8, left);
        bits %= 8;
    }
    while (bits > 0) {
        const int k = static_cast<int>(std::min<uint64_t>(bits, 16));
        readBits(k);
        bits -= static_cast<uint64_t>(k);
    }
}

int32_t CAdpcmDecomp::decodeFrames(int16_t* out, int32_t frames)
{
    const int channels = channelCount();
    const int32_t* adjust = kAdjustments[codeBits - 2];
    const uint32_t signBit = 1u << (codeBits - 1);
    for (int32_t frame = 0; frame < frames; ++frame) {
        // Runs from 1 to 4096 and wraps to 1, where the next packet head is due.
        frameCounter = frameCounter % kPacketFrames + 1;
        if (frameCounter == 1) {
            for (int c = 0; c < channels; ++c) {
                predicted[c] = readSigned16();
                *out++ = static_cast<int16_t>(predicted[c]);
                // Six bits reach at most 63, inside the 89 steps, so this index needs no clamp.
                stepIndex[c] = static_cast<int32_t>(readBits(6));
            }
        } else {
            for (int c = 0; c < channels; ++c) {
                const uint32_t code = readBits(codeBits);
                // The magnitude bits add step, step/2, step/4 and so on, and the last shifted step
                // is added whatever the code. With 4-bit codes, index 0 and code 5, the sum is 7 +
                // 1 + 0 = 8 and the index rises by 4; code 13 subtracts the same 8.
                int32_t step = kSteps[stepIndex[c]];
                int32_t diff = 0;
                for (uint32_t bit = signBit >> 1; bit; bit >>= 1) {
                    if (code & bit)
                        diff += step;
                    step >>= 1;
                }
                diff += step;
                if (code & signBit)
                    predicted[c] -= diff;
                else
                    predicted[c] += diff;
                stepIndex[c] = std::clamp(stepIndex[c] + adjust[code & (signBit - 1)], 0, kStepCount - 1);
                predicted[c] = std::clamp(predicted[c], -32768, 32767);
                *out++ = static_cast<int16_t>(predicted[c]);
            }
        }
        // The frame in which the data ended still counts; its missing bits were read as zero.
        if (data >= end && bitCount == 0)
            return frame + 1;
    }
    return frames;
}

int64_t CAdpcmDecomp::framesIn(const uint8_t* data, int32_t bytes, int channels)
{
    if (!data || bytes < 1 || channels < 1)
        return 0;
    const int64_t codeBits = ((data[0] >> 6) & 3) + 2;
    const int64_t bits = int64_t{bytes} * 8 - 2;
    const int64_t headBits = int64_t{kPacketHeadBits} * channels;
    const int64_t packetBits = headBits + (kPacketFrames - 1) * codeBits * channels;
    // For mono with 4-bit codes a packet is 22 + 4095 * 4 = 16402 bits. 100 bytes leave 798 bits
    // after the header, so there is no full packet and 1 + 776 / 4 = 195 frames.
    const int64_t rest = bits % packetBits;
    const int64_t partial = rest >= headBits ? 1 + (rest - headBits) / (codeBits * channels) : 0;
    return bits / packetBits * kPacketFrames + partial;
}

int32_t CAdpcmDecomp::decompress(void* out, int32_t frames)
{
    if (frames <= 0)
        return 0;
    if (codeBits == 0)
        codeBits = static_cast<int32_t>(readBits(2)) + 2;
    const int channels = channelCount();
    if (out) {
        int16_t* samples = static_cast<int16_t*>(out);
        const int32_t decoded = decodeFrames(samples, frames);
        // Frames past the data are silence.
        if (decoded < frames)
            std::memset(samples + int64_t{decoded} * channels, 0,
                        static_cast<size_t>(frames - decoded) * channels * sizeof(int16_t));
        return frames;
    }
    // Any 4096 consecutive frames hold one packet head and 4095 codes per
    // channel, so whole groups are passed by bit arithmetic alone, exactly,
    // at any position within a packet.
    const uint64_t groups = static_cast<uint64_t>(frames / kPacketFrames);
    skipBits((kPacketHeadBits + uint64_t{kPacketFrames - 1} * codeBits) * channels * groups);
    // A mono skip of 10000 frames is 2 groups and a rest of 1808, decoded into the scratch buffer
    // in passes of 1024 and 784.
    int32_t rest = frames % kPacketFrames;
    int16_t scratch[kScratchValues];
    const int32_t perPass = kScratchValues / channels;
    while (rest > 0) {
        const int32_t pass = std::min(rest, perPass);
        if (decodeFrames(scratch, pass) < pass)
            break;
        rest -= pass;
    }
    return frames;
}
