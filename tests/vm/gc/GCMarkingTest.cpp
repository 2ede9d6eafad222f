// Marking: exact and conservative scans, large objects scanned in parts, the
// root pass, mark-stack overflow and the stack scan.
#include "GCTestSupport.h"

#include "vm/gc/GCAlloc.h"
#include "vm/gc/GCWorkItem.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Krgc {
namespace {

class MarkingTest : public GCTest {
protected:
    // Scans one word as the only content of an exact or conservative range
    // and answers whether target got marked; the marks are reset afterwards.
    bool keeps(uintptr_t word, const void* target, bool conservative)
    {
        gc->scanItem(GCWorkItem::range(&word, sizeof word, conservative));
        gc->drainMarkStack(false);
        const bool marked = GC::isMarked(target);
        gc->clearMarks();
        return marked;
    }
};

TEST_F(MarkingTest, ExactAndConservativeScansOfTheSameWords)
{
    auto* small = new (gc) Node;
    char* large = static_cast<char*>(gc->alloc(3 * kBlockSize, GC::kContainsPointers));
    char* largePage = large - kLargeObjectOffset;
    const auto base = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };

    struct Case {
        const char* what;
        uintptr_t word;
        const void* target;
        bool exact;
        bool conservative;
    };
    const Case cases[] = {
        {"object start", base(small), small, true, true},
        {"start with tag 1", base(small) + 1, small, true, true},
        {"start with tag 7", base(small) + 7, small, true, true},
        {"eight bytes in", base(small) + 8, small, false, true},
        {"last byte", base(small) + sizeof(Node) - 1, small, false, true},
        {"large object start", base(large), large, true, true},
        {"large object start with tag 2", base(large) + 2, large, true, true},
        {"large object header", base(largePage) + 8, large, false, false},
        {"large object header end", base(largePage) + kLargeObjectOffset - 1, large, false, false},
        {"into the first page", base(large) + 100, large, false, true},
        {"continuation page", base(largePage) + kBlockSize + 16, large, false, true},
        {"last continuation page", base(largePage) + 3 * kBlockSize + 8, large, false, true},
    };
    gc->startCycle();
    for (const Case& c : cases) {
        EXPECT_EQ(keeps(c.word, c.target, false), c.exact) << c.what << " (exact)";
        EXPECT_EQ(keeps(c.word, c.target, true), c.conservative) << c.what << " (conservative)";
    }
    gc->finishMarking(false);
}

// Every word of a whole block of 120-byte items (whose state bytes are kept
// one per 64 bytes of the page, so that the last bytes of an item share the
// byte of the item after it), and words into the block's header, scanned
// exactly: a start marks its item alone, any other word marks nothing. The
// same again with every other item marked beforehand.
TEST_F(MarkingTest, AnExactWordMarksOnlyTheItemItStartsWhateverItsStateByteShows)
{
    constexpr size_t kSize = 120;
    GCAlloc* allocator = gc->allocator(GC::kContainsPointers, sizeClassFor(kSize));
    ASSERT_EQ(allocator->itemSize(), kSize);
    allocator->flushFastList();
    std::vector<char*> items;
    while (items.size() < allocator->itemsPerBlock()) {
        auto* item = static_cast<char*>(gc->alloc(kSize, GC::kContainsPointers));
        if (!items.empty() && SmallBlock::of(item) != SmallBlock::of(items.front()))
            items.clear();
        items.push_back(item);
    }
    std::sort(items.begin(), items.end());
    SmallBlock* block = SmallBlock::of(items.front());
    ASSERT_EQ(block->items, items.front());

    gc->startCycle();
    const auto markedItems = [&] {
        std::vector<size_t> marked;
        for (size_t i = 0; i < items.size(); ++i) {
            if (GC::isMarked(items[i]))
                marked.push_back(i);
        }
        return marked;
    };
    const auto scanExactly = [&](uintptr_t word) {
        gc->scanItem(GCWorkItem::range(&word, sizeof word, false));
        gc->drainMarkStack(false);
    };
    for (bool othersMarked : {false, true}) {
        const auto premark = [&] {
            if (!othersMarked)
                return;
            for (size_t i = 1; i < items.size(); i += 2)
                scanExactly(reinterpret_cast<uintptr_t>(items[i]));
        };
        premark();
        const std::vector<size_t> before = markedItems();
        const std::string what = othersMarked ? " (every other item marked)" : "";
        for (uintptr_t offset = 8; offset < static_cast<uintptr_t>(block->items - reinterpret_cast<char*>(block));
             offset += 8) {
            scanExactly(reinterpret_cast<uintptr_t>(block) + offset);
            EXPECT_EQ(markedItems(), before) << "header offset " << offset << what;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            for (size_t offset = 0; offset < kSize; offset += 8) {
                scanExactly(reinterpret_cast<uintptr_t>(items[i]) + offset);
                std::vector<size_t> expected = before;
                if (offset == 0 && !std::count(before.begin(), before.end(), i)) {
                    expected.push_back(i);
                    std::sort(expected.begin(), expected.end());
                }
                EXPECT_EQ(markedItems(), expected) << "item " << i << " offset " << offset << what;
                gc->clearMarks();
                premark();
            }
        }
        gc->clearMarks();
    }
    gc->finishMarking(false);
}

