/*
 * Turns a host image into a JPEG held in memory. encode checks the size, gathers one pointer per
 * row of 4-byte pixels, widening other layouts first, and passes them to encodeRows, which alone
 * talks to libjpeg. Objects with destructors stay in encode, outside the frame that a libjpeg
 * error jumps back to.
 */
#include "media/capture/picker/JpegEncoder.h"

#include "host/cg/Image.h"
#include "media/capture/picker/JpegErrorExit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace JpegEncoder {

namespace {

// Rows of 4-byte pixels, bytes B, G, R, x in memory (both 32-bit host
// layouts); rows holds the first pixel of each row. Plain C frames only
// between the setjmp and libjpeg.
bool encodeRows(const uint8_t* const* rows, uint32_t width, uint32_t height, int quality, unsigned char** output,
                unsigned long* outputBytes)
{
    jpeg_compress_struct info;
    JpegErrorExit trap;
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // an error through it.
    info.err = JpegErrorExit::install(&trap);
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, output, outputBytes);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on in_color_space and overwrite quality and sampling, so the colour
    // space is set before this call and the other two after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (quality >= 90) {
        // Full chroma resolution at the higher qualities.
        for (int i = 0; i < info.num_components; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    }
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, so the loop ends after the last row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows[info.next_scanline]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

int libjpegQuality(float quality)
{
    // Written as a negated test so that NaN, for which every comparison is false, also gives 1.
    if (!(quality > 0))
        return 1;
    if (quality >= 1)
        return 100;
    const int scaled = static_cast<int>(std::lround(quality * 100.0f));
    // A tiny positive quality can round to 0: 0.004 gives 0 and is raised to 1, while 0.75 gives
    // 75.
    return scaled < 1 ? 1 : scaled;
}

bool encode(const host::Image& image, float quality, std::vector<uint8_t>* out)
{
    out->clear();
    const uint32_t width = image.width();
    const uint32_t height = image.height();
    if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return false;
    // The 16-bit layout is widened to the 32-bit one first.
    std::vector<uint8_t> widened;
    // widened stays empty for a 4-byte layout, and that emptiness later selects the image's own
    // rows.
    if (host::bytesPerPixel(image.layout()) != 4) {
        widened.resize(size_t{width} * height * 4);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t argb = image.pixel(x, y);
                std::memcpy(&widened[(size_t{y} * width + x) * 4], &argb, 4);
            }
        }
    }
    std::vector<const uint8_t*> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = widened.empty() ? image.row(y) : widened.data() + size_t{y} * width * 4;
    // Starting from null and 0 makes libjpeg allocate the buffer with malloc, hence the free
    // below.
    unsigned char* output = nullptr;
    unsigned long outputBytes = 0;
    const bool encoded = encodeRows(rows.data(), width, height, libjpegQuality(quality), &output, &outputBytes);
    if (encoded && output)
        out->assign(output, output + outputBytes);
    std::free(output);
    return encoded && !out->empty();
}

}  // namespace JpegEncoder
