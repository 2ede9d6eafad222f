// The open-addressing table from Atom keys to Atom values that holds the
// dynamic properties of every ActionScript object. It is two words embedded
// in its owner; the pair array it points to lives on the collected heap,
// zero-filled and scanned.
//
//   m_atoms  the array's address with three flags in its low bits: the keys
//            carry a don't-enumerate mark in their bit 0; the table has
//            deleted pairs; an enumeration cache of two words follows the
//            pairs. A value below 8 means no array.
//   m_size   bits 27-31: log2 of the array's length in Atom words, plus 1
//            (0 without an array); bits 0-26: pairs in use, live or deleted.
//
// Word 2i of the array is the key and word 2i+1 the value of pair i. A pair
// is empty (0, 0), deleted (4, 4: undefined twice) or live. Keys compare as
// whole words: owners pass interned strings, and integer Atoms for strings
// that spell integers. Every live key and value of a counted kind holds one
// count while it is in the table; rebuilding moves words without touching
// counts. The table knows nothing of names or prototypes and never shrinks.
#pragma once

#include "vm/core/Atom.h"

#include <cassert>
#include <cstdint>

namespace Krgc {
class GC;
}

namespace tolvane {

class Toplevel;

class AtomHashtable {
public:
    enum Flags : uintptr_t {
        kDontEnumSupport = 1,
        kHasDeletedItems = 2,
        kHasEnumCache = 4,
        kFlagMask = 7,
    };
    static constexpr uint32_t kLogShift = 27;
    static constexpr uint32_t kCountMask = (uint32_t{1} << kLogShift) - 1;
    // Growth past this many words is refused; arrays of kMaxArrayWords or
    // more are too large.
    static constexpr uint64_t kMaxGrowthWords = uint64_t{1} << 27;
    static constexpr uint64_t kMaxArrayWords = uint64_t{1} << 30;
    // Words of the enumeration cache behind the pairs: the index last looked
    // up and its position.
    static constexpr uint32_t kEnumCacheWords = 2;
    // A position of the walk's first phase (integer keys) carries this bit.
    static constexpr uint32_t kIntegerPhaseBit = uint32_t{1} << 31;
    // The mark of a key that is not enumerable.
    static constexpr Atom kDontEnumMark = 1;
    static constexpr Atom kDeletedAtom = kUndefinedAtom;

    AtomHashtable() = default;
    AtomHashtable(const AtomHashtable&) = delete;
    AtomHashtable& operator=(const AtomHashtable&) = delete;

    // Gives an empty table its first array, with room for the smallest power
    // of two of pairs that is at least requested (at least 2).
    void initCapacity(Krgc::GC* gc, uint32_t requested);

    // Script objects set this right after the table is created.
    void setDontEnumSupport() { m_atoms |= kDontEnumSupport; }

    // The word index of the pair that holds key (compared without the
    // don't-enumerate mark) or of the empty pair where it would go. The
    // table must have an array.
    uint32_t find(Atom key) const
    {
        assert(hasArray());
        return findIn(atoms(), capacity(), key, keyMask());
    }