TEST_F(MarkingTest, ObjectsAreScannedExactlyAndPlainObjectsAreNotScanned)
{
    // a -> b (start) and a -> c (interior): only b is kept through a.
    auto* a = new (gc) Node;
    auto* b = new (gc) Node;
    auto* c = new (gc) Node;
    a->link[0] = b;
    a->link[1] = reinterpret_cast<Node*>(reinterpret_cast<char*>(c) + 8);
    // A plain object is marked but what it holds is not followed.
    auto** opaque = static_cast<Node**>(gc->alloc(sizeof(Node*), 0));
    auto* behindOpaque = new (gc) Node;
    *opaque = behindOpaque;
    b->link[0] = reinterpret_cast<Node*>(opaque);

    gc->startCycle();
    const uintptr_t word = reinterpret_cast<uintptr_t>(a);
    gc->scanItem(GCWorkItem::range(&word, sizeof word, true));
    gc->drainMarkStack(false);
    EXPECT_TRUE(GC::isMarked(a));
    EXPECT_TRUE(GC::isMarked(b));
    EXPECT_FALSE(GC::isMarked(c));
    EXPECT_TRUE(GC::isMarked(opaque));
    EXPECT_FALSE(GC::isMarked(behindOpaque));
    gc->finishMarking(false);
}

TEST_F(MarkingTest, AReachableGraphSurvivesTheSweepAndTheRestIsFinalised)
{
    int& destroyed = counter();
    constexpr int kNodes = 3000;
    std::vector<Finalized*> all;
    for (int i = 0; i < kNodes; ++i)
        all.push_back(new (gc) Finalized(&destroyed));
    // Every third object is held by a chain of scanned nodes under a root.
    auto* head = new (gc) Node;
    Node* tail = head;
    int reachable = 0;
    for (int i = 0; i < kNodes; i += 3, ++reachable) {
        auto* node = new (gc) Node;
        node->link[0] = reinterpret_cast<Node*>(all[i]);
        tail->link[1] = node;
        tail = node;
    }
    void* rootWord = head;
    GCRoot root(gc, &rootWord, sizeof rootWord);

    fullCycle();
    EXPECT_EQ(destroyed, kNodes - reachable);
    // Partly dead blocks are swept lazily; clearing the marks sweeps them.
    gc->clearMarks();
    for (int i = 0; i < kNodes; ++i) {
        const uint8_t state = *GC::stateByteOf(all[i]) & kItemMarkBits;
        EXPECT_EQ(state, i % 3 ? kItemFree : 0) << i;
    }

    // Without the root the rest goes too, each destructor once.
    rootWord = nullptr;
    fullCycle();
    EXPECT_EQ(destroyed, kNodes);
}

