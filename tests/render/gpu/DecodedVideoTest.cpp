// Decoded video on the GPU: a Sorenson frame made by the player's own
// camera encoder, decoded for a video node whose display list draws through
// a GPU context, lands in the video frame texture the context makes for the
// flag 0x1000 (the planes hold the decoder's picture), and the video
// program draws it as the frame converted on the CPU and near what the
// software decoder's bitmap of the same frame shows. Later frames of the
// same size reuse the texture.
#include "host/gl/GLFunctions.h"
#include "media/streams/video/SorensonVideoCompressor.h"
#include "media/streams/video/SorensonVideoDecompressor.h"
#include "media/streams/video/YUVImage.h"
#include "player/display/context/DisplayContext.h"
#include "player/foundation/platform/WKMessage.h"
#include "render/gpu/context/OpenGLES2YUVTexture.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "tests/media/streams/video/VideoTest.h"
#include "tests/render/gpu/TextureQuad.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TestTextureCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace gpu_test {
namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// A GPU display context as the GL one answers a decoder: the frame texture
// for the video flag (its planes made in the test's GL context), nothing
// else.
class VideoTextureContext final : public DisplayContext {
public:
    explicit VideoTextureContext(GpuDisplayContext* gpu) : DisplayContext(nullptr), m_gpu(gpu) {}
    Canvas* renderTarget() override { return nullptr; }
    int32_t contextKind() const override { return 2; }
    bool resize(const Size&, const Size&) override { return true; }
    void invalidateRect(int32_t, int32_t, int32_t, int32_t) override {}
    void present(int32_t) override {}
    Canvas* createCanvas(int32_t width, int32_t height, int32_t, uint32_t flags) override {
        ++requests;
        if (!(flags & kCanvasVideoTexture)) {
            return nullptr;
        }
        auto texture = std::make_unique<OpenGLES2YUVTexture>(m_gpu, width, height, flags);
        return texture->allocatePlanes() ? texture.release() : nullptr;
    }
    int32_t requests = 0;

private:
    GpuDisplayContext* m_gpu;
};

// A smooth picture (B, G, R, x; bottom row first) whose chroma moves by
// less than a level per pixel, so that the program's filtered chroma and
// the software converter's per-block chroma agree.
std::vector<uint8_t> smoothPicture(int32_t shift) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int32_t row = 0; row < kHeight; ++row) {
        uint8_t* p = pixels.data() + static_cast<size_t>(kHeight - 1 - row) * kWidth * 4;
        for (int32_t x = 0; x < kWidth; ++x, p += 4) {
            p[0] = static_cast<uint8_t>(170 - x / 2 + shift);
            p[1] = static_cast<uint8_t>(60 + row + shift);
            p[2] = static_cast<uint8_t>(70 + x + shift);
            p[3] = 0;
        }
    }
    return pixels;
}

