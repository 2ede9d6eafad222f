// DisplayObject: construction, the node link, the tree queries and the
// property-index engine (2D through the core player, 3D on the object's 3D
// record).
#include "api/display/DisplayObject.h"

#include "player/display/list/SubDisp.h"
#include "render/software/Surface3D.h"
#include "api/display/StageObject.h"

#include "player/classic/model/Finalization.h"

#include "api/display/ContainerObject.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/system/ApplicationDomainObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/render/NodeFilterAnswers.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/Matrix3DDecompose.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SCharacter.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <cmath>

namespace tolvane {

// The pointer code of the core player reads this bit through the display
// services' flag word.
static_assert(DisplayObject::kDoubleClickEnabled == DisplayPlayerServices::kDisplayObjectDoubleClickEnabled);

namespace {

// The core player reads placements' filter lists through the display
// classes: installed whenever they are linked in.
const bool kNodeFilterAnswersInstalled = (installNodeFilterAnswers(), true);
// The comma expression runs the installer while static objects are initialised and then yields
// true. The constant exists for that side effect, so removing it as unused would leave the answers
// uninstalled.
const bool kMatrix3DAnswersInstalled = (DisplayObject::installMatrix3DAnswers(), true);

// 180 / pi and its inverse. Scripts see rotations in degrees, while the matrix decomposition and
// the trigonometric functions work in radians.
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kDegreesToRadians = 0.017453292519943295;
// Character types that end the walk of get_root: main timelines of loaded
// movies, and loaded image content.
constexpr int32_t kMovieRootTypeA = 97;
constexpr int32_t kMovieRootTypeB = 98;
constexpr int32_t kEditTextType = 9;

// Null when there is no core or no code context is current. Callers take null to mean that no
// script's rights can be consulted: get_parent, for one, then answers null.
SecurityContext* activeContextOrNull(PlayerAvmCore* core)
{
    CodeContext* context = core ? core->currentCodeContext() : nullptr;
    return context ? static_cast<PlayerCodeContext*>(context)->securityContext() : nullptr;
}

// NaN and both infinities become 0, so a value from script cannot put a non-finite number into the
// position or the angles of a 3D matrix.
double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0;
}

}  // namespace

// ---- Construction and destruction

DisplayObject::DisplayObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    // No node until one is made or the display list hands one over.
    m_reserved = nullptr;
    m_node = nullptr;
    // The security context of the code constructing the object.
    PlayerAvmCore* core = playerCore();
    m_creatorSecurityContext = activeContextOrNull(core);
    // A script class whose nearest API class is DisplayObject itself cannot
    // be instantiated.
    checkConstructible(PlayerToplevel::kDisplayObjectClassId);
    // The node the display list parked for this object.
    if (SObject* parked = core ? core->nodeUnderConstruction() : nullptr) {
        m_node = parked;
        // From here on set_name refuses to rename the object. The mask applied to the flag word
        // further down clears only the double-click and soft-keyboard bits, so this one survives
        // it.
        m_flags |= kTimelinePlaced;
        parked->setScriptObject(this);
        // The slot is emptied once the node is claimed. Otherwise the next display object to be
        // constructed, for instance one created by this object's own script constructor, would
        // take the same node.
        core->setNodeUnderConstruction(nullptr);
    }
    // Mouse events on for the object and its children; double-click and the
    // soft keyboard off.
    m_flags = (m_flags | kMouseEnabled | kMouseChildren) & ~(kDoubleClickEnabled | kNeedsSoftKeyboard);
    // A MovieClip is marked as one for the checks that ask.
    if (isInstanceOfClass(kMovieClipClassId))
        m_flags |= kIsMovieClip;
    // No soft-keyboard area of interest yet.
    m_softKeyboardInputAreaOfInterest = nullptr;
    installTransformAccess();
}

DisplayObject::~DisplayObject()
{
    // A sweep destroys dead objects in no order: a node that died with this
    // object may already be gone, and holds no link worth clearing.
    if (SObject* node = m_node; node && !mayHaveBeenFinalized(node)) {
        // The node may have been linked to another object in the meantime; its back link is
        // cleared only while it still names this one.
        if (node->getScriptObject() == this)
            node->setScriptObject(nullptr);
        m_node = nullptr;
    }
    m_flags = 0;
    m_softKeyboardInputAreaOfInterest = nullptr;
    m_blendShader = nullptr;
    m_accessibilityProperties = nullptr;
    m_rootLoaderInfo = nullptr;
    m_hitArea = nullptr;
    m_creatorSecurityContext = nullptr;
    m_reserved = nullptr;
}

