// What a GL display context asks of the player, for a stage whose layer
// shows a GL drawable: the player's answers, with the stage's drawable and
// a maker of CPU canvases added by the view that owns the stage.
#pragma once

#include "render/gpu/GpuPlayerServices.h"

#include <functional>
#include <memory>

class StageGLServices final : public GpuPlayerServices {
public:
    using CpuCanvasMaker = std::function<Canvas*(int32_t width, int32_t height, int32_t format, uint32_t flags)>;

    StageGLServices(GpuPlayerServices* player, std::shared_ptr<host::GLDrawable> drawable, CpuCanvasMaker cpuCanvases)
        : m_player(player), m_drawable(std::move(drawable)), m_cpuCanvases(std::move(cpuCanvases)) {}
    ~StageGLServices() = default;

    bool isShuttingDown() const override { return m_player && m_player->isShuttingDown(); }
    bool isQuitRequested() const override { return m_player && m_player->isQuitRequested(); }
    int32_t currentVersion() const override { return m_player ? m_player->currentVersion() : 0; }
    host::GLContext* glContext() const override { return m_player ? m_player->glContext() : nullptr; }
    // The drawable while the stage's layer keeps it.
    std::shared_ptr<host::GLDrawable> stageDrawable() const override { return m_drawable.lock(); }
    Canvas* createCpuCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) const override {
        return m_cpuCanvases ? m_cpuCanvases(width, height, format, flags) : nullptr;
    }

private:
    GpuPlayerServices* m_player;
    std::weak_ptr<host::GLDrawable> m_drawable;
    CpuCanvasMaker m_cpuCanvases;
};
