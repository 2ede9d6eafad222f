// DisplayObjectContainer: the child-list natives over the display list.
#include "api/display/ContainerObject.h"

#include "api/display/MovieClipObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/text/TextSnapshotObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/ChildArray.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/text/StaticTextSnapshot.h"
#include "player/security/SecurityContext.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/DrawTransform.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <cmath>

namespace tolvane {

namespace {

// Compared with >=, so content of version 9 may still move a parented AVM1Movie and content of
// version 10 may not.
constexpr int32_t kFirstVersionRefusingAvm1Moves = 10;

// The security context of the code now running, or null when there is no core or no code context.
// The callers handle null themselves: the single-child lookups return null for it and
// getObjectsUnderPoint returns an empty array.
SecurityContext* containerActiveContext(PlayerAvmCore* core)
{
    CodeContext* context = core ? core->currentCodeContext() : nullptr;
    return context ? static_cast<PlayerCodeContext*>(context)->securityContext() : nullptr;
}

}  // namespace

ContainerObject::ContainerObject(VTable* vtable, ScriptObject* delegate) : InteractiveObject(vtable, delegate)
{
    checkConstructible(kContainerClassId);
}

void ContainerObject::ctor()
{
    PlayerToplevel* toplevel = playerToplevel();
    // Compares for the exact traits, so only an instance of the container class itself is refused;
    // a subclass has other traits and passes.
    if (traits() == toplevel->resolveTraitsById(kContainerClassId))
        throwCannotInstantiate(toplevel, traits());
}

// The child array is a cache of the node's child list, rebuilt on demand. Code that reads the
// array by index calls this first, because the display list can change between two calls and leave
// the array stale or unbuilt. Without a node the count is 0.
int32_t ContainerObject::refreshChildArray()
{
    SObject* node = this->node();
    if (!node)
        return 0;
    if ((node->flags & SObject::ChildArrayStale) || !node->childArray.value())
        node->getChildArray();
    ChildArray* array = node->childArray;
    return array ? static_cast<int32_t>(array->count) : 0;
}

DisplayObject* ContainerObject::childAt(int32_t index)
{
    const int32_t count = refreshChildArray();
    // The upper bound is exclusive: with 3 children, 0 to 2 pass and 3 throws. An empty container,
    // or one without a node, rejects every index, so the node is known to exist on the next line.
    if (index < 0 || index >= count)
        throwPlayerError(playerToplevel()->rangeErrorClass(), kIndexOutOfBounds);
    return ofNode(node()->childArray.value()->at(static_cast<uint32_t>(index)));
}

// Depth-first walk, each container before its children. With children A and B the stack holds B
// below A; A is popped first and its own children go above B, so A's whole subtree is replayed
// before B.
void ContainerObject::replayClipsFromFirstFrame()
{
    // Walked with a stack of its own (a script array, which keeps the
    // containers alive while clips run their frames): a deep tree does not
    // deepen the native stack.
    auto* pending = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray(0);
    Atom first = toAtom();
    pending->push(&first, 1);
    String* frameOne = core()->internConstantCString("1");
    while (pending->getLength() > 0) {
        const uint32_t last = pending->getLength() - 1;
        auto* container = static_cast<ContainerObject*>(atomToObject(pending->getUintProperty(last)));
        // The entry is popped before its frames run and its children are pushed, so the new length
        // always marks the next container to handle.
        pending->setLength(last);
        if (container->isInstanceOfClass(kMovieClipClassId))
            static_cast<MovieClipObject*>(container)->gotoAndPlay(frameOne->toAtom(), nullptr);
        // Counted after gotoAndPlay, because returning to frame 1 may change which children the
        // clip has.
        const int32_t count = container->refreshChildArray();
        // Pushed last to first, so that the first child is replayed first.
        for (int32_t i = count - 1; i >= 0; --i) {
            SObject* childNode = container->node() ? container->node()->childArray.value()->at(static_cast<uint32_t>(i))
                                                   : nullptr;
            DisplayObject* child = childNode ? ofNode(childNode) : nullptr;
            if (child && child->isInstanceOfClass(kContainerClassId)) {
                Atom value = child->toAtom();
                pending->push(&value, 1);
            }
        }
    }
}

// Returns the child when the running code may access it. A missing child or a missing context on
// either side gives null; the security error is raised only when both contexts are known and the
// decision is not 1.
DisplayObject* ContainerObject::accessible(DisplayObject* child, const char* operation)
{
    SecurityContext* active = containerActiveContext(playerCore());
    if (!active || !child)
        return nullptr;
    SecurityContext* theirs = child->creatorSecurityContext();
    if (!theirs)
        return nullptr;
    if (theirs == active || active->accessDecision(theirs) == 1)
        return child;
    // Does not return. The message names the operation, then the caller's URL, then the child's,
    // with empty text for a missing URL.
    throwPlayerError(playerToplevel()->securityErrorClass(), kSandboxViolation, newText(operation),
                     newText(active->urlText() ? active->urlText() : ""),
                     newText(theirs->urlText() ? theirs->urlText() : ""));
}

// Shared by addChild and addChildAt and run before either touches the list, so a refused child
// stays where it was.
void ContainerObject::addChecks(DisplayObject* child)
{
    PlayerToplevel* toplevel = playerToplevel();
    // A null child raises the null-argument error.
    toplevel->checkNullArgument(child ? child->toAtom() : kNullObjectAtom, "child");
    // A container cannot hold itself.
    if (child == this)
        throwPlayerError(toplevel->argumentErrorClass(), kAddSelf);
    // An AVM1Movie that already has a parent may not move, in content of the
    // versions that refuse it.
    CorePlayer* player = corePlayer();
    SObject* childNode = child->node();
    if (child->isInstanceOfClass(kAVM1MovieClassId) && player &&
        player->currentVersion() >= kFirstVersionRefusingAvm1Moves && childNode && childNode->parent.value())
        throwPlayerError(toplevel->argumentErrorClass(), kMoveAvm1Content);
}

// Expects addChecks to have run: the child is dereferenced unchecked, and the walk starts at the
// container's parent because adding a container to itself is already refused. If A holds B,
// B.addChild(A) meets A on the first step and throws, which keeps the tree free of cycles.
void ContainerObject::moveTo(DisplayObject* child, int32_t index)
{
    SObject* container = node();
    SObject* childNode = child->node();
    // The child may not be one of the container's ancestors.
    for (SObject* ancestor = container ? container->parent.value() : nullptr; ancestor; ancestor = ancestor->parent) {
        if (ancestor == childNode)
            throwPlayerError(playerToplevel()->argumentErrorClass(), kAddAncestor);
    }
    CorePlayer* player = corePlayer();
    if (!container || !childNode || !player)
        return;
    // The move itself.
    DisplayList::moveChildToIndex(player, childNode, container, index, true);
}

DisplayObject* ContainerObject::addChild(DisplayObject* child)
{
    addChecks(child);
    // The current count is the index just past the last child: with 3 children the new one is
    // asked for at 3.
    moveTo(child, refreshChildArray());
    return child;
}

DisplayObject* ContainerObject::addChildAt(DisplayObject* child, int32_t index)
{
    addChecks(child);
    // Index 0 is valid for any count, even in an empty container, so the child array need not be
    // refreshed for it. Otherwise index == count is allowed too, unlike in childAt, since it means
    // appending.
    if (index != 0) {
        const int32_t count = refreshChildArray();
        if (index < 0 || index > count)
            throwPlayerError(playerToplevel()->rangeErrorClass(), kIndexOutOfBounds);
    }
    moveTo(child, index);
    return child;
}

DisplayObject* ContainerObject::removeChild(DisplayObject* child)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(child ? child->toAtom() : kNullObjectAtom, "child");
    SObject* childNode = child->node();
    SObject* container = node();
    // Only a direct child qualifies; a grandchild has another parent and raises the same error as
    // an unrelated object.
    if (!childNode || !container || childNode->parent.value() != container)
        throwPlayerError(toplevel->argumentErrorClass(), kNotAChild);
    if (CorePlayer* player = corePlayer())
        DisplayList::removeChild(player, childNode, true);
    childNode->refreshSubtree(true);
    return child;
}

