// A display context whose function table reaches no driver: what the
// renderer issues costs CPU time only (creation calls answer fresh names,
// queries answer zero).
#pragma once

#include "host/gl/GLFunctions.h"
#include "render/gpu/renderer/GpuDisplayContext.h"

#include <memory>

namespace gpu_test {

class TraceOnlyDisplayContext final : public GpuDisplayContext {
public:
    host::GLFunctions* gl() override { return m_gl.get(); }
    bool makeCurrent() override { return true; }

private:
    std::unique_ptr<host::GLFunctions> m_gl = host::GLFunctions::traceOnly();
};

}  // namespace gpu_test
