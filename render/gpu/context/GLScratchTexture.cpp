/*
 * Keeps one RGBA texture that grows to cover the largest width and height asked for so far, and
 * makes it again only when a request does not fit. Callers go through ensure before each use,
 * since a growing request replaces the name they held before.
 */
#include "render/gpu/context/GLScratchTexture.h"

#include "host/gl/GLFunctions.h"

uint32_t GLScratchTexture::ensure(host::GLFunctions& gl, int32_t w, int32_t h) {
    if (m_name != 0 && m_width >= w && m_height >= h) {
        return m_name;
    }
    if (m_name != 0) {
        gl.glDeleteTextures(1, &m_name);
        m_name = 0;
    }
    // Each side grows on its own: a 512 x 256 texture asked for 300 x 400 is made again at 512 x
    // 400.
    m_width = w > m_width ? w : m_width;
    m_height = h > m_height ? h : m_height;
    if (m_width <= 0 || m_height <= 0) {
        return 0;
    }
    // Takes an error left by earlier GL calls, so that the check after glTexImage2D judges this
    // allocation.
    gl.glGetError();
    gl.glGenTextures(1, &m_name);
    if (m_name == 0) {
        return 0;
    }
    gl.glBindTexture(GL_TEXTURE_2D, m_name);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (gl.glGetError() != GL_NO_ERROR) {
        gl.glDeleteTextures(1, &m_name);
        m_name = 0;
        return 0;
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    m_invWidth = 1.0f / static_cast<float>(m_width);
    m_invHeight = 1.0f / static_cast<float>(m_height);
    return m_name;
}

void GLScratchTexture::release(host::GLFunctions* gl) {
    if (m_name != 0 && gl) {
        gl->glDeleteTextures(1, &m_name);
    }
    m_name = 0;
    m_width = 0;
    m_height = 0;
    m_invWidth = 0;
    m_invHeight = 0;
}
