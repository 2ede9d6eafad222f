// Placement: a character placed at a depth under a parent node, the script
// side given to a placed node, and the moves of PlaceObject2/3.
#include "player/classic/model/ScriptObject.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/TextLineNodeAnswers.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayerServices.h"

#include <vector>

namespace {

// Surface flag bits.
constexpr uint32_t kPlaceModeCacheAsBitmap = coreplayer::Surface::kCacheAsBitmap;
constexpr uint32_t kModeOpaqueBackground = coreplayer::Surface::kOpaqueBackground;
constexpr uint32_t kModeFilters = coreplayer::Surface::kFilters;
// The classic visibility property.
constexpr int kPropertyVisible = 7;
// Character flag bits that ask for a cached surface of a sprite.
constexpr uint8_t kSurfaceCharacterFlags = 0x1E;
// Classic clip events placement dispatches.
constexpr uint32_t kClipEventLoad = 0x1;
constexpr uint32_t kClipEventInitialize = 0x200;
// Timeline bits placement reads and writes.
constexpr uint16_t kTimelineLoaded = 0x8;
constexpr uint16_t kTimelineSuppressFirstFrame = 0x20;
constexpr uint16_t kTimelineConstructed = 0x20;
// The state word of a timeline whose first frame failed.
constexpr int16_t kTimelineFailed = -5;
// The clip-initialise entry: no data, kind -1, no length limit.
constexpr int32_t kInitialiseKind = -1;
constexpr int32_t kUnlimitedLength = 0x7FFFFFFF;
// The content versions the options depend on.
constexpr int kFirstVersionReplacingNothing = 6;
constexpr int kLastVersionWithExactFilterMode = 10;

ScriptPlayer* movieOf(const SCharacter* character) {
    return character ? character->m_player : nullptr;
}

bool runsAS3(const SCharacter* character) {
    const ScriptPlayer* movie = movieOf(character);
    return movie && movie->m_isAS3;
}

int versionOf(const SCharacter* character, const PlaceInfo* info) {
    const ScriptPlayer* movie = movieOf(character);
    if (movie)
        return movie->getVersion();
    return info && info->version ? info->version : SObject::kVersionWithoutTimeline;
}

bool isSpriteType(uint32_t type) {
    return type == SCharacter::kSprite || type == SCharacter::kLoadedMovie;
}

// The node's cached surface, made for its display list when it has none.
coreplayer::Surface* ensureSurface(DisplayPlayer* player, SObject* node) {
    const bool made = !node->ext().cachedSurface;
    coreplayer::Surface* surface = node->ensureCachedSurface();
    if (made && surface)
        player->m_surfacesInUse = 1;
    return surface;
}

// The PlaceObject3 options of a placement (moving: the move's rules).
void applySurfaceOptions(DisplayPlayer* player, SObject* node, const PlaceInfo& info, bool moving) {
    DisplayPlayerServices* ds = player->displayServices();
    const int version = player->currentVersion();
    if (info.flags & PlaceInfo::kHasCacheAsBitmap) {
        if (coreplayer::Surface* s = ensureSurface(player, node)) {
            const uint32_t mode = ds->surfaceMode(s);
            ds->setSurfaceMode(s, info.cacheAsBitmap ? mode | kPlaceModeCacheAsBitmap : mode & ~kPlaceModeCacheAsBitmap);
        }
    }
    if ((info.flags & PlaceInfo::kHasOpaqueBackground) && version > 10) {
        if (coreplayer::Surface* s = ensureSurface(player, node)) {
            const uint32_t mode = ds->surfaceMode(s);
            if (info.opaqueBackground.alpha()) {
                ds->setSurfaceMode(s, mode | kModeOpaqueBackground);
                ds->setSurfaceOpaqueColor(s, info.opaqueBackground.all | 0xFF000000u);
            } else {
                ds->setSurfaceMode(s, mode & ~kModeOpaqueBackground);
            }
        }
    }
    if (info.flags & PlaceInfo::kHasFilterList) {
        if (info.filters) {
            if (coreplayer::Surface* s = ensureSurface(player, node)) {
                // Placements before version 11 replace the mode word with the
                // filter bit (a cacheAsBitmap set just before is dropped); a
                // move always does.
                const bool exact = moving || version <= kLastVersionWithExactFilterMode;
                const uint32_t mode = exact ? kModeFilters : ds->surfaceMode(s) | kModeFilters;
                if (!moving || !ds->surfaceFiltersEqual(s, info.filters)) {
                    ds->copySurfaceFilters(s, info.filters);
                    s->state |= coreplayer::Surface::kRefilter;
                }
                ds->setSurfaceMode(s, mode);
            }
        } else if (moving) {
            coreplayer::Surface* s = node->ext().cachedSurface;
            if (s && ds->surfaceHasFilters(s)) {
                ds->copySurfaceFilters(s, nullptr);
                s->state |= coreplayer::Surface::kRefilter;
            }
        }
    }
    if ((info.flags & PlaceInfo::kHasVisible) && version > 10) {
        ds->setNodeProperty(node, kPropertyVisible, info.visible ? 1.0 : 0.0);
        if (!moving)
            node->flags |= SObject::VisibilitySet;
    }
}

// The movie a new timeline's root reference names: null unless the
// character's movie was loaded into the player by a request (any movie but
// the root) of version 6 or more; then the first timeline above the parent
// whose movie is not such a movie.
ScriptPlayer* rootReference(DisplayPlayer* player, SObject* parent, const SCharacter* character) {
    ScriptPlayer* movie = movieOf(character);
    if (!parent || !movie || movie == player->rootMovie() || movie->getVersion() < 6)
        return nullptr;
    for (SObject* n = parent; n; n = n->parent) {
        ScriptThread* timeline = n->thread;
        if (!timeline)
            return nullptr;
        ScriptPlayer* owner = timeline->m_movie;
        if (owner && (owner == player->rootMovie() || owner->getVersion() < 6))
            return owner;
    }
    return nullptr;
}

// A new timeline for a node, set up in the order the display list binds it.
void bindTimeline(DisplayPlayer* player, SObject* node, ScriptThread* timeline, ScriptPlayer* movie,
                  ScriptPlayer* rootRef, bool createScriptObject) {
    timeline->m_movie = movie;
    node->setThread(timeline);
    DisplayList* list = node->getSurfaceDisplayList();
    ScriptThread::setDisplayList(timeline, list ? list->asView() : nullptr, createScriptObject);
    if (rootRef)
        timeline->m_rootThread = rootRef;
    timeline->m_layer = node->depth;
    timeline->setRootNode(node);
    (void)player;
}

// The timeline of a button, edit text or video node (version 6 and above):
// no frame data.
ScriptThread* newPlainTimeline(DisplayPlayer* player, SObject* node, ScriptPlayer* rootRef) {
    ScriptPlayer* movie = movieOf(node->character);
    auto* timeline = new (player->gc()) ScriptThread(player);
    bindTimeline(player, node, timeline, movie, rootRef, !(movie && movie->m_isAS3));
    node->updateTransformCache();
    return timeline;
}

// Reads the clip actions of a placement into the timeline's behaviour list
// and dispatches Initialize, then Load (unless skipLoad).
void bindClipActions(ScriptThread* timeline, const PlaceInfo& info, bool skipLoad) {
    auto* behaviors = static_cast<uintptr_t*>(timeline->getBehaviorList());
    if (!behaviors || !info.clipActions)
        return;
    behaviors[BehaviorListScriptThread::kBehaviorDataWord] = reinterpret_cast<uintptr_t>(info.clipActions);
    behaviors[BehaviorListScriptThread::kBehaviorLengthWord] = static_cast<uintptr_t>(info.clipActionsLength);
    behaviors[BehaviorListScriptThread::kBehaviorOwnerWord] = reinterpret_cast<uintptr_t>(timeline);
    behaviors[BehaviorListScriptThread::kBehaviorOffsetWord] = static_cast<uintptr_t>(info.clipActionsPosition);
    timeline->dispatchClipEvent(kClipEventInitialize, 0, false, false, nullptr);
    if (!skipLoad) {
        timeline->m_flags |= kTimelineLoaded;
        timeline->dispatchClipEvent(kClipEventLoad, 0, false, false, nullptr);
    } else {
        timeline->m_flags &= static_cast<uint16_t>(~kTimelineLoaded);
    }
}

// The init object of attachMovie: kept counted on the timeline's queued
// properties (copied onto the clip at once below version 7) once the
// player's access rules allow it.
void bindInitObject(DisplayPlayer* player, ScriptThread* timeline, ScriptObject* initObject, int version) {
    if (!initObject)
        return;
    SecurityContext* current = player->currentSecurityContext();
    SecurityContext* own = initObject->securityContext();
    if (current && current != own && !player->isSameSecurityDomain(current, own) &&
        !player->canAccessObject(initObject, 1))
        return;
    timeline->m_queuedProperties = initObject;
    (void)version;
}

// Shows the first frame of a new sprite or movie-root timeline unless it
// asked to skip it; the bit is cleared either way. A placement made by a tag
// leaves the frame to the tag's end (the nesting of sprites that place
// sprites stays off the machine stack).
void showFirstFrame(SObject* node, ScriptThread* timeline, bool afterTag) {
    if (!(timeline->m_flags & kTimelineSuppressFirstFrame))
        node->updateTransformCache();
    timeline->showFirstFrame(node->character, afterTag);
}

// A sprite timeline reads the sprite's tags inside its movie's block.
void shareSpriteData(ScriptThread* timeline, ScriptPlayer* movie, const SCharacter* sprite) {
    const int32_t start = sprite->m_streamOffset - movie->m_baseOffset;
    const int32_t end = start + sprite->u.sprite.tagLength;
    timeline->shareData(*movie, start, end);
    timeline->m_baseOffset = movie->m_baseOffset;
    timeline->m_firstTagPos = start;
    timeline->m_scriptLength = end;
    timeline->m_frameCount = sprite->u.sprite.frameCount;
}

// The node is the one placed: the per-type initialisation (false: the
// placement fails after linking).
bool initByType(DisplayPlayer* player, SObject* node, const PlaceInfo& info, ScriptPlayer* rootRef) {
    SCharacter* character = node->character;
    ScriptPlayer* movie = movieOf(character);
    const bool as3 = runsAS3(character);
    const int version = versionOf(character, &info);
    DisplayList* list = node->getSurfaceDisplayList();
    const bool idle = !list || list->rebuildIdle();
    SwfPlayerServices* svc = player->services();
    DisplayPlayerServices* ds = player->displayServices();
    switch (character->m_type) {
    case SCharacter::kShape:
    case SCharacter::kText:
    case SCharacter::kMorphShape:
    case SCharacter::kBitmapObject:
        if (as3)
            DisplayList::initPlacedNode(player, node);
        return true;
    case SCharacter::kButton: {
        // A tracking record of the same place (depth, parent, character,
        // ratio) follows the re-created button and gives its state; any
        // other button starts idle.
        int32_t state = ButtonTrack::kIdle;
        if (list) {
            for (ButtonTrack& track : list->buttonTrack) {
                if (track.depth == static_cast<uint16_t>(node->depth) && track.parent.value() == node->parent.value() &&
                    track.character == character && track.ratio == node->ext().ratio) {
                    track.node = player->gc()->weakRefFor(node);
                    state = track.state;
                    break;
                }
            }
        }
        if (!as3)
            DisplayList::setButtonState(player, node, state, false);
        else
            node->flags = (node->flags & ~SObject::ButtonState) | (1u << SObject::kButtonStateShift);
        if (player->quitRequested())
            return false;
        if (version >= 6) {
            newPlainTimeline(player, node, rootRef);
            if (idle)
                DisplayList::initPlacedNode(player, node);
        }
        return true;
    }
    case SCharacter::kSprite: {
        if (character->m_flags & kSurfaceCharacterFlags)
            ensureSurface(player, node);
        ScriptThread* timeline = info.clipActions ? new (player->gc()) BehaviorListScriptThread(player)
                                                  : new (player->gc()) ScriptThread(player);
        // The placeholder sprite of display objects made by script (no frame
        // data, one frame) runs no classic script.
        const bool placeholder = as3 && !info.clipActions && !character->m_data && character->u.sprite.frameCount == 1;
        bindTimeline(player, node, timeline, movie, rootRef, !as3);
        if (placeholder)
            svc->purgeActionsFor(timeline);
        if (movie)
            shareSpriteData(timeline, movie, character);
        // A clip with frames plays with the player's timelines from the next
        // frame on; its node's destruction takes it off the list.
        if (!placeholder)
            player->m_newTimelines.add(timeline);
        if (info.clipActions)
            bindClipActions(timeline, info, timeline->m_frameCount == 0 && version >= 6);
        bindInitObject(player, timeline, info.initObject, version);
        if (idle)
            DisplayList::initPlacedNode(player, node);
        showFirstFrame(node, timeline, info.firstFrameAfterTag);
        return true;
    }
    case SCharacter::kEditText: {
        node->createEditText();
        if (list)
            list->hasTextNodes = 1;
        const bool insideRebuild = !idle && node->parent.value() == list->rebuildStack.top();
        if (insideRebuild)
            list->textPlacedInRebuild = 1;
        if (version >= 6)
            newPlainTimeline(player, node, rootRef);
        if (!insideRebuild && node->ext().editText.value())
            ds->updateLayout(node->ext().editText);
        if (version >= 6 && idle)
            DisplayList::initPlacedNode(player, node);
        return true;
    }
    case SCharacter::kVideo:
        node->setLastVideoFrame(SCharacter::VideoData::kNoFrame);
        node->setOwnedBitmap(ds->newVideoBitmap(node));
        ds->attachVideoStream(node);
        newPlainTimeline(player, node, rootRef);
        if (idle)
            DisplayList::initPlacedNode(player, node);
        return true;
    case SCharacter::kLoadedMovie: {
        bool ok = true;
        if (!(info.flags & PlaceInfo::kMovieRootCopy)) {
            if (movie)
                node->setThread(movie);
        } else if (movie && movie->m_framesLoaded >= movie->m_frameCount) {
            auto* copy = new (player->gc()) ScriptPlayer(player);
            copy->shareData(*movie, movie->m_firstTagPos, movie->m_scriptLength);
            copy->m_firstTagPos = movie->m_firstTagPos;
            copy->m_scriptLength = movie->m_scriptLength;
            copy->m_baseOffset = movie->m_baseOffset;
            copy->m_frameCount = movie->m_frameCount;
            copy->m_framesLoaded = movie->m_framesLoaded;
            copy->m_headerRead = movie->m_headerRead;
            copy->m_version = movie->m_version;
            copy->m_isAS3 = movie->m_isAS3;
            copy->m_secondMovie = movie;
            ScriptThread::attachToPlayer(copy, player);
            bindTimeline(player, node, copy, copy, rootRef, !copy->m_isAS3);
            if (info.clipActions)
                bindClipActions(copy, info, version >= 6 && (character->m_flags & SCharacter::kFlagOwnedByNode));
            if (idle)
                DisplayList::initPlacedNode(player, node);
            showFirstFrame(node, copy, false);
            ok = copy->m_loadState != kTimelineFailed;
        }
        ds->setDefaultProjection(node);
        return ok;
    }
    default:
        return true;
    }
}

// Marks the node and its ancestors as being constructed while a classic
// constructor runs, and clears the marks on every path out.
class ConstructionScope {
public:
    ConstructionScope(DisplayPlayer* player, SObject* node) : m_player(player), m_node(node) {
        m_outermost = !player->m_constructing;
        node->flags |= SObject::InTransition;
        if (m_outermost) {
            for (SObject* up = node->parent; up; up = up->parent)
                up->flags |= SObject::InTransition;
            player->m_constructing = 1;
        }
    }
    ~ConstructionScope() {
        if (m_outermost) {
            m_player->m_constructing = 0;
            for (SObject* up = m_node->parent; up; up = up->parent)
                up->flags &= ~SObject::InTransition;
        }
        m_node->flags &= ~SObject::InTransition;
    }
    ConstructionScope(const ConstructionScope&) = delete;
    ConstructionScope& operator=(const ConstructionScope&) = delete;

private:
    DisplayPlayer* m_player;
    SObject* m_node;
    bool m_outermost;
};

void initOne(DisplayPlayer* player, SObject* node) {
    DisplayPlayerServices* ds = player->displayServices();
    if (node->flags & SObject::ScriptVersion3 || runsAS3(node->character)) {
        ds->queueConstructionIfParentReady(node);
        return;
    }
    ScriptThread* timeline = node->thread;
    if (node->getVersion() < 6 || !timeline || (node->flags & SObject::PlacementInitialised))
        return;
    node->flags |= SObject::PlacementInitialised;
    const int32_t type = node->kind;
    const bool sprite = isSpriteType(static_cast<uint32_t>(type));
    bool constructNow = type == SCharacter::kButton || type == SCharacter::kEditText || type == SCharacter::kVideo;
    if (sprite && (node->flags & SObject::PlacedByScript) && ds->insideScriptExecution()) {
        timeline->seekFrame(0, false);
        if (node->getVersion() > 9)
            ds->markForConstruction(timeline);
        else
            timeline->m_flags |= kTimelineConstructed;
        constructNow = true;
    }
    if (constructNow) {
        ConstructionScope scope(player, node);
        ds->runClassicConstructor(timeline);
        return;
    }
    if (sprite) {
        SwfPlayerServices* svc = player->services();
        svc->queueClipAction(svc->playerActionList(true), timeline, kInitialiseKind, kUnlimitedLength);
    }
}

}  // namespace

