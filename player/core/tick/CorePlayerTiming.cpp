// Pause and resume, nested suspensions and fast-frame requests, the start
// and stop of playback and of the frame clock, the media thread that paces
// frames (its wake time and its loop), and the hand-over list of sound
// channels.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/tick/MediaTiming.h"
#include "player/display/actions/ScriptThreadList.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/ElapsedClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kStatisticsIntervalMs = 500;
constexpr int32_t kFrameTimerTolerance = 400;
constexpr double kRecentActivityMs = 500;
constexpr double kSoundIdleWaitMs = 100;
constexpr double kNetworkIdleWaitMs = 200;
constexpr double kIdleWaitMs = 500;
constexpr int kTickDoneSliceMs = 1000;
// The category of the player's state lines.
constexpr int kStateCategory = 2;

double nowMs()
{
    return static_cast<double>(getElapsedMilliseconds());
}

// The 1/60 s slot at or before a time (the product truncated toward zero).
double snapSlot(double time)
{
    // For 110 ms the product is 6.6, floored to slot 6, which gives 100 ms.
    return std::floor(time * 0.06) * CorePlayer::kSnapPeriodMs;
}

// The next 1/60 s slot after now.
double nextSlotAfter(double now)
{
    // Adding one period before flooring moves on by one slot: 110 ms becomes 126.67, the product
    // 7.6, slot 7, or about 116.67 ms.
    return std::floor((now + CorePlayer::kSnapPeriodMs) * 0.06) * CorePlayer::kSnapPeriodMs;
}

// Tests a pending signal without consuming it.
void testAndKeep(PlatformAutoResetEvent& event)
{
    // wait(0) returns true on a timeout, so false means a signal was there and the auto-reset
    // event has just consumed it; signalling again puts it back.
    if (!event.wait(0))
        event.signal();
}

}  // namespace

// ---- Pause and resume

std::string CoreTickPart::getContentFileName() const
{
    // A url ending in dir/movie.swf yields movie.swf, and one ending in a slash yields an empty
    // name. Without a root movie, a url or a slash the answer is Unknown.
    ScriptPlayer* root = rootMovie();
    const char* url = root ? root->m_url.url() : nullptr;
    const char* slash = url ? std::strrchr(url, '/') : nullptr;
    if (!slash)
        return "Unknown";
    return slash + 1;
}

// A pending memory release is done first and its flag cleared, so that stopPlaying does not repeat
// it. Sound output halts before frame timing; resume goes the other way round.
void CoreTickPart::pause()
{
    if (m_releaseMemoryPending) {
        purgeCaches();
        m_releaseMemoryPending = false;
        if (m_glob)
            m_glob->handleMemoryPressure();
    }
    if (m_glob && m_glob->existingSoundMix())
        pauseSoundOutput(true);
    stopFrameTiming();
    formatMessage(kStateCategory, "Player paused [" + getContentFileName() + "]\r\n");
    m_paused = true;
    m_soundPaused.store(true, std::memory_order_relaxed);
}

void CoreTickPart::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_soundPaused.store(false, std::memory_order_relaxed);
    startFrameTiming();
    if (m_glob && m_glob->existingSoundMix())
        pauseSoundOutput(false);
    formatMessage(kStateCategory, "Player resumed [" + getContentFileName() + "]\r\n");
}

void CoreTickPart::stopFrameTiming()
{
    if (useMediaThread() && m_media) {
        // The done signal is probed and put back, so clearing the running flags leaves the event
        // as it was. The thread itself goes on: nextWait then returns the longest wait and the
        // loop asks for no tick.
        const bool wasSignalled = !m_media->m_tickDoneEvent.wait(0);
        m_timingThreadActive = false;
        m_media->m_timingRunning.store(false);
        if (wasSignalled)
            m_media->m_tickDoneEvent.signal();
        return;
    }
    if (m_frameTimerCount >= 1) {
        stopFrameTimer();
        --m_frameTimerCount;
    }
}

