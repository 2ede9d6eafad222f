// What the GPU renderer needs of the player, declared here because the core
// player is built above the renderer; CorePlayer derives from it.
#pragma once

#include <cstdint>

class GpuPlayerServices {
public:
    // GL names a canvas owns are deleted only while the player is neither
    // shutting down nor asked to quit; otherwise they are forgotten.
    virtual bool isShuttingDown() const = 0;
    virtual bool isQuitRequested() const = 0;
    // The content version the player runs.
    virtual int32_t currentVersion() const = 0;

protected:
    ~GpuPlayerServices() = default;
};