    // The value stored under exactly key, else undefined: a key that carries
    // the don't-enumerate mark is not found.
    Atom get(Atom key) const
    {
        if (!hasArray())
            return kUndefinedAtom;
        const Atom* array = atoms();
        const uint32_t i = find(key);
        return array[i] == key ? array[i + 1] : kUndefinedAtom;
    }
    bool contains(Atom key) const { return hasArray() && (atoms()[find(key)] & keyMask()) == key; }
    // The value word of the pair whose key, without the don't-enumerate
    // mark, is key; 0 when there is none (or the table has no array). The
    // probe of find, written for the read paths: the two table words are
    // read once; the pair index is masked by shifts of the length's log (the
    // hash doubled has bit 0 clear, so the word index of a pair needs no
    // further mask); and the first two pairs of the probe are read together,
    // before either is compared, since a table filled to its growth point
    // holds a fifth of its keys one step from where their probe starts.
    Atom findValue(Atom key) const
    {
        const uintptr_t raw = m_atoms;
        if (raw <= kFlagMask)
            return 0;
        const Atom* array = reinterpret_cast<const Atom*>(raw & ~uintptr_t{kFlagMask});
        const Atom mask = ~(raw & kDontEnumSupport);
        // 32 less log2 of the length in words: an array has at least 4 words,
        // so the shift is at most 30.
        const uint32_t shift = 33 - (m_size >> kLogShift);
        const uint32_t wordMask = ~uint32_t{0} >> shift;
        const uint32_t first = ((keyHash(key) << 1) << shift) >> shift;
        const uint32_t second = (first + kFirstProbeStep) & wordMask;
        const Atom firstKey = array[first] & mask;
        const Atom secondKey = array[second] & mask;
        // A key is found at the second pair only when the first is not empty.
        const bool atFirst = firstKey == key;
        const bool atSecond = (firstKey != 0) & (secondKey == key);
        const uint32_t at = atFirst ? first : second;
        if (atFirst | atSecond) [[likely]]
            return array[at + 1];
        if (!firstKey || !secondKey)
            return 0;
        uint32_t i = second;
        for (uint32_t step = kFirstProbeStep + kProbeStepIncrement;; step += kProbeStepIncrement) {
            i = (i + step) & wordMask;
            const Atom stored = array[i] & mask;
            if (stored == key)
                return array[i + 1];
            if (!stored)
                return 0;
        }
    }
    // findValue for a table with don't-enumerate support (the inline
    // tables of script objects always have it), shortest for the common
    // case of a key that sits where its probe starts: the mark is masked by
    // a constant, and the first pair is compared before any other is read.
    Atom findMarkedValue(Atom key) const
    {
        const Atom* array = reinterpret_cast<const Atom*>(m_atoms & ~uintptr_t{kFlagMask});
        if (!array)
            return 0;
        const uint32_t shift = 33 - (m_size >> kLogShift);
        const uint32_t first = ((keyHash(key) << 1) << shift) >> shift;
        const Atom* pair = array + first;
        const Atom firstKey = pair[0] & ~kDontEnumMark;
        if (firstKey == key) [[likely]]
            return pair[1];
        if (!firstKey)
            return 0;
        const uint32_t wordMask = ~uint32_t{0} >> shift;
        uint32_t i = first;
        for (uint32_t step = kFirstProbeStep;; step += kProbeStepIncrement) {
            i = (i + step) & wordMask;
            const Atom stored = array[i] & ~kDontEnumMark;
            if (stored == key)
                return array[i + 1];
            if (!stored)
                return 0;
        }
    }
    bool isKeyEnumerable(Atom key) const;
    // Sets or clears the mark of a key present; nothing without
    // don't-enumerate support.
    void setKeyEnumerable(Atom key, bool enumerable);

    // Whether the next insertion would fill 80 percent of the pairs.
    bool isFull() const { return 5 * (uint64_t{count()} + 1) >= 2 * uint64_t{capacity()}; }
    // Stores a pair; the caller has made room (isFull, then grow). A key
    // already present keeps its stored word, mark included.
    void add(Atom key, Atom value);
    // isFull, grow when full, then add.
    void put(Atom key, Atom value, Toplevel* toplevel);
    // Rebuilds the array: at the same length when it has deleted pairs, else
    // at twice the length. The table must have an array or lie inside a
    // collector object (its collector then gives the array). Growth past
    // kMaxGrowthWords raises Error 1000 through toplevel, the table
    // unchanged; without a toplevel it ends the process as too large.
    void grow(Toplevel* toplevel);
    // Makes room for additional more pairs at once: when the adds would
    // grow the table on the way, it is rebuilt once at the length they
    // would reach (deleted pairs dropped), with the limits of grow.
    void reserve(uint32_t additional, Toplevel* toplevel);
    // Removes a pair and answers its old value, or undefined when absent.
    Atom remove(Atom key);

    // Enumeration by 1-based index: integer keys first, then the other
    // enumerable keys, each group in array order. nextEnumIndex(0) starts a
    // walk; 0 ends it.
    int32_t nextEnumIndex(int32_t index);
    // The key (without its mark) at an index; the null string past the end.
    Atom keyAtEnumIndex(int32_t index) const;
    // The value at an index; undefined past the end.
    Atom valueAtEnumIndex(int32_t index) const;
    void removeAtEnumIndex(int32_t index);

    // Clears the pair at a word index to a deleted pair, releasing its key
    // and value (for owners that sweep the array themselves).
    void removePairAt(uint32_t position) { clearPair(position); }

    // Stores a new array address, keeping the flags, through the marking
    // barrier on the object that holds the table.
    void setAtoms(Atom* array);
    // Releases every counted key and value, frees the array and zeroes both
    // words. A table that never got an array (most objects' own) is only
    // zeroed, without a call.
    void destroy()
    {
        if (hasArray())
            releaseArray();
        m_atoms = 0;
        m_size = 0;
    }

