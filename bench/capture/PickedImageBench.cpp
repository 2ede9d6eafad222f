// Delivering a picked 12-megapixel picture: the media stream's buffer
// encodes it as JPEG at quality 0.9 and the reader takes the bytes in steps
// of 8192, against libjpeg-turbo compressing the same pixels with the same
// settings (quality 90, full chroma, the slow integer DCT) followed by one
// copy of the compressed bytes.
#include "host/cg/Image.h"
#include "media/capture/picker/CTMediaStream.h"
#include "media/capture/picker/JpegErrorExit.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

// The picture holds 4000 x 3000 = 12,000,000 pixels, or 48,000,000 bytes at four bytes each.
// Offsets into it are widened through size_t before they are multiplied.
constexpr uint32_t kWidth = 4000;
constexpr uint32_t kHeight = 3000;
constexpr uint32_t kStep = 8192;

std::shared_ptr<const host::Image> picture()
{
    // Painted on the first call and shared afterwards. Both benchmarks fetch the picture before
    // their timed loops, so painting it is not part of either figure.
    static const std::shared_ptr<const host::Image> made = [] {
        std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = &pixels[(size_t{y} * kWidth + x) * 4];
                p[0] = static_cast<uint8_t>(x * 255 / kWidth);
                p[1] = static_cast<uint8_t>(y * 255 / kHeight);
                // Blocks of 50 x 50 pixels put hard edges over the two smooth gradients. At x =
                // 100, y = 50 the value is (2 ^ 1) * 37 = 111; larger products wrap to eight bits.
                p[2] = static_cast<uint8_t>(((x / 50) ^ (y / 50)) * 37);
                p[3] = 255;
            }
        }
        return host::Image::create(kWidth, kHeight, host::PixelLayout::Argb32LittlePremultiplied, size_t{kWidth} * 4,
                                   std::move(pixels));
    }();
    return made;
}

void deliverPickedPicture(benchmark::State& state)
{
    const std::shared_ptr<const host::Image> source = picture();
    std::vector<uint8_t> reader;
    for (auto _ : state) {
        std::unique_ptr<CTMediaStream> stream(CTMediaStream::create());
        stream->setImage(source);
        if (!stream->loadDataBuffer())
            state.SkipWithError("no bytes");
        const uint32_t total = stream->availableSize();
        reader.resize(total);
        for (uint32_t at = 0; at < total; at += kStep) {
            // The last step is cut to what is left, so no read runs past the reader's end: a total
            // of 20,000 is taken as 8192, 8192 and 3616 bytes.
            const uint32_t step = total - at < kStep ? total - at : kStep;
            stream->readBuffer(reader.data() + at, at, step);
        }
        benchmark::DoNotOptimize(reader.data());
    }
    state.counters["bytes"] = static_cast<double>(reader.size());
}
BENCHMARK(deliverPickedPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

bool peerCompress(const host::Image& image, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct info;
    JpegErrorExit trap;
    // The error handler goes in before jpeg_create_compress, which can already report errors
    // through info.err. A jump back to setjmp returns nonzero and takes the cleanup path.
    info.err = JpegErrorExit::install(&trap);
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // The caller passes a null pointer and size 0, so libjpeg allocates the output itself and
    // grows it as needed; the caller releases it with free.
    jpeg_mem_dest(&info, out, size);
    info.image_width = image.width();
    info.image_height = image.height();
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on in_color_space, so they follow it. They also reset quality, sampling
    // and DCT method, so those are set afterwards.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // For a colour picture the defaults halve the chroma in both directions; factors of 1 for each
    // component keep it at full size.
    for (int i = 0; i < info.num_components; ++i)
        info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.row(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

void peerCompressAndCopy(benchmark::State& state)
{
    const std::shared_ptr<const host::Image> source = picture();
    std::vector<uint8_t> reader;
    for (auto _ : state) {
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        if (!peerCompress(*source, &bytes, &size))
            state.SkipWithError("libjpeg failed");
        reader.resize(size);
        std::memcpy(reader.data(), bytes, size);
        std::free(bytes);
        benchmark::DoNotOptimize(reader.data());
    }
    state.counters["bytes"] = static_cast<double>(reader.size());
}
BENCHMARK(peerCompressAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
