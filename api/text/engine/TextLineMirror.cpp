// A text line's mirror regions and the event mirror. When a block holds an
// element that names an event mirror, each line made from it gets regions:
// the rectangles of the line that the element (or a group with a mirror
// around it) covers, linked to the element's regions on the neighbouring
// lines. The line then hands the mouse events it receives on to the mirrors
// of the regions under the pointer, and sends them "mouseOver" and
// "mouseOut" as the pointer enters and leaves their regions.
//
// The element tree is walked with a stack of its own: content is as deep as
// script makes it.
#include "api/text/engine/TextLineObject.h"

#include "api/events/EventObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/text/engine/ContentElementObject.h"
#include "api/text/engine/GraphicElementObject.h"
#include "api/text/engine/GroupElementObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineValues.h"
#include "api/text/engine/TextLineMirrorRegionObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane {

namespace {

using namespace textengine;

constexpr int32_t kMouseEventClassId = 266;
// Key codes of the modifier keys.
constexpr int32_t kKeyCommand = 15;
constexpr int32_t kKeyShift = 16;
constexpr int32_t kKeyControl = 17;
constexpr int32_t kKeyAlternate = 18;
// How close two atom rectangles must come to be one region, in pixels.
constexpr double kTouching = 0.1;

// A rectangle in line pixels: left, top, right, bottom.
struct Box {
    double left, top, right, bottom;
};

// Grows pending by next when next touches it on the left, the right, above
// or below (tested in that order), extending that edge to next's far edge;
// false when it touches on no side. Kerning lets neighbouring atoms
// overlap: a rectangle that starts inside pending, or within 0.1 pixel of
// its edge, touches it.
bool mergeTouching(Box* pending, const Box& next)
{
    const auto touches = [](double edge, double nearEdge, double inside) {
        return nearEdge >= std::min(edge, inside) - kTouching && nearEdge <= std::max(edge, inside) + kTouching;
    };
    if (next.left < pending->left && touches(pending->left, next.right, pending->right)) {
        pending->left = next.left;
        return true;
    }
    if (next.right > pending->right && touches(pending->right, next.left, pending->left)) {
        pending->right = next.right;
        return true;
    }
    if (next.top < pending->top && touches(pending->top, next.bottom, pending->bottom)) {
        pending->top = next.top;
        return true;
    }
    if (next.bottom > pending->bottom && touches(pending->bottom, next.top, pending->top)) {
        pending->bottom = next.bottom;
        return true;
    }
    return false;
}

}  // namespace

// The regions the walk is making: the group records (each group with a
// mirror that encloses the element being looked at, and its last region)
// and the last region of the elements that are not groups.
struct TextLineObject::MirrorWalk {
    struct GroupRecord {
        GroupElementObject* group;
        TextLineMirrorRegionObject* last;
    };
    std::vector<GroupRecord> groups;
    TextLineMirrorRegionObject* last = nullptr;
};

void TextLineObject::collectMirrorRegions(int32_t charStart, int32_t charBreak)
{
    m_mirrorRegions = nullptr;
    TextBlockObject* block = m_textBlock.value();
    ContentElementObject* content = block ? block->get_content() : nullptr;
    if (!content)
        return;
    MirrorWalk walk;
    // The groups being walked: the next child to look at, and whether the
    // group pushed a record.
    struct Frame {
        GroupElementObject* group;
        uint32_t next;
        bool pushed;
    };
    std::vector<Frame> frames;
    // Where the element looked at begins: the walk goes through the tree in
    // text order, so the elements before it add up to its index. A group
    // is entered whatever its end: children that end before the line are
    // passed over one by one.
    int64_t position = 0;
    ContentElementObject* element = content;
    while (element) {
        if (position >= charBreak)
            break;
        if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
            const bool pushed = group->get_eventMirror() != nullptr;
            if (pushed)
                walk.groups.push_back({group, nullptr});
            frames.push_back({group, 0, pushed});
        } else {
            const int32_t length = element->rawTextLength();
            const int64_t end = position + length;
            if (end > charStart && (element->get_eventMirror() || !walk.groups.empty()))
                collectLeafRegions(element, static_cast<int32_t>(position), static_cast<int32_t>(end), charStart,
                                   charBreak, &walk);
            position = end;
        }
        // The next element in text order.
        element = nullptr;
        while (!frames.empty() && !element) {
            Frame& frame = frames.back();
            if (frame.next < frame.group->childCount()) {
                element = frame.group->childAt(frame.next++);
                continue;
            }
            if (frame.pushed)
                walk.groups.pop_back();
            frames.pop_back();
        }
    }
}