class DecodedVideoTest : public videotest::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        if (!display.ready()) {
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
        renderer = std::make_unique<Opengles2RenderInterface>(&display);
        ASSERT_TRUE(renderer->initialize());
        renderer->setUnitsPerPixel(20);
        // Every frame counts as large: decoders offer it direct.
        services.width = 8;
        services.height = 8;
        encoder = new SorensonVideoCompressor(nullptr, nullptr);
    }
    void TearDown() override {
        for (VideoDecompressor* d : held) {
            d->release();
        }
        held.clear();
        if (encoder) {
            encoder->release();
        }
        targets.clear();
        renderer.reset();
        VideoTest::TearDown();
    }

    SorensonVideoDecompressor* decoder(SObject* node) {
        auto* made = new SorensonVideoDecompressor(node, &services, nullptr);
        made->addRef();
        held.push_back(made);
        node->setVideoDecompressor(made);
        return made;
    }
    // One frame of the camera encoder (the first is a key frame).
    std::unique_ptr<WKMessage> encode(int32_t shift) {
        const std::vector<uint8_t> pixels = smoothPicture(shift);
        VideoCaptureFrame frame;
        frame.settings = {15, 0, 90};
        frame.width = kWidth;
        frame.height = kHeight;
        frame.frameRate = 15;
        frame.pixels = pixels.data();
        frame.pixelFormat = VideoCaptureFrame::kPixelFormat32;
        return std::unique_ptr<WKMessage>(encoder->compressFrame(frame, nullptr));
    }
    // The node's 32-bit bitmap as the painters read it.
    std::vector<uint32_t> bitmapPixels(SObject* node) {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                pixels.push_back(pixelAt(node, x, y));
            }
        }
        return pixels;
    }
    // The texture drawn 1:1 through the video program (RGBA bytes).
    std::vector<uint8_t> drawnOnGpu(OpenGLES2YUVTexture* texture) {
        targets.push_back(std::make_unique<TestTextureCanvas>(display.functions(), kWidth, kHeight,
                                                              kCanvasOffscreenTarget));
        return drawTextureQuad(*renderer, targets.back().get(), texture, 0xFF000000u, true);
    }
    // The texture's planes against the decoder's picture.
    static void expectPlanesHoldThePicture(const OpenGLES2YUVTexture& texture, const YUVImage& image) {
        const OpenGLES2YUVTexture::Plane& luma = texture.plane(0);
        const OpenGLES2YUVTexture::Plane& chroma = texture.plane(1);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(luma.data[y * luma.rowBytes + x], image.planes[YUVImage::kY][y * image.yStride + x])
                    << "luma " << x << "," << y;
            }
        }
        for (int32_t y = 0; y < kHeight / 2; ++y) {
            for (int32_t x = 0; x < kWidth / 2; ++x) {
                const uint8_t* texel = chroma.data + y * chroma.rowBytes + x * 2;
                ASSERT_EQ(texel[0], image.planes[YUVImage::kU][y * image.uvStride + x]) << "U " << x << "," << y;
                ASSERT_EQ(texel[1], image.planes[YUVImage::kV][y * image.uvStride + x]) << "V " << x << "," << y;
            }
        }
    }
    // The decoder's picture converted in double precision with BT.601's
    // matrix, its chroma planes sampled bilinearly at the pixel's centre as
    // their texture is (0xRRGGBB per pixel).
    static std::vector<uint32_t> convertedOnTheCpu(const YUVImage& image) {
        const auto plane = [&](int32_t p, int32_t x, int32_t y) {
            const int32_t stride = p == YUVImage::kY ? image.yStride : image.uvStride;
            return image.planes[p][y * stride + x] / 255.0;
        };
        const auto sample = [&](int32_t p, int32_t x, int32_t y) {
            const double cx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, kWidth / 2 - 1.0);
            const double cy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, kHeight / 2 - 1.0);
            const auto x0 = static_cast<int32_t>(cx);
            const auto y0 = static_cast<int32_t>(cy);
            const int32_t x1 = std::min(x0 + 1, kWidth / 2 - 1);
            const int32_t y1 = std::min(y0 + 1, kHeight / 2 - 1);
            const double fx = cx - x0;
            const double fy = cy - y0;
            return (plane(p, x0, y0) * (1 - fx) + plane(p, x1, y0) * fx) * (1 - fy) +
                   (plane(p, x0, y1) * (1 - fx) + plane(p, x1, y1) * fx) * fy;
        };
        const auto channel = [](double v) {
            return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        };
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const double l = plane(YUVImage::kY, x, y) - 0.0625;
                const double u = sample(YUVImage::kU, x, y) - 0.5;
                const double v = sample(YUVImage::kV, x, y) - 0.5;
                out.push_back(0xFF000000u | channel(1.164383 * l + 1.596027 * v) << 16 |
                              channel(1.164383 * l - 0.391762 * u - 0.812969 * v) << 8 |
                              channel(1.164383 * l + 2.017230 * u));
            }
        }
        return out;
    }
    // The drawn frame against a reference inside a one-pixel border: the
    // largest channel difference and the mean one.
    struct Difference {
        int32_t largest = 0;
        double mean = 0;
    };
    static Difference differenceFrom(const std::vector<uint8_t>& gpu, const std::vector<uint32_t>& reference) {
        Difference d;
        int64_t sum = 0;
        int64_t count = 0;
        for (int32_t y = 1; y < kHeight - 1; ++y) {
            for (int32_t x = 1; x < kWidth - 1; ++x) {
                const uint8_t* p = &gpu[static_cast<size_t>(y * kWidth + x) * 4];
                const uint32_t s = reference[static_cast<size_t>(y * kWidth + x)];
                EXPECT_EQ(s >> 24, 0xFFu);
                EXPECT_EQ(p[3], 255);
                const int32_t want[3] = {static_cast<int32_t>(s >> 16 & 0xFF), static_cast<int32_t>(s >> 8 & 0xFF),
                                         static_cast<int32_t>(s & 0xFF)};
                for (int c = 0; c < 3; ++c) {
                    const int32_t e = std::abs(p[c] - want[c]);
                    d.largest = std::max(d.largest, e);
                    sum += e;
                    ++count;
                }
            }
        }
        d.mean = count ? static_cast<double>(sum) / static_cast<double>(count) : 0;
        return d;
    }

    TestGpuDisplayContext display{kWidth, kHeight};
    std::unique_ptr<Opengles2RenderInterface> renderer;
    std::vector<std::unique_ptr<TestTextureCanvas>> targets;
    SorensonVideoCompressor* encoder = nullptr;
    std::vector<VideoDecompressor*> held;
};