    Atom* atoms() const { return reinterpret_cast<Atom*>(m_atoms & ~uintptr_t{kFlagMask}); }
    bool hasArray() const { return m_atoms > kFlagMask; }
    // Length of the array in Atom words, cache words excluded.
    uint32_t capacity() const
    {
        const uint32_t log = m_size >> kLogShift;
        return log ? uint32_t{1} << (log - 1) : 0;
    }
    // Pairs in use, live or deleted.
    uint32_t count() const { return m_size & kCountMask; }
    uintptr_t flags() const { return m_atoms & kFlagMask; }
    bool hasDontEnumSupport() const { return m_atoms & kDontEnumSupport; }
    bool hasDeletedItems() const { return m_atoms & kHasDeletedItems; }
    bool hasEnumCache() const { return m_atoms & kHasEnumCache; }
    // The cache words: the index last looked up and its position.
    uint32_t cachedEnumIndex() const { return hasEnumCache() ? static_cast<uint32_t>(cacheWords()[0]) : 0; }
    uint32_t cachedEnumPosition() const { return hasEnumCache() ? static_cast<uint32_t>(cacheWords()[1]) : 0; }
    // Words of the array, cache included.
    uint32_t arrayWords() const { return capacity() + (hasEnumCache() ? kEnumCacheWords : 0); }

private:
    // The part of destroy for a table with an array.
    void releaseArray();

    // All bits of a key word that take part in comparisons.
    Atom keyMask() const { return hasDontEnumSupport() ? ~kDontEnumMark : ~Atom{0}; }
    // The cache words follow the pairs; they hold small numbers, no Atoms.
    Atom* cacheWords() const { return atoms() + capacity(); }
    void setCache(uint32_t index, uint32_t position);
    void setCapacityLog(uint64_t words);
    // Reallocates the array two words longer for the enumeration cache.
    void addEnumCache();

    // The probe's first step is 8 pairs; each later step is one pair longer.
    static constexpr uint32_t kFirstProbeStep = 16;
    static constexpr uint32_t kProbeStepIncrement = 2;

    // The pair a key's probe starts at, before the modulo. The tag bits play
    // no part. An integer key is its value (key >> 3), so the order of
    // integer keys stays that of their values modulo the pairs. A key that
    // points to an object (a string, a namespace, an object, a weak
    // reference) is its address mixed by a Fibonacci multiply whose high
    // half is folded onto its low half: objects are allocated one after
    // another, and their addresses modulo a power of two would crowd a few
    // runs of pairs (the product's bits alone still form a regular lattice
    // that the probe steps meet again). Addresses differ from host to host
    // and from run to run, so no order of such keys was ever one content
    // could rely on.
    static uint32_t keyHash(Atom key)
    {
        const uint64_t bits = key >> kAtomTagBits;
        if (isIntegerAtom(key))
            return static_cast<uint32_t>(bits);
        constexpr uint64_t kFibonacci = 0x9E3779B97F4A7C15ull;
        const uint64_t mixed = bits * kFibonacci;
        return static_cast<uint32_t>(mixed ^ (mixed >> 32));
    }

    // Word index of a key in an array of capacity words: the pair of the key
    // or the empty pair that ends its probe, which starts at pair keyHash
    // modulo the pairs. Deleted pairs are passed over like live ones; the
    // steps reach every pair of a power-of-two table, and one pair is always
    // empty.
    static uint32_t findIn(const Atom* atoms, uint32_t capacity, Atom key, Atom mask)
    {
        const uint32_t wordMask = (capacity - 1) & ~1u;
        uint32_t i = (keyHash(key) << 1) & wordMask;
        Atom stored = atoms[i] & mask;
        for (uint32_t step = kFirstProbeStep; stored != 0 && stored != key; step += kProbeStepIncrement) {
            i = (i + step) & wordMask;
            stored = atoms[i] & mask;
        }
        return i;
    }
    // Pairs of the walk's two phases.
    static bool isIntegerPhaseKey(Atom key) { return isIntegerAtom(key); }
    bool isNamedPhaseKey(Atom key) const;
    // Position of the first key of a phase at or after a word index, or
    // capacity when there is none.
    uint32_t nextIntegerKey(uint32_t from) const;
    uint32_t nextNamedKey(uint32_t from) const;
    template <class IsPhaseKey>
    uint32_t nextKey(uint32_t from, IsPhaseKey isPhaseKey) const;
    // Position of an enumeration index (the cache or a count), capacity + 1
    // past the end; phase-one positions carry kIntegerPhaseBit.
    uint32_t positionOf(int32_t index) const;
    // Moves the live pairs into a new array of words (a power of two, at
    // least the pairs in use), dropping deleted ones.
    void rebuild(uint64_t words, Toplevel* toplevel);
    // Clears a pair to (4, 4), releasing what it held.
    void clearPair(uint32_t position);
    // A zeroed, scanned array of words from gc (too large from
    // kMaxArrayWords on).
    static Atom* allocateArray(Krgc::GC* gc, uint64_t words);
    Krgc::GC* collector() const;

    uintptr_t m_atoms = 0;
    uint32_t m_size = 0;
};

}  // namespace tolvane
