/*
 * Allocates a namespace set and its member slots as one block, with the members right behind the
 * header word, and stores members through the counted barrier while noting the public empty
 * namespace in the header.
 */
#include "vm/objects/NamespaceSet.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/Namespace.h"

#include <algorithm>

namespace tolvane {

using Krgc::GC;

NamespaceSet* NamespaceSet::create(GC* gc, uint32_t count)
{
    // The count lives above the flag bit of a 32-bit word.
    if (count > (UINT32_MAX >> 1))
        gc->heap()->abortObjectTooLarge();
    // The count is widened before the multiplication, so a 64-bit host cannot wrap at 32 bits.
    const size_t memberBytes = size_t{std::max<uint32_t>(count, 1)} * sizeof(Namespace*);
    void* memory = gc->allocWithExtra(sizeof(NamespaceSet), memberBytes, GC::kZero | GC::kContainsPointers);
    return ::new (memory) NamespaceSet(count);
}

void NamespaceSet::setNsAt(uint32_t index, Namespace* ns)
{
    assert(index < count());
    GC::writeBarrierCountedInObject(GC::GetGC(this), this, &members()[index], reinterpret_cast<uintptr_t>(ns));
    if (ns && ns->isPublicEmpty())
        m_countAndFlag |= kPublicEmptyFlag;
}

}  // namespace tolvane
