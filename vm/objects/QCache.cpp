/*
 * Keeps collected items reachable through a singly linked list, newest at the head, that runs
 * through the items' own link fields. The constructor seeds the random generator and sets the
 * capacity; add then pushes at the head, first unlinking a random member if the count has reached
 * capacity. An item that leaves the list must have its link cleared before it can be added again,
 * so unlinkAt and flush both do this.
 */
#include "vm/objects/QCache.h"

#include "vm/gc/GC.h"
#include "vm/objects/QCachedItem.h"

#include <sys/time.h>

#include <cassert>

namespace tolvane {

using Krgc::GC;

namespace {

constexpr uint32_t kFeedbackTaps = 0x48000000u;
constexpr uint32_t kSequenceLength = 0x7FFFFFFFu;

}  // namespace

QCache* QCache::create(GC* gc, uint32_t capacity)
{
    return new (gc, GC::kZero | GC::kContainsPointers) QCache(gc, capacity);
}

QCache::QCache(GC* gc, uint32_t capacity)
    : m_gc(gc)
{
    seed();
    resize(capacity);
}

QCache::~QCache()
{
    flush();
}

uint32_t QCache::timeOfDayMilliseconds()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec) / 1000u);
}

void QCache::seed()
{
    m_random.uValue = timeOfDayMilliseconds();
    m_random.uXorMask = kFeedbackTaps;
    m_random.uSequenceLength = kSequenceLength;
}

QCachedItem* QCache::add(QCachedItem* item)
{
    assert(item && !item->m_next && item != m_head && "an item belongs to at most one cache");
    QCachedItem* victim = nullptr;
    // Eviction comes before linking, so the new item can't be its own victim.
    if (static_cast<uint32_t>(m_count) >= m_max && m_count > 0) {
        // The generator seeds itself from its own clock when it reads 0; the
        // cache's seed is the time of day.
        if (m_random.uValue == 0)
            seed();
        const auto r = static_cast<uint32_t>(m_random.random());
        // With three items and r = 7, 7 % 3 = 1 unlinks the second newest.
        victim = unlinkAt(static_cast<int32_t>(r % static_cast<uint32_t>(m_count)));
    }
    GC::writeBarrier(&item->m_next, m_head);
    GC::writeBarrierInObject(m_gc, this, &m_head, item);
    ++m_count;
    return victim;
}

QCachedItem* QCache::unlinkAt(int32_t index)
{
    assert(index >= 0 && index < m_count);
    // The victim's successor moves to a holder the marker may have scanned
    // already: the stores go through the barrier.
    QCachedItem* victim;
    if (index == 0) {
        victim = m_head;
        GC::writeBarrierInObject(m_gc, this, &m_head, victim->m_next);
    } else {
        QCachedItem* previous = m_head;
        // Stops at the predecessor: index 1 takes no step, index 3 takes two.
        for (int32_t i = 1; i < index; ++i)
            previous = previous->m_next;
        victim = previous->m_next;
        GC::writeBarrier(&previous->m_next, victim->m_next);
    }
    victim->m_next = nullptr;
    --m_count;
    return victim;
}

void QCache::flush()
{
    for (QCachedItem* item = m_head; item;) {
        // Read before the link is cleared, or the rest of the list would be lost.
        QCachedItem* next = item->m_next;
        item->m_next = nullptr;
        item = next;
    }
    m_head = nullptr;
    m_count = 0;
}

// Emptying first keeps the count from exceeding a smaller new capacity.
void QCache::resize(uint32_t capacity)
{
    flush();
    m_max = capacity == 0 ? 1 : capacity;
}

}  // namespace tolvane
