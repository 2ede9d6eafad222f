// Platform services of the collector and the address-space arena.
#include "vm/gc/GCPlatform.h"
#include "vm/gc/VMArena.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace Krgc {
namespace {

TEST(GCPlatform, PageSizeIsTheSystems)
{
    EXPECT_EQ(vmPageSize(), static_cast<size_t>(sysconf(_SC_PAGESIZE)));
}

// Clean private pages (of the program's files) turn shared whenever another
// process maps the same files, so only the dirty part is steady.
size_t privateCleanPages()
{
    FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
    if (!file)
        return 0;
    unsigned long long kilobytes = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "Private_Clean: %llu kB", &kilobytes) == 1)
            break;
    }
    std::fclose(file);
    return static_cast<size_t>(kilobytes * 1024 / vmPageSize());
}

// Touches a fresh private mapping and answers how far the private dirty page
// count moved meanwhile (the total less the clean part, read on each side).
long privateGrowthWhileTouching(size_t pages)
{
    const size_t page = vmPageSize();
    const size_t cleanBefore = privateCleanPages();
    const size_t before = privatePageCount();
    auto* memory = static_cast<char*>(mmap(nullptr, pages * page, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (memory == MAP_FAILED)
        return -1;
    for (size_t i = 0; i < pages; ++i)
        memory[i * page] = 1;
    const size_t after = privatePageCount();
    const size_t cleanAfter = privateCleanPages();
    munmap(memory, pages * page);
    return (static_cast<long>(after) - static_cast<long>(cleanAfter))
        - (static_cast<long>(before) - static_cast<long>(cleanBefore));
}

TEST(GCPlatform, PrivatePagesGrowWithTouchedMemory)
{
    // Pages of the program's own files move between private and shared while
    // other test processes start beside this one (and while a freshly linked
    // binary is written back), so one reading can be off by a few hundred
    // pages; the touched pages must show up in full in one of a few tries. A
    // unit slip (kilobytes for pages) would be off by a factor of four in
    // every try.
    constexpr size_t kPages = 512;
    ASSERT_GT(privatePageCount(), 0u);
    long growth = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        growth = privateGrowthWhileTouching(kPages);
        ASSERT_GE(growth, -static_cast<long>(2 * kPages));
        if (growth >= static_cast<long>(kPages) && growth <= static_cast<long>(2 * kPages))
            break;
    }
    EXPECT_GE(growth, static_cast<long>(kPages));
    EXPECT_LE(growth, static_cast<long>(2 * kPages));
}

TEST(GCPlatform, ThreadKeysHoldOneValuePerThread)
{
    ThreadKey key;
    ASSERT_TRUE(threadKeyCreate(&key));
    int mine = 0, theirs = 0;
    EXPECT_TRUE(threadLocalSet(key, &mine));
    void* seenByOther = &mine;
    std::thread([&] {
        seenByOther = threadLocalGet(key);
        threadLocalSet(key, &theirs);
    }).join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(threadLocalGet(key), &mine);
    threadLocalDelete(key);
}

TEST(GCPlatform, ReservationAtATakenAddressFails)
{
    const size_t bytes = 16 * vmPageSize();
    void* first = reserveAddressSpace(nullptr, bytes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reserveAddressSpace(first, bytes), nullptr) << "the system places it elsewhere: refused";
    EXPECT_TRUE(releaseAddressSpace(first, bytes));
    void* again = reserveAddressSpace(first, bytes);
    EXPECT_EQ(again, first);
    releaseAddressSpace(again, bytes);
}

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

TEST(GCPlatform, ReleasedAddressSpaceIsNotLeftPoisoned)
{
#if defined(__SANITIZE_ADDRESS__)
    // Freed heap pages are poisoned; once the range goes back to the
    // system it may come back as anything (a thread's stack), unpoisoned.
    const size_t bytes = 16 * vmPageSize();
    void* range = reserveAddressSpace(nullptr, bytes);
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(commitMemory(range, bytes));
    poisonMemory(range, bytes);
    ASSERT_NE(__asan_region_is_poisoned(range, bytes), nullptr);
    EXPECT_TRUE(releaseAddressSpace(range, bytes));
    EXPECT_EQ(__asan_region_is_poisoned(range, bytes), nullptr);
#else
    GTEST_SKIP() << "poisoning exists only under the address sanitizer";
#endif
}

struct ScanProbe {
    uintptr_t callerLocal;
    uintptr_t stackAddress;
    uintptr_t calleeLocal;
};

void probe(void* stackAddress, void* argument)
{
    auto* p = static_cast<ScanProbe*>(argument);
    volatile int local = 0;
    p->stackAddress = reinterpret_cast<uintptr_t>(stackAddress);
    p->calleeLocal = reinterpret_cast<uintptr_t>(&local);
}

TEST(GCPlatform, RegistersSavedCallGetsAnAlignedAddressBetweenTheFrames)
{
    volatile int callerLocal = 0;
    ScanProbe p{reinterpret_cast<uintptr_t>(&callerLocal), 0, 0};
    callWithRegistersSaved(probe, &p);
    EXPECT_EQ(p.stackAddress % 8, 0u);
    EXPECT_LT(p.stackAddress, p.callerLocal) << "inside a frame below the caller's";
    EXPECT_GT(p.stackAddress, p.calleeLocal) << "above the callee's frame";
}

class VMArenaTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(arena.init(size_t{256} << 20)); }
    VMArena arena;
};

