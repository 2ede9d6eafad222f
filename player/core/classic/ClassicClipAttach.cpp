/*
 * Makes child clips for script in two stages: attachMovieClip checks the arguments and finds the
 * character, then placeClip changes the display list. Arguments are refused before the second
 * stage starts, so a refused call leaves the child at that depth alone. Script depths are shifted
 * in 64 bits and narrowed only after their range is tested. The two kinds of call differ in where
 * the character comes from, an exported symbol or the movie's one shared empty sprite, and in
 * their depth tests.
 */
#include "player/core/classic/ClassicClipAttach.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The instance name of an argument: a name atom as it is, anything else
// interned.
ScriptAtom instanceNameOf(ClassicPlayer* player, ScriptAtom value)
{
    // Callers still test the type of what comes back, since the interned value may not be a name
    // atom.
    const ScriptAtom effective = value.effective();
    return effective.typeCode() == ScriptAtom::kTypeName ? effective : player->atomToNameAtom(value);
}

// The record a placeholder stands for, followed while the content is above
// version 5; null when the chain ends without a real record (a cycle is cut
// after as many steps as there are ids).
SCharacter* realCharacterOf(ClassicPlayer* player, SCharacter* character)
{
    if (player->currentVersion() <= 5)
        return character;
    // Each placeholder's m_data points to the next record. Counting the steps is what ends the
    // loop when placeholders refer back to one another.
    for (int steps = 0; character && character->m_type == SCharacter::kImportPlaceholder; ++steps) {
        if (steps >= CharacterDictionary::kMaxPlaceholderChain)
            return nullptr;
        character = static_cast<SCharacter*>(const_cast<void*>(character->m_data));
    }
    return character;
}

// Puts the character on the target's root node at a stored depth, in place of what is there. The
// node is returned even when the call's result stays unset, so callers must not judge success by
// the result.
SObject* placeClip(NativeCallInfo* call, ScriptThread* target, SCharacter* character, ScriptAtom name,
                   int32_t depth, ScriptObject* initObject)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    PlaceInfo info(static_cast<ClassicPlayer*>(player), name);
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasName | PlaceInfo::kPlacedByScript;
    info.character = character;
    info.depth = depth;
    info.ratio = 0;
    info.initObject = initObject;
    info.thread = target;
    info.version = player->currentVersion();
    SObject* parent = target->rootNode();
    // Tested before the removal below, so a target without a root node loses no child.
    if (!parent)
        return nullptr;
    // The target's 16-bit clip value goes with the new clip.
    if (const uint16_t clip = parent->ext().clipDepth; clip != 0) {
        info.flags |= PlaceInfo::kHasClipDepth;
        info.clipDepth = clip;
    }
    // The old child has to go before the new one is placed, as both use the same depth.
    DisplayList::removeObject(player, parent, depth, nullptr);
    SObject* node = DisplayList::placeObject(player, parent, info);
    ScriptThread* clip = node ? node->thread.value() : nullptr;
    // The result is set only for a node with a thread whose script object exists, and only above
    // version 5.
    if (clip && runsAboveVersion5(player) && player->timelineScriptObject(clip))
        call->result.setObjectHandle(clip);
    return node;
}

}  // namespace

int64_t storedDepthOf(int32_t scriptDepth)
{
    // Widened before the sum: 2147483647 becomes 2147500031, which the callers' range tests
    // refuse, where a 32-bit sum would turn negative. The highest script depth within the reserved
    // limit is 2130690044.
    return static_cast<int64_t>(scriptDepth) + kScriptDepthOffset;
}

bool runsAboveVersion5(ClassicPlayer* player)
{
    // With no running action context the answer is true and no version is read.
    return !player->hasRunningActionContext() || player->runningActionContextVersion() > 5;
}

SCharacter* emptyClipCharacter(ScriptPlayer* movie)
{
    if (!movie)
        return nullptr;
    // The lookup comes first so that later empty clips reuse the record. A record of another type
    // under this id is left as it is and refused.
    if (SCharacter* found = CharacterDictionary::find(movie, kEmptyClipCharacterId))
        return found->m_type == SCharacter::kSprite ? found : nullptr;
    SCharacter* character = movie->createCharacter(kEmptyClipCharacterId);
    if (!character)
        return nullptr;
    character->m_type = SCharacter::kSprite;
    character->u.sprite.frameCount = 1;
    character->u.sprite.tagLength = 0;
    character->m_data = nullptr;
    character->m_dataLength = 0;
    return character;
}

// Both forms return null on too few arguments, a name that is not a name atom or a missing target.
// The library form also needs an identifier that resolves to an exported character.
SObject* attachMovieClip(NativeCallInfo* call, bool librarySymbol, ScriptThread* target)
{
    ClassicPlayer* player = call->player;
    if (librarySymbol) {
        if (call->argc < 3)
            return nullptr;
        Krgc::SystemText identifier(player->atomToNewCString(call->argv[0]));
        const ScriptAtom name = instanceNameOf(player, call->argv[1]);
        // Script depth -16384 is stored as 0 and passes; -16385 is stored as -1 and is refused
        // above version 5.
        const int64_t depth = storedDepthOf(classicIntegerArgument(player, call->argv[2]));
        // Content of version 5 and below may reach the timeline's depths.
        if (depth < 0 && runsAboveVersion5(player))
            return nullptr;
        if (!identifier.get() || name.typeCode() != ScriptAtom::kTypeName || !target ||
            !isScriptReachableDepth(depth))
            return nullptr;
        SCharacter* character = realCharacterOf(player, target->findExportedCharacter(identifier.get()));
        if (!character)
            return nullptr;
        // The fourth argument is optional; without it the clip is placed with no init object.
        ScriptObject* initObject = call->argc > 3 ? player->atomToObject(call->argv[3]) : nullptr;
        return placeClip(call, target, character, name, static_cast<int32_t>(depth), initObject);
    }
    if (call->argc < 2)
        return nullptr;
    const ScriptAtom name = instanceNameOf(player, call->argv[0]);
    const int64_t depth = storedDepthOf(classicIntegerArgument(player, call->argv[1]));
    // No reserved-limit test here, but a sum past the 32-bit range has no
    // depth to stand for.
    if (name.typeCode() != ScriptAtom::kTypeName || !target || depth > INT32_MAX)
        return nullptr;
    SCharacter* character = emptyClipCharacter(target->m_movie);
    if (!character)
        return nullptr;
    // The smallest possible sum is -2147483648 + 16384, which fits 32 bits, so the upper test
    // above is enough to keep this cast exact.
    return placeClip(call, target, character, name, static_cast<int32_t>(depth), nullptr);
}
