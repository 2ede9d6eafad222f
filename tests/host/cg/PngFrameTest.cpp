// Frames as PNG files: every pixel read back by the tests' own reader, in
// each layout, alpha taken out of premultiplied colours, the same bytes for
// the same pixels, and files replaced whole.
#include "host/cg/Image.h"
#include "host/cg/PngWriter.h"
#include "tests/host/PngTestReader.h"
#include "tests/host/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <vector>

namespace host {
namespace {

// The generator starts from a fixed seed, so a test sees the same pixels on every run and a
// failure can be repeated. Each pixel takes one 32-bit draw, read as ARGB and then stored in the
// asked layout.
std::shared_ptr<const Image> randomImage(uint32_t w, uint32_t h, PixelLayout layout, uint32_t seed) {
    std::mt19937 random(seed);
    const uint32_t step = bytesPerPixel(layout);
    std::vector<uint8_t> bytes(size_t{w} * h * step);
    for (size_t at = 0; at < bytes.size(); at += step) {
        uint32_t argb = static_cast<uint32_t>(random());
        if (layout == PixelLayout::Argb32LittlePremultiplied) {
            // Premultiplied: no channel above alpha.
            const uint32_t alpha = argb >> 24;
            // Integer division rounds down, so a channel ends at or below alpha: 200 under alpha
            // 128 becomes 25600 / 255 = 100.
            uint32_t out = alpha << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                out |= (((argb >> shift) & 0xFF) * alpha / 255) << shift;
            }
            argb = out;
        }
        writePixel(layout, &bytes[at], argb);
    }
    return Image::create(w, h, layout, size_t{w} * step, std::move(bytes));
}

// The straight colour a premultiplied pixel stands for, as the writer rounds it.
uint32_t unpremultiplied(uint32_t argb) {
    const uint32_t alpha = argb >> 24;
    // Alpha 0 would divide by zero below, and at 255 the colour is already straight.
    if (alpha == 0 || alpha == 255) {
        return argb;
    }
    uint32_t out = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        // Adding half of alpha rounds to the nearest value: 64 under alpha 128 gives (16320 + 64)
        // / 128 = 128. The cap matters only for a channel above its alpha.
        out |= std::min<uint32_t>(255, (((argb >> shift) & 0xFF) * 255 + alpha / 2) / alpha) << shift;
    }
    return out;
}

TEST(HostPngFrame, EveryPixelReadsBackInEachLayout) {
    struct Case {
        PixelLayout layout;
        bool alpha;
    };
    const Case cases[] = {{PixelLayout::Xrgb32Little, false},
                          {PixelLayout::Argb32LittlePremultiplied, true},
                          {PixelLayout::Xrgb1555Little, false}};
    for (const Case& c : cases) {
        const auto image = randomImage(37, 23, c.layout, 5);
        ASSERT_NE(nullptr, image);
        const auto read = hosttest::readPngBytes(encodePng(*image, 1));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(c.alpha, read->alpha);
        ASSERT_EQ(37u, read->width);
        ASSERT_EQ(23u, read->height);
        int wrong = 0;
        for (uint32_t y = 0; y < 23; ++y) {
            for (uint32_t x = 0; x < 37; ++x) {
                // Mismatches are counted, so a broken layout gives one failure instead of up to
                // 851.
                wrong += read->at(x, y) != unpremultiplied(image->pixel(x, y));
            }
        }
        EXPECT_EQ(0, wrong) << static_cast<int>(c.layout);
    }
}

TEST(HostPngFrame, TheSamePixelsGiveTheSameBytesAndLevelsTradeSize) {
    const auto image = randomImage(64, 48, PixelLayout::Xrgb32Little, 9);
    const auto flat = Image::filled(960, 640, PixelLayout::Xrgb32Little, 0xFF336699);
    EXPECT_EQ(encodePng(*image, 1), encodePng(*image, 1));
    // A single colour repeats endlessly and so packs well, which random pixels would not; that
    // makes the strict comparison of sizes dependable.
    EXPECT_LT(encodePng(*flat, 9).size(), encodePng(*flat, 0).size());
    // A level out of range is level 1.
    EXPECT_EQ(encodePng(*image, 1), encodePng(*image, 42));
    const auto read = hosttest::readPngBytes(encodePng(*flat, 0));
    ASSERT_TRUE(read.has_value());
    // The last pixel of the last row shows that the picture was read to its end.
    EXPECT_EQ(0xFF336699u, read->at(959, 639));
}

TEST(HostPngFrame, FilesAreReplacedWholeAndFailuresAreReported) {
    hosttest::TempFolder folder;
    const auto image = randomImage(8, 8, PixelLayout::Xrgb32Little, 3);
    const std::string path = folder.file("frame.png");
    std::string error;
    ASSERT_TRUE(writePngFile(path, *image, 1, &error)) << error;
    EXPECT_EQ(encodePng(*image, 1), hosttest::readFileBytes(path));
    // The second image is smaller than the first, so bytes left over from the old file would break
    // the comparison below.
    const auto other = Image::filled(4, 4, PixelLayout::Xrgb32Little, 0xFFFF0000);
    ASSERT_TRUE(writePngFile(path, *other, 1, &error)) << error;
    EXPECT_EQ(encodePng(*other, 1), hosttest::readFileBytes(path));
    struct stat info;
    // stat must fail here: no file with the ".partial" suffix may stay beside the finished one.
    EXPECT_NE(0, stat((path + ".partial").c_str(), &info));

    // The folder "missing" was not created, so the write has to fail and its message has to name
    // the path.
    EXPECT_FALSE(writePngFile(folder.file("missing/frame.png"), *image, 1, &error));
    EXPECT_NE(std::string::npos, error.find("missing/frame.png"));
}

}  // namespace
}  // namespace host
