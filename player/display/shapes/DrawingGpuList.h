// The GPU side of the drawing recorder: the fill and stroke styles made from
// its records, and the shape list one replay of its stream builds (the
// shapes the builder finished, each with the styles it selects by 1-based
// index), cached on the recorder per situation.
#pragma once

#include "player/display/shapes/ShapeDrawerLayout.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace drawing {

// Capacity of a style array that is full at capacity: 128 at first, then
// doubled below 16 entries, else grown by half; aborts past the largest
// array the collector would make.
size_t nextStyleCapacity(size_t capacity);

struct GpuGradientStyle {
    // 0 linear, 1 radial, 2 radial with focal point or a spread mode.
    int32_t kind = 0;
    // 0 pad, 1 repeat, 2 reflect.
    int32_t spread = 0;
    float focalRatio = 0;
    bool linearRgb = false;
    int32_t count = 0;
    uint8_t ratios[kMaxGradientStops] = {};
    uint32_t colours[kMaxGradientStops] = {};
    MATRIX matrix{};
};

struct GpuFillStyle {
    enum Kind : uint8_t { kSolid, kGradient, kBitmap };
    Kind kind = kSolid;
    GPUSolidFillStyle solid;
    GpuGradientStyle gradient;
    std::unique_ptr<GPUBitmapFillStyle> bitmap;
};

struct GpuStrokeStyle {
    int32_t width = 0;
    int32_t miterLimit = 0;
    // 0 round, 1 bevel, 2 miter.
    int32_t joint = 0;
    // 0 round, 1 none, 2 square.
    int32_t startCap = 0;
    int32_t endCap = 0;
    uint16_t scaleMode = 0;
    std::unique_ptr<GpuFillStyle> fill;
};

// A growable array of owned styles whose capacity follows
// nextStyleCapacity exactly.
template <typename T>
class GpuStyleArray {
public:
    // Appends and returns the 1-based index of the style.
    int32_t append(std::unique_ptr<T> style)
    {
        if (m_styles.size() == m_styles.capacity())
            m_styles.reserve(nextStyleCapacity(m_styles.capacity()));
        m_styles.push_back(std::move(style));
        return static_cast<int32_t>(m_styles.size());
    }
    size_t size() const { return m_styles.size(); }
    size_t capacity() const { return m_styles.capacity(); }
    T* at(size_t i) const { return m_styles[i].get(); }
    T* last() const { return m_styles.empty() ? nullptr : m_styles.back().get(); }
    // Hands every style over and leaves the array without storage.
    std::vector<std::unique_ptr<T>> take() { return std::exchange(m_styles, {}); }

private:
    std::vector<std::unique_ptr<T>> m_styles;
};

// A fill style for a fill record (types 0, 1, 7, 8), none for other types.
std::unique_ptr<GpuFillStyle> makeGpuFillStyle(const Word* record);
// A stroke style for a line-style record; with the colour flag a solid fill
// of the record's colour is attached.
std::unique_ptr<GpuStrokeStyle> makeGpuStrokeStyle(const Word* record, bool withColour);

// The GPU style objects a shape draws a recorder's styles with (owned by
// the caller): a solid colour, a gradient (its ramp, spread, interpolation,
// focal point and matrix) or a bitmap (its matrix, repeat and smoothing; a
// bitmap fill without a bitmap shows opaque red); a stroke with its width,
// caps, joint, miter limit, scale mode and fill (a record without one
// strokes in opaque black).
GPUFillStyle* newGpuFillStyle(const GpuFillStyle& fill);
GPUStrokeStyle* newGpuStrokeStyle(const GpuStrokeStyle& stroke);

// The shapes of one recorder replay (held by the shape list) and the style
// records they were made from (owned here). Each shape is given GPU style
// objects made from its records, fill i and line i at their 1-based
// indices, and is drawn by the shape list.
class DrawingShapeList final : public GPUShapeList {
public:
    struct Entry {
        IGPUShape* shape = nullptr;
        std::vector<std::unique_ptr<GpuFillStyle>> fills;
        std::vector<std::unique_ptr<GpuStrokeStyle>> strokes;
    };

    // Links the shape at the end with its styles and adds its size to the
    // list's.
    void add(IGPUShape* shape, std::vector<std::unique_ptr<GpuFillStyle>> fills,
             std::vector<std::unique_ptr<GpuStrokeStyle>> strokes);

    size_t shapeCount() const { return m_entries.size(); }
    const Entry& entry(size_t i) const { return m_entries[i]; }

    // What one shape is counted as in the GPU cache, with its styles.
    static constexpr int64_t kShapeBytes = 256;
    static constexpr int64_t kStyleBytes = 64;

private:
    std::vector<Entry> m_entries;
};

// The state of one replay of a recorder's stream into a shape builder.
struct GpuReplayState {
    IGPUShapeBuilder* builder = nullptr;
    DrawingShapeList* list = nullptr;
    GpuStyleArray<GpuFillStyle> fills;
    GpuStyleArray<GpuStrokeStyle> strokes;
    // The open fill, the line style in force and its line fill (or none).
    const Word* fill = nullptr;
    const Word* line = nullptr;
    const Word* lineFill = nullptr;
    bool pendingClose = false;
    int32_t winding = 1;
    int32_t lastType = -1;
    SPOINT pen{0, 0};
    SPOINT start{0, 0};
};

}  // namespace drawing