bool CoreTickPart::startFrameTiming()
{
    if (!m_playEnabled)
        return false;
    // A period of 41.67 ms rounds to 42, and a cap of 20 would bring it down to 20. The floor of 1
    // keeps a very short period from becoming a zero interval.
    int32_t interval = std::max<int32_t>(1, static_cast<int32_t>(std::lrint(framePeriodMs())));
    if (m_frameIntervalCap > 0)
        interval = std::min(interval, m_frameIntervalCap);
    return startFrameClockNow(interval);
}

// Holds nest: the first stops frame timing and the last release starts it again. After two holds
// and one release the count is 1 and nothing restarts yet.
void CoreTickPart::holdFrames()
{
    if (m_holdCount++ == 0)
        stopFrameTiming();
}

void CoreTickPart::releaseFrames()
{
    if (m_holdCount > 0 && --m_holdCount == 0)
        startFrameTiming();
}

// The script clock and frame timing stop on the first suspension, and resumeFrames restores them
// in reverse order on the last. The count rises even without a VM core, so each suspendFrames
// needs its resumeFrames.
void CoreTickPart::suspendFrames()
{
    if (m_suspendCount == 0 && hasVmCore()) {
        pauseScriptClock(true);
        stopFrameTiming();
    }
    ++m_suspendCount;
}

// CorePlayerServices: sockets are serviced only while no modal suspension
// holds frame timing.
int CoreFoundationAnswers::modalSuspendCount() const
{
    return m_suspendCount;
}

void CoreTickPart::resumeFrames()
{
    --m_suspendCount;
    if (m_suspendCount == 0 && hasVmCore()) {
        startFrameTiming();
        pauseScriptClock(false);
    }
}

void CoreTickPart::setFastFrameRequest(bool raise)
{
    m_fastFrameRequests += raise ? 1 : -1;
    // The cap is set where it would shorten the frame period; a movie that already runs faster
    // keeps its own interval.
    if (m_fastFrameRequests > 0 && static_cast<int32_t>(framePeriodMs()) > kFastFrameCapMs) {
        m_frameIntervalCap = kFastFrameCapMs;
        stopFrameTiming();
        startFrameTiming();
    } else if (m_fastFrameRequests == 0 && m_frameIntervalCap != 0) {
        m_frameIntervalCap = 0;
        stopFrameTiming();
        startFrameTiming();
    }
}

void CoreTickPart::signalMediaThread()
{
    // Zero means wake now. With timing running and a frame time ahead, nextWait turns it into a
    // negative wait, and the loop takes it as a reason to tick even after a timeout. It is stored
    // before the signal so that the woken thread sees it.
    m_wakeTime = 0;
    if (m_media) {
        m_media->m_nextWake.store(0);
        m_media->m_wakeEvent.signal();
    }
}

// ---- Playback

CorePlayer* CoreTickPart::startPlaying()
{
    if (m_playing)
        return &self();
    if (!startFrameTiming())
        return nullptr;
    m_playing = true;
    const int32_t now = getElapsedMilliseconds();
    // One reading sets the tick, frame and statistics clocks, which makes the first frame due at
    // once and the first statistics due 500 ms later. It replaces the times startFrameClockNow has
    // just set.
    m_tickTime = now;
    m_frameStartTime = m_nextFrameTime = now;
    m_statsWindow = 8;
    m_statsCounter = 0;
    m_statsReferenceTime = now;
    m_statsNextTime = now + kStatisticsIntervalMs;
    m_inStart = true;
    advanceFrameClock();
    m_inStart = false;
    publishClock();
    return &self();
}