SObject* DisplayList::placeObject(DisplayPlayer* player, SObject* parent, const PlaceInfo& info) {
    // The insertion point: before the first child not below the depth.
    // A placement above the last child (placements at rising depths) goes
    // after it at once.
    SObject* before = nullptr;
    SObject* at = parent ? parent->firstChild.value() : nullptr;
    SObject* last = parent ? parent->knownLastChild() : nullptr;
    if (last && last->depth < info.depth) {
        before = last;
        at = nullptr;
    }
    while (at && at->depth < info.depth) {
        before = at;
        at = at->nextSibling;
    }
    if (at && at->depth == info.depth && versionOf(at->character, nullptr) >= kFirstVersionReplacingNothing)
        return nullptr;
    // A placement without a character asks the player to quit.
    SCharacter* character = info.character;
    if (!character) {
        player->setQuitRequested(true);
        return nullptr;
    }
    // A new node, neither a mask nor masked.
    const TextLineNodeAnswers* lineNodes = TextLineNodeAnswers::installed();
    SObject* node = character->m_type == SCharacter::kTextLine && lineNodes ? lineNodes->newNode(player) : nullptr;
    if (!node)
        node = new (player->gc()) SObject();
    node->setMaskPartner(nullptr);
    node->flags &= ~SObject::IsMask;
    // Linked in before the first child not below its depth.
    node->parent = parent;
    if (parent) {
        node->nextSibling = at == parent->ext().childCursor.value() ? nullptr : at;
        if (before)
            before->nextSibling = node;
        else
            parent->firstChild = node;
        parent->flags |= SObject::ChildArrayStale;
        parent->noteChildLinked(node);
        node->setRenderRecord(parent->renderRecord);
    }
    // Its fields from the placement and the character.
    rectSetEmpty(&node->deviceBounds);
    node->character = character;
    node->kind = static_cast<int32_t>(character->m_type);
    node->matrix = info.matrix;
    node->depth = info.depth;
    node->setRatio(info.ratio);
    uint32_t flags = SObject::Visible;
    if (info.flags & PlaceInfo::kPlacedByScript)
        flags |= SObject::PlacedByScript;
    if (info.timelineDetached)
        flags |= SObject::TimelineDetached;
    if (info.isolatedRoot)
        flags |= SObject::IsolatedRoot;
    if (character->m_flags & SCharacter::kFlagOwnedByNode)
        flags |= SObject::OwnsCharacter;
    if (character->m_type == SCharacter::kLoadedMovie)
        flags |= SObject::LoadedMovieRoot;
    node->flags = flags;
    node->setScriptObject(info.scriptObject);
    node->setDropTargetPath(nullptr);
    node->setChildCursor(nullptr);
    node->setEditText(nullptr);
    node->edgeCache = nullptr;
    node->colorSourceCache = nullptr;
    node->childCount = 0;
    node->rotationDegrees = 0;
    node->xAxisAngle = 0;
    node->yAxisAngle = 0;
    node->xScalePercent = 100.0;
    node->yScalePercent = 100.0;
    node->setDynamicShape(nullptr);
    SRECT grid;
    character->readScalingGrid(&grid);
    if (!rectIsEmpty(&grid))
        node->setScale9Grid(grid);
    node->clearTabIndex();
    node->setFocusRect(-1);
    node->setCachedRenderSettings(nullptr);
    node->setBlendMode(info.blendMode);
    if (info.flags & PlaceInfo::kHasBlendValue)
        node->setBlendMode(static_cast<uint8_t>(info.blendValue));
    // The surface options, the colour transform, and the movie the new
    // timeline's root refers to.
    applySurfaceOptions(player, node, info, false);
    node->setColorTransform(info.colorTransform);
    ScriptPlayer* rootRef = rootReference(player, parent, character);
    // The name. Placers without a name hand over undefined or the
    // player's empty name: both leave the name to be generated.
    const ScriptAtom given = info.name.effective();
    const bool unnamed = given.isUndefined() || given.word() == player->emptyName().word();
    if (unnamed) {
        const uint32_t type = character->m_type;
        const bool generated = type == SCharacter::kSprite || type == SCharacter::kLoadedMovie ||
                               type == SCharacter::kButton ||
                               (type == SCharacter::kEditText && versionOf(character, &info) >= 6) ||
                               runsAS3(character);
        if (generated)
            player->assignInstanceName(node);
    } else {
        const ScriptAtom name = player->atomToNameAtom(given);
        if (node->name.atom().word() != name.word())
            writeBarrierScriptAtom(player->gc(), node, &node->name, name);
    }
    // The parent's timeline, and the clip depth.
    node->setThread(parent ? static_cast<ScriptThread*>(parent->thread) : nullptr);
    node->setClipDepth((info.flags & PlaceInfo::kHasClipDepth) ? info.clipDepth : 0);
    node->flags &= ~SObject::ChildArrayStale;
    node->setDirty(SObject::Changed);
    // The initialisation of its type, which may still refuse the node.
    if (!initByType(player, node, info, rootRef))
        return nullptr;
    return node;
}

