/*
 * Stores word-sized entries in chains picked by hash modulo the head count. Insert, lookup and
 * remove share that index and the virtual key comparison, so a subclass must give equal keys equal
 * hashes. Without a head array these calls just return false. Inserting may trigger growth, which
 * moves buckets between chains without releasing or reallocating them.
 */
#include "player/foundation/tables/HashTable.h"

#include "player/foundation/text/CaseFolding.h"
#include "vm/gc/SystemAlloc.h"

#include <bit>
#include <cassert>
#include <limits>

namespace {

constexpr int kGrowthFactor = 2;
constexpr int kHashRotation = 4;

void clearHeads(HashTable::Bucket** heads, int n) {
    for (int i = 0; i < n; ++i) {
        heads[i] = nullptr;
    }
}

}  // namespace

HashTable::HashTable(int initialSize) {
    // During construction the virtual array allocation resolves to this class, so a subclass
    // override does not supply the first array.
    initBuckets(initialSize);
}

HashTable::~HashTable() {
    // Virtual calls from here reach the base operations: entries left by a
    // subclass are released by the empty base releaseEntry.
    removeAll();
    freeBucketArray(m_buckets);
}

void* HashTable::operator new(size_t size) {
    return Krgc::systemAlloc(size);
}

void HashTable::operator delete(void* object) {
    Krgc::systemFree(object);
}

void HashTable::initBuckets(int n) {
    assert(n >= 0);
    if (m_buckets) {
        destroyBuckets();
    }
    m_numItems = 0;
    m_size = 0;
    if (n <= 0) {
        return;
    }
    m_buckets = newBucketArray(n);
    if (!m_buckets) {
        return;
    }
    clearHeads(m_buckets, n);
    // Set only once the array exists, so a failed allocation leaves size 0 beside the null array.
    m_size = n;
}

uint32_t HashTable::indexOf(uintptr_t key, uint32_t heads) const {
    return hashKey(key) % heads;
}

bool HashTable::insert(uintptr_t key, uintptr_t value) {
    if (!m_buckets) {
        return false;
    }
    Bucket*& head = m_buckets[indexOf(key, static_cast<uint32_t>(m_size))];
    Bucket* match = head;
    while (match && !keysEqual(match->key, key)) {
        match = match->next;
    }
    if (match) {
        // The old pair is released before being overwritten, and the entry count stays the same.
        releaseEntry(match->key, match->value);
    } else {
        match = newBucket();
        if (!match) {
            return false;
        }
        match->next = head;
        head = match;
        ++m_numItems;
    }
    match->key = key;
    match->value = value;
    // With 8 heads the fourth entry gives 4 >= 4 and doubles them to 16. A failed growth is
    // ignored: the entry is already stored and the chains merely get longer.
    if (m_numItems >= m_size / 2) {
        grow();
    }
    return true;
}

