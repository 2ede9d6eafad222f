// The player's side of memory exhaustion (the test every entry makes, the
// destruction after an abort, the memory-status callback), its collector
// hooks over the script stacks, the rasteriser's per-thread allocators, and
// the screen step of the tick with its adaptive update interval.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/RasterGlobals.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/SpinLock.h"

#include <cmath>

namespace {

// Held only while an entry frame registers.
Krgc::SpinLock s_destroyEntryLock;

// Samples longer than this (clock jumps, long suspensions) are not averaged.
constexpr uint32_t kLongestSampleMs = 30000;
constexpr int32_t kAdaptIntervalMs = 500;

// The counted object an atom holds, directly or through a bound word whose
// value is an object; null for any other atom.
Krgc::RCObject* countedObjectOf(ScriptAtom atom)
{
    if (atom.isBound())
        atom = atom.effective();
    if (atom.kind() != ScriptAtom::kObject)
        return nullptr;
    return reinterpret_cast<Krgc::RCObject*>(atom.pointerValue());
}

void setPin(Krgc::RCObject* object, bool pin)
{
    uint32_t* composite = Krgc::RCObject::compositeOf(object);
    if (*composite == 0)
        return;
    if (pin)
        *composite |= Krgc::RCObject::kPinned;
    else
        *composite &= ~uint32_t{Krgc::RCObject::kPinned};
}

}  // namespace

// ---- Destruction after an abort

bool CoreFoundationAnswers::mustDestroyAfterAbort()
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    return heap && heap->status() == Krgc::kMemoryAbort && !m_destroyingAfterAbort
           && !Krgc::HeapEntryFrame::current();
}

void CoreFoundationAnswers::destroyAfterAbort()
{
    s_destroyEntryLock.lock();
    Krgc::HeapEntryFrame frame;
    s_destroyEntryLock.unlock();
    // A second abort while the player goes unwinds to this frame; the
    // being-destroyed flag stays set, so no later entry destroys it again,
    // and the frame is popped on leaving this scope. The steps that may
    // abort (the shutdown) run before the destructor, which cannot pass an
    // abort on.
    Krgc::GC* gc = m_gc;
    frame.run([&] {
        Krgc::GCAutoEnter enterCollector(gc);
        m_destroyingAfterAbort = true;
        m_outOfMemoryDestruction = 1;
        shutdown();
        CorePlayer::deleteSelf(&self());
    });
}

// ---- The memory-status callback

void CoreTickPart::memoryStatusChange(int /*oldStatus*/, int newStatus)
{
    if (newStatus == kStatusAborted) {
        if (m_glob)
            m_glob->setOutOfMemory(true);
        setQuitRequested(true);
        requestPlatformQuit(1);
        return;
    }
    if (newStatus != kStatusNormal)
        return;
    const bool collecting = m_gc && (m_gc->isMarking() || m_gc->isFinishing() || m_gc->isPresweeping());
    if (!collecting && m_flushBitmapsOnWarning)
        m_bitmapCache.purgeBytes(UINT64_MAX);
    if (m_releaseOnWarning && m_playing && !m_paused)
        m_releaseMemoryPending = true;
}

void CoreTickPart::purgeCaches()
{
    // The display list's cached render data goes with the bitmap cache's
    // items: the cached surfaces are items of that cache.
    m_bitmapCache.purgeBytes(UINT64_MAX);
}

// ---- Collector hooks

void CoreTickPart::pinAtomArray(const ScriptAtom* atoms, int32_t count, int direction)
{
    if (!atoms)
        return;
    for (int32_t i = 0; i < count; ++i) {
        if (Krgc::RCObject* object = countedObjectOf(atoms[i]))
            setPin(object, direction > 0);
    }
}

void CoreTickPart::pinScriptStackAtoms()
{
    ActionScriptStack& stack = argumentStack();
    pinAtomArray(stack.m_atoms, stack.m_iCount, 1);
    if (m_secondScriptStack)
        pinAtomArray(m_secondScriptStack->m_atoms, m_secondScriptStack->m_iCount, 1);
    // The action contexts' value arrays and the script name table join
    // with the classic interpreter that fills them.
    ++m_pinnedStacks;
}

void CoreTickPart::unpinScriptStackAtoms()
{
    ActionScriptStack& stack = argumentStack();
    pinAtomArray(stack.m_atoms, stack.m_iCount, -1);
    if (m_secondScriptStack)
        pinAtomArray(m_secondScriptStack->m_atoms, m_secondScriptStack->m_iCount, -1);
    --m_pinnedStacks;
}

// ---- Render allocators

RasterGlobals* CoreTickPart::renderGlobals() const
{
    return m_glob ? m_glob->renderGlobals() : nullptr;
}

