// JPEG encoding of host images through libjpeg-turbo, at the qualities the
// platform's image API takes (0 to 1; 1 is the best). Premultiplied pixels
// are encoded as they are: a translucent pixel gives its colour over black,
// as an opaque copy of the image shows it.
#pragma once

#include <cstdint>
#include <vector>

namespace host {
class Image;
}

namespace JpegEncoder {

// libjpeg's quality (1 to 100) for a platform quality; values outside 0 to 1
// (NaN included) are taken as the nearest end.
int libjpegQuality(float quality);

// The image as a baseline JPEG file (4:2:0 below quality 0.9, 4:4:4 from
// there up); false when libjpeg reports an error (out was cleared).
bool encode(const host::Image& image, float quality, std::vector<uint8_t>* out);

}  // namespace JpegEncoder