TEST_F(MarkingTest, ALargeObjectIsScannedInPartsAndItsSplitFlagLastsUntilTheLastPart)
{
    const size_t pages = 3;
    char* object = static_cast<char*>(gc->alloc(pages * kBlockSize - kLargeObjectOffset, GC::kContainsPointers));
    const auto usable = static_cast<uint32_t>(GC::Size(object));
    LargeBlock* block = LargeBlock::of(object);
    // A child referenced from the last bytes of the object.
    auto* child = new (gc) Node;
    *reinterpret_cast<Node**>(object + usable - sizeof(void*)) = child;

    gc->startCycle();
    block->state |= kItemQueued;
    ASSERT_TRUE(GCTestAccess::pushWorkItem(*gc, GCWorkItem::object(object, usable)));
    GCMarkStack& stack = gc->markStack();
    uint32_t scanned = 0;
    std::vector<uint32_t> parts;
    while (!stack.isEmpty()) {
        const GCWorkItem item = stack.pop();
        if (item.isSentinel()) {
            EXPECT_EQ(scanned, usable) << "the sentinel comes after every part";
            EXPECT_TRUE(block->flags & LargeBlock::kSplitInProgress);
            gc->scanItem(item);
            EXPECT_FALSE(block->flags & LargeBlock::kSplitInProgress);
            continue;
        }
        if (item.start() < object || item.start() >= object + usable) {
            gc->scanItem(item);  // the child
            continue;
        }
        EXPECT_EQ(item.start(), object + scanned);
        const uint32_t part = std::min<uint32_t>(item.size(), kLargestSmallItem);
        parts.push_back(part);
        scanned += part;
        gc->scanItem(item);
        EXPECT_TRUE(GC::isMarked(object));
    }
    EXPECT_EQ(parts.size(), (usable + kLargestSmallItem - 1) / kLargestSmallItem);
    EXPECT_EQ(parts.back(), usable - (parts.size() - 1) * kLargestSmallItem);
    EXPECT_TRUE(GC::isMarked(child));
    gc->finishMarking(false);
}

TEST_F(MarkingTest, ALongRootRangeIsScannedInChunks)
{
    // A root of 5000 bytes is scanned as 1968 + 1968 + 1064 bytes, with its
    // sentinel below the parts.
    constexpr size_t kBytes = 5000;
    auto words = std::make_unique<uintptr_t[]>(kBytes / sizeof(uintptr_t));
    GCRoot root(gc, words.get(), kBytes);

    gc->startCycle();
    gc->markRoots(false);
    std::vector<uint32_t> parts{static_cast<uint32_t>(kLargestSmallItem)};
    GCMarkStack& stack = gc->markStack();
    EXPECT_NE(root.markStackSentinel, nullptr);
    while (!stack.isEmpty()) {
        const GCWorkItem item = stack.pop();
        if (item.isSentinel()) {
            EXPECT_EQ(item.pointer, reinterpret_cast<uintptr_t>(&root) + GCWorkItem::kRootSentinel);
            gc->scanItem(item);
            continue;
        }
        parts.push_back(std::min<uint32_t>(item.size(), kLargestSmallItem));
        gc->scanItem(item);
    }
    EXPECT_EQ(parts, (std::vector<uint32_t>{1968, 1968, 1064}));
    EXPECT_EQ(root.markStackSentinel, nullptr) << "the popped sentinel clears the root's field";
    gc->finishMarking(false);
}

TEST_F(MarkingTest, ARootScannedAgainWhileItsSplitScanIsPendingKeepsOnlyTheNewerParts)
{
    constexpr size_t kBytes = 3 * kLargestSmallItem;
    auto words = std::make_unique<uintptr_t[]>(kBytes / sizeof(uintptr_t));
    GCRoot root(gc, words.get(), kBytes);

    gc->startCycle();
    gc->markRoots(false);
    GCWorkItem* first = root.markStackSentinel;
    gc->markRoots(false);
    EXPECT_NE(root.markStackSentinel, first);

    size_t liveSentinels = 0;
    size_t liveParts = 0;
    size_t cancelled = 0;
    GCMarkStack& stack = gc->markStack();
    while (!stack.isEmpty()) {
        const GCWorkItem item = stack.pop();
        if (item.pointer == GCWorkItem::kCancelled && item.isSentinel())
            ++cancelled;
        else if (item.isSentinel())
            ++liveSentinels;
        else
            ++liveParts;
    }
    EXPECT_EQ(cancelled, 2u) << "the old sentinel and the old rest";
    EXPECT_EQ(liveSentinels, 1u);
    EXPECT_EQ(liveParts, 1u);
    root.markStackSentinel = nullptr;
    gc->finishMarking(false);
}

