// The texture that receives copies of a framebuffer when drawing needs what
// is already there (scrolls, blend modes reading the destination). Its size
// only grows: a request smaller than the texture keeps it.
#pragma once

#include <cstdint>

namespace host {
class GLFunctions;
}

class GLScratchTexture {
public:
    // Makes sure the texture covers w x h: kept when it does, else made
    // again at the larger of each side. Answers the name, 0 when GL refused
    // (nothing is left then).
    uint32_t ensure(host::GLFunctions& gl, int32_t w, int32_t h);
    // Deletes the texture (when gl is given) and forgets its size.
    void release(host::GLFunctions* gl);

    uint32_t name() const { return m_name; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    float invWidth() const { return m_invWidth; }
    float invHeight() const { return m_invHeight; }

private:
    uint32_t m_name = 0;
    float m_invWidth = 0;
    float m_invHeight = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