void DisplayObject::setDisplayNode(SObject* node, bool linkBack)
{
    if (linkBack) {
        setNode(node);
        return;
    }
    // The node is going away: only this side of the link is dropped.
    m_node = node;
}

// The old node's back link is cut before the new one is made, and only if it still points here, so
// a node already given to another object keeps its owner. Passing the current node again skips the
// cut and simply renews the link.
void DisplayObject::setNode(SObject* node)
{
    if (SObject* old = m_node; old && old != node && old->getScriptObject() == this)
        old->setScriptObject(nullptr);
    m_node = node;
    if (node)
        node->setScriptObject(this);
}

DisplayObject* DisplayObject::ofNode(SObject* node)
{
    ScriptObject* object = node ? node->getScriptObject() : nullptr;
    if (!object)
        return nullptr;
    // The class test comes from the toplevel of the object found, not from that of the caller,
    // since the two may belong to different toplevels.
    PlayerToplevel* toplevel = PlayerToplevel::of(object->toplevel());
    if (!toplevel || !toplevel->isDisplayObject(object->toAtom()))
        return nullptr;
    // An object of a display class made by a native class of its own (not
    // this one) has none of this class's fields.
    return dynamic_cast<DisplayObject*>(object);
}

bool DisplayObject::isInstanceOfClass(int32_t classId)
{
    PlayerToplevel* toplevel = playerToplevel();
    return toplevel && toplevel->isInstanceOfClassId(toAtom(), classId);
}

CorePlayer* DisplayObject::corePlayer() const
{
    PlayerAvmCore* core = playerCore();
    return core ? core->corePlayer() : nullptr;
}

void DisplayObject::checkConstructible(int32_t classId)
{
    PlayerToplevel* toplevel = playerToplevel();
    if (!toplevel)
        return;
    Traits* own = traits();
    Traits* apiClass = toplevel->resolveTraitsById(classId);
    if (!own || !apiClass)
        return;
    PoolObject* apiPool = apiClass->pool();
    // The first base (the class itself included) that the API block defines.
    Traits* first = own;
    // Climbs from the object's own class to the nearest class of the API block. A script class
    // extending Sprite stops at Sprite and passes the check for DisplayObject's id; one extending
    // DisplayObject directly stops at DisplayObject and is refused.
    while (first && first->pool() != apiPool)
        first = first->baseTraits();
    // The second condition lets the API block's own classes through, as their walk ends at once on
    // themselves. Only a class from another pool can be refused here.
    if (first == apiClass && own->pool() != apiPool)
        throwCannotInstantiate(toplevel, own);
}

void throwCannotInstantiate(Toplevel* toplevel, Traits* traits)
{
    PlayerAvmCore* core = PlayerAvmCore::of(toplevel->core());
    String* name = traits ? traits->name() : nullptr;
    core->throwPlayerError(toplevel->argumentErrorClass(), DisplayObject::kCannotInstantiate, name);
}

void DisplayObject::throwPlayerError(ClassClosure* errorClass, int32_t id, String* a1, String* a2, String* a3)
{
    playerCore()->throwPlayerError(errorClass, id, a1, a2, a3);
}

String* DisplayObject::newText(const char* text)
{
    return core()->newStringFromUtf8CString(text);
}

String* DisplayObject::className()
{
    return traits() ? traits()->name() : nullptr;
}

void DisplayObject::markNodeChanged(bool dirty)
{
    if (SObject* node = m_node) {
        if (dirty)
            node->setDirty(SObject::Changed);
        node->flags |= SObject::Changed;
    }
}

void DisplayObject::setMouseFlag(uint32_t bit, bool on)
{
    // A write that leaves the bit as it was stops here, so the hit cache is not thrown away for
    // nothing.
    if (on == ((m_flags & bit) != 0))
        return;
    m_flags = on ? m_flags | bit : m_flags & ~bit;
    if (DisplayList* list = getBroadcastPlayer())
        list->invalidateHitCache();
}

DisplayList* DisplayObject::getBroadcastPlayer()
{
    SObject* node = m_node;
    return node ? node->getSurfaceDisplayList() : nullptr;
}

