// Hit testing of nodes and subtrees: a point (in render units) is tested
// against the fills of a node's software edges with a horizontal ray, as the
// rasteriser would fill them; clip layers decide which of their siblings
// can be hit; the walks find the front-most node, or the interactive target
// the pointer acts on.
#include "player/display/hit/HitTest.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/buttons/ButtonRecords.h"
#include "player/display/geometry/ColorTransformCombine.h"
#include "player/display/draw/FillSources.h"
#include "player/display/geometry/HitGeometry.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/DrawTransform.h"
#include "render/software/REdge.h"
#include "render/software/Surface3D.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace {

// The display-flag bits of an InteractiveObject.
constexpr uint32_t kMouseEnabledBit = 0x1;
constexpr uint32_t kMouseChildrenBit = 0x2;
// The API class of the display objects that take pointer events.
constexpr int kInteractiveObjectClass = 406;
// The last SWF version whose clip layers test the point as a plain shape.
constexpr int kPlainClipTestVersion = 5;
// The text-field flags that decide how a field takes the pointer: a field
// that was static text and cannot be selected is hit on its links only.
constexpr uint32_t kFieldWasStatic = 0x400;
constexpr uint32_t kFieldNotSelectable = 0x1000;

void compose(const SObject* node, const DrawTransform& parent, DrawTransform* out)
{
    matrixConcat(&node->matrix, &parent.matrix, &out->matrix);
    out->colorTransform = colorTransformCombine(parent.colorTransform, node->ext().colorTransform);
}

// A node with a scroll rectangle is hit only inside the rectangle, and its
// subtree is tested where it is shown: scrolled.
bool admitScrolled(SObject* node, DrawTransform* t, const SPOINT& point)
{
    if (!node->scrollClipAdmits(t->matrix, point))
        return false;
    node->applyScrollOffset(&t->matrix, node->renderRecord ? node->renderRecord->oversampling : 1);
    return true;
}

// The number of times the ray from point towards +x crosses the edge.
int32_t crossings(const REdge* e, const SPOINT& point)
{
    QuadCurve curve;
    edgeGetCurve(e, &curve);
    return quadCurveCrossings(&curve, &point, 0);
}

bool inYRange(const REdge* e, int32_t y)
{
    return std::min(e->y0, e->y1) <= y && y < std::max(e->y0, e->y1);
}

bool isSprite(const SObject* node)
{
    return node->kind == SCharacter::kSprite || node->kind == SCharacter::kLoadedMovie;
}

DisplayPlayerServices* servicesOf(const SObject* node)
{
    DisplayList* list = node->getSurfaceDisplayList();
    DisplayPlayer* p = list ? list->player : nullptr;
    return p ? p->displayServices() : nullptr;
}

// A display-flag bit of the node's script object; a node without one
// permits.
bool scriptPermits(const SObject* node, uint32_t bit)
{
    if (!node)
        return true;
    tolvane::ScriptObject* object = node->getScriptObject();
    DisplayPlayerServices* ds = servicesOf(node);
    if (!object || !ds)
        return true;
    return (ds->displayObjectFlags(object) & bit) != 0;
}

bool listRootPermitsChildren(const SObject* node)
{
    DisplayList* list = node->getSurfaceDisplayList();
    return !list || scriptPermits(list->getRootNode(), kMouseChildrenBit);
}

// The point of the node's own space (twips) under the device point, through
// the inverse of the node's composed matrix; false for a singular matrix.
bool pointInNode(const SObject* node, const MATRIX& composed, const SPOINT& point, MATRIX* inverse, SPOINT* local)
{
    if (!matrixInvert(&composed, inverse, corePlayerOfGCObject(node)))
        return false;
    matrixTransformPoint(inverse, &point, local);
    return true;
}

// Whether the device point lies on a link of the node's text field.
bool onFieldLink(const SObject* node, const DrawTransform& t, const SPOINT& point)
{
    RichEdit* engine = node->ext().editText.value();
    DisplayPlayerServices* ds = engine ? servicesOf(node) : nullptr;
    MATRIX inverse;
    SPOINT local;
    return ds && pointInNode(node, t.matrix, point, &inverse, &local) && ds->richEditLinkAtPoint(engine, local);
}

