// Sizes of the page heap and of fixed-size memory. Every count that depends on
// a record size is derived from sizeof() where the record is declared, so a
// change of layout changes one line here, not the code that follows it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Krgc {

// The page heap hands out runs of these pages.
inline constexpr size_t kBlockSize = 4096;
inline constexpr size_t kBlockShift = 12;
static_assert(size_t{1} << kBlockShift == kBlockSize);

// Free lists: exact sizes 1..15 pages, then bands of 8 pages, then one list for
// everything of 128 pages or more.
inline constexpr uint32_t kNumFreeLists = 30;
inline constexpr uint32_t kUniqueSizeLists = 15;
inline constexpr uint32_t kHugeBlockPages = 128;
inline constexpr uint32_t kFreeListBandPages = 8;

// Growth: the heap expands in steps of at least this many pages and reserves
// address space this far ahead so that most growth stays contiguous.
inline constexpr size_t kMinHeapIncrement = 32;
inline constexpr size_t kRegionReservePages = 512;

// Requests of this many pages or more get a mapping of their own.
inline constexpr size_t kLargeAllocPages = 256;

// All page-heap memory lies in one arena so that page maps can be indexed by
// (address - arena base). The arena is aligned to the page map's granule.
inline constexpr size_t kArenaMaxBytes = size_t{4} << 30;
inline constexpr size_t kArenaMinBytes = size_t{64} << 20;
inline constexpr size_t kArenaAlignment = size_t{64} << 20;
inline constexpr size_t kArenaMaxPages = kArenaMaxBytes / kBlockSize;

// Configuration defaults, in pages.
inline constexpr uint64_t kDefaultInitialSize = 512;
inline constexpr uint64_t kNoHardLimit = 0xFFFFFFFF;

// Fixed-size memory: 41 classes up to 2032 bytes; larger requests take pages.
inline constexpr int kNumFixedSizeClasses = 41;
inline constexpr size_t kLargestFixedItem = 2032;
// A free item holds the link of its block's free list.
inline constexpr size_t kMinFixedItemSize = sizeof(void*);
// Size classes are looked up by (size + 7) / 8.
inline constexpr size_t kFixedClassIndexCount = (kLargestFixedItem + 7) / 8 + 1;
// Empty blocks the fixed-size classes may keep for reuse, together, between
// two releases by the page heap (1 MiB).
inline constexpr size_t kFixedSpareBlockPages = 256;
// Requests whose page-rounded size would not fit 32 bits are too large.
inline constexpr uint64_t kLargestLargeRequest = 0xFFFFF000;

// Trace output is formatted into a buffer of this size; longer texts are cut.
inline constexpr size_t kTraceBufferSize = 1024;
// A collector's own log lines are formatted into a buffer of this size.
inline constexpr size_t kLogBufferSize = 4096;

// Collected heap. Requests up to kLargestSmallItem bytes are served by one of
// kNumSizeClasses size classes; larger ones get their own run of pages.
inline constexpr int kNumSizeClasses = 40;
inline constexpr size_t kLargestSmallItem = 1968;
// The request-to-class table has one entry per 8 bytes of request.
inline constexpr size_t kSizeClassTableEntries = kLargestSmallItem / 8;
// Objects are handed out 8-byte aligned; the low three bits of a pointer to
// one are free for tags.
inline constexpr size_t kObjectAlignment = 8;
inline constexpr uintptr_t kTagMask = kObjectAlignment - 1;
// Allocator families: plain, scanned, counted (scanned and counted).
inline constexpr int kNumAllocatorFamilies = 3;
inline constexpr int kNumSmallAllocators = kNumSizeClasses * kNumAllocatorFamilies;

// The page map of a collector: one table of two bits per page for every
// 64 MiB of the arena.
inline constexpr size_t kPageMapChunkBytes = size_t{64} << 20;
inline constexpr size_t kPageMapChunkShift = 26;
inline constexpr size_t kPageMapChunks = kArenaMaxBytes / kPageMapChunkBytes;
static_assert(size_t{1} << kPageMapChunkShift == kPageMapChunkBytes);
static_assert(kPageMapChunkBytes / kBlockSize / 4 == kBlockSize, "one table is one page");

// Mark-stack segments and zero-count-table blocks are two pages, so that the
// item counts of the 32-bit layout (511 two-word items, 1024 slots) still fit.
inline constexpr size_t kMarkSegmentPages = 2;
inline constexpr size_t kMarkSegmentItems = 511;
inline constexpr size_t kZctBlockPages = 2;
inline constexpr size_t kZctSlotsPerBlock = 1024;
inline constexpr size_t kZctMaxBlocks = 1024;
inline constexpr size_t kZctCapacity = kZctSlotsPerBlock * kZctMaxBlocks;

// The byte budget shared by all fast free lists of a collector.
inline constexpr int64_t kFastListBudgetBytes = 1966080;
// Depth of the marker's recursion into objects of the same page.
inline constexpr uint32_t kMarkRecursionBudget = 20;

}  // namespace Krgc