DisplayObject* ContainerObject::removeChildAt(int32_t index)
{
    // Both the range check and the sandbox check finish before the list is changed, so an error
    // leaves the child in place.
    DisplayObject* child = accessible(childAt(index), "removeChildAt");
    if (!child)
        return nullptr;
    SObject* childNode = child->node();
    if (CorePlayer* player = corePlayer())
        DisplayList::removeChild(player, childNode, true);
    childNode->refreshSubtree(true);
    return child;
}

DisplayObject* ContainerObject::getChildAt(int32_t index)
{
    // Tested before the index, so without running code the result is null even for an index that
    // childAt would reject with a RangeError.
    if (!containerActiveContext(playerCore()))
        return nullptr;
    return accessible(childAt(index), "getChildAt");
}

SObject* ContainerObject::findChildByName(String* name)
{
    SObject* container = node();
    CorePlayer* player = corePlayer();
    if (!container || !player)
        return nullptr;
    // The node's lookup takes a C string, so the script string is first written out as UTF-8; the
    // buffer must outlive the call.
    StringBuffer utf8(core());
    utf8.writeString(name);
    return container->findChildByName(utf8.c_str());
}

DisplayObject* ContainerObject::getChildByName(String* name)
{
    playerToplevel()->checkNullArgument(name ? name->toAtom() : kNullObjectAtom, "name");
    return accessible(ofNode(findChildByName(name)), "getChildByName");
}

