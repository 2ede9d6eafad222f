// The scope that tells the player which movie script runs for (the active
// movie) and which movie holds the running code (the executing movie). A
// scope saves the player's two movies as counted handles, installs its own,
// and restores the saved ones when it is left (or destroyed): a saved
// active movie that went away in between gives way to the root movie.
// Scopes nest; each restores what the one outside it installed.
#pragma once

#include <cstdint>

class CorePlayer;
class ScriptPlayer;
struct ActionListEntry;
struct ScriptPlayerHandle;

class StrictModeManager {
public:
    StrictModeManager() = default;
    ~StrictModeManager() { leave(); }
    StrictModeManager(const StrictModeManager&) = delete;
    StrictModeManager& operator=(const StrictModeManager&) = delete;

    // Installs the movie as both active and executing.
    void enter(CorePlayer* player, ScriptPlayer* movie);
    // Installs the active movie and, as executing movie, the movie whose
    // data holds the record's code (nothing when already entered).
    void enterForCode(CorePlayer* player, ScriptPlayer* active, const ActionListEntry* record);
    void leave();
    // The movie whose SWF data holds the record's code, or null.
    ScriptPlayer* findMovieForCode(const ActionListEntry* record) const;
    static ScriptPlayer* findMovieForCode(CorePlayer* player, const ActionListEntry* record);
    bool entered() const { return m_enteredFlag; }

private:
    void save(CorePlayer* player);

    CorePlayer* m_corePlayer = nullptr;
    ScriptPlayerHandle* m_saveActiveActionScriptPlayerHandle = nullptr;
    ScriptPlayerHandle* m_saveExecutingActionScriptPlayerHandle = nullptr;
    bool m_enteredFlag = false;
};
