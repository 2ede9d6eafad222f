/*
 * Decides under the entry lock whether this thread gets a heap frame; a scope left without one
 * makes run() answer false.
 */
#include "shell/ios/CTVMEntry.h"

#include "player/core/globals/CTGlobals.h"
#include "vm/gc/GCHeap.h"

namespace {

// The lock of entries made before any globals exist.
Krgc::EntryLock s_shellEntryLock;

}  // namespace

Krgc::EntryLock& CTVMEntry::entryLock(CoreGlobals* globals)
{
    if (!globals)
        globals = CTGlobals::s_platformGlobals;
    return globals ? globals->processEntryLock() : s_shellEntryLock;
}

CTVMEntry::CTVMEntry(CorePlayer* player, Half half, CoreGlobals* globals)
    : m_player(player), m_half(half)
{
    // A HeapOnly scope skips this test, so a pending destruction waits for a Full entry.
    if (player && half == Half::Full && player->mustDestroyAfterAbort()) {
        player->destroyAfterAbort();
        m_player = nullptr;
        m_destroyedPlayer = true;
        return;
    }
    // The player's own globals win over the argument.
    Krgc::EntryLock& lock = entryLock(player && player->coreGlobals() ? player->coreGlobals() : globals);
    lock.lock();
    if (Krgc::GCHeap::mustNotEnter()) {
        lock.unlock();
        return;
    }
    m_frame.emplace();
    lock.unlock();
}
