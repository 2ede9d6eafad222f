// The classic clip operations that build placements from an existing clip:
// duplicating a clip at a new depth with what script changed on it, and
// emptying a clip (a movie is loaded into it, or it is unloaded) or removing
// it. They go through the display list with the placement record the
// PlaceObject tags use.
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/swf/ClipNodeState.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"

#include <cstring>
#include <new>

namespace {

// Content versions from which blend modes, cached rendering and filters are
// carried over.
constexpr int32_t kFirstVersionWithSurfaces = 9;

// The start of a timeline's data block.
const uint8_t* dataStart(ScriptThread* timeline) {
    SharedDataRef* block = timeline->m_script;
    return block ? block->data : nullptr;
}

// The placement fields both operations take from the clip: matrix, colour
// transform (the identity when the node has none), clip depth when set, and
// the clip actions of a timeline with a behaviour list.
void placeFromClip(PlaceInfo* info, const ClipNodeState& node, ScriptThread* clip) {
    info->matrix = node.matrix;
    info->flags |= PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform;
    if (node.hasColorTransform) {
        info->colorTransform = node.colorTransform;
    }
    if (node.clipDepth != 0) {
        info->clipDepth = node.clipDepth;
        info->flags |= PlaceInfo::kHasClipDepth;
    }
    const auto* behaviors = static_cast<const uintptr_t*>(clip->getBehaviorList());
    if (behaviors && behaviors[BehaviorListScriptThread::kBehaviorDataWord]) {
        info->clipActions = reinterpret_cast<const uint8_t*>(behaviors[BehaviorListScriptThread::kBehaviorDataWord]);
        info->clipActionsLength = static_cast<int32_t>(behaviors[BehaviorListScriptThread::kBehaviorLengthWord]);
        info->clipActionsPosition = static_cast<int32_t>(behaviors[BehaviorListScriptThread::kBehaviorOffsetWord]);
        info->flags |= PlaceInfo::kHasClipActions;
    }
}

// A private copy of a loaded movie's record for the node of a duplicate:
// no owner, id 0, reading the source timeline's data from its start.
SCharacter* copyLoadedMovieRecord(const SCharacter* source, ScriptThread* sourceTimeline) {
    auto* copy = new (std::nothrow) SCharacter(nullptr, 0, source->m_type, static_cast<uint8_t>(source->m_tagCode));
    if (!copy) {
        return nullptr;
    }
    std::memcpy(&copy->u, &source->u, sizeof copy->u);
    copy->m_edgeBounds = source->m_edgeBounds;
    copy->m_bounds = source->m_bounds;
    copy->m_scale9Grid = source->m_scale9Grid;
    copy->m_scale9GridLength = source->m_scale9GridLength;
    copy->m_dataLength = source->m_dataLength;
    copy->m_flags = source->m_flags;
    copy->m_data = dataStart(sourceTimeline);
    copy->m_streamOffset = sourceTimeline->m_baseOffset;
    return copy;
}

}  // namespace

SObject* ScriptThread::duplicateClip(ScriptThread* parent, ScriptThread* source, ScriptAtom name, int32_t depth,
                                     int32_t swfVersion) {
    SwfPlayerServices* svc = parent ? parent->services() : nullptr;
    SObject* sourceNode = source ? source->rootNode() : nullptr;
    if (!svc || !sourceNode || !parent->m_player) {
        return nullptr;
    }
    // The strong handle tells later whether the source's object still lives.
    ScriptObject* sourceObject = source->m_scriptObject;
    ScriptObjectStrongHandle* handle = sourceObject ? sourceObject->getWeakHandle() : nullptr;

    SCharacter* character = svc->nodeCharacter(sourceNode);
    if (character && character->m_type == SCharacter::kLoadedMovie) {
        character = copyLoadedMovieRecord(character, source);
        if (!character) {
            return nullptr;
        }
    }

    ClipNodeState node;
    svc->readClipNode(sourceNode, &node);
    PlaceInfo info(parent->m_player, parent->m_player->emptyName());
    info.depth = depth;
    info.character = character;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kPlacedByScript;
    if (character && character->m_type == SCharacter::kLoadedMovie) {
        info.flags |= PlaceInfo::kMovieRootCopy;
    }
    info.thread = parent;
    info.version = swfVersion;
    placeFromClip(&info, node, source);
    const ScriptAtom unboxed = name.effective();
    if (unboxed.kind() != ScriptAtom::kSpecial) {
        info.name = unboxed;
        info.flags |= PlaceInfo::kHasName;
    }

    svc->removeObject(parent->m_rootNode, depth);
    SObject* copy = svc->placeObject(parent->m_rootNode, info);
    if (!copy && info.character != svc->nodeCharacter(sourceNode)) {
        // A private record that no node shows belongs to nobody.
        delete info.character;
        return nullptr;
    }
    if (!copy || !handle || !handle->referentLives()) {
        // Without the source's object, only the placement is copied.
        return copy;
    }
    svc->copyNodeDrawing(sourceNode, copy);
    if (node.grid.xmin != ClipNodeState::kNoGrid) {
        svc->setNodeScalingGrid(copy, node.grid);
    }
    if (swfVersion >= kFirstVersionWithSurfaces) {
        svc->setNodeBlendMode(copy, node.blendValue);
        svc->copyNodeCachedSettings(sourceNode, copy);
    }
    return copy;
}

