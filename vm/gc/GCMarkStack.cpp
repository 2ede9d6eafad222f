/*
 * Keeps work items in a chain of fixed-size segments taken from the page heap, linked from newest
 * to oldest. Pushing and popping move one pointer within the top segment; the chain changes only
 * when that segment fills or empties. One emptied segment is held back, so a stack moving to and
 * fro across a boundary does not call the page heap each time. init must run before the first
 * push.
 */
#include "vm/gc/GCMarkStack.h"

#include "vm/gc/GCHeap.h"

namespace Krgc {

void GCMarkStack::init(GCHeap* heap)
{
    m_heap = heap;
    pushSegment(true);
}

void GCMarkStack::destroy()
{
    // With no segments left this loop does nothing, so the destructor may follow an explicit call.
    while (Segment* segment = m_topSegment) {
        m_topSegment = segment->older;
        m_heap->free(segment);
    }
    releaseSpare();
    m_base = m_top = m_limit = nullptr;
    m_itemsBelow = 0;
}

GCMarkStack::Segment* GCMarkStack::newSegment(bool mustSucceed)
{
    // The spare comes back with its old items and link, so callers set older themselves. It serves
    // even while new segments are refused.
    if (Segment* spare = m_spare) {
        m_spare = nullptr;
        return spare;
    }
    if (m_refuseNewSegments && !mustSucceed)
        return nullptr;
    int flags = GCHeap::kExpand | GCHeap::kZero;
    if (!mustSucceed)
        flags |= GCHeap::kCanFail;
    return static_cast<Segment*>(m_heap->alloc(kMarkSegmentPages, flags));
}

void GCMarkStack::retireSegment(Segment* segment)
{
    if (!m_spare)
        m_spare = segment;
    else
        m_heap->free(segment);
}

void GCMarkStack::makeTop(Segment* segment, bool full)
{
    m_topSegment = segment;
    m_base = segment->items;
    m_limit = segment->items + kMarkSegmentItems;
    m_top = full ? m_limit : m_base;
}

bool GCMarkStack::pushSegment(bool mustSucceed)
{
    Segment* segment = newSegment(mustSucceed);
    if (!segment)
        return false;
    // The old top is full and now counts as a whole: at the 512th push m_itemsBelow grows by 511
    // while m_top - m_base falls to 0, leaving count() unchanged.
    if (m_topSegment) {
        assert(m_top == m_limit && "only full segments lie below the top");
        m_itemsBelow += kMarkSegmentItems;
    }
    segment->older = m_topSegment;
    makeTop(segment, false);
    return true;
}

void GCMarkStack::popSegment()
{
    Segment* emptied = m_topSegment;
    // The older segment is full by the invariant, so its top is its limit.
    makeTop(emptied->older, true);
    m_itemsBelow -= kMarkSegmentItems;
    retireSegment(emptied);
}

void GCMarkStack::clear()
{
    // The oldest segment stays, because push and pop rely on there being a top.
    while (m_topSegment->older) {
        Segment* dropped = m_topSegment;
        m_topSegment = dropped->older;
        m_itemsBelow -= kMarkSegmentItems;
        retireSegment(dropped);
    }
    makeTop(m_topSegment, false);
    releaseSpare();
}

void GCMarkStack::releaseSpare()
{
    if (m_spare) {
        m_heap->free(m_spare);
        m_spare = nullptr;
    }
}

bool GCMarkStack::takeSegmentFrom(GCMarkStack& other)
{
    Segment* moved;
    if (Segment* below = other.m_topSegment->older) {
        other.m_topSegment->older = below->older;
        other.m_itemsBelow -= kMarkSegmentItems;
        moved = below;
    } else {
        // A lone segment can leave only once its replacement is in hand, so a failure changes
        // neither stack.
        assert(other.m_top == other.m_limit && "only a full segment moves");
        Segment* fresh = other.newSegment(false);
        if (!fresh)
            return false;
        moved = other.m_topSegment;
        fresh->older = nullptr;
        other.makeTop(fresh, false);
    }

    moved->older = m_topSegment->older;
    m_topSegment->older = moved;
    m_itemsBelow += kMarkSegmentItems;
    // An empty segment above a full one would break pop, which reads just below m_top.
    if (m_top == m_base) {
        // The empty top segment goes: the moved one becomes the top, full.
        Segment* emptied = m_topSegment;
        makeTop(moved, true);
        m_itemsBelow -= kMarkSegmentItems;
        retireSegment(emptied);
    }
    return true;
}

GCWorkItem* GCMarkStack::topItem() const
{
    if (m_top > m_base)
        return m_top - 1;
    return nullptr;
}

GCWorkItem* GCMarkStack::itemAbove(GCWorkItem* item) const
{
    Segment* newer = nullptr;
    for (Segment* segment = m_topSegment; segment; newer = segment, segment = segment->older) {
        GCWorkItem* end = segment == m_topSegment ? m_top : segment->items + kMarkSegmentItems;
        if (item < segment->items || item >= end)
            continue;
        // The last item of a full segment, index 510, is followed by index 0 of the next newer
        // one.
        if (item + 1 < end)
            return item + 1;
        if (!newer)
            return nullptr;
        GCWorkItem* newerEnd = newer == m_topSegment ? m_top : newer->items + kMarkSegmentItems;
        return newer->items < newerEnd ? newer->items : nullptr;
    }
    return nullptr;
}

size_t GCMarkStack::segmentCount() const
{
    size_t segments = 0;
    for (Segment* segment = m_topSegment; segment; segment = segment->older)
        ++segments;
    return segments;
}

}  // namespace Krgc
