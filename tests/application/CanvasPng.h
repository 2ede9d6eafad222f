// A drawn memory canvas as PNG bytes, through the product's PNG writer: what the application's
// tests compare for byte-identical runs and write out as pictures.
#pragma once

#include "host/cg/PngWriter.h"
#include "tests/support/raster/MemoryCanvas.h"

#include <cstdint>
#include <vector>

namespace application_test {

inline std::vector<uint8_t> pngOf(raster_test::MemoryCanvas* canvas, int32_t width, int32_t height)
{
    host::PngImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.colorType = host::PngColorType::Rgba;
    image.bitDepth = 8;
    const std::vector<uint8_t> rgba = canvas->rgba8();
    image.samples.assign(rgba.begin(), rgba.end());
    return host::writePng(image);
}

}  // namespace application_test
