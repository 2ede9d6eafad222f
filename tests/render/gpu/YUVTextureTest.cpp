// The video frame texture: plane sizes and the padding column and row of
// odd frames, uploads of row ranges (none outside the frame, and none past a
// row's end for even sizes), binding on two units, releasing with and
// without the names, the texture's answers, the decoder helpers, a
// randomized upload of random sizes, strides and row ranges over exactly
// sized planes, and real use: colour bars and a gradient drawn by the video
// program against the same frame converted on the CPU.
#include "tests/render/gpu/RendererFixture.h"

#include "render/gpu/context/OpenGLES2YUVTexture.h"
#include "render/gpu/shapes/RawTrianglesShape.h"
#include "media/streams/video/YUVImage.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/software/BitmapFill.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"
#include "tests/render/gpu/SoftwarePass.h"
#include "tests/render/gpu/TextureQuad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace gpu_test {
namespace {

// A frame's planes as a decoder holds them: each exactly stride x rows (the
// last row exactly its width), so that a read past them is caught under the
// address sanitizer.
struct SourceFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t yStride = 0;
    int32_t uvStride = 0;
    int32_t aStride = 0;
    std::vector<uint8_t> y, u, v, a;

    const uint8_t* planes[4] = {};

    static std::vector<uint8_t> exactPlane(int32_t stride, int32_t rowWidth, int32_t rows) {
        return std::vector<uint8_t>(rows > 0 ? static_cast<size_t>(stride) * static_cast<size_t>(rows - 1) +
                                                   static_cast<size_t>(rowWidth)
                                             : 0);
    }
    SourceFrame(int32_t w, int32_t h, bool alpha, int32_t extraStride, uint32_t seed)
        : width(w), height(h), yStride(w + extraStride), uvStride(w / 2 + extraStride), aStride(w + 2 * extraStride) {
        y = exactPlane(yStride, w, h);
        u = exactPlane(uvStride, std::max(w / 2, 1), std::max(h / 2, 1));
        v = exactPlane(uvStride, std::max(w / 2, 1), std::max(h / 2, 1));
        if (alpha) {
            a = exactPlane(aStride, w, h);
        }
        std::mt19937 random(seed);
        for (auto* plane : {&y, &u, &v, &a}) {
            for (uint8_t& byte : *plane) {
                byte = static_cast<uint8_t>(random());
            }
        }
        planes[0] = y.data();
        planes[1] = u.data();
        planes[2] = v.data();
        planes[3] = alpha ? a.data() : nullptr;
    }
    uint8_t lumaAt(int32_t x, int32_t r) const { return y[static_cast<size_t>(r * yStride + x)]; }
    uint8_t alphaAt(int32_t x, int32_t r) const { return a[static_cast<size_t>(r * aStride + x)]; }
    uint8_t uAt(int32_t x, int32_t r) const { return u[static_cast<size_t>(r * uvStride + x)]; }
    uint8_t vAt(int32_t x, int32_t r) const { return v[static_cast<size_t>(r * uvStride + x)]; }
};