uint64_t DisplayObject::bytesUsed() const
{
    return EventDispatcherObject::bytesUsed() + (m_node ? 144 : 0);
}

void DisplayObject::setHitArea(ScriptObject* object)
{
    m_hitArea = object;
    if (DisplayList* list = getBroadcastPlayer())
        list->invalidateHitCache();
}

void DisplayObject::getInputAreaOfInterest(SRECT* out)
{
    // A rectangle set by script wins over the node's bounds. The field is typed as a plain
    // ScriptObject, so this cast relies on its setter being given rectangles only.
    if (auto* rect = static_cast<RectangleObject*>(m_softKeyboardInputAreaOfInterest.value())) {
        RectangleObject::getSRECT(rect, out);
        return;
    }
    *out = SRECT{0, 0, 0, 0};
    // Without a rectangle the node's bounds are used, converted from twips at 20 to the pixel: a
    // right edge of 400 becomes 20. Empty bounds carry a marker value in xmin, which must be
    // tested before dividing; they leave the zero rectangle in place, as does a missing node.
    if (SObject* node = m_node) {
        SRECT bounds;
        node->getBounds(&bounds, true, false);
        if (bounds.xmin != kRectEmptyCoordinate)
            *out = SRECT{bounds.xmin / 20, bounds.ymin / 20, bounds.xmax / 20, bounds.ymax / 20};
    }
}

// ---- Tree queries

String* DisplayObject::get_name()
{
    SObject* node = m_node;
    if (!node)
        return nullptr;
    const ScriptAtom name = node->name.atom().effective();
    if (!name.isStringType() || !name.stringValue())
        return nullptr;
    return core()->internString(playerCore()->newStringFromStringRep16(name.stringValue()));
}

void DisplayObject::set_name(String* value)
{
    PlayerToplevel* toplevel = playerToplevel();
    // The null check comes before the node is looked at, so a null name raises even on an object
    // that has no node.
    toplevel->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "name");
    SObject* node = m_node;
    if (!node)
        return;
    // Names given by a timeline are fixed, and any write to them raises, even one that repeats the
    // current name.
    if (m_flags & kTimelinePlaced)
        throwPlayerError(toplevel->resolveClassById(kIllegalOperationErrorClassId), kTimelineNameFixed);
    CorePlayer* player = corePlayer();
    if (!player)
        return;
    StringBuffer utf8(core());
    utf8.writeString(value);
    const ScriptAtom name = player->internName(utf8.c_str());
    // The new name is interned first, so comparing atom words is enough to tell whether it
    // differs. A matching name leaves the node untouched.
    if (node->name.atom().effective().word() != name.word())
        node->name = name;
}

ContainerObject* DisplayObject::get_parent()
{
    SObject* node = m_node;
    if (!node)
        return nullptr;
    SecurityContext* active = activeContextOrNull(playerCore());
    SObject* parentNode = node->parent;
    DisplayObject* parent = ofNode(parentNode);
    if (!active || !parent)
        return nullptr;
    // The root node of the display list is handed out without an access check, so code can reach
    // the stage whatever context created it. Any other parent has to pass the check below.
    DisplayList* list = parentNode->getSurfaceDisplayList();
    if (list && list->getRootNode() == parentNode)
        return static_cast<ContainerObject*>(parent);
    // A parent with no recorded context yields null rather than an error, because there is nothing
    // to check the active code against.
    SecurityContext* theirs = parent->creatorSecurityContext();
    if (!theirs)
        return nullptr;
    // A refused access raises error 2047 with the property name and the URLs of both contexts. A
    // context without a URL contributes empty text, so newText is never given a null pointer.
    if (!active->canAccess(theirs, true)) {
        PlayerToplevel* toplevel = playerToplevel();
        throwPlayerError(toplevel->securityErrorClass(), kSandboxViolation, newText("parent"),
                         newText(active->urlText() ? active->urlText() : ""),
                         newText(theirs->urlText() ? theirs->urlText() : ""));
    }
    return static_cast<ContainerObject*>(parent);
}

DisplayObject* DisplayObject::get_root()
{
    // The walk starts at the object's own node, so a main timeline is its own root. With movies
    // loaded inside movies the nearest one above wins. A node without a character counts as type
    // -1 and is passed over.
    for (SObject* n = m_node; n; n = n->parent) {
        const int32_t type = n->character ? n->character->m_type : -1;
        // Loaded image content (type 12) ends the walk too once movies
        // record the kind of content they were made from.
        if (type == kMovieRootTypeA || type == kMovieRootTypeB)
            return ofNode(n);
    }
    return nullptr;
}

