// Dragging: a sprite follows the pointer, optionally with its registration
// point locked under it and kept inside a constraint rectangle, and the
// display object under it (beneath the dragged sprite) is its drop target.
// The platform view moves the drag before it processes the pointer move.
#include "player/core/CorePlayer.h"

#include "player/core/render/NodeMatrix3DAnswers.h"

#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/Matrix3DData.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/ZinthString.h"
#include "player/swf/ScriptThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32_t dragTwips(int32_t pixels)
{
    const int64_t wide = static_cast<int64_t>(pixels) * 20;
    return static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
}

int32_t saturatedDifference(int32_t a, int32_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} - b, INT32_MIN, INT32_MAX));
}

// The node a drag moves: the root of the dragged node's timeline.
SObject* movedNodeOf(SObject* dragged)
{
    ScriptThread* timeline = dragged ? dragged->thread.value() : nullptr;
    return timeline ? timeline->rootNode() : nullptr;
}

// Marks the node as dragged (its timeline no longer places it; the centre
// lock in its flags) and sets the constraint from pixel bounds.
void beginNodeDrag(SObject* node, bool lockCenter, bool bounded, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, SRECT* constraint)
{
    node->flags |= SObject::TimelineDetached;
    if (lockCenter)
        node->flags |= SObject::DragLockCenter;
    else
        node->flags &= ~SObject::DragLockCenter;
    if (bounded)
        rectSetFromCorners(dragTwips(left), dragTwips(top), dragTwips(right), dragTwips(bottom), constraint);
    else
        rectSetEmpty(constraint);
}

// v held inside [low, high]; clamped tells whether it was moved.
int32_t clampDragCoordinate(int32_t v, int32_t low, int32_t high, bool* clamped)
{
    *clamped = v < low || v > high;
    return v < low ? low : (v > high ? high : v);
}

}  // namespace

void CoreInputPart::startDrag(ScriptThread* timeline, bool lockCenter, bool bounded, int32_t left, int32_t top,
                           int32_t right, int32_t bottom)
{
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    if (!node)
        return;
    m_drag.timeline = timeline;
    m_drag.lockCenter = lockCenter;
    m_drag.bounded = bounded;
    m_drag.boundsTwips = bounded ? SRECT{dragTwips(left), dragTwips(right), dragTwips(top), dragTwips(bottom)}
                                 : SRECT{0, 0, 0, 0};
    m_dragNode = node;
    m_dragFlag = 1;
    m_dragLast = m_mousePos;
    beginNodeDrag(node, lockCenter, bounded, left, top, right, bottom, &m_dragBounds);
}

void CoreInputPart::stopDrag()
{
    if (m_dragNode)
        updateDropTarget();
    m_dragNode = nullptr;
    m_dragFlag = 0;
    m_drag = DragRecord();
}

const CorePlayer::DragRecord& CoreInputPart::dragRecord()
{
    // A drag the player ended (its node went) leaves no record behind.
    if (!m_dragNode)
        m_drag = DragRecord();
    return m_drag;
}

