// The write barriers' slow paths, the buffer moves and the counted stores.
#include "vm/gc/GC.h"

#include "vm/gc/RCObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Krgc {

const void* GC::containerOfField(const void* address)
{
    GCBlockHeader* header = GCBlockHeader::of(address);
    if (header->isLargeObject())
        return static_cast<LargeBlock*>(header)->object();
    auto* block = static_cast<SmallBlock*>(header);
    return static_cast<const GCAlloc*>(block->alloc)->itemStart(block, address);
}

#if KRGC_DEBUG_CHECKS
void GC::checkFieldInFirstPage(const void* address)
{
    // Without an entered collector there is no page map to ask; an address
    // outside its pages belongs to another collector, or is no heap field.
    GC* gc = current();
    if (!gc)
        return;
    const PageKind kind = gc->m_pageMap.kindAt(address);
    if (kind != kPageLargeContinuation)
        return;
    std::fprintf(stderr, "a store through an address-only barrier into %p, beyond the first page of its object\n",
                 address);
    std::abort();
}
#endif

void GC::writeBarrierRescan(const void* container)
{
    uint8_t* state = stateByteOf(container);
    if (m_finishing) {
        // The sweep is running: nothing is scanned any more.
        *state = static_cast<uint8_t>((*state | kItemMarked) & ~kItemQueued);
        return;
    }
    const GCWorkItem item = GCWorkItem::object(container, static_cast<uint32_t>(Size(container)));
    if (m_barrierStack.push(item) || m_markStack.push(item))
        return;
    *state &= static_cast<uint8_t>(~kItemQueued);
    m_markStackOverflow = true;
}

void GC::writeBarrierNoStore(GC* gc, const void* address)
{
    if (!gc->m_marking)
        return;
    if (const void* container = gc->findObjectStart(address))
        gc->barrierOnContainer(container);
}

void GC::movePointers(GC* gc, void* buffer, size_t destinationIndex, const void* source, size_t sourceIndex,
                      size_t count)
{
    // Moves inside one small buffer need no barrier: it is scanned whole.
    const GCBlockHeader* header = GCBlockHeader::of(buffer);
    if (header->containsPointers && (source != buffer || Size(buffer) > kLargestSmallItem))
        gc->barrierOnContainer(buffer);
    std::memmove(static_cast<void**>(buffer) + destinationIndex, static_cast<void* const*>(source) + sourceIndex,
                 count * sizeof(void*));
}

void GC::reversePointers(GC* gc, void* buffer, size_t byteOffset, size_t count)
{
    if (!buffer || count < 2)
        return;
    const GCBlockHeader* header = GCBlockHeader::of(buffer);
    if (header->containsPointers && Size(buffer) > kLargestSmallItem)
        gc->barrierOnContainer(buffer);
    auto* first = reinterpret_cast<void**>(static_cast<char*>(buffer) + byteOffset);
    std::reverse(first, first + count);
}

void GC::writeBarrierCounted(void* address, uintptr_t value)
{
    checkFieldInFirstPage(address);
    GC* gc = GetGC(address);
    if (gc->m_marking)
        gc->barrierOnContainer(containerOfField(address));
    storeCountedNoBarrier(address, value);
}

void GC::writeBarrierCountedInObject(GC* gc, const void* container, void* address, uintptr_t value)
{
    gc->barrierOnContainer(container);
    storeCountedNoBarrier(address, value);
}

void GC::writeBarrierCountedInit(void* address, uintptr_t value)
{
    checkFieldInFirstPage(address);
    GC* gc = GetGC(address);
    if (gc->m_marking)
        gc->barrierOnContainer(containerOfField(address));
    *static_cast<uintptr_t*>(address) = value;
    incrementCounted(value);
}

void GC::clearCountedField(void* address)
{
    // Null needs no marking barrier, and counting it up does nothing.
    storeCountedNoBarrier(address, 0);
}

}  // namespace Krgc
