// A layer: the drawing and placing record under each view.
//
// A layer has bounds, a position in its superlayer (where its anchor point,
// by default its centre, goes), a 3D transform of which the front ends apply
// the plane part, an opacity, a background colour and contents: an image, or
// the GL contents of the GPU path. The front ends composite the layer trees
// of the shown windows: each layer's background, then its contents stretched
// to its bounds, then its sublayers in order.
//
// Redrawing is asked, not done: setNeedsDisplay marks the layer, and
// displayIfNeeded (which the front end calls on every layer of the tree
// before it composites) calls the delegate's displayLayer once for the mark.
// Every change takes effect at once; there are no implicit animations.
#pragma once

#include "host/cg/Color.h"
#include "host/cg/Geometry.h"
#include "host/cg/Image.h"
#include "host/gl/GLLayerContents.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class Layer;

// Counts the changes of anything a conversion between views depends on: a
// layer's bounds, position, anchor point or transform, and the view tree
// (superviews and windows). A view keeps its map to the window with the
// count it was made at and makes it again once the count has moved on.
// From 1: a view's kept maps start at 0, made at no generation.
inline std::atomic<uint64_t> g_geometryGeneration{1};
inline uint64_t geometryGeneration() { return g_geometryGeneration.load(std::memory_order_relaxed); }
inline void noteGeometryChange() { g_geometryGeneration.fetch_add(1, std::memory_order_relaxed); }

class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    // Sets the layer's contents (or draws them some other way).
    virtual void displayLayer(Layer& layer) = 0;
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const Rect& bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds) {
        m_bounds = bounds;
        geometryChanged();
    }
    const Point& position() const { return m_position; }
    void setPosition(Point position) {
        m_position = position;
        geometryChanged();
    }
    // As fractions of the bounds; (0.5, 0.5) is the centre.
    const Point& anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point anchor) {
        m_anchorPoint = anchor;
        geometryChanged();
    }
    const Transform3D& transform() const { return m_transform; }
    void setTransform(const Transform3D& transform) {
        m_transform = transform;
        geometryChanged();
    }
    AffineTransform affineTransform() const { return transform3DGetAffineTransform(m_transform); }
    void setAffineTransform(const AffineTransform& t) {
        m_transform = transform3DMakeAffineTransform(t);
        geometryChanged();
    }
    // The bounding box of the layer in its superlayer.
    Rect frame() const;
    // Places the layer so that its (untransformed) bounds cover `frame`.
    void setFrame(const Rect& frame);

    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks) { m_masksToBounds = masks; }
    float contentsScale() const { return m_contentsScale; }
    void setContentsScale(float scale) { m_contentsScale = scale; }

    const std::shared_ptr<const Image>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<const Image> image) { m_contents = std::move(image); }
    const std::shared_ptr<GLLayerContents>& glContents() const { return m_glContents; }
    void setGLContents(std::shared_ptr<GLLayerContents> contents) { m_glContents = std::move(contents); }

    // Not owned: a view is its own layer's delegate and clears it as it goes.
    LayerDelegate* delegate() const { return m_delegate; }
    void setDelegate(LayerDelegate* delegate) { m_delegate = delegate; }

    std::shared_ptr<Layer> superlayer() const { return m_superlayer.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    // Adds on top; a layer is first taken from a superlayer it has.
    void addSublayer(const std::shared_ptr<Layer>& layer);
    // At an index of the sublayers (clamped to the end).
    void insertSublayer(const std::shared_ptr<Layer>& layer, size_t index);
    void removeFromSuperlayer();

    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }
    // display() when marked; clears the mark first.
    void displayIfNeeded();
    // Asks the delegate to display the layer (nothing without one).
    virtual void display();
    // displayIfNeeded on this layer and every layer below it.
    void displayTreeIfNeeded();

    // The map from this layer's coordinates to its superlayer's (the plane
    // part of the transform about the anchor point, then the position).
    AffineTransform transformToSuperlayer() const;
    // Points between this layer and another of the same tree (null: the root
    // layer's coordinates).
    Point convertPointToLayer(Point point, const Layer* layer) const;
    Point convertPointFromLayer(Point point, const Layer* layer) const;

private:
    void geometryChanged() {
        m_haveTransformToSuperlayer = false;
        noteGeometryChange();
    }
    // This layer's coordinates to its root's.
    AffineTransform transformToRoot() const;
    void detachSublayer(const Layer* layer);

    Rect m_bounds;
    Point m_position;
    Point m_anchorPoint{0.5f, 0.5f};
    Transform3D m_transform;
    // transformToSuperlayer as last made (until the geometry changes).
    mutable AffineTransform m_transformToSuperlayer;
    mutable bool m_haveTransformToSuperlayer = false;
    bool m_opaque = false;
    bool m_hidden = false;
    bool m_masksToBounds = false;
    bool m_needsDisplay = false;
    float m_opacity = 1;
    float m_contentsScale = 1;
    Color m_backgroundColor;
    std::shared_ptr<const Image> m_contents;
    std::shared_ptr<GLLayerContents> m_glContents;
    LayerDelegate* m_delegate = nullptr;
    std::weak_ptr<Layer> m_superlayer;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
};

}  // namespace host
