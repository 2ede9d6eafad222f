// A display node for the Transform natives' tests until the display list
// answers them: it keeps a 2D matrix, a colour transform, concatenated forms,
// pixel bounds and a 3D record, and counts the marks the natives set.
#pragma once

#include "api/geom/Matrix3DObject.h"
#include "api/geom/TransformNode.h"
#include "player/foundation/geometry/Matrix3DData.h"
#include "render/software/Viewport3D.h"

#include <memory>

namespace tolvane {

class RecordingTransformNode final : public TransformNode, public Matrix3DNode, private IContentVersion {
public:
    RecordingTransformNode()
    {
        matrixSetIdentity(&m_matrix, this);
        m_concatenated = m_matrix;
    }

    // ---- TransformNode
    const IContentVersion* numberForm() const override { return this; }
    MATRIX matrix() const override { return m_matrix; }
    void setMatrix(const MATRIX& m) override
    {
        m_matrix = m;
        ++matrixWrites;
    }
    ColorTransform colorTransform() const override { return m_color; }
    void setColorTransform(const ColorTransform& record) override { m_color = record; }
    MATRIX concatenatedMatrix() const override { return m_concatenated; }
    ColorTransform concatenatedColorTransform() const override { return m_color; }
    SRECT pixelBounds() const override { return bounds; }
    bool has3DMatrix() const override { return m_has3D; }
    void promoteTo3D() override
    {
        matrix3DFrom2D(&m_record, &m_matrix);
        m_has3D = true;
    }
    void drop3DTransform() override
    {
        m_has3D = false;
        m_bound = nullptr;
    }
    void refresh3DSurfaces() override { ++refreshes; }
    Matrix3DNode* matrix3DRecord() override { return this; }
    Matrix3DObject* boundMatrix3D() const override { return m_bound; }
    void setBoundMatrix3D(Matrix3DObject* object) override { m_bound = object; }
    bool matrix3DToProjection(Matrix3DData* out) const override
    {
        if (!m_has3D)
            return false;
        *out = m_record;
        return true;
    }
    float surfaceRenderScale() const override { return renderScale; }
    MATRIX concatenatedMatrixToSurface() const override { return m_concatenated; }
    Viewport3D* projection() const override { return m_projection.get(); }
    void setProjection(Viewport3D* viewport) override { m_projection.reset(viewport); }
    bool isOwnRoot() const override { return ownRoot; }
    Viewport3D* createRootProjection() override
    {
        if (!hasSurface)
            return nullptr;
        m_projection = std::make_unique<Viewport3D>();
        m_projection->setDefault();
        return m_projection.get();
    }
    void setDirty() override { ++dirtyMarks; }
    void setScriptPlaced() override { scriptPlaced = true; }

    // ---- Matrix3DNode
    bool has3DTransform() const override { return m_has3D; }
    void read3DTransform(Matrix3DData* out) const override { *out = m_record; }
    void write3DTransform(const Matrix3DData& values) override { m_record = values; }

    void setConcatenated(const MATRIX& m) { m_concatenated = m; }
    const Matrix3DData& record3D() const { return m_record; }

    SRECT bounds{0, 0, 0, 0};
    // Render units a pixel of the node's surface.
    float renderScale = 20.0f;
    bool ownRoot = false;
    // Whether a root projection can be made (the node has a surface).
    bool hasSurface = true;
    int matrixWrites = 0;
    int dirtyMarks = 0;
    int refreshes = 0;
    bool scriptPlaced = false;

private:
    // Matrices in the float form, as for content of version 8 and later.
    bool isVersion8OrLater() const override { return true; }

    MATRIX m_matrix{};
    MATRIX m_concatenated{};
    ColorTransform m_color{0, 256, 0, 256, 0, 256, 0, 256, 0};
    Matrix3DData m_record{};
    bool m_has3D = false;
    // Not kept alive here: the test holds the object.
    Matrix3DObject* m_bound = nullptr;
    std::unique_ptr<Viewport3D> m_projection;
};

}  // namespace tolvane
