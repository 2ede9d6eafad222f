// The transform property of DisplayObject: a Transform reaches the object's
// node through DisplayNodeTransform, the view the Transform natives need of
// a node (its 2D matrix and colour transform, their concatenated forms, its
// pixel bounds, and the 3D record this object keeps), installed for every
// Transform once the first display object is made.
#include "api/display/DisplayObject.h"

#include "api/geom/Matrix3DObject.h"
#include "api/geom/TransformNode.h"
#include "api/geom/TransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/CorePlayer.h"
#include "player/core/render/NodeMatrix3DAnswers.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/Surface3D.h"
#include "player/foundation/geometry/IContentVersion.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

namespace tolvane {

// The node of one display object as the Transform natives see it.
class DisplayNodeTransform final : public TransformNode, public Matrix3DNode, public IContentVersion {
public:
    explicit DisplayNodeTransform(DisplayObject* owner) : m_owner(owner) {}

    // ---- Number form: the node's movie from version 8 on keeps float
    // matrices.
    bool isVersion8OrLater() const override
    {
        const SObject* n = node();
        const ScriptPlayer* movie = n && n->character ? n->character->m_player : nullptr;
        return !movie || movie->getVersion() >= 8;
    }
    const IContentVersion* numberForm() const override { return this; }

    MATRIX matrix() const override { return node()->matrix; }
    void setMatrix(const MATRIX& m) override { node()->setMatrix(m); }
    ColorTransform colorTransform() const override { return node()->ext().colorTransform; }
    void setColorTransform(const ColorTransform& record) override { node()->setColorTransform(record); }
    MATRIX concatenatedMatrix() const override
    {
        // Not relative to the render surface: the product runs up to the
        // stage's matrix onto the screen, so a scaled stage shows in it.
        MATRIX out;
        node()->getConcatenatedMatrix(&out, false);
        return out;
    }
    ColorTransform concatenatedColorTransform() const override
    {
        ColorTransform out;
        node()->getConcatenatedColorTransform(&out);
        return out;
    }
    SRECT pixelBounds() const override
    {
        SRECT out;
        node()->getPixelBounds(&out);
        return out;
    }

    // ---- 3D: the record the display object keeps.
    bool has3DMatrix() const override { return m_owner->is3D(); }
    void promoteTo3D() override { m_owner->ensure3DTransform(true); }
    // The node turns flat: the record goes and the node takes its matrix's
    // 2D part.
    void drop3DTransform() override
    {
        setBoundMatrix3D(nullptr);
        coreplayer::Surface::disable3D(node());
        setDirty();
    }
    // 2D nodes between a 3D node and its 3D ancestor, and between it and its
    // 3D descendants, take 3D.
    void refresh3DSurfaces() override
    {
        coreplayer::Surface::refresh3DSurfaces(node(), SObject::findNearest3DAncestor(node()));
        setDirty();
    }
    Matrix3DNode* matrix3DRecord() override { return this; }
    ScriptObject* recordHolder() const override { return m_owner; }
    Matrix3DObject* boundMatrix3D() const override
    {
        return reinterpret_cast<Matrix3DObject*>(node()->ext().matrix3DObject);
    }
    void setBoundMatrix3D(Matrix3DObject* object) override
    {
        node()->setMatrix3DObject(reinterpret_cast<ScriptObject*>(object));
    }

    bool has3DTransform() const override { return m_owner->is3D(); }
    void read3DTransform(Matrix3DData* out) const override
    {
        if (const Surface3D* record = m_owner->transform3D())
            *out = record->transform3D;
    }
    void write3DTransform(const Matrix3DData& values) override
    {
        Surface3D* record = m_owner->ensure3DTransform(true);
        if (!record)
            return;
        record->transform3D = values;
        record->componentsValid = 0;
    }

    // ---- Perspective projection: the viewport in the node's extension
    // record, owned by the node.
    Viewport3D* projection() const override
    {
        const SObject* n = node();
        return n && n->extension.value() ? n->ext().viewport3D : nullptr;
    }
    void setProjection(Viewport3D* viewport) override { node()->setViewport3D(viewport); }
    bool isOwnRoot() const override { return m_owner->get_root() == m_owner; }
    // The player gives a top node its default projection (55 degrees over
    // the stage of its movie) when the node has a surface to draw into.
    Viewport3D* createRootProjection() override
    {
        CorePlayer* player = m_owner->corePlayer();
        if (!player)
            return nullptr;
        player->setDefaultProjection(node());
        return projection();
    }
    void projectionArea(int32_t* widthTwips, int32_t* heightTwips, int32_t* scale,
                        MATRIX* renderMatrix) const override
    {
        DisplayObject::projectionAreaOf(node(), widthTwips, heightTwips, scale, renderMatrix);
    }

    void setDirty() override
    {
        node()->setDirty(SObject::Changed);
        node()->flags |= SObject::Changed;
    }
    void setScriptPlaced() override { node()->flags |= SObject::MovedByScript; }

private:
    SObject* node() const { return m_owner->node(); }