int32_t ContainerObject::getChildIndex(DisplayObject* child)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(child ? child->toAtom() : kNullObjectAtom, "child");
    SObject* container = node();
    SObject* childNode = child->node();
    int32_t index = 0;
    // Walks the sibling chain itself, not the child array, so no refresh is needed. The index is
    // the number of siblings passed: the third child gives 2. A child without a node matches
    // nothing and ends in the error.
    for (SObject* n = container ? container->firstChild.value() : nullptr; n; n = n->nextSibling, ++index) {
        if (n == childNode)
            return index;
    }
    throwPlayerError(toplevel->argumentErrorClass(), kNotAChild);
}

void ContainerObject::setChildIndex(DisplayObject* child, int32_t index)
{
    PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(child ? child->toAtom() : kNullObjectAtom, "child");
    const int32_t count = refreshChildArray();
    // The child already occupies a slot, so index == count is out of range here, unlike in
    // addChildAt. When both arguments are wrong, the range error comes first.
    if (index < 0 || index >= count)
        throwPlayerError(toplevel->rangeErrorClass(), kIndexOutOfBounds);
    SObject* childNode = child->node();
    if (!childNode || childNode->parent.value() != node())
        throwPlayerError(toplevel->argumentErrorClass(), kNotAChild);
    if (CorePlayer* player = corePlayer())
        DisplayList::moveChildToIndex(player, childNode, node(), index, true);
}

void ContainerObject::swapChildren(DisplayObject* child1, DisplayObject* child2)
{
    // Both indexes are read before anything moves, since the first move shifts the children in
    // between; a non-child also throws here, with the order untouched. For A B C D, swapping B and
    // D moves B to 3 (A C D B), then D to 1 (A D C B).
    const int32_t index1 = getChildIndex(child1);
    const int32_t index2 = getChildIndex(child2);
    CorePlayer* player = corePlayer();
    if (!player)
        return;
    DisplayList::moveChildToIndex(player, child1->node(), node(), index2, true);
    DisplayList::moveChildToIndex(player, child2->node(), node(), index1, true);
}

void ContainerObject::swapChildrenAt(int32_t index1, int32_t index2)
{
    // Both children are fetched before the first move, which would change what index2 refers to. A
    // null from either, for a node without an object, leaves the order as it is.
    DisplayObject* child1 = childAt(index1);
    DisplayObject* child2 = childAt(index2);
    CorePlayer* player = corePlayer();
    if (!child1 || !child2 || !player)
        return;
    DisplayList::moveChildToIndex(player, child1->node(), node(), index2, true);
    DisplayList::moveChildToIndex(player, child2->node(), node(), index1, true);
}

bool ContainerObject::contains(DisplayObject* child)
{
    playerToplevel()->checkNullArgument(child ? child->toAtom() : kNullObjectAtom, "child");
    SObject* container = node();
    // Starts at the child itself, so a container contains itself, and climbs through the parents,
    // so depth does not matter.
    for (SObject* n = child->node(); n; n = n->parent) {
        if (n == container)
            return true;
    }
    return false;
}

int32_t ContainerObject::get_numChildren()
{
    return refreshChildArray();
}

