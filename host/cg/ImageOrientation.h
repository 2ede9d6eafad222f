// Redrawing an image so that its pixels stand upright for an image
// orientation: what the shell does to a launch image before it shows it.
//
// Orientation values are the view framework's: 0 up, 1 down, 2 left, 3
// right, 4 to 7 their mirrored forms.
#pragma once

#include "host/cg/Image.h"

#include <memory>

namespace host {

inline constexpr int kImageOrientationUp = 0;
inline constexpr int kImageOrientationDown = 1;
inline constexpr int kImageOrientationLeft = 2;
inline constexpr int kImageOrientationRight = 3;
inline constexpr int kImageOrientationUpMirrored = 4;
inline constexpr int kImageOrientationDownMirrored = 5;
inline constexpr int kImageOrientationLeftMirrored = 6;
inline constexpr int kImageOrientationRightMirrored = 7;

// Orientation 0 answers the image itself; a value outside 0 to 7 (or a null
// image) answers none. Otherwise the image, of (w, h) points, is drawn into an
// image context of (w, h) points for orientations 1, 4 and 5 and (h, w) for
// 2, 3, 6 and 7, at `screenScale` pixels per point, under the orientation's
// transform:
//   1 translate (w, h), rotate 180°          5 translate (0, h), scale (1, -1)
//   2 translate (0, w), rotate -90°          6 translate (h, w), scale (-1, 1), rotate -90°
//   3 translate (h, 0), rotate 90°           7 scale (-1, 1), rotate 90°
//   4 translate (w, 0), scale (-1, 1)
// after the context is flipped back to y up ((w, h) sizes: scale (1, -1),
// translate (0, -h); (h, w) sizes: scale (-1, 1), translate (-h, 0)). The
// result carries `screenScale`.
std::shared_ptr<const Image> imageRotatedToOrientation(const std::shared_ptr<const Image>& image, int orientation,
                                                       float screenScale);

}  // namespace host