void CoreTickPart::stopPlaying()
{
    if (!m_playing)
        return;
    if (m_releaseMemoryPending) {
        purgeCaches();
        m_releaseMemoryPending = false;
        if (m_glob)
            m_glob->finishMemoryRelease(&self());
    }
    stopFrameTiming();
    m_playing = false;
    // The line of the run that ends, then counters from zero for the next.
    if (m_glob && (m_glob->statisticsSwitch() & 1))
        requestStatistics(1);
    resetStatistics();
    NewScriptThreadListIterator walk(&m_newTimelines);
    while (ScriptThread* timeline = walk.next())
        timeline->stopStreamSound();
}

// SwfPlayerServices: a movie that can start asks for its frame clock.
void CoreSwfAnswers::startFrameClock(int32_t intervalMs)
{
    // A video playing already holds the movie to its limit.
    if (m_videoFrameRateLimit > 0)
        intervalMs = std::max(intervalMs, 1000 / m_videoFrameRateLimit);
    startFrameClockNow(intervalMs);
}

bool CoreTickPart::startFrameClockNow(int32_t intervalMs)
{
    m_frameStartTime = 0;
    m_nextFrameTime = 0;
    m_frameInterval = std::max<int32_t>(1, intervalMs);
    if (useMediaThread() && m_mediaThread && m_media && !m_stopMediaThread) {
        m_media->m_warmupFrames.store(MediaTiming::kWarmupFrames);
        m_timingThreadActive = true;
        m_media->m_timingRunning.store(true);
        if (!m_mediaThread->isRunning()) {
            // The thread holds its own reference to the shared block.
            auto* reference = new std::shared_ptr<MediaTiming>(m_media);
            // On success the thread owns this heap copy and deletes it in mediaThreadMain; on
            // failure it is still owned here.
            if (!m_mediaThread->start(&CorePlayer::mediaThreadMain, reference, 0))
                delete reference;
        }
        const double now = nowMs();
        m_frameStartTime = now;
        m_nextFrameTime = m_snapFrameTimes ? snapSlot(now) : now;
        publishClock();
        testAndKeep(m_media->m_wakeEvent);
        testAndKeep(m_media->m_tickDoneEvent);
        return true;
    }
    // A timer already running is kept with its old period, so changing the interval takes a
    // stopFrameTiming first.
    if (m_frameTimerCount < 1) {
        if (!startFrameTimer(m_frameInterval, kFrameTimerTolerance))
            return false;
        ++m_frameTimerCount;
    }
    m_frameStartTime = m_nextFrameTime = nowMs();
    return true;
}

// ---- The media thread's wake time

void CoreTickPart::updateWakeTime()
{
    scheduleNextWake();
}

void CoreTickPart::publishClock()
{
    if (!m_media)
        return;
    m_media->m_nextFrameTime.store(m_nextFrameTime);
    m_media->m_tickTime.store(m_tickTime);
    scheduleNextWake();
}

void CoreTickPart::scheduleNextWake()
{
    // No deadline is published before the tests below, so both early returns leave the thread with
    // the frame times alone to wait for.
    double wake = kNoDeadline;
    m_wakeTime = wake;
    if (m_media)
        m_media->m_nextWake.store(wake);
    if (m_shuttingDown)
        return;
    const bool allowed = allowsWakeDeadlines();
    if (m_media)
        m_media->m_deadlinesAllowed.store(allowed);
    if (!allowed)
        return;
    double network;
    {
        TMutexLocker lock(m_timingMutex);
        network = networkDeadline();
    }
    m_networkDeadlineSet = network != kNoDeadline;
    wake = std::min(wake, network);
    const double now = nowMs();
    if (m_oneShotDeadline > 0) {
        wake = std::min(wake, m_oneShotDeadline);
        if (m_oneShotDeadline >= now)
            m_oneShotDeadline = -1;
    }
    // A result at or before the last tick is overdue and moves to the next slot, so that the
    // thread does not spin on a past time. With the last tick and now both at 110 ms, a deadline
    // of 105 becomes about 116.67.
    wake = std::min(wake, intervalDeadline());
    // The local-connection managers' polls join when they exist.
    if (wake <= static_cast<double>(m_tickTime))
        wake = nextSlotAfter(now);
    m_wakeTime = wake;
    if (m_media) {
        m_media->m_nextFrameTime.store(m_nextFrameTime);
        m_media->m_tickTime.store(m_tickTime);
        m_media->m_nextWake.store(wake);
        // The thread may be in a wait computed from older values, and the signal ends it. The
        // stores come first, since the thread reads them once it wakes.
        if (wake < m_nextFrameTime)
            m_media->m_wakeEvent.signal();
    }
}

