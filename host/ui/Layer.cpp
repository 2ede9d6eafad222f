/*
 * Keeps the layer tree, its geometry and its redraw marks. A superlayer owns its sublayers through
 * shared pointers while each sublayer points back weakly, so every insertion and removal has to
 * change both sides. Conversions between layers go up to the root's coordinates and down again,
 * using a map to the superlayer that each layer caches until its geometry changes.
 */
#include "host/ui/Layer.h"

#include <algorithm>
#include <cstddef>

namespace host {

Layer::~Layer() {
    // As for views: sublayers nobody else holds go from a list, not from
    // nested destructors.
    std::vector<std::shared_ptr<Layer>> doomed = std::move(m_sublayers);
    while (!doomed.empty()) {
        std::shared_ptr<Layer> layer = std::move(doomed.back());
        doomed.pop_back();
        // A count of one means the list holds the last reference, so the children move to the list
        // before the layer dies and its own destructor finds none. A layer held elsewhere keeps
        // its sublayers.
        if (layer.use_count() == 1) {
            for (std::shared_ptr<Layer>& child : layer->m_sublayers) {
                doomed.push_back(std::move(child));
            }
            layer->m_sublayers.clear();
        }
    }
}

// The transform acts about the anchor point, which is put at zero first. Bounds of 100 by 50 with
// a centred anchor at position (200, 100) give (150, 75, 100, 50); after a quarter turn the box is
// (175, 50, 50, 100).
Rect Layer::frame() const {
    const Rect local(-m_anchorPoint.x * m_bounds.size.width, -m_anchorPoint.y * m_bounds.size.height,
                     m_bounds.size.width, m_bounds.size.height);
    return rectOffset(rectApplyAffineTransform(local, affineTransform()), m_position.x, m_position.y);
}

// Only the bounds' size and the position change; the bounds' origin and the transform stay. A
// frame of (10, 20, 100, 50) with a centred anchor sets the position to (60, 45). A null rectangle
// is ignored.
void Layer::setFrame(const Rect& frame) {
    const Rect r = rectStandardize(frame);
    if (rectIsNull(r)) {
        return;
    }
    m_bounds.size = r.size;
    m_position = {r.origin.x + m_anchorPoint.x * r.size.width, r.origin.y + m_anchorPoint.y * r.size.height};
    geometryChanged();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, SIZE_MAX); }

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, size_t index) {
    if (!layer || layer.get() == this) {
        return;
    }
    // One of its own superlayers would make a cycle; a layer without
    // sublayers is nobody's superlayer, so deep trees build in linear time.
    if (!layer->m_sublayers.empty()) {
        for (std::shared_ptr<Layer> at = superlayer(); at; at = at->superlayer()) {
            if (at == layer) {
                return;
            }
        }
    }
    const std::shared_ptr<Layer> keep = layer;
    layer->removeFromSuperlayer();
    // Clamped after the removal, because a layer moved within the same superlayer has just
    // shortened this list: with three sublayers, moving the first to index 3 puts it at 2.
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), layer);
    // Needs this layer to be owned by a shared_ptr already, so sublayers cannot be added in a
    // constructor.
    layer->m_superlayer = shared_from_this();
}

void Layer::removeFromSuperlayer() {
    if (const std::shared_ptr<Layer> parent = superlayer()) {
        parent->detachSublayer(this);
    }
    m_superlayer.reset();
}

void Layer::detachSublayer(const Layer* layer) {
    const auto found = std::find_if(m_sublayers.begin(), m_sublayers.end(),
                                    [layer](const std::shared_ptr<Layer>& child) { return child.get() == layer; });
    if (found != m_sublayers.end()) {
        m_sublayers.erase(found);
    }
}

void Layer::displayIfNeeded() {
    if (!m_needsDisplay) {
        return;
    }
    // Cleared before the delegate runs, so that a setNeedsDisplay made while displaying lasts
    // until the next pass.
    m_needsDisplay = false;
    display();
}

void Layer::display() {
    if (m_delegate) {
        m_delegate->displayLayer(*this);
    }
}

void Layer::displayTreeIfNeeded() {
    // An explicit list instead of recursion: a deep tree does not reach the
    // machine's stack.
    std::vector<std::shared_ptr<Layer>> pending{shared_from_this()};
    while (!pending.empty()) {
        const std::shared_ptr<Layer> at = std::move(pending.back());
        pending.pop_back();
        at->displayIfNeeded();
        // Pushed in reverse because the list is taken from its end: sublayers are displayed in
        // order, each after its superlayer. Reading them after the display also catches sublayers
        // the delegate has just added.
        for (auto it = at->m_sublayers.rbegin(); it != at->m_sublayers.rend(); ++it) {
            pending.push_back(*it);
        }
    }
}

AffineTransform Layer::transformToSuperlayer() const {
    if (m_haveTransformToSuperlayer) {
        return m_transformToSuperlayer;
    }
    const float anchorX = m_bounds.origin.x + m_anchorPoint.x * m_bounds.size.width;
    const float anchorY = m_bounds.origin.y + m_anchorPoint.y * m_bounds.size.height;
    const AffineTransform toAnchor = affineTransformMakeTranslation(-anchorX, -anchorY);
    m_transformToSuperlayer = affineTransformConcat(affineTransformConcat(toAnchor, affineTransform()),
                                                    affineTransformMakeTranslation(m_position.x, m_position.y));
    m_haveTransformToSuperlayer = true;
    return m_transformToSuperlayer;
}

// The root's own position and transform are left out, so for the root itself this is the identity.
AffineTransform Layer::transformToRoot() const {
    AffineTransform total = kAffineTransformIdentity;
    const Layer* at = this;
    for (std::shared_ptr<Layer> parent = superlayer(); parent; parent = parent->superlayer()) {
        total = affineTransformConcat(total, at->transformToSuperlayer());
        at = parent.get();
    }
    return total;
}

Point Layer::convertPointToLayer(Point point, const Layer* layer) const {
    const Point inRoot = pointApplyAffineTransform(point, transformToRoot());
    return layer ? pointApplyAffineTransform(inRoot, affineTransformInvert(layer->transformToRoot())) : inRoot;
}

Point Layer::convertPointFromLayer(Point point, const Layer* layer) const {
    const Point inRoot = layer ? pointApplyAffineTransform(point, layer->transformToRoot()) : point;
    return pointApplyAffineTransform(inRoot, affineTransformInvert(transformToRoot()));
}

}  // namespace host
