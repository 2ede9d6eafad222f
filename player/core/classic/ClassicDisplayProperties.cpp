// The display property operations the classic MovieClip and Button natives
// share: filters (answered above the core player), bitmap caching and the
// blend mode.
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/node/SObject.h"

// The answers table is optional, and so is each handler in it; with either one null the call
// returns and call->result stays as it was.
void getFilters(SObject* node, NativeCallInfo* call)
{
    const ClassicNodeFilterAnswers* answers = ClassicNodeFilterAnswers::installed();
    if (answers && answers->getFilters)
        answers->getFilters(node, call);
}

void setFilters(SObject* node, NativeCallInfo* call)
{
    const ClassicNodeFilterAnswers* answers = ClassicNodeFilterAnswers::installed();
    if (answers && answers->setFilters)
        answers->setFilters(node, call);
}

void getCacheAsBitmap(SObject* node, NativeCallInfo* call)
{
    call->result = ScriptAtom::boolean(node->getCacheAsBitmapProperty());
}

void setCacheAsBitmap(SObject* node, NativeCallInfo* call)
{
    // A call without a value keeps the current setting instead of reading it as false.
    if (call->argc < 1)
        return;
    const bool value = call->player->atomToBoolean(call->argv[0]);
    node->setCacheAsBitmapProperty(&value);
}

void getBlendModeName(SObject* node, NativeCallInfo* call)
{
    const uint8_t mode = node->ext().blendMode;
    // Mode 0 and modes from kBlendModeNameCount up have no name to look up, so the result is left
    // untouched for them.
    const char* name = mode == 0 || mode >= kBlendModeNameCount ? nullptr : blendModeName(mode);
    if (name)
        call->result.setCString(call->player, name, call->player->currentVersion());
}

void setBlendModeFromAtom(SObject* node, NativeCallInfo* call)
{
    uint8_t mode = 1;
    const ScriptAtom value = call->argc > 0 ? call->argv[0] : ScriptAtom::undefined();
    // A rejected value leaves before the node or its flags change.
    if (!blendModeFromAtom(call->player, value, &mode))
        return;
    if (mode != node->ext().blendMode) {
        node->setBlendMode(mode);
        node->setDirty(SObject::Changed);
    }
    // Outside the comparison above on purpose of order: from version 9 an accepted assignment sets
    // TimelineDetached even when the mode is the one already in place.
    if (node->getVersion() >= 9)
        node->flags |= SObject::TimelineDetached;
}