class YUVTextureTest : public RendererTest {
public:
    using RendererTest::offscreen;
    using RendererTest::renderer;
    std::unique_ptr<OpenGLES2YUVTexture> make(int32_t width, int32_t height, uint32_t flags = kCanvasVideoTexture) {
        auto texture = std::make_unique<OpenGLES2YUVTexture>(&display, width, height, flags);
        EXPECT_TRUE(texture->allocatePlanes()) << width << " x " << height;
        return texture;
    }

protected:
    static const uint8_t* texel(const OpenGLES2YUVTexture& t, int32_t plane, int32_t x, int32_t row) {
        const auto& p = t.plane(plane);
        const int32_t channels = p.rowBytes / p.width;
        return p.data + static_cast<ptrdiff_t>(row) * p.rowBytes + x * channels;
    }
    static bool untouched(const OpenGLES2YUVTexture& t) {
        for (int32_t p = 0; p < t.planeCount(); ++p) {
            const auto& plane = t.plane(p);
            const size_t bytes = static_cast<size_t>(plane.rowBytes) * plane.height;
            if (std::any_of(plane.data, plane.data + bytes, [](uint8_t b) { return b != 0; })) {
                return false;
            }
        }
        return true;
    }
    static bool slackClear(const OpenGLES2YUVTexture& t) {
        for (int32_t p = 0; p < t.planeCount(); ++p) {
            const auto& plane = t.plane(p);
            const uint8_t* end = plane.data + static_cast<size_t>(plane.rowBytes) * plane.height;
            if (std::any_of(end, end + t.planeSlack(p), [](uint8_t b) { return b != 0; })) {
                return false;
            }
        }
        return true;
    }
    // Every texel of both planes against the source: the frame's texels, the
    // padding column and row repeating the last ones.
    static void expectPlanesHold(const OpenGLES2YUVTexture& t, const SourceFrame& f) {
        const int32_t w = f.width;
        const int32_t h = f.height;
        for (int32_t r = 0; r < t.plane(0).height; ++r) {
            for (int32_t x = 0; x < t.plane(0).width; ++x) {
                const int32_t sx = std::min(x, w - 1);
                const int32_t sr = std::min(r, h - 1);
                const uint8_t* got = texel(t, 0, x, r);
                ASSERT_EQ(got[0], f.lumaAt(sx, sr)) << w << " x " << h << " luma " << x << "," << r;
                if (t.hasAlpha()) {
                    ASSERT_EQ(got[1], f.alphaAt(sx, sr)) << w << " x " << h << " alpha " << x << "," << r;
                }
            }
        }
        const int32_t cw = w / 2;
        const int32_t ch = h / 2;
        if (cw == 0 || ch == 0) {
            return;
        }
        for (int32_t r = 0; r < t.plane(1).height; ++r) {
            for (int32_t x = 0; x < t.plane(1).width; ++x) {
                const int32_t sx = std::min(x, cw - 1);
                const int32_t sr = std::min(r, ch - 1);
                const uint8_t* got = texel(t, 1, x, r);
                ASSERT_EQ(got[0], f.uAt(sx, sr)) << w << " x " << h << " U " << x << "," << r;
                ASSERT_EQ(got[1], f.vAt(sx, sr)) << w << " x " << h << " V " << x << "," << r;
            }
        }
    }
};

TEST_F(YUVTextureTest, PlanesAndAnswersFollowTheFrameSizeAndAlpha) {
    struct Case {
        int32_t width, height;
        uint32_t flags;
        int32_t lumaW, lumaH, lumaRowBytes, chromaW, chromaH, byteSize;
        uint32_t textureFlags;
        int32_t blendKind, format;
    };
    const Case cases[] = {
        {5, 3, kCanvasVideoTexture, 6, 4, 6, 3, 2, 22, 8, 8, 7},
        {6, 4, kCanvasVideoTexture, 6, 4, 6, 3, 2, 36, 8, 8, 7},
        {5, 3, kCanvasVideoTexture | kCanvasVideoAlpha, 6, 4, 12, 3, 2, 22, 16, 10, 8},
        {1, 1, kCanvasVideoTexture, 2, 2, 2, 1, 1, 1, 8, 8, 7},
        {1280, 720, kCanvasVideoTexture, 1280, 720, 1280, 640, 360, 1382400, 8, 8, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " flags " << c.flags);
        auto t = make(c.width, c.height, c.flags);
        ASSERT_EQ(t->planeCount(), 2);
        EXPECT_EQ(t->plane(0).width, c.lumaW);
        EXPECT_EQ(t->plane(0).height, c.lumaH);
        EXPECT_EQ(t->plane(0).rowBytes, c.lumaRowBytes);
        EXPECT_EQ(t->plane(1).width, c.chromaW);
        EXPECT_EQ(t->plane(1).height, c.chromaH);
        EXPECT_EQ(t->plane(1).rowBytes, 2 * c.chromaW);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t->plane(0).data) % 32, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t->plane(1).data) % 32, 0u);
        EXPECT_EQ(t->byteSize(), c.byteSize);
        EXPECT_EQ(t->textureFormatFlags(renderer.get()), c.textureFlags);
        EXPECT_EQ(t->blendKind(), c.blendKind);
        EXPECT_EQ(t->pixelFormat(), c.format);
        const IGPUTextureInterface* texture = t->textureInterface();
        EXPECT_EQ(texture->width(), c.lumaW);
        EXPECT_EQ(texture->height(), c.lumaH);
        EXPECT_EQ(t->Canvas::width(), c.width);
        float scale[2] = {};
        t->texelScale(scale);
        EXPECT_FLOAT_EQ(scale[0], 1.0f / c.lumaW);
        EXPECT_FLOAT_EQ(scale[1], 1.0f / c.lumaH);
        EXPECT_TRUE(t->hasStorage());
        EXPECT_EQ(t->videoBuffer(), static_cast<IVideoBuffer*>(t.get()));
        EXPECT_TRUE(t->isUsable());
        EXPECT_TRUE(t->frameConsumed());
    }
    // A frame without pixels makes no planes.
    OpenGLES2YUVTexture empty(&display, 0, 4, kCanvasVideoTexture);
    EXPECT_FALSE(empty.allocatePlanes());
    EXPECT_FALSE(empty.hasStorage());
}

