// Stencil masks: each nesting level owns one stencil bit; a mask's shapes
// set its bit, and content is drawn where the bits of every level up to the
// innermost are set.
//
// A mask pushed at a level whose bit an earlier sibling left set starts by
// clearing that bit (one scissored clear through a write mask of the bit),
// so each level clips to the shapes drawn since its own push. A bit nothing
// has set since the stencil was last cleared under the same scissor is
// known to be clear and is not cleared again: a clear through a write mask
// is no plain clear for the driver (Mesa draws it as a quad).
#include "render/gpu/renderer/Opengles2RenderInterface.h"

#include "host/gl/GLFunctions.h"

namespace {

// 1 << bit, 0 for bit indexes of 32 or more.
uint32_t bitValue(int32_t bit) { return bit >= 0 && bit < 32 ? 1u << bit : 0u; }

// The bits of levels 0..top.
uint32_t bitsThrough(int32_t top) { return top + 1 >= 32 ? 0xFFFFFFFFu : (1u << (top + 1)) - 1; }

}  // namespace

void Opengles2RenderInterface::pushMask() {
    if (m_drawingMask) {
        return;
    }
    m_drawingMask = true;
    m_gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (m_maskDepth == 0) {
        m_gl->glEnable(GL_STENCIL_TEST);
        setStencilWrite(true);
        clear(0, false, false, true);
        setStencilWrite(true);
        m_topStencilBit = 0;
    } else {
        m_topStencilBit += 1;
    }
    if (m_topStencilBit < m_stencilBits) {
        const uint32_t bit = bitValue(m_topStencilBit);
        m_gl->glStencilMask(bit);
        m_stencilWriteCache = false;
        if (m_topStencilBit > 0 && (m_stencilBitsSet & bit) != 0) {
            // A sibling popped at this level may have left its bit set.
            m_gl->glClearStencil(0);
            m_gl->glClear(GL_STENCIL_BUFFER_BIT);
        }
        m_stencilBitsSet |= bit;
        m_gl->glStencilFunc(GL_ALWAYS, static_cast<GLint>(bit), bit);
        m_gl->glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    }
    m_maskDepth += 1;
}

void Opengles2RenderInterface::applyMask() {
    if (!m_drawingMask) {
        return;
    }
    m_drawingMask = false;
    m_gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (m_topStencilBit < m_stencilBits) {
        const uint32_t bits = bitsThrough(m_topStencilBit);
        m_gl->glStencilMask(bits);
        m_stencilWriteCache = false;
        m_gl->glStencilFunc(GL_EQUAL, static_cast<GLint>(bits), bits);
        m_gl->glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
}

void Opengles2RenderInterface::popMask() {
    if (m_maskDepth <= 0) {
        return;
    }
    m_maskDepth -= 1;
    if (m_maskDepth == 0) {
        m_gl->glDisable(GL_STENCIL_TEST);
        m_gl->glStencilMask(0);
        m_stencilWriteCache = false;
        m_stencilDirty = true;
        return;
    }
    const int32_t oldTop = m_topStencilBit;
    m_topStencilBit -= 1;
    if (oldTop - 1 < m_stencilBits) {
        const uint32_t bits = bitsThrough(oldTop - 1);
        m_gl->glStencilMask(bits);
        m_stencilWriteCache = false;
        m_gl->glStencilFunc(GL_EQUAL, static_cast<GLint>(bits), bits);
        m_gl->glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
}
