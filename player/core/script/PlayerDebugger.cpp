/*
 * Copies the password digest and tracks movies through borrowed pointers, so movieGone has to run
 * before a listed movie is destroyed.
 */
#include "player/core/script/PlayerDebugger.h"

#include <algorithm>

void PlayerDebugger::setPassword(const char* digest)
{
    m_hasPassword = digest != nullptr;
    // std::string must not be built from null, hence the fallback; an empty digest still leaves
    // m_hasPassword true.
    m_password = digest ? digest : "";
}

void PlayerDebugger::addMovie(ScriptPlayer* movie)
{
    if (movie && std::find(m_swfPlayers.begin(), m_swfPlayers.end(), movie) == m_swfPlayers.end())
        m_swfPlayers.push_back(movie);
}

void PlayerDebugger::movieCleared(ScriptPlayer* movie)
{
    if (movie && m_lastPlayerStopped == movie)
        m_lastPlayerStopped = nullptr;
}

void PlayerDebugger::movieGone(ScriptPlayer* movie)
{
    if (!movie)
        return;
    m_swfPlayers.erase(std::remove(m_swfPlayers.begin(), m_swfPlayers.end(), movie), m_swfPlayers.end());
    if (m_lastPlayerStopped == movie)
        m_lastPlayerStopped = nullptr;
}
