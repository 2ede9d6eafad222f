// DisplayContext: what a view of the player draws into. It owns the view's
// drawing target, says where the stage is shown on the screen (letterboxing
// in full screen), and for GPU drawing hands out the render interface. The
// shell's software contexts and the GPU renderer's GL contexts derive from
// it; the display list draws through the context of its view.
//
// The pending flags carry the resize protocol: the view sets both when its
// size or surface changes, sizeChanged then answers true, resize adapts the
// target, and after a successful resize the view clears both.
#pragma once

#include "player/foundation/geometry/SRECT.h"

#include <cstdint>

class Canvas;
class IGPUCompositing;
class IGPURenderInterface;

// What a display context asks of its view: the full-screen state of the
// view's client, the pixel size of the drawing area in full screen, and the
// player's full-screen source rectangle (empty: none).
class DisplayContextView {
public:
    virtual bool isFullScreen() const = 0;
    virtual void screenPixelSize(int32_t* width, int32_t* height) const = 0;
    virtual SRECT fullScreenSourceRect() const = 0;

protected:
    ~DisplayContextView() = default;
};

class DisplayContext {
public:
    // A width and height pair.
    struct Size {
        int32_t width;
        int32_t height;
    };

    // Stores the view; both pending flags and both compositing targets
    // start clear.
    explicit DisplayContext(DisplayContextView* view);
    virtual ~DisplayContext() = default;
    DisplayContext(const DisplayContext&) = delete;
    DisplayContext& operator=(const DisplayContext&) = delete;

    // The drawing target, whose size is the drawable area (none for a
    // context that draws elsewhere).
    virtual Canvas* renderTarget() = 0;
    // 0 the plain software context, 2 the compositing GL context.
    virtual int32_t contextKind() const = 0;
    // True while a resize is pending, else when size differs from the
    // render target's.
    virtual bool sizeChanged(const Size& size, const Size& stageSize);
    virtual bool resize(const Size& size, const Size& stageSize) = 0;
    // Where the stage is shown: targetRect the stage area drawn, viewportRect
    // where it lands, up to two bars around it (bars may be null); the number
    // of bars reported.
    virtual int32_t computeViewport(SRECT* targetRect, SRECT* viewportRect, SRECT* bars, Size* outSize);
    virtual void invalidateRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void present(int32_t flags) = 0;
    // False makes the render driver invalidate everything and skip the frame.
    virtual bool beginFrame(int32_t oversampling);
    virtual void endFrame();
    // Whether the target keeps its pixels from one frame to the next. A
    // target that does not (a drawable whose backing is not retained) makes
    // the view redraw the whole display list for every frame.
    virtual bool preservesContents() const { return true; }
    // False makes the view rebind its display list's context.
    virtual bool isValid();
    // An off-screen canvas with flag 0x100 (the caller owns it), else none.
    virtual Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) = 0;
    // None for software drawing.
    virtual IGPURenderInterface* renderInterface();
    // The target's directly writable surface, when a subclass has one.
    virtual Canvas* directSurface();
    virtual void* auxiliaryQuery();

    void setPending(bool resize, bool recreate);
    // The target of direct drawing, the factor in force, and its clip
    // rectangle (null: none).
    void setDrawTarget(IGPUCompositing* target, int32_t factor, const SRECT* rect);

    bool resizePending() const { return m_resizePending; }
    bool recreatePending() const { return m_recreatePending; }
    IGPUCompositing* drawTarget() const { return m_drawTarget; }
    int32_t drawFactor() const { return m_drawFactor; }
    const SRECT& drawRect() const { return m_drawRect; }
    bool drawRectValid() const { return m_drawRectValid; }
    DisplayContextView* view() const { return m_view; }

protected:
    IGPUCompositing* m_primaryTarget = nullptr;
    SRECT m_primaryRect{0, 0, 0, 0};
    int32_t m_primaryFactor = 0;
    bool m_primaryRectValid = false;

private:
    IGPUCompositing* m_drawTarget = nullptr;
    SRECT m_drawRect{0, 0, 0, 0};
    int32_t m_drawFactor = 0;
    bool m_drawRectValid = false;
    DisplayContextView* m_view;
    bool m_resizePending = false;
    bool m_recreatePending = false;
};
