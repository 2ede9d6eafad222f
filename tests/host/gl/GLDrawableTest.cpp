// GL drawables: their pixel size, the renderbuffer storage a context gives
// from them, and presents read back into the drawable's frame image, top row
// first, with the caller's bindings kept.
#include "host/gl/GLDrawable.h"

#include "host/cg/Image.h"
#include "host/gl/GLContext.h"
#include "host/gl/GLFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <cstring>
#include <unistd.h>

namespace host {
namespace {

// Follows a drawable from its size in points to the pixels it presents. Bounds and scale fix the
// pixel size, the context gives the bound renderbuffer storage of that size, GL draws into it, and
// presentRenderbuffer copies the result into the drawable's image. The fixture keeps one current
// context with one framebuffer and one renderbuffer, and attach has to run before a present can
// succeed. The refusal tests check that a failed call leaves the present count and the existing
// storage as they were.
TEST(HostGLDrawableSize, PixelSizeIsBoundsTimesScaleRounded) {
    struct Case {
        Size bounds;
        float scale;
        uint32_t width;
        uint32_t height;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each side is worked out on its own: bounds of -5 by 8 at scale 2 give 0 by 16. Halves round
    // up, so 100.4 becomes 100 and 100.5 becomes 101. Negative and NaN sides become 0, and sides
    // that are too large stop at kMaxPixelSize, even 4 x 1e9, which would still fit in 32 bits.
    const Case cases[] = {
        {{480, 320}, 2, 960, 640},
        {{480, 320}, 1, 480, 320},
        {{100.4f, 100.5f}, 1, 100, 101},
        {{10, 10}, 0, 0, 0},
        {{-5, 8}, 2, 0, 16},
        {{nan, 8}, 1, 0, 8},
        {{1e9f, 4}, 1e9f, GLDrawable::kMaxPixelSize, GLDrawable::kMaxPixelSize},
    };
    for (const Case& c : cases) {
        const auto drawable = GLDrawable::create(c.bounds, c.scale);
        EXPECT_EQ(c.width, drawable->pixelWidth()) << c.bounds.width << " x " << c.scale;
        EXPECT_EQ(c.height, drawable->pixelHeight()) << c.bounds.height << " x " << c.scale;
    }
    const auto drawable = GLDrawable::create({10, 20});
    // The pixel size follows later changes to either value: 7 x 3 is 21 and 5 x 3 is 15.
    drawable->setContentsScale(3);
    drawable->setBounds({7, 5});
    EXPECT_EQ(21u, drawable->pixelWidth());
    EXPECT_EQ(15u, drawable->pixelHeight());
}

class HostGLDrawable : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GLContext::platformWorks()) {
            GTEST_SKIP() << "Mesa's surfaceless EGL platform does not answer on this machine";
        }
        context = GLContext::create(GLContext::kApiOpenGLES2);
        ASSERT_NE(nullptr, context);
        // The context has to be current before the names are generated, since GL calls act on the
        // calling thread's current context.
        ASSERT_TRUE(GLContext::makeCurrent(context.get()));
        gl = context->functions();
        ASSERT_NE(nullptr, gl);
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glGenRenderbuffers(1, &renderbuffer);
    }
    void TearDown() override {
        // The table pointer is null when SetUp skipped or stopped early. The objects are deleted
        // while their context is still current, so the unbinding comes last; a name still 0 is
        // ignored by GL.
        if (gl) {
            gl->glDeleteFramebuffers(1, &framebuffer);
            gl->glDeleteRenderbuffers(1, &renderbuffer);
        }
        GLContext::makeCurrent(nullptr);
    }

