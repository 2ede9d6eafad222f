/*
 * Keeps the state the process's players share: the page heap's limits, the list of live players
 * and the memory release that runs over them. The list is the hub: registering a player raises the
 * heap's destruction gate, and a release ends once each listed player has reported. Walks go by
 * index, so leaving during one only empties a slot, which the outermost endWalk removes. The
 * destructor undoes what is still held, even when users remain.
 */
#include "player/core/globals/CoreGlobals.h"

#include "player/core/classic/CharacterSetHandler.h"
#include "player/foundation/platform/CoreFileManager.h"
#include "player/foundation/platform/VirtualGlobals.h"

#include "render/software/RasterGlobals.h"
#include "vm/gc/GCHeap.h"

#include <algorithm>

namespace {

// Saturates, since a plain cast would wrap: 2^32 pages would become 0, which the limit setters
// take for "no copy yet".
uint32_t toPages32(uint64_t pages)
{
    return static_cast<uint32_t>(std::min<uint64_t>(pages, UINT32_MAX));
}

}  // namespace

uint32_t CoreGlobals::setHeapSoftLimit(uint32_t pages)
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (m_heapSoftLimit == 0 && heap)
        m_heapSoftLimit = toPages32(heap->config().heapSoftLimit);
    if (pages != 0)
        m_heapSoftLimit = pages;
    // Without a heap the limit is only remembered; a later call with 0 pages hands it over once a
    // heap exists.
    if (heap)
        heap->setHeapSoftLimit(m_heapSoftLimit);
    return m_heapSoftLimit;
}

uint32_t CoreGlobals::setHeapHardLimit(uint32_t pages)
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (m_heapHardLimit == 0 && heap)
        m_heapHardLimit = toPages32(heap->config().heapLimit);
    if (pages != 0)
        m_heapHardLimit = pages;
    if (heap)
        heap->setHeapLimit(m_heapHardLimit);
    return m_heapHardLimit;
}

CoreGlobals::CoreGlobals() = default;

CoreGlobals::~CoreGlobals() noexcept
{
    // Outstanding users are dropped together, so the teardown runs once however many acquires were
    // left without a release.
    if (m_users > 0) {
        m_users = 0;
        tearDownMembers();
    }
    // A mixer asked for outside any acquire goes with the globals.
    tearDownSoundMembers();
    if (m_ownsVirtualGlobals)
        delete m_virtualGlobals;
    m_asyncManager.closeAllClients();
    if (m_holdsHeapGate) {
        if (Krgc::GCHeap* heap = Krgc::GCHeap::instance())
            heap->setDestructionGate(0);
    }
    if (m_renderGlobals)
        m_renderGlobals->destroyWorkerPool();
}

void CoreGlobals::setRenderGlobals(std::unique_ptr<RasterGlobals> globals)
{
    m_renderGlobals = std::move(globals);
}

void CoreGlobals::handleMemoryPressure()
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (!heap || heap->status() != Krgc::kMemorySoftLimit)
        return;
    ++m_memoryPressurePasses;
    heap->decommitFreeMemory();
}

void CoreGlobals::registerPlayer(CorePlayer* player)
{
    if (player && !hasPlayer(player))
        m_players.push_back(player);
    // A heap that aborts is not destroyed when its last entry leaves: each
    // player is destroyed at its next entry, which needs its collector, and
    // the collectors' owner destroys the heap after them.
    if (!m_holdsHeapGate && !m_players.empty()) {
        if (Krgc::GCHeap* heap = Krgc::GCHeap::instance()) {
            heap->setDestructionGate(1);
            m_holdsHeapGate = true;
        }
    }
}

void CoreGlobals::unregisterPlayer(CorePlayer* player)
{
    // During a walk a null argument could match an emptied slot, so the test below checks the
    // player as well as the search result.
    auto found = std::find(m_players.begin(), m_players.end(), player);
    if (found == m_players.end() || !player)
        return;
    // A walk in progress keeps its indexes: the entry is emptied and the
    // list closes up when the walk ends.
    if (m_walks > 0)
        *found = nullptr;
    else
        m_players.erase(found);
    // A stale report must not stay: a later player built at the same address would count as having
    // released its caches.
    m_released.erase(std::remove(m_released.begin(), m_released.end(), player), m_released.end());
}

bool CoreGlobals::hasPlayer(const CorePlayer* player) const
{
    return player && std::find(m_players.begin(), m_players.end(), player) != m_players.end();
}

size_t CoreGlobals::playerCount() const
{
    return static_cast<size_t>(std::count_if(m_players.begin(), m_players.end(), [](CorePlayer* p) { return p; }));
}

void CoreGlobals::endWalk()
{
    if (--m_walks == 0)
        m_players.erase(std::remove(m_players.begin(), m_players.end(), nullptr), m_players.end());
}

void CoreGlobals::beginMemoryRelease()
{
    // Beginning again during a release discards the reports so far, so each player must report
    // anew.
    m_releasingMemory = true;
    m_released.clear();
}

void CoreGlobals::finishMemoryRelease(CorePlayer* player)
{
    if (!m_releasingMemory)
        return;
    if (player && std::find(m_released.begin(), m_released.end(), player) == m_released.end())
        m_released.push_back(player);
    // With players A and B listed, A's report returns here because B is missing; B's report falls
    // through and the count rises by one. Emptied slots are not waited for.
    for (CorePlayer* p : m_players) {
        if (p && std::find(m_released.begin(), m_released.end(), p) == m_released.end())
            return;
    }
    m_releasingMemory = false;
    m_released.clear();
    ++m_completedReleases;
}
