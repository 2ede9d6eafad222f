/*
 * Sets up an offscreen OpenGL ES 2 target for tests and reads its pixels back. The constructor
 * works in stages, each failure leaving a skip reason and ending the setup, and m_gl is set only
 * after the last one, so a caller has to see ready() answer true before it draws or reads. The
 * read methods bind the framebuffer themselves but leave the current context alone, while bind()
 * sets both. GL delivers rows bottom up, and the readers turn them so that callers count y from
 * the top.
 */
#include "tests/support/gpu/TestGpuDisplayContext.h"

#include "host/cg/PngWriter.h"

#include <algorithm>
#include <fstream>

namespace gpu_test {

TestGpuDisplayContext::TestGpuDisplayContext(int32_t width, int32_t height) : m_width(width), m_height(height) {
    if (!host::GLContext::platformWorks()) {
        m_skipReason = "Mesa's surfaceless EGL display cannot be initialised on this machine";
        return;
    }
    m_context = host::GLContext::create(host::GLContext::kApiOpenGLES2);
    if (!m_context || !host::GLContext::makeCurrent(m_context.get())) {
        m_skipReason = "no OpenGL ES 2 context on the surfaceless EGL display";
        // With the context dropped, the destructor has nothing to tear down.
        m_context.reset();
        return;
    }
    host::GLFunctions* gl = m_context->functions();
    // From here on a failure keeps m_context, so the destructor can still delete whatever names
    // were generated.
    if (!gl) {
        m_skipReason = "the GL driver lacks an entry point of the function table";
        return;
    }
    gl->glGenFramebuffers(1, &m_framebuffer);
    gl->glGenRenderbuffers(1, &m_renderbuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        m_skipReason = "an RGBA8 framebuffer object is incomplete on this driver";
        return;
    }
    gl->glViewport(0, 0, width, height);
    m_gl = gl;
}

TestGpuDisplayContext::~TestGpuDisplayContext() {
    // GL names can only be deleted while their context is current. Names still 0 after an early
    // stop are ignored by GL, and the thread lets go of the context before m_context gives up its
    // reference.
    if (m_context && host::GLContext::makeCurrent(m_context.get())) {
        if (host::GLFunctions* gl = m_context->functions()) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl->glDeleteFramebuffers(1, &m_framebuffer);
            gl->glDeleteRenderbuffers(1, &m_renderbuffer);
        }
        host::GLContext::makeCurrent(nullptr);
    }
}

void TestGpuDisplayContext::bind() {
    host::GLContext::makeCurrent(m_context.get());
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    m_gl->glViewport(0, 0, m_width, m_height);
}

std::vector<uint8_t> TestGpuDisplayContext::readPixels() {
    std::vector<uint8_t> bottomUp(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // Rows must be packed tightly to fit the buffer: an alignment of 8 left by other code would
    // pad a 3 pixel row from 12 to 16 bytes and write past the end.
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl->glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL rows run bottom up.
    std::vector<uint8_t> rows(bottomUp.size());
    const size_t rowBytes = static_cast<size_t>(m_width) * 4;
    for (int32_t y = 0; y < m_height; ++y) {
        // With a height of 3, output row 0 comes from GL row 2 and output row 2 from GL row 0.
        std::copy_n(bottomUp.data() + static_cast<size_t>(m_height - 1 - y) * rowBytes, rowBytes,
                    rows.data() + static_cast<size_t>(y) * rowBytes);
    }
    return rows;
}

uint32_t TestGpuDisplayContext::pixelAt(int32_t x, int32_t y) {
    uint8_t rgba[4] = {};
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl->glReadPixels(x, m_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The bytes arrive as R, G, B, A, so opaque red {255, 0, 0, 255} becomes 0xFFFF0000. Widening
    // before the shift keeps an alpha of 128 or more out of the sign bit of an int.
    return (uint32_t{rgba[3]} << 24) | (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
}

bool TestGpuDisplayContext::writePng(const std::string& path, const std::vector<uint8_t>& rgba, int32_t width,
                                     int32_t height) {
    host::PngImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.colorType = host::PngColorType::Rgba;
    image.samples.assign(rgba.begin(), rgba.end());
    const std::vector<uint8_t> bytes = host::writePng(image);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace gpu_test
