// Real use against the software rasteriser: opaque and translucent solid
// rectangles at whole-pixel positions drawn by the renderer into an
// offscreen canvas and by the paint driver into a memory canvas. Opaque
// pixels are equal; translucent ones within one level per channel (the two
// premultiply differently); no pixel is an edge pixel. Failing frames are
// written as PNG files under ZINTH_GPU_DUMP_DIR when it is set.
#include "tests/render/gpu/RendererFixture.h"

#include "player/display/draw/FillSources.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "tests/support/raster/RasterTest.h"

#include <cstdlib>
#include <string>

namespace gpu_test {
namespace {

// The left and top edges belong to the rectangle, the right and bottom ones do not. The colour is
// not premultiplied; each painter does that in its own way.
struct SceneRect {
    int32_t x0, y0, x1, y1;  // pixels
    uint8_t red, green, blue, alpha;
};

// Rectangles laid out one per cell of a grid, every other one translucent.
std::vector<SceneRect> rectScene(int32_t count, int32_t width, int32_t height) {
    std::vector<SceneRect> rects;
    const int32_t columns = 6;
    // Rounds up, so 24 rectangles in 6 columns give 4 rows. The count must be at least 1, since no
    // rows would mean a division by zero on the cell height.
    const int32_t rows = (count + columns - 1) / columns;
    const int32_t cellWidth = width / columns;
    const int32_t cellHeight = height / rows;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t left = (i % columns) * cellWidth;
        const int32_t top = (i / columns) * cellHeight;
        SceneRect rect{};
        // Varies offset and size with the index but stays inside the cell. For 960 by 640 and 24
        // rectangles a cell is 160 pixels square; the largest offset of 22 plus the largest width
        // of 129 ends at 151, so neighbours never overlap and each covered pixel has one owner.
        rect.x0 = left + 3 + (i * 7) % 20;
        rect.y0 = top + 3 + (i * 11) % 20;
        rect.x1 = std::min(left + cellWidth - 1, rect.x0 + 40 + (i * 13) % 90);
        rect.y1 = std::min(top + cellHeight - 1, rect.y0 + 30 + (i * 17) % 80);
        rect.red = static_cast<uint8_t>((i * 53 + 17) % 256);
        rect.green = static_cast<uint8_t>((i * 97 + 101) % 256);
        rect.blue = static_cast<uint8_t>((i * 31 + 200) % 256);
        // Odd rectangles get an alpha from 40 to 239, never 255, so alpha alone tells the
        // translucent ones apart later. Rectangle 1 gets 77.
        rect.alpha = i % 2 == 0 ? 255 : static_cast<uint8_t>(40 + (i * 37) % 200);
        rects.push_back(rect);
    }
    return rects;
}

constexpr const char* kSolidVertexDeclarations =
    "attribute vec2 a_position;\n"
    "uniform vec4 u_viewTransform;\n";
// Scales the position by the transform's xy and shifts it by its zw, which takes renderer units
// straight to clip space.
constexpr const char* kSolidVertexBody =
    "gl_Position = vec4(u_viewTransform.xy * a_position + u_viewTransform.zw, 0.0, 1.0);\n";
constexpr const char* kSolidFragmentDeclarations =
    "precision mediump float;\n"
    "uniform vec4 u_color;\n";
// The colour is written as it comes, so it must already be premultiplied when the uniform is set.
constexpr const char* kSolidFragmentBody = "gl_FragColor = u_color;\n";
// These names have to match the uniforms declared in the shader text above.
constexpr const char* kViewTransform = "u_viewTransform";
constexpr const char* kColor = "u_color";

class RectScene : public raster_test::RasterTest {
protected:
    static constexpr int32_t kWidth = 960;
    static constexpr int32_t kHeight = 640;
    // Rasteriser units per pixel. Corners are multiplied by it, so they fall on whole pixels and
    // no pixel is partly covered.
    static constexpr int32_t kFactor = 4;