TEST_F(YUVTextureTest, AnOddFrameRepeatsItsLastColumnAndRow) {
    auto t = make(5, 3);
    const SourceFrame f(5, 3, false, 3, 5);
    ASSERT_TRUE(t->uploadRows(f.planes, 0, 3, f.yStride, f.uvStride, f.aStride));
    expectPlanesHold(*t, f);
    EXPECT_EQ(texel(*t, 0, 5, 1)[0], f.lumaAt(4, 1)) << "column 5 copies column 4";
    EXPECT_EQ(texel(*t, 0, 2, 3)[0], f.lumaAt(2, 2)) << "row 3 copies row 2";
    EXPECT_TRUE(t->dirty());
    EXPECT_FALSE(t->frameConsumed());
    EXPECT_TRUE(slackClear(*t));

    auto alpha = make(5, 3, kCanvasVideoTexture | kCanvasVideoAlpha);
    const SourceFrame fa(5, 3, true, 1, 6);
    ASSERT_TRUE(alpha->uploadRows(fa.planes, 0, 3, fa.yStride, fa.uvStride, fa.aStride));
    expectPlanesHold(*alpha, fa);
    EXPECT_TRUE(slackClear(*alpha));

    // One-texel frames: the luminance padding repeats the one texel; the
    // chroma plane, which no whole chroma sample reaches, is left as it is
    // rather than read before its row.
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 3}, {3, 1}}) {
        auto tiny = make(w, h);
        const SourceFrame ft(w, h, false, 0, 7);
        ASSERT_TRUE(tiny->uploadRows(ft.planes, 0, h, ft.yStride, ft.uvStride, ft.aStride));
        EXPECT_EQ(texel(*tiny, 0, 1, 0)[0], ft.lumaAt(std::min(1, w - 1), 0)) << w << " x " << h;
        EXPECT_EQ(texel(*tiny, 0, 0, h)[0], ft.lumaAt(0, h - 1)) << w << " x " << h;
        EXPECT_TRUE(slackClear(*tiny)) << w << " x " << h;
    }
}

// An even frame has no padding column: writing one would overwrite the
// first texel of the next row, and on the last row run past the plane.
TEST_F(YUVTextureTest, AnEvenFrameWritesNoTexelPastItsRows) {
    for (const uint32_t flags : {uint32_t{kCanvasVideoTexture}, uint32_t{kCanvasVideoTexture | kCanvasVideoAlpha}}) {
        SCOPED_TRACE(flags);
        auto t = make(6, 4, flags);
        const SourceFrame f(6, 4, (flags & kCanvasVideoAlpha) != 0, 0, 64);
        ASSERT_TRUE(t->uploadRows(f.planes, 2, 2, f.yStride, f.uvStride, f.aStride));
        ASSERT_TRUE(t->uploadRows(f.planes, 0, 2, f.yStride, f.uvStride, f.aStride));
        EXPECT_EQ(texel(*t, 0, 0, 2)[0], f.lumaAt(0, 2)) << "column 0 of row 2 kept";
        EXPECT_EQ(texel(*t, 1, 0, 1)[0], f.uAt(0, 1)) << "chroma column 0 of row 1 kept";
        expectPlanesHold(*t, f);
        EXPECT_TRUE(slackClear(*t)) << "nothing written after the planes";
    }
}

