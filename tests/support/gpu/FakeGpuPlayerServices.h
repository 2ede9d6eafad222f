// What the renderer asks of the player, answered from fields a test sets.
#pragma once

#include "render/gpu/GpuPlayerServices.h"

namespace gpu_test {

class FakeGpuPlayerServices final : public GpuPlayerServices {
public:
    bool isShuttingDown() const override { return shuttingDown; }
    bool isQuitRequested() const override { return quitRequested; }
    int32_t currentVersion() const override { return version; }
    host::GLContext* glContext() const override { return context; }
    std::shared_ptr<host::GLDrawable> stageDrawable() const override { return drawable; }

    bool shuttingDown = false;
    bool quitRequested = false;
    int32_t version = 32;
    host::GLContext* context = nullptr;
    std::shared_ptr<host::GLDrawable> drawable;
};

}  // namespace gpu_test
