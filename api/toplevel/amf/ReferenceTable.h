// The reference table of an encoder: the objects (or strings) a run has
// written, numbered in the order they were added, so that a value met again
// is written as a back-reference to its number. A decoder keeps what it has
// read in one too, and finds it by number.
//
// Everything lives outside the collected heap: a run over a graph of a
// million objects would otherwise grow a collector table a dozen times, and
// each large heap allocation can start a collection that marks the whole
// graph while it is written. The keys stay safe all the same: their array is
// a collector root (a key is never freed while the table holds it), and each
// key's count is raised while it is held (the zero-count reaper never frees
// one either), so no key's address can be reused by a new object during the
// run — which would make that object look written before.
//
// Objects are asked for once each, nearly always before they are written,
// and a hash lookup of an object not yet written is a cache miss into a
// table of many megabytes. So a counted object is marked written with the
// spare bit of its count word (the one the collector leaves to the object's
// owner), and only a marked object (or an uncounted one) is looked up: the
// hash index is built on the first such question. The mark belongs to the
// table that set it — a table started while another runs (an encoder a
// getter or writeExternal starts) looks up objects the outer one marked and
// leaves their marks alone — and is cleared when that table goes.
#pragma once

#include "vm/gc/GCRoot.h"
#include "vm/gc/RCObject.h"

#include <cstdint>
#include <memory>

namespace Krgc {
class GC;
}  // namespace Krgc

namespace tolvane {

class String;

namespace amf {

class ReferenceTable {
public:
    // Keys compare by address (objects, marked as written) or by their
    // characters (strings: two strings of the same text are one entry,
    // whatever their widths); a decoder's keys are asked for by their number
    // alone (no marks, no hash index: find is not used).
    enum class Keys { kByAddress, kByText, kByNumber };

    ReferenceTable(Krgc::GC* gc, Keys keys);
    ~ReferenceTable();
    ReferenceTable(const ReferenceTable&) = delete;
    ReferenceTable& operator=(const ReferenceTable&) = delete;

    // The number of the key, or -1. Text keys are Strings. The answers that
    // need no hash index (an object no running table marked, a string
    // asked for again by the same address) are given here, inline: nearly
    // every question of a run is one of them.
    int32_t find(const Krgc::RCObject* key)
    {
        if (!m_count || m_keys == Keys::kByNumber)
            return -1;
        // An unmarked counted object has been written by no running table.
        if (m_keys == Keys::kByAddress && key->isCounted() && !key->userBit())
            return -1;
        if (m_keys == Keys::kByText) {
            const Recent& recent = m_recent[recentSlot(key)];
            if (recent.key == key)
                return static_cast<int32_t>(recent.number);
        }
        return findIndexed(key);
    }
    // Stores a key that is not stored yet (counted while held) and answers
    // its number, the count of keys before it. A decoder's key, with room
    // left, is only counted and stored: it gets no mark and no index.
    uint32_t add(Krgc::RCObject* key)
    {
        if (m_keys == Keys::kByNumber && m_count < m_capacity) [[likely]] {
            key->incrementRef();
            m_keyWords[m_count] = reinterpret_cast<uintptr_t>(key);
            return m_count++;
        }
        return addGrowingOrIndexed(key);
    }
    uint32_t size() const { return m_count; }
    // The key of a number below size().
    Krgc::RCObject* at(uint32_t number) const
    {
        return reinterpret_cast<Krgc::RCObject*>(m_keyWords[number] & ~kOwnsMark);
    }
    // Puts another key in a number's place (a decoder's table: the interned
    // form of a string read), counted in the old one's stead.
    void replace(uint32_t number, Krgc::RCObject* key);

private:
    struct Slot {
        // The key's place in m_keys plus one; 0 for an empty slot.
        uint32_t place;
        uint32_t hash;
    };

    // add's other cases: the keys' array full, or a key that is marked or
    // indexed.
    uint32_t addGrowingOrIndexed(Krgc::RCObject* key);
    // find's lookup in the hash index.
    int32_t findIndexed(const Krgc::RCObject* key);
    static uint32_t recentSlot(const Krgc::RCObject* key)
    {
        return (reinterpret_cast<uintptr_t>(key) >> 4) & (kRecentKeys - 1);
    }
    Krgc::RCObject* keyAt(uint32_t place) const { return at(place - 1); }
    uint32_t hashOf(const Krgc::RCObject* key) const;
    bool same(const Krgc::RCObject* stored, const Krgc::RCObject* key) const;
    void growKeys();
    // Makes the hash index room for one more key (building it whole the
    // first time).
    void reserveIndex();
    void insertIndex(uint32_t place, uint32_t hash);

    // The low bit of a key word: this table marked the object.
    static constexpr uintptr_t kOwnsMark = 1;

    Krgc::GC* m_gc;
    Keys m_keys;
    // The keys in the order they were added; the low bit of an object key
    // is set when this table marked the object.
    uintptr_t* m_keyWords = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    std::unique_ptr<Krgc::GCRoot> m_root;
    // The hash index over the keys (null until needed).
    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_indexed = 0;
    // Strings asked for again by the same string (member names are interned,
    // so the same string comes back for every object) are found by address
    // first. Only keys the table holds are remembered, so an address here
    // cannot have been reused.
    static constexpr uint32_t kRecentKeys = 64;
    struct Recent {
        const Krgc::RCObject* key;
        uint32_t number;
    };
    Recent m_recent[kRecentKeys] = {};
};

// The hash of a string's characters, the same for both widths.
uint32_t textHash(const String* text);

}  // namespace amf
}  // namespace tolvane
