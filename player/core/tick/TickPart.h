// The tick part of the core player, the top of its own parts: the tick and
// its entry checks, the play step and the frame clock, the media thread,
// the platform hooks of the frame clock, memory (the collector's hooks, the
// screen updates and the render allocators), the interval timers, and the
// unloading of levels and the player's shutdown. Defined in tick/.
#pragma once

#include "player/core/text/TextPart.h"

namespace Krgc {
class SpinLock;
}

class CoreTickPart : public CoreTextPart {
public:
    using CoreTextPart::CoreTextPart;

    // ---- The tick and its entry checks
    // The one operation through which time advances (main thread).
    static void tick(CorePlayer* player, bool render);
    // The process-wide lock of every entry from the platform: held only
    // while deciding whether to enter and while the entry frame registers,
    // never across the entry's work.
    static Krgc::SpinLock& entryLock();
    // The pre-check: pumps the message hub, decides whether the play step
    // may run.
    bool canRunFrame();
    bool doPlay(bool render);
    bool runFrames();
    void doPeriodicWork();
    void updateViews();
    void advanceFrameClock();
    void updateFrameRateGovernor();
    void processDeferredObjects();
    void releaseCaches();
    // The quit check of the play step: true when the player is quitting;
    // the first time it sees the request it sends the quit command and
    // unloads everything (CorePlayerShutdown.cpp).
    bool checkQuit();

    // ---- Levels, unloading, shutdown (CorePlayerShutdown.cpp)
    // Unloads every level and timeline; the player stays usable.
    void unloadAll(bool quitting);
    // The movie of a level (made when create is set); null for a refused or
    // missing level.
    ScriptPlayer* openLevel(DisplayList* list, int32_t level, bool keep, bool create);
    void unloadLevel(ScriptPlayer* movie);
    void unloadTimeline(SObject* node, int flags);
    // Releases the display's render canvas (the views' owner's, once it
    // exists).
    virtual void releaseDisplayCanvas() {}
    // Releases what the player owns: its media thread first, then its
    // owners and tables. Runs once; the destructor runs it when nothing did.
    virtual void shutdown();
    bool hasShutDown() const { return m_shutDown; }
    // The shutdown steps whose owner the player does not have (each owner
    // is released only when present).
    std::vector<const char*> absentShutdownOwners() const;
    // The frame period of the root movie in ms (1000 / 12 before a header).
    double framePeriodMs() const;

    // ---- Frame timing
    // Clears both frame times and sets them to now (the next frame time
    // snapped down to 1/60 s with the snap flag), with the timing thread on
    // or off. No clock is started.
    void resetFrameClock(bool timingThread);
    // Frame holds: the first stops frame timing, the last release restarts
    // it (CorePlayerTiming.cpp).
    void holdFrames();
    void releaseFrames();
    // Pause, resume and the frame clock (CorePlayerTiming.cpp).
    void pause();
    void resume();
    void stopFrameTiming();
    // Starts the frame clock with the root movie's interval (at least 1 ms);
    // false while playing is not enabled or when the clock did not start.
    bool startFrameTiming();
    void suspendFrames();
    void resumeFrames();
    void setFastFrameRequest(bool raise);
    void signalMediaThread();
    // The text after the last '/' of the root movie's URL, or "Unknown".
    std::string getContentFileName() const;
    CorePlayer* startPlaying();
    void stopPlaying();
    bool startFrameClockNow(int32_t intervalMs);
    // The media thread's next deadline (updateWakeTime is this routine).
    void scheduleNextWake();
    double throttleIdleWait(double now, double wait);
    // A dynamic sound will have played what script supplied by this time
    // (milliseconds of the elapsed clock): the media thread wakes by the
    // earliest such time for more samples.
    void noteSoundDeadline(double milliseconds);
    // A dynamic sound asked script for samples now: idle waits stay short
    // for a while after.
    void noteSoundActivity();
    double pendingSoundDeadline() const { return m_oneShotDeadline; }
    double lastSoundActivity() const { return m_lastActivityA; }
    // The hand-over list of channels the mixer finished (the sound part
    // delivers them).
    void pushSoundChannel(CSoundChannel* channel);
    CSoundChannel* popSoundChannel();
    // The media thread's shared state (null for a player that never made
    // one); the thread itself runs mediaThreadMain.
    MediaTiming* mediaTiming() const { return m_media.get(); }
    std::shared_ptr<MediaTiming> sharedMediaTiming() const { return m_media; }
    bool mediaThreadJoined() const { return m_mediaThreadJoined; }
    static void mediaThreadMain(void* sharedState);
    // A tick the media thread asked for, run by the main thread (the
    // shell's loop calls it when woken); false when none was pending.
    bool runRequestedTick();
    bool tickRequested() const { return m_tickRequested.load(std::memory_order_acquire); }

    // ---- Platform hooks of the frame clock (the platform player overrides)
    // Whether frames are paced by the media thread (yes on this platform).
    virtual bool useMediaThread() { return true; }
    // Whether the media thread honours deadlines (yes on this platform).
    virtual bool allowsWakeDeadlines() { return true; }
    // Asks the main thread for one tick; called on the media thread with
    // the player's media lock held: it must not wait for the main thread.
    virtual void runTickOnMainThread();
    virtual void onMediaThreadStart() {}
    virtual void onMediaThreadWait(double waitMs) { (void)waitMs; }
    virtual void onMediaThreadExit() {}
    // The platform frame timer (the fallback when there is no media thread).
    virtual bool startFrameTimer(int32_t intervalMs, int32_t tolerance) { (void)intervalMs, (void)tolerance; return true; }
    virtual void stopFrameTimer() {}
    // A line of the player's log (category 2: player state).
    virtual void formatMessage(int category, const std::string& line) { (void)category, (void)line; }
    // The platform's quit: the shell ends the player's window (1: after an
    // out-of-memory abort).
    virtual void requestPlatformQuit(int reason) { m_platformQuitRequests += reason ? 1 : 0; ++m_platformQuits; }
    // The network side's earliest deadline (none until net connections).
    virtual double networkDeadline() { return kNoDeadline; }
    virtual bool networkWorkPending() { return false; }
    // The interval manager's next due time (none while no interval lives).
    virtual double intervalDeadline();

