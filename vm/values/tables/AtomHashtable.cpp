/*
 * Stores, finds, removes and enumerates pairs of Atoms in one flat array reached through a tagged
 * pointer. Insertion runs from put through isFull and grow to rebuild, and then to add, which
 * probes for the pair and stores through the write barrier. Whenever the array must change length
 * or gain the enumeration cache, a fresh one is allocated and swapped in by setAtoms, so word
 * indexes taken earlier no longer apply. Removal only marks a pair; rebuild drops the marked ones.
 * A walk starts with nextEnumIndex(0), reads keys and values by the index returned, and passes
 * that index back until it gets 0.
 */
#include "vm/values/tables/AtomHashtable.h"

#include "vm/core/AvmCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace tolvane {
namespace {

using Krgc::GC;

// The smallest table holds two pairs.
constexpr uint64_t kMinPairs = 2;
constexpr uint64_t kMinGrowthWords = 2;

[[noreturn]] void abortTableTooLarge()
{
    Krgc::GCHeap::instance()->abortObjectTooLarge();
}

}  // namespace

// Zero filling is essential: a zero key ends a probe, and a zero cache index means that nothing is
// cached. The limit is tested on words, cache words included, before the multiplication by the
// Atom size.
Atom* AtomHashtable::allocateArray(GC* gc, uint64_t words)
{
    if (words >= kMaxArrayWords)
        abortTableTooLarge();
    return static_cast<Atom*>(gc->alloc(static_cast<size_t>(words) * sizeof(Atom), GC::kZero | GC::kContainsPointers));
}

// With an array, the collector is found from the array's address; only a table without one depends
// on where the table itself lies.
GC* AtomHashtable::collector() const
{
    return hasArray() ? GC::GetGC(atoms()) : GC::GetGC(this);
}

// Stores log2 plus 1 so that 0 can mean no array: 16 words give 5, and capacity() turns that back
// into 1 << 4. The pair count in the low bits is kept.
void AtomHashtable::setCapacityLog(uint64_t words)
{
    assert(std::has_single_bit(words));
    const auto log = static_cast<uint32_t>(std::countr_zero(words)) + 1;
    m_size = (m_size & kCountMask) | (log << kLogShift);
}

// The flags are read from the old m_atoms, so any flag set or left there carries over to the new
// array.
void AtomHashtable::setAtoms(Atom* array)
{
    GC::writeBarrierNoStore(GC::GetGC(array), &m_atoms);
    m_atoms = reinterpret_cast<uintptr_t>(array) | flags();
}

// A request for 5 gives 8 pairs, so 16 words; a request for 0 still gives 2 pairs.
void AtomHashtable::initCapacity(GC* gc, uint32_t requested)
{
    assert(!hasArray());
    const uint64_t pairs = std::max<uint64_t>(kMinPairs, std::bit_ceil(uint64_t{requested}));
    const uint64_t words = 2 * pairs;
    Atom* array = allocateArray(gc, words + (hasEnumCache() ? kEnumCacheWords : 0));
    setCapacityLog(words);
    setAtoms(array);
}

bool AtomHashtable::isKeyEnumerable(Atom key) const
{
    if (!hasDontEnumSupport())
        return contains(key);
    if (!hasArray())
        return false;
    const Atom stored = atoms()[find(key)];
    return (stored & ~kDontEnumMark) == key && !(stored & kDontEnumMark);
}

void AtomHashtable::setKeyEnumerable(Atom key, bool enumerable)
{
    if (!hasDontEnumSupport() || !hasArray())
        return;
    // find may also answer the empty pair that ended the probe, so the key is compared before
    // writing. Only bit 0 of the word changes and it refers to the same thing, so no count is
    // touched.
    Atom& stored = atoms()[find(key)];
    if ((stored & ~kDontEnumMark) == key)
        stored = enumerable ? key : key | kDontEnumMark;
}

void AtomHashtable::add(Atom key, Atom value)
{
    Atom* array = atoms();
    GC* gc = GC::GetGC(array);
    const uint32_t i = find(key);
    if ((array[i] & keyMask()) != key) {
        assert(array[i] == 0 && "the new key takes the empty pair that ends its probe");
        writeBarrierAtom(gc, array, &array[i], key);
        ++m_size;
    }
    writeBarrierAtom(gc, array, &array[i + 1], value);
}

// Fullness is tested before the key is looked up, so even overwriting a present key can rebuild
// the array.
void AtomHashtable::put(Atom key, Atom value, Toplevel* toplevel)
{
    if (isFull())
        grow(toplevel);
    add(key, value);
}

