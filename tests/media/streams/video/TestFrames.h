// Frames for the video tests: a 4:2:0 image owning its planes (seeded
// noise), and the colour conversion written out as plain arithmetic, channel
// by channel, against which the packed table is checked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <memory>

#include "media/streams/video/YUVImage.h"
#include "render/software/VideoDecompressor.h"

namespace videotest {

// One pixel by the conversion's formula: luma and the chroma terms as the
// table's rounding makes them, summed per channel and clamped to 0..255.
class ReferenceColour {
public:
    ReferenceColour(int32_t colourType, bool fullRange)
    {
        // kg, R from Cr, B from Cb, Kr (2 - 2 Kr), Kb (2 - 2 Kb)
        static const double kRows[4][5] = {{0.587, 1.402, 1.772, 0.419198, 0.202008},
                                           {0.7152, 1.5748, 1.8556, 0.33480248, 0.13397432},
                                           {0.701, 1.576, 1.826, 0.334112, 0.158862},
                                           {0.59, 1.4, 1.78, 0.42, 0.1958}};
        const double* row = kRows[colourType >= 3 ? 3 : (colourType == 1 || colourType == 2 ? colourType : 0)];
        const double range = fullRange ? 1.0 : 255.0 / 224.0;
        const double offset = fullRange ? 0 : 16;
        const double scale = fullRange ? 256 : 256.0 * 255.0 / 219.0;
        const double rCr = row[1] * range;
        const double bCb = row[2] * range;
        const double gCr = row[3] / row[0] * range;
        const double gCb = row[4] / row[0] * range;
        for (int32_t i = 0; i < 256; ++i) {
            m_luma[i] = static_cast<int32_t>((std::clamp(i, 16, 235) - offset) * scale + 128) >> 8;
            const double c = std::clamp(i - 128, -112, 112);
            auto term = [c](double f) { return static_cast<int32_t>(c * f * 256 + 128) >> 8; };
            m_red[i] = term(rCr);
            m_greenV[i] = term(-gCr);
            m_greenU[i] = term(-gCb);
            m_blue[i] = term(bCb);
        }
    }