    // Gives the renderbuffer the drawable's storage and makes it the colour
    // of the framebuffer, which stays bound.
    void attach(const std::shared_ptr<GLDrawable>& drawable) {
        // storageFromDrawable works on the renderbuffer that is bound, and refuses when none is,
        // so the binding comes first.
        gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        ASSERT_TRUE(context->storageFromDrawable(GL_RENDERBUFFER, drawable));
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl->glCheckFramebufferStatus(GL_FRAMEBUFFER));
        ASSERT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());
    }

    void clearArea(GLint x, GLint y, GLsizei width, GLsizei height, float r, float g, float b, float a) {
        // glClear ignores the viewport but obeys the scissor box, which lets it paint a rectangle
        // without a shader. The coordinates are GL's, counted from the bottom left. The test is
        // switched off again so that later drawing is not clipped.
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(x, y, width, height);
        gl->glClearColor(r, g, b, a);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glDisable(GL_SCISSOR_TEST);
    }

    GLint renderbufferSize(GLenum which) {
        // Starting at -1 keeps a query that wrote nothing apart from a real size of 0, which a
        // detached renderbuffer reports.
        GLint value = -1;
        gl->glGetRenderbufferParameteriv(GL_RENDERBUFFER, which, &value);
        return value;
    }

    std::shared_ptr<GLContext> context;
    GLFunctions* gl = nullptr;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
};

TEST_F(HostGLDrawable, StorageHasTheDrawablesPixelSize) {
    const auto drawable = GLDrawable::create({30, 20}, 2);
    attach(drawable);
    EXPECT_EQ(60, renderbufferSize(GL_RENDERBUFFER_WIDTH));
    EXPECT_EQ(40, renderbufferSize(GL_RENDERBUFFER_HEIGHT));
    EXPECT_EQ(8, renderbufferSize(GL_RENDERBUFFER_RED_SIZE));
    EXPECT_EQ(8, renderbufferSize(GL_RENDERBUFFER_ALPHA_SIZE));
    // Giving storage is not a present: the count stays 0 and there is no image until the first
    // presentRenderbuffer.
    EXPECT_EQ(0u, drawable->presentCount());
    EXPECT_EQ(nullptr, drawable->presentedImage());
}

TEST_F(HostGLDrawable, PresentReadsTheFrameBackTopRowFirst) {
    const auto drawable = GLDrawable::create({16, 8});
    drawable->setOpaque(true);
    attach(drawable);
    // GL's rows count from the bottom: the lower half red, the upper blue,
    // and one green pixel at GL's (15, 0), the image's bottom right corner.
    clearArea(0, 0, 16, 4, 1, 0, 0, 0.5f);
    clearArea(0, 4, 16, 4, 0, 0, 1, 1);
    // The green pixel lies inside the red half, so it has to be cleared after it or the red would
    // cover it.
    clearArea(15, 0, 1, 1, 0, 1, 0, 1);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(1u, drawable->presentCount());
    const auto image = drawable->presentedImage();
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(16u, image->width());
    ASSERT_EQ(8u, image->height());
    // Pixels are packed as alpha, red, green, blue from the top byte down, so 0xFF0000FF is opaque
    // blue. GL's rows 7 to 4 become the image's rows 0 to 3, which puts the blue half on top.
    EXPECT_EQ(0xFF0000FFu, image->pixel(0, 0));
    EXPECT_EQ(0xFF0000FFu, image->pixel(15, 3));
    // An opaque drawable shows alpha 0.5 as full.
    EXPECT_EQ(0xFFFF0000u, image->pixel(0, 4));
    EXPECT_EQ(0xFFFF0000u, image->pixel(14, 7));
    EXPECT_EQ(0xFF00FF00u, image->pixel(15, 7));

    // Whatever the caller had bound stays bound.
    GLint bound = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLint>(framebuffer), bound);
    gl->glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLint>(renderbuffer), bound);

    // A second present replaces the frame.
    clearArea(0, 0, 16, 8, 0, 1, 1, 1);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(2u, drawable->presentCount());
    EXPECT_EQ(0xFF00FFFFu, drawable->presentedImage()->pixel(3, 3));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());
}

TEST_F(HostGLDrawable, ATranslucentDrawableKeepsPremultipliedAlpha) {
    const auto drawable = GLDrawable::create({4, 4});
    attach(drawable);
    clearArea(0, 0, 4, 4, 0.5f, 0, 0, 0.5f);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    const uint32_t pixel = drawable->presentedImage()->pixel(1, 1);
    // 0.5 of 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1. Red stays
    // at about half and is not divided by alpha back to full.
    EXPECT_NEAR(0x80, pixel >> 24, 1);
    EXPECT_NEAR(0x80, (pixel >> 16) & 0xFF, 1);
    EXPECT_EQ(0u, pixel & 0xFFFF);
}

