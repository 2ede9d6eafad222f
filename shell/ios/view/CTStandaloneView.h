// The view of the screen's controller: it holds the stage view (made by a
// stage view controller of its own) and is its hover delegate.
//
// While a rotation runs, bounds given to it are held back and applied in
// one step afterwards (the last value wins). Every applied bounds change
// hands the new size to the content player and lays the stage out again;
// in full screen during a rotation the view also scales itself to the
// full-screen source. A native movie player's top-level view among its
// subviews is kept covering the screen, and the stage's background colour
// is copied to its superview (the window).
//
// Main thread only; the layout enters the player through the VM entry
// protocol.
#pragma once

#include "host/cg/Geometry.h"
#include "host/ui/View.h"
#include "shell/ios/view/CTStageView.h"

#include <cstdint>
#include <memory>

class CTPlayer;
class CTStageViewController;

// What the view asks of its controller (the standalone view controller).
class CTStandaloneViewOwner {
public:
    virtual ~CTStandaloneViewOwner() = default;
    virtual bool isReorienting() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual int32_t orientation() const = 0;
    virtual bool isStageLoaded() const = 0;
    virtual bool isStageLoadCodeReady() const = 0;
    // The x and y scale between the full-screen source and the screen.
    virtual host::Point scaleTransformToFullScreenSourceRect(bool toSource, bool orientationPortrait) = 0;
};

class CTStandaloneView : public host::View, public CTStageViewHoverDelegate, public CTStageViewHolder {
public:
    // initWithFrame:controller: — the view with its stage view as subview.
    static std::shared_ptr<CTStandaloneView> initWithFrame(const host::Rect& frame, CTStandaloneViewOwner* controller);
    CTStandaloneView(const host::Rect& frame, CTStandaloneViewOwner* controller);
    ~CTStandaloneView() override;

    CTStageView* stageView() const override { return m_stageView; }
    const std::shared_ptr<CTStageViewController>& stageViewController() const { return m_stageViewController; }
    CTStandaloneViewOwner* controller() const { return m_controller; }
    // The window hides the view until the stage is revealed.
    void setHiddenUntilFirstFrame(bool hidden) override { setHidden(hidden); }

    // The frame is the bounding box of the turned view: a view turned a
    // quarter keeps bounds whose sides are the frame's, swapped.
    void setFrame(const host::Rect& frame) override;

    bool canBecomeFirstResponder() const override { return true; }
    bool touchMayHover(const host::Touch&) override { return false; }
    void touchDidHover(const host::Touch&) override {}
    void _applicationWillTerminate() {}

    // ---- Bounds while rotating
    // Held back while the controller reorients, else applied.
    void setBounds(const host::Rect& bounds) override;
    // Holds the current bounds back and applies these.
    void pushBounds(const host::Rect& bounds);
    void reallySetBounds(const host::Rect& bounds);
    // Both apply the held bounds, if any, once.
    void popBounds();
    void didReorient() { popBounds(); }
    void willReorient() { syncBackgroundColor(); }
    // The bounds held back; the null rectangle when none.
    const host::Rect& pendingBounds() const { return m_pendingBounds; }

    // ---- Layout and background
    // Redraws at once while reorienting or between the first frame and the
    // reveal; otherwise invalidates for the next redraw.
    void updateLayout();
    // What updateLayout() asks for: a redraw now rather than invalidation.
    bool wantsImmediateRedraw() const;
    // The bounds' size (truncated) to the player, then the stage layout:
    // redraw now (true) or invalidate (false).
    void updateLayout(bool redrawNow);
    // The stage's background colour word (alpha in the top byte) to the
    // superview.
    void syncBackgroundColor();
    // A plain view among two or more subviews (a native movie player's);
    // null otherwise.
    std::shared_ptr<host::View> findNativeMoviePlayerTopLevelView() const;
    void _centerStageView();
    host::Size _bestStageSizeForStageViewFrame(const host::Rect& frame) const;

    // The content player: the stage view's, else the running runtime's.
    CTPlayer* contentPlayer() const;

private:
    CTStageView* m_stageView = nullptr;
    std::shared_ptr<CTStageViewController> m_stageViewController;
    CTStandaloneViewOwner* m_controller;
    host::Rect m_pendingBounds;
};
