/*
 * Fits a full-screen source rectangle into the screen with its proportions kept, and tells when
 * the render target no longer matches a wanted size. The pending flags and the draw target are
 * plain state stored by their setters. A pending resize makes sizeChanged answer true until
 * setPending lowers it. The frame, validity and surface methods do no work here and give fixed
 * answers.
 */
#include "player/display/context/DisplayContext.h"

#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/gpu/interface/Canvas.h"

DisplayContext::DisplayContext(DisplayContextView* view) : m_view(view) {}

bool DisplayContext::sizeChanged(const Size& size, const Size& stageSize)
{
    (void)stageSize;
    if (m_resizePending)
        return true;
    Canvas* target = renderTarget();
    if (!target)
        return true;
    return size.width != target->width() || size.height != target->height();
}

// Returns how many bars were written, at most two, so bars needs room for two or may be null,
// which gives 0. The other three outputs must not be null. Rectangles are ordered xmin, xmax,
// ymin, ymax.
int32_t DisplayContext::computeViewport(SRECT* targetRect, SRECT* viewportRect, SRECT* bars, Size* outSize)
{
    auto whole = [&](int32_t w, int32_t h) {
        *targetRect = SRECT{0, w, 0, h};
        *viewportRect = SRECT{0, w, 0, h};
        *outSize = Size{w, h};
        return 0;
    };
    if (!m_view || !m_view->isFullScreen()) {
        Canvas* target = renderTarget();
        return whole(target ? target->width() : 0, target ? target->height() : 0);
    }
    int32_t w = 0;
    int32_t h = 0;
    m_view->screenPixelSize(&w, &h);
    const SRECT source = m_view->fullScreenSourceRect();
    // Subtracted in 64 bits so that coordinates far apart cannot overflow.
    const int64_t sw = rectIsEmpty(&source) ? 0 : static_cast<int64_t>(source.xmax) - source.xmin;
    const int64_t sh = rectIsEmpty(&source) ? 0 : static_cast<int64_t>(source.ymax) - source.ymin;
    // A source without area, or an area without pixels, shows like no
    // source: the divisions below would give infinities.
    if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0)
        return whole(w, h);
    *outSize = Size{w, h};
    *targetRect = SRECT{0, static_cast<int32_t>(sw), 0, static_cast<int32_t>(sh)};
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float fsw = static_cast<float>(sw);
    const float fsh = static_cast<float>(sh);
    int32_t count = 0;
    auto addBar = [&](const SRECT& bar) {
        // An exact fit leaves bars without area, which are dropped.
        if (bars && !rectIsEmpty(&bar) && bar.xmax > bar.xmin && bar.ymax > bar.ymin)
            bars[count++] = bar;
    };
    // The smaller scale wins so the whole source stays visible. A 400x300 source on 1920x1080
    // compares 4.8 with 3.6 and takes the other branch: width 1440, left 240, bars 0 to 240 and
    // 1680 to 1920.
    if (fw / fsw < fh / fsh) {
        const int32_t height = saturatingRoundToInt32(fw / fsw * fsh);
        // With an odd remainder the second bar is one pixel larger: 5 spare rows split into 2 and
        // 3.
        const int32_t top = (h - height) / 2;
        *viewportRect = SRECT{0, w, top, top + height};
        addBar(SRECT{0, w, 0, top});
        addBar(SRECT{0, w, top + height, h});
    } else {
        const int32_t width = saturatingRoundToInt32(fsw * fh / fsh);
        const int32_t left = (w - width) / 2;
        *viewportRect = SRECT{left, left + width, 0, h};
        addBar(SRECT{0, left, 0, h});
        addBar(SRECT{left + width, w, 0, h});
    }
    return count;
}

bool DisplayContext::beginFrame(int32_t oversampling)
{
    (void)oversampling;
    return true;
}

void DisplayContext::endFrame() {}

bool DisplayContext::isValid()
{
    return true;
}

IGPURenderInterface* DisplayContext::renderInterface()
{
    return nullptr;
}

Canvas* DisplayContext::directSurface()
{
    return nullptr;
}

void* DisplayContext::auxiliaryQuery()
{
    return nullptr;
}

void DisplayContext::setPending(bool resize, bool recreate)
{
    m_resizePending = resize;
    m_recreatePending = recreate;
}

void DisplayContext::setDrawTarget(IGPUCompositing* target, int32_t factor, const SRECT* rect)
{
    m_drawTarget = target;
    m_drawFactor = factor;
    // Without a rectangle m_drawRect keeps its former value, so it counts only while this flag is
    // set.
    m_drawRectValid = rect != nullptr;
    if (rect)
        m_drawRect = *rect;
}
