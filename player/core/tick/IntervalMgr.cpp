/*
 * Runs script intervals in passes: a frame pass looks at all of them, a between-frames pass at
 * those whose period does not exceed a frame. The intervals live in a hash table that owns them,
 * keyed by integer identifier. Removal during a pass marks an interval and purge deletes it later,
 * so callbacks can clear intervals, even their own, while a walk goes on. beginPass and endPass
 * bracket a pass, and a nested one is refused. With snapped frame times, short intervals fire on
 * 1/60 s slots taken from a pattern built from the period, and earliestSubFrameDue tells the
 * player when to wake for them.
 */
#include "player/core/tick/IntervalMgr.h"

#include "player/core/CorePlayer.h"
#include "player/security/SecurityContext.h"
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

bool frameRateLimited(const CorePlayer* player)
{
    return player && player->m_snapFrameTimes;
}

double rootFrameDuration(const CorePlayer* player)
{
    const ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    return root ? root->m_frameInterval : 0.0;
}

}  // namespace

// ---- Interval

IntervalMgr::Interval::Interval(double period, bool repeat, CorePlayer* player, ScriptPlayer* ownerMovie,
                                SecurityContext* context)
    : m_period(period), m_player(player), m_ownerMovie(ownerMovie), m_repeat(repeat), m_securityContext(context)
{
    // The pattern has to exist before reschedule, which looks up the first slot in it.
    buildFirePattern();
    reschedule();
}

IntervalMgr::Interval::~Interval() = default;

double IntervalMgr::Interval::effectivePeriod() const
{
    // With snapping, a period of 5 ms is served as one slot, about 16.67 ms; without it, it stays
    // 5.
    if (frameRateLimited(m_player) && m_period < kSnapPeriodMs)
        return kSnapPeriodMs;
    return m_period;
}

bool IntervalMgr::Interval::isSubFrame() const
{
    // Strictly shorter: against a 40 ms frame, 20 is sub-frame and 40 is not. Without a root movie
    // the duration is 0, so no period of zero or more qualifies.
    return effectivePeriod() < rootFrameDuration(m_player);
}

double IntervalMgr::Interval::nextDueTime() const
{
    if (frameRateLimited(m_player) && isSubFrame())
        return m_snappedDue;
    return m_lastTime + effectivePeriod();
}

void IntervalMgr::Interval::buildFirePattern()
{
    const double period = effectivePeriod();
    double x = period;
    // The remainder is carried over, so that the marked slots average out to the period. For 40
    // ms, x runs 23.33, 6.67, -10: slot 2 is marked and x becomes 30; then 13.33 and -3.33 mark
    // slot 4.
    for (int k = 0; k < kPacingSlots; ++k) {
        x -= kSnapPeriodMs;
        if (x > 0) {
            m_firePattern[k] = false;
        } else {
            m_firePattern[k] = true;
            x += period;
        }
    }
}

void IntervalMgr::Interval::reschedule()
{
    const double now = elapsedNow();
    m_lastTime = now;
    if (!isSubFrame()) {
        m_snappedDue = now + effectivePeriod();
        m_dueWithFrame = false;
        return;
    }
    // The first marked slot after the slot that follows now.
    const auto i0 = static_cast<int64_t>((now + 1) * 0.06);
    // Stays in force when no slot is marked, as with a period longer than the whole pattern.
    int64_t slot = i0 + 33;
    for (int64_t i = i0 + 1; i <= i0 + kPacingSlots; ++i) {
        // Indexing by absolute slot number makes intervals of equal period share their slots.
        if (m_firePattern[static_cast<size_t>(i % kPacingSlots)]) {
            slot = i;
            break;
        }
    }
    const double nextFrame = m_player ? m_player->m_nextFrameTime : 0.0;
    const auto frameSlot = static_cast<int64_t>(nextFrame * 0.06);
    // Due in the next frame's own slot: it takes the frame's time, and earliestSubFrameDue passes
    // over it because the frame serves it.
    if (slot == frameSlot) {
        m_snappedDue = nextFrame;
        m_dueWithFrame = true;
    } else {
        m_snappedDue = static_cast<double>(slot) * kSnapPeriodMs;
        m_dueWithFrame = false;
    }
}

// ---- The identifier table

IntervalMgr::IntervalCookies::IntervalCookies(CorePlayer* player) : HashTable(kInitialBuckets), m_player(player) {}