void AtomHashtable::grow(Toplevel* toplevel)
{
    const uint32_t oldCapacity = capacity();
    // A table with deleted pairs is only cleaned.
    const uint64_t words =
        hasDeletedItems() ? oldCapacity : std::max(kMinGrowthWords, std::bit_ceil(uint64_t{oldCapacity} + 1));
    rebuild(words, toplevel);
}

void AtomHashtable::reserve(uint32_t additional, Toplevel* toplevel)
{
    // The adds run without growth while five times the pairs in use stays
    // below twice the length in words (isFull before each add).
    const uint64_t pairs = uint64_t{count()} + additional;
    // For 6 pairs this is bit_ceil(16) = 16 words, and the sixth add still passes isFull, as 5 * 6
    // = 30 is below 32. For 7 pairs it is bit_ceil(18) = 32.
    const uint64_t words = std::max(kMinGrowthWords, std::bit_ceil(5 * pairs / 2 + 1));
    if (hasArray() && words <= capacity())
        return;
    rebuild(words, toplevel);
}

void AtomHashtable::rebuild(uint64_t words, Toplevel* toplevel)
{
    const uint32_t oldCapacity = capacity();
    if (words > kMaxGrowthWords) {
        // An owner that passes its toplevel reports the impossible size as
        // ActionScript's out-of-memory error; the table is left as it was.
        if (toplevel)
            raiseError(static_cast<AvmCore*>(StringCoreBase::of(collector())), toplevel, kOutOfMemoryError);
        abortTableTooLarge();
    }

    Atom* old = hasArray() ? atoms() : nullptr;
    const bool cache = hasEnumCache();
    Atom* array = allocateArray(collector(), words + (cache ? kEnumCacheWords : 0));
    if (cache && old)
        std::memcpy(array + words, old + oldCapacity, kEnumCacheWords * sizeof(Atom));

    // The words move as they are, marks and counts included.
    const Atom mask = keyMask();
    uint32_t placed = 0;
    for (uint32_t i = 0; old && i < oldCapacity; i += 2) {
        const Atom key = old[i];
        if (key == 0 || key == kDeletedAtom)
            continue;
        // The probe uses the key without its mark, but the stored word keeps it, so enumerability
        // survives the move.
        const uint32_t j = findIn(array, static_cast<uint32_t>(words), key & mask, mask);
        array[j] = key;
        array[j + 1] = old[i + 1];
        ++placed;
    }
    setAtoms(array);
    if (old)
        GC::freeObject(old);
    // This assignment wipes the length bits, so setCapacityLog has to follow it. The count now
    // covers live pairs only.
    m_size = placed;
    setCapacityLog(words);
    // setAtoms carried this flag over from the old array, although the new one holds no deleted
    // pairs.
    m_atoms &= ~uintptr_t{kHasDeletedItems};
}

// The pair becomes deleted rather than empty because a zero key would end the probes of keys
// stored beyond it. Both words are released before they are overwritten.
void AtomHashtable::clearPair(uint32_t position)
{
    Atom* array = atoms();
    clearAtomField(&array[position]);
    clearAtomField(&array[position + 1]);
    array[position] = kDeletedAtom;
    array[position + 1] = kDeletedAtom;
    m_atoms |= kHasDeletedItems;
}

Atom AtomHashtable::remove(Atom key)
{
    if (!hasArray())
        return kUndefinedAtom;
    const uint32_t i = find(key);
    Atom* array = atoms();
    if ((array[i] & keyMask()) != key)
        return kUndefinedAtom;
    // The deleted pair keeps its place (and the count) until the next growth.
    const Atom old = array[i + 1];
    clearPair(i);
    return old;
}

void AtomHashtable::releaseArray()
{
    // The cache words are no Atoms.
    releaseAtomArray(atoms(), capacity());
    GC::freeObject(atoms());
}

// ---- Enumeration

bool AtomHashtable::isNamedPhaseKey(Atom key) const
{
    return key != 0 && key != kDeletedAtom && !isIntegerAtom(key)
           && !(hasDontEnumSupport() && (key & kDontEnumMark));
}

template <class IsPhaseKey>
uint32_t AtomHashtable::nextKey(uint32_t from, IsPhaseKey isPhaseKey) const
{
    const Atom* array = atoms();
    const uint32_t end = capacity();
    for (uint32_t i = from; i < end; i += 2) {
        if (isPhaseKey(array[i]))
            return i;
    }
    return end;
}