void DisplayList::initPlacedNode(DisplayPlayer* player, SObject* node) {
    initOne(player, node);
    DisplayList* list = node->getSurfaceDisplayList();
    if (!list || list->rebuildIdle())
        return;
    // Inside an active rebuild the children are initialised too.
    std::vector<SObject*> pending;
    for (SObject* child = node->firstChild; child; child = child->nextSibling)
        pending.push_back(child);
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        initOne(player, n);
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
}

SObject* DisplayList::modifyObject(DisplayPlayer* player, SObject* parent, const PlaceInfo& info) {
    // The node at the depth, marked changed; none, or one the timeline no
    // longer drives, is left alone.
    SObject* node = parent ? parent->firstChild.value() : nullptr;
    while (node && node->depth < info.depth)
        node = node->nextSibling;
    if (!node || node->depth != info.depth || (node->flags & SObject::TimelineDetached))
        return nullptr;
    node->setDirty(SObject::Changed);
    // Sprites and buttons keep their kind.
    if ((info.flags & PlaceInfo::kHasCharacter) && info.character && node->character) {
        const uint32_t from = node->character->m_type;
        const uint32_t to = info.character->m_type;
        const auto keeps = [](uint32_t type) { return type == SCharacter::kSprite || type == SCharacter::kButton; };
        if (from == to || (!keeps(from) && !keeps(to))) {
            node->character = info.character;
            node->kind = static_cast<int32_t>(to);
        }
    }
    // The placement's matrix, colour transform, ratio and blend mode.
    if (info.flags & PlaceInfo::kHasMatrix) {
        // A node with a 3D transform keeps it: its 3D matrix is rebuilt from
        // the 2D one by the node-attribute code.
        if (!player->displayServices()->hasTransform3D(node)) {
            node->matrix = info.matrix;
            node->updateTransformCache();
        }
    }
    if (info.flags & PlaceInfo::kHasColorTransform)
        node->setColorTransform(info.colorTransform);
    if (info.flags & PlaceInfo::kHasRatio)
        node->setRatio(info.ratio);
    if (info.flags & PlaceInfo::kHasBlendMode)
        node->setBlendMode(info.blendMode);
    // The surface options.
    applySurfaceOptions(player, node, info, true);
    // Clip depth, name and clip actions stay.
    return node;
}