TEST_F(YUVTextureTest, RowsOutsideTheFrameWriteNothing) {
    struct Case {
        int32_t r0, n;
    };
    // Before the frame (also reaching into it), beyond it, and empty.
    const Case cases[] = {{-2, 4}, {-1, 1}, {-100, 200}, {4, 2}, {100, 1}, {0, 0}, {1, -3}};
    for (const Case& c : cases) {
        auto t = make(6, 4);
        const SourceFrame f(6, 4, false, 0, 9);
        EXPECT_TRUE(t->uploadRows(f.planes, c.r0, c.n, f.yStride, f.uvStride, f.aStride)) << c.r0 << " " << c.n;
        EXPECT_TRUE(untouched(*t)) << c.r0 << " " << c.n;
        EXPECT_TRUE(slackClear(*t));
        EXPECT_FALSE(t->dirty()) << c.r0 << " " << c.n;
    }
}

TEST_F(YUVTextureTest, BindingUploadsBothPlanesOnTwoUnitsOnce) {
    auto t = make(5, 3);
    const SourceFrame f(5, 3, false, 0, 3);
    ASSERT_TRUE(t->uploadRows(f.planes, 0, 3, f.yStride, f.uvStride, f.aStride));
    gl().clearTrace();
    ASSERT_TRUE(t->bindTexture(renderer.get(), 2, 0));
    // The chroma plane first, on unit 3; then luminance on unit 2.
    ASSERT_NE(call("glActiveTexture", 0), nullptr);
    EXPECT_EQ(call("glActiveTexture", 0)->arguments[0], GL_TEXTURE3);
    EXPECT_EQ(call("glBindTexture", 0)->arguments[1], t->plane(1).texture);
    EXPECT_EQ(call("glActiveTexture", 1)->arguments[0], GL_TEXTURE2);
    EXPECT_EQ(call("glBindTexture", 1)->arguments[1], t->plane(0).texture);
    EXPECT_EQ(gl().countCalls("glTexSubImage2D"), 2u);
    EXPECT_EQ(call("glTexSubImage2D", 0)->arguments[4], 3);
    EXPECT_EQ(call("glTexSubImage2D", 1)->arguments[4], 6);
    EXPECT_FALSE(t->dirty());
    gl().clearTrace();
    ASSERT_TRUE(t->bindTexture(renderer.get(), 0, 0));
    EXPECT_EQ(gl().countCalls("glTexSubImage2D"), 0u) << "an unchanged frame is not uploaded again";
}

TEST_F(YUVTextureTest, ReleasingDeletesTheNamesUnlessKeptAndUploadsMakeThemAgain) {
    for (const bool keepName : {true, false}) {
        auto t = make(8, 8);
        const uint32_t names[2] = {t->plane(0).texture, t->plane(1).texture};
        gl().clearTrace();
        t->discardTexture(renderer.get(), keepName);
        EXPECT_EQ(gl().countCalls("glDeleteTextures"), keepName ? 0u : 2u);
        EXPECT_EQ(t->plane(0).texture, 0u);
        EXPECT_FALSE(t->texturesCreated());
        EXPECT_FALSE(t->hasStorage());
        if (keepName) {
            gl().glDeleteTextures(2, names);
        }
        // The next upload makes the textures again and the next bind fills them.
        const SourceFrame f(8, 8, false, 0, 1);
        ASSERT_TRUE(t->uploadRows(f.planes, 0, 8, f.yStride, f.uvStride, f.aStride));
        EXPECT_TRUE(t->texturesCreated());
        EXPECT_TRUE(t->hasStorage());
        gl().clearTrace();
        EXPECT_TRUE(t->bindTexture(renderer.get(), 0, 0));
        EXPECT_EQ(gl().countCalls("glTexSubImage2D"), 2u);
    }
    // Destruction deletes what it made.
    gl().clearTrace();
    { auto t = make(4, 4); }
    EXPECT_EQ(gl().countCalls("glGenTextures"), gl().countCalls("glDeleteTextures"));
}

