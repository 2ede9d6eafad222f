// Weak references: the one weak reference of an object, its table entry, and
// reads that keep the referent while the before-sweep callbacks run.
#include "vm/gc/GC.h"

#include "vm/gc/GCWeakRef.h"

#include <cassert>

namespace Krgc {

GCWeakRef* GC::weakRefFor(const void* object)
{
    GC* gc = GetGC(object);
    if (gc != this)
        return gc->weakRefFor(object);
    const auto key = reinterpret_cast<uintptr_t>(object);
    // The state bit is set exactly while the table holds the object's
    // reference: a new object (a bound method just made) skips the lookup.
    if (*stateByteOf(object) & kItemHasWeakRef) {
        if (uintptr_t found = m_weakRefs.get(key))
            return reinterpret_cast<GCWeakRef*>(found);
    }

    takePendingSamples();
    // Plain memory: the reference must not keep its referent.
    auto* ref = new (this, 0) GCWeakRef(object);
    m_weakRefs.put(key, reinterpret_cast<uintptr_t>(ref));
    *stateByteOf(object) |= kItemHasWeakRef;
    GCBlockHeader* header = GCBlockHeader::of(object);
    if (!header->isLargeObject())
        static_cast<SmallBlock*>(header)->flags |= SmallBlock::kWeakRefsMade;
    return ref;
}

void GC::clearWeakRef(const void* object, bool allowShrink)
{
    const auto key = reinterpret_cast<uintptr_t>(object);
    GCHashtable::Entry* entry = m_weakRefs.find(key);
    if (!entry)
        return;
    auto* ref = reinterpret_cast<GCWeakRef*>(entry->value);
    m_weakRefs.remove(key, allowShrink);
    if (!ref)
        return;
    ref->m_referent = nullptr;
    *stateByteOf(object) &= static_cast<uint8_t>(~kItemHasWeakRef);
}

void* GCWeakRef::get() const
{
    void* referent = peek();
    if (!referent)
        return nullptr;
    GC* gc = GC::GetGC(referent);
    // The last sweep of a collector being destroyed finalises everything: a
    // referent kept through it would never be finalised.
    if (gc->isFinishing() && gc->isPresweeping() && !gc->isDestroying()) {
        uint8_t* state = GC::stateByteOf(referent);
        if (!(*state & kItemMarked)) {
            *state |= kItemQueued;
            if (!gc->pushWorkItem(GCWorkItem::object(referent, static_cast<uint32_t>(GC::Size(referent)))))
                *state &= static_cast<uint8_t>(~kItemQueued);
        }
    }
    return referent;
}

}  // namespace Krgc
