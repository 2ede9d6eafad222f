// Vertex data and draw calls: the attribute cache, buffer draws, normals,
// culling, the recycled buffer names, and vertex data that outlive their
// renderer.
#include "tests/render/gpu/RendererFixture.h"

#include <functional>
#include <string>

namespace gpu_test {
namespace {

// Runs the renderer's draw methods on a 32 x 32 offscreen canvas and checks the GL calls they
// issue rather than the pixels. Calls collect in the trace behind gl(): a test clears it, draws,
// then counts calls by name or reads their recorded arguments. SetUp opens the render pass and
// TearDown closes it, so the test bodies draw straight away. State carries over from one draw to
// the next inside a test, and several tests depend on that: the attribute cache, the bound buffers
// and the pool of buffer names.
class DrawCalls : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // A skip in the base SetUp returns from that function only, so without this check the
        // lines below would go on with a fixture that was not set up.
        if (IsSkipped()) {
            return;
        }
        canvas = offscreen(32, 32);
        ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, 32, 32));
        // Drops the calls made by the set-up, so that a test which does not clear the trace
        // itself, such as the first one, counts its own draws alone.
        gl().clearTrace();
    }
    void TearDown() override {
        // The renderer is null here after a skipped set-up and after the orphan test, which ends
        // the pass and destroys the renderer itself.
        if (renderer) {
            renderer->endRender();
        }
        RendererTest::TearDown();
    }
    // Enables and disables of one attribute in the trace.
    size_t traced(const char* name, double index) {
        size_t count = 0;
        for (const auto& c : gl().trace()) {
            // Arguments are recorded as doubles, so an attribute index and an enum such as
            // GL_CULL_FACE compare the same way. That lets the culling test use this helper for
            // glEnable and glDisable too.
            count += std::string(c.name) == name && c.arguments[0] == index ? 1 : 0;
        }
        return count;
    }
    TestTextureCanvas* canvas = nullptr;
};

TEST_F(DrawCalls, ConsecutiveRectanglesEnableThePositionsOnce) {
    renderer->fillRect(0, 0, 100, 100);
    renderer->fillRect(100, 100, 200, 200);
    EXPECT_EQ(1u, traced("glEnableVertexAttribArray", 0));
    EXPECT_EQ(2u, gl().countCalls("glDrawArrays"));
    // The stack array of the second call lies where the first one's did:
    // its pointer is not given again.
    EXPECT_EQ(1u, gl().countCalls("glVertexAttribPointer"));
    // The tests here use attributes 0 to 3: positions, normals, texture coordinates and colours.
    // The context therefore has to offer at least four.
    GLint enabled = 0;
    gl().glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &enabled);
    EXPECT_GE(enabled, 4);
}

TEST_F(DrawCalls, ABufferDrawMakesTheNextClientDrawSpecifyItsArraysAgain) {
    const float positions[] = {0, 0, 20, 0, 0, 20};
    const uint16_t indices[] = {0, 1, 2};
    // Puts this client array into the attribute cache first. The last draw of the test passes the
    // same pointer again, so a cache that missed the buffer draw in between would wrongly take it
    // as already set.
    renderer->drawIndexedTriangles(positions, nullptr, indices, 3);
    std::unique_ptr<IGPUVertexData> vertices(renderer->createVertexData());
    std::unique_ptr<IGPUVertexData> triangle(renderer->createVertexData());
    // The component count comes before the vertex count: six floats make 3 vertices of 2
    // components. An index buffer reports 1 component.
    vertices->setVertices(2, 3, positions);
    triangle->setIndices(3, indices);
    EXPECT_EQ(3, vertices->count());
    EXPECT_EQ(2, vertices->components());
    EXPECT_EQ(1, triangle->components());
    gl().clearTrace();
    renderer->drawVertexBuffers(vertices.get(), nullptr, triangle.get());
    const host::GLFunctions::Call* draw = call("glDrawElements");
    ASSERT_NE(nullptr, draw);
    EXPECT_EQ(3.0, draw->arguments[1]);
    EXPECT_EQ(0.0, draw->arguments[3]) << "indices from the bound buffer, offset 0";
    // Buffers are unbound after the draw.
    GLint arrayBuffer = -1, elementBuffer = -1;
    // Both values start at -1, so a query that wrote nothing would not pass for an unbound buffer.
    gl().glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    gl().glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    EXPECT_EQ(0, arrayBuffer);
    EXPECT_EQ(0, elementBuffer);

    gl().clearTrace();
    renderer->drawIndexedTriangles(positions, nullptr, indices, 3);
    // One new pointer and one new enable: the buffer draw has to leave attribute 0 marked as
    // unknown, or this draw would read its positions through the pointer set for the buffer.
    EXPECT_EQ(1u, gl().countCalls("glVertexAttribPointer"));
    EXPECT_EQ(1u, traced("glEnableVertexAttribArray", 0));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl().glGetError());
}