void TextLineObject::collectLeafRegions(ContentElementObject* element, int32_t first, int32_t elementEnd,
                                        int32_t begin, int32_t end, MirrorWalk* walk)
{
    if (auto* graphic = dynamic_cast<GraphicElementObject*>(element)) {
        if (!graphic->get_graphic() || !findAtom(1, 0, 0, first, 0))
            return;
        double rect[4];
        cachedAtomRect(true, rect);
        flushMirrorRegion(element, rect, walk);
        return;
    }
    const int32_t from = std::max(first, begin);
    const int32_t to = std::min(elementEnd, end);
    bool havePending = false;
    Box pending{};
    auto flushPending = [&] {
        if (!havePending)
            return;
        const double rect[4] = {pending.left, pending.top, pending.right, pending.bottom};
        havePending = false;
        flushMirrorRegion(element, rect, walk);
    };
    for (int32_t i = 0; i < m_atomCount; ++i) {
        ensureAtom(i);
        const int32_t atomBegin = m_atom.begin;
        if (atomBegin < from || atomBegin >= to) {
            flushPending();
            continue;
        }
        double rect[4];
        cachedAtomRect(false, rect);
        const Box next{rect[0], rect[1], rect[2], rect[3]};
        if (havePending && mergeTouching(&pending, next))
            continue;
        flushPending();
        pending = next;
        havePending = true;
    }
    flushPending();
}

void TextLineObject::flushMirrorRegion(ContentElementObject* element, const double rect[4], MirrorWalk* walk)
{
    PlayerToplevel* top = playerToplevel();
    auto* bounds = static_cast<RectangleObject*>(top->constructWithSignature(
        top->resolveClassById(kRectangleClassId), "nnnn", rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]));
    if (!m_mirrorRegions.value())
        m_mirrorRegions =
            VectorClass::of(top)->newVector(top->resolveClassById(TextLineMirrorRegionObject::kClassId), 0);
    for (MirrorWalk::GroupRecord& record : walk->groups)
        addMirrorRegion(record.group, &record.last, record.group->get_eventMirror(), bounds);
    if (EventDispatcherObject* mirror = element->get_eventMirror())
        addMirrorRegion(element, &walk->last, mirror, bounds);
}

TextLineMirrorRegionObject* TextLineObject::addMirrorRegion(ContentElementObject* element,
                                                            TextLineMirrorRegionObject** lastRegion,
                                                            EventDispatcherObject* mirror, RectangleObject* bounds)
{
    PlayerToplevel* top = playerToplevel();
    auto* regionClass =
        static_cast<TextLineMirrorRegionClass*>(top->resolveClassById(TextLineMirrorRegionObject::kClassId));
    TextLineMirrorRegionObject* region = regionClass->newRegion();
    TextLineMirrorRegionObject* previous = lastRegionOfElement(element, *lastRegion);
    region->fill(this, previous, mirror, element, bounds);
    if (previous)
        previous->setNextRegion(region);
    auto* regions = static_cast<ObjectVectorObject*>(m_mirrorRegions.value());
    const Atom value = region->toAtom();
    regions->push(&value, 1);
    *lastRegion = region;
    return region;
}