TEST_F(VMArenaTest, AlignedToThePageMapGranule)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.base()) % kArenaAlignment, 0u);
    EXPECT_EQ(arena.bytes(), size_t{256} << 20);
}

TEST_F(VMArenaTest, ReservesLowestFitAndReusesReleasedRanges)
{
    char* a = static_cast<char*>(arena.reserve(10));
    char* b = static_cast<char*>(arena.reserve(70));
    char* c = static_cast<char*>(arena.reserve(5));
    EXPECT_EQ(a, arena.base());
    EXPECT_EQ(b, a + 10 * kBlockSize);
    EXPECT_EQ(c, b + 70 * kBlockSize);
    EXPECT_EQ(arena.reservedPages(), 85u);
    EXPECT_TRUE(arena.release(b, 70));
    EXPECT_EQ(arena.reserve(64), b) << "the lowest range that fits";
    EXPECT_EQ(arena.reserve(7), c + 5 * kBlockSize) << "the 6 pages left in the gap are too few";
    EXPECT_EQ(arena.reserve(1), b + 64 * kBlockSize) << "but they take a smaller range";
}

TEST_F(VMArenaTest, ReservationAtAnAddress)
{
    char* a = static_cast<char*>(arena.reserve(8));
    EXPECT_EQ(arena.reserve(4, a + 4 * kBlockSize), nullptr) << "taken";
    EXPECT_EQ(arena.reserve(4, a + 8 * kBlockSize), a + 8 * kBlockSize);
    EXPECT_EQ(arena.reserve(1, arena.base() + arena.bytes()), nullptr) << "outside the arena";
    EXPECT_EQ(arena.reserve(2, arena.base() + arena.bytes() - kBlockSize), nullptr) << "runs past the end";
}

TEST_F(VMArenaTest, CommittedPagesAreWritableAndComeBackZeroAfterDecommit)
{
    char* a = static_cast<char*>(arena.reserve(4));
    ASSERT_TRUE(arena.commit(a, 4));
    std::fill(a, a + 4 * kBlockSize, 'x');
    ASSERT_TRUE(arena.decommit(a, 4));
    ASSERT_TRUE(arena.commit(a, 4));
    EXPECT_TRUE(std::all_of(a, a + 4 * kBlockSize, [](char ch) { return ch == 0; }));
    ASSERT_TRUE(arena.release(a, 4));
    char* b = static_cast<char*>(arena.reserve(4));
    ASSERT_EQ(b, a);
    ASSERT_TRUE(arena.commit(b, 4));
    EXPECT_TRUE(std::all_of(b, b + 4 * kBlockSize, [](char ch) { return ch == 0; }));
}

TEST_F(VMArenaTest, FullArenaRefuses)
{
    const size_t pages = arena.bytes() / kBlockSize;
    ASSERT_NE(arena.reserve(pages - 1), nullptr);
    EXPECT_EQ(arena.reserve(2), nullptr);
    EXPECT_NE(arena.reserve(1), nullptr);
    EXPECT_EQ(arena.reserve(1), nullptr);
}

}  // namespace
}  // namespace Krgc