void CoreTickPart::noteSoundDeadline(double milliseconds)
{
    // A negative stored deadline means none is pending.
    if (m_oneShotDeadline < 0 || milliseconds < m_oneShotDeadline)
        m_oneShotDeadline = milliseconds;
}

void CoreTickPart::noteSoundActivity()
{
    m_lastActivityA = std::max(m_lastActivityA, nowMs());
}

// Runs on the media thread. Without recent activity, a wait of 17 ms grows to 100 with sound
// playing, to 200 with network work pending and to 500 otherwise; a longer wait is kept.
double CoreTickPart::throttleIdleWait(double now, double wait)
{
    if (now - m_lastActivityA < kRecentActivityMs || now - m_lastActivityB < kRecentActivityMs)
        return wait;
    if (soundPlaying())
        return std::max(wait, kSoundIdleWaitMs);
    bool networkBusy;
    {
        TMutexLocker lock(m_timingMutex);
        networkBusy = networkWorkPending();
    }
    if (networkBusy)
        return std::max(wait, kNetworkIdleWaitMs);
    return std::max(wait, kIdleWaitMs);
}

// ---- The media thread

double MediaTiming::nextWait(double now, bool* warmup)
{
    // The result is in milliseconds, and zero or less means tick without waiting. Outside warm-up,
    // with now at 1000 and the next frame at 1040 it is 41; an earlier wake at 1020 makes it 20.
    double wait;
    const int32_t warm = m_warmupFrames.load();
    *warmup = warm > 0;
    // Each warm-up call uses up one count and paces by the 1/60 s slot rather than the frame time.
    if (*warmup) {
        m_warmupFrames.store(warm - 1);
        wait = CorePlayer::kSnapPeriodMs;
    } else {
        wait = m_nextFrameTime.load() - now + 1;
    }
    const double wake = m_nextWake.load();
    if (wake < m_nextFrameTime.load()) {
        wait = wake - now;
        *warmup = false;
        if (wake > static_cast<double>(m_tickTime.load()))
            m_nextWake.store(kNoDeadline);
    }
    wait = std::min(wait, kLongestWaitMs);
    if (!m_timingRunning.load())
        wait = kLongestWaitMs;
    return wait;
}

// Called from the media thread, it sets a flag instead of ticking there. Requests made before
// runRequestedTick looks collapse into one tick.
void CoreTickPart::runTickOnMainThread()
{
    m_tickRequested.store(true, std::memory_order_release);
}

bool CoreTickPart::runRequestedTick()
{
    // The flag is cleared before the tick, so a request that arrives during it is kept for the
    // next call.
    if (!m_tickRequested.exchange(false, std::memory_order_acq_rel))
        return false;
    tick(&self(), true);
    return true;
}

void CoreTickPart::signalFrameEnd()
{
    ++m_frameEndSignals;
    if (m_media) {
        // The end time goes in before the signal, because the woken thread compares it with its
        // request time.
        m_media->m_tickDoneTime.store(m_lastTickEndTime);
        m_media->m_tickDoneEvent.signal();
    }
}