    // ---- Frame hooks the tick calls. The idle answers do nothing; their
    // owners (views and the screen, the script core, the sound mixer, the
    // loaders) replace them.
    // Redraws each view of the display-list manager (the render event first).
    virtual void updateViewsScreen() {}
    // The timing thread's next wake-up time (scheduleNextWake).
    virtual void updateWakeTime();
    // Signals the frame-end event the timing thread waits on.
    virtual void signalFrameEnd();
    // The interval timers (between frames from the play step, else per
    // frame).
    virtual void runTimers(bool betweenFrames);
    // Runs an interval's completion that waited (the interval timers).
    virtual void completeInterval(void* interval);
    // The latency correction of a sound-synchronised step: writes the
    // sample, then adds the correction to framesDue when the mean of the
    // samples without the largest is between 11 and 999 ms, else clears the
    // ring when the largest is not zero.
    void correctForLatency(int32_t sample, const SoundSync& sync, int32_t* framesDue);

    // ---- The collector hooks and the string caches
    // The unmarked strings of the intern table and of the cache of index
    // and number names leave them (one purge per collection: the classic
    // base's own sweep hook is not registered for a core player).
    void purgeStringCaches() { sweepInternTable(); }
    // Pins (or unpins) the counted objects of the script stacks while the
    // zero-count table is reaped (pinning also covers the script name
    // table's values); the count of pins is kept for balance.
    void pinScriptStackAtoms();
    void unpinScriptStackAtoms();
    // Sets (direction 1) or clears (-1) the pin bit of every counted object
    // an atom of the array holds, directly or through a bound word.
    static void pinAtomArray(const ScriptAtom* atoms, int32_t count, int direction);
    // Removes every node below the display list's root and resets its
    // focus, hit and button state (the list itself stays); the focus leaves
    // silently unless notifyFocus is set.
    void clearDisplayListNodes(DisplayList* list, bool notifyFocus);

    // ---- Memory, screen updates and the render allocators
    // (CorePlayerMemory.cpp)
    // Empties the display list's cached render data and the bitmap cache.
    void purgeCaches();
    // The allocators of a rasteriser thread slot, through the render
    // globals (made on first use).
    RasterThreadAllocators getRenderAllocators(int32_t slot);
    void initRenderAllocators();
    void freeRenderAllocators();
    RasterGlobals* renderGlobals() const;
    // The tick's screen step: draws unless the minimum update interval has
    // not passed, and keeps the render and script time averages.
    void updateScreens();
    // Re-evaluates the minimum update interval (once per played frame).
    void adaptUpdateInterval();
    int32_t collections() const { return m_collections; }
    int32_t pinnedStacks() const { return m_pinnedStacks; }

    // The collector's memory status (its OOMCallback): an abort marks the
    // globals out of memory and asks the platform to quit; back to normal
    // status, the bitmap cache is flushed (unless a collection runs) and a
    // playing player releases its caches at its next tick.
    void memoryStatusChange(int oldStatus, int newStatus) override;
    // A profiler sample of frame timing (tags of the Profiler).
    void recordFrameSample(uint8_t tag, bool checkContext);

    // ---- Timers and event raising
    // The player's interval timers (script Timers, classic intervals).
    IntervalMgr* intervalManager() const { return m_intervalMgr.get(); }
    // A listener asked for a redraw right after its event (updateAfterEvent).
    void requestUpdateAfterEvent() { m_updateAfterEvent = true; }
    bool updateAfterEventRequested() const { return m_updateAfterEvent; }
    // After an input or timer event: when a redraw was asked for, the view
    // of the display list (the main one when null) is redrawn at once; the
    // request is cleared in every case.
    void redrawAfterEvent(DisplayList* list);
    // The classic clip event of a pointer or key input (event bit) on every
    // timeline; 1 when some timeline handled it. With runActions, a handled
    // event runs the queued actions and a tick, and a requested redraw
    // updates every display list at once.
    int broadcastClipEvent(uint32_t event, bool runActions);
    // Redraws one view now (headless players count it).
    virtual void updateViewScreen(DisplayList* list);
protected:
    // Walks the stream timelines and the timelines of the frame.
    void advanceTimelines();
    void initialiseLoadedMovies();

    // Hands a finished tick to the media thread and recomputes its wake.
    void publishClock();
    void stopMediaThread();
};

// The collector hooks of the player: the string caches are purged before
// each sweep and the script stacks pinned while the zero-count table is reaped.
class CorePlayerState::GCInterface final : public Krgc::GCCallback {
public:
    GCInterface(Krgc::GC* gc, CoreTickPart* player) : GCCallback(gc), m_player(player) {}
    // afterMark: the unmarked strings leave the caches.
    void beforeSweep() override { m_player->purgeStringCaches(); }
    // countCollection.
    void afterSweep() override { ++m_player->m_collections; }
    // The script stacks' counted objects stay put while the zero-count
    // table is reaped.
    void beforeReap() override { m_player->pinScriptStackAtoms(); }
    void afterReap() override { m_player->unpinScriptStackAtoms(); }
    // objectReclaimed: nothing listens until shared objects exist (the
    // collector's own no-op, which it then stops calling).

private:
    CoreTickPart* m_player;
};
