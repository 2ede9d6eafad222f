/*
 * Keeps a tree of views in step with the tree of layers beneath it. Each view has a layer that
 * holds its geometry; tree changes go through placeSubview and detachSubview, which update both
 * trees, and size changes pass down through resizeSubviews. Conversions between views meet in
 * window coordinates, using transforms that each view caches until the geometry generation
 * changes. Animation blocks sit on a stack shared by all views, and here they only decide when a
 * completion callback runs.
 */
#include "host/ui/View.h"

#include "host/runloop/RunLoop.h"
#include "host/runloop/Timer.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"

#include <algorithm>

namespace host {

namespace {

// The smallest alpha at which a view still takes touches.
constexpr float kMinimumTouchableAlpha = 0.01f;
// The platform's default animation duration.
constexpr double kDefaultAnimationSeconds = 0.2;

struct AnimationBlock {
    std::string name;
    void* context = nullptr;
    double duration = kDefaultAnimationSeconds;
    double delay = 0;
    int32_t curve = kAnimationCurveEaseInOut;
    View::AnimationDidStop didStop;
};

struct AnimationState {
    std::vector<AnimationBlock> open;
    size_t running = 0;
    bool enabled = true;
};

AnimationState& animationState() {
    static AnimationState* const state = new AnimationState;
    return *state;
}

// One axis of the platform's autoresizing: the child spans [start, start +
// length) of a parent of extent `parent`, which becomes `parent + delta`.
// The flexible parts (left margin, length, right margin) share the change in
// proportion to their present extents (equally when those are all 0).
void resizeAxis(float parent, float delta, bool flexibleStart, bool flexibleLength, bool flexibleEnd, float* start,
                float* length) {
    const float parts[3] = {*start, *length, parent - (*start + *length)};
    const bool flexible[3] = {flexibleStart, flexibleLength, flexibleEnd};
    float total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            // A child that overhangs its parent has a negative right part, which counts as 0
            // rather than taking from the others.
            total += std::max(0.0f, parts[i]);
            ++count;
        }
    }
    if (count == 0 || delta == 0) {
        return;
    }
    float share[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            // With start 20, length 60 and a parent of 100 growing by 40, a flexible length and
            // right margin split it 60 to 20: the length gains 30 and the margin 10. The margin's
            // share is not stored, since it follows from the other two.
            share[i] = total > 0 ? delta * std::max(0.0f, parts[i]) / total : delta / static_cast<float>(count);
        }
    }
    *start += share[0];
    *length = std::max(0.0f, *length + share[1]);
}

AffineTransform layerToSuperlayer(const Layer& layer) { return layer.transformToSuperlayer(); }

}  // namespace

View::View(const Rect& frame, std::shared_ptr<Layer> layer)
    : m_layer(layer ? std::move(layer) : std::make_shared<Layer>()) {
    // The layer is shared and can outlive the view, so the destructor withdraws this delegate
    // again, unless another has taken its place.
    m_layer->setDelegate(this);
    m_layer->setFrame(frame);
}

View::~View() {
    // Its subviews lose their superview here without being told.
    noteGeometryChange();
    if (m_layer->delegate() == this) {
        m_layer->setDelegate(nullptr);
    }
    // Subviews owned by nobody else go one by one from a list here, so that a
    // deep tree is not destroyed by destructors calling destructors.
    std::vector<std::shared_ptr<View>> doomed = std::move(m_subviews);
    while (!doomed.empty()) {
        std::shared_ptr<View> view = std::move(doomed.back());
        doomed.pop_back();
        // Only this loop holds the view, so its children move to the list before it is destroyed.
        // A view held elsewhere keeps its subtree.
        if (view.use_count() == 1) {
            for (std::shared_ptr<View>& child : view->m_subviews) {
                doomed.push_back(std::move(child));
            }
            view->m_subviews.clear();
        }
    }
}

Rect View::frame() const { return m_layer->frame(); }

void View::setFrame(const Rect& frame) {
    const Size oldSize = m_layer->bounds().size;
    m_layer->setFrame(frame);
    // Sizes are compared on the bounds, since a transform can make the frame's size differ from
    // them. A mere move needs neither layout nor resizing of the subviews.
    if (!(m_layer->bounds().size == oldSize)) {
        m_needsLayout = true;
        resizeSubviews(oldSize);
    }
}

void View::setBounds(const Rect& bounds) {
    const Size oldSize = m_layer->bounds().size;
    m_layer->setBounds(bounds);
    if (!(bounds.size == oldSize)) {
        m_needsLayout = true;
        resizeSubviews(oldSize);
    }
}