// The display object a classic clip's hitArea member names (its timeline's
// node), or none.
SObject* classicHitArea(const SObject* sprite)
{
    ScriptThread* timeline = sprite->thread.value();
    ScriptObject* object = timeline ? timeline->m_scriptObject.value() : nullptr;
    ClassicPlayer* classic = object ? object->player() : nullptr;
    ScriptVariable* member = classic ? object->findVariable(classic->constantName(ClassicPlayer::kNameHitArea)) : nullptr;
    ScriptObject* named = member ? member->m_value.atom().toScriptObject() : nullptr;
    ScriptThread* areaTimeline = named ? named->getTimeline() : nullptr;
    return areaTimeline ? areaTimeline->rootNode() : nullptr;
}

// The point outside a script mask ends the test of the node: the mask's
// fills are tested under its own transform.
bool outsideScriptMask(SObject* node, const SPOINT& point)
{
    SObject* mask = node->ext().maskPartner;
    if (!mask || !(mask->flags & SObject::IsMask) || (node->flags & SObject::IsMask))
        return false;
    DrawTransform t{};
    mask->buildDrawTransform(mask, &t, false, false, false);
    int32_t winding = 0;
    return mask->hitTestClipLayer(t, point, true, &winding) == nullptr;
}

// A mask node sets the mask state for its subtree; any other node is tested
// only inside its script mask. False ends the test of the node.
bool enterMaskState(SObject* node, const SPOINT& point, bool* asMask)
{
    if (node->flags & SObject::IsMask) {
        *asMask = true;
        return true;
    }
    return !outsideScriptMask(node, point);
}

// The steps both walkers take at a node before its own test: an invisible
// node (unless visibility is ignored) is left out, a mask node sets the mask
// state, a node outside its script mask or scroll rectangle is left out;
// then t is the node's composed transform (scrolled). False leaves the node
// out.
bool enterNode(SObject* node, const DrawTransform& parentTransform, const SPOINT& point, bool ignoreVisibility,
               bool* asMask, DrawTransform* t)
{
    if (!(node->flags & SObject::Visible) && !ignoreVisibility)
        return false;
    if (!enterMaskState(node, point, asMask))
        return false;
    compose(node, parentTransform, t);
    return admitScrolled(node, t, point);
}

// A 3D node's subtree is tested in the node's own plane: the device point
// is taken back through the node's projection (from the device point, not
// from a 3D ancestor's plane: the node's matrix chains its ancestors'), and
// the parent's transform becomes the map from the node's twips into that
// plane (the node's 2D matrix is the identity while it is 3D). A point whose
// ray meets the plane nowhere lies far off: the node's 2D subtree misses,
// its 3D descendants are still taken from the device point. False for a
// node that is not 3D (parent and point left alone).
constexpr SPOINT kOffEveryPlane{-0x3FFFFFFF, -0x3FFFFFFF};

bool ontoOwnPlane(SObject* node, const DrawTransform& parentTransform, const SPOINT& device, DrawTransform* parent,
                  SPOINT* point)
{
    Surface3D* s3 = coreplayer::Surface::surface3DOf(node);
    if (!s3)
        return false;
    MATRIX m;
    if (!coreplayer::Surface::mapHitPoint(s3, node, &m, point, device))
        *point = kOffEveryPlane;
    parent->matrix = m;
    parent->colorTransform = parentTransform.colorTransform;
    return true;
}

// The children walk shared by both walkers, one child at a time: clip
// layers tell where the walk continues (their masked range is skipped when
// the point is outside them), then, in a second pass, every clip layer is
// visited itself, as a mask.
class ChildCursor {
public:
    // A null node has no children to visit.
    explicit ChildCursor(SObject* node) : m_node(node), m_next(node ? node->firstChild.value() : nullptr) {}
    // The next child to visit under the parent's transform t (clipLayer
    // tells the second pass), or null when the children are done.
    SObject* next(const DrawTransform& t, const SPOINT& point, bool* clipLayer)
    {
        if (!m_second) {
            while (SObject* child = m_next) {
                if (child->ext().clipDepth) {
                    m_next = child->hitTestClipLayer(t, point, false, nullptr);
                    continue;
                }
                m_next = child->nextSibling;
                *clipLayer = false;
                return child;
            }
            m_second = true;
            m_next = m_node ? m_node->firstChild.value() : nullptr;
        }
        while (SObject* c = m_next) {
            m_next = c->nextSibling;
            if (c->ext().clipDepth) {
                *clipLayer = true;
                return c;
            }
        }
        return nullptr;
    }

private:
    SObject* m_node;
    SObject* m_next;
    bool m_second = false;
};

