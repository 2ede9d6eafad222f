// A fixed-capacity cache that keeps the most recently built derived tables
// strongly reachable. Owners hold their derived tables only through weak
// references, so the collector may reclaim them; the cache keeps the tables
// of the classes and methods in current use alive. Once full, every addition
// replaces one random item: no bookkeeping per lookup is needed, because the
// cached tables are never looked up through the cache.
#pragma once

#include "vm/core/TRandomFast.h"
#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

namespace tolvane {

class QCachedItem;

class QCache : public Krgc::GCFinalizedObject {
public:
    // The capacity that means "no limit".
    static constexpr uint32_t kUnlimited = UINT32_MAX;

    // A new empty cache on the collector's heap (zeroed, scanned, finalised).
    static QCache* create(Krgc::GC* gc, uint32_t capacity);

    QCache(Krgc::GC* gc, uint32_t capacity);
    ~QCache() override;

    // Enters item as the newest; when the cache was full, unlinks a random
    // older item and answers it (else null).
    QCachedItem* add(QCachedItem* item);
    // Unlinks every item; the capacity stays.
    void flush();
    // flush, then the new capacity. The replacement step needs room for at
    // least one item: a capacity of 0 holds one.
    void resize(uint32_t capacity);

    QCachedItem* head() const { return m_head; }
    int32_t count() const { return m_count; }
    uint32_t capacity() const { return m_max; }
    // The generator of the replacement step (tests set its state).
    TRandomFast& generator() { return m_random; }

private:
    // The time of day in milliseconds, wrapped to 32 bits.
    static uint32_t timeOfDayMilliseconds();
    void seed();
    // Unlinks the item at position index of the list (0 is the head).
    QCachedItem* unlinkAt(int32_t index);

    Krgc::GC* m_gc;
    QCachedItem* m_head = nullptr;
    int32_t m_count = 0;
    uint32_t m_max = 0;
    TRandomFast m_random;
};

}  // namespace tolvane
