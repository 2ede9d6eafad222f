/*
 * Halves a bitmap in both directions by averaging each 2 by 2 block of source pixels into one
 * 32-bit pixel. The rectangle is in destination pixels, so the source must hold columns up to 2
 * xmax and rows up to 2 ymax. Source kinds other than 3, 4 and 5 leave the destination untouched.
 */
#include "render/software/DownsampleRows.h"

#include "render/software/BitmapKinds.h"
#include "render/software/PixelReaders.h"

void downsampleRows(const uint8_t* sourceRows, int32_t sourceStride, int32_t sourceKind, uint8_t* destination,
                    int32_t destinationStride, const SRECT* rect, const uint32_t* colorTable)
{
    if (sourceKind != kIndexed8 && sourceKind != kRgb555 && sourceKind != kArgb32)
        return;
    for (int32_t y = rect->ymin; y < rect->ymax; ++y) {
        // Destination row 3 reads source rows 6 and 7.
        const uint8_t* top = sourceRows + static_cast<intptr_t>(2 * y) * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        auto* out = reinterpret_cast<uint32_t*>(destination + static_cast<intptr_t>(y) * destinationStride);
        for (int32_t x = rect->xmin; x < rect->xmax; ++x) {
            const uint32_t a = rowPixelWord(top, 2 * x, sourceKind, colorTable);
            const uint32_t b = rowPixelWord(top, 2 * x + 1, sourceKind, colorTable);
            const uint32_t c = rowPixelWord(bottom, 2 * x, sourceKind, colorTable);
            const uint32_t d = rowPixelWord(bottom, 2 * x + 1, sourceKind, colorTable);
            // Two channels at a time: the sums of four bytes fit in 10 bits.
            const uint32_t lowPairs = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu);
            const uint32_t highPairs =
                ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) + ((d >> 8) & 0x00FF00FFu);
            // The shift divides by four, rounding down: 10, 11, 12 and 14 sum to 47 and give 11.
            // The masks drop the bits that the upper channel shifts into the lower one.
            out[x] = ((lowPairs >> 2) & 0x00FF00FFu) | (((highPairs >> 2) & 0x00FF00FFu) << 8);
        }
    }
}
