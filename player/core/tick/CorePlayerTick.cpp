// The tick and what it runs: the entry checks and protocol, the pre-check,
// the play step with the frame clock, the per-frame work and the automatic
// quality governor.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/MovieClipLoader.h"

#include "media/sound/live/CoreMicrophoneManager.h"

#include "platform/sockets/ClassicXmlSocket.h"
#include "player/core/tick/CoreSharedObjects.h"
#include "player/core/globals/Profiler.h"
#include "player/display/actions/ActionList.h"
#include "player/display/actions/ScriptThreadList.h"
#include "player/security/PolicyFileManager.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "text/glyphs/Pellior.h"
#include "vm/core/AvmCoreAutoEnter.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/SpinLock.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

Krgc::SpinLock s_entryLock;

constexpr double kDefaultFramePeriodMs = 1000.0 / 12.0;
constexpr double kPumpBudgetShare = 0.33;
constexpr int32_t kGovernorIntervalMs = 500;

int32_t roundToInt(double value)
{
    return static_cast<int32_t>(std::lrint(value));
}

// The frame time snapped down to a multiple of 1/60 s. A multiple itself
// (k x 16.666666666666668) times 0.06 can fall a rounding error below k,
// which would snap it a whole slot early and let the next tick run a frame
// one millisecond later; the tolerance keeps multiples on their own slot.
double snapDown(double time)
{
    constexpr double kRoundingTolerance = 1e-9;
    return std::floor(time * 0.06 + kRoundingTolerance) * CorePlayer::kSnapPeriodMs;
}

// The end of a tick (the next wake time, the end time, the frame-end
// signal, the hub's count lowered): runs on every path once the tick has
// raised the hub's count, an unwinding exception included.
class EndOfTick {
public:
    EndOfTick(CorePlayer* player, ASyncManager* hub) : m_player(player), m_hub(hub)
    {
        if (m_hub)
            m_hub->incrementBusyCount();
        m_player->m_inTick = true;
    }
    ~EndOfTick()
    {
        m_player->m_inTick = false;
        if (m_player->m_timingThreadActive) {
            m_player->updateWakeTime();
            m_player->m_lastTickEndTime = static_cast<double>(getElapsedMilliseconds());
            m_player->signalFrameEnd();
        }
        if (m_hub)
            m_hub->decrementBusyCount();
    }
    EndOfTick(const EndOfTick&) = delete;
    EndOfTick& operator=(const EndOfTick&) = delete;

private:
    CorePlayer* m_player;
    ASyncManager* m_hub;
};

}  // namespace

// ---- The tick

Krgc::SpinLock& CoreTickPart::entryLock()
{
    return s_entryLock;
}

void CoreTickPart::tick(CorePlayer* player, bool render)
{
    if (!player)
        return;
    if (player->mustDestroyAfterAbort()) {
        player->destroyAfterAbort();
        return;
    }
    s_entryLock.lock();
    if (Krgc::GCHeap::mustNotEnter()) {
        s_entryLock.unlock();
        return;
    }
    Krgc::HeapEntryFrame frame;
    s_entryLock.unlock();
    // An out-of-memory abort unwinds to the frame; the next entry then
    // destroys the player.
    frame.run([&] {
        Krgc::GCAutoEnter enterCollector(player->m_gc);
        // An abort that unwinds the tick restores the core's call stack as
        // it was here (a player without a core enters none).
        std::optional<tolvane::AvmCoreAutoEnter> enterCore;
        if (tolvane::AvmCore* core = player->deliveryCore())
            enterCore.emplace(core);
        [[maybe_unused]] PlayerScopeGuard guard;
        EndOfTick end(player, player->asyncManager());
        if (!player->canRunFrame() || !player->doPlay(render) || !player->runFrames())
            return;
        player->doPeriodicWork();
        player->updateViews();
    });
}

