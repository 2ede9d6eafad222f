// The native side of DisplayObject: the script face of one display-list node.
// The object holds its node (which points back to it through
// SObject::setScriptObject), a flag word shared with InteractiveObject and
// DisplayObjectContainer, and the security context of the code that made it.
//
// Natives: the tree queries (name, parent, root, mask), the display
// properties reached by property index (x, y, z, rotations, scales, alpha,
// visible, width, height), the render settings (blendMode, cacheAsBitmap,
// opaqueBackground, scrollRect, filters, scale9Grid) and the geometry
// services (point conversion, bounds, hit tests; DisplayObjectGeometry.cpp).
//
// An object is in 3D once it has a 3D record: writing z, rotationX,
// rotationY, rotationZ or scaleZ makes one from the node's 2D matrix, and the
// position, rotation and scale properties then read and write its 4x4 matrix.
//
// The 3D record is the Surface3D of the node's cached surface (made by
// Surface::enable3D, which moves the node's 2D matrix into it): the natives
// read and write its matrix and its rotation and scale components.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "api/geom/TransformNode.h"
#include "player/foundation/geometry/Matrix3DData.h"
#include "player/foundation/geometry/SRECT.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>
#include <vector>

class CorePlayer;
class DisplayList;
class SObject;
class Surface3D;
class Viewport3D;
class SecurityContext;

namespace tolvane {

class ArrayObject;
class ContainerObject;
class LoaderInfoObject;
class TransformObject;
class Vector3DObject;
class MatrixObject;
class PointObject;
class RectangleObject;
class ShaderObject;
class StageObject;
class String;

class DisplayObject : public EventDispatcherObject {
public:
    // The flag word.
    static constexpr uint32_t kMouseEnabled = 0x1;
    static constexpr uint32_t kMouseChildren = 0x2;
    // A Sprite's default tabEnabled (kept by Sprite's natives).
    static constexpr uint32_t kSpriteTabEnabled = 0x4;
    static constexpr uint32_t kIsMovieClip = 0x10;
    // Placed by a timeline: its name is fixed.
    static constexpr uint32_t kTimelinePlaced = 0x20;
    static constexpr uint32_t kDoubleClickEnabled = 0x40;
    static constexpr uint32_t kNeedsSoftKeyboard = 0x80;
    // Told through stageLayoutChanged when the stage's layout is recomputed
    // (for a child of the stage).
    static constexpr uint32_t kStageLayout = EventDispatcherObject::kDisplayStageLayout;

    // Display property indexes.
    enum Property : int {
        kX = 0,
        kY = 1,
        kScaleX = 2,
        kScaleY = 3,
        kAlpha = 6,
        kVisible = 7,
        kWidth = 8,
        kHeight = 9,
        kRotation = 10,
        kMouseX = 20,
        kMouseY = 21,
        kZ = 22,
        kRotationX = 23,
        kRotationY = 24,
        kRotationZ = 25,
        kScaleZ = 26,
    };

    // API class ids these natives test and construct.
    enum DisplayClassId : int32_t {
        kIllegalOperationErrorClassId = 0,
        kAVM1MovieClassId = 407,
        kInteractiveObjectClassId = 406,
        kContainerClassId = 425,
        kMovieClipClassId = 437,
        kSpriteClassId = 431,
        kSimpleButtonClassId = 426,
        kTextFieldClassId = 427,
        kApplicationDomainClassId = 32,
        kTransformClassId = 130,
        kVector3DClassId = 172,
        kLoaderInfoClassId = 352,
    };

    // Errors.
    static constexpr int32_t kCannotInstantiate = 2012;
    static constexpr int32_t kSandboxViolation = 2047;
    static constexpr int32_t kTimelineNameFixed = 2078;
    static constexpr int32_t kInvalidParameter = 2004;
    // The smallest scale magnitude a 3D matrix keeps (below it the matrix
    // would not be invertible).
    static constexpr double kMinimum3DScale = 1.175494351e-36;

    DisplayObject(VTable* vtable, ScriptObject* delegate);
    ~DisplayObject() override;

