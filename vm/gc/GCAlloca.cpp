// Root segments (memory outside the heap scanned as roots and for pins) and
// the alloca stack built from them.
#include "vm/gc/GC.h"

#include "vm/gc/GCHeap.h"
#include "vm/gc/IntrusiveList.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Krgc {

namespace {

using SegmentList =
    IntrusiveList<GC::RCRootSegment, &GC::RCRootSegment::nextSegment, &GC::RCRootSegment::prevSegment>;

// The allocation of a segment's memory starts with a word pointing back to the
// segment; the memory follows two words in (keeping 16-byte alignment).
constexpr size_t kRootSegmentHeader = 2 * sizeof(void*);

}  // namespace

GC::RCRootSegment::RCRootSegment(GC* collector, void* start, size_t bytes)
    : GCRoot(collector, start, bytes), memory(start), memorySize(bytes)
{
}

GC::RCRootSegment::~RCRootSegment() = default;

// Even with canFail, a size that would wrap when the header is added aborts; canFail covers only a
// failed system allocation, which returns null.
void* GC::allocRCRootSegment(size_t size, bool canFail)
{
    if (size > SIZE_MAX - kRootSegmentHeader)
        m_heap->abortObjectTooLarge();
    auto* block = static_cast<char*>(
        systemAlloc(size + kRootSegmentHeader, kSystemAllocZero | (canFail ? kSystemAllocCanFail : 0)));
    if (!block)
        return nullptr;
    char* memory = block + kRootSegmentHeader;
    // The root covers only the caller's bytes; the back pointer in the header lies outside the
    // scanned range.
    auto* segment = new RCRootSegment(this, memory, size);
    SegmentList::linkAtHead(m_rootSegments, segment);
    *reinterpret_cast<RCRootSegment**>(block) = segment;
    return memory;
}

void GC::freeRCRootSegment(void* memory)
{
    // Takes exactly the pointer allocRCRootSegment returned, since the segment is found through
    // the word at the block's start.
    char* block = static_cast<char*>(memory) - kRootSegmentHeader;
    RCRootSegment* segment = *reinterpret_cast<RCRootSegment**>(block);
    SegmentList::unlink(m_rootSegments, segment);
    delete segment;
    systemFree(block);
}

void* GC::allocaPush(size_t size, AllocaRecord& record)
{
    record.gc = this;
    // The top before the push, null when the stack is empty, is what a later pop goes back to.
    record.previousTop = m_allocaTop;
    if (size > SIZE_MAX - kTagMask)
        m_heap->abortObjectTooLarge();
    // Rounds up to a multiple of kTagMask + 1, so the top stays aligned; with a mask of 7, 13
    // bytes would take 16.
    size = (size + kTagMask) & ~kTagMask;

    if (m_allocaSegment && size <= static_cast<size_t>(m_allocaSegment->limit - m_allocaTop)) {
        void* memory = m_allocaTop;
        m_allocaTop += size;
        return memory;
    }

    // A request above the usual segment size gets a segment of its own size. What is left of the
    // segment below stays unused until this one is popped.
    const size_t bytes = std::max(size, kAllocaSegmentBytes);
    auto* memory = static_cast<char*>(allocRCRootSegment(bytes));
    auto* segment = static_cast<AllocaSegment*>(systemAlloc(sizeof(AllocaSegment)));
    segment->start = memory;
    segment->limit = memory + bytes;
    segment->restoreTop = nullptr;
    segment->previous = m_allocaSegment;
    if (m_allocaSegment)
        m_allocaSegment->restoreTop = m_allocaTop;
    m_allocaSegment = segment;
    m_allocaTop = memory + size;
    return memory;
}

void GC::popAllocaSegment()
{
    AllocaSegment* segment = m_allocaSegment;
    freeRCRootSegment(segment->start);
    m_allocaSegment = segment->previous;
    m_allocaTop = m_allocaSegment ? m_allocaSegment->restoreTop : nullptr;
    systemFree(segment);
}

void GC::allocaPopToSlow(void* top)
{
    // The limit counts as inside: a push that finds a segment exactly full records its limit as
    // previousTop. The header before each segment's memory keeps that address from also being
    // another segment's start.
    auto contains = [top](const AllocaSegment* segment) {
        return top >= segment->start && top <= segment->limit;
    };
    // A null top lies in no segment, so it empties the stack, and popAllocaSegment leaves
    // m_allocaTop null.
    while (m_allocaSegment && !contains(m_allocaSegment))
        popAllocaSegment();
    if (m_allocaSegment)
        m_allocaTop = static_cast<char*>(top);
}

void GC::allocaPopAll()
{
    while (m_allocaSegment)
        popAllocaSegment();
    m_allocaTop = nullptr;
}

}  // namespace Krgc