void CoreTickPart::mediaThreadMain(void* sharedState)
{
    // The thread's own reference: the block lives while either side holds
    // it.
    std::shared_ptr<MediaTiming> state = std::move(*static_cast<std::shared_ptr<MediaTiming>*>(sharedState));
    delete static_cast<std::shared_ptr<MediaTiming>*>(sharedState);
    MediaTiming& media = *state;

    if (media.m_timingRunning.load()) {
        media.withPlayer([](CorePlayer* player) { player->runTickOnMainThread(); });
        media.m_wakeEvent.reset();
    }
    media.withPlayer([](CorePlayer* player) { player->onMediaThreadStart(); });
    media.m_warmupFrames.store(MediaTiming::kWarmupFrames);

    while (!media.m_timingStop.load()) {
        double now = nowMs();
        bool warmup = false;
        double wait = media.nextWait(now, &warmup);
        if (!media.m_deadlinesAllowed.load()) {
            media.withPlayer([&](CorePlayer* player) {
                if (!player->m_idleThrottleOff)
                    wait = player->throttleIdleWait(now, wait);
            });
        }
        if (wait > 0) {
            if (media.beforeWait)
                media.beforeWait();
            if (media.m_timingStop.load())
                break;
            media.withPlayer([&](CorePlayer* player) { player->onMediaThreadWait(wait); });
            const bool timedOut = media.m_wakeEvent.wait(static_cast<int>(std::lrint(wait)));
            if (media.m_timingStop.load())
                break;
            if (timedOut) {
                // A plain timeout goes back to compute the wait anew, and the tick follows once
                // that wait is down to zero or less. An explicit wake of 0 or a warm-up wait goes
                // straight on to the tick.
                if (media.m_nextWake.load() == 0)
                    media.m_nextWake.store(MediaTiming::kNoDeadline);
                else if (!warmup)
                    continue;
            }
        }
        if (!media.m_timingRunning.load())
            continue;
        now = nowMs();
        media.m_tickRequestTime.store(now);
        const bool asked = media.withPlayer([](CorePlayer* player) { player->runTickOnMainThread(); });
        if (!asked)
            break;
        while (!media.m_timingStop.load() && media.m_timingRunning.load()) {
            // An old signal can end this wait early, so the end time is checked against the
            // request time. The time slice brings the loop back to its stop flags even when no
            // signal arrives.
            media.m_tickDoneEvent.wait(kTickDoneSliceMs);
            if (media.m_tickDoneTime.load() >= media.m_tickRequestTime.load())
                break;
        }
        // Signals raised during the tick are dropped: nextWait reads the published times afresh.
        media.m_wakeEvent.reset();
    }
    media.withPlayer([](CorePlayer* player) { player->onMediaThreadExit(); });
}

// The flags are set before both events are signalled, since the thread may be waiting on either.
// m_stopMediaThread stays set, so a later startFrameClockNow uses the platform timer.
void CoreTickPart::stopMediaThread()
{
    if (!m_media)
        return;
    m_stopMediaThread = true;
    m_media->m_timingStop.store(true);
    m_media->m_timingRunning.store(false);
    m_media->m_wakeEvent.signal();
    m_media->m_tickDoneEvent.signal();
    if (m_mediaThread)
        m_mediaThreadJoined = m_mediaThread->stopAndWait(kMediaThreadStopMs);
    // Joined or not, the thread never reaches the player again.
    m_media->detachPlayer();
    m_mediaThread.reset();
    m_media.reset();
    m_timingThreadActive = false;
}

// ---- Sound channel hand-over

void CoreTickPart::pushSoundChannel(CSoundChannel* channel)
{
    m_soundChannelLock.enter();
    m_soundChannels.push_back(channel);
    m_soundChannelLock.leave();
}

// Last in, first out; null when the list is empty.
CSoundChannel* CoreTickPart::popSoundChannel()
{
    m_soundChannelLock.enter();
    CSoundChannel* channel = nullptr;
    if (!m_soundChannels.empty()) {
        channel = m_soundChannels.back();
        m_soundChannels.pop_back();
    }
    m_soundChannelLock.leave();
    return channel;
}
