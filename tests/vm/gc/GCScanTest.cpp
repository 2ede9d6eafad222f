// The conservative word scan shared by the reap's pinning and the sampler's
// walk: which counted item a candidate word leads to, whatever its place in a
// range (the groups of words passed over at once when all zero, the tail
// after the last whole group, a range not word-aligned), seen by a visitor
// that admits every word, by the reap's pinning visitor, and through a page
// set's admission.
#include "GCTestSupport.h"
#include "vm/gc/GCScan.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Krgc {
namespace gc_scan_test {

using ScanTest = GCTest;

struct Visit {
    void* item;
    uint32_t* composite;
};

// Records every visit, through an admission of its own.
template <typename Admission>
struct Recorder {
    Admission admission;
    std::vector<Visit>* seen;
    bool admits(uintptr_t value) const { return admission.admits(value); }
    void visit(void* item, uint32_t* composite) const { seen->push_back({item, composite}); }
};

struct AdmitsAll {
    bool admits(uintptr_t) const { return true; }
};

// Admits no word: nothing is looked up.
struct AdmitsNone {
    bool admits(uintptr_t) const { return false; }
};

template <typename Admission>
std::vector<Visit> scanned(GC* gc, const void* start, const void* end, Admission admission)
{
    std::vector<Visit> seen;
    gc->scanWords(start, end, Recorder<Admission>{admission, &seen});
    return seen;
}

std::vector<void*> items(const std::vector<Visit>& visits)
{
    std::vector<void*> out;
    for (const Visit& v : visits)
        out.push_back(v.item);
    return out;
}

__attribute__((noinline)) Counted* makeCounted(GC* gc)
{
    return new (gc) Counted();
}

__attribute__((noinline)) Counted* makeLargeCounted(GC* gc)
{
    return new (gc, size_t{3 * kBlockSize}, 0) Counted();
}

uint32_t& compositeOf(void* item)
{
    return *RCObject::compositeOf(item);
}

// Every candidate word the table names, at every place of a range of three
// whole groups and a tail, with its tag bits clear and set.
TEST_F(ScanTest, AWordLeadsToTheCountedItemItPointsInto)
{
    // A live counted item, a large one, and a freed one in the live one's
    // block (kept by a root segment while the other is reaped).
    Counted* held = makeCounted(gc);
    Counted* freed = makeCounted(gc);
    Counted* large = makeLargeCounted(gc);
    auto* keep = static_cast<uintptr_t*>(gc->allocRCRootSegment(2 * sizeof(uintptr_t)));
    keep[0] = reinterpret_cast<uintptr_t>(held);
    keep[1] = reinterpret_cast<uintptr_t>(large);
    gc->reapZCT(false);
    ASSERT_EQ(gc->findObjectStart(freed), static_cast<void*>(freed)) << "the freed item's block stays";
    ASSERT_EQ(compositeOf(freed), 0u) << "a freed item's composite is 0";
    ASSERT_NE(compositeOf(held), 0u);
    ASSERT_GE(GC::Size(large), 3 * kBlockSize);
    void* plain = gc->alloc(64, GC::kContainsPointers);

    const auto at = [](const void* item, size_t offset) { return reinterpret_cast<uintptr_t>(item) + offset; };
    const uintptr_t largeBlock = reinterpret_cast<uintptr_t>(large) & ~uintptr_t{kBlockSize - 1};
    const uintptr_t heldBlock = reinterpret_cast<uintptr_t>(held) & ~uintptr_t{kBlockSize - 1};
    struct Row {
        const char* what;
        uintptr_t word;
        // The item the word leads to, or null.
        void* item;
    };
    const Row rows[] = {
        {"a small item's start", at(held, 0), held},
        {"inside a small item", at(held, 20), held},
        {"a small item's last byte", at(held, GC::Size(held) - 1), held},
        {"one past a small item", at(held, GC::Size(held)), nullptr},
        {"a freed item", at(freed, 8), freed},
        {"a large object's start", at(large, 0), large},
        {"inside a large object's first page", at(large, 100), large},
        {"a large object's continuation page", at(large, kBlockSize + 40), large},
        {"a large object's last byte", at(large, GC::Size(large) - 1), large},
        {"a large block's header", largeBlock, nullptr},
        {"a small block's header", heldBlock, nullptr},
        {"an item that is not counted", at(plain, 0), nullptr},
        {"the page map's upper end", gc->pageMap().high(), nullptr},
        {"below the page map's range", gc->pageMap().low() - kBlockSize, nullptr},
        {"tag bits alone", kTagMask, nullptr},
    };
    constexpr size_t kWords = 29;
    std::vector<uintptr_t> range(kWords, 0);
    const uintptr_t* end = range.data() + kWords;
    EXPECT_TRUE(scanned(gc, range.data(), end, AdmitsAll{}).empty()) << "a cleared range leads nowhere";
    for (const Row& row : rows) {
        for (size_t index = 0; index < kWords; ++index) {
            for (uintptr_t tag : {uintptr_t{0}, uintptr_t{5}}) {
                const uintptr_t word = row.word | tag;
                const std::string where = std::string(row.what) + ", word " + std::to_string(index) + ", tag " +
                                          std::to_string(tag);
                // A word that is no heap address shares the group.
                range[index] = word;
                range[index == 0 ? 1 : index - 1] = 0x10;
                // "One past" may be the start of the next item: only the
                // held one must not be found.
                const auto expectFound = [&](const std::vector<Visit>& seen, const char* how) {
                    if (row.item) {
                        ASSERT_EQ(items(seen), std::vector<void*>{row.item}) << where << how;
                        EXPECT_EQ(seen[0].composite, RCObject::compositeOf(row.item)) << where << how;
                    } else {
                        const std::vector<void*> found = items(seen);
                        EXPECT_EQ(std::count(found.begin(), found.end(), static_cast<void*>(held)), 0) << where << how;
                        EXPECT_LE(seen.size(), 1u) << where << how;
                    }
                };
                expectFound(scanned(gc, range.data(), end, AdmitsAll{}), " (every word admitted)");

                // Through a page set: the word's own page admits it, a set
                // of every other page admits nothing.
                ScanPageSet own;
                own.add(reinterpret_cast<const void*>(word & ~kTagMask));
                expectFound(scanned(gc, range.data(), end, own), " (its page in the set)");
                ScanPageSet others{~own.bits};
                EXPECT_TRUE(scanned(gc, range.data(), end, others).empty()) << where << " (its page not in the set)";
                EXPECT_TRUE(scanned(gc, range.data(), end, AdmitsNone{}).empty()) << where;

                // The reap's visitor: the live item's pinned bit, nothing else.
                const uint32_t heldBefore = compositeOf(held);
                const uint32_t largeBefore = compositeOf(large);
                gc->scanWords(range.data(), end, PinVisitor{});
                const bool heldPinned = row.item == held;
                const bool largePinned = row.item == large;
                EXPECT_EQ(compositeOf(held), heldBefore | (heldPinned ? uint32_t{RCObject::kPinned} : 0u)) << where;
                EXPECT_EQ(compositeOf(large), largeBefore | (largePinned ? uint32_t{RCObject::kPinned} : 0u)) << where;
                EXPECT_EQ(compositeOf(freed), 0u) << where << ": a freed item stays unpinned";
                compositeOf(held) = heldBefore;
                compositeOf(large) = largeBefore;

                range[index] = 0;
                range[index == 0 ? 1 : index - 1] = 0;
            }
        }
    }
    gc->freeRCRootSegment(keep);
    GC::freeObject(plain);
}

// Only the whole words inside a range are candidates: a start that is not
// word-aligned begins at the next word, an end that is not ends at the word
// before it.
TEST_F(ScanTest, ARangeNotWordAlignedScansItsWholeWordsOnly)
{
    Counted* first = makeCounted(gc);
    Counted* last = makeCounted(gc);
    struct Row {
        size_t startByte;
        size_t endByte;
        bool seesFirst;
        bool seesLast;
    };
    // Twelve words: a whole group and a tail.
    constexpr size_t kWords = 12;
    constexpr size_t kBytes = kWords * sizeof(uintptr_t);
    const Row rows[] = {
        {0, kBytes, true, true},
        {1, kBytes, false, true},
        {sizeof(uintptr_t) - 1, kBytes, false, true},
        {0, kBytes - 1, true, false},
        {3, kBytes - 5, false, false},
        {sizeof(uintptr_t), kBytes - sizeof(uintptr_t), false, false},
    };
    for (size_t words : {kWords, size_t{8}, size_t{3}}) {
        std::vector<uintptr_t> range(words, 0);
        range.front() = reinterpret_cast<uintptr_t>(first);
        range.back() = reinterpret_cast<uintptr_t>(last);
        const size_t bytes = words * sizeof(uintptr_t);
        for (const Row& row : rows) {
            const auto* base = reinterpret_cast<const char*>(range.data());
            const size_t endByte = row.endByte - kBytes + bytes;
            const std::vector<void*> seen = items(scanned(gc, base + row.startByte, base + endByte, AdmitsAll{}));
            std::vector<void*> expected;
            if (row.seesFirst)
                expected.push_back(first);
            if (row.seesLast)
                expected.push_back(last);
            EXPECT_EQ(seen, expected) << words << " words, bytes " << row.startByte << " to " << endByte;
        }
    }
}

__attribute__((noinline)) bool stackScanSees(GC* gc, void* item, bool scanStack)
{
    std::vector<Visit> seen;
    gc->scanConservativeRoots(scanStack, Recorder<AdmitsAll>{AdmitsAll{}, &seen});
    const std::vector<void*> found = items(seen);
    return std::find(found.begin(), found.end(), item) != found.end();
}

// The roots the reap pins from: every root segment, and the stack (with the
// registers saved) only when asked.
TEST_F(ScanTest, TheRootsAreTheSegmentsAndTheStackWhenAsked)
{
    Counted* inSegment = makeCounted(gc);
    Counted* onStack = makeCounted(gc);
    auto* first = static_cast<uintptr_t*>(gc->allocRCRootSegment(40 * sizeof(uintptr_t)));
    auto* second = static_cast<uintptr_t*>(gc->allocRCRootSegment(3 * sizeof(uintptr_t)));
    for (uintptr_t* segment : {first, second}) {
        segment[segment == first ? 37 : 2] = reinterpret_cast<uintptr_t>(inSegment);
        EXPECT_TRUE(stackScanSees(gc, inSegment, false));
        EXPECT_TRUE(stackScanSees(gc, inSegment, true));
        segment[segment == first ? 37 : 2] = 0;
        EXPECT_FALSE(stackScanSees(gc, inSegment, false));
    }
    // The stack holds onStack in this frame.
    volatile uintptr_t word = reinterpret_cast<uintptr_t>(onStack);
    EXPECT_TRUE(stackScanSees(gc, onStack, true));
    EXPECT_FALSE(stackScanSees(gc, onStack, false));
    EXPECT_NE(word, 0u);
    gc->freeRCRootSegment(second);
    gc->freeRCRootSegment(first);
}

}  // namespace gc_scan_test
}  // namespace Krgc
