/*
 * Holds one process-wide access pointer in an atomic, null until installed; a later install
 * replaces it without deleting the old one.
 */
#include "api/display/ShaderBitmapTarget.h"

#include <atomic>

namespace tolvane {

namespace {

std::atomic<ShaderBitmapTarget*> g_shaderBitmapTarget{nullptr};

}  // namespace

void ShaderBitmapTarget::install(ShaderBitmapTarget* access)
{
    g_shaderBitmapTarget.store(access);
}

ShaderBitmapTarget* ShaderBitmapTarget::installed()
{
    return g_shaderBitmapTarget.load();
}

}  // namespace tolvane