TextLineMirrorRegionObject* TextLineObject::lastRegionOfElement(ContentElementObject* element,
                                                                TextLineMirrorRegionObject* lastRegion)
{
    if (lastRegion && lastRegion->elementChecked(true) == element)
        return lastRegion;
    TextLineObject* previous = m_previousLine.value();
    auto* regions = previous ? static_cast<ObjectVectorObject*>(previous->m_mirrorRegions.value()) : nullptr;
    if (!regions)
        return nullptr;
    for (uint32_t i = regions->get_length(); i-- > 0;) {
        const Atom entry = regions->getUintProperty(i);
        auto* region =
            isNonNullObject(entry) ? dynamic_cast<TextLineMirrorRegionObject*>(atomToObject(entry)) : nullptr;
        if (region && region->elementChecked(true) == element)
            return region;
    }
    return nullptr;
}

// ---- The event mirror

namespace {

// The regions of the line's vector, in order.
template <class Visit>
void forEachRegion(ScriptObject* vector, Visit&& visit)
{
    auto* regions = static_cast<ObjectVectorObject*>(vector);
    if (!regions)
        return;
    for (uint32_t i = 0; i < regions->get_length(); ++i) {
        const Atom entry = regions->getUintProperty(i);
        auto* region =
            isNonNullObject(entry) ? dynamic_cast<TextLineMirrorRegionObject*>(atomToObject(entry)) : nullptr;
        if (region && !visit(region))
            return;
    }
}

// Whether the mirror stands for the stage (the flag its listeners are run
// with).
bool mirrorIsStage(EventDispatcherObject* mirror)
{
    SObject* node = mirror ? mirror->displayNode() : nullptr;
    return node && EventDispatcherObject::stageObjectOfNode(node) == mirror->effectiveTarget();
}

}  // namespace

bool TextLineObject::hasListenersForType(Atom type, bool restrictToAccessible)
{
    if (ScriptObject* regions = m_mirrorRegions.value()) {
        if (type == core()->internConstantCString("mouseMove")->toAtom() || type == core()->internConstantCString("rollOut")->toAtom())
            return true;
        bool heard = false;
        forEachRegion(regions, [&](TextLineMirrorRegionObject* region) {
            EventDispatcherObject* mirror = region->get_mirror();
            heard = mirror && mirror->hasListenersForType(type, restrictToAccessible);
            return !heard;
        });
        if (heard)
            return true;
    }
    return ContainerObject::hasListenersForType(type, restrictToAccessible);
}

void TextLineObject::invokeListeners(EventObject* event, AvmCore* core, bool currentTargetIsStage)
{
    if (ContainerObject::hasListenersForType(event->typeAtom(), false))
        ContainerObject::invokeListeners(event, core, currentTargetIsStage);
    if (event->stopped())
        return;
    if (event->currentTarget.value() == this)
        mirrorMouseEvent(event, core);
}