bool CoreTickPart::canRunFrame()
{
    // The frame's mark for the sampler: pushed and popped at once (inert
    // without a core or a sampler).
    {
        SamplerPseudoFrame mark(deliveryCore(), kEnterFrameLabel);
    }
    if (m_paused || m_holdCount > 0 || tickBlocked())
        return false;
    if (ASyncManager* hub = asyncManager()) {
        // Work finished on the background worker completes here too, on the
        // main thread (a decoded image is attached to its Loader).
        hub->processMessagesFromCore(static_cast<int>(framePeriodMs() * kPumpBudgetShare));
        hub->deleteFinishedClients(this);
    }
    if (!m_started)
        return false;
    if (m_callDepth != 0) {
        // A tick from inside running script: the play step services the
        // owners, no frame runs.
        if (m_paused)
            return false;
        doPlay(true);
        return false;
    }
    if (m_releaseMemoryPending) {
        releaseCaches();
        m_releaseMemoryPending = false;
        if (m_glob)
            m_glob->finishMemoryRelease(&self());
    }
    return true;
}

double CoreTickPart::framePeriodMs() const
{
    ScriptPlayer* root = rootMovie();
    const double period = root && root->m_frameInterval > 0 ? root->m_frameInterval : kDefaultFramePeriodMs;
    // While a video plays the frame rate is held to the video limit.
    if (m_videoFrameRateLimit > 0)
        return std::max(period, 1000.0 / m_videoFrameRateLimit);
    return period;
}

void CoreTickPart::releaseCaches()
{
    // Glyph caches of the display list come with the text renderer.
    m_bitmapCache.purgeBytes(UINT64_MAX);
}

void CoreTickPart::doPeriodicWork()
{
    updateScreens();
}

void CoreTickPart::resetFrameClock(bool timingThread)
{
    const double now = static_cast<double>(getElapsedMilliseconds());
    m_frameStartTime = now;
    m_nextFrameTime = m_snapFrameTimes ? snapDown(now) : now;
    m_timingThreadActive = timingThread;
}

// ---- The play step

bool CoreTickPart::doPlay(bool render)
{
    if (checkQuit())
        return false;
    // The XML sockets' connect attempts: time-outs and forgotten objects.
    if (m_socketRecords)
        processSocketRecords(*this);
    // The RTMP connections' replies, events and status codes.
    self().serviceRtmpConnections();
    if (m_actionHold && m_runningActions)
        return false;
    // Host commands kept while actions were collected reach the platform.
    if (hostCommandPending())
        deliverPendingHostCommands();
    recordFrameSample(Profiler::kTagPlayStep, true);
    if (m_actionsManager)
        m_actionsManager->notifyTick();

    const int32_t mouseNow = getElapsedMilliseconds();
    if (m_mouseRecordTime != 0 && m_mouseRecordTarget && m_mouseRecordTarget->get()
        && static_cast<int64_t>(mouseNow) - m_mouseRecordTime > kMouseRecordMs) {
        m_mouseRecordTime = 0;
        m_mouseRecordTarget = nullptr;
    }

    m_framesDue = m_paused ? 0 : 1;
    m_soundSyncThread = nullptr;
    m_tickTime = getElapsedMilliseconds();

    // Finished shader jobs hand their results back on this thread.
    if (m_shaderJobManager)
        m_shaderJobManager->poll();
    // The cameras copy their newest frames into the Video objects that show
    // them; new pictures are put on screen before the next frame is due.
    PlayerCameras* cameras = self().existingCameras();
    const bool newContent = cameras && cameras->tickAll();
    if (newContent && render && m_tickTime < roundToInt(m_nextFrameTime))
        updateViewsScreen();
    // Local and file transfers: the global, then the per-user local
    // connection manager, then the file reference manager.
    self().pollLocalConnections();
    self().serviceFileReferences();

    SoundSync sync;
    if (!m_paused && serviceSoundMix() && findSoundSync(&sync)) {
        int32_t framesDue = sync.blockNumber - sync.timeline->m_currentFrame;
        if (currentVersion() > 5)
            correctForLatency(m_tickTime - roundToInt(m_nextFrameTime), sync, &framesDue);
        m_framesDue = framesDue;
        m_soundSyncThread = sync.timeline;
        if (m_framesDue > 0)
            return true;
        if (m_timingThreadActive) {
            const double offset = framePeriodMs();
            if (m_snapFrameTimes) {
                m_frameStartTime = m_tickTime + std::max(offset, kSnapPeriodMs);
                m_nextFrameTime = snapDown(m_frameStartTime);
            } else {
                m_frameStartTime = m_nextFrameTime = m_tickTime + offset;
            }
        }
        return false;
    }

    if (!render || m_tickTime >= roundToInt(m_nextFrameTime))
        return true;
    runTimers(true);
    processSoundComplete();
    recordFrameSample(Profiler::kTagIdle, true);
    return false;
}

