// Image decoding through the bitmap readers against the libraries' floors,
// on a 1024 x 768 image of smooth ramps with a little noise.
//
// JpegReader           - JpegReader::decode of a baseline JPEG (quality 75,
//                        4:2:0) into 32-bit pixels.
// JpegReaderDeblocked  - the same with the deblocking parameter 0x0100.
// LibjpegBare          - libjpeg's own decode loop of the same bytes into RGB
//                        rows (create, read the header, decompress, destroy).
// PngReader            - PNGReader::decode of an RGBA PNG (filter 1 rows).
// ZlibUncompress       - zlib's uncompress of the PNG's image data: the
//                        inflate floor without unfiltering or premultiplying.
//
// The readers decode into a bitmap that keeps its pixels between iterations,
// as the libraries decode into buffers made once. Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "player/classic/model/SParser.h"
#include "render/software/JpegReader.h"
#include "render/software/PNGReader.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

namespace {

// Makes its own test images in memory, so no image files are needed. One sample generator feeds a
// JPEG encoder and a small PNG writer, whose results are built once and kept for the cases that
// share them. Each reader is paired with a bare library call on the same compressed bytes, so the
// gap between the two is the reader's own cost. Encoding is done before the timed loops, and a
// decode that reports failure ends its case with an error instead of a time.
constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 768;

// The object at namespace scope starts the heap during static initialisation, before a case can
// allocate a bitmap.
struct Startup {
    Startup() { Krgc::GCHeap::initInstance(Krgc::GCHeapConfig()); }
} s_startup;

// R, G, B, A samples: ramps in every channel, noise of a few levels.
std::vector<uint8_t> imageSamples(int channels)
{
    // The fixed seed and the single draw per pixel, whatever the channel count, give the RGB and
    // RGBA images the same colours.
    std::mt19937 random(11);
    std::vector<uint8_t> samples(size_t {kWidth} * kHeight * channels);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = samples.data() + (size_t {y} * kWidth + x) * channels;
            const uint32_t noise = random() % 6;
            // The cast keeps the low eight bits: at x = 1023 the ramp gives 254, and a noise of 5
            // makes 259, stored as 3.
            p[0] = static_cast<uint8_t>(x * 255 / kWidth + noise);
            p[1] = static_cast<uint8_t>(y * 255 / kHeight + noise);
            p[2] = static_cast<uint8_t>((x + y) * 127 / (kWidth + kHeight) + 64);
            // Alpha runs from 128 to 255, so the PNG has many translucent pixels, and none that
            // are fully transparent.
            if (channels == 4)
                p[3] = static_cast<uint8_t>(128 + (x ^ y) % 128);
        }
    }
    return samples;
}

std::vector<uint8_t> makeJpeg()
{
    const std::vector<uint8_t> samples = imageSamples(3);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and may replace it as it grows, so out and size are to be read
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that must be set first; the quality then
    // adjusts the tables made here.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t {cinfo.next_scanline} * kWidth * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    // The bytes were copied into the vector above; the buffer from jpeg_mem_dest is the caller's
    // to free.
    std::free(out);
    return bytes;
}

// Appends the highest byte first, as PNG wants its integers: 1024 becomes 00 00 04 00.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    // Marks the place after the length field, since the checksum covers the type and the data but
    // not the length. An empty chunk such as IEND still gets the checksum of its four type bytes.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

struct Png {
    std::vector<uint8_t> file;
    std::vector<uint8_t> idat;
    size_t filteredSize = 0;
};

