#include "vm/objects/MethodClosureCache.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/MethodClosure.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <bit>
#include <cassert>

namespace tolvane {

namespace {

Krgc::GCWeakRef* refOf(Atom word)
{
    return word ? static_cast<Krgc::GCWeakRef*>(atomPointer(word)) : nullptr;
}

}  // namespace

MethodClosureCache* MethodClosureCache::create(Krgc::GC* gc)
{
    return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) MethodClosureCache;
}

uint32_t MethodClosureCache::homeOf(Atom receiver, uint32_t serial) const
{
    const uint32_t mask = m_capacity - 1;
    if (serial != 0)
        return serial & mask;
    // Fibonacci hashing of the Atom without its tag.
    return static_cast<uint32_t>(((receiver >> 3) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

MethodClosure* MethodClosureCache::find(Atom receiver, uint32_t serial) const
{
    if (!m_entries || (serial != 0 && serial > m_maxSerial))
        return nullptr;
    const uintptr_t key = hiddenKey(receiver);
    const uint32_t mask = m_capacity - 1;
    for (uint32_t pair = homeOf(receiver, serial);; pair = (pair + 1) & mask) {
        const Atom* words = m_entries + 2 * pair;
        if (words[0] == 0)
            return nullptr;
        if (words[0] != key)
            continue;
        // A dead entry of this key may lie before the live one (the key
        // came back after its bound method died): the probe goes on.
        auto* bound = static_cast<MethodClosure*>(refOf(words[1])->get());
        if (bound && bound->receiver() == receiver)
            return bound;
    }
}

void MethodClosureCache::place(Atom* array, uint32_t capacity, uint32_t home, uintptr_t key, Atom ref)
{
    const uint32_t mask = capacity - 1;
    uint32_t pair = home;
    while (array[2 * pair] != 0)
        pair = (pair + 1) & mask;
    array[2 * pair] = key;
    array[2 * pair + 1] = ref;
}

void MethodClosureCache::insert(Atom receiver, uint32_t serial, MethodClosure* bound)
{
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    // The reference is made before any rebuild: its allocation may collect.
    const Atom ref = pointerToAtom(gc->weakRefFor(bound), kDoubleType);
    if (!m_entries || 4 * (uint64_t{m_count} + 1) > 3 * uint64_t{m_capacity})
        rebuild();
    const uint32_t mask = m_capacity - 1;
    uint32_t pair = homeOf(receiver, serial);
    while (m_entries[2 * pair] != 0)
        pair = (pair + 1) & mask;
    m_entries[2 * pair] = hiddenKey(receiver);
    writeBarrierAtomInit(gc, m_entries, &m_entries[2 * pair + 1], ref);
    ++m_count;
    if (serial > m_maxSerial)
        m_maxSerial = serial;
}

void MethodClosureCache::rebuild()
{
    uint32_t live = 0;
    for (uint32_t pair = 0; pair < m_capacity; ++pair) {
        const Krgc::GCWeakRef* ref = refOf(m_entries[2 * pair + 1]);
        live += ref && ref->peek();
    }
    uint32_t capacity = m_capacity ? m_capacity : kMinPairs;
    if (4 * (uint64_t{live} + 1) > 2 * uint64_t{capacity})
        capacity *= 2;
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    auto* array = static_cast<Atom*>(
        gc->alloc(size_t{capacity} * 2 * sizeof(Atom), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    Atom* old = m_entries;
    const uint32_t oldCapacity = m_capacity;
    m_capacity = capacity;
    // The words move as they are: the new array is scanned whole once the
    // barrier below has queued this cache again.
    for (uint32_t pair = 0; pair < oldCapacity; ++pair) {
        const Atom* words = old + 2 * pair;
        const Krgc::GCWeakRef* ref = refOf(words[1]);
        if (!ref || !ref->peek())
            continue;
        // A live bound method holds its receiver, whose serial is still in
        // its header.
        const Atom receiver = static_cast<MethodClosure*>(ref->peek())->receiver();
        place(array, capacity, homeOf(receiver, MethodClosure::serialOf(receiver)), words[0], words[1]);
    }
    Krgc::GC::writeBarrierInObject(gc, this, &m_entries, array);
    m_count = live;
    if (old)
        Krgc::GC::freeObject(old);
}

MethodClosure* MethodClosureCache::boundAt(uint32_t pair) const
{
    const Krgc::GCWeakRef* ref = refAt(pair);
    return ref ? static_cast<MethodClosure*>(ref->peek()) : nullptr;
}

Krgc::GCWeakRef* MethodClosureCache::refAt(uint32_t pair) const
{
    assert(pair < m_capacity);
    return refOf(m_entries[2 * pair + 1]);
}

}  // namespace tolvane
