/*
 * Links a script object to its timeline and, on destruction, reports the loss through the player
 * if there still is one.
 */
#include "player/classic/model/ThreadScriptObject.h"

ThreadScriptObject::ThreadScriptObject(ScriptThread* owner, ClassicPlayer* player)
    : ScriptObject(player, kCapacityHint) {
    timeline = owner;
}

ThreadScriptObject::~ThreadScriptObject() {
    if (ScriptThread* owner = timeline) {
        if (ClassicPlayer* p = player()) {
            p->timelineScriptObjectGone(owner, this);
        }
        timeline = nullptr;
    }
}