TEST_F(YUVTextureTest, TheBufferAndCropperAnswers) {
    auto t = make(4, 4);
    int source = 0;
    EXPECT_TRUE(t->attachSource(&source));
    EXPECT_EQ(t->source(), &source);
    EXPECT_FALSE(t->storeSource(&source));
    t->detachSource();
    EXPECT_EQ(t->source(), nullptr);
    EXPECT_FALSE(t->frameConsumed());
    EXPECT_TRUE(t->isValid());
    EXPECT_FALSE(t->acceptsAlpha());
    EXPECT_EQ(t->crop(), (SRECT{0, 0, 0, 0}));
    t->setCrop(30, 20, 10, 40);
    EXPECT_EQ(t->crop(), (SRECT{10, 30, 20, 40}));
    EXPECT_EQ(t->videoCropper(), static_cast<IVideoCropper*>(t.get()));
}

TEST_F(YUVTextureTest, TheDecoderHelpersAnswerItsFrameTexture) {
    VideoDecompressor decoder;
    EXPECT_EQ(videoFrameWidth(&decoder), 0);
    EXPECT_EQ(videoFrameHeight(&decoder), 0);
    EXPECT_EQ(videoFrameTexture(&decoder), nullptr);
    EXPECT_EQ(videoFrameTexture(nullptr), nullptr);
    auto t = make(7, 5);
    decoder.frameCanvas = t.get();
    EXPECT_EQ(videoFrameWidth(&decoder), 7);
    EXPECT_EQ(videoFrameHeight(&decoder), 5);
    EXPECT_EQ(videoFrameTexture(&decoder), t.get());
    t->discardTexture(renderer.get(), false);
    EXPECT_EQ(videoFrameTexture(&decoder), nullptr) << "the first plane has no texture";
    EXPECT_EQ(videoFrameWidth(&decoder), 7);
    decoder.frameCanvas = nullptr;
}

// Random sizes, strides and row ranges: every upload answers true, writes
// only inside the planes (exactly sized sources under the address
// sanitizer), and once every row was written in chunks of even starts the
// planes hold the frame.
TEST_F(YUVTextureTest, RandomUploadsStayInsideThePlanes) {
    std::mt19937 random(146);
    for (int32_t round = 0; round < 60; ++round) {
        const int32_t w = 1 + static_cast<int32_t>(random() % 41);
        const int32_t h = 1 + static_cast<int32_t>(random() % 29);
        const bool alpha = (random() & 1) != 0;
        const int32_t extra = static_cast<int32_t>(random() % 5);
        SCOPED_TRACE(testing::Message() << w << " x " << h << " alpha " << alpha << " stride +" << extra);
        auto t = make(w, h, alpha ? kCanvasVideoTexture | kCanvasVideoAlpha : kCanvasVideoTexture);
        const SourceFrame f(w, h, alpha, extra, static_cast<uint32_t>(round));
        for (int32_t k = 0; k < 20; ++k) {
            const int32_t r0 = static_cast<int32_t>(random() % static_cast<uint32_t>(3 * h + 2)) - h;
            const int32_t n = static_cast<int32_t>(random() % static_cast<uint32_t>(2 * h + 2)) - 1;
            ASSERT_TRUE(t->uploadRows(f.planes, r0, n, f.yStride, f.uvStride, f.aStride)) << r0 << " " << n;
        }
        ASSERT_TRUE(slackClear(*t));
        // Even-started chunks in a shuffled order cover every row.
        std::vector<int32_t> starts;
        for (int32_t r = 0; r < h; r += 2) {
            starts.push_back(r);
        }
        std::shuffle(starts.begin(), starts.end(), random);
        for (const int32_t r : starts) {
            ASSERT_TRUE(t->uploadRows(f.planes, r, 2, f.yStride, f.uvStride, f.aStride));
        }
        if (w > 1 && h > 1) {
            expectPlanesHold(*t, f);
        }
        ASSERT_TRUE(slackClear(*t));
        ASSERT_TRUE(t->bindTexture(renderer.get(), 0, 0));
    }
}