void ScriptThread::unloadClip(ScriptThread* parent, ScriptThread* clip, bool keep, bool ownerOnly) {
    SwfPlayerServices* svc = parent ? parent->services() : nullptr;
    SObject* clipNode = clip ? clip->rootNode() : nullptr;
    SObject* parentRoot = parent ? parent->rootNode() : nullptr;
    if (!svc || !clipNode || !parentRoot || !parent->m_player) {
        return;
    }
    const int32_t depth = svc->nodeDepth(clipNode);
    if (!keep) {
        if (ownerOnly) {
            svc->removeObjectPlacedBy(parentRoot, depth, clip);
        } else {
            svc->removeObject(parentRoot, depth);
        }
        return;
    }

    // The empty clip: a sprite of no frames over the start of the parent's
    // data, with the bounds of the character it replaces.
    ScriptPlayer* movie = parent->m_movie;
    auto* empty = new (std::nothrow) SCharacter(movie, SCharacter::kIdMovieInClip, SCharacter::kSprite, 0);
    if (!empty) {
        return;
    }
    empty->m_flags = SCharacter::kFlagOwnedByNode;
    empty->u.sprite.frameCount = 0;
    empty->u.sprite.tagLength = 0;
    empty->m_data = dataStart(parent);
    empty->m_dataLength = 0;
    empty->m_streamOffset = parent->m_baseOffset;
    if (const SCharacter* replaced = svc->nodeCharacter(clipNode)) {
        empty->m_bounds = replaced->m_bounds;
        empty->m_edgeBounds = replaced->m_edgeBounds;
    }

    ClipNodeState node;
    svc->readClipNode(clipNode, &node);
    const int32_t version = movie ? movie->getVersion() : 0;
    PlaceInfo info(parent->m_player, parent->m_player->emptyName());
    info.depth = depth;
    info.character = empty;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasBlendValue;
    info.thread = parent;
    info.version = version;
    placeFromClip(&info, node, clip);
    info.timelineDetached = node.timelineDetached ? 1 : 0;
    info.isolatedRoot = node.isolatedRoot ? 1 : 0;
    info.blendValue = node.blendValue;
    if (node.placedByScript) {
        info.flags |= PlaceInfo::kPlacedByScript;
    }
    if (node.nameIsFunction) {
        info.flags |= PlaceInfo::kHasName;
    }
    if (version >= kFirstVersionWithSurfaces && node.plainTransform) {
        info.filters = svc->copyNodeFilters(clipNode);
        if (info.filters) {
            info.flags |= PlaceInfo::kHasFilterList;
        }
        info.cacheAsBitmap = node.cacheAsBitmap ? 1 : 0;
        info.flags |= PlaceInfo::kHasCacheAsBitmap;
    }

    void* entry = svc->actionEntryAt(parentRoot, depth);
    svc->removeObject(parentRoot, depth);
    SObject* placed = svc->placeObject(parentRoot, info);
    if (placed) {
        svc->handActionEntry(entry, placed);
    } else {
        // Not shown: nothing owns the record.
        delete empty;
    }
    if (info.filters) {
        svc->freeFilterList(info.filters);
    }
}