StageObject* DisplayObject::get_stage()
{
    CorePlayer* player = corePlayer();
    DisplayList* list = player ? player->mainDisplayList() : nullptr;
    SObject* root = list ? list->getRootNode() : nullptr;
    if (!root || !m_node)
        return nullptr;
    // Only the chain of parent links decides. A subtree that is not attached to the main display
    // list runs out of parents before meeting the root and gets null, though get_root may still
    // find a movie inside it.
    for (SObject* n = m_node; n; n = n->parent) {
        if (n == root)
            return dynamic_cast<StageObject*>(ofNode(root));
    }
    return nullptr;
}

LoaderInfoObject* DisplayObject::getLoaderInfoFor()
{
    DisplayObject* root = get_root();
    SObject* rootNode = root ? root->node() : nullptr;
    if (!rootNode)
        return nullptr;
    // The sources are tried in order: the Loader that brought in the movie, then the object
    // already kept on the root, then a new one. The Loader must come first so that content and
    // Loader share the same LoaderInfo.
    ScriptPlayer* movie = rootNode->character ? rootNode->character->m_player : nullptr;
    if (movie && movie->m_loader)
        return movie->m_loader->get_contentLoaderInfo();
    if (root->m_rootLoaderInfo)
        return static_cast<LoaderInfoObject*>(root->m_rootLoaderInfo.value());
    // Made on first use, by the runtime (script cannot construct one). A
    // raise while it is made leaves the root without one and goes on to
    // the caller.
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* infoClass = toplevel->resolveClassById(kLoaderInfoClassId);
    auto* domainClass = static_cast<ApplicationDomainClass*>(toplevel->resolveClassById(kApplicationDomainClassId));
    if (!infoClass || !domainClass)
        return nullptr;
    // The first slot of an argument array is the receiver and is not counted, hence one element
    // alongside a count of 0.
    Atom argv[1] = {kNullObjectAtom};
    const Atom made = PlayerAvmCore::of(core())->constructFromNative(infoClass, 0, argv);
    auto* info = isNonNullObject(made) ? dynamic_cast<LoaderInfoObject*>(atomToObject(made)) : nullptr;
    if (!info)
        return nullptr;
    // Kept on the root rather than on this object, so that other objects under the same root find
    // it and do not make a second one.
    root->m_rootLoaderInfo = info;
    info->bind(movie ? movie->getHandle() : nullptr, nullptr, root, domainClass->get_currentDomain(), true);
    return info;
}

DisplayObject* DisplayObject::get_mask()
{
    SObject* node = m_node;
    if (!node)
        return nullptr;
    SObject* partner = node->ext().maskPartner;
    // A masked node names its mask; the mask node names what it masks.
    if (!partner || (node->flags & SObject::IsMask))
        return nullptr;
    return ofNode(partner);
}

void DisplayObject::set_mask(DisplayObject* mask)
{
    // A mask object that has no node is passed on as null, exactly like a null mask.
    if (SObject* node = m_node)
        node->setMask(mask ? mask->node() : nullptr);
}

void DisplayObject::clearBlendShader()
{
    m_blendShader = nullptr;
    if (SObject* node = m_node)
        node->releaseBlendShader();
}

void DisplayObject::unbindNameFromParent()
{
    SObject* node = m_node;
    // Nodes flagged as having a generated name are left out, so the parent's property is touched
    // only for names that were really given.
    if (!node || (node->flags & SObject::GeneratedName))
        return;
    const ScriptAtom name = node->name.atom().effective();
    SObject* parentNode = node->parent;
    ScriptObject* parent = parentNode ? parentNode->getScriptObject() : nullptr;
    if (!name.isStringType() || !name.stringValue() || !parent)
        return;
    PlayerAvmCore* core = playerCore();
    PlayerToplevel* toplevel = PlayerToplevel::of(parent->toplevel());
    // Reading or writing the parent's property can run script, such as a getter, and can raise.
    // The error is caught here so that it does not reach the code removing the child. The frame
    // must be closed on both paths: beginCatch after an error, endTry otherwise.
    ExceptionFrame frame;
    frame.beginTry(core);
    try {
        StringBuffer utf8(core);
        utf8.writeString(core->newStringFromStringRep16(name.stringValue()));
        const Atom held = toplevel->getPublicProperty(parent, utf8.c_str());
        if (held > kUndefinedAtom)
            toplevel->setPublicProperty(parent, utf8.c_str(), kNullObjectAtom);
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        return;
    }
    frame.endTry();
}