// Holds the player's render-suspend count raised for the life of a walk
// step, so that every draw made for testing builds software edges.
class RenderSuspension {
public:
    explicit RenderSuspension(const SObject* node) : m_player(corePlayerOfGCObject(node))
    {
        if (m_player)
            m_player->changeRenderSuspendCount(false);
    }
    ~RenderSuspension()
    {
        if (m_player)
            m_player->changeRenderSuspendCount(true);
    }
    RenderSuspension(const RenderSuspension&) = delete;
    RenderSuspension& operator=(const RenderSuspension&) = delete;

private:
    DisplayPlayer* m_player;
};

// The shape walk's test of a node's own fills under t, with its
// bounds taken under t for the test only; with a nearest record and no
// result yet, a miss near the node offers offerAs (the node itself unless
// given) as the nearest candidate.
bool testOwnShape(SObject* node, const DrawTransform& t, const SPOINT& point, NearestHit* nearest, bool searching,
                  SObject* offerAs = nullptr)
{
    const SRECT savedBounds = node->deviceBounds;
    node->calcTransformedBounds(t.matrix, &node->deviceBounds);
    DistanceProbe probe;
    DistanceProbe* probeUsed = nullptr;
    if (nearest && searching) {
        probe.x = point.x;
        probe.y = point.y;
        probe.distance = static_cast<int32_t>(std::min<uint32_t>(nearest->searchDistance, INT32_MAX));
        probeUsed = &probe;
    }
    const int32_t startDistance = probe.distance;
    const bool hit = node->hitTestPoint(t, point, probeUsed);
    node->deviceBounds = savedBounds;
    if (!hit && probeUsed && probe.distance < startDistance)
        nearest->offer(offerAs ? offerAs : node, probe);
    return hit;
}

// Tests a node that is not in the tree being walked (a hit area, a button's
// hit-test state) by shape under parentTransform, whatever its visibility.
bool hitsDetached(SObject* node, const DrawTransform& parentTransform, const SPOINT& point)
{
    SObject* hit = nullptr;
    node->hitTestCollect(&hit, parentTransform, point, nullptr, true, false, nullptr);
    return hit != nullptr;
}

// A classic button is hit through its hit-test records (not through the
// state children it shows): each one is tested by shape under the button's
// transform t, and the first hit decides. A record missed near the point
// offers the button itself to the nearest search.
bool hitsButtonRecords(SObject* button, const DrawTransform& t, const SPOINT& point, NearestHit* nearest,
                       bool searching)
{
    bool hit = false;
    forEachButtonRecordNode(button, kButtonRecordHitTest, [&](SObject* node, const ButtonRecordView&) {
        DrawTransform recordTransform{};
        compose(node, t, &recordTransform);
        hit = testOwnShape(node, recordTransform, point, nearest, searching, button);
        return !hit;
    });
    return hit;
}

}  // namespace

// Text fields and text-engine lines take the point by their bounds, not by
// what they draw (a field without border or background draws nothing where
// there is no text): the point mapped into the node must lie inside them. A
// miss near them offers the nearest point of the bounds to the probe.
static bool hitTestTextBounds(SObject* node, const DrawTransform& t, const SPOINT& point, DistanceProbe* probe)
{
    MATRIX inverse;
    SPOINT local;
    if (!pointInNode(node, t.matrix, point, &inverse, &local))
        return false;
    SRECT bounds;
    node->calcCharacterBounds(true, &bounds);
    // A field whose engine has laid nothing out yet (a button's hit record,
    // made for the test only) has the bounds its character defines.
    if (rectIsEmpty(&bounds) && node->kind == SCharacter::kEditText && node->character)
        bounds = node->character->m_bounds;
    if (rectIsEmpty(&bounds))
        return false;
    if (rectContainsPoint(&bounds, &local))
        return true;
    if (probe && pointInGrownRect(inverse, probe->distance, local, bounds)) {
        SPOINT nearestLocal;
        clampPointToRect(bounds, local, &nearestLocal);
        SPOINT nearest;
        matrixTransformPoint(&t.matrix, &nearestLocal, &nearest);
        probe->consider(nearest);
    }
    return false;
}