    DisplayObject* m_owner;
};

namespace {

// A stage of 500 x 500 pixels, and render units of 4 a pixel, where nothing
// gives them.
constexpr int32_t kDefaultProjectionAreaTwips = 10000;
constexpr int32_t kDefaultProjectionUnitSize = 4;

const SRECT* stageOfMovie(const SObject* n)
{
    ScriptThread* timeline = n ? n->thread.value() : nullptr;
    auto* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie.value()) : nullptr;
    return movie ? &movie->m_frameRect : nullptr;
}

TransformNode* transformNodeOfDisplayObject(ScriptObject* object)
{
    auto* display = dynamic_cast<DisplayObject*>(object);
    return display ? display->transformNode() : nullptr;
}

// The running content's version: the movie of the running code, the newest
// without one.
int32_t transformContentVersion(Toplevel* toplevel)
{
    CodeContext* context = toplevel ? toplevel->core()->currentCodeContext() : nullptr;
    ScriptPlayer* movie = context ? static_cast<PlayerCodeContext*>(context)->movie() : nullptr;
    return movie ? movie->getVersion() : INT32_MAX;
}

}  // namespace

void DisplayObject::projectionAreaOf(SObject* node, int32_t* widthTwips, int32_t* heightTwips, int32_t* scale,
                                     MATRIX* renderMatrix)
{
    const SRECT* stage = stageOfMovie(node);
    if (!stage && node)
        stage = stageOfMovie(node->parent.value());
    *widthTwips = stage ? stage->xmax - stage->xmin : kDefaultProjectionAreaTwips;
    *heightTwips = stage ? stage->ymax - stage->ymin : kDefaultProjectionAreaTwips;
    SubDisp* target = node ? node->getOrCreateSurface() : nullptr;
    *scale = target ? target->oversampling : kDefaultProjectionUnitSize;
    if (node)
        node->getUnitRenderMatrix(renderMatrix);
    else
        matrixSetIdentity(renderMatrix, nullptr);
}

void DisplayObject::installTransformAccess()
{
    static const bool installed = [] {
        TransformObject::setNodeAccess({transformNodeOfDisplayObject, transformContentVersion});
        return true;
    }();
    (void)installed;
}

void DisplayObject::releaseBoundMatrix3D(Matrix3DObject* matrix)
{
    if (m_transformNode && matrix->owner() == m_transformNode->matrix3DRecord())
        matrix->setOwner(nullptr);
}

namespace {

// A node lets go of its bound matrix: the matrix keeps the values of the
// node's display object when it is still bound to it; a matrix whose node
// has no display object any more stands alone as it is.
void detachNodeMatrix3D(ScriptObject* matrix3D, SObject* node)
{
    auto* matrix = static_cast<Matrix3DObject*>(matrix3D);
    if (auto* display = dynamic_cast<DisplayObject*>(node->getScriptObject()))
        display->releaseBoundMatrix3D(matrix);
    else
        matrix->forgetOwner();
}

bool ownNodeMatrix3D(SObject* node, Matrix3DData* out)
{
    const Surface3D* record = coreplayer::Surface::surface3DOf(node);
    if (!record)
        return false;
    *out = record->transform3D;
    return true;
}

// The cached rotations and scales do not depend on the translation, so they
// stay valid.
bool setNode3DTranslation(SObject* node, float x, float y, float z)
{
    Surface3D* record = coreplayer::Surface::surface3DOf(node);
    if (!record)
        return false;
    record->transform3D.m[12] = x;
    record->transform3D.m[13] = y;
    record->transform3D.m[14] = z;
    return true;
}

const NodeMatrix3DAnswers kNodeMatrix3DAnswers = {detachNodeMatrix3D,     DisplayObject::nodeHas3DRecord,
                                                  DisplayObject::nodeProjection,
                                                  DisplayObject::nodeMatrixToProjection,
                                                  ownNodeMatrix3D,        setNode3DTranslation};

}  // namespace

void DisplayObject::installMatrix3DAnswers()
{
    NodeMatrix3DAnswers::installed() = &kNodeMatrix3DAnswers;
}

TransformNode* DisplayObject::transformNode()
{
    if (!m_node)
        return nullptr;
    if (!m_transformNode)
        m_transformNode = std::make_unique<DisplayNodeTransform>(this);
    return m_transformNode.get();
}

TransformObject* DisplayObject::get_transform()
{
    PlayerToplevel* toplevel = playerToplevel();
    installTransformAccess();
    ClassClosure* cls = toplevel->resolveClassById(kTransformClassId);
    return static_cast<TransformObject*>(toplevel->constructWithSignature(cls, "o", this));
}

void DisplayObject::set_transform(TransformObject* transform)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(transform ? transform->toAtom() : kNullObjectAtom, "transform");
    installTransformAccess();
    TransformNode* from = transform->displayNode();
    SObject* to = m_node;
    if (!from || !to)
        return;
    to->setMatrix(from->matrix());
    if (from->has3DMatrix()) {
        Matrix3DData values{};
        from->matrix3DRecord()->read3DTransform(&values);
        if (Surface3D* record = ensure3DTransform(true)) {
            record->transform3D = values;
            record->componentsValid = 0;
        }
        // The Matrix3D bound to this node reads the node's record itself.
    }
    to->setColorTransform(from->colorTransform());
    markNodeChanged(true);
}

}  // namespace tolvane