    // ---- Natives: tree queries
    String* get_name();
    void set_name(String* value);
    ContainerObject* get_parent();
    DisplayObject* get_root();
    // The display list's stage when this object's node is the stage's node
    // or lies under it; else null.
    StageObject* get_stage();
    DisplayObject* get_mask();
    void set_mask(DisplayObject* mask);
    // The LoaderInfo of the root's movie: its Loader's contentLoaderInfo for
    // a loaded movie, else one made for the root on first use.
    LoaderInfoObject* get_loaderInfo() { return getLoaderInfoFor(); }

    // ---- Natives: the property-index accessors
    double get_x() { return getPositionProperty(kX); }
    void set_x(double v) { setPositionProperty(kX, v); }
    double get_y() { return getPositionProperty(kY); }
    void set_y(double v) { setPositionProperty(kY, v); }
    double get_z() { return getPositionProperty(kZ); }
    void set_z(double v) { setPositionProperty(kZ, v); }
    double get_rotation() { return getPositionProperty(kRotation); }
    void set_rotation(double v) { setPositionProperty(kRotation, v); }
    double get_rotationX() { return getPositionProperty(kRotationX); }
    void set_rotationX(double v) { setPositionProperty(kRotationX, v); }
    double get_rotationY() { return getPositionProperty(kRotationY); }
    void set_rotationY(double v) { setPositionProperty(kRotationY, v); }
    double get_rotationZ() { return getPositionProperty(kRotationZ); }
    void set_rotationZ(double v) { setPositionProperty(kRotationZ, v); }
    double get_width() { return getPositionProperty(kWidth); }
    void set_width(double v) { setPositionProperty(kWidth, v); }
    double get_height() { return getPositionProperty(kHeight); }
    void set_height(double v) { setPositionProperty(kHeight, v); }
    double get_mouseX() { return getPositionProperty(kMouseX); }
    double get_mouseY() { return getPositionProperty(kMouseY); }
    double get_scaleX() { return getScaleProperty(kScaleX); }
    void set_scaleX(double v) { setScaleProperty(kScaleX, v); }
    double get_scaleY() { return getScaleProperty(kScaleY); }
    void set_scaleY(double v) { setScaleProperty(kScaleY, v); }
    double get_scaleZ() { return getScaleProperty(kScaleZ); }
    void set_scaleZ(double v) { setScaleProperty(kScaleZ, v); }
    double get_alpha() { return getScaleProperty(kAlpha); }
    void set_alpha(double v) { setScaleProperty(kAlpha, v); }
    bool get_visible() { return getBooleanProperty(kVisible); }
    void set_visible(bool v) { setBooleanProperty(kVisible, v); }
    ScriptObject* get_accessibilityProperties() { return m_accessibilityProperties; }
    void set_accessibilityProperties(ScriptObject* value) { m_accessibilityProperties = value; }

    // ---- Natives: render settings (DisplayObjectGeometry.cpp)
    String* get_blendMode();
    void set_blendMode(String* value);
    void set_blendShader(ShaderObject* shader);
    bool get_cacheAsBitmap();
    void set_cacheAsBitmap(bool value);
    Atom get_opaqueBackground();
    void set_opaqueBackground(Atom value);
    RectangleObject* get_scrollRect();
    void set_scrollRect(RectangleObject* rect);
    ArrayObject* get_filters();
    void set_filters(ArrayObject* filters);
    MatrixObject* get_cacheAsBitmapMatrix();
    void set_cacheAsBitmapMatrix(MatrixObject* matrix);
    RectangleObject* get_scale9Grid();
    void set_scale9Grid(RectangleObject* rect);
    // A new Transform over this object; the setter copies another object's
    // matrices, projection and colour transform (DisplayObjectTransform.cpp).
    TransformObject* get_transform();
    void set_transform(TransformObject* transform);

