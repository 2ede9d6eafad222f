/*
 * Draws a list of solid rectangles by two routes, both clearing to opaque white and closing with
 * endRender each frame that beginRender opened. One route uses the program built in the
 * constructor, setting a colour uniform before each fillRect. The other goes through the
 * renderer's fill styles: drawWithFills makes one style per rectangle and hands them to
 * drawWithStyles, which prepares each style and draws two triangles. Both multiply pixel
 * coordinates by 20 to get renderer units.
 */
#include "tests/support/gpu/SolidRectScene.h"

#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/software/DrawTransform.h"

namespace gpu_test {
namespace {

constexpr const char* kRectVertexDeclarations = "attribute vec2 a_position;\nuniform vec4 u_viewTransform;\n";
constexpr const char* kRectVertexBody =
    "gl_Position = vec4(u_viewTransform.xy * a_position + u_viewTransform.zw, 0.0, 1.0);\n";
constexpr const char* kRectFragmentDeclarations = "precision mediump float;\nuniform vec4 u_color;\n";
constexpr const char* kRectFragmentBody = "gl_FragColor = u_color;\n";
constexpr const char* kRectViewTransform = "u_viewTransform";
constexpr const char* kRectColor = "u_color";

}  // namespace

SolidRectScene::SolidRectScene(host::GLFunctions* gl) {
    // Stage 1 takes the vertex source and stage 0 the fragment source; createShader comes last
    // because it works from what was appended before it.
    shaders::ShaderBuilderGLSL builder(gl);
    builder.reset();
    builder.appendDeclarations(1, kRectVertexDeclarations);
    builder.appendBody(1, kRectVertexBody);
    builder.appendDeclarations(0, kRectFragmentDeclarations);
    builder.appendBody(0, kRectFragmentBody);
    builder.addAttribute(Opengles2RenderInterface::kPositionAttribute, "a_position");
    m_program.reset(builder.createShader());
}

SolidRectScene::~SolidRectScene() = default;

bool SolidRectScene::draw(Opengles2RenderInterface& renderer, Canvas* target, int32_t width, int32_t height,
                          const std::vector<SolidRect>& rects) {
    // The program is tested first, so a scene without one returns before a frame is opened and
    // owes no endRender.
    if (!m_program || !renderer.beginRender(target, 0, 0, width, height)) {
        return false;
    }
    renderer.clear(0xFFFFFFFFu, true, false, false);
    m_program->use();
    renderer.setCurrentProgram(m_program.get());
    float transform[4];
    renderer.viewTransform(transform);
    m_program->setVec4Array(kRectViewTransform, transform, 1);
    renderer.setBlending(true);
    for (const SolidRect& r : rects) {
        const float a = r.alpha / 255.0f;
        // Colour is premultiplied by alpha here: red 255 at alpha 128 gives a = 0.502 and the
        // uniform {0.502, 0, 0, 0.502}.
        const float colour[4] = {r.red / 255.0f * a, r.green / 255.0f * a, r.blue / 255.0f * a, a};
        m_program->setVec4Array(kRectColor, colour, 1);
        renderer.fillRect(static_cast<float>(r.x0 * 20), static_cast<float>(r.y0 * 20), static_cast<float>(r.x1 * 20),
                          static_cast<float>(r.y1 * 20));
    }
    renderer.endRender();
    return true;
}

bool SolidRectScene::drawWithFills(Opengles2RenderInterface& renderer, Canvas* target, int32_t width, int32_t height,
                                   const std::vector<SolidRect>& rects, const ColorTransform* transform) {
    // Sized once up front, so the addresses stored in styles stay valid; both vectors outlive the
    // drawWithStyles call that uses them.
    std::vector<GPUSolidFillStyle> solids(rects.size());
    std::vector<GPUFillStyle*> styles;
    for (size_t i = 0; i < rects.size(); ++i) {
        const SolidRect& r = rects[i];
        // Packs straight alpha as ARGB, so red 255 at alpha 128 becomes 0x80FF0000. Widening to
        // uint32_t first keeps the shift by 24 out of a signed int's sign bit.
        solids[i].setColor(uint32_t{r.alpha} << 24 | uint32_t{r.red} << 16 | uint32_t{r.green} << 8 | r.blue);
        styles.push_back(&solids[i]);
    }
    return drawWithStyles(renderer, target, width, height, rects, styles, transform);
}

bool SolidRectScene::drawWithStyles(Opengles2RenderInterface& renderer, Canvas* target, int32_t width,
                                    int32_t height, const std::vector<SolidRect>& rects,
                                    const std::vector<GPUFillStyle*>& styles, const ColorTransform* transform) {
    if (!renderer.beginRender(target, 0, 0, width, height)) {
        return false;
    }
    renderer.clear(0xFFFFFFFFu, true, false, false);
    DrawTransform drawTransform;
    // In 16.16 fixed point 65536 is 1.0, so this is the identity; form must name the fixed
    // representation to match the member written.
    drawTransform.matrix._fixed = {65536, 0, 0, 65536};
    drawTransform.matrix.form = kMatrixFormFixed;
    drawTransform.colorTransform = transform ? *transform : kIdentityColorTransform;
    // Corners run around the rectangle from (x0, y0), and both triangles share the diagonal
    // between corners 0 and 2.
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    // Stops at the shorter list: three rectangles with two styles draw two, and the result is
    // still true.
    for (size_t i = 0; i < rects.size() && i < styles.size(); ++i) {
        const SolidRect& r = rects[i];
        // A refused fill ends the whole frame, yet endRender still has to pair with beginRender;
        // rectangles before it have already been submitted.
        if (!renderer.prepareFill(&drawTransform, nullptr, styles[i], false, 0, 0, 0, nullptr, false)) {
            renderer.endRender();
            return false;
        }
        const auto x0 = static_cast<float>(r.x0 * 20), y0 = static_cast<float>(r.y0 * 20);
        const auto x1 = static_cast<float>(r.x1 * 20), y1 = static_cast<float>(r.y1 * 20);
        const float positions[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        renderer.drawIndexedTriangles(positions, nullptr, kIndices, 6);
    }
    renderer.endRender();
    return true;
}

}  // namespace gpu_test