bool HashTable::grow() {
    if (!m_buckets) {
        return false;
    }
    // Computed in 64 bits: doubling 2^30 heads gives 2^31, which is refused here instead of
    // overflowing int.
    const int64_t grownSize = int64_t{m_size} * kGrowthFactor;
    if (grownSize > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    const int newSize = static_cast<int>(grownSize);
    Bucket** grown = newBucketArray(newSize);
    if (!grown) {
        return false;
    }
    clearHeads(grown, newSize);
    for (int i = 0; i < m_size; ++i) {
        Bucket* bucket = m_buckets[i];
        while (bucket) {
            // Saved first, because relinking overwrites the bucket's next. Pushing at the head
            // reverses the order of entries that land in the same new chain.
            Bucket* next = bucket->next;
            Bucket*& head = grown[indexOf(bucket->key, static_cast<uint32_t>(newSize))];
            bucket->next = head;
            head = bucket;
            bucket = next;
        }
    }
    freeBucketArray(m_buckets);
    m_buckets = grown;
    m_size = newSize;
    return true;
}

// On a miss the caller's value is left untouched.
bool HashTable::lookup(uintptr_t key, uintptr_t* value) const {
    if (!m_buckets) {
        return false;
    }
    for (Bucket* b = m_buckets[indexOf(key, static_cast<uint32_t>(m_size))]; b; b = b->next) {
        if (keysEqual(b->key, key)) {
            *value = b->value;
            return true;
        }
    }
    return false;
}

bool HashTable::remove(uintptr_t key) {
    if (!m_buckets) {
        return false;
    }
    // Walks the links rather than the buckets, so unlinking a chain's head and a later bucket is
    // the same write.
    for (Bucket** link = &m_buckets[indexOf(key, static_cast<uint32_t>(m_size))]; *link; link = &(*link)->next) {
        Bucket* b = *link;
        if (!keysEqual(b->key, key)) {
            continue;
        }
        *link = b->next;
        releaseEntry(b->key, b->value);
        freeBucket(b);
        --m_numItems;
        return true;
    }
    return false;
}

void HashTable::removeAll() {
    if (m_numItems == 0) {
        return;
    }
    for (int i = 0; i < m_size; ++i) {
        while (Bucket* b = m_buckets[i]) {
            // The bucket leaves its chain before its entry is released and its memory freed.
            m_buckets[i] = b->next;
            releaseEntry(b->key, b->value);
            freeBucket(b);
        }
    }
    m_numItems = 0;
}

void HashTable::destroyBuckets() {
    removeAll();
    freeBucketArray(m_buckets);
    m_buckets = nullptr;
}

void HashTable::forEachValue(ValueVisitor visitor, void* user) const {
    if (m_numItems == 0) {
        return;
    }
    for (int i = 0; i < m_size; ++i) {
        // The next link is read after the visitor returns, so a visitor must not remove the entry
        // it is given.
        for (Bucket* b = m_buckets[i]; b; b = b->next) {
            visitor(b->value, user);
        }
    }
}

void HashTable::forEachWhile(EntryVisitor visitor, void* user) const {
    if (m_numItems == 0) {
        return;
    }
    for (int i = 0; i < m_size; ++i) {
        for (Bucket* b = m_buckets[i]; b; b = b->next) {
            if (!visitor(b->key, b->value, user)) {
                return;
            }
        }
    }
}

uint32_t HashTable::hashStringNoCase(const char* s) {
    uint32_t h = 0;
    if (!s) {
        return h;
    }
    // Bytes are read unsigned, so values above 127 are not sign-extended. For "ab": 0x41, then
    // 0x410 ^ 0x42 = 0x452, the same as for "AB".
    for (const auto* p = reinterpret_cast<const uint8_t*>(s); *p; ++p) {
        h = std::rotl(h, kHashRotation) ^ foldToUpper(*p);
    }
    return h;
}

HashTable::Bucket* HashTable::newBucket() {
    return static_cast<Bucket*>(Krgc::systemAlloc(sizeof(Bucket), Krgc::kSystemAllocZero));
}

void HashTable::freeBucket(Bucket* bucket) {
    Krgc::systemFree(bucket);
}

HashTable::Bucket** HashTable::newBucketArray(int n) {
    return static_cast<Bucket**>(Krgc::systemAlloc(static_cast<size_t>(n) * sizeof(Bucket*)));
}

void HashTable::freeBucketArray(Bucket** buckets) {
    if (buckets) {
        Krgc::systemFree(buckets);
    }
}

uint32_t HashTable::hashKey(uintptr_t key) const {
    // The word itself, taken as an unsigned 32-bit number.
    return static_cast<uint32_t>(key);
}

bool HashTable::keysEqual(uintptr_t storedKey, uintptr_t key) const {
    // Compares the full word, so 64-bit keys that agree only in their low 32 bits share a chain
    // but stay separate entries.
    return storedKey == key;
}

void HashTable::releaseEntry(uintptr_t, uintptr_t) {}
