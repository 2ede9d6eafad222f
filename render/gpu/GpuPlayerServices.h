// What the GPU renderer needs of the player, declared here because the core
// player is built above the renderer; CorePlayer derives from it.
#pragma once

#include <cstdint>
#include <memory>

class Canvas;

namespace host {
class GLContext;
class GLDrawable;
}  // namespace host

class GpuPlayerServices {
public:
    // GL names a canvas owns are deleted only while the player is neither
    // shutting down nor asked to quit; otherwise they are forgotten.
    virtual bool isShuttingDown() const = 0;
    virtual bool isQuitRequested() const = 0;
    // The content version the player runs.
    virtual int32_t currentVersion() const = 0;
    // The player's GL context and the GL drawable of its stage view's layer,
    // which the on-screen surface draws through; none without a GPU view.
    virtual host::GLContext* glContext() const { return nullptr; }
    virtual std::shared_ptr<host::GLDrawable> stageDrawable() const { return nullptr; }
    // A CPU canvas (flag 0x100) with its bitmap backing, owned by the
    // caller; null when the backing cannot be had.
    virtual Canvas* createCpuCanvas(int32_t /*width*/, int32_t /*height*/, int32_t /*format*/,
                                    uint32_t /*flags*/) const {
        return nullptr;
    }

    // The player's number text of `value` with 15 significant digits into
    // `out` (UTF-16, at most `capacity` units); answers its length, 0 when
    // the player has none.
    virtual int32_t formatNumberText(double /*value*/, char16_t* /*out*/, int32_t /*capacity*/) const { return 0; }

protected:
    ~GpuPlayerServices() = default;
};
