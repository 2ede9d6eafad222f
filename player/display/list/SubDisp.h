// The surfaces a display list draws into, with their dirty regions.
//
// VanillaRC::RCObject is a plain reference-counted base (no collector): the
// holder that drops the count to zero deletes the object.
//
// SubDisp is the drawing surface of a display list (its main surface) or of a
// cached node: it names its list and player, keeps its render target and the
// up to four rectangles that changed since the last screen update, in render
// units (device pixels times the oversampling factor n).
//
// coreplayer::Surface is the counted surface object that display lists and
// cached nodes hold; the cached-surface attributes (mode word, filters,
// matrices) are kept by the surface code above the display list.
#pragma once

#include "player/foundation/geometry/SRECT.h"

#include <cstdint>

class Canvas;
class DisplayList;
class DisplayPlayer;

namespace VanillaRC {

class RCObject {
public:
    RCObject() = default;
    virtual ~RCObject() = default;
    RCObject(const RCObject&) = delete;
    RCObject& operator=(const RCObject&) = delete;

    void addRef() { ++m_refCount; }
    // Drops one count; the last one deletes the object.
    void release()
    {
        if (--m_refCount == 0)
            delete this;
    }
    uint32_t refCount() const { return m_refCount; }

private:
    uint32_t m_refCount = 0;
};

}  // namespace VanillaRC

class SubDisp : public VanillaRC::RCObject {
public:
    // At most this many rectangles are recorded.
    static constexpr int kMaxDirtyRects = 4;
    // The pixel format code of a surface without a target.
    static constexpr int32_t kNoPixelFormat = 9;
    // The area of a surface whose target is missing or invalid, in pixels.
    static constexpr int32_t kDefaultSide = 2000;

    SubDisp(DisplayList* list, DisplayPlayer* player);
    ~SubDisp() override;

    // Attaches a render target (borrowed from the display context): its
    // pixel format, the bounds of its area, tracking on and the whole area
    // recorded as changed.
    void setTarget(Canvas* target);
    // The bounds in render units of a target (2000 x 2000 pixels without a
    // valid one).
    void recomputeBounds();

    // Records a changed area (render units); grow adds two device pixels on
    // every side. Ignored while tracking is off or the scale is fixed, and
    // outside the bounds.
    void addDirtyRect(const SRECT& rect, bool grow);
    // One merge step over a rectangle list: the pair whose union wastes least
    // is merged when that saves area, or always when forced. True when two
    // were merged.
    static bool mergeStep(SRECT* rects, int32_t* areas, int32_t* count, bool forced);
    static int32_t area(const SRECT& r);

    // Fields in order.
    DisplayList* displayList = nullptr;
    DisplayPlayer* player = nullptr;
    // The oversampling factor of the surface's render state (1, or a power
    // of two): render units per device pixel.
    int32_t oversampling = 1;
    uint8_t targetBorrowed = 0;
    uint8_t trackingEnabled = 0;
    Canvas* target = nullptr;
    int32_t pixelFormat = kNoPixelFormat;
    SRECT bounds{0, 0, 0, 0};
    SRECT dirtyUnion{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    int32_t dirtyCount = 0;
    int32_t dirtyAreas[kMaxDirtyRects] = {};
    SRECT dirtyRects[kMaxDirtyRects] = {};
    uint8_t changed = 1;
    uint8_t fixedScale = 0;
    // Set when a node drawn into the surface changed (the cached-surface pass
    // redraws it).
    uint8_t needsUpdate = 0;
};

namespace coreplayer {

class Surface : public SubDisp {
public:
    using SubDisp::SubDisp;
};

}  // namespace coreplayer