bool SObject::hitTestPoint(const DrawTransform& t, const SPOINT& point, DistanceProbe* probe)
{
    if (kind == SCharacter::kEditText || kind == SCharacter::kTextLine)
        return hitTestTextBounds(this, t, point, probe);
    // A drawing kept in a cached image's space stays for the image: the
    // test builds the node's own edges beside it and lets them go.
    if (flags & ImageSpaceCache) {
        REdge* keptEdges = edgeCache;
        RColor* keptColours = colorSourceCache;
        const uint32_t keptFlags = flags & (ImageSpaceCache | EdgesOnlyCache);
        edgeCache = nullptr;
        colorSourceCache = nullptr;
        flags &= ~ImageSpaceCache;
        const bool hit = hitTestPoint(t, point, probe);
        freeRenderLists();
        edgeCache = keptEdges;
        colorSourceCache = keptColours;
        flags = (flags & ~(ImageSpaceCache | EdgesOnlyCache)) | keptFlags;
        return hit;
    }
    if (!rectContainsPoint(&deviceBounds, &point)) {
        if (probe && !rectIsEmpty(&deviceBounds)) {
            SRECT grown;
            growRectToHalfSize(deviceBounds, probe->distance, probe->distance, &grown);
            if (rectContainsPoint(&grown, &point)) {
                draw(t, nullptr, true, false);
                SPOINT nearest;
                if (nearestEdgeEndpoint(edgeCache, point, &nearest))
                    probe->consider(nearest);
            }
        }
        return false;
    }
    draw(t, nullptr, true, false);
    // The fills' inside counts, as the rasteriser's rules toggle them.
    std::vector<std::pair<const RColor*, int32_t>> counts;
    auto countOf = [&](const RColor* colour) -> int32_t& {
        for (auto& entry : counts) {
            if (entry.first == colour)
                return entry.second;
        }
        counts.emplace_back(colour, 0);
        return counts.back().second;
    };
    bool counted = false;
    for (const REdge* e = edgeCache; e; e = e->next) {
        if (!inYRange(e, point.y) || crossings(e, point) == 0 || !e->color0)
            continue;
        counted = true;
        if (e->fillRule == kEdgeRuleFirst) {
            countOf(e->color0) ^= 1;
        } else if (e->fillRule == kEdgeRuleBoth) {
            countOf(e->color0) ^= 1;
            if (e->color1)
                countOf(e->color1) ^= 1;
        } else {
            countOf(e->color0) += e->direction;
        }
    }
    if (!counted) {
        SPOINT nearest;
        if (probe && nearestEdgeEndpoint(edgeCache, point, &nearest))
            probe->consider(nearest);
        return false;
    }
    return std::any_of(counts.begin(), counts.end(), [](const auto& entry) { return entry.second != 0; });
}

SObject* SObject::hitTestClipLayer(const DrawTransform& parentTransform, const SPOINT& point, bool returnSelf,
                                   int32_t* winding)
{
    // The nodes of a mask subtree with the transforms their parents hand
    // down (walked without recursion).
    struct Visit {
        SObject* node;
        DrawTransform parent;
    };
    int32_t local = 0;
    int32_t* acc = winding ? winding : &local;
    if (!winding && getVersion() <= kPlainClipTestVersion) {
        DrawTransform t{};
        compose(this, parentTransform, &t);
        if (admitScrolled(this, &t, point)) {
            draw(t, nullptr, true, returnSelf);
            *acc = hitTestPoint(t, point, nullptr) ? 1 : 0;
        }
    } else {
        std::vector<Visit> pending;
        pending.push_back(Visit{this, DrawTransform{}});
        pending.back().parent.matrix = parentTransform.matrix;
        pending.back().parent.colorTransform = parentTransform.colorTransform;
        while (!pending.empty()) {
            const Visit visit = pending.back();
            pending.pop_back();
            SObject* n = visit.node;
            DrawTransform t{};
            compose(n, visit.parent, &t);
            // A node of the mask with a scroll rectangle masks only inside
            // it, with what it shows scrolled.
            if (!admitScrolled(n, &t, point))
                continue;
            n->draw(t, nullptr, true, returnSelf);
            for (const REdge* e = n->edgeCache; e; e = e->next) {
                if (inYRange(e, point.y) && (crossings(e, point) & 1) && e->color0 && !e->color1)
                    *acc += e->direction;
            }
            for (SObject* c = n->firstChild; c; c = c->nextSibling)
                pending.push_back(Visit{c, t});
        }
    }
    if (returnSelf)
        return *acc ? this : nullptr;
    if (*acc)
        return nextSibling;
    const int32_t clipDepth = ext().clipDepth;
    SObject* s = nextSibling;
    while (s && s->depth <= clipDepth)
        s = s->nextSibling;
    return s;
}