void CoreInputPart::updateDrag(SPOINT* point)
{
    if (m_paused || !m_dragNode || !point)
        return;
    SObject* moved = movedNodeOf(m_dragNode);
    if (!moved)
        return;
    DisplayList* list = displayListOfNode(moved);
    if (!list || !moved->parent || !DisplayList::isOnStage(moved)) {
        // The node left its display list: the drag is over.
        m_dragNode = nullptr;
        return;
    }
    // A node in a 3D plane, its own or an ancestor's, moves in that plane.
    for (SObject* n = moved; n && n != list->getRootNode(); n = n->parent) {
        if (carries3DTransform(n)) {
            updateDragIn3D(moved, point);
            return;
        }
    }
    // Parent space (twips) to device pixels, and back.
    const MATRIX toDevice = nodeToStageMatrix(moved->parent, true);
    MATRIX toParent;
    if (!matrixInvert(&toDevice, &toParent, matrixVersion()))
        return;

    const bool lockCenter = (m_dragNode->flags & SObject::DragLockCenter) != 0;
    const SPOINT current{moved->matrix.tx, moved->matrix.ty};
    SPOINT position;
    if (lockCenter) {
        matrixTransformPoint(&toParent, point, &position);
    } else {
        const SPOINT back{saturatedDifference(m_dragLast.x, point->x), saturatedDifference(m_dragLast.y, point->y)};
        SPOINT delta;
        matrixDeltaTransformPoint(&toParent, &back, &delta);
        position = SPOINT{saturatedDifference(current.x, delta.x), saturatedDifference(current.y, delta.y)};
    }

    SPOINT pointer = *point;
    if (m_dragBounds.xmin != kUnconstrainedDrag) {
        if (position.x < m_dragBounds.xmin)
            position.x = m_dragBounds.xmin;
        else if (position.x > m_dragBounds.xmax)
            position.x = m_dragBounds.xmax;
        if (position.y < m_dragBounds.ymin)
            position.y = m_dragBounds.ymin;
        else if (position.y > m_dragBounds.ymax)
            position.y = m_dragBounds.ymax;
        // The pointer follows the node to where the constraint keeps it, so
        // that moving back moves the node at once.
        if (lockCenter) {
            matrixTransformPoint(&toDevice, &position, &pointer);
        } else {
            const SPOINT offset{saturatedDifference(current.x, position.x), saturatedDifference(current.y, position.y)};
            SPOINT stageDelta;
            matrixDeltaTransformPoint(&toDevice, &offset, &stageDelta);
            pointer = SPOINT{saturatedDifference(m_dragLast.x, stageDelta.x),
                             saturatedDifference(m_dragLast.y, stageDelta.y)};
        }
    }

    MATRIX m = moved->matrix;
    m.tx = position.x;
    m.ty = position.y;
    moved->setMatrix(m);
    // The node is drawn again at its new place, as a script's move of it is.
    moved->setDirty(SObject::Changed);
    m_dragLast = pointer;
    *point = pointer;
    updateDropTarget();
}

void CoreInputPart::updateDragIn3D(SObject* moved, SPOINT* point)
{
    if (!moved || !point)
        return;
    const bool lockCenter = (m_dragNode->flags & SObject::DragLockCenter) != 0;
    // The pointer (and the anchor) on the node's plane, in its twips.
    SPOINT local = *point;
    globalToLocalPoint(moved, &local, true);
    float offset[3] = {static_cast<float>(local.x), static_cast<float>(local.y), 0.0f};
    if (!lockCenter) {
        SPOINT anchor = m_dragLast;
        globalToLocalPoint(moved, &anchor, true);
        offset[0] = static_cast<float>(int64_t{local.x} - anchor.x);
        offset[1] = static_cast<float>(int64_t{local.y} - anchor.y);
    }
    // Through the node's 3D matrix into its parent's space: a node without
    // a 3D record of its own (under a 3D ancestor) moves by its 2D matrix.
    const NodeMatrix3DAnswers* answers = NodeMatrix3DAnswers::installed();
    Matrix3DData own{};
    const bool has3DRecord = answers && answers->own3DMatrix && answers->own3DMatrix(moved, &own);
    if (!has3DRecord)
        matrix3DFrom2D(&own, &moved->matrix);
    float target[4];
    matrix3DTransformPoint(&own, target, offset);
    int32_t x = saturatingRoundToInt32(target[0]);
    int32_t y = saturatingRoundToInt32(target[1]);
    const float z = target[2];

    SPOINT last = *point;
    if (m_dragBounds.xmin != kUnconstrainedDrag) {
        bool clampedX = false;
        bool clampedY = false;
        x = clampDragCoordinate(x, m_dragBounds.xmin, m_dragBounds.xmax, &clampedX);
        y = clampDragCoordinate(y, m_dragBounds.ymin, m_dragBounds.ymax, &clampedY);
        // A clamped coordinate keeps its anchor, so that moving back moves
        // the node from where the constraint stopped it.
        if (clampedX && !lockCenter)
            last.x = m_dragLast.x;
        if (clampedY && !lockCenter)
            last.y = m_dragLast.y;
    }

    if (!(has3DRecord && answers->set3DTranslation &&
          answers->set3DTranslation(moved, static_cast<float>(x), static_cast<float>(y), z))) {
        MATRIX m = moved->matrix;
        m.tx = x;
        m.ty = y;
        moved->setMatrix(m);
    }
    moved->setDirty(SObject::Changed);
    moved->flags |= SObject::Changed;
    m_dragLast = last;
    updateDropTarget();
}

