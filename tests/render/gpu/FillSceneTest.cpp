// Real use, against the software rasteriser: a 960 x 640 frame of
// rectangles, each drawn by the renderer as two triangles through
// prepareFill and drawIndexedTriangles at 4 units per pixel, and by the
// software rasteriser as the same fill of a script drawing on the display
// list (its colour sources and edges) into a memory canvas:
//  - bitmaps uploaded in formats 11 (B, G, R, A), 8 (R5 G6 B5), 4 (R4 G4 B4
//    A4) and 3 (8-bit palette), clipped and unsmoothed, and repeating,
//    smoothed and turned, some under a colour transform; the software
//    bitmap holds the same colours at 8 bits;
//  - a YUV 4:2:0 frame through the video program (BT.601), against the
//    frame converted on the CPU and drawn as a bitmap;
//  - linear, radial and focal gradients with every spread mode, in sRGB and
//    linear light, one with translucent stops under a colour transform.
// A pixel is compared when its 3 x 3 neighbourhood in the software frame
// spans at most 8 levels per channel: ±1 for unsmoothed bitmaps, ±4 for
// smoothed ones, ±2 for video (single-precision conversion and clamping),
// ±3 for gradients. Per-channel frame sums agree within 0.5%. Failing
// frames are written as PNG files into the test's temporary folder.
#include "tests/player/display/RenderTest.h"

#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/Gradient.h"
#include "render/software/SBitmapCore.h"
#include "tests/render/gpu/GpuListContext.h"
#include "tests/support/gpu/TestBitmapTexture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fill_scene_test {
namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int32_t kUnits = 4;
constexpr int32_t kTwips = 20;
constexpr int32_t kCell = 160;  // pixels
constexpr int32_t kColumns = kWidth / kCell;
constexpr int32_t kRows = kHeight / kCell;
constexpr int32_t kSide = 16;  // texels
constexpr uint32_t kBackground = 0xFFE8E8E8u;

// An 8-bit premultiplied ARGB colour.
struct Argb {
    int a, r, g, b;
    uint32_t word() const
    {
        return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
               static_cast<uint32_t>(b);
    }
};

// The image every bitmap shows: smooth (at most 12 levels from a texel to
// the next) and the same at both ends of each row and column, so that a
// repeating smoothed fill has no seam (the renderer wraps repeating
// coordinates with fract over an edge-clamped texture; the software
// rasteriser's smoothing blends across the seam).
int fold(int i)
{
    return i < kSide / 2 ? i : kSide - 1 - i;
}
Argb imageTexel(int x, int y, bool opaque)
{
    const int a = opaque ? 255 : 255 - 12 * fold(x);
    const auto pre = [&](int c) { return (c * a + 127) / 255; };
    return {a, pre(40 + 24 * fold(x)), pre(60 + 20 * fold(y)), pre(210 - 12 * (fold(x) + fold(y)))};
}

// The image in one of the upload formats, and the same colours at 8 bits
// as the software bitmap holds them.
struct FormattedImage {
    int32_t format;
    std::vector<uint8_t> bytes;
    int32_t rowBytes;
    std::vector<uint32_t> palette;
    std::vector<Argb> colours;
};

int widen(int value, int bits)
{
    const int top = (1 << bits) - 1;
    return (value * 255 + top / 2) / top;
}
int narrow(int value, int bits)
{
    const int top = (1 << bits) - 1;
    return (value * top + 127) / 255;
}

FormattedImage formatted(int32_t format)
{
    FormattedImage out;
    out.format = format;
    const bool opaque = format == 8;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            Argb c = imageTexel(x, y, opaque);
            switch (format) {
            case 8: {
                const int r = narrow(c.r, 5), g = narrow(c.g, 6), b = narrow(c.b, 5);
                const auto word = static_cast<uint16_t>(r << 11 | g << 5 | b);
                out.bytes.push_back(static_cast<uint8_t>(word));
                out.bytes.push_back(static_cast<uint8_t>(word >> 8));
                c = {255, widen(r, 5), widen(g, 6), widen(b, 5)};
                break;
            }
            case 4: {
                const int a = narrow(c.a, 4);
                const auto clip = [&](int v) { return std::min(narrow(v, 4), a); };
                const int r = clip(c.r), g = clip(c.g), b = clip(c.b);
                const auto word = static_cast<uint16_t>(r << 12 | g << 8 | b << 4 | a);
                out.bytes.push_back(static_cast<uint8_t>(word));
                out.bytes.push_back(static_cast<uint8_t>(word >> 8));
                c = {a * 17, r * 17, g * 17, b * 17};
                break;
            }
            case 3: {
                const uint32_t word = c.word();
                auto at = std::find(out.palette.begin(), out.palette.end(), word);
                if (at == out.palette.end())
                    at = out.palette.insert(out.palette.end(), word);
                out.bytes.push_back(static_cast<uint8_t>(at - out.palette.begin()));
                break;
            }
            default:
                out.bytes.insert(out.bytes.end(), {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g),
                                                   static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.a)});
                break;
            }
            out.colours.push_back(c);
        }
    }
    out.rowBytes = static_cast<int32_t>(out.bytes.size() / kSide);
    return out;
}

