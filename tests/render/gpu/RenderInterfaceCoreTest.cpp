// The render interface's core: frame start and the clip, lazy depth and
// stencil clears, the view transform, the resource registry and the release
// of every GL object.
#include "tests/render/gpu/RendererFixture.h"

#include "render/gpu/interface/IGPUTextureInterface.h"


namespace gpu_test {
namespace {

// Drives one renderer against a real GL context and checks it from two sides: the state its
// accessors report, and the calls and state that GL itself recorded. Most tests make a canvas with
// offscreen(), open a frame on it with beginRender(), act, and close the frame with endRender(),
// because clip, viewport and the dirty flags belong to a frame. The GL trace keeps growing until
// clearTrace(), so a test that counts calls clears it or notes its size first. The registry test
// needs no frame and uses stub textures that record their release.
class RenderInterfaceCore : public RendererTest {};

TEST_F(RenderInterfaceCore, ConstructionAndInitialisationSetTheDocumentedState) {
    // Checked against the constant and against the plain number, so changing the constant alone
    // makes the test fail.
    EXPECT_EQ(Opengles2RenderInterface::kGpuCacheLimit, renderer->gpuCache()->limitBytes);
    EXPECT_EQ(20971520, renderer->gpuCache()->limitBytes);
    EXPECT_GE(renderer->maxTextureSize(), 2048);
    // The expected value comes from the driver, so this line holds with or without the extension.
    // The second renderer below forces the case where it is absent.
    EXPECT_EQ(gl().hasExtension("GL_NV_shader_framebuffer_fetch"), renderer->hasFramebufferFetch());
    EXPECT_EQ(nullptr, renderer->target());
    EXPECT_FALSE(renderer->isDrawingMask());
    EXPECT_EQ(0, renderer->maskDepth());
    EXPECT_EQ(nullptr, renderer->viewDisplayList());
    // Operations of later parts answer false or null.
    EXPECT_EQ(nullptr, renderer->createGPUFilter(nullptr));
    EXPECT_FALSE(renderer->prepareText(nullptr, nullptr));

    // The extension is hidden before the second renderer initialises, so even a driver that has it
    // must give false there.
    gl().faults().hiddenExtension = "GL_NV_shader_framebuffer_fetch";
    Opengles2RenderInterface other(&display);
    other.initialize();
    EXPECT_FALSE(other.hasFramebufferFetch());
}

TEST_F(RenderInterfaceCore, UnitsPerPixelKeepTheirFlooredLogarithm) {
    struct Case {
        int32_t units;
        int32_t log2;
    };
    // The logarithm rounds down: 20 lies between 16 and 32 and gives 4, while 31 still gives 4 and
    // 32 gives 5. Zero and negative units have no logarithm and give 0, yet unitsPerPixel() still
    // returns them unchanged, -3 included.
    const Case cases[] = {{20, 4}, {1, 0}, {0, 0}, {-3, 0}, {2, 1}, {16, 4}, {31, 4}, {32, 5}, {1 << 30, 30}};
    for (const Case& c : cases) {
        renderer->setUnitsPerPixel(c.units);
        EXPECT_EQ(c.units, renderer->unitsPerPixel());
        EXPECT_EQ(c.log2, renderer->unitsPerPixelLog2()) << c.units;
    }
}

TEST_F(RenderInterfaceCore, BeginRenderOnTheCurrentTargetChangesNothing) {
    TestTextureCanvas* canvas = offscreen(40, 30);
    ASSERT_TRUE(renderer->beginRender(canvas, 5, 6, 20, 25));
    // Copied element by element, so the later comparison is with the values from before the second
    // beginRender().
    const int32_t scissor[4] = {renderer->scissor()[0], renderer->scissor()[1], renderer->scissor()[2],
                                renderer->scissor()[3]};
    // Puts blending into a known state before the trace is measured. The same request further down
    // may then add no call, unless the second beginRender() made the renderer forget that state.
    renderer->setBlending(true);
    const size_t before = gl().trace().size();
    // Passes a different clip on purpose. The target is already current, so the new rectangle is
    // ignored and the first scissor stays.
    EXPECT_TRUE(renderer->beginRender(canvas, 0, 0, 2, 2));
    // Only making the context current: no GL call at all.
    EXPECT_EQ(before, gl().trace().size());
    EXPECT_EQ(scissor[0], renderer->scissor()[0]);
    EXPECT_EQ(scissor[3], renderer->scissor()[3]);
    renderer->setBlending(true);
    EXPECT_EQ(before, gl().trace().size()) << "the blend cache was reset";
    renderer->endRender();
}

TEST_F(RenderInterfaceCore, ClipsAreClampedAndFlippedForTheScreen) {
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t clip[4];
        // The expected result of beginRender(): false when nothing of the clip is left inside the
        // target.
        bool drawn;
        // Left, top, right and bottom edges, not a width and a height.
        int32_t scissor[4];
    };
    // The canvas is 40 by 30. Clamping turns -5, -6, 50, 60 into 0, 0, 40, 30, and a clip starting
    // at x 45 lies past the right edge, so it becomes empty. The screen counts y from the bottom:
    // top 6 and bottom 25 become 30 - 25 = 5 and 30 - 6 = 24. Targets without the screen flag keep
    // their y values.
    const Case cases[] = {
        {"offscreen inside", kCanvasOffscreenTarget, {5, 6, 20, 25}, true, {5, 6, 20, 25}},
        {"offscreen overhanging", kCanvasOffscreenTarget, {-5, -6, 50, 60}, true, {0, 0, 40, 30}},
        {"offscreen outside", kCanvasOffscreenTarget, {45, 0, 90, 30}, false, {0, 0, 0, 0}},
        {"offscreen empty", kCanvasOffscreenTarget, {10, 10, 10, 20}, false, {0, 0, 0, 0}},
        {"screen flipped", kCanvasScreen, {5, 6, 20, 25}, true, {5, 5, 20, 24}},
        {"other target", 0, {5, 6, 20, 25}, true, {5, 6, 20, 25}},
    };
    for (const Case& c : cases) {
        TestTextureCanvas* canvas = offscreen(40, 30, c.flags);
        EXPECT_EQ(c.drawn, renderer->beginRender(canvas, c.clip[0], c.clip[1], c.clip[2], c.clip[3])) << c.what;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.scissor[i], renderer->scissor()[i]) << c.what << " " << i;
        }
        // The trace is not cleared between cases, so the last glScissor call is the one that
        // belongs to this case.
        const host::GLFunctions::Call* scissor = call("glScissor", gl().countCalls("glScissor") - 1);
        ASSERT_NE(nullptr, scissor) << c.what;
        // glScissor takes a width as its third argument, so edges 5 and 20 must arrive as 15.
        EXPECT_EQ(c.scissor[2] - c.scissor[0], scissor->arguments[2]) << c.what;
        // Offscreen targets draw unscissored (the rectangle is the
        // copy-back); an empty clip scissors everything away.
        GLboolean scissorTest = GL_FALSE;
        gl().glGetBooleanv(GL_SCISSOR_TEST, &scissorTest);
        // The scissor test is off for just one combination, an offscreen target with a clip that
        // is not empty. The screen, the target without flags and both empty clips have it on.
        EXPECT_EQ(!(c.drawn && (c.flags & kCanvasOffscreenTarget)), scissorTest == GL_TRUE) << c.what;
        EXPECT_EQ(40, renderer->viewport()[2]) << c.what;
        EXPECT_EQ(30, renderer->targetHeight()) << c.what;
        // Also needed when beginRender() returned false: the viewport and height checked above
        // show that the target was set all the same.
        renderer->endRender();
    }
}

