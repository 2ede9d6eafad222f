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

__attribute__((noinline)) Counted* makeLargeCounted(GC* gc, std::vector<Counted*>* log)
{
    return new (gc, size_t{3 * kBlockSize}, 0) Counted(log);
}

// A candidate word pins the counted object it points into, at its start or
// inside it (a large object's first page or a later one); a word that names
// no counted object (beyond the page map's range, in a page without a block,
// a scanned object that is not counted) pins nothing and both objects go.
TEST_F(PinRangeTest, AWordPinsOnlyTheCountedObjectItPointsInto)
{
    struct Row {
        const char* what;
        bool large;
        // The candidate: the held object's address plus this offset, or,
        // when pinsNothing, a word computed by the row's kind below.
        uintptr_t offset;
        int pinsNothing;
    };
    const Row rows[] = {
        {"a small object's start", false, 0, 0},
        {"inside a small object", false, 20, 0},
        {"a large object's start", true, 0, 0},
        {"a large object's later page", true, kBlockSize + 40, 0},
        {"the page map's upper end", false, 0, 1},
        {"just below the page map's range", false, 0, 2},
        {"a scanned object that is not counted", false, 0, 3},
    };
    void* plain = gc->alloc(64, GC::kContainsPointers);
    auto* segment = static_cast<uintptr_t*>(gc->allocRCRootSegment(16 * sizeof(uintptr_t)));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Counted*> destroyed;
        Counted* held = row.large ? makeLargeCounted(gc, &destroyed) : makeCounted(gc, &destroyed);
        Counted* loose = makeCounted(gc, &destroyed);
        uintptr_t word = reinterpret_cast<uintptr_t>(held) + row.offset;
        if (row.pinsNothing == 1)
            word = gc->pageMap().high();
        else if (row.pinsNothing == 2)
            word = gc->pageMap().low() - kBlockSize;
        else if (row.pinsNothing == 3)
            word = reinterpret_cast<uintptr_t>(plain);
        segment[9] = word;
        gc->reapZCT(false);
        if (row.pinsNothing) {
            EXPECT_EQ(destroyed.size(), 2u);
        } else {
            EXPECT_EQ(destroyed, std::vector<Counted*>{loose});
            EXPECT_TRUE(held->inZeroCountTable());
        }
        segment[9] = 0;
        gc->reapZCT(false);
        EXPECT_EQ(destroyed.size(), 2u) << "nothing is left once the word is cleared";
    }
    gc->freeRCRootSegment(segment);
    GC::freeObject(plain);
}

}  // namespace gc_pin_range_test
}  // namespace Krgc