TEST_F(HostGLDrawable, A565DrawableTruncatesItsColours) {
    const auto drawable = GLDrawable::create({4, 4});
    drawable->setOpaque(true);
    // The colour format has to be set before attach, because the storage is made from the
    // drawable's properties at that moment.
    drawable->setDrawableProperties({false, kGLColorFormatRGB565});
    attach(drawable);
    EXPECT_EQ(5, renderbufferSize(GL_RENDERBUFFER_RED_SIZE));
    EXPECT_EQ(6, renderbufferSize(GL_RENDERBUFFER_GREEN_SIZE));
    clearArea(0, 0, 4, 4, 1, 1, 1, 1);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    // Full channels of 5 and 6 bits, 31 and 63, must widen to 0xFF and not to 0xF8 and 0xFC.
    EXPECT_EQ(0xFFFFFFFFu, drawable->presentedImage()->pixel(2, 2));
}

TEST_F(HostGLDrawable, ANullDrawableDetaches) {
    const auto drawable = GLDrawable::create({8, 8});
    attach(drawable);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    // A null drawable is a valid request, not an error: the call succeeds, the storage shrinks to
    // width 0, and later presents are refused. The count of 1 comes from the present made before.
    ASSERT_TRUE(context->storageFromDrawable(GL_RENDERBUFFER, nullptr));
    EXPECT_EQ(0, renderbufferSize(GL_RENDERBUFFER_WIDTH));
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(1u, drawable->presentCount());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());
}

TEST_F(HostGLDrawable, WhatCannotBePresentedIsRefused) {
    const auto drawable = GLDrawable::create({8, 8});
    // No renderbuffer bound.
    gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_FALSE(context->storageFromDrawable(GL_RENDERBUFFER, drawable));
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
    // A renderbuffer with storage of its own, not from a drawable.
    gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
    // Another target than the renderbuffer.
    EXPECT_FALSE(context->storageFromDrawable(GL_FRAMEBUFFER, drawable));
    // An unknown colour format changes nothing.
    drawable->setDrawableProperties({false, "RGB444"});
    EXPECT_FALSE(context->storageFromDrawable(GL_RENDERBUFFER, drawable));
    // The 8 is the width of the storage set directly above, still there after the refused call.
    EXPECT_EQ(8, renderbufferSize(GL_RENDERBUFFER_WIDTH));
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
    // A drawable that is gone.
    {
        // The test's only reference to this drawable ends with the block, so the renderbuffer
        // outlives the drawable its storage came from, and a present has nowhere to put the frame.
        const auto passing = GLDrawable::create({8, 8});
        attach(passing);
    }
    gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
    // A context that is not current.
    const auto other = GLContext::create(GLContext::kApiOpenGLES2);
    ASSERT_NE(nullptr, other);
    EXPECT_FALSE(other->storageFromDrawable(GL_RENDERBUFFER, drawable));
    EXPECT_FALSE(other->presentRenderbuffer(GL_RENDERBUFFER));
    // Not one of the refused presents was counted.
    EXPECT_EQ(0u, drawable->presentCount());
}

TEST_F(HostGLDrawable, PresentedFramesAreWrittenAsPng) {
    const auto drawable = GLDrawable::create({6, 3});
    // The process id in the name keeps test processes running at the same time from writing to the
    // same file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("glctx-drawable-" + std::to_string(::getpid()) + ".png");
    std::string error;
    // With no frame presented yet, the write fails and fills in the error text.
    EXPECT_FALSE(drawable->writePresentedPng(path.string(), &error));
    EXPECT_FALSE(error.empty());
    attach(drawable);
    clearArea(0, 0, 6, 3, 0, 1, 0, 1);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    ASSERT_TRUE(drawable->writePresentedPng(path.string(), &error)) << error;
    std::ifstream in(path, std::ios::binary);
    // The zeroed buffer makes a missing or too short file fail the comparison. memcmp compares all
    // eight bytes as raw data.
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(0, std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace host