// ---- The property-index engine

namespace {

// Returns a reference, so the same helper serves reads and writes. Axis 0 is X, 1 is Y, and any
// other value selects Z; scaleOf follows the same rule.
double& rotationOf(Surface3D* t, int axis)
{
    return axis == 0 ? t->rotationX : axis == 1 ? t->rotationY : t->rotationZ;
}

double& scaleOf(Surface3D* t, int axis)
{
    return axis == 0 ? t->scaleX : axis == 1 ? t->scaleY : t->scaleZ;
}

}  // namespace

Surface3D* DisplayObject::transform3D() const
{
    SObject* node = m_node;
    return node ? coreplayer::Surface::surface3DOf(node) : nullptr;
}

Surface3D* DisplayObject::ensure3DTransform(bool markChanged)
{
    SObject* node = m_node;
    if (!node)
        return nullptr;
    Surface3D* t = coreplayer::Surface::surface3DOf(node);
    if (!t) {
        t = coreplayer::Surface::enable3D(node);
        if (!t)
            return nullptr;
        // 2D nodes between this node and a 3D ancestor take 3D as well.
        coreplayer::Surface::refresh3DSurfaces(node, SObject::findNearest3DAncestor(node));
        // Gaining a 3D record is a change in itself, so the flag is set even when the caller
        // passed false for markChanged.
        node->flags |= SObject::Changed;
    }
    if (markChanged)
        markNodeChanged(true);
    return t;
}

bool DisplayObject::fill3DCache(Surface3D* t)
{
    Vector4Data translation{};
    float angles[4] = {0, 0, 0, 0};
    float scale[3] = {1, 1, 1};
    // The components are written only after the decomposition succeeds. On failure they keep their
    // old contents and stay marked invalid, and callers must not build a matrix from them.
    if (!matrix3DRotationAngles(&t->transform3D, &translation, angles, scale))
        return false;
    for (int i = 0; i < 3; ++i) {
        rotationOf(t, i) = angles[i] * kRadiansToDegrees;
        scaleOf(t, i) = scale[i];
    }
    // While this is set, reads come from the components and not from the matrix. That preserves
    // what script wrote: a rotation of 450 reads back as 450, although its matrix is the same as
    // for 90.
    t->componentsValid = 1;
    return true;
}

