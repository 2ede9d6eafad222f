// The direct pixel mapping of bitmap fills: from device pixels to the
// pixels of a bitmap placed by a bitmap matrix inside a shape (or an image
// drawn into a canvas) placed by another, in the 16.16 form the bitmap
// painters read.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"

class IContentVersion;

// The inverse mapping from device pixels to bitmap pixels of a bitmap placed
// by B inside a shape placed by P, at pixel scale s, in 16.16 fixed form.
// False (out untouched) without a player or below SWF 8; true otherwise, the
// identity standing for any mapping that cannot be computed.
bool bitmapPixelMapping(const MATRIX& placement, const MATRIX& bitmap, int32_t pixelScale, MATRIX* out,
                        const IContentVersion* player);
