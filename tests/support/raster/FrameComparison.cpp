/*
 * Compares two frames pixel by pixel and writes a frame out as a PNG for inspection. compareFrames
 * first marks the rough pixels of the reference, then makes a second pass that sums the channels
 * and sorts each pixel into the outline zone or the compared area. Roughness comes from the
 * reference alone, so errors in the actual frame cannot widen the zone that excuses them. The
 * result carries counts and sums; agrees() turns them into a verdict and describe() into text.
 */
#include "tests/support/raster/FrameComparison.h"

#include "host/cg/PngWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace raster_test {

namespace {

// c is 0 for red, 1 for green and 2 for blue, giving shifts of 16, 8 and 0: channel 1 of
// 0x00123456 is 0x34. Alpha is out of reach.
int channel(uint32_t argb, int c)
{
    return static_cast<int>((argb >> (16 - 8 * c)) & 0xFF);
}

}  // namespace

std::string FrameDifference::describe() const
{
    std::ostringstream out;
    out << width << " x " << height << ": " << compared << " smooth pixels compared, " << wrong
        << " beyond the tolerance" << (firstWrong.empty() ? "" : " (" + firstWrong + ")") << ", " << outline
        << " in the outline zone, " << differing << " differing anywhere; worst channel sum off by "
        << worstSumRatio * 100 << "%";
    return out.str();
}

FrameDifference compareFrames(const std::vector<uint32_t>& reference, const std::vector<uint32_t>& actual,
                              int32_t width, int32_t height, int tolerance, const std::vector<uint8_t>* ignored)
{
    FrameDifference d;
    d.width = width;
    d.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Rejects bad sizes before any indexing. One wrong pixel is recorded so that agrees() is false
    // although nothing was compared.
    if (reference.size() != count || actual.size() != count || width <= 0 || height <= 0 ||
        (ignored && ignored->size() != count)) {
        d.wrong = 1;
        d.firstWrong = "frame sizes differ";
        return d;
    }
    auto at = [&](const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
        return frame[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    // Pixels whose reference neighbourhood is not smooth.
    std::vector<uint8_t> rough(count, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Starting from the opposite extremes lets the first neighbour set both bounds. The
            // loops are clamped to the frame, so a corner pixel looks at four pixels instead of
            // nine.
            std::array<int, 3> low{255, 255, 255};
            std::array<int, 3> high{0, 0, 0};
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                    const uint32_t p = at(reference, nx, ny);
                    for (int c = 0; c < 3; ++c) {
                        low[static_cast<size_t>(c)] = std::min(low[static_cast<size_t>(c)], channel(p, c));
                        high[static_cast<size_t>(c)] = std::max(high[static_cast<size_t>(c)], channel(p, c));
                    }
                }
            }
            for (size_t c = 0; c < 3; ++c) {
                // The limit itself still counts as smooth: a span of 8 levels passes and 9 makes
                // the pixel rough. One channel is enough.
                if (high[c] - low[c] > FrameDifference::kSmoothSpan)
                    rough[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 1;
            }
        }
    }
    std::array<double, 3> referenceSums{0, 0, 0};
    std::array<double, 3> actualSums{0, 0, 0};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Ignored pixels enter neither the sums nor the counts, but they did take part in the
            // roughness pass, so an edge inside them can still put neighbours in the outline zone.
            if (ignored && (*ignored)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)])
                continue;
            const uint32_t want = at(reference, x, y);
            const uint32_t got = at(actual, x, y);
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                // Summed before the outline test, so pixels excused there still weigh in the sums.
                referenceSums[static_cast<size_t>(c)] += channel(want, c);
                actualSums[static_cast<size_t>(c)] += channel(got, c);
                worst = std::max(worst, std::abs(channel(want, c) - channel(got, c)));
            }
            // Counted ahead of the outline test as well, which is why differing can exceed wrong.
            if (worst > tolerance)
                ++d.differing;
            // The outline zone: a rough pixel within one pixel.
            bool nearOutline = false;
            // Widens the rough area by one pixel. For a sharp vertical edge between columns 9 and
            // 10, those two columns are rough and columns 8 to 11 form the outline zone.
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1) && !nearOutline; ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                    if (rough[static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx)]) {
                        nearOutline = true;
                        break;
                    }
                }
            }
            if (nearOutline) {
                ++d.outline;
                continue;
            }
            ++d.compared;
            if (worst > tolerance) {
                // The increment happens for each wrong pixel, while only the first three are
                // described, which keeps the message short.
                if (d.wrong++ < 3) {
                    std::ostringstream where;
                    where << (d.firstWrong.empty() ? "" : "; ") << "pixel " << x << "," << y << " is " << std::hex
                          << (got & 0xFFFFFF) << " for " << (want & 0xFFFFFF);
                    d.firstWrong += where.str();
                }
            }
        }
    }
    for (size_t c = 0; c < 3; ++c) {
        // The floor of 1 avoids dividing by zero when the reference has none of a colour. Sums of
        // 1000 and 1004 give a ratio of 0.004, within the limit of 0.005.
        const double base = std::max(referenceSums[c], 1.0);
        d.worstSumRatio = std::max(d.worstSumRatio, std::fabs(actualSums[c] - referenceSums[c]) / base);
    }
    return d;
}

bool writeFramePng(const std::string& path, const std::vector<uint32_t>& frame, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || frame.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    host::PngImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    // The image has no alpha channel, so each pixel adds exactly three samples in red, green, blue
    // order.
    image.colorType = host::PngColorType::Rgb;
    image.bitDepth = 8;
    image.samples.reserve(frame.size() * 3);
    for (uint32_t p : frame) {
        for (int c = 0; c < 3; ++c)
            image.samples.push_back(static_cast<uint16_t>(channel(p, c)));
    }
    const std::vector<uint8_t> file = host::writePng(image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Flushing before the check pushes buffered bytes out, so a failed write shows up in the
    // result, as does a file that could not be opened.
    return static_cast<bool>(out.flush());
}

}  // namespace raster_test
