// The core player's movies and loaders: the receiving movies its URL
// transfers make, a movie standing in a clip's place (an emptied clip, or a
// movie loaded into the clip), the completion that puts a loaded movie in
// its clip, and the unloading of every movie.
//
// A movie in a clip's place has a root node of its own: a placeholder
// character (id 0xFFFD, type 97) of the movie's dictionary, placed where the
// clip was with the clip's placement, so that the clip's name, depth,
// transforms and path stay while its content changes.
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/loading/CoreStreamSecurityHolds.h"
#include "player/core/tick/IntervalMgr.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/ClipNodeState.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/ScriptThread.h"

#include <algorithm>
#include <climits>
#include <vector>

using coreplayer::PlayerURLStream;

ScriptPlayer* CoreLoadingPart::createPolicyFileLoader()
{
    return createLoadReceiver(this, SecurityPlayerServices::kRequestKindPolicyFile, nullptr);
}

ScriptPlayer* CoreLoadingPart::createStreamLoader(uint32_t kind)
{
    return createLoadReceiver(this, kind, nullptr);
}

ScriptPlayer* CoreLoadingPart::createLevelLoader(int32_t level)
{
    DisplayList* list = mainDisplayList();
    ScriptPlayer* movie = createLevelMovie(level, list ? list->asView() : nullptr);
    if (!movie)
        return nullptr;
    // A movie loaded into a level is shown and plays: its first frame makes
    // its root node at the level's depth on the main display list. The
    // definitions-only mark of a level movie belongs to the movies that
    // lend their symbols to others (loadImportSource).
    movie->m_isLevelMovie = 0;
    m_newTimelines.add(movie);
    if (!m_loadedMovies.contains(movie))
        m_loadedMovies.add(movie);
    return movie;
}

int32_t CoreLoadingPart::levelOfTimeline(ScriptThread* timeline)
{
    if (!timeline || static_cast<ScriptThread*>(timeline->m_movie.value()) != timeline)
        return -1;
    auto* movie = static_cast<ScriptPlayer*>(timeline);
    return findMovieByLevel(movie->m_layer) == movie ? movie->m_layer : -1;
}

ScriptThread* CoreLoadingPart::loadTargetTimeline(const char* path, SecurityContext* context)
{
    if (!path)
        return nullptr;
    if (ScriptThread* timeline = findTimelineByPath(rootTimeline(), path, context))
        return timeline;
    const int32_t level = parseLevelTarget(path, false);
    return level >= 0 ? findMovieByLevel(level) : nullptr;
}

namespace {

// Places movie's root over node (see the file's head); the placed node, or
// null when nothing was placed. The old node leaves the display list first:
// its timeline goes with it.
SObject* placeMovieOverNode(CorePlayer* player, ScriptPlayer* movie, SObject* node)
{
    SObject* parent = node ? node->parent.value() : nullptr;
    if (!movie || !parent)
        return nullptr;
    SCharacter* placeholder = CharacterDictionary::find(movie, SCharacter::kIdLoaderContent);
    if (!placeholder)
        placeholder = movie->createCharacter(SCharacter::kIdLoaderContent);
    if (!placeholder)
        return nullptr;
    // The movie's dictionary owns the record.
    placeholder->m_type = SCharacter::kLoadedMovie;
    if (const SCharacter* replaced = node->character) {
        placeholder->m_bounds = replaced->m_bounds;
        placeholder->m_edgeBounds = replaced->m_edgeBounds;
    }

    ClipNodeState state;
    player->readClipNode(node, &state);
    const int32_t depth = node->depth;
    // The name outlives the old node.
    RCScriptAtom name;
    name = node->name.atom();
    PlaceInfo info(static_cast<ClassicPlayer*>(player), name.atom());
    info.character = placeholder;
    info.depth = depth;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform |
                 PlaceInfo::kHasName | PlaceInfo::kHasRatio | PlaceInfo::kHasBlendValue;
    info.matrix = state.matrix;
    if (state.hasColorTransform)
        info.colorTransform = state.colorTransform;
    if (state.clipDepth != 0) {
        info.clipDepth = state.clipDepth;
        info.flags |= PlaceInfo::kHasClipDepth;
    }
    info.ratio = node->ext().ratio;
    info.blendValue = state.blendValue;
    info.timelineDetached = state.timelineDetached ? 1 : 0;
    info.isolatedRoot = state.isolatedRoot ? 1 : 0;
    if (state.placedByScript)
        info.flags |= PlaceInfo::kPlacedByScript;
    if (state.plainTransform) {
        info.filters = player->copyNodeFilters(node);
        if (info.filters)
            info.flags |= PlaceInfo::kHasFilterList;
    }
    info.thread = parent->thread.value();

    // A movie that stood in the clip takes its interval timers along; once
    // its node is gone it stops for good (a transfer still filling it
    // delivers nothing), unless the node's removal took it.
    ScriptThread* old = node->thread.value();
    ScriptPlayerHandle* oldMovie = nullptr;
    if (old && static_cast<ScriptThread*>(old->m_movie.value()) == old) {
        auto* movieThere = static_cast<ScriptPlayer*>(old);
        if (player->intervalManager())
            player->intervalManager()->removeIntervalsOfMovie(movieThere);
        oldMovie = movieThere->getHandle();
        oldMovie->addRef();
    }

    void* entry = player->actionEntryAt(parent, depth);
    player->removeObject(parent, depth);
    if (oldMovie) {
        if (ScriptPlayer* left = oldMovie->movie) {
            left->m_flags |= ScriptThread::kFlagUnloaded;
            player->m_newTimelines.remove(left);
        }
        ScriptPlayerHandle::release(oldMovie);
    }
    SObject* placed = DisplayList::placeObject(player, parent, info);
    if (placed)
        player->handActionEntry(entry, placed);
    if (info.filters)
        player->freeFilterList(info.filters);
    if (!placed)
        return nullptr;
    if (DisplayList* list = placed->getSurfaceDisplayList())
        ScriptThread::setDisplayList(movie, list->asView(), false);
    movie->setRootNode(placed);
    placed->setThread(movie);
    // It runs with the player's timelines from the next frame (waiting
    // while it has no data).
    player->m_newTimelines.add(movie);
    return placed;
}

}  // namespace