// A YUV 4:2:0 frame (video range) of the image, and its colours as the
// video program converts them, in double precision.
struct VideoFrame {
    std::vector<uint8_t> luma;     // kSide x kSide
    std::vector<uint8_t> chroma;   // (kSide / 2)^2 pairs: U, V
    std::vector<Argb> colours;
};

VideoFrame videoFrame()
{
    VideoFrame f;
    const auto rgb = [](int x, int y) {
        const Argb c = imageTexel(x, y, true);
        return std::array<double, 3>{c.r / 255.0, c.g / 255.0, c.b / 255.0};
    };
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const auto [r, g, b] = rgb(x, y);
            f.luma.push_back(static_cast<uint8_t>(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b)));
        }
    for (int y = 0; y < kSide; y += 2)
        for (int x = 0; x < kSide; x += 2) {
            double u = 0;
            double v = 0;
            for (int k = 0; k < 4; ++k) {
                const auto [r, g, b] = rgb(x + (k & 1), y + (k >> 1));
                u += 128 - 37.797 * r - 74.203 * g + 112.0 * b;
                v += 128 + 112.0 * r - 93.786 * g - 18.214 * b;
            }
            f.chroma.push_back(static_cast<uint8_t>(std::lround(u / 4)));
            f.chroma.push_back(static_cast<uint8_t>(std::lround(v / 4)));
        }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double luma = f.luma[static_cast<size_t>(y * kSide + x)] / 255.0 - 0.0625;
            const size_t c = static_cast<size_t>((y / 2) * (kSide / 2) + x / 2) * 2;
            const double u = f.chroma[c] / 255.0 - 0.5;
            const double v = f.chroma[c + 1] / 255.0 - 0.5;
            const auto channel = [](double value) {
                return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
            };
            f.colours.push_back({255, channel(1.164383 * luma + 1.596027 * v),
                                 channel(1.164383 * luma - 0.391762 * u - 0.812969 * v),
                                 channel(1.164383 * luma + 2.017230 * u)});
        }
    return f;
}

// The video program's texture: the luma plane on the unit asked, the
// interleaved chroma plane (U in luminance, V in alpha) on unit 1, both
// sampled at the nearest texel.
class TestYuvTexture final : public IGPUTextureInterface {
public:
    TestYuvTexture(host::GLFunctions& gl, const VideoFrame& frame) : m_gl(gl)
    {
        m_gl.glGenTextures(2, m_textures);
        upload(m_textures[0], GL_LUMINANCE, kSide, frame.luma.data());
        upload(m_textures[1], GL_LUMINANCE_ALPHA, kSide / 2, frame.chroma.data());
    }
    ~TestYuvTexture() override { m_gl.glDeleteTextures(2, m_textures); }

    bool bindTexture(IGPURenderInterface*, int32_t unit, int32_t) override
    {
        m_gl.glActiveTexture(GL_TEXTURE1);
        m_gl.glBindTexture(GL_TEXTURE_2D, m_textures[1]);
        m_gl.glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        m_gl.glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        return true;
    }
    void unbindTexture(IGPURenderInterface*, int32_t) override {}
    void discardTexture(IGPURenderInterface*, bool) override {}
    int32_t width() const override { return kSide; }
    int32_t height() const override { return kSide; }
    // Planar video without alpha.
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 8; }

