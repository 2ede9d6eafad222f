// The player's interval timers: script Timers and the classic setInterval
// calls register intervals here; the frame work and the play step run the
// due ones (runTimers), the media thread asks for the earliest due time, and
// shutdown drops them all.
//
// The table is guarded by the player's media lock (CorePlayer::m_mediaLock):
// every change of the list or of a due time happens under it, so that the
// media thread may read nextDueTime at any moment. An interval's fire runs
// without the lock (script may take long).
//
// Intervals belong to the manager once added: it destroys them in its sweep
// after their dead flag is set (by their owner, by the manager when their
// movie goes, or by reset). A sweep never runs while intervals fire, so an
// interval stays valid for the whole run that found it.
#pragma once

#include "vm/gc/GCHiddenPointer.h"

#include <cstdint>
#include <vector>

class CorePlayer;
class ScriptPlayer;
class SecurityContext;

class IntervalMgr {
public:
    // No due time: no live interval.
    static constexpr double kNoDueTime = 1.0e300;
    // The 1/60 s slot that short periods are raised to when the player
    // snaps its frame times.
    static constexpr double kSnapPeriodMs = 1000.0 / 60.0;

    class Interval {
    public:
        // The first due time is the player's elapsed time plus the
        // effective period.
        Interval(double periodMs, bool repeat, CorePlayer* player, ScriptPlayer* movie, SecurityContext* context);
        Interval(const Interval&) = delete;
        Interval& operator=(const Interval&) = delete;
        virtual ~Interval();

        // The interval is due (main thread, inside the VM entry).
        virtual void fire() = 0;
        // The interval was cleared by its owner; nothing by default.
        virtual void onCleared() {}
        // The interval was added to a manager; nothing by default.
        virtual void onAdded() {}
        // The movie that started the interval is going away; the manager
        // then marks it dead.
        virtual void onMovieUnloaded() {}

        // The period, raised to one 1/60 s slot when the player snaps its
        // frame times and the period is shorter.
        double effectivePeriod() const;
        // The next due time after a fire at now: now plus the effective
        // period, or for a paced interval the start of its next marked slot.
        double nextDueTime(double now) const;
        bool paced() const { return slotPattern != 0; }

        double period;
        CorePlayer* player;
        // Not a reference the collector sees: the interval does not keep its
        // movie alive.
        Krgc::GCHiddenPointer<ScriptPlayer*> movie;
        SecurityContext* securityContext;
        // Elapsed time (whole ms) of the last fire, and the next due time.
        double lastFireTime = 0;
        double dueTime = 0;
        // The identifier addInterval gave (0 before).
        double identifier = 0;
        bool dead = false;
        bool repeat;
        // A fire that came while script was deferred waits on the player's
        // deferred list (one at a time).
        bool completionPending = false;
        // A period shorter than the root movie's frame is paced in 1/60 s
        // slots counted from slotOrigin (the creation time): bit i marks
        // slot i of each cycle of kPacingSlots in which the interval fires
        // (0: not paced).
        uint32_t slotPattern = 0;
        double slotOrigin = 0;
    };
    static constexpr int kPacingSlots = 32;
    // The marked slots of an interval of that period: the slots' time
    // accrues slot by slot and each slot in which a whole period has
    // accrued is marked, the period taken off.
    static uint32_t pacingPattern(double periodMs);

    explicit IntervalMgr(CorePlayer* player);
    ~IntervalMgr();
    IntervalMgr(const IntervalMgr&) = delete;
    IntervalMgr& operator=(const IntervalMgr&) = delete;

    // Registers the interval under the next identifier (written to *id);
    // false, and the interval not taken, when that identifier is in use.
    // Called under the player's media lock.
    bool addInterval(Interval* interval, double* id);

    // Unless a run is already going on: fires every live interval that is
    // due at the player's elapsed time (once each, no catch-up), counts the
    // run, destroys the dead intervals and ends with the player's quit
    // check. betweenFrames: run from the play step rather than the frame
    // work.
    void runTimers(bool betweenFrames);

    // Marks every interval dead and destroys them (deferred to the end of
    // the run when called from a fire).
    void reset();

    // The completion of a fire that came while script was deferred: the
    // interval fires now unless it was cleared meanwhile or is no longer
    // held (a one-shot interval dies after it).
    void completeInterval(Interval* interval);

    // The movie is going away: each of its intervals is told, then dies.
    void removeMovieIntervals(ScriptPlayer* movie);

    // The earliest due time of a live interval, kNoDueTime when none. The
    // media thread calls it under the media lock.
    double nextDueTime() const;

    // Live (not dead) intervals, and all intervals held.
    uint32_t liveCount() const;
    uint32_t size() const { return static_cast<uint32_t>(m_intervals.size()); }
    bool running() const { return m_running; }
    // Runs made so far (also those that fired nothing).
    uint64_t runCount() const { return m_runs; }
    // Runs started from the play step between frames.
    uint64_t betweenFrameRuns() const { return m_betweenFrameRuns; }

private:
    // Destroys the dead intervals (never during a run).
    void sweep();

    CorePlayer* m_player;
    std::vector<Interval*> m_intervals;
    double m_nextIdentifier = 1;
    uint64_t m_runs = 0;
    uint64_t m_betweenFrameRuns = 0;
    bool m_running = false;
};
