// The core player's process-wide settings: the page heap's limits, which the
// player may replace at run time, the message hub the players pump, the list
// of live players, the sound mixer (none until sound output exists) and the
// completion of a memory release over all players.
#pragma once

#include "player/foundation/platform/ASyncManager.h"

#include <cstdint>
#include <memory>
#include <vector>

class CorePlayer;
class PlatformSoundMix;
class RasterGlobals;

class CoreGlobals {
public:
    CoreGlobals();
    virtual ~CoreGlobals() noexcept;
    CoreGlobals(const CoreGlobals&) = delete;
    CoreGlobals& operator=(const CoreGlobals&) = delete;

    // Each setter keeps its own copy of the limit (in pages), taking the
    // heap's current value while it has none; a non-zero value replaces the
    // copy. The result goes into the page heap's configuration and is
    // returned.
    uint32_t setHeapSoftLimit(uint32_t pages);
    uint32_t setHeapHardLimit(uint32_t pages);

    uint32_t heapSoftLimit() const { return m_heapSoftLimit; }
    uint32_t heapHardLimit() const { return m_heapHardLimit; }

    // The message hub of the process: worker threads post to it, the ticks
    // pump it.
    ASyncManager& asyncManager() { return m_asyncManager; }

    // ---- Players
    // Every player registers itself when it is built and leaves when it is
    // destroyed. A player may leave while the list is walked: the walk
    // (forEachPlayer) skips the emptied entry and the list closes up when
    // the outermost walk ends.
    void registerPlayer(CorePlayer* player);
    void unregisterPlayer(CorePlayer* player);
    // Takes the player out of the list (unregisterPlayer under another name,
    // kept for the callers that remove a player they did not register).
    void removePlayer(CorePlayer* player) { unregisterPlayer(player); }
    bool hasPlayer(const CorePlayer* player) const;
    size_t playerCount() const;
    template <class Visit>
    void forEachPlayer(Visit&& visit)
    {
        ++m_walks;
        for (size_t i = 0; i < m_players.size(); ++i) {
            if (m_players[i])
                visit(m_players[i]);
        }
        endWalk();
    }

    // ---- Sound
    // The sound mixer of the globals; null until sound output exists.
    PlatformSoundMix* getSoundMix() const { return m_soundMix; }
    void setSoundMix(PlatformSoundMix* mix) { m_soundMix = mix; }

    // ---- Frame-rate governor (off unless the configuration turns it on)
    bool frameRateGovernorEnabled() const { return m_frameRateGovernor; }
    void setFrameRateGovernorEnabled(bool on) { m_frameRateGovernor = on; }

    // ---- Memory release
    // Begins a release over every player: each player releases its caches on
    // its next tick and reports here.
    void beginMemoryRelease();
    bool isReleasingMemory() const { return m_releasingMemory; }
    // A player released its caches: when every registered player has, the
    // release is complete (the globals stop releasing and count it).
    void finishMemoryRelease(CorePlayer* player);
    int32_t completedMemoryReleases() const { return m_completedReleases; }

    // ---- Out of memory
    // Set when the page heap aborted: the platform stops creating players.
    bool outOfMemory() const { return m_outOfMemory; }
    void setOutOfMemory(bool on) { m_outOfMemory = on; }
    // The memory relief pass of a pause: while the page heap is over its
    // soft limit it returns its free memory to the system. Counted.
    void handleMemoryPressure();
    int32_t memoryPressurePasses() const { return m_memoryPressurePasses; }

    // ---- The rasteriser's globals: the thread slots' allocators and the
    // worker pool (null until a player draws).
    RasterGlobals* renderGlobals() const { return m_renderGlobals.get(); }
    void setRenderGlobals(std::unique_ptr<RasterGlobals> globals);

private:
    void endWalk();

    uint32_t m_heapSoftLimit = 0;
    uint32_t m_heapHardLimit = 0;
    ASyncManager m_asyncManager;
    std::vector<CorePlayer*> m_players;
    int m_walks = 0;
    PlatformSoundMix* m_soundMix = nullptr;
    bool m_frameRateGovernor = false;
    bool m_releasingMemory = false;
    std::vector<CorePlayer*> m_released;
    int32_t m_completedReleases = 0;
    bool m_outOfMemory = false;
    int32_t m_memoryPressurePasses = 0;
    // Raised on the page heap once a player registers (lowered with the
    // globals): a heap that aborts stays until its players are destroyed
    // on their next entry and its owner destroys it.
    bool m_holdsHeapGate = false;
    std::unique_ptr<RasterGlobals> m_renderGlobals;
};