private:
    void upload(GLuint texture, GLenum format, int32_t side, const uint8_t* data)
    {
        m_gl.glBindTexture(GL_TEXTURE_2D, texture);
        m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        m_gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), side, side, 0, format, GL_UNSIGNED_BYTE, data);
        m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_gl.glBindTexture(GL_TEXTURE_2D, 0);
    }

    host::GLFunctions& m_gl;
    GLuint m_textures[2] = {0, 0};
};

const ColorTransform kTint{kColorTransformHasMultipliers | kColorTransformHasAddends, 200, -8, 128, 40, 256, 0, 230,
                           -20};

enum class Kind { Bitmap, Video, Gradient };

// One rectangle of the scene.
struct Cell {
    const char* name;
    Kind kind;
    // Bitmaps: the upload format (16: video), smoothing, repeating, and the
    // turn of the bitmap in radians.
    int32_t format = 11;
    bool smooth = false;
    bool repeat = false;
    double turn = 0;
    // Gradients: 0 linear, 1 radial, 2 focal; SWF spread 0 pad, 1 reflect,
    // 2 repeat; linear light; the size of the gradient square (twips); the
    // stops' alphas (percent).
    int32_t gradient = 0;
    int32_t spread = 0;
    bool linearLight = false;
    double size = 0;
    float alphas[2] = {100, 100};
    bool tinted = false;
};

const Cell kCells[kColumns * kRows] = {
    {"format 11", Kind::Bitmap, 11},
    {"format 8", Kind::Bitmap, 8},
    {"format 4", Kind::Bitmap, 4},
    {"format 3", Kind::Bitmap, 3},
    {"video", Kind::Video, 16},
    {"video, colour transform", Kind::Video, 16, false, false, 0, 0, 0, false, 0, {100, 100}, true},
    {"format 11 smoothed, repeating, turned, colour transform", Kind::Bitmap, 11, true, true, 0.3, 0, 0, false, 0,
     {100, 100}, true},
    {"format 8 smoothed, repeating, turned", Kind::Bitmap, 8, true, true, 0.3},
    {"format 4 smoothed, repeating, colour transform", Kind::Bitmap, 4, true, true, 0, 0, 0, false, 0, {100, 100},
     true},
    {"format 3 smoothed, repeating, turned", Kind::Bitmap, 3, true, true, -0.4},
    {"format 11 repeating", Kind::Bitmap, 11, false, true},
    {"format 4 clipped, colour transform", Kind::Bitmap, 4, false, false, 0, 0, 0, false, 0, {100, 100}, true},
    {"linear, pad", Kind::Gradient, 0, false, false, 0.2, 0, 0, false, 2400},
    {"linear, reflect", Kind::Gradient, 0, false, false, 0.2, 0, 1, false, 1600},
    {"linear, repeat", Kind::Gradient, 0, false, false, 0.2, 0, 2, false, 1600},
    {"radial, pad", Kind::Gradient, 0, false, false, 0, 1, 0, false, 3200},
    {"radial, reflect", Kind::Gradient, 0, false, false, 0, 1, 1, false, 2000},
    {"radial, repeat", Kind::Gradient, 0, false, false, 0, 1, 2, false, 2000},
    {"focal, pad, linear light", Kind::Gradient, 0, false, false, 0.5, 2, 0, true, 7000},
    {"focal, reflect", Kind::Gradient, 0, false, false, 0.5, 2, 1, false, 2600},
    // Its focal point, where a repeating ramp's two ends meet, on a pixel
    // corner: GL's filtering blends the ends within half a texel of it.
    {"focal, repeat, linear light", Kind::Gradient, 0, false, false, 0, 2, 2, true, 2600},
    {"linear, pad, linear light, colour transform", Kind::Gradient, 0, false, false, -0.3, 0, 0, true, 3600,
     {100, 100}, true},
    {"radial, pad, translucent stops, colour transform", Kind::Gradient, 0, false, false, 0, 1, 0, false, 4000,
     {100, 40}, true},
    {"linear, reflect, linear light, translucent", Kind::Gradient, 0, false, false, 1.1, 0, 1, true, 1600, {60, 100}},
};

int toleranceOf(const Cell& c)
{
    if (c.kind == Kind::Gradient)
        return 3;
    if (c.kind == Kind::Video)
        return 2;
    if (c.smooth)
        return 4;
    // A colour transform of translucent texels: the renderer divides by
    // alpha in float, the software rasteriser transforms premultiplied
    // 8-bit values.
    return c.tinted ? 2 : 1;
}

