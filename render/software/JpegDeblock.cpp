// The deblocking filter of decoded JPEG planes.
//
// Across every 8 x 8 block edge, each line of 14 samples p[-7] .. p[6] (the
// edge between p[-1] and p[0]) is smoothed in one of two ways. With fewer
// than 6 equal neighbours among the 7 pairs from (p[-4], p[-3]) to
// (p[2], p[3]) the edge has detail: only p[-1] and p[0] move, by a ramp of
// their difference that fades out above the strength. Otherwise the area is
// flat: p[-4] .. p[3] become 9-tap averages with the centre counted twice.
#include "render/software/JpegReader.h"

#include <algorithm>

namespace {

// The ramp of the detail mode: d below s, folded back to 0 between s and
// 2s, 0 beyond.
int32_t ramp(int32_t d, int32_t s)
{
    const int32_t magnitude = d < 0 ? -d : d;
    if (magnitude < s)
        return d;
    if (magnitude < 2 * s)
        return d < 0 ? -(2 * s - magnitude) : 2 * s - magnitude;
    return 0;
}

uint8_t clampSample(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Filters the 8 outputs out[-4] .. out[3] of one line across an edge.
void filterLine(const uint8_t* p, int32_t s, uint8_t out[8])
{
    const int32_t equalPairs = (p[-4] == p[-3]) + (p[-3] == p[-2]) + (p[-2] == p[-1]) + (p[-1] == p[0]) +
                               (p[0] == p[1]) + (p[1] == p[2]) + (p[2] == p[3]);
    if (equalPairs < 6) {
        const int32_t d = ramp((p[-2] - p[1] + 3 * (p[0] - p[-1]) + 4) >> 3, s);
        for (int i = 0; i < 8; ++i)
            out[i] = p[i - 4];
        out[3] = clampSample(p[-1] + d);
        out[4] = clampSample(p[0] - d);
        return;
    }
    int32_t sum = p[-7] + p[-6] + p[-5] + p[-4] + p[-3] + p[-2] + p[-1] + 4;
    out[0] = static_cast<uint8_t>((sum + p[-4]) >> 3);
    sum += p[0] - p[-7];
    out[1] = static_cast<uint8_t>((sum + p[-3]) >> 3);
    sum += p[1] - p[-6];
    out[2] = static_cast<uint8_t>((sum + p[-2]) >> 3);
    sum += p[2] - p[-5];
    out[3] = static_cast<uint8_t>((sum + p[-1]) >> 3);
    sum += p[3] - p[-4];
    out[4] = static_cast<uint8_t>((sum + p[0]) >> 3);
    sum += p[4] - p[-3];
    out[5] = static_cast<uint8_t>((sum + p[1]) >> 3);
    sum += p[5] - p[-2];
    out[6] = static_cast<uint8_t>((sum + p[2]) >> 3);
    out[7] = static_cast<uint8_t>((sum + p[6] + p[3] - p[-1]) >> 3);
}

// One pass over lines of n block rows and m blocks each, writing the
// destination transposed.
void deblockPass(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                 int32_t n, int32_t m, int32_t s)
{
    uint8_t out[8];
    for (int32_t j = 0; j + 1 < n; ++j) {
        for (int32_t k = 1; k < m; ++k) {
            for (int32_t l = 0; l < 8; ++l) {
                const int32_t line = 8 * j + l;
                const uint8_t* p = source + static_cast<intptr_t>(line) * sourceStride + 8 * k;
                filterLine(p, s, out);
                for (int32_t i = 0; i < 8; ++i)
                    destination[static_cast<intptr_t>(8 * k - 4 + i) * destinationStride + line] = out[i];
            }
        }
    }
}

}  // namespace

void jpegDeblockPlane(int32_t stride, int32_t blocksAcross, int32_t blocksDown, uint8_t* plane, uint8_t* scratch,
                      int32_t strength)
{
    const int32_t s = std::min(strength < 0 ? 0 : strength / 4, 127);
    const int32_t scratchStride = 8 * blocksDown;
    deblockPass(plane, stride, scratch, scratchStride, blocksDown, blocksAcross, s);
    deblockPass(scratch, scratchStride, plane, stride, blocksAcross, blocksDown, s);
}
