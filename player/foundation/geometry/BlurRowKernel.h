// The row pass of the box blur: a running window sum over one row, written
// out transposed (down a column when the stride is a row's length).
#pragma once

#include <cstdint>

struct BlurRowJob {
    const uint32_t* src;  // input pixels
    void* dst;            // output pixel k goes to dst + k x dstStride bytes
    int16_t w0;           // weight of the pixel entering the window
    int16_t w1;           // weight of the pixel leaving it
    int32_t dstStride;    // in bytes
    int32_t n;            // input pixels
    int32_t r;            // window offset: output k spans inputs k .. k + 2r
    uint32_t M;           // normalising multiplier
    int16_t s;            // log2 of a whole pixel's weight (negative: right shift)
    // The running sums of the four channels (16-bit lanes): the first word
    // holds channel 1 low and channel 3 high, the second channel 0 and 2.
    uint32_t sums[2];
};

// Writes outputs 0 .. n - 2r - 1 and stores the updated sums back into the
// job, so consecutive calls continue one window.
void blurRowNeon(BlurRowJob* job);
