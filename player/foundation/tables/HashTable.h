// HashTable: the player's chained hash table of word-sized keys and values.
//
// Entries live in separately chained buckets. Hashing, key comparison, entry
// release and bucket allocation are virtual, so a subclass decides what a key
// is and who owns it. The table doubles its chain heads as soon as the entry
// count reaches half their number, relinking the existing buckets.
//
// The base destructor releases leftover entries through the base (empty)
// releaseEntry: a subclass that owns entries empties the table in its own
// destructor, while its own releaseEntry is still in place.
#pragma once

#include <cstddef>
#include <cstdint>

class HashTable {
public:
    struct Bucket {
        Bucket* next;
        uintptr_t key;
        uintptr_t value;
    };

    using ValueVisitor = void (*)(uintptr_t value, void* user);
    // Returns false to stop the walk.
    using EntryVisitor = bool (*)(uintptr_t key, uintptr_t value, void* user);

    explicit HashTable(int initialSize);
    virtual ~HashTable();
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // Tables created with new live in system memory.
    static void* operator new(size_t size);
    static void operator delete(void* object);

    // n = 0 leaves the table without head array; so does an array that cannot
    // be had. Empties the table first when it has entries.
    void initBuckets(int n);
    // Inserts or replaces; false only without head array or bucket.
    bool insert(uintptr_t key, uintptr_t value);
    bool lookup(uintptr_t key, uintptr_t* value) const;
    bool remove(uintptr_t key);
    void removeAll();
    // removeAll, then frees the head array; the size is kept.
    void destroyBuckets();
    // Visits every entry: indices ascending, each chain from head to tail (the
    // most recently inserted entry of a chain first).
    void forEachValue(ValueVisitor visitor, void* user) const;
    void forEachWhile(EntryVisitor visitor, void* user) const;

    // Case-folded string hash: h = rotl(h, 4) ^ upper(c) over the bytes.
    static uint32_t hashStringNoCase(const char* s);

    int numItems() const { return m_numItems; }
    int size() const { return m_size; }
    bool hasBuckets() const { return m_buckets != nullptr; }

protected:
    // The head of chain index (0 to size() - 1), null without head array.
    Bucket* chainAt(int index) const { return m_buckets ? m_buckets[index] : nullptr; }
    virtual Bucket* newBucket();
    virtual void freeBucket(Bucket* bucket);
    // n heads, not zeroed: callers clear them.
    virtual Bucket** newBucketArray(int n);
    virtual void freeBucketArray(Bucket** buckets);
    virtual uint32_t hashKey(uintptr_t key) const;
    virtual bool keysEqual(uintptr_t storedKey, uintptr_t key) const;
    virtual void releaseEntry(uintptr_t key, uintptr_t value);

private:
    uint32_t indexOf(uintptr_t key, uint32_t heads) const;
    bool grow();

    Bucket** m_buckets = nullptr;
    int32_t m_numItems = 0;
    int32_t m_size = 0;
};
