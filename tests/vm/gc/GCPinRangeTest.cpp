// The reap's pinning of root-segment words: a counted object referred to from
// any word of a segment (whatever its place among the groups the scan passes
// over at once, and whatever its tag bits) is kept, and the other objects of
// the table are reaped.
#include "GCTestSupport.h"

#include <vector>

namespace Krgc {
namespace gc_pin_range_test {

using PinRangeTest = GCTest;

__attribute__((noinline)) Counted* makeCounted(GC* gc, std::vector<Counted*>* log)
{
    return new (gc) Counted(log);
}

TEST_F(PinRangeTest, EveryWordOfARootSegmentPins)
{
    // Three whole groups and a tail, and a lone word.
    for (size_t words : {size_t{29}, size_t{1}}) {
        auto* segment = static_cast<uintptr_t*>(gc->allocRCRootSegment(words * sizeof(uintptr_t)));
        for (size_t at = 0; at < words; ++at) {
            for (uintptr_t tag : {uintptr_t{0}, uintptr_t{5}}) {
                std::vector<Counted*> destroyed;
                Counted* held = makeCounted(gc, &destroyed);
                Counted* loose = makeCounted(gc, &destroyed);
                // Non-zero words that are no heap address share the group.
                if (at > 0)
                    segment[at - 1] = 0x10;
                segment[at] = reinterpret_cast<uintptr_t>(held) | tag;
                gc->reapZCT(false);
                EXPECT_EQ(destroyed, std::vector<Counted*>{loose}) << words << " words, at " << at << ", tag " << tag;
                EXPECT_TRUE(held->inZeroCountTable()) << at;
                segment[at] = 0;
                if (at > 0)
                    segment[at - 1] = 0;
                gc->reapZCT(false);
                EXPECT_EQ(destroyed.size(), 2u) << words << " words, at " << at << ": unpinned once the word is cleared";
            }
        }
        gc->freeRCRootSegment(segment);
    }
}

}  // namespace gc_pin_range_test
}  // namespace Krgc
