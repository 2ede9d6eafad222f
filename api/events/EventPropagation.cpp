// The display path of a dispatch: collected from the target's node up the
// real display list, through parent links, without recursion.
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventDispatcherObjectCast.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityScopes.h"
#include "vm/gc/GC.h"

#include <optional>
#include <vector>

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
    return object ? asEventDispatcher(object) : nullptr;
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
    auto* target = asEventDispatcher(effectiveTarget());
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

bool EventDispatcherObject::isDisplayObjectOnStage()
{
    if (!isInstanceOf(kDisplayObjectClassId))
        return false;
    auto* target = asEventDispatcher(effectiveTarget());
    return target && stageObjectOfNode(target->displayNode()) != nullptr;
}

void EventDispatcherObject::collectRollChain(ScriptObject* displayObject, PropagationPath* chain)
{
    auto* object = displayObject ? asEventDispatcher(displayObject) : nullptr;
    SObject* node = object ? object->displayNode() : nullptr;
    SObject* root = stageRootOfNode(node);
    if (!root)
        return;
    SecurityContext* own = object->objectSecurityContext();
    Krgc::GC* gc = Krgc::GC::GetGC(object);
    chain->append(gc->weakRefFor(node));
    for (SObject* up = node; up != root;) {
        up = up->parent;
        // A node without an object (the stage's root before its Stage is
        // made) does not end the chain.
        EventDispatcherObject* holder = pathDispatcherOf(up);
        if (holder && !pathContextsMeet(holder->objectSecurityContext(), own, true))
            return;
        chain->append(gc->weakRefFor(up));
    }
}

void EventDispatcherObject::transferRenderRegistrations(SObject* node)
{
    // Each object after its subtree, children first to last: a walk with
    // its own stack, whatever the depth of the tree.
    struct Pending {
        EventDispatcherObject* object;
        SObject* node;
        bool childrenQueued;
    };
    std::vector<Pending> pending{{this, node, false}};
    std::vector<Pending> children;
    BroadcastRegistrar* registrar = playerCore()->broadcastRegistrar;
    while (!pending.empty()) {
        if (!pending.back().childrenQueued) {
            pending.back().childrenQueued = true;
            children.clear();
            for (SObject* child = pending.back().node ? pending.back().node->firstChild.value() : nullptr; child;
                 child = child->nextSibling) {
                if (EventDispatcherObject* object = pathDispatcherOf(child))
                    children.push_back({object, child, false});
            }
            // The first child ends up on top.
            pending.insert(pending.end(), children.rbegin(), children.rend());
            continue;
        }
        EventDispatcherObject* object = pending.back().object;
        pending.pop_back();
        ListenerTables* tables = object->m_tables;
        DisplayList* list = tables ? object->getBroadcastPlayer() : nullptr;
        if (list)
            tables->moveRenderContextsTo(list, object, registrar);
    }
}

}  // namespace tolvane