ScriptPlayer* CoreLoadingPart::cloneNodeAsMovie(SObject* node)
{
    if (!node || !node->parent.value())
        return nullptr;
    auto* movie = new (m_gc) ScriptPlayer(this);
    ScriptThread::attachToPlayer(movie, this);
    if (!placeMovieOverNode(&self(), movie, node)) {
        delete movie;
        return nullptr;
    }
    return movie;
}

bool CoreLoadingPart::instantiateLoadedMovie(ScriptPlayer* movie, const coreplayer::MovieLoadEnd& end)
{
    if (!movie || end.loadPath.empty() || movie->rootNode())
        return false;
    // Only a whole movie replaces the clip; anything else leaves it.
    if (!end.success || !movie->m_headerRead || movie->m_loadState != 0)
        return false;
    ScriptObject* own = movie->m_scriptObject;
    ScriptThread* timeline = loadTargetTimeline(end.loadPath.c_str(), own ? own->securityContext() : nullptr);
    if (!timeline || levelOfTimeline(timeline) >= 0)
        return false;
    if (!placeMovieOverNode(&self(), movie, timeline->rootNode()))
        return false;
    // The movie's origin is the URL it came from.
    movie->m_url.set(end.url.c_str(), nullptr, false);
    return true;
}

void CoreLoadingPart::onStreamLoadComplete(ScriptPlayer* movie, const coreplayer::MovieLoadEnd& end)
{
    if (!movie)
        return;
    if (!end.loadPath.empty() && !movie->rootNode()) {
        // A receiver that found no clip to fill ends with its load.
        if (!instantiateLoadedMovie(movie, end))
            movie->m_deleteWhenComplete = 1;
    }
    if (m_loadedMovies.contains(movie) && !movie->m_loaderRecord)
        m_loadedMovies.remove(movie);
}

void CoreLoadingPart::endMovieLoad(ScriptPlayer* movie, const coreplayer::MovieLoadEnd& end)
{
    if (!movie)
        return;
    if (end.success && !end.bytes.empty())
        movie->pushData(end.bytes.data(), static_cast<int32_t>(std::min<size_t>(end.bytes.size(), INT32_MAX)));
    movie->endOfData();
    // A movie loaded into a clip takes the clip's place once it is whole.
    onStreamLoadComplete(movie, end);
    // The movie may delete itself here.
    movie->onLoadComplete(end.success, end.version);
}

void CoreLoadingPart::unloadAllMovies()
{
    ScriptPlayer* root = rootMovie();
    // The levels above the root leave the chain and the display list; the
    // collector takes them.
    std::vector<ScriptPlayer*> levels;
    for (ScriptPlayer* movie = root ? root->m_nextLevelMovie.value() : nullptr; movie;
         movie = movie->m_nextLevelMovie)
        levels.push_back(movie);
    for (ScriptPlayer* movie : levels)
        self().unloadLevel(movie);
    if (root) {
        if (m_intervalMgr)
            m_intervalMgr->removeIntervalsOfMovie(root);
        const bool as3 = root->m_isAS3;
        if (SObject* node = root->rootNode(); node && node->parent)
            DisplayList::removeChild(this, node, false);
        m_newTimelines.remove(root);
        root->m_nextLevelMovie = nullptr;
        setRootMovie(nullptr);
        if (as3 && !m_shuttingDown && !isQuitting()) {
            DisplayList* list = mainDisplayList();
            createLevelMovie(0, list ? list->asView() : nullptr);
        }
    }
    // The movies still loading go the same way.
    while (ScriptThreadList::STElement* e = m_loadedMovies.m_head) {
        ScriptThread* movie = e->thread;
        m_loadedMovies.remove(movie);
        if (SObject* node = movie ? movie->rootNode() : nullptr; node && node->parent)
            DisplayList::removeChild(this, node, false);
    }
}