void CoreInputPart::updateDropTarget()
{
    SObject* node = m_dragNode;
    if (m_paused || !node)
        return;
    // The dragged node hides from its own hit test.
    SObject* hit = nullptr;
    if (DisplayList* list = displayListOfNode(node)) {
        const uint32_t visible = node->flags & SObject::Visible;
        node->flags &= ~SObject::Visible;
        hit = list->hitTestShape(m_mousePos);
        node->flags |= visible;
    }
    node->setDropTargetPath(nullptr);
    ScriptThread* timeline = hit ? hit->thread.value() : nullptr;
    SObject* timelineRoot = timeline ? timeline->rootNode() : nullptr;
    if (timelineRoot && timelineRoot->name.atom().isStringType()) {
        ZinthString path;
        if (self().buildTargetPath(path, timeline, '/', false) && path.buffer()) {
            auto* copy = new char[static_cast<size_t>(path.length()) + 1];
            std::memcpy(copy, path.buffer(), static_cast<size_t>(path.length()));
            copy[path.length()] = '\0';
            node->setDropTargetPath(copy);
        }
    }
    node->setDropTarget(hit ? hit->getScriptObject() : nullptr);
}

// Touch drags run the mouse drag's steps with the touch point's drag state
// loaded into the player's, which is saved around them.
namespace {

class TouchDragLoaded {
public:
    // Saves the player's drag fields and pointer, then loads the touch
    // drag's values and the touch position into them.
    TouchDragLoaded(SObject*& node, uint8_t& flag, SPOINT& last, SRECT& bounds, SPOINT& pointer,
                    const CorePlayer::TouchDrag& drag, SPOINT touch)
        : m_node(node), m_flag(flag), m_last(last), m_bounds(bounds), m_pointer(pointer), m_saved{node, flag, last,
                                                                                                   bounds, pointer}
    {
        node = drag.node.value();
        flag = drag.flag;
        last = drag.last;
        bounds = drag.bounds;
        pointer = touch;
    }
    ~TouchDragLoaded()
    {
        m_node = m_saved.node;
        m_flag = m_saved.flag;
        m_last = m_saved.last;
        m_bounds = m_saved.bounds;
        m_pointer = m_saved.pointer;
    }
    TouchDragLoaded(const TouchDragLoaded&) = delete;
    TouchDragLoaded& operator=(const TouchDragLoaded&) = delete;

private:
    SObject*& m_node;
    uint8_t& m_flag;
    SPOINT& m_last;
    SRECT& m_bounds;
    SPOINT& m_pointer;
    struct {
        SObject* node;
        uint8_t flag;
        SPOINT last;
        SRECT bounds;
        SPOINT pointer;
    } m_saved;
};

SPOINT touchPosition(const tolvane::TouchEventData& touch)
{
    return SPOINT{static_cast<int32_t>(touch.x), static_cast<int32_t>(touch.y)};
}

}  // namespace

void CoreInputPart::startTouchDrag(int32_t touchId, ScriptThread* timeline, bool lockCenter, bool bounded, int32_t left,
                                int32_t top, int32_t right, int32_t bottom)
{
    TouchPointState* state = touchPoint(touchId);
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    if (!state || !node)
        return;
    state->drag.node = node;
    state->drag.flag = 1;
    state->drag.last = touchPosition(state->touch);
    beginNodeDrag(node, lockCenter, bounded, left, top, right, bottom, &state->drag.bounds);
}

void CoreInputPart::updateTouchDrag(int32_t touchId, SPOINT* point)
{
    TouchPointState* state = touchPoint(touchId);
    if (!state || !state->drag.node.value() || !point)
        return;
    TouchDragLoaded loaded(m_dragNode, m_dragFlag, m_dragLast, m_dragBounds, m_mousePos, state->drag, *point);
    updateDrag(point);
    state->drag.last = m_dragLast;
    // A node that left its display list ended the drag.
    if (!m_dragNode) {
        state->drag.node = nullptr;
        state->drag.flag = 0;
    }
}

void CoreInputPart::stopTouchDrag(int32_t touchId)
{
    TouchPointState* state = touchPoint(touchId);
    if (!state || !state->drag.node.value())
        return;
    {
        TouchDragLoaded loaded(m_dragNode, m_dragFlag, m_dragLast, m_dragBounds, m_mousePos, state->drag,
                               touchPosition(state->touch));
        updateDropTarget();
    }
    state->drag.node = nullptr;
    state->drag.flag = 0;
}

SObject* CoreInputPart::touchDragNode(int32_t touchId)
{
    TouchPointState* state = touchPoint(touchId);
    return state ? state->drag.node.value() : nullptr;
}