TEST_F(RenderInterfaceCore, DepthAndStencilAreClearedTogetherOncePerFrame) {
    struct Case {
        const char* what;
        bool colour, depth, stencil;
        GLbitfield firstMask;
    };
    const GLbitfield depthStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    const Case cases[] = {
        {"depth asked", false, true, false, depthStencil},
        {"stencil asked", false, false, true, depthStencil},
        {"colour and depth", true, true, false, depthStencil | GL_COLOR_BUFFER_BIT},
        {"colour only", true, false, false, GL_COLOR_BUFFER_BIT},
    };
    for (const Case& c : cases) {
        TestTextureCanvas* canvas = offscreen(16, 16);
        ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, 16, 16)) << c.what;
        // Cleared after beginRender(), so only the calls made by the three clears below are
        // counted.
        gl().clearTrace();
        // The first request varies with the case; the next two ask for depth alone and stencil
        // alone. Either one clears both buffers if they are still dirty and does nothing
        // otherwise.
        renderer->clear(0x80FF0000u, c.colour, c.depth, c.stencil);
        renderer->clear(0x80FF0000u, false, true, false);
        renderer->clear(0x80FF0000u, false, false, true);
        // Two clears happen only for colour alone: the first leaves depth and stencil dirty, the
        // depth request then clears both, and the stencil request finds nothing to do. In the
        // other cases the first call has already cleared them.
        const size_t expectedClears = c.depth || c.stencil || !c.colour ? 1 : 2;
        ASSERT_EQ(expectedClears, gl().countCalls("glClear")) << c.what;
        EXPECT_EQ(static_cast<double>(c.firstMask), call("glClear")->arguments[0]) << c.what;
        if (c.colour) {
            const host::GLFunctions::Call* colour = call("glClearColor");
            // The colour has alpha in its top byte: 0x80FF0000 is alpha 128 and red 255. Red must
            // arrive as 1.0 and not as about 0.5, so it is not multiplied by alpha.
            EXPECT_FLOAT_EQ(1.0f, static_cast<float>(colour->arguments[0])) << c.what;
            EXPECT_FLOAT_EQ(128.0f / 255.0f, static_cast<float>(colour->arguments[3])) << c.what;
        }
        // Writes and tests are off again after the clear.
        GLboolean depthWrites = GL_TRUE;
        gl().glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_EQ(GL_FALSE, depthWrites) << c.what;
        GLint stencilWrites = -1;
        gl().glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilWrites);
        EXPECT_EQ(0, stencilWrites) << c.what;
        EXPECT_FALSE(renderer->depthDirty()) << c.what;
        renderer->endRender();
        // The next frame marks both dirty again.
        ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, 16, 16));
        EXPECT_TRUE(renderer->depthDirty());
        EXPECT_TRUE(renderer->stencilDirty());
        renderer->endRender();
    }
}