namespace {

// A node of the shape walk whose children are being visited.
struct CollectFrame {
    SObject* node;
    DrawTransform t;  // the node's composed transform, handed to its children
    SPOINT point;     // the point in the space of t
    NearestHit* nearest;  // none under a 3D node (its distances are the device's)
    bool asMask;
    ChildCursor children;
};

// The interactive-target walk's node kinds that finish after their children.
enum class AfterChildren : uint8_t {
    Nothing,      // a container: the children's hits are its own
    FieldLink,    // a classic text field: one of its links wins over what it holds
    ClassicClip,  // a classic clip: the clip itself, or what its children hit
    ScriptSprite, // a sprite with a display object: its children, else its hit area or own fills
};

// A node of the interactive-target walk whose children are being visited.
struct TargetFrame {
    SObject* node;
    DrawTransform t;
    SPOINT point;  // the point in the space of t
    NearestHit* nearest;  // none under a 3D node
    // Where the node's answer goes: the walk's result (kWalkResult) or the
    // local answer of the frame at that index.
    int32_t slot;
    bool asMask;
    AfterChildren after;
    bool enabled;
    bool pendingLink;
    // What the children hit, for the kinds that keep it apart.
    SObject* local;
    ChildCursor children;
};

constexpr int32_t kWalkResult = -1;

// The walk over a subtree for the interactive target under the point, with
// an explicit stack of frames: a tree is as deep as content makes it.
class TargetWalk {
public:
    TargetWalk(SObject** result, const SPOINT& point, NearestHit* nearest, bool forMouse)
        : m_result(result), m_point(point), m_nearest(nearest), m_forMouse(forMouse)
    {
    }

    void run(SObject* top, const DrawTransform& parentTransform, bool asMask)
    {
        enter(top, parentTransform, m_point, m_nearest, kWalkResult, asMask);
        while (!m_frames.empty()) {
            const size_t index = m_frames.size() - 1;
            TargetFrame& f = m_frames[index];
            bool clipLayer = false;
            if (SObject* child = f.children.next(f.t, f.point, &clipLayer)) {
                const bool keepsApart = f.after == AfterChildren::ClassicClip || f.after == AfterChildren::ScriptSprite;
                const int32_t slot = keepsApart ? static_cast<int32_t>(index) : f.slot;
                // Frames never move: the parent's transform is handed down as it is.
                enter(child, f.t, f.point, f.nearest, slot, f.asMask || clipLayer);
                continue;
            }
            finish(f);
            m_frames.pop_back();
        }
    }

private:
    SObject*& answer(int32_t slot) { return slot == kWalkResult ? *m_result : m_frames[slot].local; }
    void push(SObject* node, const DrawTransform& t, const SPOINT& point, NearestHit* nearest, int32_t slot,
              bool asMask, AfterChildren after, bool enabled, bool pendingLink, bool withChildren)
    {
        m_frames.push_back(TargetFrame{node, t, point, nearest, slot, asMask, after, enabled, pendingLink, nullptr,
                                       ChildCursor(withChildren ? node : nullptr)});
    }

    // A node's own step up to its children, under its parent's transform
    // and the point in the parent's space: a frame is pushed when its
    // children are to be walked (or it has something to finish).
    void enter(SObject* node, const DrawTransform& parentTransform, const SPOINT& parentPoint,
               NearestHit* parentNearest, int32_t slot, bool asMask);
    // What a node does once its children are walked.
    void finish(const TargetFrame& f);