// Each cell's drawing is placed at the cell's corner; in its own twips the
// rectangle lies 16 pixels in from the sides, and the bitmap or gradient is
// placed about the centre. (Small translations: the software rasteriser
// scales a drawing's gradient translation by 255/256 under a spread mode.)
int32_t cellLeft(int32_t i)
{
    return (i % kColumns) * kCell * kTwips;
}
int32_t cellTop(int32_t i)
{
    return (i / kColumns) * kCell * kTwips;
}
constexpr int32_t kInset = 16 * kTwips;

MATRIX cellOffset(int32_t i)
{
    MATRIX m{};
    m.form = kMatrixFormFixed;
    m._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    m.tx = cellLeft(i);
    m.ty = cellTop(i);
    return m;
}

MATRIX fillMatrix(const Cell& c)
{
    MATRIX m;
    const double cx = kCell * kTwips / 2.0;
    const double cy = kCell * kTwips / 2.0;
    if (c.kind == Kind::Gradient) {
        const double s = c.size / 32768.0;
        matrixSet(&m, s * std::cos(c.turn), s * std::sin(c.turn), -s * std::sin(c.turn), s * std::cos(c.turn),
                  static_cast<int32_t>(cx - (c.gradient == 0 ? 0 : 290)), static_cast<int32_t>(cy));
        return m;
    }
    // 7 pixels a texel, the image's corner 24 pixels in (turned about the
    // cell's centre).
    const double t = (c.smooth ? 6.0 : 7.0) * kTwips;
    const double co = std::cos(c.turn), si = std::sin(c.turn);
    const double ox = -kSide * t / 2, oy = -kSide * t / 2;
    matrixSet(&m, t * co, t * si, -t * si, t * co, static_cast<int32_t>(cx + ox * co - oy * si),
              static_cast<int32_t>(cy + ox * si + oy * co));
    return m;
}

const uint32_t kStopColours[2] = {0xC85A64, 0x5A8CC8};
const int32_t kStopRatios[2] = {0, 255};

using Frame = std::vector<uint8_t>;

class FillSceneTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        if (!gpu.start(kUnits))
            GTEST_SKIP() << gpu.skipReason();
        attach(kWidth, kHeight, kUnits);
        r.flags |= kRasterAllowSmoothing;
        list->backgroundColor = kBackground & 0xFFFFFF;
        parent = parentIn(10);
        video = videoFrame();
        for (int32_t format : {11, 8, 4, 3})
            images.push_back(formatted(format));
    }
    void TearDown() override
    {
        for (auto& [node, drawer] : drawings) {
            node->setDynamicShape(nullptr);
            delete drawer;
        }
        drawings.clear();
        for (auto& texture : textures)
            texture->release(gpu.renderer.get());
        textures.clear();
        yuv.reset();
        gpu.stop();
        RenderTest::TearDown();
    }

    const FormattedImage& image(int32_t format)
    {
        for (const FormattedImage& i : images)
            if (i.format == format)
                return i;
        return images.front();
    }
    // A software bitmap of 8-bit premultiplied colours.
    SBitmapCore* softwareBitmap(const std::vector<Argb>& colours)
    {
        bitmaps.push_back(std::make_unique<SBitmapCore>());
        SBitmapCore* bitmap = bitmaps.back().get();
        EXPECT_TRUE(bitmap->allocatePixels(kArgb32, kSide, kSide, nullptr, false, true));
        bool alpha = false;
        for (int32_t y = 0; y < kSide; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bitmap->pixels + static_cast<intptr_t>(y) * bitmap->rowBytes);
            for (int32_t x = 0; x < kSide; ++x) {
                const Argb& c = colours[static_cast<size_t>(y * kSide + x)];
                row[x] = c.word();
                alpha = alpha || c.a != 255;
            }
        }
        bitmap->hasAlpha = alpha ? 1 : 0;
        return bitmap;
    }

    // The cell as a script drawing on the display list.
    void addDrawing(int32_t i, const Cell& c)
    {
        SObject* node = place(parent, newCharacter(parent->thread.value()->m_movie, SCharacter::kShape,
                                                   static_cast<uint16_t>(100 + i)),
                              i + 1);
        ASSERT_NE(node, nullptr);
        node->setMatrix(cellOffset(i));
        if (c.tinted)
            node->setColorTransform(kTint);
        auto* d = new ShapeDrawer(node);
        node->setDynamicShape(d);
        drawings.emplace_back(node, d);
        const MATRIX m = fillMatrix(c);
        if (c.kind == Kind::Gradient) {
            const uint32_t mode = (c.linearLight ? 1u : 0u) | static_cast<uint32_t>(c.spread) << 2;
            const uint32_t focal = c.gradient == 2 ? 128u : 0u;
            float alphas[2] = {c.alphas[0], c.alphas[1]};
            d->beginGradientFill(c.gradient == 0 ? 1 : 0, 2, kStopColours, alphas, kStopRatios, m, false,
                                 mode << 9 | focal, false);
        } else {
            SBitmapCore* bitmap = softwareBitmap(c.kind == Kind::Video ? video.colours : image(c.format).colours);
            d->beginBitmapFill(new BitmapUserLink(bitmap, node, nullptr), m, !c.repeat, c.smooth, false);
        }
        const int32_t x0 = kInset, y0 = kInset;
        const int32_t x1 = kCell * kTwips - kInset, y1 = kCell * kTwips - kInset;
        d->moveTo(x0, y0);
        d->lineTo(x1, y0);
        d->lineTo(x1, y1);
        d->lineTo(x0, y1);
        d->lineTo(x0, y0);
        d->endFill();
    }

    // The GPU style of the cell, as the display list's conversion makes it.
    std::unique_ptr<GPUFillStyle> gpuStyle(const Cell& c)
    {
        const MATRIX m = fillMatrix(c);
        if (c.kind == Kind::Gradient) {
            auto style = std::make_unique<GPUGradientFillStyle>(c.gradient);
            GradientDefinition definition{};
            gradientRecordFromArrays(&definition, 2, kStopRatios, kStopColours, c.alphas);
            const uint8_t ratios[2] = {definition.ratios[0], definition.ratios[1]};
            style->setStops(2, definition.colors, ratios);
            style->setSpreadMode(c.spread == 1 ? 2 : c.spread == 2 ? 1 : 0);
            style->setLinearRGB(c.linearLight ? 1 : 0);
            style->setFocalPoint(c.gradient == 2 ? 0.5f : 0.0f);
            style->setMatrix(GPUFixedMatrix{static_cast<int32_t>(std::lround(matrixGetA(&m) * 65536)),
                                            static_cast<int32_t>(std::lround(matrixGetB(&m) * 65536)),
                                            static_cast<int32_t>(std::lround(matrixGetC(&m) * 65536)),
                                            static_cast<int32_t>(std::lround(matrixGetD(&m) * 65536)), m.tx, m.ty});
            return style;
        }
        auto style = std::make_unique<GPUBitmapFillStyle>();
        if (c.kind == Kind::Video) {
            if (!yuv)
                yuv = std::make_unique<TestYuvTexture>(gpu.display.functions(), video);
            style->bitmap = yuv.get();
        } else {
            const FormattedImage& f = image(c.format);
            textures.push_back(std::make_unique<gpu_test::TestBitmapTexture>(kSide, kSide, f.format, f.bytes,
                                                                            f.rowBytes, f.palette));
            style->bitmap = textures.back().get();
            style->translucent = f.format != 8 ? 1 : 0;
        }
        style->repeat = c.repeat ? 1 : 0;
        style->smooth = c.smooth ? 1 : 0;
        style->setMatrix(static_cast<float>(matrixGetA(&m)), static_cast<float>(matrixGetB(&m)),
                         static_cast<float>(matrixGetC(&m)), static_cast<float>(matrixGetD(&m)),
                         static_cast<float>(m.tx), static_cast<float>(m.ty));
        return style;
    }

    Frame gpuFrame()
    {
        Opengles2RenderInterface* renderer = gpu.renderer.get();
        EXPECT_TRUE(renderer->beginRender(gpu.canvas.get(), 0, 0, kWidth, kHeight));
        renderer->clear(kBackground, true, false, false);
        for (int32_t i = 0; i < kColumns * kRows; ++i) {
            const Cell& c = kCells[i];
            DrawTransform t;
            const MATRIX offset = cellOffset(i);
            matrixConcat(&offset, &list->stageMatrix, &t.matrix);
            t.colorTransform = c.tinted ? kTint : kIdentityColorTransform;
            std::unique_ptr<GPUFillStyle> style = gpuStyle(c);
            styles.push_back(std::move(style));
            EXPECT_TRUE(renderer->prepareFill(&t, nullptr, styles.back().get(), false, 0, 0, 0, nullptr, false))
                << c.name;
            const auto x0 = static_cast<float>(kInset), y0 = static_cast<float>(kInset);
            const auto x1 = static_cast<float>(kCell * kTwips - kInset), y1 = x1;
            const float positions[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
            const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
            renderer->drawIndexedTriangles(positions, nullptr, indices, 6);
        }
        renderer->endRender();
        return gpu.canvas->readTexels();
    }

    gpu_test::HeadlessRenderer gpu{kWidth, kHeight};
    SObject* parent = nullptr;
    VideoFrame video;
    std::vector<FormattedImage> images;
    std::vector<std::unique_ptr<SBitmapCore>> bitmaps;
    std::vector<std::pair<SObject*, ShapeDrawer*>> drawings;
    std::vector<std::unique_ptr<gpu_test::TestBitmapTexture>> textures;
    std::vector<std::unique_ptr<GPUFillStyle>> styles;
    std::unique_ptr<TestYuvTexture> yuv;
};