void CoreTickPart::correctForLatency(int32_t sample, const SoundSync& sync, int32_t* framesDue)
{
    m_latencyRing[m_latencyIndex] = sample;
    m_latencyIndex = (m_latencyIndex + 1) % kLatencySamples;
    int32_t largest = std::max(0, m_latencyRing[0]);
    int64_t sum = m_latencyRing[0];
    for (int i = 1; i < kLatencySamples; ++i) {
        largest = std::max(largest, m_latencyRing[i]);
        sum += m_latencyRing[i];
    }
    const int64_t mean = (sum - largest) / 4;
    if (mean >= 11 && mean <= 999) {
        const int shift = 3 - std::clamp(sync.rateCode, 0, 3);
        const int64_t blockMs = (static_cast<int64_t>(sync.blockLength) << shift) * 10 / 441;
        // A block shorter than a millisecond gets no correction.
        if (blockMs == 0)
            return;
        const double period = framePeriodMs();
        const int64_t ahead = std::lrint(period * 0.5) + static_cast<int64_t>(period) + mean;
        *framesDue += static_cast<int32_t>(ahead / blockMs);
        return;
    }
    if (largest != 0)
        std::fill(std::begin(m_latencyRing), std::end(m_latencyRing), 0);
}

void CoreTickPart::advanceFrameClock()
{
    double period = framePeriodMs();
    if (m_snapFrameTimes && period < kSnapPeriodMs)
        period = kSnapPeriodMs;
    m_frameStartTime += m_framesDue * period;
    const double late = m_tickTime - m_frameStartTime;
    if (late > 2 * period || late < -2 * period)
        m_frameStartTime = m_tickTime;
    if (!m_snapFrameTimes)
        m_nextFrameTime = m_frameStartTime;
    else if (m_tickTime <= m_frameStartTime)
        m_nextFrameTime = snapDown(m_frameStartTime);
}

// ---- The per-frame work

void CorePlayerState::RunningAverage::add(int32_t sample)
{
    sum -= q[next];
    q[next] = sample;
    sum += sample;
    next = (next + 1) % qt;
    count = std::min<int32_t>(count + 1, qt);
}

void CoreTickPart::updateFrameRateGovernor()
{
    if (!m_glob || !m_glob->frameRateGovernorEnabled())
        return;
    m_runningAverages[0].add(m_tickTime - m_lastFrameTime);
    if (m_tickTime - m_governorTime < kGovernorIntervalMs)
        return;
    m_governorTime = m_tickTime;
    // One frame drawn per tick: the drawing decision belongs to the screen
    // updates, which read the average.
    m_framesToDraw = 1;
}

bool CoreTickPart::runFrames()
{
    updateFrameRateGovernor();
    m_framesPlayedThisTick = m_framesDue;
    adaptUpdateInterval();
    m_previousFrameTime = m_tickTime;
    m_lastFrameTime = m_tickTime;
    advanceFrameClock();
    m_bitmapCache.nextFrame();
    // The distance-field renderer's caches let go of what 30 seconds of
    // frames did not use.
    pellior::pelliorAgeFrame(this, m_tickTime);
    if (m_framesDue > 1)
        m_framesSkipped += m_framesDue - 1;
    m_framesRun += m_framesDue;
    m_statsFrames += m_framesDue;
    while (m_framesDue > 0) {
        --m_framesDue;
        advanceTimelines();
        // Variable watchers are refreshed with the classic variable store.
        m_refreshWatchers = false;
        broadcastEnterFrame();
        // The platform's per-frame hook sits between the broadcast and the
        // timers.
        idleHook();
        runTimers(false);
        processSoundComplete();
        if (CoreMicrophoneManager* microphones = existingMicrophoneManager())
            microphones->dispatchEvents();
        if (ActionList* frameActions = actionList(kFrameActionList))
            frameActions->appendList(actionList(kDeferredActionList));
        recordFrameSample(Profiler::kTagBeforeActions, false);
        doActions(0);
        // Calls deferred while actions ran are made once the actions are done.
        runDeferredCalls();
        executeQueued();
        initialiseLoadedMovies();
        recordFrameSample(Profiler::kTagAfterActions, false);
    }
    // Shared objects are serviced after the frames (no flush: mode 2).
    if (m_sharedObjects)
        m_sharedObjects->registry().service(SharedObjectRegistry::kServiceFrame);
    self().sendRemotingPackets();
    processLoadResults();
    if (m_policyFileManager)
        m_policyFileManager->service();
    processDeferredObjects();
    if (m_mouseState == 1 && mainDisplayList())
        processMouseEvent(2, m_mousePos.x, m_mousePos.y);
    return true;
}

