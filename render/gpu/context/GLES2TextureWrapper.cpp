/*
 * Binds and unbinds a borrowed GL texture name on the texture unit asked for, reaching GL through
 * the render interface. Without that interface, binding reports failure and unbinding does
 * nothing. Both leave the unit they touched as the active one.
 */
#include "render/gpu/context/GLES2TextureWrapper.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"

bool GLES2TextureWrapper::bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t) {
    if (!renderInterface) {
        return false;
    }
    host::GLFunctions& gl = static_cast<Opengles2RenderInterface*>(renderInterface)->gl();
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl.glBindTexture(GL_TEXTURE_2D, m_name);
    return true;
}

void GLES2TextureWrapper::unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) {
    if (!renderInterface) {
        return;
    }
    host::GLFunctions& gl = static_cast<Opengles2RenderInterface*>(renderInterface)->gl();
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}
