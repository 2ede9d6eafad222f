/*
 * Keeps the process's single player wrapper, which creates the platform player through its own
 * globals on OXURuntime's collector and gives it back to them when destroyed.
 */
#include "shell/ios/runtime/SWFPlayer.h"

#include "shell/ios/CTPlayer.h"
#include "shell/ios/runtime/OXURuntime.h"

namespace runtime {

namespace {

MacSWFPlayer* s_wrapper = nullptr;

}  // namespace

SWFPlayer::SWFPlayer(Krgc::GC* gc) : m_gc(gc) {}

SWFPlayer::~SWFPlayer() = default;

MacSWFPlayer* MacSWFPlayer::instance(bool debuggerMode)
{
    if (!s_wrapper)
        s_wrapper = new MacSWFPlayer(debuggerMode);
    return s_wrapper;
}

MacSWFPlayer* MacSWFPlayer::existing()
{
    return s_wrapper;
}

void MacSWFPlayer::destroyInstance()
{
    MacSWFPlayer* wrapper = s_wrapper;
    // Cleared first, so existing() already answers null while the destructor runs.
    s_wrapper = nullptr;
    delete wrapper;
}

MacSWFPlayer::MacSWFPlayer(bool debuggerMode)
    : SWFPlayer(OXURuntime::instance()->collector()), m_debuggerMode(debuggerMode)
{
    // Set before createPlayer, so the mode is known when the player is made.
    m_globals.setDebuggerPlayer(debuggerMode);
    m_corePlayer = static_cast<CTPlayer*>(m_globals.createPlayer(m_gc));
}

MacSWFPlayer::~MacSWFPlayer()
{
    if (m_corePlayer) {
        m_globals.destroyPlayer(m_corePlayer);
        m_corePlayer = nullptr;
    }
}

CTPlayer* MacSWFPlayer::corePlayer()
{
    // The player can be destroyed elsewhere, so the globals are asked each time. Once forgotten
    // here, it is not passed to destroyPlayer again.
    if (m_corePlayer && !m_globals.hasPlayer(m_corePlayer))
        m_corePlayer = nullptr;
    return m_corePlayer;
}

void MacSWFPlayer::shutdown()
{
    if (m_corePlayer)
        m_corePlayer->shutdown();
}

}  // namespace runtime
