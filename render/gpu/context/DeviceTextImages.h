// A classic text field's device-font text in GPU mode: the field's device
// (CTEDevice) hands each run here; the run is drawn from its text image,
// which the device renders once into this object's CPU canvas through a
// rasteriser pass of its own (in opaque white, so that every channel of the
// canvas holds the glyphs' coverage) and the cache turns into an 8-bit
// texture drawn as a coloured quad. The cache is made on the first run
// drawn with a renderer (the one set, else the display list's) and goes
// when the renderer releases its resources, when the renderer changes or
// with this object (which the device owns).
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/gpu/context/TextImageCache.h"
#include "text/classic/CTEDevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Canvas;
class Opengles2RenderInterface;
class RasterPlayerServices;

class DeviceTextImages final : public GpuTextRuns, public TextImageDevice, public TextImageHost {
public:
    // canvas: the device's CPU canvas (32-bit), owned from here on; raster:
    // the player whose rasteriser renders the runs; factor: render units
    // per pixel of the display list (the quads' scale and the rendering's).
    DeviceTextImages(CTEDevice* device, std::unique_ptr<Canvas> canvas, RasterPlayerServices* raster,
                     int32_t factor);
    ~DeviceTextImages() override;
    DeviceTextImages(const DeviceTextImages&) = delete;
    DeviceTextImages& operator=(const DeviceTextImages&) = delete;

    // Puts a device into GPU mode through a new DeviceTextImages (which the
    // device owns) and answers it.
    static DeviceTextImages* attach(CTEDevice* device, std::unique_ptr<Canvas> canvas, RasterPlayerServices* raster,
                                    int32_t factor);

    // The renderer the next runs draw with; without one (null) they draw
    // with the renderer of the display list the device's node is drawn by,
    // and nothing without that. Another renderer than the cache's tears the
    // cache down; when the renderer releases its resources (the cache goes
    // with them) a renderer set here is forgotten too.
    void setRenderer(Opengles2RenderInterface* renderer);
    // The text context's colour transform (null: none) and the clip of the
    // runs (canvas pixels; null: none), kept until changed.
    void setColorTransform(const ColorTransform* transform);
    void setClip(const SRECT* clip);

    TextImageCache* cache() const { return m_cache; }
    Canvas* canvas() const { return m_canvas.get(); }

    // GpuTextRuns.
    void drawRun(CTEDevice& device, int32_t x, int32_t y, const EChar* items, int count, uint32_t color,
                 int swfVersion) override;
    void resetFont() override;

    // TextImageDevice.
    int32_t textWidth(const uint16_t* characters, int32_t count) override;
    void fontMetrics(int32_t* ascent, int32_t* descent) override;
    void fontEntryMetrics(int16_t* first, int16_t* second) override;
    void renderRun(Canvas* canvas, int32_t x, int32_t y, const uint16_t* characters, int32_t count,
                   uint32_t argb) override;
    const ColorTransform* textColorTransform() override;
    void setTextColorTransform(const ColorTransform* transform) override;
    void forgetTextImageCache(TextImageCache* cache) override;

    // TextImageHost.
    bool currentFont(Font* font) override;
    int32_t antialiasFactor() override { return m_factor; }

private:
    void dropCache();
    const std::vector<EChar>& cellsOf(const uint16_t* characters, int32_t count);

    CTEDevice* m_device;
    std::unique_ptr<Canvas> m_canvas;
    RasterPlayerServices* m_raster;
    int32_t m_factor;
    Opengles2RenderInterface* m_renderer = nullptr;
    TextImageCache* m_cache = nullptr;
    std::optional<ColorTransform> m_colorTransform;
    std::optional<SRECT> m_clip;
    // The version of the run being drawn (its measuring and its key).
    int m_swfVersion = 10;
    // The device's font resolutions when the last run was drawn: a new
    // resolution means another font, whose entry is looked up again.
    int m_resolutions = -1;
    std::string m_faceName;
    std::vector<EChar> m_cells;
    std::vector<uint16_t> m_codes;
};
