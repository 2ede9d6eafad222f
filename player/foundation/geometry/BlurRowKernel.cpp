/*
 * Blurs one row of four-channel pixels with a running sum per channel, held in wrapping 16-bit
 * lanes. The sums come from the job and go back into it after the loop; a row with n of 2r or less
 * writes no output.
 */
#include "player/foundation/geometry/BlurRowKernel.h"

#include <cstring>

namespace {

constexpr int kChannels = 4;

// Lane arithmetic of the vector unit: 16-bit wrapping.
int16_t lane(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

int32_t channel(uint32_t pixel, int c) {
    return static_cast<int32_t>((pixel >> (8 * c)) & 0xFF);
}

constexpr int kLaneBits = 16;

// value x 2^s on a 16-bit lane; a negative s shifts right. Shifts of a whole
// lane or more leave nothing, as the vector unit's lane shifts do.
int16_t weighWhole(int32_t value, int s) {
    if (s >= kLaneBits || s <= -kLaneBits) {
        return 0;
    }
    return lane(s >= 0 ? value << s : value >> -s);
}

}  // namespace

void blurRowNeon(BlurRowJob* job) {
    int16_t sum[kChannels] = {
        lane(static_cast<int32_t>(job->sums[1] & 0xFFFF)),
        lane(static_cast<int32_t>(job->sums[0] & 0xFFFF)),
        lane(static_cast<int32_t>(job->sums[1] >> 16)),
        lane(static_cast<int32_t>(job->sums[0] >> 16)),
    };
    const int32_t outputs = job->n - 2 * job->r;
    unsigned char* out = static_cast<unsigned char*>(job->dst);
    for (int32_t k = 0; k < outputs; ++k) {
        const uint32_t entering = job->src[k + 2 * job->r];
        const uint32_t leaving = job->src[k];
        uint32_t pixel = 0;
        for (int c = 0; c < kChannels; ++c) {
            const int32_t in = channel(entering, c);
            const int32_t gone = channel(leaving, c);
            // The pixels at the window's two ends count in part for this output: the entering one
            // adds w0 and the leaving one gives up w1, while the kept sum moves by whole weights
            // afterwards. With s = 3 and w0 = 4, an entering 10 adds 40 here and 80 to the sum.
            const int16_t t = lane(sum[c] + lane(job->w0 * in) - lane(job->w1 * gone));
            const uint32_t scaled = static_cast<uint32_t>(static_cast<int32_t>(t)) * job->M;
            // M places the result in the top byte: t = 2560 with M = 65536 gives 10.
            pixel |= ((scaled >> 24) & 0xFF) << (8 * c);
            sum[c] = lane(sum[c] + weighWhole(in, job->s) - weighWhole(gone, job->s));
        }
        std::memcpy(out + static_cast<int64_t>(k) * job->dstStride, &pixel, sizeof(pixel));
    }
    job->sums[0] = static_cast<uint16_t>(sum[1]) | static_cast<uint32_t>(static_cast<uint16_t>(sum[3])) << 16;
    job->sums[1] = static_cast<uint16_t>(sum[0]) | static_cast<uint32_t>(static_cast<uint16_t>(sum[2])) << 16;
}