IntervalMgr::IntervalCookies::~IntervalCookies()
{
    // Released here while this class's releaseEntry still deletes.
    removeAll();
}

IntervalMgr::Interval* IntervalMgr::IntervalCookies::find(int32_t key) const
{
    uintptr_t value = 0;
    if (!lookup(static_cast<uint32_t>(key), &value))
        return nullptr;
    return reinterpret_cast<Interval*>(value);
}

void IntervalMgr::IntervalCookies::chain(int index, std::vector<Interval*>* out) const
{
    for (const Bucket* entry = chainAt(index); entry; entry = entry->next)
        out->push_back(reinterpret_cast<Interval*>(entry->value));
}

// The table owns its intervals: unlinking an entry deletes the interval, so no pointer to it may
// be used afterwards.
void IntervalMgr::IntervalCookies::releaseEntry(uintptr_t, uintptr_t value)
{
    auto* interval = reinterpret_cast<Interval*>(value);
    if (!interval)
        return;
    // A queued completion must never reach the deleted interval.
    if (m_player)
        m_player->cancelIntervalNodes(interval);
    delete interval;
}

// ---- Manager

IntervalMgr::IntervalMgr(CorePlayer* player) : m_cookies(player), m_player(player) {}

IntervalMgr::~IntervalMgr()
{
    m_iterating = false;
    m_inPass = false;
    removeAll();
}

int32_t IntervalMgr::keyOf(double id)
{
    // The negated test catches NaN as well as values out of int32 range, whose cast would be
    // undefined; both give 0. An id of 7.9 gives 7.
    if (!(std::fabs(id) < 2147483648.0))
        return 0;
    return static_cast<int32_t>(id);
}

double IntervalMgr::frameDuration() const
{
    return rootFrameDuration(m_player);
}

void IntervalMgr::noteSubFrameChange()
{
    // The count holds for the frame duration it was made with. If that was 40 and is now 20, the 0
    // makes countSubFrames count anew.
    if (m_subFrameCountDelay != frameDuration())
        m_subFrameCountDelay = 0.0;
}

bool IntervalMgr::addInterval(Interval* interval, double* id)
{
    if (id)
        *id = 0.0;
    if (!interval)
        return false;
    interval->m_passNumber = m_passNumber;
    const int32_t key = keyOf(m_nextId);
    if (m_cookies.find(key))
        return false;
    if (!m_cookies.insert(static_cast<uint32_t>(key), reinterpret_cast<uintptr_t>(interval)))
        return false;
    interval->identifier = m_nextId;
    if (id)
        *id = m_nextId;
    m_nextId += 1.0;
    if (interval->isSubFrame()) {
        ++m_subFrameCount;
        noteSubFrameChange();
    }
    return true;
}

bool IntervalMgr::clearInterval(double id)
{
    Interval* interval = m_cookies.find(keyOf(id));
    // A marked interval stays in the table until purge, so a second clear returns false while
    // hasInterval still finds it.
    if (!interval || interval->m_removed)
        return false;
    interval->m_removed = true;
    return true;
}

bool IntervalMgr::hasInterval(double id) const
{
    return m_cookies.find(keyOf(id)) != nullptr;
}

bool IntervalMgr::isClearDenied(double id, SecurityContext* caller) const
{
    const Interval* interval = m_cookies.find(keyOf(id));
    if (!interval || interval->m_removed || !interval->m_securityContext || !caller)
        return false;
    return !caller->canAccess(interval->m_securityContext, true);
}

void IntervalMgr::service(Interval* interval, int mode)
{
    if (interval->m_removed)
        return;
    if (mode == 1 && interval->effectivePeriod() > frameDuration())
        return;
    interval->checkAlive();
    if (interval->m_removed)
        return;
    // The clock counts whole milliseconds, so a due time of 1016.67 is met at 1016 rather than
    // 1017.
    if (elapsedNow() < std::floor(interval->nextDueTime()))
        return;
    // Never in the pass during or before which it was registered, unless
    // its period is 0.
    if (interval->m_passNumber == m_passNumber && interval->m_period != 0)
        return;
    // Rescheduled before the callback runs, so the callback's running time does not push the next
    // due time back.
    interval->reschedule();
    interval->fire();
}