    // ---- Natives: geometry (DisplayObjectGeometry.cpp)
    PointObject* localToGlobal(PointObject* point) { return convertPoint(point, false); }
    PointObject* globalToLocal(PointObject* point) { return convertPoint(point, true); }
    RectangleObject* getBounds(DisplayObject* target) { return makeBoundsRectangle(target, false); }
    RectangleObject* getRect(DisplayObject* target) { return makeBoundsRectangle(target, true); }
    bool _hitTest(bool usePoint, double x, double y, bool shapeFlag, DisplayObject* other);
    // Stage point to this object's plane (ArgumentError 2004 outside 3D) and
    // back (DisplayObjectTransform.cpp).
    Vector3DObject* globalToLocal3D(PointObject* point);
    PointObject* local3DToGlobal(Vector3DObject* position);

    // ---- Operations of the other display natives
    double getPositionProperty(int index);
    void setPositionProperty(int index, double value);
    double getScaleProperty(int index);
    void setScaleProperty(int index, double value);
    bool getBooleanProperty(int index);
    void setBooleanProperty(int index, bool flag);
    // The node's 3D record (its cached surface's Surface3D), made from the
    // node's 2D matrix when missing (null without a node); with
    // markChanged the node is marked dirty and changed.
    Surface3D* ensure3DTransform(bool markChanged);
    // The node's 3D record, null for a 2D node.
    Surface3D* transform3D() const;
    bool is3D() const { return transform3D() != nullptr; }
    void setSecurityContext(SecurityContext* context) { m_creatorSecurityContext = context; }
    void setHitArea(ScriptObject* object);
    ScriptObject* hitArea() const { return m_hitArea; }
    // The soft keyboard's area of interest in whole pixels.
    void getInputAreaOfInterest(SRECT* out);
    // Drops the blend shader and its program instance and destroys the
    // node's shader interpreters (a timeline object being reset).
    void clearBlendShader();
    // The Shader last given to the blendShader setter.
    ScriptObject* blendShader() const { return m_blendShader; }
    // When a timeline removes a named child: the parent's property of that
    // name is set to null when it holds the child's value.
    void unbindNameFromParent();
    // The node as the Transform natives see it (null without a node); made
    // on first use and kept with the object.
    TransformNode* transformNode();
    // A matrix bound to this object's 3D record keeps its values and stands
    // alone; any other matrix is left as it is.
    void releaseBoundMatrix3D(Matrix3DObject* matrix);
    // Lets the core player's nodes detach their bound matrices through the
    // display classes (run when they are loaded).
    static void installMatrix3DAnswers();
    // Lets every Transform reach the node of its display object.
    static void installTransformAccess();
    // What a perspective projection owned by the node is computed for: the
    // stage of the node's movie (else its parent's, else 500 x 500 pixels)
    // in twips, the unit size of the node's target surface (4 without one)
    // and the node's render matrix.
    static void projectionAreaOf(SObject* node, int32_t* widthTwips, int32_t* heightTwips, int32_t* scale,
                                 MATRIX* renderMatrix);
    // The loaderInfo lookup (see get_loaderInfo).
    LoaderInfoObject* getLoaderInfoFor();
    // ArgumentError 2012 naming the object's class when the first base of
    // its class in the API block is the class of the id and the object's own
    // class comes from another block.
    void checkConstructible(int32_t classId);
    // The frame-script operations; MovieClip answers for its timeline.
    virtual bool hasCurrentFrameScript() { return false; }
    virtual bool hasFrameScript(int32_t frame)
    {
        (void)frame;
        return false;
    }
    virtual void callFrameScript(int32_t frame) { (void)frame; }
    virtual void runPendingFrameScript() {}
    // stageLayoutChanged (the dispatcher's): the stage's layout was
    // recomputed; objects flagged kStageLayout that place something outside
    // the display list by the stage override it.

    // ---- Dispatcher operations
    SObject* displayNode() override { return m_node; }
    uint32_t displayFlags() override { return m_flags; }
    SecurityContext* objectSecurityContext() override { return m_creatorSecurityContext; }
    void setDisplayNode(SObject* node, bool linkBack) override;
    ScriptObject* displayHitArea() override { return m_hitArea; }
    DisplayList* getBroadcastPlayer() override;
    uint64_t bytesUsed() const override;
    // The display list drops the timeline's reference to a removed child.
    void dropTimelineReference() override { unbindNameFromParent(); }

