/*
 * Builds, fills on demand and tears down the record of one run of classic script work.
 * Construction links to the player's current context without replacing it. Destruction gives back
 * plain memory, the owned list and the counted objects, but leaves the last two alone while the
 * collector is finishing.
 */
#include "player/display/actions/ActionContext.h"

#include "player/classic/model/ScriptObject.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/actions/ActionList.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

ActionContext::ActionContext(DisplayPlayer* owner) : player(owner) {
    value.setUndefined();
    previous = owner ? owner->currentActionContext() : nullptr;
}

ActionContext::~ActionContext() {
    const bool tearingDown = gc()->isFinishing();
    if (ownsResources) {
        Krgc::systemFreeIfSet(block1);
        Krgc::systemFreeIfSet(block2);
        ActionList* list = ownedList.value();
        if (list && !tearingDown)
            delete list;
    }
    block2 = nullptr;
    block1 = nullptr;
    if (!tearingDown) {
        Krgc::GC::clearCountedField(&object2);
        Krgc::GC::clearCountedField(&scope);
        Krgc::GC::clearCountedField(&activation);
    }
    object2 = 0;
    scope = 0;
    activation = 0;
    secondTarget = nullptr;
    target = nullptr;
    ownedList = nullptr;
    callWord1 = 0;
    callWord2 = 0;
    callWord3 = 0;
    value.setUndefined();
}

ScriptObject* ActionContext::getActivation() {
    // An activation already made is returned even after active is cleared; without one, an
    // inactive context or a null player yields null.
    if (!activation && active && player) {
        ScriptObject* object = player->newScriptObject(0);
        Krgc::GC::writeBarrierCounted(&activation, reinterpret_cast<uintptr_t>(object));
        object->setMarkVariables(1);
    }
    return reinterpret_cast<ScriptObject*>(activation);
}