    SObject** m_result;
    SPOINT m_point;
    NearestHit* m_nearest;
    bool m_forMouse;
    // Frames never move while the walk runs (a child's frame reads its
    // parent's transform and writes its parent's answer).
    std::deque<TargetFrame> m_frames;
};

void TargetWalk::enter(SObject* node, const DrawTransform& givenParent, const SPOINT& parentPoint,
                       NearestHit* parentNearest, int32_t slot, bool asMask)
{
    SPOINT point = parentPoint;
    NearestHit* nearest = parentNearest;
    DrawTransform onPlane{};
    const bool flat3D = ontoOwnPlane(node, givenParent, m_point, &onPlane, &point);
    const DrawTransform& parentTransform = flat3D ? onPlane : givenParent;
    if (flat3D)
        nearest = nullptr;
    // Visibility, mask state, script mask and scroll rectangle.
    DrawTransform t{};
    if (!enterNode(node, parentTransform, point, false, &asMask, &t))
        return;
    DisplayPlayerServices* ds = servicesOf(node);
    tolvane::ScriptObject* object = node->getScriptObject();
    // A script object that is not mouseEnabled takes no pointer itself.
    const bool enabled = scriptPermits(node, kMouseEnabledBit);

    // A text field.
    if (node->kind == SCharacter::kEditText) {
        RichEdit* engine = node->ext().editText.value();
        const uint32_t fieldFlags = engine && ds ? ds->richEditFlags(engine) : 0;
        const bool linksOnly = (fieldFlags & kFieldWasStatic) && (fieldFlags & kFieldNotSelectable);
        const SCharacter* character = node->character;
        if (character && character->m_player && character->m_player->m_isAS3) {
            // Its own mouseEnabled, its parent's and the root's
            // mouseChildren decide whether it takes part at all.
            if (!enabled || !scriptPermits(node->parent, kMouseChildrenBit) || !listRootPermitsChildren(node))
                return;
            if (linksOnly) {
                if (onFieldLink(node, t, point))
                    answer(slot) = node;
            } else if (!node->parentIsButton() && testOwnShape(node, t, point, nearest, !answer(slot))) {
                answer(slot) = node;
            }
            return;
        }
        bool pendingLink = false;
        if (linksOnly) {
            if (onFieldLink(node, t, point))
                answer(slot) = node;
        } else if (testOwnShape(node, t, point, nearest, !answer(slot))) {
            answer(slot) = node;
            pendingLink = engine != nullptr;
        }
        // Then what the field holds (its inline images); afterwards a
        // target found there gives way to the field over one of its links.
        push(node, t, point, nearest, slot, asMask, AfterChildren::FieldLink, enabled, pendingLink, true);
        return;
    }

    // Sprites that take the pointer as a whole.
    if (isSprite(node) && node->thread.value()) {
        if (node->actsAsButton()) {
            if (!enabled)
                return;
            // A classic clip's hitArea member names what takes the pointer
            // for it, tested under its own chain to the stage; otherwise a
            // sprite in button mode (or a classic clip with button events)
            // is tested as a whole: its subtree's fills.
            SObject* area = object ? nullptr : classicHitArea(node);
            if (area && area != node) {
                DrawTransform areaParent{};
                if (area->getConcatenatedParentTransform(&areaParent) && hitsDetached(area, areaParent, m_point))
                    answer(slot) = node;
                return;
            }
            int32_t winding = 0;
            if (node->hitTestClipLayer(parentTransform, point, true, &winding))
                answer(slot) = node;
            return;
        }
        // A classic clip: its children first; when none is hit, or a clip
        // is, the clip's own drawing, which makes it the target.
        const ScriptPlayer* movie = node->thread.value()->m_movie;
        if (!object && !(movie && movie->m_isAS3) && m_forMouse) {
            push(node, t, point, nearest, slot, asMask, AfterChildren::ClassicClip, enabled, false, true);
            return;
        }
        if (object && ds && scriptPermits(node->parent, kMouseChildrenBit) && listRootPermitsChildren(node)) {
            push(node, t, point, nearest, slot, asMask, AfterChildren::ScriptSprite, enabled, false,
                 scriptPermits(node, kMouseChildrenBit));
            return;
        }
    }

    // A text-engine line is tested by shape.
    if (node->kind == SCharacter::kTextLine) {
        SObject* hit = nullptr;
        node->hitTestCollect(&hit, parentTransform, point, nearest, false, asMask, nullptr, nullptr, nullptr, nullptr,
                             &m_point);
        if (hit)
            answer(slot) = node;
        return;
    }

    // A button is the target itself, never the state children it
    // shows. A button of a script movie is hit through its hit-test state,
    // which is not in the tree: tested under the button's transform. Any
    // other button (a classic one, or one whose display object has no state
    // object) is hit through the hit-test records of its character.
    if (node->kind == SCharacter::kButton) {
        tolvane::ScriptObject* stateObject = object && ds ? ds->buttonHitTestState(object) : nullptr;
        if (SObject* state = stateObject ? ds->displayObjectNode(stateObject) : nullptr) {
            if (!enabled)
                return;
            // A miss near the state's drawing offers the button itself (never
            // a node of the state) to the nearest search.
            NearestHit local;
            NearestHit* searched = nullptr;
            if (nearest && !answer(slot)) {
                local = *nearest;
                local.bestNode = nullptr;
                searched = &local;
            }
            SObject* hit = nullptr;
            state->hitTestCollect(&hit, t, point, searched, true, false, nullptr, nullptr, nullptr, nullptr,
                                  &m_point);
            if (hit)
                answer(slot) = node;
            else if (searched)
                nearest->merge(node, local);
            return;
        }
        const SCharacter* character = node->character;
        if (character && character->m_type == SCharacter::kButton) {
            if (enabled && hitsButtonRecords(node, t, point, nearest, !answer(slot)))
                answer(slot) = node;
            return;
        }
    }

    // Leaves are tested by shape.
    if (!node->firstChild) {
        if (!enabled || !scriptPermits(node->parent, kMouseChildrenBit))
            return;
        SObject* hit = nullptr;
        node->hitTestCollect(&hit, parentTransform, point, nearest, false, asMask, nullptr, nullptr, nullptr, nullptr,
                             &m_point);
        if (hit)
            answer(slot) = hit;
        return;
    }

    // Containers: front-most hits win.
    if (!scriptPermits(node, kMouseChildrenBit))
        return;
    push(node, t, point, nearest, slot, asMask, AfterChildren::Nothing, enabled, false, true);
}

void TargetWalk::finish(const TargetFrame& f)
{
    SObject* node = f.node;
    const SPOINT& point = f.point;
    switch (f.after) {
    case AfterChildren::Nothing:
        return;
    case AfterChildren::FieldLink: {
        SObject* found = answer(f.slot);
        if (f.pendingLink && found && found != node && found->kind != SCharacter::kButton &&
            !(isSprite(found) && found->actsAsButton()) && onFieldLink(node, f.t, point))
            answer(f.slot) = node;
        return;
    }
    case AfterChildren::ClassicClip: {
        SObject* local = f.local;
        if ((!local || isSprite(local)) && testOwnShape(node, f.t, point, f.nearest, !answer(f.slot) && !local))
            answer(f.slot) = node;
        else if (local)
            answer(f.slot) = local;
        return;
    }
    case AfterChildren::ScriptSprite: {
        if (f.local) {
            answer(f.slot) = f.local;
            return;
        }
        // Then the hit area, where it is in the tree (its own chain to the
        // stage), or the sprite's own drawing.
        if (!f.enabled)
            return;
        DisplayPlayerServices* ds = servicesOf(node);
        tolvane::ScriptObject* object = node->getScriptObject();
        tolvane::ScriptObject* hitAreaObject = ds && object ? ds->spriteHitArea(object) : nullptr;
        SObject* hitArea = hitAreaObject ? ds->displayObjectNode(hitAreaObject) : nullptr;
        bool hit = false;
        if (hitArea) {
            DrawTransform areaParent{};
            if (hitArea->getConcatenatedParentTransform(&areaParent))
                hit = hitsDetached(hitArea, areaParent, m_point);
        } else {
            hit = testOwnShape(node, f.t, point, f.nearest, !answer(f.slot));
        }
        if (hit)
            answer(f.slot) = node;
        return;
    }
    }
}

}  // namespace