uint32_t AtomHashtable::nextIntegerKey(uint32_t from) const
{
    return nextKey(from, isIntegerPhaseKey);
}

uint32_t AtomHashtable::nextNamedKey(uint32_t from) const
{
    return nextKey(from, [this](Atom key) { return isNamedPhaseKey(key); });
}

// Without a cache hit, the index is counted down over the integer keys and then the named ones:
// with two integer keys, index 3 is the first named key. The failure value, capacity + 1, lies
// outside the pairs even when the capacity is 0.
uint32_t AtomHashtable::positionOf(int32_t index) const
{
    const uint32_t end = capacity();
    if (index <= 0 || !hasArray())
        return end + 1;
    const auto wanted = static_cast<uint32_t>(index);
    if (cachedEnumIndex() != 0 && cachedEnumIndex() == wanted)
        return cachedEnumPosition();
    uint32_t remaining = wanted;
    for (uint32_t i = nextIntegerKey(0); i < end; i = nextIntegerKey(i + 2)) {
        if (--remaining == 0)
            return i | kIntegerPhaseBit;
    }
    for (uint32_t i = nextNamedKey(0); i < end; i = nextNamedKey(i + 2)) {
        if (--remaining == 0)
            return i;
    }
    return end + 1;
}

void AtomHashtable::setCache(uint32_t index, uint32_t position)
{
    Atom* words = cacheWords();
    words[0] = index;
    words[1] = position;
}

void AtomHashtable::addEnumCache()
{
    Atom* old = atoms();
    const uint32_t words = capacity();
    Atom* array = allocateArray(GC::GetGC(old), uint64_t{words} + kEnumCacheWords);
    std::memcpy(array, old, size_t{words} * sizeof(Atom));
    // From here until setAtoms, the flag promises cache words that the old array lacks, so nothing
    // may read the cache in between.
    m_atoms |= kHasEnumCache;
    setAtoms(array);
    GC::freeObject(old);
}

int32_t AtomHashtable::nextEnumIndex(int32_t index)
{
    if (!hasArray())
        return 0;
    if (!hasEnumCache())
        addEnumCache();
    const uint32_t end = capacity();
    if (index == 0) {
        uint32_t first = nextIntegerKey(0);
        first = first < end ? first | kIntegerPhaseBit : nextNamedKey(0);
        if ((first & ~kIntegerPhaseBit) < end) {
            setCache(1, first);
            return 1;
        }
        setCache(0, 0);
        return 0;
    }
    // There are half as many pairs as words, so an index above the word count cannot belong to a
    // key.
    if (index < 0 || static_cast<uint32_t>(index) > end) {
        setCache(0, 0);
        return 0;
    }
    const uint32_t position = positionOf(index);
    if ((position & ~kIntegerPhaseBit) >= end) {
        setCache(0, 0);
        return 0;
    }
    uint32_t next;
    // The phase bit tells which keys to look for next. With a named key at word 0 and an integer
    // key at word 4, the walk visits 4 first and then has to go back to 0.
    if (position & kIntegerPhaseBit) {
        next = nextIntegerKey((position & ~kIntegerPhaseBit) + 2);
        if (next < end) {
            setCache(static_cast<uint32_t>(index) + 1, next | kIntegerPhaseBit);
            return index + 1;
        }
        // The integer keys are done: the named keys follow from the start.
        next = nextNamedKey(0);
    } else {
        next = nextNamedKey(position + 2);
    }
    if (next < end) {
        setCache(static_cast<uint32_t>(index) + 1, next);
        return index + 1;
    }
    setCache(0, 0);
    return 0;
}

Atom AtomHashtable::keyAtEnumIndex(int32_t index) const
{
    const uint32_t position = positionOf(index) & ~kIntegerPhaseBit;
    if (position >= capacity())
        return kNullStringAtom;
    return atoms()[position] & keyMask();
}

Atom AtomHashtable::valueAtEnumIndex(int32_t index) const
{
    const uint32_t position = positionOf(index) & ~kIntegerPhaseBit;
    if (position + 1 >= capacity())
        return kUndefinedAtom;
    return atoms()[position + 1];
}

// The cache is left alone, so a walk can go on after removing its current key: nextEnumIndex with
// the same index resumes behind the cached position instead of counting keys again, which would
// now be one short.
void AtomHashtable::removeAtEnumIndex(int32_t index)
{
    const uint32_t position = positionOf(index) & ~kIntegerPhaseBit;
    if (position < capacity())
        clearPair(position);
}

}  // namespace tolvane