Png makePng()
{
    const std::vector<uint8_t> samples = imageSamples(4);
    std::vector<uint8_t> filtered;
    for (uint32_t y = 0; y < kHeight; ++y) {
        filtered.push_back(1);  // sub
        const uint8_t* row = samples.data() + size_t {y} * kWidth * 4;
        // Stores the difference from the same channel one pixel, or four bytes, to the left; the
        // first pixel is kept as it is. Differences wrap at 256: 10 after 14 is stored as 252, and
        // 252 + 14 gives 10 again.
        for (uint32_t i = 0; i < kWidth * 4; ++i)
            filtered.push_back(static_cast<uint8_t>(row[i] - (i >= 4 ? row[i - 4] : 0)));
    }
    Png png;
    // One filter byte and 4096 sample bytes per row make 3,146,496 bytes over 768 rows, the exact
    // size the inflate case needs for its output.
    png.filteredSize = filtered.size();
    uLongf bound = compressBound(static_cast<uLong>(filtered.size()));
    png.idat.resize(bound);
    // bound goes in as the room available and comes back as the length written, which the second
    // resize trims to.
    compress2(png.idat.data(), &bound, filtered.data(), static_cast<uLong>(filtered.size()), 6);
    png.idat.resize(bound);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png.file.assign(signature, signature + 8);
    std::vector<uint8_t> header;
    put32(header, kWidth);
    put32(header, kHeight);
    // Eight bits per sample, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    putChunk(png.file, "IHDR", header);
    putChunk(png.file, "IDAT", png.idat);
    putChunk(png.file, "IEND", {});
    return png;
}

const std::vector<uint8_t>& jpegBytes()
{
    static const std::vector<uint8_t> bytes = makeJpeg();
    return bytes;
}

const Png& pngFile()
{
    static const Png png = makePng();
    return png;
}

void decodeWithReader(benchmark::State& state, uint16_t deblocking)
{
    // A copy, because the shared bytes are const and the parser is given a writable pointer.
    std::vector<uint8_t> bytes = jpegBytes();
    SParser parser;
    parser.attachData(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    SBitmapCore bitmap;
    bitmap.allocatePixels(kArgb32, kWidth, kHeight, nullptr, false, false);
    JpegReader reader;
    for (auto _ : state) {
        // The parser is reused, so it must go back to the start of the JPEG; otherwise the next
        // pass would begin where the last one stopped.
        parser.m_pos = 0;
        bool fatal = false;
        // begin must succeed before decode runs; the short circuit keeps decode from being called
        // after a failed begin.
        if (!reader.begin(&parser, &fatal) || !reader.decode(&bitmap, &fatal, deblocking, false, 1)) {
            state.SkipWithError("the JPEG did not decode");
            break;
        }
        benchmark::DoNotOptimize(bitmap.pixels);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_JpegReader(benchmark::State& state)
{
    decodeWithReader(state, 0);
}
BENCHMARK(BM_JpegReader)->Unit(benchmark::kMillisecond);

void BM_JpegReaderDeblocked(benchmark::State& state)
{
    decodeWithReader(state, 0x0100);
}
BENCHMARK(BM_JpegReaderDeblocked)->Unit(benchmark::kMillisecond);

void BM_LibjpegBare(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = jpegBytes();
    std::vector<uint8_t> rows(size_t {kWidth} * kHeight * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        // Set after jpeg_read_header, which fills in the default output space, and before
        // jpeg_start_decompress, which acts on the choice.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = rows.data() + size_t {cinfo.output_scanline} * kWidth * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LibjpegBare)->Unit(benchmark::kMillisecond);

void BM_PngReader(benchmark::State& state)
{
    const Png& png = pngFile();
    SBitmapCore bitmap;
    bitmap.allocatePixels(kArgb32, kWidth, kHeight, nullptr, false, false);
    for (auto _ : state) {
        // A new reader for each pass, unlike the JPEG case, so its construction and destruction
        // are timed; the bitmap is reused.
        PNGReader reader(png.file.data(), static_cast<int32_t>(png.file.size()), &bitmap, nullptr);
        if (!reader.readHeader() || !reader.decode(false)) {
            state.SkipWithError("the PNG did not decode");
            break;
        }
        benchmark::DoNotOptimize(bitmap.pixels);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PngReader)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state)
{
    const Png& png = pngFile();
    std::vector<uint8_t> out(png.filteredSize);
    for (auto _ : state) {
        // Reset on each pass, because uncompress takes the room available in this variable and
        // overwrites it with the length produced.
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, png.idat.data(), static_cast<uLong>(png.idat.size())) != Z_OK) {
            state.SkipWithError("the image data did not inflate");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Counts pixels, not inflated bytes, so the rate can be read directly against the PNG
    // reader's.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