// Setting a child's frame or bounds runs this same step on the child when its size changes, so a
// resize travels down the tree.
void View::resizeSubviews(Size oldSize) {
    if (!m_autoresizesSubviews) {
        return;
    }
    const Size newSize = m_layer->bounds().size;
    for (const std::shared_ptr<View>& child : m_subviews) {
        const uint32_t mask = child->m_autoresizingMask;
        if (mask == kAutoresizingNone) {
            continue;
        }
        const Rect before = child->frame();
        Rect after = before;
        resizeAxis(oldSize.width, newSize.width - oldSize.width, mask & kAutoresizingFlexibleLeftMargin,
                   mask & kAutoresizingFlexibleWidth, mask & kAutoresizingFlexibleRightMargin, &after.origin.x,
                   &after.size.width);
        resizeAxis(oldSize.height, newSize.height - oldSize.height, mask & kAutoresizingFlexibleTopMargin,
                   mask & kAutoresizingFlexibleHeight, mask & kAutoresizingFlexibleBottomMargin, &after.origin.y,
                   &after.size.height);
        if (after == before) {
            continue;
        }
        if (affineTransformIsIdentity(child->transform())) {
            child->setFrame(after);
            continue;
        }
        // A turned view keeps its transform: its centre moves with the frame's
        // and its bounds change by the frame's change of size.
        child->setCenter({child->center().x + (after.midX() - before.midX()),
                          child->center().y + (after.midY() - before.midY())});
        Rect bounds = child->bounds();
        // The frame's change is added to the bounds: a frame going from 100 to 130 wide turns a
        // bounds width of 80 into 110.
        bounds.size.width = std::max(0.0f, bounds.size.width + (after.size.width - before.size.width));
        bounds.size.height = std::max(0.0f, bounds.size.height + (after.size.height - before.size.height));
        child->setBounds(bounds);
    }
}

bool View::isDescendantOfView(const View* view) const {
    if (!view) {
        return false;
    }
    for (const View* at = this; at;) {
        if (at == view) {
            return true;
        }
        const std::shared_ptr<View> parent = at->superview();
        at = parent.get();
    }
    return false;
}

void View::addSubview(const std::shared_ptr<View>& view) { placeSubview(view, SIZE_MAX); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) { placeSubview(view, index); }

void View::placeSubview(const std::shared_ptr<View>& view, size_t index) {
    // Itself or one of its own superviews would make a cycle. A view without
    // subviews is no superview of anything, so building a deep tree from the
    // top stays linear.
    if (!view || view.get() == this || (!view->m_subviews.empty() && isDescendantOfView(view.get()))) {
        return;
    }
    const std::shared_ptr<View> keep = view;
    const std::shared_ptr<View> oldParent = view->superview();
    if (oldParent) {
        oldParent->detachSubview(view.get());
    }
    // Clamped only now, because leaving this same parent shortens the list. SIZE_MAX becomes the
    // end.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    // The layer goes right under the layer of the next subview, or on top.
    size_t layerIndex = m_layer->sublayers().size();
    // The layer may have sublayers that belong to no view, so the position is looked up and not
    // taken from index. If the next view's layer is not found, the new one goes on top.
    if (index + 1 < m_subviews.size()) {
        const auto& sublayers = m_layer->sublayers();
        const auto next = std::find(sublayers.begin(), sublayers.end(), m_subviews[index + 1]->m_layer);
        layerIndex = static_cast<size_t>(next - sublayers.begin());
    }
    m_layer->insertSublayer(view->m_layer, layerIndex);
    // shared_from_this needs this view to be held by a shared_ptr already, so subviews cannot be
    // added in a constructor.
    view->m_superview = std::static_pointer_cast<View>(shared_from_this());
    noteGeometryChange();
    view->didMoveToSuperview();
    // The superview callback comes before the window ones. A view moved within one window gets no
    // window callback, as its m_window is already right.
    view->moveSubtreeToWindow(m_window);
}

// Undoes only the link between the two, in views and layers. The child's window and its callbacks
// are left to the caller, which may be about to place it elsewhere.
void View::detachSubview(const View* view) {
    const auto found = std::find_if(m_subviews.begin(), m_subviews.end(),
                                    [view](const std::shared_ptr<View>& child) { return child.get() == view; });
    if (found == m_subviews.end()) {
        return;
    }
    (*found)->m_layer->removeFromSuperlayer();
    (*found)->m_superview.reset();
    m_subviews.erase(found);
    noteGeometryChange();
}

void View::removeFromSuperview() {
    const std::shared_ptr<View> parent = superview();
    if (!parent) {
        return;
    }
    // The parent may be the only owner, and the calls after the detach still need this view alive.
    const std::shared_ptr<View> keep = std::static_pointer_cast<View>(shared_from_this());
    parent->detachSubview(this);
    didMoveToSuperview();
    moveSubtreeToWindow(nullptr);
}

