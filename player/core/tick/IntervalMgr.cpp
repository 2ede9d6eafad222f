#include "player/core/tick/IntervalMgr.h"

#include "player/core/CorePlayer.h"
#include "player/core/classic/DoLaterNode.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/ElapsedClock.h"

#include <algorithm>
#include <cmath>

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
    const ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    const double framePeriod = root ? root->m_frameInterval : 0;
    const double effective = effectivePeriod();
    if (effective > 0 && effective < framePeriod) {
        slotPattern = pacingPattern(effective);
        slotOrigin = lastFireTime;
    }
    dueTime = nextDueTime(lastFireTime);
}

uint32_t IntervalMgr::pacingPattern(double periodMs)
{
    // Counted in sixtieths of a millisecond (a slot is 1000 of them), so
    // that whole-millisecond periods compare exactly.
    const double period = periodMs * 60.0;
    uint32_t pattern = 0;
    double accrued = 0;
    for (int i = 1; i <= kPacingSlots; ++i) {
        accrued += 1000.0;
        if (accrued >= period) {
            pattern |= 1u << (i % kPacingSlots);
            accrued = std::fmod(accrued, period);
        }
    }
    return pattern;
}

double IntervalMgr::Interval::nextDueTime(double now) const
{
    if (!slotPattern)
        return now + effectivePeriod();
    // The slot now falls in, then the next marked one after it.
    const double since = now > slotOrigin ? now - slotOrigin : 0;
    const int64_t current = static_cast<int64_t>(std::floor(since * 60.0 / 1000.0));
    int64_t next = current + 1;
    while (!(slotPattern & (1u << (next % kPacingSlots))))
        ++next;
    const double start = slotOrigin + static_cast<double>(next) * 1000.0 / 60.0;
    // The slot that holds the player's next frame fires with that frame.
    const double frame = player ? player->m_nextFrameTime : 0;
    if (frame >= start && frame < start + 1000.0 / 60.0)
        return frame;
    return start;
}

IntervalMgr::Interval::~Interval() = default;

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
    for (size_t i = 0; i < count; ++i) {
        Interval* interval = m_intervals[i];
        // While the classic actions run, script is deferred: the fire waits
        // on the player's deferred list and completes when that runs.
        const bool deferred = m_player->m_runningActions;
        {
            TMutexLocker lock(m_player->m_mediaLock);
            if (interval->dead || interval->dueTime > now)
                continue;
            if (deferred && interval->completionPending)
                continue;
            // A late fire delays the later ones: the next due time counts
            // from this fire.
            interval->lastFireTime = now;
            interval->dueTime = interval->nextDueTime(now);
            // A one-shot interval dies when it has fired (a deferred one
            // when its completion ran).
            if (deferred)
                interval->completionPending = true;
            else if (!interval->repeat)
                interval->dead = true;
        }
        if (deferred)
            m_player->appendDoLater(new DoIntervalCompleteNode(m_player->playerGC(), interval));
        else
            interval->fire();
    }

    m_running = false;
    m_player->m_inIntervalRun = false;
    sweep();
    m_player->checkQuit();
}

void IntervalMgr::completeInterval(Interval* interval)
{
    if (std::find(m_intervals.begin(), m_intervals.end(), interval) == m_intervals.end())
        return;
    {
        TMutexLocker lock(m_player->m_mediaLock);
        if (!interval->completionPending || interval->dead)
            return;
        interval->completionPending = false;
        if (!interval->repeat)
            interval->dead = true;
    }
    interval->fire();
    sweep();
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
        interval->onMovieUnloaded();
        TMutexLocker lock(m_player->m_mediaLock);
        interval->dead = true;
    }
    sweep();
}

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
        auto live = std::stable_partition(m_intervals.begin(), m_intervals.end(),
                                          [](const Interval* interval) { return !interval->dead; });
        dead.assign(live, m_intervals.end());
        m_intervals.erase(live, m_intervals.end());
    }
    // Destroyed outside the lock: a destructor may reach its owner. A
    // completion still waiting for one is cancelled first.
    for (Interval* interval : dead) {
        if (interval->completionPending)
            m_player->cancelDoLaterFor(interval);
        delete interval;
    }
}
