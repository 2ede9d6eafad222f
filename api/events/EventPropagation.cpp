// The display path of a dispatch: collected from the target's node up the
// real display list, through parent links, without recursion.
#include "api/events/EventDispatcherObject.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityScopes.h"
#include "vm/gc/GC.h"

#include <optional>

namespace tolvane {

namespace {

// The root node of the display list a node's tree hangs from, when the node
// is on the stage (the tree's top is that list's root); else null.
SObject* stageRootOfNode(SObject* node)
{
    if (!node)
        return nullptr;
    SObject* top = node;
    while (SObject* up = top->parent)
        top = up;
    DisplayList* list = top->getSurfaceDisplayList();
    return list && list->getRootNode() == top ? top : nullptr;
}

// Whether each of two security contexts can access the other (a context
// always reaches itself; a missing one reaches nothing else).
bool pathContextsMeet(SecurityContext* a, SecurityContext* b, bool strict)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->canAccess(b, strict) && b->canAccess(a, strict);
}

EventDispatcherObject* pathDispatcherOf(SObject* node)
{
    ScriptObject* object = node ? node->getScriptObject() : nullptr;
    return object ? dynamic_cast<EventDispatcherObject*>(object) : nullptr;
}

}  // namespace

ScriptObject* EventDispatcherObject::stageObjectOfNode(SObject* node)
{
    SObject* root = stageRootOfNode(node);
    return root ? root->getScriptObject() : nullptr;
}

uint16_t EventDispatcherObject::dispatchNestingLimit()
{
    CorePlayer* player = playerCore()->corePlayer();
    return player ? player->recursionLimit() : uint16_t{256};
}

void EventDispatcherObject::collectPropagationPath(PropagationPath* path, SObject* targetNode)
{
    path->clear();
    auto* target = dynamic_cast<EventDispatcherObject*>(effectiveTarget());
    SObject* start = targetNode ? targetNode : target ? target->displayNode() : nullptr;
    if (!start || !target)
        return;
    SecurityContext* own = target->objectSecurityContext();
    // The access checks of this walk report no violations.
    std::optional<PlayerByteFlagScope> quiet;
    if (CorePlayer* player = playerCore()->corePlayer())
        quiet.emplace(*player, 0);

    // The top: the stage's root node for a target on the stage; otherwise
    // the last parent reached while each one's object and the target can
    // reach each other.
    SObject* top = stageRootOfNode(start);
    if (!top) {
        top = start;
        for (SObject* up = start->parent; up; up = up->parent) {
            EventDispatcherObject* object = pathDispatcherOf(up);
            if (!object || !pathContextsMeet(object->objectSecurityContext(), own, false))
                break;
            top = up;
        }
    }

    Krgc::GC* gc = Krgc::GC::GetGC(this);
    for (SObject* node = start; node; node = node->parent) {
        EventDispatcherObject* object = pathDispatcherOf(node);
        if (!object || !pathContextsMeet(object->objectSecurityContext(), own, true))
            break;
        path->append(gc->weakRefFor(node));
        if (node == top || (object->displayFlags() & kPathEndFlag) != 0)
            break;
    }
}

}  // namespace tolvane
