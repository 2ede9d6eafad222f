// Video frames: the whole-frame YUV to ARGB conversion beside libyuv's
// I420ToARGB on the same planes, and screen video 2 decoding (blocks
// inflated and drawn into a 32-bit bitmap) of a 5 s 320 x 240 test pattern.
#include <benchmark/benchmark.h>

#include <vector>

#include "media/streams/video/YUVImage.h"
#include "media/streams/video/ZLibVideoDecompressor.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "tests/media/streams/video/ScreenVideoEncoder.h"

#if ZINTH_BENCH_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

// The chroma planes have half the width and height of luma, so y holds 921600 bytes and u and v
// 230400 each. The members must stay declared in this order, because v and out take their sizes
// from u and y in the initializer list.
struct Planes {
    std::vector<uint8_t> y, u, v;
    std::vector<uint32_t> out;
    Planes() : y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size()), out(y.size())
    {
        // A fixed start value gives every Planes the same noise, so both converters read identical
        // input. The top byte of the state is used because the low bits of such a generator repeat
        // after short periods.
        uint32_t state = 12345;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return uint8_t(state >> 24);
        };
        // A picture-like frame: gradients with some noise.
        for (int32_t row = 0; row < kHeight; ++row)
            for (int32_t x = 0; x < kWidth; ++x)
                y[size_t(row) * kWidth + x] = uint8_t((x + row) / 8 + (next() & 15));
        // Chroma stays within 96..159, close to the neutral 128.
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t(96 + (next() & 63));
            v[i] = uint8_t(96 + (next() & 63));
        }
    }
};

void ConvertFrameToBitmap1280x720(benchmark::State& state)
{
    Planes planes;
    YUVToRGBTable* table = createYUVToRGBTable(0, false);
    uint8_t* pointers[4] = {planes.y.data(), planes.u.data(), planes.v.data(), nullptr};
    YUVImage image;
    image.table = table;
    image.width = kWidth;
    image.height = kHeight;
    image.planes = pointers;
    image.yStride = kWidth;
    image.uvStride = kWidth / 2;
    // The row stride is in bytes: 1280 pixels of 4 bytes make 5120.
    PixelBufferDesc dest {3, kWidth, kHeight, 0, kWidth * 4, reinterpret_cast<uint8_t*>(planes.out.data())};
    for (auto _ : state) {
        benchmark::DoNotOptimize(YUVImage::convertFrameToBitmap(&image, &dest));
        // DoNotOptimize keeps only the returned value alive; this makes the compiler treat the
        // pixels written to out as observed too.
        benchmark::ClobberMemory();
    }
    // One item is one pixel, 921600 per iteration.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    destroyYUVToRGBTable(table);
}
BENCHMARK(ConvertFrameToBitmap1280x720);

void LibyuvI420ToARGB1280x720(benchmark::State& state)
{
#if ZINTH_BENCH_HAVE_LIBYUV
    Planes planes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(libyuv::I420ToARGB(planes.y.data(), kWidth, planes.u.data(), kWidth / 2,
                                                    planes.v.data(), kWidth / 2,
                                                    reinterpret_cast<uint8_t*>(planes.out.data()), kWidth * 4, kWidth,
                                                    kHeight));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
#else
    state.SkipWithError("libyuv not found: the peer is skipped");
#endif
}
BENCHMARK(LibyuvI420ToARGB1280x720);

// 50 frames (5 s at 10 frames a second) of moving colour bars over a grid,
// the first a key frame, the others carrying only the blocks that changed.
std::vector<videotest::Bytes> testPatternClip()
{
    using namespace videotest;
    const Grid grid {320, 240, 32, 32};
    std::vector<Bytes> frames;
    Picture previous(320, 240);
    for (int32_t f = 0; f < 50; ++f) {
        Picture picture(320, 240);
        // Bars are 40 pixels wide and shift left by 4 each frame: x = 36 shows bar 0 in frame 0
        // and bar (36 + 4) / 40 = 1 in frame 1. The grey grid lines stay put.
        static const uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x)
                picture.at(x, y) = (x % 40 == 0 || y % 40 == 0) ? 0x808080 : kBars[((x + 4 * f) / 40) % 8];
        Version2Frame frame;
        frame.blockForm = [&](int32_t row, int32_t column) {
            // Frame 0 sends every block without comparing, since previous is not yet a frame of
            // the clip.
            if (f == 0 || blockPixels(picture, grid, row, column) != blockPixels(previous, grid, row, column))
                return Version2Block {Version2Block::kPlain};
            return Version2Block {Version2Block::kUnchanged};
        };
        frames.push_back(encodeVersion2(picture, &previous, grid, frame, f == 0));
        // This must follow the encoding, because both the lambda and encodeVersion2 read the
        // preceding picture through previous.
        previous = picture;
    }
    return frames;
}

void ScreenVideo2DecodeTestPattern(benchmark::State& state)
{
    // Encoding happens before the timed loop, so only decoding and drawing are measured.
    const std::vector<videotest::Bytes> clip = testPatternClip();
    auto* bitmap = new SBitmapCore();
    bitmap->allocatePixels(kArgb32, 320, 240, nullptr, false, true);
    for (auto _ : state) {
        // Each pass starts with a new decoder and the key frame, so no state carries over from the
        // end of the previous pass. Its construction and deletion are timed as well.
        auto* decoder = new ZLibVideoDecompressor(nullptr, nullptr);
        for (const videotest::Bytes& frame : clip) {
            benchmark::DoNotOptimize(decoder->decodeFrame(nullptr, frame.data(), int32_t(frame.size()), false));
            decoder->drawToBitmap(bitmap);
        }
        delete decoder;
    }
    // One item is one video frame, 50 per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(clip.size()));
    bitmap->releasePixels(true);
    delete bitmap;
}
BENCHMARK(ScreenVideo2DecodeTestPattern);

}  // namespace
