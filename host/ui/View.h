// A view: a rectangle of the screen that draws through its layer, holds
// subviews, and receives the touches that land in it.
//
// Geometry is the layer's: the frame is the bounding box of the bounds,
// turned by the view's transform about its centre and placed at its centre;
// setting the frame sets the centre and the size of the bounds. A view's
// coordinates are those of its bounds; conversions between views go through
// their common window (a view outside any window converts through its
// topmost superview).
//
// Touches reach the view through the window's hit test: the deepest visible
// view that takes touches and whose pointInside answers true for the point,
// searching subviews from the front. Its next responder is its view
// controller when it is one's view, else its superview.
//
// View animations follow the platform's begin/commit form: changes made
// between beginAnimations and commitAnimations take effect at once (the
// final state is set), and the did-stop callback comes on a later run-loop
// turn once the duration has passed on the host clock.
#pragma once

#include "host/cg/Color.h"
#include "host/cg/Geometry.h"
#include "host/ui/Layer.h"
#include "host/ui/Responder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

class ViewController;
class Window;

inline constexpr uint32_t kAutoresizingNone = 0;
inline constexpr uint32_t kAutoresizingFlexibleLeftMargin = 1;
inline constexpr uint32_t kAutoresizingFlexibleWidth = 2;
inline constexpr uint32_t kAutoresizingFlexibleRightMargin = 4;
inline constexpr uint32_t kAutoresizingFlexibleTopMargin = 8;
inline constexpr uint32_t kAutoresizingFlexibleHeight = 16;
inline constexpr uint32_t kAutoresizingFlexibleBottomMargin = 32;

// Animation curves, as numbered by the platform.
inline constexpr int32_t kAnimationCurveEaseInOut = 0;
inline constexpr int32_t kAnimationCurveEaseIn = 1;
inline constexpr int32_t kAnimationCurveEaseOut = 2;
inline constexpr int32_t kAnimationCurveLinear = 3;

class View : public Responder, public LayerDelegate {
public:
    // The did-stop callback of an animation: its name, whether it finished,
    // and the context given to beginAnimations.
    using AnimationDidStop = std::function<void(const std::string& name, bool finished, void* context)>;

    // `layer`: the view's layer, for a view that wants a layer of its own
    // kind (what the platform's layer class gives); null: a plain layer.
    explicit View(const Rect& frame = Rect(), std::shared_ptr<Layer> layer = nullptr);
    ~View() override;

    const std::shared_ptr<Layer>& layer() const { return m_layer; }

    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return m_layer->bounds(); }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return m_layer->position(); }
    void setCenter(Point center) { m_layer->setPosition(center); }
    AffineTransform transform() const { return m_layer->affineTransform(); }
    void setTransform(const AffineTransform& transform) { m_layer->setAffineTransform(transform); }

    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // The window the view is in (itself for a window), or null.
    Window* window() const { return m_window; }
    void addSubview(const std::shared_ptr<View>& view);
    // At an index of the subviews, 0 at the back (clamped to the end).
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOfView(const View* view) const;
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int32_t tag);
    // Called after the view got a new superview (or lost it) and after it
    // moved into or out of a window.
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    bool isHidden() const { return m_layer->isHidden(); }
    void setHidden(bool hidden) { m_layer->setHidden(hidden); }
    float alpha() const { return m_layer->opacity(); }
    void setAlpha(float alpha) { m_layer->setOpacity(alpha); }
    int32_t tag() const { return m_tag; }
    void setTag(int32_t tag) { m_tag = tag; }
    const Color& backgroundColor() const { return m_layer->backgroundColor(); }
    void setBackgroundColor(const Color& color) { m_layer->setBackgroundColor(color); }
    float contentScaleFactor() const { return m_layer->contentsScale(); }
    void setContentScaleFactor(float scale) { m_layer->setContentsScale(scale); }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool clips) { m_layer->setMasksToBounds(clips); }
    uint32_t autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(uint32_t mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }

    // The deepest view under the point (in this view's coordinates) that
    // takes touches; null when the point is outside, or the view is hidden,
    // transparent (alpha below 0.01) or does not take touches.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    // Whether the point lies in the bounds.
    virtual bool pointInside(Point point, const Event* event) const;

    // Between this view's coordinates and another view's (null: the window's).
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    // The bounding box of the converted rectangle.
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    void setNeedsDisplay() { m_layer->setNeedsDisplay(); }
    void setNeedsLayout() { m_needsLayout = true; }
    // layoutSubviews when marked, then the same for the subviews.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

    // The controller whose view this is, or null.
    ViewController* viewController() const { return m_viewController; }

    Responder* nextResponder() const override;
    Window* responderWindow() const override { return window(); }
    // The layer delegate: draws nothing unless a subclass does.
    void displayLayer(Layer& layer) override;

    // Animations, in the platform's begin/commit form (main thread).
    static void beginAnimations(const std::string& name, void* context);
    // Outside a begin/commit block these do nothing.
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(int32_t curve);
    // The platform's animation delegate and did-stop selector in one.
    static void setAnimationDidStop(AnimationDidStop didStop);
    static void commitAnimations();
    // The block form: changes applied at once, completion(true) afterwards.
    static void animate(double seconds, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = nullptr);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Committed animations whose did-stop has not come yet.
    static size_t runningAnimationCount();

private:
    friend class ViewController;
    friend class Window;

    // The map from this view's coordinates to its superview's.
    AffineTransform transformToSuperview() const;
    // From this view's coordinates to the window's (or topmost view's), and
    // back; both kept until the geometry generation moves on.
    const AffineTransform& transformToWindow() const;
    const AffineTransform& transformFromWindow() const;
    void resizeSubviews(Size oldSize);
    void detachSubview(const View* view);
    void placeSubview(const std::shared_ptr<View>& view, size_t index);
    // Gives the view and its subviews (down to any window among them) the
    // window, and tells those whose window changed.
    void moveSubtreeToWindow(Window* window);

    std::shared_ptr<Layer> m_layer;
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    ViewController* m_viewController = nullptr;
    // Not owned: a window owns its tree, and clears this in the views below
    // it when it goes.
    Window* m_window = nullptr;
    int32_t m_tag = 0;
    uint32_t m_autoresizingMask = kAutoresizingNone;
    bool m_autoresizesSubviews = true;
    bool m_multipleTouchEnabled = false;
    bool m_userInteractionEnabled = true;
    bool m_needsLayout = false;
    // The maps to and from the window as last made, and the geometry
    // generation they were made at (0: never, the count starts at 1).
    mutable AffineTransform m_toWindow;
    mutable AffineTransform m_fromWindow;
    mutable uint64_t m_toWindowGeneration = 0;
    mutable uint64_t m_fromWindowGeneration = 0;
};

}  // namespace host