// Real use: colour bars over a gradient, written from RGB through the
// inverse of the video matrix (video range): eight bars of 8 pixels (white,
// yellow, cyan, green, magenta, red, blue, black at 75 %) over 16 rows, a
// gradient below whose colours change by `slope` times a full-strength
// ramp over the frame.
struct ColourBars {
    static constexpr int32_t kW = 64;
    static constexpr int32_t kH = 32;
    std::vector<uint8_t> yPlane = std::vector<uint8_t>(kW * kH);
    std::vector<uint8_t> uPlane = std::vector<uint8_t>(kW / 2 * kH / 2);
    std::vector<uint8_t> vPlane = std::vector<uint8_t>(kW / 2 * kH / 2);

    double slope = 1.0;

    std::array<double, 3> rgbAt(int32_t x, int32_t y) const {
        if (y < 16) {
            static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                            {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
            const int* bar = kBars[x / 8];
            return {bar[0] * 0.75 / 255, bar[1] * 0.75 / 255, bar[2] * 0.75 / 255};
        }
        return {0.2 + x / 63.0 * 0.4 * slope, 0.2 + (y - 16) / 15.0 * 0.3 * slope, 0.8 - x / 63.0 * 0.4 * slope};
    }
    explicit ColourBars(double gradientSlope = 1.0) : slope(gradientSlope) {
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                const auto [r, g, b] = rgbAt(x, y);
                yPlane[y * kW + x] = static_cast<uint8_t>(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b));
            }
        }
        for (int32_t y = 0; y < kH; y += 2) {
            for (int32_t x = 0; x < kW; x += 2) {
                double u = 0;
                double v = 0;
                for (int32_t k = 0; k < 4; ++k) {
                    const auto [r, g, b] = rgbAt(x + (k & 1), y + (k >> 1));
                    u += 128 - 37.797 * r - 74.203 * g + 112.0 * b;
                    v += 128 + 112.0 * r - 93.786 * g - 18.214 * b;
                }
                uPlane[(y / 2) * (kW / 2) + x / 2] = static_cast<uint8_t>(std::lround(u / 4));
                vPlane[(y / 2) * (kW / 2) + x / 2] = static_cast<uint8_t>(std::lround(v / 4));
            }
        }
    }
    // The frame through the video program, drawn 1:1 (frame rows, RGBA).
    std::vector<uint8_t> drawOnGpu(YUVTextureTest& test) const {
        auto t = test.make(kW, kH);
        const uint8_t* planes[4] = {yPlane.data(), uPlane.data(), vPlane.data(), nullptr};
        EXPECT_TRUE(t->uploadRows(planes, 16, 16, kW, kW / 2, 0));
        EXPECT_TRUE(t->uploadRows(planes, 0, 16, kW, kW / 2, 0));
        return drawTextureQuad(*test.renderer, test.offscreen(kW, kH), t.get(), 0xFF000000u, true);
    }
    // Compares where the reference (0xRRGGBB per pixel) is smooth around
    // the pixel (no channel of the 3 x 3 neighbourhood more than 8 away);
    // answers how many pixels were compared.
    static int32_t compareSmooth(const std::vector<uint8_t>& gpu, const std::vector<std::array<int, 3>>& reference,
                                 int32_t tolerance) {
        int32_t compared = 0;
        for (int32_t y = 1; y < kH - 1; ++y) {
            for (int32_t x = 1; x < kW - 1; ++x) {
                int spread = 0;
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        for (int c = 0; c < 3; ++c) {
                            spread = std::max(spread, std::abs(reference[(y + dy) * kW + x + dx][c] -
                                                               reference[y * kW + x][c]));
                        }
                    }
                }
                if (spread > 8) {
                    continue;
                }
                ++compared;
                const uint8_t* p = &gpu[static_cast<size_t>(y * kW + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(p[c], reference[y * kW + x][c], tolerance) << x << "," << y << " channel " << c;
                }
                EXPECT_EQ(p[3], 255);
            }
        }
        return compared;
    }
};