TEST_F(DrawCalls, OptionalArraysAreUsedOnlyWhenGivenAndSwitchedOffAfterwards) {
    const float positions[] = {0, 0, 20, 0, 0, 20, 20, 20};
    const float normals[] = {0, 1, 0, 1, 0, 1, 0, 1};
    const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const uint32_t colours[] = {0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    // The three counts are used for enables and disables alike: 1 means the array is switched on
    // for the draw and off again after it, 0 means the attribute is not touched.
    struct Case {
        const char* what;
        std::function<void()> draw;
        size_t normalsEnabled;
        size_t textureEnabled;
        size_t coloursEnabled;
    };
    // The stroked line runs from the first point to positions + 6, the fourth one, which is the
    // diagonal from (0, 0) to (20, 20). The stroked shapes expect normals although the caller
    // passes none.
    const Case cases[] = {
        {"triangles without normals", [&] { renderer->drawIndexedTriangles(positions, nullptr, indices, 6); }, 0, 0,
         0},
        {"triangles with normals", [&] { renderer->drawIndexedTriangles(positions, normals, indices, 6); }, 1, 0, 0},
        {"textured without colours",
         [&] { renderer->drawTexturedTriangles(positions, uv, nullptr, indices, 6); }, 0, 1, 0},
        {"textured with colours", [&] { renderer->drawTexturedTriangles(positions, uv, colours, indices, 6); }, 0, 1,
         1},
        {"stroked outline", [&] { renderer->drawRectOutline(0, 0, 20, 20, false); }, 1, 0, 0},
        {"outline as lines", [&] { renderer->drawRectOutline(0, 0, 20, 20, true); }, 0, 0, 0},
        {"stroked line", [&] { renderer->drawLine(positions, positions + 6, false); }, 1, 0, 0},
        {"unit quad", [&] { renderer->drawUnitQuad(); }, 0, 0, 0},
        {"indexed lines", [&] { renderer->drawIndexedLines(positions, indices, 6); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        gl().clearTrace();
        c.draw();
        EXPECT_EQ(c.normalsEnabled, traced("glEnableVertexAttribArray", 1)) << c.what;
        EXPECT_EQ(c.normalsEnabled, traced("glDisableVertexAttribArray", 1)) << c.what;
        EXPECT_EQ(c.textureEnabled, traced("glEnableVertexAttribArray", 2)) << c.what;
        EXPECT_EQ(c.textureEnabled, traced("glDisableVertexAttribArray", 2)) << c.what;
        EXPECT_EQ(c.coloursEnabled, traced("glEnableVertexAttribArray", 3)) << c.what;
        EXPECT_EQ(c.coloursEnabled, traced("glDisableVertexAttribArray", 3)) << c.what;
        // Attribute 0 is the exception to switching off, which is what lets consecutive draws
        // share a single enable.
        EXPECT_EQ(0u, traced("glDisableVertexAttribArray", 0)) << c.what << ": positions stay enabled";
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl().glGetError()) << c.what;
    }
}

TEST_F(DrawCalls, OutlinesAndLinesIssueTheirPrimitives) {
    const float p0[] = {0, 0};
    const float p1[] = {30, 40};
    struct Case {
        const char* what;
        std::function<void()> draw;
        GLenum mode;
        int count;
    };
    // The last argument of the outline and line calls picks the primitive: false gives a triangle
    // strip, true gives GL lines, with 4 vertices for the loop and 2 for the single line.
    const Case cases[] = {
        {"outline strip", [&] { renderer->drawRectOutline(0, 0, 20, 20, false); }, GL_TRIANGLE_STRIP, 18},
        {"outline loop", [&] { renderer->drawRectOutline(0, 0, 20, 20, true); }, GL_LINE_LOOP, 4},
        {"line strip", [&] { renderer->drawLine(p0, p1, false); }, GL_TRIANGLE_STRIP, 4},
        {"line", [&] { renderer->drawLine(p0, p1, true); }, GL_LINES, 2},
        {"rectangle", [&] { renderer->fillRect(0, 0, 1, 1); }, GL_TRIANGLE_STRIP, 4},
    };
    for (const Case& c : cases) {
        gl().clearTrace();
        c.draw();
        const host::GLFunctions::Call* draw = call("glDrawArrays");
        ASSERT_NE(nullptr, draw) << c.what;
        // glDrawArrays takes mode, first and count, so the mode is argument 0 and the vertex count
        // argument 2.
        EXPECT_EQ(static_cast<double>(c.mode), draw->arguments[0]) << c.what;
        EXPECT_EQ(static_cast<double>(c.count), draw->arguments[2]) << c.what;
    }
}

TEST_F(DrawCalls, CullingIsTouchedOnlyWhenAsked) {
    // Three vertices of five floats, x, y, u, v, t: the second one is at (20, 0) with u = 1, v = 0
    // and t = 1.
    const float vertices[] = {0, 0, 0, 0, 1, 20, 0, 1, 0, 1, 0, 20, 0, 1, 1};
    const uint16_t indices[] = {0, 1, 2};
    struct Case {
        int32_t culling;
        bool withIndices;
        size_t enables;
        double face;
    };
    // Culling 0 leaves the GL state alone, 1 culls back faces and -1 front faces. The face of the
    // first two rows is not read, because they expect no glCullFace call.
    const Case cases[] = {{0, true, 0, 0}, {0, false, 0, 0}, {1, true, 1, GL_BACK}, {-1, false, 1, GL_FRONT}};
    for (const Case& c : cases) {
        gl().clearTrace();
        renderer->drawUVTTriangles(vertices, 3, c.withIndices ? indices : nullptr, 3, c.culling);
        EXPECT_EQ(c.enables, traced("glEnable", GL_CULL_FACE)) << c.culling;
        EXPECT_EQ(c.enables, traced("glDisable", GL_CULL_FACE)) << c.culling;
        EXPECT_EQ(c.enables, gl().countCalls("glCullFace")) << c.culling;
        if (c.enables) {
            EXPECT_EQ(c.face, call("glCullFace")->arguments[0]);
        }
        EXPECT_EQ(c.withIndices ? 1u : 0u, gl().countCalls("glDrawElements")) << c.culling;
        // (x, y) and (u, v, t) from one interleaved array of 20-byte vertices.
        const host::GLFunctions::Call* texture = nullptr;
        for (const auto& traced : gl().trace()) {
            // Inside this loop the name traced is the recorded call, not the counting method.
            // Attribute 2 carries the texture coordinates.
            if (std::string(traced.name) == "glVertexAttribPointer" && traced.arguments[0] == 2.0) {
                texture = &traced;
            }
        }
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(2.0, texture->arguments[0]);
        // Size 3 stands for u, v and t, and the stride of 20 bytes is five floats of 4 bytes. The
        // pointer starts two floats in, just past x and y.
        EXPECT_EQ(3.0, texture->arguments[1]);
        EXPECT_EQ(20.0, texture->arguments[4]);
        EXPECT_EQ(static_cast<double>(reinterpret_cast<uintptr_t>(vertices + 2)), texture->arguments[5]);
    }
}

TEST_F(DrawCalls, BufferNamesAreRecycled) {
    auto* first = static_cast<Opengles2VertexData*>(renderer->createVertexData());
    const uint32_t name = first->buffer();
    EXPECT_NE(0u, name);
    // Deleted by hand because the name has to be back in the pool before the next object is
    // created.
    delete first;
    EXPECT_EQ(1u, renderer->pooledBufferNames());
    gl().clearTrace();
    std::unique_ptr<Opengles2VertexData> second(static_cast<Opengles2VertexData*>(renderer->createVertexData()));
    EXPECT_EQ(name, second->buffer());
    EXPECT_EQ(0u, gl().countCalls("glGenBuffers"));
    // The second object still holds the recycled name and the pool is empty, so the third must get
    // another one. The first is gone, which leaves two live objects.
    std::unique_ptr<Opengles2VertexData> third(static_cast<Opengles2VertexData*>(renderer->createVertexData()));
    EXPECT_NE(name, third->buffer());
    EXPECT_EQ(2, renderer->liveVertexData());
}

TEST_F(DrawCalls, VertexDataOutlivingTheirRendererBecomeOrphans) {
    std::unique_ptr<IGPUVertexData> held(renderer->createVertexData());
    std::unique_ptr<IGPUVertexData> also(renderer->createVertexData());
    const float positions[] = {0, 0, 1, 1};
    held->setVertices(2, 2, positions);
    // The pass is ended here because TearDown skips endRender once the renderer is null.
    renderer->endRender();
    renderer.reset();
    auto* orphan = static_cast<Opengles2VertexData*>(held.get());
    EXPECT_TRUE(orphan->isOrphan());
    // The count given before the renderer went away, 2 vertices of 2 components, can still be read
    // from the orphan.
    EXPECT_EQ(2, orphan->count());
    // Touching an orphan reaches no renderer (asan reports any use).
    gl().clearTrace();
    held->setVertices(2, 1, positions);
    held->bindBuffer();
    EXPECT_EQ(0u, gl().trace().size());
    // Both destructors run after the renderer's own, so they too must manage without it.
    held.reset();
    also.reset();
}

}  // namespace
}  // namespace gpu_test