void TextLineObject::mirrorMouseEvent(EventObject* event, AvmCore* core)
{
    ScriptObject* regions = m_mirrorRegions.value();
    PlayerToplevel* top = playerToplevel();
    if (!regions || !isValid() || !top->isInstanceOfClassId(event->toAtom(), kMouseEventClassId))
        return;
    // The pointer in the line's pixels.
    const double localX = core->atomToNumber(top->getPublicProperty(event, "localX"));
    const double localY = core->atomToNumber(top->getPublicProperty(event, "localY"));
    double x = localX;
    double y = localY;
    ScriptObject* target = event->target.value();
    if (target != this) {
        auto* from = dynamic_cast<DisplayObject*>(target);
        if (!from)
            return;
        const double twipX = std::trunc(localX * 20) / 20;
        const double twipY = std::trunc(localY * 20) / 20;
        auto* stagePoint = from->localToGlobal(static_cast<PointObject*>(top->newPoint({twipX, twipY})));
        PointObject* here = globalToLocal(stagePoint);
        x = here->slots.x;
        y = here->slots.y;
    }
    std::vector<TextLineMirrorRegionObject*> over;
    std::vector<TextLineMirrorRegionObject*> hit;
    forEachRegion(regions, [&](TextLineMirrorRegionObject* region) {
        if (region->over)
            over.push_back(region);
        RectangleObject* bounds = region->get_bounds();
        if (bounds && x >= bounds->slots.x && x < bounds->slots.x + bounds->slots.width && y >= bounds->slots.y &&
            y < bounds->slots.y + bounds->slots.height)
            hit.push_back(region);
        return true;
    });
    const auto contains = [](const std::vector<TextLineMirrorRegionObject*>& list, TextLineMirrorRegionObject* r) {
        return std::find(list.begin(), list.end(), r) != list.end();
    };
    std::vector<TextLineMirrorRegionObject*> deliver;
    std::vector<TextLineMirrorRegionObject*> enter;
    std::vector<TextLineMirrorRegionObject*> leave;
    String* type = event->get_type();
    const auto is = [&](const char* name) { return type == core->internConstantCString(name); };
    if (is("mouseMove")) {
        deliver = hit;
        for (TextLineMirrorRegionObject* region : hit) {
            if (!region->over) {
                enter.push_back(region);
                region->over = true;
            }
        }
        for (TextLineMirrorRegionObject* region : over) {
            if (hit.empty() || !contains(hit, region)) {
                leave.push_back(region);
                region->over = false;
            }
        }
    } else if (is("mouseOver") || is("mouseOut") || is("rollOver")) {
        // Nothing goes on.
    } else if (is("rollOut")) {
        if (target == this) {
            for (TextLineMirrorRegionObject* region : over) {
                leave.push_back(region);
                region->over = false;
            }
        }
    } else {
        deliver = hit;
    }
    for (TextLineMirrorRegionObject* region : deliver) {
        EventDispatcherObject* mirror = region->get_mirror();
        if (mirror && mirror->hasListenersForType(event->typeAtom(), false))
            mirror->invokeListeners(event, core, mirrorIsStage(mirror));
        if (event->immediatePropagationStopped)
            break;
    }
    // A listener that made the line again has dropped these regions: the
    // line's new regions start without a pointer over them. (Holding the
    // vector here to the end keeps the regions alive for the loop above.)
    if (m_mirrorRegions.value() != regions)
        return;
    const auto send = [&](const std::vector<TextLineMirrorRegionObject*>& regionsOf, const char* name) {
        Atom nameAtom = core->internConstantCString(name)->toAtom();
        for (TextLineMirrorRegionObject* region : regionsOf) {
            if (m_mirrorRegions.value() != regions)
                return;
            EventDispatcherObject* mirror = region->get_mirror();
            if (mirror && mirror->hasListenersForType(nameAtom, false))
                dispatchMirroredMouseEvent(core, core->internConstantCString(name), event, mirror);
        }
    };
    send(leave, "mouseOut");
    send(enter, "mouseOver");
}

bool TextLineObject::dispatchMirroredMouseEvent(AvmCore* core, String* type, EventObject* source,
                                                EventDispatcherObject* mirror)
{
    PlayerToplevel* top = playerToplevel();
    CorePlayer* player = corePlayer();
    const auto down = [&](int32_t code) { return player && player->isKeyDown(code); };
    const double localX = core->atomToNumber(top->getPublicProperty(source, "localX"));
    const double localY = core->atomToNumber(top->getPublicProperty(source, "localY"));
    const bool ctrl = down(kKeyControl) || down(kKeyCommand);
    const bool alt = down(kKeyAlternate);
    const bool shift = down(kKeyShift);
    const bool buttonDown = player && player->anyMouseButtonDown();
    auto* made = dynamic_cast<EventObject*>(top->constructWithSignature(
        top->resolveClassById(kMouseEventClassId), "Sbbnnobbbbi", type, 0, 0, localX, localY,
        static_cast<ScriptObject*>(this), ctrl ? 1 : 0, alt ? 1 : 0, shift ? 1 : 0, buttonDown ? 1 : 0, 0));
    if (!made)
        return false;
    made->target = this;
    made->currentTarget = this;
    made->eventPhase = EventObject::kAtTarget;
    mirror->invokeListeners(made, core, mirrorIsStage(mirror));
    return made->immediatePropagationStopped;
}

}  // namespace tolvane
