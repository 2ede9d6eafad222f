// The conservative scan of words that the reap pins from and that the
// sampler's walk looks for its held samples with: every aligned word of the
// calling thread's stack (from a frame with the registers saved up to the
// entry's top, or the stack's base) and of every counted root segment is a
// candidate pointer, whatever it holds.
//
// A visitor gives two const members:
//   bool admits(uintptr_t value)  -- a cheap first test of a word with its
//       tag bits cleared; the scan then tests the page map's bounds (held in
//       registers) and table itself, so an admits that is always true costs
//       nothing
//   void visit(void* item, uint32_t* composite)  -- called for each admitted
//       word that points into a counted item (its start, inside it, any page
//       of a large one), with the item's composite word. A free item is
//       visited too: its composite is read raw and is 0.
//
// The scan reads stack frames whole, including the redzones AddressSanitizer
// puts between locals, so it is not instrumented (for the address or the
// thread sanitizer).
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/GCPlatform.h"
#include "vm/gc/RCObject.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

// The reap's visitor: a counted object a word refers to is pinned (kept by
// this reap). A free item's composite of 0 stays 0.
struct PinVisitor {
    bool admits(uintptr_t) const { return true; }
    void visit(void*, uint32_t* composite) const
    {
        if (*composite != 0)
            *composite |= RCObject::kPinned;
    }
};

// A set of pages, a bit for each page number modulo 64: the cheap admission
// of a scan that looks for a few known small items (a word passes when its
// page may hold one of them).
struct ScanPageSet {
    uint64_t bits = 0;

    static uint64_t bitOf(uintptr_t address) { return uint64_t{1} << ((address >> kBlockShift) & 63); }
    void add(const void* item) { bits |= bitOf(reinterpret_cast<uintptr_t>(item)); }
    bool admits(uintptr_t value) const { return (bits & bitOf(value)) != 0; }
};

template <typename Visitor>
__attribute__((no_sanitize_address, no_sanitize("thread"))) void GC::scanWords(const void* start, const void* end,
                                                                               const Visitor& visitor) const
{
    const auto* word = reinterpret_cast<const uintptr_t*>((reinterpret_cast<uintptr_t>(start) + kTagMask) & ~kTagMask);
    const auto* last = reinterpret_cast<const uintptr_t*>(reinterpret_cast<uintptr_t>(end) & ~kTagMask);
    // The page map's bounds stay in registers; a candidate inside them is
    // tested once for a table and then looked up without a second test.
    const uintptr_t low = m_pageMap.low();
    const uintptr_t high = m_pageMap.high();
    auto candidate = [this, low, high, &visitor](uintptr_t word) {
        const uintptr_t value = word & ~kTagMask;
        if (!visitor.admits(value) || value < low || value >= high || !m_pageMap.hasTableFor(value))
            return;
        void* item = findCoveredObjectStart(value);
        if (!item || !GCBlockHeader::of(item)->rcobject)
            return;
        visitor.visit(item, RCObject::compositeOf(item));
    };
    // Most of a root segment is cleared memory: a group of words that are
    // all zero (tag bits aside) is passed over with one test, and only the
    // words of the other groups are looked at one by one.
    constexpr ptrdiff_t kGroup = 8;
    for (; last - word >= kGroup; word += kGroup) {
        uintptr_t any = 0;
        for (ptrdiff_t i = 0; i < kGroup; ++i)
            any |= word[i];
        if ((any & ~kTagMask) == 0)
            continue;
        for (ptrdiff_t i = 0; i < kGroup; ++i)
            candidate(word[i]);
    }
    for (; word < last; ++word)
        candidate(*word);
}

template <typename Visitor>
void GC::scanConservativeRoots(bool scanStack, const Visitor& visitor) const
{
    if (scanStack) {
        struct Scan {
            const GC* gc;
            const Visitor* visitor;
        };
        const Scan scan{this, &visitor};
        callWithRegistersSaved(
            [](void* stackAddress, void* argument) {
                const auto& s = *static_cast<const Scan*>(argument);
                const void* upper = s.gc->m_stackTop ? static_cast<const void*>(s.gc->m_stackTop)
                                                     : currentThreadStackBase();
                s.gc->scanWords(stackAddress, upper, *s.visitor);
            },
            const_cast<Scan*>(&scan));
    }
    for (const RCRootSegment* segment = m_rootSegments; segment; segment = segment->nextSegment)
        scanWords(segment->memory, static_cast<const char*>(segment->memory) + segment->memorySize, visitor);
}

}  // namespace Krgc