TEST_F(MarkingTest, MovingARootCancelsItsPendingPartEvenWhenChildrenLieBetween)
{
    // The root's first chunk holds an object with a child. Scanned in the
    // order the prefetch ring of a drain scans them — the object popped
    // before the rest of the range — the child is pushed right above the
    // sentinel and the rest's next part above the child. Moving the root
    // must cancel that part all the same: the old range may be freed next.
    constexpr size_t kBytes = 3 * kLargestSmallItem;
    auto words = std::make_unique<uintptr_t[]>(kBytes / sizeof(uintptr_t));
    auto* parent = new (gc) Node;
    parent->link[0] = new (gc) Node;
    words[0] = reinterpret_cast<uintptr_t>(parent);
    GCRoot root(gc, words.get(), kBytes);
    uintptr_t moved = 0;

    GCTestAccess::setRecursionBudget(*gc, 0);
    gc->startCycle();
    gc->markRoots(false);
    GCMarkStack& stack = gc->markStack();
    const GCWorkItem object = stack.pop();
    const GCWorkItem rest = stack.pop();
    ASSERT_TRUE(object.isGCObject());
    ASSERT_FALSE(rest.isGCObject());
    ASSERT_TRUE(stack.topItem() && stack.topItem()->isSentinel());
    gc->scanItem(object);  // pushes the child
    gc->scanItem(rest);    // pushes the rest's next part above it
    root.setRange(&moved, sizeof moved);

    const auto oldStart = reinterpret_cast<uintptr_t>(words.get());
    size_t liveInOldRange = 0;
    size_t children = 0;
    while (!stack.isEmpty()) {
        const GCWorkItem item = stack.pop();
        if (item.isSentinel())
            continue;
        if (item.isGCObject())
            ++children;
        else if (item.pointer >= oldStart && item.pointer < oldStart + kBytes)
            ++liveInOldRange;
    }
    EXPECT_EQ(children, 1u);
    EXPECT_EQ(liveInOldRange, 0u) << "a part of the old range was left to be scanned";
    GCTestAccess::setRecursionBudget(*gc, kMarkRecursionBudget);
    root.markStackSentinel = nullptr;
    gc->finishMarking(false);
}

TEST_F(MarkingTest, DestroyingARootDuringAnIncrementalScanCancelsItsRemainingParts)
{
    // Ranges whose length is not a multiple of the word size are scanned up
    // to their last whole word, and their rest must be cancelled all the same.
    for (size_t bytes : {size_t{16000}, size_t{16001}, size_t{16003}, size_t{16006}}) {
        const size_t wholeWords = bytes / sizeof(uintptr_t);
        auto* words = static_cast<uintptr_t*>(std::calloc(wholeWords + 1, sizeof(uintptr_t)));
        int& destroyed = counter();
        auto* early = new (gc) Finalized(&destroyed);
        auto* late = new (gc) Finalized(&destroyed);
        words[0] = reinterpret_cast<uintptr_t>(early);
        words[wholeWords - 1] = reinterpret_cast<uintptr_t>(late);
        auto* root = new GCRoot(gc, words, bytes);

        const auto reached = [](const void* object) { return (*GC::stateByteOf(object) & kItemMarkBits) != 0; };
        gc->startCycle();
        gc->markRoots(false);
        EXPECT_TRUE(reached(early)) << bytes;
        EXPECT_FALSE(reached(late)) << bytes;
        delete root;
        // The range is gone: scanning its rest now would read freed memory.
        const auto first = reinterpret_cast<uintptr_t>(words);
        std::free(words);
        size_t partsOfTheRoot = 0;
        GCMarkStack& stack = gc->markStack();
        std::vector<GCWorkItem> others;
        while (!stack.isEmpty()) {
            const GCWorkItem item = stack.pop();
            if (!item.isSentinel() && item.pointer >= first && item.pointer < first + bytes)
                ++partsOfTheRoot;
            else
                others.push_back(item);
        }
        EXPECT_EQ(partsOfTheRoot, 0u) << bytes << ": nothing of the root is left to scan";
        for (const GCWorkItem& item : others)
            gc->scanItem(item);
        gc->drainMarkStack(false);
        EXPECT_FALSE(reached(late)) << bytes;
        gc->finishMarking(false);
        EXPECT_EQ(destroyed, 1) << bytes << ": the late object was never reached";
        fullCycle();
        EXPECT_EQ(destroyed, 2) << bytes;
    }
}