void CoreTickPart::advanceTimelines()
{
    // The list's own walk: a timeline that dies during the frame leaves an
    // empty slot behind the walk, one made during it is listed above it and
    // waits for the next frame. A timeline whose streaming sound paces it
    // waits while its sound is behind it.
    NewScriptThreadListIterator walk(&m_newTimelines);
    while (ScriptThread* timeline = walk.next()) {
        if (!timelineWaitsForSound(timeline))
            timeline->advanceFrame(1, false);
    }
}

void CoreTickPart::initialiseLoadedMovies()
{
    // A movie is ready once it holds its loader's record, has all its data
    // and has run its first frame.
    std::vector<ScriptPlayer*> ready;
    for (ScriptThreadList::STElement* e = m_loadedMovies.m_head; e; e = e->next) {
        auto* movie = static_cast<ScriptPlayer*>(e->thread);
        if (movie && movie->m_loaderRecord && movie->m_loadComplete && movie->m_currentFrame >= 0)
            ready.push_back(movie);
    }
    for (ScriptPlayer* movie : ready) {
        m_loadedMovies.remove(movie);
        MovieClipLoader* record = movie->m_loaderRecord;
        // A call below may start a load that replaces the record.
        if (!record || !record->loaderObject)
            continue;
        ZinthString path;
        MovieClipLoader::copyTargetPath(&path, record);
        ScriptThread* target = path.length() > 0 ? findTimelineByPath(rootMovie(), path.buffer(), nullptr) : nullptr;
        if (!target)
            target = movie;
        ScriptObject* loader = record->loaderObject;
        loader->incrementRef();
        const ScriptAtom argument = ScriptAtom::ofPointer(ensureTimelineScriptObject(target), ScriptAtom::kObject);
        callMethodByNameWithArgs(loader, "onLoadInit", &argument, 1, false);
        loader->decrementRef();
    }
}

void CoreTickPart::processDeferredObjects()
{
    // The classic deferred objects are queued by the classic calls.
}

void CoreTickPart::updateViews()
{
    if (m_autoQuality) {
        const double period = framePeriodMs();
        const int32_t lateness = getElapsedMilliseconds() - m_tickTime;
        if (lateness > period || m_framesDue > 1)
            ++m_slowTicks;
        else if (lateness < std::lrint(period * 0.25))
            ++m_fastTicks;
        ++m_measuredTicks;
        if (m_measuredTicks > 4 && m_qualityTicks > 10) {
            int32_t level = m_quality;
            if (m_quality == kQualityHigh) {
                if (m_measuredTicks < 3 * m_slowTicks)
                    level = kQualityLow;
            } else if (m_measuredTicks < 3 * m_fastTicks) {
                level = kQualityHigh;
            }
            if (level != m_quality) {
                m_quality = level;
                m_qualityTicks = 0;
                relayoutViews(2);
            }
        }
        ++m_qualityTicks;
    }
    recordFrameSample(Profiler::kTagIdle, true);
}

// A frame-timing sample, only while the profiler records frames. The play
// step's and the view update's samples leave out all-access content; the
// frame runner's are left out while frames are suspended.
void CoreTickPart::recordFrameSample(uint8_t tag, bool checkContext)
{
    Profiler* recorder = m_profiler.get();
    if (!recorder || !recorder->mProfilingDataWanted || !recorder->mFrameProfilingOn)
        return;
    if (checkContext ? securityContextDomainFlag(m_activeSecurityContext) : m_suspendCount > 0)
        return;
    recorder->recordSample(tag);
}