void DisplayObject::rebuild3DMatrix(Surface3D* t, const float translation[3])
{
    // Rotation about Z, then Y, then X, each prepended; then the scales on
    // the first three rows.
    const double rx = static_cast<float>(t->rotationX * kDegreesToRadians);
    const double ry = static_cast<float>(t->rotationY * kDegreesToRadians);
    const double rz = static_cast<float>(t->rotationZ * kDegreesToRadians);
    const double cx = std::cos(rx), sx = std::sin(rx);
    const double cy = std::cos(ry), sy = std::sin(ry);
    const double cz = std::cos(rz), sz = std::sin(rz);
    // Row vectors: a point p maps to p * (X * Y * Z).
    const double x[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    const double y[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    const double z[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
    double xy[3][3] = {};
    double r[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                xy[i][j] += x[i][k] * y[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += xy[i][k] * z[k][j];
    float* m = t->transform3D.m;
    // Scaling whole rows applies the scale before the rotation, along the object's own axes. With
    // rotationZ 90, scaleX 2 and the other components at their defaults, the first row becomes 0,
    // 2, 0, 0: one unit along x lands two units along y.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i * 4 + j] = static_cast<float>(r[i][j] * scaleOf(t, i));
        m[i * 4 + 3] = 0;
    }
    // The whole matrix is overwritten, so callers copy the translation out beforehand and pass it
    // in. It is in twips and takes no part in the rotation or scale, which keeps the object in
    // place.
    m[12] = translation[0];
    m[13] = translation[1];
    m[14] = translation[2];
    m[15] = 1;
}

double DisplayObject::getPositionProperty(int index)
{
    SObject* node = m_node;
    if (!node)
        return 0;
    CorePlayer* player = corePlayer();
    if (!is3D())
        return player ? player->getNodeProperty(node, index) : 0;
    Surface3D* t = transform3D();
    switch (index) {
    case kX:
        // The fourth row of the matrix holds the translation in twips: 250 reads as 12.5 pixels.
        return static_cast<double>(t->transform3D.m[12] / 20.0f);
    case kY:
        return static_cast<double>(t->transform3D.m[13] / 20.0f);
    case kZ:
        return static_cast<double>(t->transform3D.m[14] / 20.0f);
    case kWidth:
    case kHeight: {
        SRECT bounds;
        node->getBounds(&bounds, false, false);
        if (bounds.xmin == kRectEmptyCoordinate)
            return 0;
        return index == kWidth ? (bounds.xmax - bounds.xmin) / 20.0 : (bounds.ymax - bounds.ymin) / 20.0;
    }
    case kRotation:
    case kRotationX:
    case kRotationY:
    case kRotationZ: {
        // The plain rotation is the one about Z, axis 2. The other three indexes are consecutive,
        // so 23, 24 and 25 give axes 0, 1 and 2.
        const int axis = index == kRotation ? 2 : index - kRotationX;
        if (!t->componentsValid && !fill3DCache(t))
            return 0;
        return rotationOf(t, axis);
    }
    // Indexes with no place in the 3D record, such as the mouse position, are answered by the core
    // player for 3D nodes too.
    default:
        return player ? player->getNodeProperty(node, index) : 0;
    }
}

void DisplayObject::setPositionProperty(int index, double value)
{
    SObject* node = m_node;
    if (!node)
        return;
    // Writing z or a 3D rotation turns the content into 3D content.
    if (index >= kZ && index <= kRotationZ && !is3D())
        ensure3DTransform(true);
    CorePlayer* player = corePlayer();
    // 2D content: the node's own property takes the value.
    if (!is3D()) {
        if (player)
            player->setNodeProperty(node, index, value);
        return;
    }
    // 3D content: the value goes into the 3D transform.
    Surface3D* t = ensure3DTransform(true);
    if (!t)
        return;
    switch (index) {
    case kX:
    case kY:
    case kZ:
        // The x and y indexes are 0 and 1 and serve directly as matrix offsets, while z is 22 and
        // needs mapping to 2. Setting z to 10 stores 200 in m[14]. The cached angles and scales do
        // not depend on the translation and stay valid.
        t->transform3D.m[12 + (index == kZ ? 2 : index)] = static_cast<float>(finiteOrZero(value) * 20);
        break;
    case kWidth:
    case kHeight: {
        // For a text field the size goes to the node's own property, and its 3D scale is left
        // alone.
        if (node->character && node->character->m_type == kEditTextType) {
            if (player)
                player->setNodeProperty(node, index, value);
            return;
        }
        value = finiteOrZero(value);
        if (!t->componentsValid && !fill3DCache(t))
            return;
        const float translation[3] = {t->transform3D.m[12], t->transform3D.m[13], t->transform3D.m[14]};
        const double kept[3] = {t->scaleX, t->scaleY, t->scaleZ};
        // The matrix is rebuilt for a moment with all scales at 1, because the bounds would
        // otherwise already include the current scale and the new one could not be worked out from
        // them.
        t->scaleX = t->scaleY = t->scaleZ = 1;
        rebuild3DMatrix(t, translation);
        SRECT bounds;
        node->getBounds(&bounds, false, false);
        const bool empty = bounds.xmin == kRectEmptyCoordinate;
        const double extent =
            empty ? 0 : (index == kWidth ? bounds.xmax - bounds.xmin : bounds.ymax - bounds.ymin);
        t->scaleX = kept[0];
        t->scaleY = kept[1];
        t->scaleZ = kept[2];
        // Only the axis asked for changes; the other two have just been restored. If the content
        // measures 2000 twips unscaled, a width of 50 pixels gives 50 * 20 / 2000 = 0.5. Content
        // without extent gets 0 instead of a division by zero.
        scaleOf(t, index == kWidth ? 0 : 1) = extent != 0 ? value * 20 / extent : 0;
        rebuild3DMatrix(t, translation);
        // The next read of an angle or scale decomposes the new matrix again.
        t->componentsValid = 0;
        break;
    }
    case kRotation:
    case kRotationX:
    case kRotationY:
    case kRotationZ: {
        value = finiteOrZero(value);
        const int axis = index == kRotation ? 2 : index - kRotationX;
        // The rebuild uses all three angles and all three scales, so the components must match the
        // matrix before one of them is replaced. Otherwise stale values for the rest would be
        // written into it.
        if (!t->componentsValid && !fill3DCache(t))
            return;
        const float translation[3] = {t->transform3D.m[12], t->transform3D.m[13], t->transform3D.m[14]};
        rotationOf(t, axis) = value;
        rebuild3DMatrix(t, translation);
        break;
    }
    default:
        if (player)
            player->setNodeProperty(node, index, value);
        return;
    }
}

double DisplayObject::getScaleProperty(int index)
{
    SObject* node = m_node;
    if (!node)
        return 0;
    if (is3D() && (index == kScaleX || index == kScaleY || index == kScaleZ)) {
        Surface3D* t = transform3D();
        if (!t->componentsValid && !fill3DCache(t))
            return 1;
        // Indexes 2 and 3 become axes 0 and 1; the z scale has index 26 and is mapped to 2
        // separately.
        return scaleOf(t, index == kScaleZ ? 2 : index - kScaleX);
    }
    // A 2D node stores no z scale and reports the neutral value without asking the core player.
    if (index == kScaleZ)
        return 1;
    CorePlayer* player = corePlayer();
    // The core player keeps scales and alpha as percentages, so 50 there is 0.5 here. Alpha takes
    // this path for 3D nodes as well, since it is not part of the matrix.
    return player ? player->getNodeProperty(node, index) / 100 : 0;
}

void DisplayObject::setScaleProperty(int index, double value)
{
    SObject* node = m_node;
    if (!node)
        return;
    if (index == kScaleZ && !is3D())
        ensure3DTransform(true);
    if (!is3D() || index == kAlpha) {
        if (CorePlayer* player = corePlayer())
            player->setNodeProperty(node, index, value * 100);
        return;
    }
    // A zero scale would flatten the matrix so that it could no longer be decomposed. Zero, NaN,
    // the infinities and magnitudes below the limit all become the positive limit, so -1e-37 loses
    // its sign while -0.5 passes unchanged.
    if (!std::isfinite(value) || (value > -kMinimum3DScale && value < kMinimum3DScale))
        value = kMinimum3DScale;
    Surface3D* t = ensure3DTransform(true);
    if (!t || (!t->componentsValid && !fill3DCache(t)))
        return;
    const float translation[3] = {t->transform3D.m[12], t->transform3D.m[13], t->transform3D.m[14]};
    scaleOf(t, index == kScaleZ ? 2 : index - kScaleX) = value;
    rebuild3DMatrix(t, translation);
}

bool DisplayObject::getBooleanProperty(int index)
{
    SObject* node = m_node;
    CorePlayer* player = corePlayer();
    // Without a node or a core player the answer is false, which for visible reads as hidden.
    return node && player && player->getNodeProperty(node, index) != 0;
}

void DisplayObject::setBooleanProperty(int index, bool flag)
{
    SObject* node = m_node;
    if (CorePlayer* player = corePlayer(); node && player)
        player->setNodeProperty(node, index, flag ? 1.0 : 0.0);
}

// ---- Class objects

DisplayObjectClassBase::DisplayObjectClassBase(VTable* cvtable) : ClassClosure(cvtable)
{
    timelineOnly = 0;
    installPlainPrototype();
}

Atom DisplayObjectClassBase::construct(int32_t argc, Atom* argv)
{
    PlayerAvmCore* core = PlayerAvmCore::of(this->core());
    // This has to be tested before the base class constructs anything, because the DisplayObject
    // constructor claims the waiting node and empties the slot.
    if (timelineOnly && !core->nodeUnderConstruction())
        throwCannotInstantiate(toplevel(), ivtable()->traits);
    return ClassClosure::construct(argc, argv);
}

Atom DisplayObjectClass::construct(int32_t, Atom*)
{
    // The call never returns, so no result is needed. The refusal holds even while a node is
    // waiting, unlike the timeline-only test in the base class.
    throwCannotInstantiate(toplevel(), ivtable()->traits);
}

ScriptObject* DisplayObjectClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<DisplayObject>(ivtable, prototype);
}

}  // namespace tolvane
