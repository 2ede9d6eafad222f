// Two renderers' frames of one scene compared as the GPU tests compare them
// with the software rasteriser's: a pixel whose 3 x 3 neighbourhood in the
// reference frame spans at most kSmoothSpan levels per channel lies in a
// smooth area and must match within the colour tolerance; the other pixels,
// dilated by one pixel, are the outline zone, where the renderers sample
// coverage apart (multisampling against 4 x 4 subsamples) and any
// difference is allowed. The per-channel sums over the whole frame must
// agree within kSumTolerance, which keeps a missing or misplaced shape from
// hiding in its own outline zone.
//
// Frames are 0xAARRGGBB words, top row first; only the colour channels are
// compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raster_test {

struct FrameDifference {
    static constexpr int kSmoothSpan = 8;
    static constexpr double kSumTolerance = 0.005;

    int32_t width = 0;
    int32_t height = 0;
    // Pixels compared (smooth), pixels in the outline zone, and smooth
    // pixels beyond the tolerance with the first few of them.
    int64_t compared = 0;
    int64_t outline = 0;
    int64_t wrong = 0;
    std::string firstWrong;
    // The largest relative difference of a channel's frame sum.
    double worstSumRatio = 0;
    // Pixels anywhere whose colour differs beyond the tolerance.
    int64_t differing = 0;

    bool sumsAgree() const { return worstSumRatio <= kSumTolerance; }
    bool agrees() const { return wrong == 0 && sumsAgree(); }
    // One line for a failure message.
    std::string describe() const;
};

// Compares actual with the reference under the tolerance (levels per
// channel). Both frames are width x height words. Pixels marked in
// `ignored` (width x height flags, when given) are neither compared nor
// summed.
FrameDifference compareFrames(const std::vector<uint32_t>& reference, const std::vector<uint32_t>& actual,
                              int32_t width, int32_t height, int tolerance,
                              const std::vector<uint8_t>* ignored = nullptr);

// Writes a frame (0xAARRGGBB words, opaque) as a PNG file; false on failure.
bool writeFramePng(const std::string& path, const std::vector<uint32_t>& frame, int32_t width, int32_t height);

}  // namespace raster_test
