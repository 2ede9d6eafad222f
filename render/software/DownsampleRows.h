// The 2 x 2 box filter of the mip-map levels: every destination pixel (x, y)
// of the rectangle (maxima exclusive) is the average of the source pixels
// (2x, 2y), (2x + 1, 2y), (2x, 2y + 1) and (2x + 1, 2y + 1), each channel
// the sum of the four shifted right by 2, stored as a 32-bit 0xAARRGGBB
// word. Sources of kind 3 are looked up in the colour table, kind 4 is
// expanded with the five-bit table and alpha 255, kind 5 is split into its
// bytes; other kinds leave the destination as it is. The rows of both
// buffers may run bottom-up (negative strides).
#pragma once

#include <cstdint>

#include "player/foundation/geometry/SRECT.h"

void downsampleRows(const uint8_t* sourceRows, int32_t sourceStride, int32_t sourceKind, uint8_t* destination,
                    int32_t destinationStride, const SRECT* rect, const uint32_t* colorTable);