TEST_F(RenderInterfaceCore, TheViewTransformMapsDrawingUnitsToClipSpace) {
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t viewport[4];
        float expected[4];
    };
    // The values are x scale, y scale, x offset and y offset. At 20 units per pixel, 40 by 30
    // pixels are 800 by 600 units, which must span the 2 units of clip space. A viewport origin of
    // 10, 6 moves the offsets by 2 * 10 / 40 = 0.5 and 2 * 6 / 30 = 0.4, giving -1.5 and -1.4. The
    // screen negates the y scale and starts at +1, so y 0 is at the top.
    const Case cases[] = {
        {"offscreen", kCanvasOffscreenTarget, {0, 0, 40, 30}, {2.0f / 800, 2.0f / 600, -1, -1}},
        {"offscreen shifted", kCanvasOffscreenTarget, {10, 6, 40, 30}, {2.0f / 800, 2.0f / 600, -1.5f, -1.4f}},
        {"screen", kCanvasScreen, {0, 0, 40, 30}, {2.0f / 800, -2.0f / 600, -1, 1}},
    };
    for (const Case& c : cases) {
        TestTextureCanvas* canvas = offscreen(40, 30, c.flags);
        ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, 40, 30)) << c.what;
        // Has to follow beginRender(), which sets the viewport to the size of the target.
        renderer->setViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        float transform[4];
        renderer->viewTransform(transform);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(c.expected[i], transform[i]) << c.what << " " << i;
        }
        // A point: twips (400, 0) lands at clip x 0 on the unshifted view.
        renderer->endRender();
    }
}

// A registered texture that counts how the renderer lets it go, and may
// unregister itself (or another) as it does.
class RegistryTexture final : public IGPUTextureInterface {
public:
    bool bindTexture(IGPURenderInterface*, int32_t, int32_t) override { return false; }
    void unbindTexture(IGPURenderInterface*, int32_t) override {}
    // Calls back into the registry while the renderer is still walking it, which is the situation
    // the destruction part of the test needs.
    void discardTexture(IGPURenderInterface* renderInterface, bool keepName) override {
        releasedBy.push_back(renderInterface);
        keptName = keepName;
        if (unregisterOnRelease) {
            // With a second texture set, that one is unregistered instead of this one, not in
            // addition to it.
            unregisterOnRelease->unregisterResource(also ? also : this);
        }
    }
    int32_t width() const override { return 1; }
    int32_t height() const override { return 1; }
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }

    // One entry per release, so comparing with a one-element vector checks both the number of
    // calls and the renderer named.
    std::vector<IGPURenderInterface*> releasedBy;
    // Starts as true so that a later false can only come from discardTexture().
    bool keptName = true;
    IGPURenderInterface* unregisterOnRelease = nullptr;
    IGPUTextureInterface* also = nullptr;
};

