/*
 * Swaps the player's active and executing movies for the length of a scope and puts the earlier
 * pair back afterwards. Entering first stores both current movies as counted handles, then
 * installs the new ones; leaving reads the movies back through those handles and gives up the
 * references. For a code record, the executing movie is found by testing whose SWF data contains
 * the address of its actions.
 */
#include "player/core/script/StrictModeManager.h"

#include "player/core/CorePlayer.h"
#include "player/display/actions/ActionList.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"

namespace {

// The added reference keeps the handle readable until leave() releases it, even if the movie goes
// first. Null stands for "no movie was set", which leave() tells apart from a handle whose movie
// is gone.
ScriptPlayerHandle* countedHandle(ScriptPlayer* movie)
{
    if (!movie)
        return nullptr;
    ScriptPlayerHandle* handle = movie->getHandle();
    handle->addRef();
    return handle;
}

// Whether the movie's SWF data holds the address.
bool movieDataHolds(ScriptPlayer* movie, const uint8_t* address)
{
    if (!movie || !movie->m_script || !movie->m_script->data || movie->m_scriptLength <= 0)
        return false;
    const uint8_t* start = movie->m_script->data;
    // The end is exclusive: with 50 bytes of data, offset 49 is held and offset 50 is not.
    return address >= start && address < start + movie->m_scriptLength;
}

}  // namespace

void StrictModeManager::save(CorePlayer* player)
{
    m_corePlayer = player;
    m_saveActiveActionScriptPlayerHandle = countedHandle(player->activeMovie());
    m_saveExecutingActionScriptPlayerHandle = countedHandle(player->executingMovie());
}

void StrictModeManager::enter(CorePlayer* player, ScriptPlayer* movie)
{
    // A second entry must not save again: it would overwrite the handles and lose their
    // references.
    if (!player || m_enteredFlag)
        return;
    save(player);
    player->setActiveMovie(movie);
    player->setExecutingMovie(movie);
    m_enteredFlag = true;
}

void StrictModeManager::enterForCode(CorePlayer* player, ScriptPlayer* active, const ActionListEntry* record)
{
    if (!player || m_enteredFlag)
        return;
    save(player);
    // The search must come before setActiveMovie, because it tries the outer scope's active movie
    // first. No match installs null.
    player->setExecutingMovie(findMovieForCode(player, record));
    player->setActiveMovie(active);
    m_enteredFlag = true;
}

void StrictModeManager::leave()
{
    if (!m_enteredFlag)
        return;
    CorePlayer* player = m_corePlayer;
    ScriptPlayer* active = m_saveActiveActionScriptPlayerHandle ? m_saveActiveActionScriptPlayerHandle->movie : nullptr;
    ScriptPlayer* executing =
        m_saveExecutingActionScriptPlayerHandle ? m_saveExecutingActionScriptPlayerHandle->movie : nullptr;
    // A saved movie that went away: the root movie becomes active.
    player->setActiveMovie(active || !m_saveActiveActionScriptPlayerHandle ? active : player->rootMovie());
    // Unlike the active movie, a vanished executing movie gets no substitute and becomes null.
    player->setExecutingMovie(executing);
    ScriptPlayerHandle::release(m_saveActiveActionScriptPlayerHandle);
    ScriptPlayerHandle::release(m_saveExecutingActionScriptPlayerHandle);
    m_saveActiveActionScriptPlayerHandle = nullptr;
    m_saveExecutingActionScriptPlayerHandle = nullptr;
    player->m_scopeVersion = -1;
    m_enteredFlag = false;
}

ScriptPlayer* StrictModeManager::findMovieForCode(const ActionListEntry* record) const
{
    return m_corePlayer ? findMovieForCode(m_corePlayer, record) : nullptr;
}

ScriptPlayer* StrictModeManager::findMovieForCode(CorePlayer* player, const ActionListEntry* record)
{
    if (!player || !record || !record->actions || player->m_actionsBlocked || record->flag)
        return nullptr;
    const uint8_t* address = record->actions;
    if (movieDataHolds(player->activeMovie(), address))
        return player->activeMovie();
    if (ScriptThread* timeline = record->target) {
        if (ScriptPlayer* movie = timeline->m_movie; movieDataHolds(movie, address))
            return movie;
    }
    int32_t steps = 0;
    for (ScriptPlayer* movie = player->rootMovie(); movie; movie = movie->m_nextLevelMovie) {
        if (movieDataHolds(movie, address))
            return movie;
        // A damaged chain that loops ends the walk.
        if (++steps > 1 << 20)
            break;
    }
    return nullptr;
}
