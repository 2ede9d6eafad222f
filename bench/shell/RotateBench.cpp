// The launch image turned upright for the device: imageRotatedToOrientation
// of a 960 x 640 pixel image (480 x 320 points at scale 2, what the shell
// does to Default.png before it shows it) for the image orientations 1
// (down, a half turn), 2 (left) and 3 (right), against pixman compositing
// the same pixels under the same quarter-turn transform into an image of
// the turned size in the same run. Before timing, the peer's result is
// compared with ours pixel by pixel: a benchmark whose two sides turned the
// image differently says so and does not run.
//
// BM_ImageRotatedToOrientation/o - host::imageRotatedToOrientation
// BM_PixmanRotate/o              - pixman_image_composite32 OVER, transformed
#include "host/cg/Image.h"
#include "host/cg/ImageOrientation.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#ifdef ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr uint32_t kWidth = 960;
constexpr uint32_t kHeight = 640;
constexpr float kScale = 2;

std::shared_ptr<const host::Image> launchImage()
{
    std::vector<uint8_t> bytes(size_t{kWidth} * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t pixel = 0xFF000000u | ((x * 2654435761u >> 8) ^ (y * 40503u));
            uint8_t* at = bytes.data() + (size_t{y} * kWidth + x) * 4;
            at[0] = static_cast<uint8_t>(pixel);
            at[1] = static_cast<uint8_t>(pixel >> 8);
            at[2] = static_cast<uint8_t>(pixel >> 16);
            at[3] = 0xFF;
        }
    }
    return host::Image::create(kWidth, kHeight, host::PixelLayout::Xrgb32Little, kWidth * 4, std::move(bytes), kScale);
}

void BM_ImageRotatedToOrientation(benchmark::State& state)
{
    const int orientation = static_cast<int>(state.range(0));
    const std::shared_ptr<const host::Image> image = launchImage();
    for (auto _ : state) {
        std::shared_ptr<const host::Image> turned = host::imageRotatedToOrientation(image, orientation, kScale);
        benchmark::DoNotOptimize(turned.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_ImageRotatedToOrientation)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

#ifdef ZINTH_BENCH_HAVE_PIXMAN
// The destination-to-source transform of each orientation (pixman maps the
// destination's pixel centres into the source), and the turned size.
struct PixmanTurn {
    pixman_transform_t transform;
    uint32_t width;
    uint32_t height;
};

PixmanTurn pixmanTurn(int orientation)
{
    const pixman_fixed_t one = pixman_fixed_1;
    const pixman_fixed_t w = pixman_int_to_fixed(kWidth);
    const pixman_fixed_t h = pixman_int_to_fixed(kHeight);
    PixmanTurn turn{};
    switch (orientation) {
    case host::kImageOrientationDown:
        // A half turn: (x, y) comes from (w - x, h - y).
        pixman_transform_init_identity(&turn.transform);
        turn.transform.matrix[0][0] = -one;
        turn.transform.matrix[0][2] = w;
        turn.transform.matrix[1][1] = -one;
        turn.transform.matrix[1][2] = h;
        turn.width = kWidth;
        turn.height = kHeight;
        break;
    case host::kImageOrientationLeft:
        // (x, y) of the h x w result comes from (w - y, x).
        pixman_transform_init_identity(&turn.transform);
        turn.transform.matrix[0][0] = 0;
        turn.transform.matrix[0][1] = -one;
        turn.transform.matrix[0][2] = w;
        turn.transform.matrix[1][0] = one;
        turn.transform.matrix[1][1] = 0;
        turn.width = kHeight;
        turn.height = kWidth;
        break;
    default:
        // Right: (x, y) comes from (y, h - x).
        pixman_transform_init_identity(&turn.transform);
        turn.transform.matrix[0][0] = 0;
        turn.transform.matrix[0][1] = one;
        turn.transform.matrix[1][0] = -one;
        turn.transform.matrix[1][1] = 0;
        turn.transform.matrix[1][2] = h;
        turn.width = kHeight;
        turn.height = kWidth;
        break;
    }
    return turn;
}

// The image turned by pixman, as premultiplied a8r8g8b8 words.
std::vector<uint32_t> pixmanTurned(pixman_image_t* source, const PixmanTurn& turn)
{
    std::vector<uint32_t> target(size_t{turn.width} * turn.height);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(turn.width),
                                                   static_cast<int>(turn.height), target.data(),
                                                   static_cast<int>(turn.width * 4));
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, dst, 0, 0, 0, 0, 0, 0, static_cast<int>(turn.width),
                             static_cast<int>(turn.height));
    pixman_image_unref(dst);
    return target;
}

void BM_PixmanRotate(benchmark::State& state)
{
    const int orientation = static_cast<int>(state.range(0));
    const std::shared_ptr<const host::Image> image = launchImage();
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_x8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(image->bytes())),
        static_cast<int>(image->rowBytes()));
    const PixmanTurn turn = pixmanTurn(orientation);
    pixman_image_set_transform(source, &turn.transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // Both sides turn the image the same way, pixel for pixel.
    const std::shared_ptr<const host::Image> ours = host::imageRotatedToOrientation(image, orientation, kScale);
    const std::vector<uint32_t> theirs = pixmanTurned(source, turn);
    size_t differing = 0;
    if (!ours || ours->width() != turn.width || ours->height() != turn.height) {
        differing = theirs.size();
    } else {
        for (uint32_t y = 0; y < turn.height; ++y)
            for (uint32_t x = 0; x < turn.width; ++x)
                differing += ours->pixel(x, y) != theirs[size_t{y} * turn.width + x] ? 1 : 0;
    }
    if (differing != 0) {
        pixman_image_unref(source);
        state.SkipWithError("pixman turned the image differently");
        return;
    }
    for (auto _ : state) {
        // A new image each time, as the shell makes a new one.
        std::vector<uint32_t> target = pixmanTurned(source, turn);
        benchmark::DoNotOptimize(target.data());
    }
    pixman_image_unref(source);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_PixmanRotate)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