TEST_F(RenderInterfaceCore, TheRegistryKeepsOneEntryAndNullsEntriesWhileDestroying) {
    RegistryTexture a, b, c;
    renderer->registerResource(&a);
    renderer->registerResource(&a);
    renderer->registerResource(&b);
    // The second registration of a adds nothing, so a and b make two entries.
    EXPECT_EQ(2u, renderer->resources().size());
    EXPECT_TRUE(renderer->isResourceRegistered(&a));
    EXPECT_FALSE(renderer->isResourceRegistered(&c));
    // Unregistering a texture that was never registered must leave the others alone.
    renderer->unregisterResource(&c);
    renderer->unregisterResource(&a);
    EXPECT_EQ(std::vector<IGPUTextureInterface*>{&b}, renderer->resources());

    // A release while running: last to first, this renderer named.
    renderer->registerResource(&a);
    // The registration order is now b, a, c, so a walk from last to first reaches c before b.
    renderer->registerResource(&c);
    renderer->releaseResources();
    EXPECT_EQ(std::vector<IGPURenderInterface*>{renderer.get()}, a.releasedBy);
    EXPECT_EQ(std::vector<IGPURenderInterface*>{renderer.get()}, b.releasedBy);
    EXPECT_FALSE(a.keptName);
    EXPECT_EQ(3u, renderer->resources().size()) << "a release while running keeps the registry";

    // Destruction: each resource unregisters itself and c unregisters b
    // (below it) too; the walk still reaches every remaining one, with no
    // renderer named.
    Opengles2RenderInterface* raw = renderer.get();
    a.unregisterOnRelease = raw;
    c.unregisterOnRelease = raw;
    // When c is released it takes b out of the registry, although b's turn has not come yet. The
    // walk must cope with an entry that disappears ahead of it.
    c.also = &b;
    a.releasedBy.clear();
    b.releasedBy.clear();
    c.releasedBy.clear();
    // The textures live on the stack and must outlive the renderer, which calls them from its
    // destructor. They call back through the raw pointer because reset() empties the unique_ptr
    // before it deletes the object.
    renderer.reset();
    EXPECT_EQ(std::vector<IGPURenderInterface*>{nullptr}, c.releasedBy);
    EXPECT_TRUE(b.releasedBy.empty()) << "b was unregistered before its turn";
    EXPECT_EQ(std::vector<IGPURenderInterface*>{nullptr}, a.releasedBy);
}

TEST_F(RenderInterfaceCore, ReleasingResourcesDeletesEveryGLName) {
    TestTextureCanvas* canvas = offscreen(100, 20);
    ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, 100, 20));
    renderer->endRender();
    std::unique_ptr<IGPUVertexData> first(renderer->createVertexData());
    std::unique_ptr<IGPUVertexData> second(renderer->createVertexData());
    // The names are read before the release, as the accessors give 0 afterwards.
    const GLuint framebuffer = renderer->offscreenFramebuffer();
    const GLuint colour = renderer->colorRenderbuffer();
    const GLuint depth = renderer->depthRenderbuffer();
    const auto firstBuffer = static_cast<double>(static_cast<Opengles2VertexData*>(first.get())->buffer());
    const auto secondBuffer = static_cast<double>(static_cast<Opengles2VertexData*>(second.get())->buffer());
    // Destroying vertex data does not delete its GL buffer. The name goes back to the renderer's
    // pool, so the pool holds two until the release empties it.
    first.reset();
    second.reset();
    EXPECT_EQ(2u, renderer->pooledBufferNames());
    gl().clearTrace();
    renderer->releaseResources();

    const host::GLFunctions::Call* framebuffers = call("glDeleteFramebuffers");
    ASSERT_NE(nullptr, framebuffers);
    EXPECT_EQ(1.0, framebuffers->arguments[0]);
    const host::GLFunctions::Call* renderbuffers = call("glDeleteRenderbuffers");
    ASSERT_NE(nullptr, renderbuffers);
    // The first argument is the number of names. GL ignores zeros in the list, so a renderbuffer
    // that was never made can be passed along with the others.
    EXPECT_EQ(3.0, renderbuffers->arguments[0]);
    const host::GLFunctions::Call* buffers = call("glDeleteBuffers");
    ASSERT_NE(nullptr, buffers);
    EXPECT_EQ(2.0, buffers->arguments[0]);
    EXPECT_NE(nullptr, call("glUseProgram"));
    EXPECT_EQ(0u, renderer->pooledBufferNames());
    EXPECT_EQ(0u, renderer->offscreenFramebuffer());
    EXPECT_EQ(0u, renderer->colorRenderbuffer());
    // GL agrees: none of those names is an object any more.
    auto isFramebuffer = reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(
        host::GLContext::procAddress("glIsFramebuffer"));
    // glIsBuffer and its siblings are true only for names of existing objects, so they confirm the
    // deletion independently of the recorded calls.
    auto isBuffer = reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(host::GLContext::procAddress("glIsBuffer"));
    auto isRenderbuffer = reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(
        host::GLContext::procAddress("glIsRenderbuffer"));
    EXPECT_FALSE(isFramebuffer(framebuffer));
    EXPECT_FALSE(isRenderbuffer(colour));
    EXPECT_FALSE(isRenderbuffer(depth));
    EXPECT_FALSE(isBuffer(static_cast<GLuint>(firstBuffer)));
    EXPECT_FALSE(isBuffer(static_cast<GLuint>(secondBuffer)));

    // The next use makes them again.
    ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, 100, 20));
    EXPECT_NE(0u, renderer->offscreenFramebuffer());
    renderer->endRender();
}

}  // namespace
}  // namespace gpu_test