TEST_F(MarkingTest, MarkingCompletesWithoutNewStackSegmentsThroughOverflowRecovery)
{
    // More roots than a segment holds items: the root pass pushes every
    // child before anything is drained, and no fresh segment can be had.
    constexpr size_t kChildren = 3 * kMarkSegmentItems;
    int& destroyed = counter();
    std::vector<void*> words(kChildren);
    std::vector<std::unique_ptr<GCRoot>> roots;
    for (size_t i = 0; i < kChildren; ++i) {
        auto* child = new (gc) Node;
        child->link[0] = reinterpret_cast<Node*>(new (gc) Finalized(&destroyed));
        words[i] = child;
        roots.push_back(std::make_unique<GCRoot>(gc, &words[i], sizeof(void*)));
    }
    // Objects in the page being scanned are scanned at once; without that
    // every grandchild goes through the stack as well.
    GCTestAccess::setRecursionBudget(*gc, 0);
    gc->markStack().setRefuseNewSegments(true);

    gc->startCycle();
    gc->markRoots(false);
    EXPECT_TRUE(gc->markStackOverflow());
    gc->finishMarking(false);
    EXPECT_EQ(destroyed, 0) << "nothing reachable was lost";
    EXPECT_FALSE(gc->markStackOverflow());

    gc->markStack().setRefuseNewSegments(false);
    GCTestAccess::setRecursionBudget(*gc, kMarkRecursionBudget);
    roots.clear();
    fullCycle();
    EXPECT_EQ(destroyed, static_cast<int>(kChildren));
}

TEST_F(MarkingTest, AnOverflowingPushLeavesTheTargetUnqueuedAndFlagsTheCollector)
{
    auto* target = new (gc) Node;
    gc->startCycle();
    GCMarkStack& stack = gc->markStack();
    stack.setRefuseNewSegments(true);
    while (stack.push(GCWorkItem::cancelled())) {
    }
    const uintptr_t word = reinterpret_cast<uintptr_t>(target);
    GCTestAccess::setRecursionBudget(*gc, 0);
    gc->scanItem(GCWorkItem::range(&word, sizeof word, false));
    EXPECT_TRUE(gc->markStackOverflow());
    EXPECT_EQ(*GC::stateByteOf(target) & kItemMarkBits, 0) << "neither queued nor marked";
    stack.setRefuseNewSegments(false);
    GCTestAccess::setRecursionBudget(*gc, kMarkRecursionBudget);
    gc->finishMarking(false);
    EXPECT_FALSE(gc->markStackOverflow());
}

TEST_F(MarkingTest, ObjectsInThePageBeingScannedAreScannedAtOnceUpToTheRecursionBudget)
{
    // A chain of nodes in one page: scanning the head reaches the chain
    // without pushing, as deep as the budget allows.
    std::vector<Node*> chain;
    chain.push_back(new (gc) Node);
    while (chain.size() < 30) {
        auto* node = new (gc) Node;
        ASSERT_EQ(SmallBlock::of(node), SmallBlock::of(chain.front()));
        chain.back()->link[0] = node;
        chain.push_back(node);
    }
    gc->startCycle();
    gc->scanItem(GCWorkItem::object(chain.front(), sizeof(Node)));
    for (size_t i = 0; i <= kMarkRecursionBudget; ++i)
        EXPECT_TRUE(GC::isMarked(chain[i])) << i;
    EXPECT_EQ(gc->markStack().count(), 1u) << "the one beyond the budget was pushed";
    EXPECT_TRUE(*GC::stateByteOf(chain[kMarkRecursionBudget + 1]) & kItemQueued);
    gc->drainMarkStack(false);
    for (Node* node : chain)
        EXPECT_TRUE(GC::isMarked(node));
    gc->finishMarking(false);
}

class StackScanTest : public GCTest {
protected:
    StackScanTest() : GCTest(GC::kModeNonIncremental) {}
};

__attribute__((noinline)) Finalized* makeFinalized(GC* gc, int* counter)
{
    return new (gc) Finalized(counter);
}

TEST_F(StackScanTest, AnObjectHeldOnlyByALocalSurvivesOnlyAStackScanningCollection)
{
    int& destroyed = counter();
    Finalized* volatile local = makeFinalized(gc, &destroyed);
    ASSERT_NE(local, nullptr);
    gc->collect(true);
    EXPECT_EQ(destroyed, 0);
    gc->collect(false);
    EXPECT_EQ(destroyed, 1);
    local = nullptr;
}

TEST_F(StackScanTest, TheStackScanRecordsTheHighestScannedStackPointer)
{
    EXPECT_EQ(gc->highestScannedStackPointer(), 0u);
    gc->collect(true);
    const uintptr_t scanned = gc->highestScannedStackPointer();
    int local = 0;
    EXPECT_NE(scanned, 0u);
    EXPECT_LT(scanned, reinterpret_cast<uintptr_t>(&local)) << "a point deeper in this thread's stack";
    EXPECT_GT(scanned + 65536, reinterpret_cast<uintptr_t>(&local));
}

}  // namespace
}  // namespace Krgc