void SObject::hitTestCollect(SObject** result, const DrawTransform& parentTransform, const SPOINT& point,
                             NearestHit* nearest, bool ignoreVisibility, bool asMask,
                             std::vector<SObject*>* collected, tolvane::ScriptObject* array, int32_t* count,
                             tolvane::ScriptObject* owner, const SPOINT* devicePoint)
{
    RenderSuspension suspension(this);
    const SPOINT device = devicePoint ? *devicePoint : point;
    // Each node: visibility, its mask state and scroll rectangle, its own
    // fills; then its children, depth first (an explicit stack: a tree is as
    // deep as content makes it). The front-most hit is the last one made.
    std::deque<CollectFrame> frames;
    auto enter = [&](SObject* node, const DrawTransform& givenParent, SPOINT at, NearestHit* near, bool mask) {
        DrawTransform onPlane{};
        const bool flat3D = ontoOwnPlane(node, givenParent, device, &onPlane, &at);
        const DrawTransform& parent = flat3D ? onPlane : givenParent;
        if (flat3D)
            near = nullptr;
        DrawTransform t{};
        if (!enterNode(node, parent, at, ignoreVisibility, &mask, &t))
            return;
        if (testOwnShape(node, t, at, near, !*result)) {
            *result = node;
            if (collected)
                collected->push_back(node);
            tolvane::ScriptObject* object = array && count && owner ? node->getScriptObject() : nullptr;
            if (DisplayPlayerServices* ds = object ? servicesOf(node) : nullptr) {
                ds->storeInScriptArray(owner, array, *count, object);
                ++*count;
            }
        }
        if (node->firstChild)
            frames.push_back(CollectFrame{node, t, at, near, mask, ChildCursor(node)});
    };
    enter(this, parentTransform, point, nearest, asMask);
    while (!frames.empty()) {
        CollectFrame& f = frames.back();
        bool clipLayer = false;
        SObject* child = f.children.next(f.t, f.point, &clipLayer);
        if (!child) {
            frames.pop_back();
            continue;
        }
        // Frames never move: the parent's transform is handed down as it is.
        enter(child, f.t, f.point, f.nearest, f.asMask || clipLayer);
    }
}

