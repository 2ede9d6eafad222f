/*
 * Keeps a canvas's pixels in one GL texture that can be bound for sampling and read back by a
 * test. The texture is created in the constructor and its name doubles as the state: once
 * discardTexture() sets it to 0, binding answers false and the destructor has nothing to delete.
 * The function table is held by reference, so it must outlive the canvas, and its context must be
 * current in these calls.
 */
#include "tests/support/gpu/TestTextureCanvas.h"

namespace gpu_test {

TestTextureCanvas::TestTextureCanvas(host::GLFunctions& gl, int32_t width, int32_t height, uint32_t flags)
    : Canvas(nullptr, width, height, 8, flags), m_gl(gl) {
    m_gl.glGenTextures(1, &m_texture);
    m_gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled.
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    m_gl.glBindTexture(GL_TEXTURE_2D, 0);
}

TestTextureCanvas::~TestTextureCanvas() {
    if (m_texture) {
        m_gl.glDeleteTextures(1, &m_texture);
    }
}

bool TestTextureCanvas::bindTexture(IGPURenderInterface*, int32_t unit, int32_t) {
    ++binds;
    m_gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    m_gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    return m_texture != 0;
}

void TestTextureCanvas::unbindTexture(IGPURenderInterface*, int32_t unit) {
    m_gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    m_gl.glBindTexture(GL_TEXTURE_2D, 0);
}

void TestTextureCanvas::discardTexture(IGPURenderInterface*, bool keepName) {
    ++discards;
    // With keepName the texture and its texels stay and only the counter moves.
    if (!keepName && m_texture) {
        m_gl.glDeleteTextures(1, &m_texture);
        m_texture = 0;
    }
}

std::vector<uint8_t> TestTextureCanvas::readTexels() {
    std::vector<uint8_t> texels(static_cast<size_t>(width()) * static_cast<size_t>(height()) * 4);
    GLint previous = 0;
    // The caller's framebuffer is put back afterwards, so a read in the middle of rendering does
    // not redirect later drawing.
    m_gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    m_gl.glGenFramebuffers(1, &framebuffer);
    m_gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    m_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    m_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl.glReadPixels(0, 0, width(), height(), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    m_gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    m_gl.glDeleteFramebuffers(1, &framebuffer);
    return texels;
}

}  // namespace gpu_test
