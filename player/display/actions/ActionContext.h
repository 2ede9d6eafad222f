// ActionContext: the record the player pushes on its context stack around a
// run of classic script work (a classic function call, a text-field update).
// Its version byte decides the player's current version while it is the
// current context; the contexts chain through previous.
//
// The player pushes and pops contexts (DisplayPlayer::pushActionContext,
// popActionContext); a timeline that dies is purged from every context on
// the chain (DisplayPlayer::purgeActionsFor).
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class ActionList;
class DisplayPlayer;
class ScriptObject;
class ScriptThread;

inline constexpr uint8_t kPlainCallKind = 1;
inline constexpr uint8_t kConstructorCallKind = 2;

class ActionContext : public Krgc::GCFinalizedObject {
public:
    // The player's current context becomes previous; the context is not
    // made current.
    explicit ActionContext(DisplayPlayer* player);
    // With ownsResources the two blocks are freed and (unless the heap is
    // being torn down) the owned list deleted; the counted fields are
    // released and the references cleared.
    ~ActionContext() override;

    // The activation object, made on first use while the context is active:
    // a new classic object of the player, marked as a variables holder.
    ScriptObject* getActivation();

    // Fields in order.
    RCScriptAtom value;
    ActionContext* previous = nullptr;
    WriteBarrier<ActionList*> ownedList;
    WriteBarrier<ScriptThread*> target;
    WriteBarrier<ScriptThread*> secondTarget;
    // Counted classic objects.
    uintptr_t activation = 0;
    uintptr_t scope = 0;
    DisplayPlayer* player = nullptr;
    uintptr_t object2 = 0;
    // Blocks of plain memory (Krgc::systemAlloc) owned by the context.
    void* block1 = nullptr;
    uint8_t version = 0;
    uint8_t active = 1;
    uint8_t ownsResources = 1;
    uint8_t targetValid = 0;
    void* block2 = nullptr;
    // Words of the classic call path, cleared at creation and destruction.
    int32_t callWord1 = 0;
    int32_t callWord2 = 0;
    int16_t callWord3 = 0;
    // How the classic call that pushed the context was made: 1 a call, 2 a
    // construction ("new" or a super call).
    uint8_t callKind = kPlainCallKind;
};