void View::moveSubtreeToWindow(Window* window) {
    if (dynamic_cast<Window*>(this)) {
        return;  // a window is its own window, and so is its tree
    }
    std::vector<std::shared_ptr<View>> moved;
    std::vector<View*> pending{this};
    while (!pending.empty()) {
        View* at = pending.back();
        pending.pop_back();
        // A view already in the right window is skipped with everything below it, as is a window
        // inside the tree.
        if (at->m_window == window || dynamic_cast<Window*>(at)) {
            continue;
        }
        at->m_window = window;
        noteGeometryChange();
        moved.push_back(std::static_pointer_cast<View>(at->shared_from_this()));
        for (auto it = at->m_subviews.rbegin(); it != at->m_subviews.rend(); ++it) {
            pending.push_back(it->get());
        }
    }
    // Told only once the whole subtree has its new window, parents before children; the strong
    // references keep alive any view that a callback removes.
    for (const std::shared_ptr<View>& view : moved) {
        view->didMoveToWindow();
    }
}

void View::bringSubviewToFront(const View* view) {
    for (const std::shared_ptr<View>& child : m_subviews) {
        if (child.get() == view) {
            placeSubview(child, SIZE_MAX);
            return;
        }
    }
}

void View::sendSubviewToBack(const View* view) {
    for (const std::shared_ptr<View>& child : m_subviews) {
        if (child.get() == view) {
            placeSubview(child, 0);
            return;
        }
    }
}

std::shared_ptr<View> View::viewWithTag(int32_t tag) {
    if (m_tag == tag) {
        return std::static_pointer_cast<View>(shared_from_this());
    }
    // Depth first, without recursion on the tree's depth.
    std::vector<View*> pending;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        pending.push_back(it->get());
    }
    // Children are pushed in reverse, so the first subview and its subtree come off the stack
    // before the next one. When tags repeat, the first match in that order wins.
    while (!pending.empty()) {
        View* at = pending.back();
        pending.pop_back();
        if (at->m_tag == tag) {
            return std::static_pointer_cast<View>(at->shared_from_this());
        }
        for (auto it = at->m_subviews.rbegin(); it != at->m_subviews.rend(); ++it) {
            pending.push_back(it->get());
        }
    }
    return nullptr;
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
    // A view that refuses the point refuses it for its whole subtree, so with the default
    // pointInside a subview gets no touch where it sticks out of its parent.
    if (isHidden() || !m_userInteractionEnabled || alpha() < kMinimumTouchableAlpha || !pointInside(point, event)) {
        return nullptr;
    }
    // A copy: a subview's hit test may change the subviews.
    const std::vector<std::shared_ptr<View>> children = m_subviews;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // The inverse carries the point down: an unturned child with its origin at (10, 20) sees
        // the parent's (15, 50) as (5, 30).
        const Point inChild = pointApplyAffineTransform(point, affineTransformInvert((*it)->transformToSuperview()));
        if (std::shared_ptr<View> hit = (*it)->hitTest(inChild, event)) {
            return hit;
        }
    }
    return std::static_pointer_cast<View>(shared_from_this());
}

bool View::pointInside(Point point, const Event*) const { return rectContainsPoint(bounds(), point); }

AffineTransform View::transformToSuperview() const { return layerToSuperlayer(*m_layer); }

const AffineTransform& View::transformToWindow() const {
    const uint64_t generation = geometryGeneration();
    // One comparison tells whether geometry has changed anywhere since the last walk, which is why
    // changes of the tree call noteGeometryChange.
    if (m_toWindowGeneration == generation) {
        return m_toWindow;
    }
    AffineTransform total = kAffineTransformIdentity;
    for (const View* at = this; at;) {
        // A window is the one view whose window is itself (set when it is
        // made); asking that is cheaper than a type check on every step.
        if (at->m_window && static_cast<const View*>(at->m_window) == at) {
            break;
        }
        const std::shared_ptr<View> parent = at->superview();
        if (!parent) {
            break;  // the topmost view's coordinates stand for the window's
        }
        // The step nearest the view is applied first: an offset of (10, 0) inside a parent at (5,
        // 20) adds up to (15, 20) in the window.
        total = affineTransformConcat(total, at->transformToSuperview());
        at = parent.get();
    }
    m_toWindow = total;
    m_toWindowGeneration = generation;
    return m_toWindow;
}

const AffineTransform& View::transformFromWindow() const {
    const uint64_t generation = geometryGeneration();
    if (m_fromWindowGeneration != generation) {
        m_fromWindow = affineTransformInvert(transformToWindow());
        m_fromWindowGeneration = generation;
    }
    return m_fromWindow;
}