    // ---- Fields and links
    SObject* node() const { return m_node; }
    // Links the node and this object both ways (null unlinks).
    void setNode(SObject* node);
    uint32_t flags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    SecurityContext* creatorSecurityContext() const { return m_creatorSecurityContext; }
    ScriptObject* softKeyboardInputAreaOfInterest() const { return m_softKeyboardInputAreaOfInterest; }
    void setSoftKeyboardInputAreaOfInterest(ScriptObject* rect) { m_softKeyboardInputAreaOfInterest = rect; }
    // The display object of a node (null when it has none or it is no
    // DisplayObject).
    static DisplayObject* ofNode(SObject* node);
    // Whether the object is an instance of the API class of the id.
    bool isInstanceOfClass(int32_t classId);
    // The core player of this object (null without one).
    CorePlayer* corePlayer() const;
    // What the core player's point mapping asks of a node's 3D state: whether
    // its display object keeps a 3D record, the projection that applies to
    // it with its matrices up to date (null: none), and the matrix from the
    // node's twips into that projection's space (false: none).
    static bool nodeHas3DRecord(SObject* node);
    static Viewport3D* nodeProjection(CorePlayer* player, SObject* node);
    static bool nodeMatrixToProjection(SObject* node, const Viewport3D& viewport, Matrix3DData* out);

protected:
    PlayerToplevel* displayToplevel() const { return playerToplevel(); }
    // Error raising through the player's message table.
    [[noreturn]] void throwPlayerError(ClassClosure* errorClass, int32_t id, String* a1 = nullptr,
                                       String* a2 = nullptr, String* a3 = nullptr);
    String* newText(const char* text);
    // The class name of the object's class (for error 2012).
    String* className();
    // Sets or clears a mouse switch of the flag word; a change invalidates
    // the hit cache of the object's display list.
    void setMouseFlag(uint32_t bit, bool on);
    // Marks the node drawn anew and changed.
    void markNodeChanged(bool dirty);

private:
    PointObject* convertPoint(PointObject* point, bool toLocal);
    RectangleObject* makeBoundsRectangle(DisplayObject* target, bool withoutStrokes);
    // The rectangle of node's content in the space of space (twips); false
    // when it is empty.
    static bool calcBoundsInSpace(SObject* node, SObject* space, SRECT* rect, bool withoutStrokes);
    // The 3D decomposition into the cache; false when it fails.
    static bool fill3DCache(Surface3D* t);
    static void rebuild3DMatrix(Surface3D* t, const float translation[3]);

    Krgc::WriteBarrierRC<ScriptObject*> m_reserved;
    Krgc::WriteBarrier<SObject*> m_node;
    uint32_t m_flags = 0;
    SecurityContext* m_creatorSecurityContext = nullptr;
    Krgc::WriteBarrierRC<ScriptObject*> m_hitArea;
    Krgc::WriteBarrierRC<ScriptObject*> m_rootLoaderInfo;
    Krgc::WriteBarrierRC<ScriptObject*> m_accessibilityProperties;
    Krgc::WriteBarrierRC<ScriptObject*> m_blendShader;
    Krgc::WriteBarrierRC<ScriptObject*> m_softKeyboardInputAreaOfInterest;
    std::unique_ptr<TransformNode> m_transformNode;
};

// Construction of a class with a timeline-only byte: refused (2012) for a
// timeline-only class while no node waits for its script object.
class DisplayObjectClassBase : public ClassClosure {
public:
    explicit DisplayObjectClassBase(VTable* cvtable);
    Atom construct(int32_t argc, Atom* argv) override;
    uint8_t timelineOnly = 0;
};

class DisplayObjectClass final : public DisplayObjectClassBase {
public:
    explicit DisplayObjectClass(VTable* cvtable) : DisplayObjectClassBase(cvtable) {}
    // Always ArgumentError 2012 with the class's name.
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

// ArgumentError 2012 ("%1 class cannot be instantiated.") naming the class
// of the traits.
[[noreturn]] void throwCannotInstantiate(Toplevel* toplevel, Traits* traits);

}  // namespace tolvane
