/*
 * Keeps a player's timed callbacks in one list and fires those that are due when runTimers is
 * called. Entries end by being marked dead, and sweep later takes them off the list and deletes
 * them. While a run is in progress sweep does nothing, so a callback can end intervals, its own
 * included, without freeing an object the run still uses. The list, due times and dead marks are
 * changed under the player's media lock.
 */
#include "player/core/IntervalMgr.h"

#include "player/core/CorePlayer.h"
#include "vm/core/ElapsedClock.h"

#include <algorithm>

namespace {

// The player's elapsed time in whole milliseconds.
double elapsedNow()
{
    return static_cast<double>(getElapsedMilliseconds());
}

}  // namespace

// ---- Interval

IntervalMgr::Interval::Interval(double periodMs, bool repeatFlag, CorePlayer* owningPlayer, ScriptPlayer* startingMovie,
                                SecurityContext* context)
    : period(periodMs), player(owningPlayer), movie(startingMovie), securityContext(context), repeat(repeatFlag)
{
    lastFireTime = elapsedNow();
    dueTime = lastFireTime + effectivePeriod();
}

IntervalMgr::Interval::~Interval() = default;

// A negative period counts as 0, which makes the interval due again at the very next run. With
// snapping on, periods below kSnapPeriodMs are raised to it and longer ones stay as they are.
double IntervalMgr::Interval::effectivePeriod() const
{
    const double p = period > 0 ? period : 0;
    if (player && player->m_snapFrameTimes && p < kSnapPeriodMs)
        return kSnapPeriodMs;
    return p;
}

// ---- Manager

IntervalMgr::IntervalMgr(CorePlayer* player) : m_player(player) {}

IntervalMgr::~IntervalMgr()
{
    for (Interval* interval : m_intervals)
        delete interval;
}

// On success the manager owns the interval and deletes it later; on false it was not stored and
// still belongs to the caller. The identifier counter advances even when a duplicate is refused.
bool IntervalMgr::addInterval(Interval* interval, double* id)
{
    if (!interval)
        return false;
    TMutexLocker lock(m_player->m_mediaLock);
    const double identifier = m_nextIdentifier;
    m_nextIdentifier += 1;
    for (const Interval* held : m_intervals) {
        if (held->identifier == identifier)
            return false;
    }
    interval->identifier = identifier;
    m_intervals.push_back(interval);
    if (id)
        *id = identifier;
    interval->onAdded();
    return true;
}

void IntervalMgr::runTimers(bool betweenFrames)
{
    // A callback that reaches runTimers again returns here, so runs do not nest.
    if (m_running)
        return;
    m_running = true;
    m_player->m_inIntervalRun = true;
    ++m_runs;
    if (betweenFrames)
        ++m_betweenFrameRuns;

    const double now = elapsedNow();
    // Intervals added by a fire wait for the next run: the count is taken
    // once. No interval is destroyed during the run, so each stays valid.
    const size_t count = m_intervals.size();
    // Indexing, not iterators, because a callback that adds an interval can make the vector
    // reallocate.
    for (size_t i = 0; i < count; ++i) {
        Interval* interval = m_intervals[i];
        {
            TMutexLocker lock(m_player->m_mediaLock);
            if (interval->dead || interval->dueTime > now)
                continue;
            // A late fire delays the later ones: the next due time counts
            // from this fire.
            interval->lastFireTime = now;
            // With a period of 100, an interval due at 1000 but run at 1030 fires once and is next
            // due at 1130, not 1100.
            interval->dueTime = now + interval->effectivePeriod();
            if (!interval->repeat)
                interval->dead = true;
        }
        // Called after the lock scope closes; a one-shot is already marked dead by now.
        interval->fire();
    }

    // Must be cleared before sweep, which otherwise returns without deleting anything.
    m_running = false;
    m_player->m_inIntervalRun = false;
    sweep();
    m_player->checkQuit();
}

void IntervalMgr::reset()
{
    {
        TMutexLocker lock(m_player->m_mediaLock);
        for (Interval* interval : m_intervals)
            interval->dead = true;
    }
    sweep();
}

void IntervalMgr::removeMovieIntervals(ScriptPlayer* movie)
{
    const size_t count = m_intervals.size();
    for (size_t i = 0; i < count; ++i) {
        Interval* interval = m_intervals[i];
        if (interval->dead || interval->movie.value() != movie)
            continue;
        // Told before it is marked dead, while the object still exists; the sweep below may delete
        // it.
        interval->onMovieUnloaded();
        TMutexLocker lock(m_player->m_mediaLock);
        interval->dead = true;
    }
    sweep();
}

// Returns kNoDueTime when no live interval is held.
double IntervalMgr::nextDueTime() const
{
    TMutexLocker lock(m_player->m_mediaLock);
    double due = kNoDueTime;
    for (const Interval* interval : m_intervals) {
        if (!interval->dead)
            due = std::min(due, interval->dueTime);
    }
    return due;
}

uint32_t IntervalMgr::liveCount() const
{
    TMutexLocker lock(m_player->m_mediaLock);
    uint32_t live = 0;
    for (const Interval* interval : m_intervals)
        live += interval->dead ? 0 : 1;
    return live;
}

void IntervalMgr::sweep()
{
    if (m_running)
        return;
    std::vector<Interval*> dead;
    {
        TMutexLocker lock(m_player->m_mediaLock);
        // The partition keeps live intervals in the order they were added, which is also their
        // firing order, and leaves the dead pointers intact at the tail for deletion.
        auto live = std::stable_partition(m_intervals.begin(), m_intervals.end(),
                                          [](const Interval* interval) { return !interval->dead; });
        dead.assign(live, m_intervals.end());
        m_intervals.erase(live, m_intervals.end());
    }
    // Destroyed outside the lock: a destructor may reach its owner.
    for (Interval* interval : dead)
        delete interval;
}