void CoreTickPart::initRenderAllocators()
{
    if (m_glob && !m_glob->renderGlobals())
        m_glob->setRenderGlobals(std::make_unique<RasterGlobals>(static_cast<RasterPlayerServices*>(this)));
}

RasterThreadAllocators CoreTickPart::getRenderAllocators(int32_t slot)
{
    if (slot < 0 || slot >= kRasterThreadSlots || !m_glob)
        return {};
    initRenderAllocators();
    return m_glob->renderGlobals()->threadAllocators(slot);
}

RasterThreadAllocators CoreRasterAnswers::rasterThreadAllocators(int32_t slot)
{
    return getRenderAllocators(slot);
}

void CoreTickPart::freeRenderAllocators()
{
    // The record answers its player's services: it goes with the player
    // that made it (workers stopped first), and the next player that draws
    // makes a new one.
    RasterGlobals* globals = renderGlobals();
    if (!globals || globals->services() != static_cast<RasterPlayerServices*>(this))
        return;
    globals->destroyWorkerPool();
    m_glob->setRenderGlobals(nullptr);
}

// ---- Running averages

void CorePlayerState::SampleAverage::add(uint32_t sample)
{
    if (index >= kRunningAverageSamples) {
        for (uint32_t& slot : samples)
            slot = sample;
        sum = sample * kRunningAverageSamples;
        index = 0;
        return;
    }
    sum = sum - samples[index] + sample;
    samples[index] = sample;
    index = (index + 1) % kRunningAverageSamples;
}

// ---- The screen step

void CoreTickPart::updateScreens()
{
    const int32_t now = getElapsedMilliseconds();
    m_statsMark = now;
    if (elapsedMillisecondsBetween(m_lastScreenUpdate, now) < m_minUpdateInterval) {
        ++m_statsSkips;
    } else {
        m_lastScreenUpdate = now;
        // Each view's drawing begins with the "render" its content asked for.
        for (DisplayList* list : frameDisplayLists())
            dispatchQueuedRender(list);
        updateViewsScreen();
        const uint32_t renderTime = static_cast<uint32_t>(elapsedMillisecondsBetween(m_statsMark, getElapsedMilliseconds()));
        if (renderTime <= kLongestSampleMs)
            m_renderTimeAverage.add(renderTime);
    }
    const uint32_t scriptTime = static_cast<uint32_t>(m_statsMark - m_tickTime);
    if (scriptTime <= kLongestSampleMs)
        m_scriptTimeAverage.add(scriptTime);
    if (m_glob && (m_glob->statisticsSwitch() & 1))
        sampleStatistics();
}

void CoreTickPart::adaptUpdateInterval()
{
    if (!m_adaptRate.enabled) {
        m_minUpdateInterval = 0;
        return;
    }
    const uint32_t interval = static_cast<uint32_t>(m_tickTime - m_previousFrameTime);
    if (interval <= kLongestSampleMs)
        m_frameIntervalAverage.add(interval);
    if (m_framesPlayedThisTick > 1) {
        m_updateDivisor = 8;
        m_minUpdateInterval = 0;
    }
    if (m_tickTime - m_nextAdaptTime < 0)
        return;
    m_nextAdaptTime = m_tickTime + kAdaptIntervalMs;

    const int32_t mean = static_cast<int32_t>(m_frameIntervalAverage.sum / 8);
    const int32_t frameInterval = std::max(static_cast<int32_t>(std::lrint(framePeriodMs())), m_adaptRate.maxIntervalMs);
    if (m_minUpdateInterval == 0 && mean <= m_adaptRate.triggerMs)
        return;
    const int32_t m = static_cast<int32_t>(m_renderTimeAverage.sum / 8);
    int32_t s = static_cast<int32_t>(m_scriptTimeAverage.sum & ~uint32_t{7});
    if (s == 0)
        s = 8;
    int32_t k = 8;
    int32_t t = s + 8 * m;
    while (t / k < m_adaptRate.minRenderMs) {
        const int32_t candidateK = k - 1;
        const int32_t candidateT = s + candidateK * m;
        if (frameInterval > candidateT / 8 || candidateK <= 0)
            break;
        k = candidateK;
        t = candidateT;
    }
    t = s + k * m;
    if (k * m < 8 * m && 8 * mean - t > (8 * mean) / 4) {
        m_minUpdateInterval = t / k;
        m_updateDivisor = static_cast<int16_t>(k);
    } else if (k > m_updateDivisor) {
        m_minUpdateInterval = k == 8 ? 0 : t / k;
        m_updateDivisor = static_cast<int16_t>(k);
    } else {
        m_updateDivisor = static_cast<int16_t>(k);
    }
}
