// AVM1Movie: the listed holder of a classic movie's node, its release, and
// its construction for a node.
#include "api/display/AVM1MovieObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/classic/model/Finalization.h"

namespace tolvane {

AVM1MovieObject::AVM1MovieObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate)
{
    m_callTarget = nullptr;
    m_value = kNullObjectAtom;
    m_core = playerCore();
    if (m_core)
        m_core->avm1Movies().link(links());
    m_coreGone = false;
}

AVM1MovieObject::~AVM1MovieObject()
{
    // The core's pre-sweep released the node of an object that died with
    // it; what is left here is a node that is still alive. Once the core is
    // gone, so is the player that would unload it.
    if (SObject* held = node(); held && !m_coreGone && !mayHaveBeenFinalized(held))
        releaseNode();
    if (!m_coreGone && m_core)
        m_core->avm1Movies().unlink(links());
    m_value = kUndefinedAtom;
    m_callTarget = nullptr;
}

void AVM1MovieObject::releaseNode()
{
    SObject* held = node();
    if (!held || !held->thread.value() || (held->flags & SObject::InTransition))
        return;
    held->flags |= SObject::InTransition;
    CorePlayer* player = corePlayer();
    if (player)
        player->unloadTimeline(held, 0);
    // The unload may have refused (the node is still in a parent): the flag
    // goes back either way, the link goes.
    if (!player || held->parent.value())
        held->flags &= ~SObject::InTransition;
    setNode(nullptr);
}

AVM1MovieObject* createAVM1MovieForNode(PlayerAvmCore* core, SObject* node)
{
    if (!core || !node)
        return nullptr;
    struct TakeBack {
        PlayerAvmCore* core;
        ~TakeBack() { core->setNodeUnderConstruction(nullptr); }
    } takeBack{core};
    core->setNodeUnderConstruction(node);
    PlayerToplevel* toplevel = core->toplevelForMovie(node->character ? node->character->m_player : nullptr);
    ClassClosure* cls = toplevel ? toplevel->resolveClassById(AVM1MovieObject::kOwnClassId) : nullptr;
    if (!cls)
        return nullptr;
    return static_cast<AVM1MovieObject*>(toplevel->constructWithSignature(cls, ""));
}

}  // namespace tolvane