void SObject::findMouseTarget(SObject** result, const DrawTransform& parentTransform, const SPOINT& point,
                              NearestHit* nearest, bool asMask, bool forMouse)
{
    RenderSuspension suspension(this);
    TargetWalk walk(result, point, nearest, forMouse);
    walk.run(this, parentTransform, asMask);
}

namespace {

// The node that takes the pointer for the node the walk hit. A display
// object that takes no pointer events itself (a shape, static text, a
// bitmap, a video) hands them to the nearest InteractiveObject above it
// whose mouseEnabled is on: a click on the drawing of a clip is the clip's.
// Classic nodes and nodes without a display object stay as they are.
SObject* pointerTargetOf(SObject* hit)
{
    tolvane::ScriptObject* object = hit ? hit->getScriptObject() : nullptr;
    DisplayPlayerServices* ds = object ? servicesOf(hit) : nullptr;
    if (!ds || ds->isInstanceOfApiClass(object, kInteractiveObjectClass))
        return hit;
    for (SObject* up = hit->parent; up; up = up->parent) {
        tolvane::ScriptObject* above = up->getScriptObject();
        if (above && ds->isInstanceOfApiClass(above, kInteractiveObjectClass) && scriptPermits(up, kMouseEnabledBit))
            return up;
    }
    return hit;
}

}  // namespace

SObject* displayListHitWalk(DisplayList* list, const SPOINT& point, uint8_t, int32_t distance, SObject** nearestOut)
{
    SObject* root = list->getRootNode();
    if (!root)
        return nullptr;
    DrawTransform stage{};
    stage.matrix = list->stageMatrix;
    stage.colorTransform = list->stageColorTransform;
    // The root's matrix is part of the walk: its parent transform is the
    // stage's.
    const SRECT tolerance{point.x - distance, point.x + distance, point.y - distance, point.y + distance};
    NearestHit nearest(point, static_cast<uint32_t>(distance), static_cast<uint32_t>(distance), tolerance);
    SObject* result = nullptr;
    root->findMouseTarget(&result, stage, point, nearestOut ? &nearest : nullptr, false, true);
    if (nearestOut)
        *nearestOut = pointerTargetOf(nearest.bestNode);
    return pointerTargetOf(result);
}

bool hitTestShapeAt(SObject* node, const SPOINT& point)
{
    DisplayList* list = node->getSurfaceDisplayList();
    if (!list)
        return false;
    SPOINT at;
    matrixTransformPoint(&list->stageMatrix, &point, &at);
    // A 3D node or ancestor takes the point from the device again.
    const SPOINT device = at;
    DrawTransform parentTransform{};
    if (!node->getConcatenatedParentTransform(&parentTransform, &at))
        return false;
    // Under a 3D ancestor the chain starts on the nearest one's plane.
    if (SObject* plane = SObject::findNearest3DAncestor(node)) {
        DrawTransform onPlane{};
        at = device;
        ontoOwnPlane(plane, parentTransform, device, &onPlane, &at);
        std::vector<SObject*> between;
        for (SObject* n = node->parent; n && n != plane; n = n->parent)
            between.push_back(n);
        MATRIX m;
        matrixConcat(&plane->matrix, &onPlane.matrix, &m);
        for (auto it = between.rbegin(); it != between.rend(); ++it) {
            MATRIX next;
            matrixConcat(&(*it)->matrix, &m, &next);
            m = next;
        }
        parentTransform.matrix = m;
    }
    // Drawing kept from before a change of the node or of its chain lies
    // where the node was: the subtree draws again for the test.
    bool stale = (node->flags & (SObject::Changed | SObject::ChildChanged)) != 0;
    for (SObject* n = node->parent; n && !stale; n = n->parent)
        stale = (n->flags & SObject::Changed) != 0;
    if (stale)
        node->refreshSubtree(false);
    SObject* hit = nullptr;
    node->hitTestCollect(&hit, parentTransform, at, nullptr, false, false, nullptr, nullptr, nullptr, nullptr,
                         &device);
    return hit != nullptr;
}
