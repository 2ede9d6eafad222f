// PlayerDebugger: the player's side of a script debugger, kept by value in
// the core player and bound to it at construction. No debugger connection is
// made by this system: the record holds what content asks of it (switched
// on by an EnableDebugger2 tag with its password digest, the movies set up
// for debugging) and reports no connection, so the trace and debug-info
// paths that need one send nothing.
#pragma once

#include "player/classic/model/ScriptAtom.h"
#include "player/core/globals/Profiler.h"
#include "player/core/script/PlayersWaitingTable.h"
#include "player/foundation/tables/HashTable.h"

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

    // Text content hands the debugger (the classic global output function,
    // kind 1): no debugger connects in this system, so it goes nowhere.
    void output(const char* /*text*/, int /*kind*/) const {}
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

    // ---- What the player asks at its fixed places (no debugger: each
    // answers as if none were attached)
    // Before actions run (doActions, callFunction): stop for the debugger?
    bool shouldStopBeforeActions() const { return false; }
    // In the play step: does the debugger hold the frame?
    bool holdsFrame() const { return false; }
    // A watch point on a classic object's member?
    bool hasWatchpoint(const void* object, const char* name) const
    {
        (void)object, (void)name;
        return false;
    }
    // The debugger's data recorder (writes into it record nothing here).
    const DataRecorder& recorder() const { return dr; }
    bool breakRequested() const { return m_bBreak; }
    int32_t breakReason() const { return m_breakReason; }
    uint32_t focusObjectId() const { return m_focusObjectID; }
    static constexpr int kFocusPropertyCount = 22;
    virtual void reserved() {}

private:
    // The debugger's record, in its order; no debugger fills it in this
    // system.
    void* m_actionsToCheck = nullptr;
    bool m_insideScript = false;
    bool m_addBpSuccess = false;
    DataRecorder dr;
    bool m_squelch = false;
    bool m_notSyncedTagSent = false;
    void* m_remote = nullptr;
    void* m_debuggerSocketEventQueue = nullptr;
    bool m_needDebugFailureAlert = false;
    bool m_tryAutoConnect = false;
    bool m_canRemoteDebug = false;
    CorePlayer* m_splayer = nullptr;
    bool m_debuggerConnected = false;
    // m_password: the digest content gave (m_hasPassword: whether it gave
    // one).
    std::string m_password;
    bool m_hasPassword = false;
    uint32_t m_focusObjectID = 0;
    uint32_t m_localsObjectID = 0;
    bool m_waitForAT = false;
    HashTable m_objectTable{PlayersWaitingTable::kInitialSize};
    HashTable m_playerList{PlayersWaitingTable::kInitialSize};
    ScriptPlayer* m_lastPlayerStopped = nullptr;
    PlayersWaitingTable m_playersWaiting;
    std::vector<ScriptPlayer*> m_swfPlayers;
    int32_t m_nextGlobalModuleID = 0;
    bool m_attemptedDebuggerConnection = false;
    void* m_watchpoints = nullptr;
    uint32_t m_checkedMenuItems = 0;
    uint32_t m_enabledMenuItems = 0;
    ScriptAtom m_focusProps[kFocusPropertyCount];
    bool m_bBreak = false;
    bool m_bBreakOnFault = false;
    bool m_bNotifyOnFailure = false;
    bool m_bEnumerateOverride = false;
    bool m_bInOnGetVariable = false;
    bool m_bSwfLoadMessages = false;
    bool m_bInvokeSettersOnSetVariable = false;
    bool m_bEnableConsoleError = false;
    int32_t m_breakReason = 0;
    bool m_debuggingOn = false;
    bool m_InExitAcked = false;
};
