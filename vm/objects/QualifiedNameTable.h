// The table from (local name, namespace) to one value word, used for the
// bindings of a Traits level, the names of a pool and the definitions of a
// domain. Open addressing on the collected heap; names are interned, so they
// are compared by identity and hashed by address. Entries are never removed.
//
// A namespace matches an entry not only by identity but also by URI and kind
// when the API versions overlap: one entry serves every API version in which
// its definition exists, and collects the API bits of every namespace it was
// entered under.
#pragma once

#include "vm/gc/GCObject.h"

#include <cstdint>

namespace tolvane {

class Multiname;
class Namespace;
class NamespaceSet;
class String;

class QualifiedNameTable : public Krgc::GCObject {
public:
    struct Entry {
        // Bit 0 of apiAndShared: the name is also entered under a namespace
        // with another URI or kind, so a set lookup must look past a match.
        static constexpr uint32_t kSharedName = 1;

        // Null marks a free entry.
        String* name;
        // The namespace the entry was first entered under.
        Namespace* ns;
        // Zero means no value; the owner gives the rest its meaning.
        uintptr_t value;
        // kSharedName, and above it the union of the API bits of every
        // namespace entered for this entry.
        uint32_t apiAndShared;

        uint32_t apiBits() const { return apiAndShared >> 1; }
        bool isShared() const { return apiAndShared & kSharedName; }
    };

    // The value a set lookup answers when several definitions match.
    static constexpr uintptr_t kAmbiguous = ~uintptr_t{0};
    // The answers of findInSet that are not entries of a table.
    static const Entry kNoEntry;
    static const Entry kAmbiguousEntry;

    // Pools and domains start at 8 entries; any power of two from 2 up.
    static constexpr uint32_t kDefaultCapacity = 8;
    // Growing to this many entries aborts as too large.
    static constexpr uint32_t kCapacityLimit = uint32_t{1} << 28;

    static QualifiedNameTable* create(Krgc::GC* gc, uint32_t capacity = kDefaultCapacity);

    // Enters or replaces the value of (name, ns); neither is null and value
    // is never the ambiguity marker. Callers grow the table first
    // (needsGrowthBeforeAdd).
    void add(String* name, Namespace* ns, uintptr_t value);
    // The value of the reference, 0 when absent. Name and namespace (or set)
    // are not null.
    uintptr_t getValue(const Multiname& m) const;
    // The same, also answering the namespace it was found under (null when
    // absent).
    uintptr_t getWithNamespace(const Multiname& m, Namespace*& found) const;
    // A matching entry, kNoEntry, or kAmbiguousEntry when members of the set
    // find different values.
    const Entry* findInSet(String* name, const NamespaceSet* set) const;

    // The growth rule of every caller: grow before an add would take the
    // table past four fifths full.
    bool needsGrowthBeforeAdd() const { return uint64_t{5} * (m_count + 1) >= uint64_t{4} * m_capacity; }
    // Doubles the capacity.
    void grow();

    // Iteration: the cursor of the next occupied entry at or after entry
    // number index (cursor n stands for entry n - 1), 0 at the end. Start
    // with cursor 0.
    uint32_t nextIndex(uint32_t index) const;
    String* nameAt(uint32_t cursor) const { return entryAt(cursor).name; }
    Namespace* namespaceAt(uint32_t cursor) const { return entryAt(cursor).ns; }
    uintptr_t valueAt(uint32_t cursor) const { return entryAt(cursor).value; }
    uint32_t apiBitsAt(uint32_t cursor) const { return entryAt(cursor).apiBits(); }

    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }

    // Whether an entry answers for namespace ns: the same namespace, or the
    // same URI and kind with an API version in common.
    static bool matches(const Entry& entry, const Namespace* ns);

private:
    explicit QualifiedNameTable(Entry* entries, uint32_t capacity) : m_entries(entries), m_capacity(capacity) {}

    static Entry* allocEntries(Krgc::GC* gc, uint32_t capacity);
    // The first probe of a name: its address without the alignment bits.
    static uint32_t hashOf(const String* name);
    // The step after probe number k.
    static uint32_t nextProbe(uint32_t index, uint32_t k, uint32_t mask) { return (index + 7 + k) & mask; }

    // The entry the single-namespace lookup stops at (free when absent).
    const Entry& find(String* name, const Namespace* ns) const;
    const Entry& entryAt(uint32_t cursor) const;

    Entry* m_entries;
    uint32_t m_count = 0;
    uint32_t m_capacity;
};

}  // namespace tolvane