void IntervalMgr::walk(int mode)
{
    const uint32_t serial = ++m_visitSerial;
    std::vector<Interval*> chain;
    // The bucket count is read at every step: a callback may grow the table.
    for (int index = 0; index < m_cookies.size(); ++index) {
        chain.clear();
        m_cookies.chain(index, &chain);
        for (Interval* interval : chain) {
            // If the table grows, an interval may turn up again in a later bucket; the serial
            // keeps it to one service per walk.
            if (interval->m_visitSerial == serial)
                continue;
            interval->m_visitSerial = serial;
            service(interval, mode);
        }
    }
}

bool IntervalMgr::beginPass()
{
    if (m_inPass)
        return false;
    m_inPass = true;
    m_player->m_inIntervalRun = true;
    m_savedIterating = m_iterating;
    m_iterating = true;
    return true;
}

void IntervalMgr::endPass(bool frame)
{
    m_iterating = m_savedIterating;
    // The frame pass purges; removed intervals otherwise wait for it, unless
    // the content was emptied from a callback: then nothing of it may stay.
    if (frame || (m_removeAllPending && !m_iterating))
        purge();
    if (frame)
        ++m_passNumber;
    m_inPass = false;
    m_player->m_inIntervalRun = false;
    // Called with the pass flags already down, so a removeAll made from it can delete at once.
    m_player->checkQuit();
}

void IntervalMgr::runFramePass()
{
    if (!beginPass())
        return;
    walk(0);
    endPass(true);
}

void IntervalMgr::countSubFrames()
{
    const double duration = frameDuration();
    if (m_subFrameCountDelay == duration)
        return;
    int32_t count = 0;
    forEachInterval([&](Interval* interval) { count += interval->isSubFrame() ? 1 : 0; });
    m_subFrameCount = count;
    m_subFrameCountDelay = duration;
}

void IntervalMgr::runBetweenFramesPass()
{
    if (!beginPass())
        return;
    countSubFrames();
    if (m_subFrameCount != 0) {
        walk(1);
        // endPass advances the number for frame passes alone, so a walk between frames advances it
        // here.
        ++m_passNumber;
    }
    endPass(false);
}

double IntervalMgr::earliestSubFrameDue()
{
    countSubFrames();
    if (m_subFrameCount == 0)
        return kNoDueTime;
    double due = kNoDueTime;
    forEachInterval([&](Interval* interval) {
        if (!interval->m_removed && !interval->m_dueWithFrame && interval->isSubFrame())
            due = std::min(due, interval->nextDueTime());
    });
    return due;
}

void IntervalMgr::purge()
{
    m_removeAllPending = false;
    // Collected first, since removing entries while forEachInterval runs would change the table
    // under it.
    std::vector<Interval*> removed;
    forEachInterval([&](Interval* interval) {
        if (interval->m_removed)
            removed.push_back(interval);
    });
    for (Interval* interval : removed) {
        if (interval->isSubFrame()) {
            if (m_subFrameCount > 0)
                --m_subFrameCount;
            noteSubFrameChange();
        }
        // Unlinks the entry; its release cancels the queued completions and
        // deletes the interval.
        m_cookies.remove(static_cast<uint32_t>(keyOf(interval->identifier)));
    }
}

void IntervalMgr::removeIntervalsOfMovie(ScriptPlayer* movie)
{
    std::vector<Interval*> owned;
    forEachInterval([&](Interval* interval) {
        if (interval->m_ownerMovie.value() == movie)
            owned.push_back(interval);
    });
    for (Interval* interval : owned) {
        interval->ownerUnloaded(movie);
        interval->m_removed = true;
    }
    // During a pass the marks are enough: service skips marked intervals, and the end of a frame
    // pass purges them.
    if (!m_iterating)
        purge();
}

void IntervalMgr::removeAll()
{
    if (m_iterating || m_inPass) {
        // A callback stopped the content: the pass that runs it must not
        // find its intervals deleted under it.
        forEachInterval([](Interval* interval) { interval->m_removed = true; });
        // Makes endPass purge even after a between-frames pass.
        m_removeAllPending = true;
        return;
    }
    m_cookies.removeAll();
    m_subFrameCount = 0;
    m_removeAllPending = false;
}

void IntervalMgr::completeInterval(Interval* interval)
{
    if (interval)
        interval->completeFire();
}

uint32_t IntervalMgr::liveCount() const
{
    // Marked intervals are still in the table, so the count has to leave them out by their flag.
    uint32_t live = 0;
    forEachInterval([&](Interval* interval) { live += interval->m_removed ? 0 : 1; });
    return live;
}
