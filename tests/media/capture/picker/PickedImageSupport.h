// Pictures for the picked-media tests: a smooth test picture, its JPEG
// decoded back through libjpeg, and the PSNR between two pictures; a
// temporary photo folder named through ZINTH_PHOTO_DIR for a test's span.
#pragma once

#include "host/cg/Image.h"
#include "host/cg/PngWriter.h"
#include "tests/support/media/JpegErrorTrap.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace picked_test {

// A picture with gradients and a few hard edges, premultiplied, opaque.
inline std::shared_ptr<const host::Image> testPicture(uint32_t width, uint32_t height)
{
    // Widening the first factor makes the whole product size_t, so large sides don't wrap in 32
    // bits.
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
            // The bytes lie blue, green, red, alpha, so blue runs from 0 to 255 across and green
            // does so downwards. A side of one pixel divides by 1 instead of 0 and gives 0.
            p[0] = static_cast<uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<uint8_t>((y * 255) / (height > 1 ? height - 1 : 1));
            // Red alternates between 60 and 200 in squares of 64 pixels, which gives the hard
            // edges. A picture no larger than 64 by 64 lies in one square and has no edge.
            p[2] = static_cast<uint8_t>(((x / 64 + y / 64) % 2) ? 200 : 60);
            // With full alpha the premultiplied colours equal the plain ones, so psnr can compare
            // them directly with a decoded JPEG.
            p[3] = 255;
        }
    }
    return host::Image::create(width, height, host::PixelLayout::Argb32LittlePremultiplied, size_t{width} * 4,
                               std::move(pixels));
}

// A smooth RGB picture as PNG bytes.
inline std::vector<uint8_t> smoothPng(uint32_t width, uint32_t height)
{
    host::PngImage png;
    png.width = width;
    png.height = height;
    png.colorType = host::PngColorType::Rgb;
    png.samples.resize(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint16_t* p = &png.samples[(size_t{y} * width + x) * 3];
            // Dividing by the full width keeps the top just below 255: at width 100 the last
            // column gets 252. The third sample stays between 64 and 190.
            p[0] = static_cast<uint16_t>((x * 255) / width);
            p[1] = static_cast<uint16_t>((y * 255) / height);
            p[2] = static_cast<uint16_t>(((x + y) * 127) / (width + height) + 64);
        }
    }
    return host::writePng(png);
}

struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    // B, G, R, x per pixel.
    std::vector<uint8_t> bgrx;
};

// The JPEG decoded through libjpeg, or none.
inline std::optional<Decoded> decodeJpeg(const std::vector<uint8_t>& bytes)
{
    Decoded out;
    jpeg_decompress_struct info;
    mediatest::JpegErrorTrap trap;
    // The error handler goes in before jpeg_create_decompress, since creation can already report
    // through it. A fatal libjpeg error then jumps back to the setjmp below instead of ending the
    // process.
    info.err = mediatest::installJpegErrorTrap(&trap);
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    // libjpeg reads straight from this vector, so the bytes must stay alive and unchanged until
    // decoding ends.
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    // This must stand between reading the header, which sets the default output format, and the
    // start, which fixes it.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.bgrx.resize(size_t{out.width} * out.height * 4);
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out anew from it
    // on each pass.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.bgrx.data() + size_t{info.output_scanline} * out.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// PSNR in dB over the colour channels; infinity for equal pictures, 0 for
// pictures of different sizes.
inline double psnr(const host::Image& picture, const Decoded& decoded)
{
    // Returning 0 makes any minimum that a test asks for fail, so a wrong size can't pass as a
    // good picture.
    if (picture.width() != decoded.width || picture.height() != decoded.height)
        return 0;
    double squared = 0;
    for (uint32_t y = 0; y < decoded.height; ++y) {
        for (uint32_t x = 0; x < decoded.width; ++x) {
            const uint32_t argb = picture.pixel(x, y);
            const uint8_t* d = &decoded.bgrx[(size_t{y} * decoded.width + x) * 4];
            const int channels[3][2] = {{int(argb & 0xFF), d[0]}, {int((argb >> 8) & 0xFF), d[1]},
                                        {int((argb >> 16) & 0xFF), d[2]}};
            for (const auto& c : channels)
                squared += double(c[0] - c[1]) * double(c[0] - c[1]);
        }
    }
    // The mean is taken over three channels per pixel. If every channel is off by 1 it is 1, which
    // gives about 48 dB; 35 dB stands for a mean square error of about 20.6.
    const double mse = squared / (double(decoded.width) * decoded.height * 3);
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The stream buffer iterators copy raw bytes without skipping white space. A file that can't be
// opened gives an empty vector.
inline std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary photo folder, named through ZINTH_PHOTO_DIR while it lives.
class TempPhotoFolder {
public:
    // mkdtemp writes the final name into its argument, so the pattern is a local array and not a
    // literal. The earlier value is copied before setenv, which may invalidate the pointer from
    // getenv.
    TempPhotoFolder()
    {
        char pattern[] = "/tmp/zinth-photos-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "";
        const char* before = std::getenv("ZINTH_PHOTO_DIR");
        if (before)
            m_before = before;
        setenv("ZINTH_PHOTO_DIR", m_path.c_str(), 1);
    }
    // The variable belongs to the whole process, so nested folders must go in reverse order of
    // making for the first value to come back.
    ~TempPhotoFolder()
    {
        if (m_before)
            setenv("ZINTH_PHOTO_DIR", m_before->c_str(), 1);
        else
            unsetenv("ZINTH_PHOTO_DIR");
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TempPhotoFolder(const TempPhotoFolder&) = delete;
    TempPhotoFolder& operator=(const TempPhotoFolder&) = delete;
    const std::string& path() const { return m_path; }
    // Directory order is unspecified, so the names are sorted to let tests compare whole lists. A
    // folder that can't be opened gives an empty list.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
    // None means the variable was unset, which is kept apart from set but empty so that the
    // destructor can restore either.
    std::optional<std::string> m_before;
};

}  // namespace picked_test