// Against the frame converted on the CPU in double precision (the chroma
// plane sampled bilinearly as its texture is).
TEST_F(YUVTextureTest, ColourBarsAndAGradientDrawAsConvertedOnTheCpu) {
    constexpr int32_t kW = ColourBars::kW;
    constexpr int32_t kH = ColourBars::kH;
    const ColourBars frame;
    const auto channel = [](double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    std::vector<std::array<int, 3>> cpu(kW * kH);
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            const double l = frame.yPlane[y * kW + x] / 255.0 - 0.0625;
            // The chroma plane is sampled bilinearly (its texture filters
            // linearly) at the pixel's centre.
            const auto sample = [&](const std::vector<uint8_t>& plane) {
                const double cx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, kW / 2 - 1.0);
                const double cy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, kH / 2 - 1.0);
                const int32_t x0 = static_cast<int32_t>(cx);
                const int32_t y0 = static_cast<int32_t>(cy);
                const int32_t x1 = std::min(x0 + 1, kW / 2 - 1);
                const int32_t y1 = std::min(y0 + 1, kH / 2 - 1);
                const double fx = cx - x0;
                const double fy = cy - y0;
                const auto at = [&](int32_t px, int32_t py) { return plane[py * (kW / 2) + px] / 255.0; };
                return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
            };
            const double u = sample(frame.uPlane) - 0.5;
            const double v = sample(frame.vPlane) - 0.5;
            cpu[y * kW + x] = {channel(1.164383 * l + 1.596027 * v), channel(1.164383 * l - 0.391762 * u - 0.812969 * v),
                               channel(1.164383 * l + 2.017230 * u)};
        }
    }
    const std::vector<uint8_t> gpu = frame.drawOnGpu(*this);
    EXPECT_GT(ColourBars::compareSmooth(gpu, cpu, 2), kW * kH / 2);
}

// Against the software renderer: the frame converted by the player's own
// table-driven converter into a 32-bit bitmap and drawn 1:1 as a bitmap
// fill by the software rasteriser into a memory canvas. The converter takes
// the chroma sample of a pixel's 2 x 2 block as it is, the video program
// filters the chroma plane linearly: on a gradient whose chroma moves by
// more than about one step per sample the two differ by the sample's
// change (up to 5 on the full-strength ramp), so the gradient here moves
// by a quarter of it, and the comparison measures the conversion itself.
TEST_F(YUVTextureTest, ColourBarsAndAGradientDrawAsTheSoftwareRendererDrawsTheConvertedFrame) {
    constexpr int32_t kW = ColourBars::kW;
    constexpr int32_t kH = ColourBars::kH;
    ColourBars frame(0.25);
    YUVToRGBTable* table = createYUVToRGBTable(0, false);
    ASSERT_NE(table, nullptr);
    uint8_t* planes[4] = {frame.yPlane.data(), frame.uPlane.data(), frame.vPlane.data(), nullptr};
    YUVImage image;
    image.table = table;
    image.width = kW;
    image.height = kH;
    image.planes = planes;
    image.yStride = kW;
    image.uvStride = kW / 2;
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocatePixels(kArgb32, kW, kH, nullptr, false, false));
    PixelBufferDesc dest;
    dest.format = PixelBufferDesc::kFormatARGB32;
    dest.width = kW;
    dest.height = kH;
    dest.stride = bitmap.rowBytes;
    dest.pixels = bitmap.pixels;
    ASSERT_EQ(YUVImage::convertFrameToBitmap(&image, &dest), YUVImage::kConverted);
    destroyYUVToRGBTable(table);

    std::unique_ptr<RColor> fill;
    const std::unique_ptr<raster_test::MemoryCanvas> canvas = paintInSoftware(
        kW, kH, 0xFF000000u,
        [&](RRaster* r) {
            fill = std::make_unique<RColor>(r, false);
            MATRIX identity;
            matrixSetScale(0x10000, 0x10000, &identity);
            fill->setBitmapFill(nullptr, &bitmap, &identity, true, false);
            EXPECT_EQ(fill->kind, kColorBitmapFill);
            fill->bitmapFillRecord()->inverse = identity;
            return fill.get();
        },
        [&] { fill.reset(); });
    std::vector<std::array<int, 3>> software(kW * kH);
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            const uint32_t p = canvas->pixel32(x, y);
            ASSERT_EQ(p >> 24, 0xFFu);
            software[y * kW + x] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                                    static_cast<int>(p & 0xFF)};
        }
    }
    const std::vector<uint8_t> gpu = frame.drawOnGpu(*this);
    EXPECT_GT(ColourBars::compareSmooth(gpu, software, 2), kW * kH / 2);
}

}  // namespace
}  // namespace gpu_test
