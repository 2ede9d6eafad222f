/*
 * Turns Nellymoser blocks into however many 16-bit samples are asked for. decompress hands out
 * samples from one decoded block; when blockPosition reaches the block's end, decodeCurrentBlock
 * fills it again from inputOffset, and the offset then moves one block on. Missing input, a
 * missing codec and a refused block all come out as silence, so a positive request is answered in
 * full.
 */
#include "media/sound/decoders/CNellyDecomp.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "media/sound/decoders/SoundDataRecord.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// inputOffset stops here: a position past any data a record can hold
// (byteLength is 32-bit), so a long run of skips cannot wrap it.
constexpr int32_t kOffsetLimit = INT32_MAX - CNellyDecomp::kBlockBytes;

int32_t advanceOffset(int32_t offset, int64_t blocks)
{
    // The sum is taken in 64 bits so that the limit applies before the value is narrowed. Three
    // blocks from offset 0 give 192.
    const int64_t next = int64_t{offset} + blocks * CNellyDecomp::kBlockBytes;
    return static_cast<int32_t>(std::min<int64_t>(next, kOffsetLimit));
}

}  // namespace

CNellyDecomp::CNellyDecomp()
{
    nelly::createDecoder(&codecContext);
    block = static_cast<int16_t*>(Krgc::systemAlloc(kBlockSamples * sizeof(int16_t), Krgc::kSystemAllocZero));
}

CNellyDecomp::~CNellyDecomp()
{
    nelly::destroyDecoder(&codecContext);
    Krgc::systemFreeIfSet(block);
    block = nullptr;
}

void CNellyDecomp::initFormat(SoundDataRecord*, bool, bool)
{
    inputOffset = 0;
}

void CNellyDecomp::decodeCurrentBlock()
{
    if (!block)
        return;
    // Clearing first makes silence the result of the early return below; otherwise the previous
    // block would be heard again.
    std::memset(block, 0, kBlockSamples * sizeof(int16_t));
    const int64_t length = record ? record->byteLength : 0;
    if (!data || !codecContext || int64_t{inputOffset} + kBlockBytes > length)
        return;
    nelly::BlockDescriptor descriptor{};
    descriptor.output = block;
    descriptor.outputCapacity = kBlockSamples;
    descriptor.input = data + inputOffset;
    descriptor.inputLength = kBlockBytes;
    if (nelly::decodeBlock(codecContext, &descriptor) != nelly::kOk)
        std::memset(block, 0, kBlockSamples * sizeof(int16_t));
}

int32_t CNellyDecomp::decompress(void* out, int32_t frames)
{
    if (frames <= 0)
        return frames;
    auto* output = static_cast<int16_t*>(out);
    int32_t remaining = frames;
    while (remaining > 0) {
        if (blockPosition >= kBlockSamples) {
            if (!output && remaining > kBlockSamples) {
                // Skipping more than a block: whole blocks are passed over
                // undecoded, all but the one the skip ends in.
                const int32_t whole = (remaining - 1) / kBlockSamples;
                // At a block's edge a skip of 600 passes (600 - 1) / 256 = 2 blocks and leaves 88,
                // so the third block is decoded and blockPosition ends at 88.
                inputOffset = advanceOffset(inputOffset, whole);
                remaining -= whole * kBlockSamples;
                continue;
            }
            decodeCurrentBlock();
            inputOffset = advanceOffset(inputOffset, 1);
            blockPosition = 0;
        }
        const int32_t count = std::min(kBlockSamples - blockPosition, remaining);
        if (output) {
            if (block)
                std::memcpy(output, block + blockPosition, static_cast<size_t>(count) * sizeof(int16_t));
            else
                std::memset(output, 0, static_cast<size_t>(count) * sizeof(int16_t));
            output += count;
        }
        blockPosition += count;
        remaining -= count;
    }
    return frames;
}
