#include "render/gpu/context/DeviceTextImages.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "text/classic/RichEdit.h"

#include <algorithm>

namespace {

// The glyphs are rendered in opaque white over the cleared canvas: red,
// green, blue and alpha all hold the coverage, whichever the upload reads.
constexpr uint32_t kCoverageColour = 0xFFFFFFFFu;

int16_t toInt16(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// The renderer of the display list the device's node is drawn by (its
// surface's list, else its player's main list): the GL renderer of a GPU
// display context, or none.
Opengles2RenderInterface* displayListRenderer(const CTEDevice& device) {
    SObject* node = device.node;
    DisplayList* list = node ? node->getSurfaceDisplayList() : nullptr;
    if (node && !list) {
        DisplayPlayer* player = DisplayPlayer::ofHeapObject(node);
        list = player ? player->mainDisplayList() : nullptr;
    }
    DisplayContext* context = list ? list->displayContext : nullptr;
    return context ? dynamic_cast<Opengles2RenderInterface*>(context->renderInterface()) : nullptr;
}

}  // namespace

DeviceTextImages::DeviceTextImages(CTEDevice* device, std::unique_ptr<Canvas> canvas, RasterPlayerServices* raster,
                                   int32_t factor)
    : m_device(device), m_canvas(std::move(canvas)), m_raster(raster), m_factor(std::max(factor, 1)) {}

DeviceTextImages::~DeviceTextImages() {
    dropCache();
}

void DeviceTextImages::dropCache() {
    // Unset first: the teardown's forgetTextImageCache then leaves the
    // renderer alone.
    TextImageCache* cache = m_cache;
    m_cache = nullptr;
    delete cache;
}

DeviceTextImages* DeviceTextImages::attach(CTEDevice* device, std::unique_ptr<Canvas> canvas,
                                           RasterPlayerServices* raster, int32_t factor) {
    if (!device) {
        return nullptr;
    }
    auto runs = std::make_unique<DeviceTextImages>(device, std::move(canvas), raster, factor);
    DeviceTextImages* attached = runs.get();
    device->setGpuTextRuns(std::move(runs));
    return attached;
}

void DeviceTextImages::setRenderer(Opengles2RenderInterface* renderer) {
    if (renderer == m_renderer) {
        return;
    }
    dropCache();
    m_renderer = renderer;
}

void DeviceTextImages::setColorTransform(const ColorTransform* transform) {
    if (transform) {
        m_colorTransform = *transform;
    } else {
        m_colorTransform.reset();
    }
}

void DeviceTextImages::setClip(const SRECT* clip) {
    if (clip) {
        m_clip = *clip;
    } else {
        m_clip.reset();
    }
}

void DeviceTextImages::drawRun(CTEDevice& device, int32_t x, int32_t y, const EChar* items, int count,
                               uint32_t color, int swfVersion) {
    if (&device != m_device || !m_canvas || !items || count <= 0) {
        return;
    }
    Opengles2RenderInterface* renderer = m_renderer ? m_renderer : displayListRenderer(device);
    if (!renderer) {
        return;
    }
    if (m_cache && m_cache->renderer() != renderer) {
        dropCache();
    }
    m_swfVersion = swfVersion;
    if (!m_cache) {
        m_cache = new TextImageCache(this, this, renderer);
        m_resolutions = -1;
    }
    // Every resolution of a format may have brought another font; the
    // entry is looked up again (a lookup finds an existing entry).
    if (device.resolutions != m_resolutions) {
        m_resolutions = device.resolutions;
        m_cache->resetCurrentFont();
    }
    m_codes.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_codes[static_cast<size_t>(i)] = items[i].code;
    }
    // Device text is opaque, as in software: the colour's red, green and
    // blue; the colour transform may make it translucent.
    m_cache->drawTextRun(m_canvas.get(), x, y, m_codes.data(), count, 0xFF000000u | (color & 0xFFFFFFu),
                         swfVersion, nullptr, m_clip ? &*m_clip : nullptr);
}

void DeviceTextImages::resetFont() {
    if (m_cache) {
        m_cache->resetCurrentFont();
    }
}

const std::vector<EChar>& DeviceTextImages::cellsOf(const uint16_t* characters, int32_t count) {
    m_cells.assign(static_cast<size_t>(std::max(count, 0)), EChar{});
    for (int32_t i = 0; i < count; ++i) {
        m_cells[static_cast<size_t>(i)].code = characters[i];
    }
    return m_cells;
}

int32_t DeviceTextImages::textWidth(const uint16_t* characters, int32_t count) {
    const std::vector<EChar>& cells = cellsOf(characters, count);
    return static_cast<int32_t>(m_device->measureText(cells.data(), count, m_swfVersion, nullptr));
}

void DeviceTextImages::fontMetrics(int32_t* ascent, int32_t* descent) {
    int32_t middle = 0;
    *ascent = 0;
    *descent = 0;
    m_device->getDeviceMetrics(ascent, descent, &middle);
}

void DeviceTextImages::fontEntryMetrics(int16_t* first, int16_t* second) {
    // The letter spacing in pixels (as the device's walk applies it: only
    // from version 8 on) changes every image of a font; the ascent tells
    // fonts of one name and size apart.
    RichEdit* owner = m_device->owner;
    const int32_t spacing =
        m_swfVersion <= 7 || !owner ? 0 : owner->scaleByMatrix(m_device->current.letterSpacing, false);
    int32_t ascent = 0;
    int32_t descent = 0;
    fontMetrics(&ascent, &descent);
    *first = toInt16(spacing);
    *second = toInt16(ascent);
}

void DeviceTextImages::renderRun(Canvas* canvas, int32_t x, int32_t y, const uint16_t* characters, int32_t count,
                                 uint32_t) {
    const std::vector<EChar>& cells = cellsOf(characters, count);
    m_device->renderRunIntoCanvas(m_raster, canvas, m_factor, x, y, cells.data(), count, kCoverageColour,
                                  m_swfVersion);
}

const ColorTransform* DeviceTextImages::textColorTransform() {
    return m_colorTransform ? &*m_colorTransform : nullptr;
}

void DeviceTextImages::setTextColorTransform(const ColorTransform* transform) {
    setColorTransform(transform);
}

void DeviceTextImages::forgetTextImageCache(TextImageCache* cache) {
    if (cache == m_cache) {
        m_cache = nullptr;
        // The renderer released its resources (it may be going away): runs
        // draw again with the display list's renderer or once the drawing
        // sets one.
        m_renderer = nullptr;
    }
}

bool DeviceTextImages::currentFont(Font* font) {
    if (!m_device->uiFont) {
        return false;
    }
    m_faceName = m_device->uiFont.faceName;
    *font = Font{styleCodeOf(m_device->current.flags), m_device->uiFont.pointSize, m_faceName.c_str(),
                 m_faceName.c_str()};
    return true;
}