    uint32_t argb(uint8_t y, uint8_t u, uint8_t v) const
    {
        auto channel = [](int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
        const uint32_t r = channel(m_luma[y] + m_red[v]);
        const uint32_t g = channel(m_luma[y] + m_greenV[v] + m_greenU[u]);
        const uint32_t b = channel(m_luma[y] + m_blue[u]);
        return 0xFF000000u | r << 16 | g << 8 | b;
    }

private:
    int32_t m_luma[256];
    int32_t m_red[256];
    int32_t m_greenV[256];
    int32_t m_greenU[256];
    int32_t m_blue[256];
};

// A 4:2:0 frame whose planes it owns (planar, or interleaved V/U pairs with
// one chroma row per luma row), optionally with an alpha plane.
class TestFrame {
public:
    TestFrame(int32_t width, int32_t height, uint32_t seed, bool interleaved = false, bool alpha = false)
        : m_table(createYUVToRGBTable(0, false))
    {
        std::mt19937 random(seed);
        auto noise = [&random](std::vector<uint8_t>& plane) {
            for (uint8_t& byte : plane)
                byte = static_cast<uint8_t>(random());
        };
        image.table = m_table;
        image.width = width;
        image.height = height;
        image.yStride = width + 3;  // strides wider than the rows
        m_y.resize(static_cast<size_t>(image.yStride) * height);
        noise(m_y);
        const int32_t chromaWidth = (width + 1) / 2;
        if (interleaved) {
            image.uvStride = chromaWidth * 2 + 2;
            m_v.resize(static_cast<size_t>(image.uvStride) * height);
            noise(m_v);
            m_planes[YUVImage::kV] = m_v.data();
            m_planes[YUVImage::kU] = m_v.data() + 1;
        } else {
            image.uvStride = chromaWidth + 1;
            const size_t chromaBytes = static_cast<size_t>(image.uvStride) * ((height + 1) / 2);
            m_u.resize(chromaBytes);
            m_v.resize(chromaBytes);
            noise(m_u);
            noise(m_v);
            m_planes[YUVImage::kU] = m_u.data();
            m_planes[YUVImage::kV] = m_v.data();
        }
        if (alpha) {
            image.aStride = width + 1;
            m_a.resize(static_cast<size_t>(image.aStride) * height);
            noise(m_a);
            // Make sure the two special alphas appear.
            m_a[0] = 0;
            m_a[1] = 255;
            m_planes[YUVImage::kA] = m_a.data();
        }
        m_planes[YUVImage::kY] = m_y.data();
        image.planes = m_planes;
    }
    ~TestFrame() { destroyYUVToRGBTable(m_table); }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    uint8_t y(int32_t x, int32_t row) const { return m_planes[YUVImage::kY][row * image.yStride + x]; }
    uint8_t u(int32_t x, int32_t row) const { return m_planes[YUVImage::kU][chromaOffset(x, row)]; }
    uint8_t v(int32_t x, int32_t row) const { return m_planes[YUVImage::kV][chromaOffset(x, row)]; }
    uint8_t a(int32_t x, int32_t row) const { return m_a[row * image.aStride + x]; }
    void setYUV(int32_t x, int32_t row, uint8_t luma, uint8_t cb, uint8_t cr)
    {
        m_planes[YUVImage::kY][row * image.yStride + x] = luma;
        m_planes[YUVImage::kU][chromaOffset(x, row)] = cb;
        m_planes[YUVImage::kV][chromaOffset(x, row)] = cr;
    }
    // The expected 32-bit pixel at (x, row) by the reference formula.
    uint32_t expected(const ReferenceColour& reference, int32_t x, int32_t row, bool withAlpha) const
    {
        const uint32_t argb = reference.argb(y(x, row), u(x, row), v(x, row));
        if (!withAlpha || !image.planes[YUVImage::kA])
            return argb;
        const uint32_t alpha = a(x, row);
        if (alpha == 0)
            return 0;
        const uint32_t r = std::min((argb >> 16) & 0xFF, alpha);
        const uint32_t g = std::min((argb >> 8) & 0xFF, alpha);
        const uint32_t b = std::min(argb & 0xFF, alpha);
        return alpha << 24 | r << 16 | g << 8 | b;
    }

    YUVImage image;

private:
    int32_t chromaOffset(int32_t x, int32_t row) const
    {
        if (m_planes[YUVImage::kU] == m_planes[YUVImage::kV] + 1)
            return row * image.uvStride + 2 * (x / 2);
        return (row / 2) * image.uvStride + x / 2;
    }

    YUVToRGBTable* m_table;
    std::vector<uint8_t> m_y, m_u, m_v, m_a;
    uint8_t* m_planes[YUVImage::kPlaneCount] = {nullptr, nullptr, nullptr, nullptr};
};

// A frame source whose decoding makes the next of its frames current, as a
// decoder replaces its decoded image: the painters' cached rows are
// forgotten with it.
class RotatingFrames final : public VideoDecompressor {
public:
    static constexpr int32_t kCount = 3;
    RotatingFrames(int32_t width, int32_t height)
    {
        for (int32_t i = 0; i < kCount; ++i)
            frames[i] = std::make_unique<TestFrame>(width, height, uint32_t(71 + i));
    }
    const YUVImage* getDecodedImage() override { return &frames[current]->image; }
    bool decompressBuffer(SObject*, const uint8_t*, int32_t) override
    {
        current = (current + 1) % kCount;
        forgetCachedRows();
        ++presentedFrames;
        return true;
    }
    std::unique_ptr<TestFrame> frames[kCount];
    int32_t current = 0;
};

}  // namespace videotest
