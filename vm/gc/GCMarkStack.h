// A stack of work items in segments of whole pages: the collector's mark stack,
// and (with the same structure) the barrier stack of re-queued objects.
//
// Only full segments lie below the top one, so the item count is
// itemsBelow + (top - base). One emptied segment is kept as a spare.
#pragma once

#include "vm/gc/GCLayout.h"
#include "vm/gc/GCWorkItem.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace Krgc {

class GCHeap;

class GCMarkStack {
public:
    struct Segment {
        GCWorkItem items[kMarkSegmentItems];
        // The next older segment.
        Segment* older;
    };
    static_assert(sizeof(Segment) <= kMarkSegmentPages * kBlockSize);

    GCMarkStack() = default;
    ~GCMarkStack() { destroy(); }
    GCMarkStack(const GCMarkStack&) = delete;
    GCMarkStack& operator=(const GCMarkStack&) = delete;

    // Takes the first segment (must succeed).
    void init(GCHeap* heap);
    // Returns every segment and the spare to the page heap.
    void destroy();

    // False when a new segment was needed and none could be had.
    bool push(GCWorkItem item)
    {
        if (m_top == m_limit && !pushSegment(false)) [[unlikely]]
            return false;
        *m_top++ = item;
        return true;
    }
    GCWorkItem pop()
    {
        assert(count() > 0);
        const GCWorkItem item = *--m_top;
        if (m_top == m_base && m_topSegment->older) [[unlikely]]
            popSegment();
        return item;
    }
    GCWorkItem peek() const
    {
        assert(m_top > m_base);
        return m_top[-1];
    }

    size_t count() const { return m_itemsBelow + static_cast<size_t>(m_top - m_base); }
    bool isEmpty() const { return count() == 0; }

    // Links a new (empty) top segment: the spare, else a fresh one from the
    // page heap, which may fail unless mustSucceed.
    bool pushSegment(bool mustSucceed);
    // Drops every segment but one and the spare; the stack is empty.
    void clear();
    // Gives the spare back to the page heap.
    void releaseSpare();
    // Moves one full segment of other under this stack's top segment; false
    // (and nothing moved) when other would need a fresh segment and none can
    // be had.
    bool takeSegmentFrom(GCMarkStack& other);

    // The entry pushed right after item, or null when item is the top entry
    // or is not on the stack.
    GCWorkItem* itemAbove(GCWorkItem* item) const;
    // The entry on top of the stack, or null when it is empty.
    GCWorkItem* topItem() const;

    size_t segmentCount() const;
    bool hasSpare() const { return m_spare != nullptr; }
    // For tests: fresh segments cannot be had (the spare still serves).
    void setRefuseNewSegments(bool refuse) { m_refuseNewSegments = refuse; }

private:
    Segment* newSegment(bool mustSucceed);
    void retireSegment(Segment* segment);
    void makeTop(Segment* segment, bool full);
    void popSegment();

    GCHeap* m_heap = nullptr;
    GCWorkItem* m_base = nullptr;
    GCWorkItem* m_top = nullptr;
    GCWorkItem* m_limit = nullptr;
    Segment* m_topSegment = nullptr;
    size_t m_itemsBelow = 0;
    Segment* m_spare = nullptr;
    bool m_refuseNewSegments = false;
};

}  // namespace Krgc