    // The software frame, as 0xAARRGGBB words.
    std::vector<uint32_t> paintSoftware(const std::vector<SceneRect>& rects) {
        raster_test::MemoryCanvas* canvas = attachCanvas(kWidth, kHeight, kPixelFormatArgb32, kFactor);
        // The same opaque white that the GPU frame is cleared to, so translucent rectangles blend
        // over equal backgrounds.
        canvas->fill(0xFFFFFFFFu);
        for (const SceneRect& rect : rects) {
            // Premultiplied as the rasteriser does it.
            auto premultiply = [&](uint8_t c) { return static_cast<uint16_t>((c * (rect.alpha + 1)) >> 8); };
            // The components go in as blue, green, red, alpha.
            RColor* colour = solid(premultiply(rect.blue), premultiply(rect.green), premultiply(rect.red),
                                   rect.alpha);
            colour->setUp();
            const SPOINT corners[4] = {{rect.x0 * kFactor, rect.y0 * kFactor},
                                       {rect.x1 * kFactor, rect.y0 * kFactor},
                                       {rect.x1 * kFactor, rect.y1 * kFactor},
                                       {rect.x0 * kFactor, rect.y1 * kFactor}};
            // A fresh list for each rectangle, so that every shape is added with its own four
            // edges and colour.
            REdge* edges = nullptr;
            for (int i = 0; i < 4; ++i) {
                // The modulo joins the last corner to the first and closes the outline.
                addRectEdge(&player, corners[i], corners[(i + 1) % 4], colour, kEdgeRuleFirst, nullptr, &edges,
                            nullptr);
            }
            rasterAddShape(&r, edges, colour, nullptr, nullptr);
        }
        // Finishes the pass once, after all shapes have been added; the pixels are read only after
        // this.
        rasterFinishPass(&r);
        std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = canvas->pixel32(x, y);
            }
        }
        return frame;
    }

    // The GPU frame, as 0xAARRGGBB words, top row first.
    std::vector<uint32_t> paintGpu(TestGpuDisplayContext& display, const std::vector<SceneRect>& rects) {
        host::GLFunctions& gl = display.functions();
        Opengles2RenderInterface renderer(&display);
        renderer.initialize();
        // Twenty units to a pixel, so the pixel coordinates below are multiplied by 20 before they
        // reach fillRect().
        renderer.setUnitsPerPixel(20);
        TestTextureCanvas canvas(gl, kWidth, kHeight);
        shaders::ShaderBuilderGLSL builder(&gl);
        builder.reset();
        // Stage 1 is the vertex shader and stage 0 the fragment shader.
        builder.appendDeclarations(1, kSolidVertexDeclarations);
        builder.appendBody(1, kSolidVertexBody);
        builder.appendDeclarations(0, kSolidFragmentDeclarations);
        builder.appendBody(0, kSolidFragmentBody);
        // Ties the shader's only vertex input to the renderer's position slot, because fillRect()
        // is used with this program in place of one of the renderer's own.
        builder.addAttribute(Opengles2RenderInterface::kPositionAttribute, "a_position");
        // Declared after the renderer and the canvas, so it is destroyed before them.
        std::unique_ptr<shaders::IShader> program(builder.createShader());

        std::vector<uint32_t> frame;
        // On failure the frame stays empty, and the size comparison in the test then stops it
        // before any pixel is read.
        if (!renderer.beginRender(&canvas, 0, 0, kWidth, kHeight)) {
            ADD_FAILURE() << "the offscreen canvas could not be bound";
            return frame;
        }
        renderer.clear(0xFFFFFFFFu, true, false, false);
        // Comes before the uniforms are set, because GL applies uniform values to the program in
        // use.
        program->use();
        float transform[4];
        renderer.viewTransform(transform);
        program->setVec4Array(kViewTransform, transform, 1);
        renderer.setBlending(true);
        for (const SceneRect& rect : rects) {
            const float a = rect.alpha / 255.0f;
            // Premultiplied in floating point, without the integer rounding of the software path;
            // at alpha 255 the factor is 1 and the colour is unchanged.
            const float colour[4] = {rect.red / 255.0f * a, rect.green / 255.0f * a, rect.blue / 255.0f * a, a};
            program->setVec4Array(kColor, colour, 1);
            renderer.fillRect(static_cast<float>(rect.x0 * 20), static_cast<float>(rect.y0 * 20),
                              static_cast<float>(rect.x1 * 20), static_cast<float>(rect.y1 * 20));
        }
        // Rendering is ended before the canvas texels are read back.
        renderer.endRender();
        const std::vector<uint8_t> texels = canvas.readTexels();
        frame.resize(static_cast<size_t>(kWidth) * kHeight);
        for (size_t i = 0; i < frame.size(); ++i) {
            const uint8_t* t = texels.data() + i * 4;
            // Texels arrive as red, green, blue, alpha bytes and are packed with alpha on top, to
            // match the software words.
            frame[i] = (uint32_t{t[3]} << 24) | (uint32_t{t[0]} << 16) | (uint32_t{t[1]} << 8) | t[2];
        }
        return frame;
    }

    // Unpacks the words to RGBA bytes, the reverse of the packing in paintGpu(). Does nothing when
    // the folder variable is unset or empty. The frame must be kWidth by kHeight.
    static void dump(const std::vector<uint32_t>& frame, const std::string& name) {
        const char* folder = std::getenv("ZINTH_GPU_DUMP_DIR");
        if (!folder || !*folder) {
            return;
        }
        std::vector<uint8_t> rgba(frame.size() * 4);
        for (size_t i = 0; i < frame.size(); ++i) {
            rgba[i * 4] = static_cast<uint8_t>(frame[i] >> 16);
            rgba[i * 4 + 1] = static_cast<uint8_t>(frame[i] >> 8);
            rgba[i * 4 + 2] = static_cast<uint8_t>(frame[i]);
            rgba[i * 4 + 3] = static_cast<uint8_t>(frame[i] >> 24);
        }
        TestGpuDisplayContext::writePng(std::string(folder) + "/" + name + ".png", rgba, kWidth, kHeight);
    }
};