// Frames of one stream decoded for two nodes: one under the GPU context
// (its texture), one under the list's software context (its bitmap).
TEST_F(DecodedVideoTest, DecodedFramesReachTheVideoTextureAndDrawAsConverted) {
    VideoTextureContext gpuContext(&display);
    DisplayContext* softwareContext = list->displayContext;
    SObject* gpuNode = videoNode(true);
    SorensonVideoDecompressor* gpuDecoder = decoder(gpuNode);
    SObject* softwareNode = videoNode(true);
    SorensonVideoDecompressor* softwareDecoder = decoder(softwareNode);
    for (int32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::unique_ptr<WKMessage> message = encode(frame * 3);
        ASSERT_NE(message, nullptr);
        list->displayContext = softwareContext;
        ASSERT_TRUE(softwareDecoder->decompressMessage(softwareNode, message.get(), false, false));
        EXPECT_EQ(softwareDecoder->frameCanvas, nullptr);
        const std::vector<uint32_t> software = bitmapPixels(softwareNode);

        list->displayContext = &gpuContext;
        ASSERT_TRUE(gpuDecoder->decompressMessage(gpuNode, message.get(), true, false));
        auto* texture = dynamic_cast<OpenGLES2YUVTexture*>(gpuDecoder->frameCanvas);
        ASSERT_NE(texture, nullptr) << "the GPU context's frame texture";
        EXPECT_EQ(gpuContext.requests, 1) << "one texture for frames of one size";
        EXPECT_TRUE(texture->dirty());
        const YUVImage* image = gpuDecoder->getDecodedImage();
        ASSERT_NE(image, nullptr);
        expectPlanesHoldThePicture(*texture, *image);
        const std::vector<uint8_t> gpu = drawnOnGpu(texture);
        EXPECT_FALSE(texture->dirty()) << "uploaded when bound";
        // The program converts the decoded frame within mediump's rounding.
        EXPECT_LE(differenceFrom(gpu, convertedOnTheCpu(*image)).largest, 2);
        // The software converter takes each 2 x 2 block's chroma as it is
        // where the program filters it: on a decoded (blocky) frame they
        // differ by part of a chroma step at most, and little on average.
        const Difference fromSoftware = differenceFrom(gpu, software);
        EXPECT_LE(fromSoftware.largest, 6);
        EXPECT_LT(fromSoftware.mean, 1.0);
    }
    list->displayContext = softwareContext;
}

}  // namespace
}  // namespace gpu_test