Point View::convertPointToView(Point point, const View* view) const {
    // Going through the window spares a search for a common superview: (1, 1) in a view at (10,
    // 10) is (11, 11) in the window and (7, 7) in a view at (4, 4).
    const Point inWindow = pointApplyAffineTransform(point, transformToWindow());
    if (!view) {
        return inWindow;
    }
    return pointApplyAffineTransform(inWindow, view->transformFromWindow());
}

Point View::convertPointFromView(Point point, const View* view) const {
    const Point inWindow = view ? pointApplyAffineTransform(point, view->transformToWindow()) : point;
    return pointApplyAffineTransform(inWindow, transformFromWindow());
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
    // The two maps are joined first so that the rectangle is transformed once; boxing a turned
    // rectangle at each step could enlarge it.
    AffineTransform total = transformToWindow();
    if (view) {
        total = affineTransformConcat(total, view->transformFromWindow());
    }
    return rectApplyAffineTransform(rect, total);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
    AffineTransform total = view ? view->transformToWindow() : kAffineTransformIdentity;
    total = affineTransformConcat(total, transformFromWindow());
    return rectApplyAffineTransform(rect, total);
}

void View::layoutIfNeeded() {
    // Breadth by levels with an explicit list: no recursion on the depth.
    std::vector<std::shared_ptr<View>> pending{std::static_pointer_cast<View>(shared_from_this())};
    while (!pending.empty()) {
        const std::shared_ptr<View> at = std::move(pending.back());
        pending.pop_back();
        if (at->m_needsLayout) {
            // Cleared before the call, so a view that asks for layout again from layoutSubviews
            // stays marked for the next pass.
            at->m_needsLayout = false;
            at->layoutSubviews();
        }
        // Read after the layout, so subviews added by layoutSubviews are visited in this same
        // pass.
        for (auto it = at->m_subviews.rbegin(); it != at->m_subviews.rend(); ++it) {
            pending.push_back(*it);
        }
    }
}

Responder* View::nextResponder() const {
    if (m_viewController) {
        return m_viewController;
    }
    const std::shared_ptr<View> parent = superview();
    return parent.get();
}

void View::displayLayer(Layer&) {}

void View::beginAnimations(const std::string& name, void* context) {
    // A new block starts from the defaults and does not take over the enclosing block's duration
    // or delay. The context is only stored and handed back to didStop.
    AnimationBlock block;
    block.name = name;
    block.context = context;
    animationState().open.push_back(std::move(block));
}

void View::setAnimationDuration(double seconds) {
    if (!animationState().open.empty()) {
        animationState().open.back().duration = seconds;
    }
}

void View::setAnimationDelay(double seconds) {
    if (!animationState().open.empty()) {
        animationState().open.back().delay = seconds;
    }
}

void View::setAnimationCurve(int32_t curve) {
    if (!animationState().open.empty()) {
        animationState().open.back().curve = curve;
    }
}

void View::setAnimationDidStop(AnimationDidStop didStop) {
    if (!animationState().open.empty()) {
        animationState().open.back().didStop = std::move(didStop);
    }
}

void View::commitAnimations() {
    AnimationState& state = animationState();
    if (state.open.empty()) {
        return;
    }
    AnimationBlock block = std::move(state.open.back());
    state.open.pop_back();
    // The enabled flag is read at commit, not at begin. A delay of 0.5 and a duration of 0.2 give
    // 0.7 seconds; negative values count as 0.
    const double seconds = state.enabled ? std::max(0.0, block.delay) + std::max(0.0, block.duration) : 0.0;
    ++state.running;
    auto finish = [block = std::move(block)]() {
        // Counted out before the callback, so didStop no longer finds this block in
        // runningAnimationCount.
        --animationState().running;
        if (block.didStop) {
            block.didStop(block.name, true, block.context);
        }
    };
    const Nanoseconds interval = secondsToNanoseconds(seconds);
    if (interval <= 0) {
        // Never inside the caller, even when nothing is to wait for.
        RunLoop::current().performLater(std::move(finish));
        return;
    }
    Timer::schedule(interval, false, [finish = std::move(finish)](Timer&) { finish(); });
}

void View::animate(double seconds, const std::function<void()>& changes, std::function<void(bool)> completion) {
    beginAnimations({}, nullptr);
    setAnimationDuration(seconds);
    if (completion) {
        setAnimationDidStop([completion = std::move(completion)](const std::string&, bool finished, void*) {
            completion(finished);
        });
    }
    // The changes run at once, inside the block. A nested animate opens and commits its own block
    // on top, which leaves this one innermost again for the commit below.
    if (changes) {
        changes();
    }
    commitAnimations();
}

bool View::areAnimationsEnabled() { return animationState().enabled; }

// Blocks committed earlier keep their scheduled time; only later commits feel the change.
void View::setAnimationsEnabled(bool enabled) { animationState().enabled = enabled; }

size_t View::runningAnimationCount() { return animationState().running; }

}  // namespace host