TEST_F(RectScene, TheRendererMatchesTheSoftwareRasteriser) {
    TestGpuDisplayContext display(kWidth, kHeight);
    // A machine without a usable GPU context skips the test instead of failing it.
    if (!display.ready()) {
        GTEST_SKIP() << display.skipReason();
    }
    display.bind();
    const std::vector<SceneRect> rects = rectScene(24, kWidth, kHeight);
    const std::vector<uint32_t> software = paintSoftware(rects);
    const std::vector<uint32_t> gpu = paintGpu(display, rects);
    ASSERT_EQ(software.size(), gpu.size());

    // Which rectangle covers each pixel (none overlap).
    std::vector<int32_t> cover(software.size(), -1);
    // Marks each pixel with the index of its rectangle, and -1 stays for background. Both loops
    // stop before x1 and y1, so a painter that filled one column too many would show up as wrong
    // background.
    for (size_t i = 0; i < rects.size(); ++i) {
        for (int32_t y = rects[i].y0; y < rects[i].y1; ++y) {
            for (int32_t x = rects[i].x0; x < rects[i].x1; ++x) {
                cover[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = static_cast<int32_t>(i);
            }
        }
    }
    size_t mismatches = 0;
    size_t covered = 0;
    for (size_t i = 0; i < software.size(); ++i) {
        const int32_t rect = cover[i];
        const bool translucent = rect >= 0 && rects[static_cast<size_t>(rect)].alpha != 255;
        covered += rect >= 0 ? 1 : 0;
        int worst = 0;
        // Takes the largest difference over the four bytes, alpha included.
        for (int shift = 0; shift < 32; shift += 8) {
            worst = std::max(worst, std::abs(static_cast<int>((software[i] >> shift) & 0xFF) -
                                             static_cast<int>((gpu[i] >> shift) & 0xFF)));
        }
        const int allowed = translucent ? 1 : 0;
        // Outside every rectangle both stay white: no edge pixels anywhere.
        const bool wrongBackground = rect < 0 && (software[i] != 0xFFFFFFFFu || gpu[i] != 0xFFFFFFFFu);
        if (worst > allowed || wrongBackground) {
            // Every bad pixel is counted but only the first five are described, so a broken frame
            // does not flood the log.
            if (mismatches++ < 5) {
                ADD_FAILURE() << "pixel (" << i % kWidth << ", " << i / kWidth << ") software " << std::hex
                              << software[i] << " GPU " << gpu[i] << std::dec << " rectangle " << rect;
            }
        }
    }
    EXPECT_EQ(0u, mismatches);
    // Every rectangle is at least 40 by 30 pixels, so 24 of them cover at least 28,800; all but
    // the first are larger. This guards against a comparison of two blank frames.
    EXPECT_GT(covered, 24u * 40u * 30u);
    // The opaque rectangles show their own colour.
    const SceneRect& first = rects[0];
    // The top left pixel belongs to the rectangle. The first one starts at (3, 3) and is opaque
    // with red 17, green 101, blue 200, so the word there is 0xFF1165C8.
    const size_t inside = static_cast<size_t>(first.y0) * kWidth + static_cast<size_t>(first.x0);
    EXPECT_EQ(0xFF000000u | (uint32_t{first.red} << 16) | (uint32_t{first.green} << 8) | first.blue, gpu[inside]);
    if (mismatches) {
        dump(software, "rect-scene-software");
        dump(gpu, "rect-scene-gpu");
    }
}

}  // namespace
}  // namespace gpu_test