std::vector<DisplayObject*> ContainerObject::collectObjectsUnderPoint(PointObject* point)
{
    playerToplevel()->checkNullArgument(point ? point->toAtom() : kNullObjectAtom, "point");
    std::vector<DisplayObject*> found;
    // Whole pixels (truncated), then twips.
    const auto pixelTwips = [](double v) {
        return std::isfinite(v) ? saturatingTruncateToInt32(static_cast<double>(saturatingTruncateToInt32(v)) * 20)
                                : 0;
    };
    SObject* container = node();
    DisplayList* list = container ? container->getSurfaceDisplayList() : nullptr;
    SObject* root = list ? list->getRootNode() : nullptr;
    if (!root || !DisplayList::isOnStage(container))
        return found;
    // Stage twips into the list's render units.
    const SPOINT twips{pixelTwips(point->slots.x), pixelTwips(point->slots.y)};
    SPOINT render;
    matrixTransformPoint(&list->stageMatrix, &twips, &render);
    DrawTransform stage{};
    // The hit test starts from the same stage matrix that converted the point, so nodes and point
    // are compared in the same units.
    stage.matrix = list->stageMatrix;
    stage.colorTransform = list->stageColorTransform;
    SObject* hit = nullptr;
    std::vector<SObject*> collected;
    // Testing begins at the display list's root, so nodes outside this container can be collected
    // as well; the loop below keeps the container's own node and its descendants, in the order
    // collected.
    root->hitTestCollect(&hit, stage, render, nullptr, false, false, &collected);
    for (SObject* n : collected) {
        if (n != container && !n->isDescendantOf(container))
            continue;
        if (DisplayObject* object = ofNode(n))
            found.push_back(object);
    }
    return found;
}

TextSnapshotObject* ContainerObject::get_textSnapshot()
{
    SObject* node = this->node();
    CorePlayer* player = corePlayer();
    if (!node || node->kind == SCharacter::kTextLine || !player)
        return nullptr;
    // Script snapshots find their container and text nodes by instance name.
    StaticTextSnapshot* snapshot = StaticTextSnapshot::create(player, node, true);
    return snapshot ? TextSnapshotObject::create(toplevel(), snapshot) : nullptr;
}

// Objects the running code may not access are left out silently, where getChildAt would throw. A
// missing context on either side also leaves the object out.
ArrayObject* ContainerObject::getObjectsUnderPoint(PointObject* point)
{
    const std::vector<DisplayObject*> found = collectObjectsUnderPoint(point);
    SecurityContext* active = containerActiveContext(playerCore());
    ArrayObject* out = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray(0);
    for (DisplayObject* object : found) {
        SecurityContext* theirs = object->creatorSecurityContext();
        if (active && theirs && (theirs == active || active->accessDecision(theirs) == 1)) {
            const Atom value = object->toAtom();
            out->push(&value, 1);
        }
    }
    return out;
}

bool ContainerObject::areInaccessibleObjectsUnderPoint(PointObject* point)
{
    SecurityContext* active = containerActiveContext(playerCore());
    for (DisplayObject* object : collectObjectsUnderPoint(point)) {
        SecurityContext* theirs = object->creatorSecurityContext();
        // Equal contexts count as accessible without a decision. If just one of the two is
        // missing, the object counts as inaccessible; the null tests must come before
        // accessDecision is called.
        if (theirs != active && (!theirs || !active || active->accessDecision(theirs) != 1))
            return true;
    }
    return false;
}

bool ContainerObject::get_tabChildren()
{
    // Kept as a property of the timeline's classic script object, under the same name that
    // set_tabChildren writes.
    return getClassicBoolean("tabChildren", true);
}

void ContainerObject::set_tabChildren(bool enable)
{
    // Read before the write, so that the change event is sent only when the value differs from the
    // previous one.
    const bool old = get_tabChildren();
    SObject* node = this->node();
    ScriptThread* timeline = node ? node->thread.value() : nullptr;
    if (::ScriptObject* classic = timeline ? timeline->ensureScriptObject() : nullptr)
        classic->setBooleanByCString("tabChildren", enable);
    if (enable != old)
        dispatchChangeEvent("tabChildrenChange");
}

void ContainerObject::set_mouseChildren(bool enable)
{
    setMouseFlag(kMouseChildren, enable);
}

// Constructing through this class always throws, whatever the arguments.
Atom ContainerClass::construct(int32_t, Atom*)
{
    throwCannotInstantiate(toplevel(), ivtable()->traits);
}

ScriptObject* ContainerClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<ContainerObject>(ivtable, prototype);
}

}  // namespace tolvane