TEST_F(FillSceneTest, BitmapsVideoAndGradientsPaintAsTheSoftwareRasteriserPaintsThem)
{
    for (int32_t i = 0; i < kColumns * kRows; ++i)
        addDrawing(i, kCells[i]);
    list->invalidateAll();
    list->updateScreen();
    const Frame sw = target()->rgba8();
    const Frame gpuPixels = gpuFrame();
    ASSERT_EQ(sw.size(), gpuPixels.size());

    auto at = [&](const Frame& f, int32_t x, int32_t y, int c) {
        return static_cast<int>(f[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4 + c]);
    };
    // Whether no outline lies within r pixels: every channel spans at most
    // 4 r levels over the square (8 levels over the 3 x 3 neighbourhood).
    auto smoothAround = [&](const Frame& f, int32_t x, int32_t y, int32_t r) {
        for (int c = 0; c < 3; ++c) {
            int lo = 255;
            int hi = 0;
            for (int32_t dy = std::max(y - r, 0); dy <= std::min(y + r, kHeight - 1); ++dy)
                for (int32_t dx = std::max(x - r, 0); dx <= std::min(x + r, kWidth - 1); ++dx) {
                    lo = std::min(lo, at(f, dx, dy, c));
                    hi = std::max(hi, at(f, dx, dy, c));
                }
            if (hi - lo > 8 * r)
                return false;
        }
        return true;
    };
    std::vector<size_t> compared(kColumns * kRows, 0);
    std::vector<int> worst(kColumns * kRows, 0);
    std::vector<size_t> failing(kColumns * kRows, 0);
    double sums[2][3] = {};
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                sums[0][c] += at(sw, x, y, c);
                sums[1][c] += at(gpuPixels, x, y, c);
            }
            if (!smoothAround(sw, x, y, 1))
                continue;
            const size_t cell = static_cast<size_t>((y / kCell) * kColumns + x / kCell);
            ++compared[cell];
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(at(sw, x, y, c) - at(gpuPixels, x, y, c)));
            // An outline (an edge, a spread mode's seam) may lie a pixel
            // apart in the two frames: a pixel within 2 pixels of one in the
            // software frame is not held to the tolerance.
            if (d <= toleranceOf(kCells[cell]) || !smoothAround(sw, x, y, 2))
                continue;
            worst[cell] = std::max(worst[cell], d);
            ++failing[cell];
        }
    }
    bool failed = false;
    for (size_t cell = 0; cell < compared.size(); ++cell) {
        EXPECT_EQ(failing[cell], 0u) << kCells[cell].name << ": the largest difference " << worst[cell];
        // The rectangle's inside is compared nearly whole.
        EXPECT_GT(compared[cell], static_cast<size_t>(kCell * kCell / 3)) << kCells[cell].name;
        failed = failed || failing[cell] != 0;
    }
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(sums[1][c], sums[0][c], sums[0][c] * 0.005) << "channel " << c;
    if (failed) {
        ADD_FAILURE() << "frames written to "
                      << gpu_test::writeFramePair("gpu-fill-scene", "frame", sw, gpuPixels, kWidth, kHeight);
    }
}

}  // namespace
}  // namespace fill_scene_test
