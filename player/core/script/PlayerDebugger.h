// PlayerDebugger: the player's side of a script debugger, kept by value in
// the core player and bound to it at construction. No debugger connection is
// made by this system: the record holds what content asks of it (switched
// on by an EnableDebugger2 tag with its password digest, the movies set up
// for debugging) and reports no connection, so the trace and debug-info
// paths that need one send nothing.
#pragma once

#include "player/core/script/PlayersWaitingTable.h"

#include <cstdint>
#include <string>
#include <vector>

class CorePlayer;
class ScriptPlayer;

class PlayerDebugger {
public:
    PlayerDebugger() = default;
    virtual ~PlayerDebugger() = default;
    PlayerDebugger(const PlayerDebugger&) = delete;
    PlayerDebugger& operator=(const PlayerDebugger&) = delete;

    void bind(CorePlayer* player) { m_splayer = player; }
    CorePlayer* player() const { return m_splayer; }

    // Switches debugging on or off.
    void enable(bool on) { m_debuggingOn = on; }
    bool enabled() const { return m_debuggingOn; }
    // The password digest content gave (a copy; null clears it).
    void setPassword(const char* digest);
    const std::string& password() const { return m_password; }
    bool hasPassword() const { return m_hasPassword; }

    // Whether a debugger is connected (never, in this system).
    bool connected() const { return m_debuggerConnected; }

    // A movie whose debugging connection was set up; each is listed once.
    void addMovie(ScriptPlayer* movie);
    // A movie cleared while it was not the current one: it is no longer the
    // last one stopped.
    void movieCleared(ScriptPlayer* movie);
    // A movie that is gone leaves every record of the debugger.
    void movieGone(ScriptPlayer* movie);
    const std::vector<ScriptPlayer*>& movies() const { return m_swfPlayers; }
    ScriptPlayer* lastPlayerStopped() const { return m_lastPlayerStopped; }
    void setLastPlayerStopped(ScriptPlayer* movie) { m_lastPlayerStopped = movie; }
    // The movies waiting for a debugger (none: no debugger connects).
    const PlayersWaitingTable& playersWaiting() const { return m_playersWaiting; }

private:
    CorePlayer* m_splayer = nullptr;
    bool m_debuggerConnected = false;
    bool m_debuggingOn = false;
    bool m_hasPassword = false;
    std::string m_password;
    ScriptPlayer* m_lastPlayerStopped = nullptr;
    PlayersWaitingTable m_playersWaiting;
    std::vector<ScriptPlayer*> m_swfPlayers;
};
