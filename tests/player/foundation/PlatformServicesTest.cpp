// Clock readings, random bytes, the mounted-volume test, the clipboard hooks
// and the release helpers.
#include "vm/core/ElapsedClock.h"
#include "player/foundation/platform/PlatformServices.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kNsPerUs = 1000;

TEST(ClockReadingsTest, MicrosecondCounterInTwoWords)
{
    ScopedManualClock clock(((uint64_t{1} << 32) + 5) * kNsPerUs);
    uint32_t low = 0;
    uint32_t high = 0;
    EXPECT_TRUE(currentTimeUs64(&low, &high));
    EXPECT_EQ(low, 5u);
    EXPECT_EQ(high, 1u);
}

TEST(ClockReadingsTest, SixtiethsOfASecondWrapAt32Bits)
{
    struct Case {
        uint64_t microseconds;
        uint32_t ticks;
    };
    const Case cases[] = {
        {0, 0},
        {16666, 0},
        {16667, 1},
        {1000000, 60},
        {uint64_t{1} << 32, 257698},
        // 2^32 + 8 ticks.
        {71582788400000, 8},
    };
    for (const Case& c : cases) {
        ScopedManualClock clock(c.microseconds * kNsPerUs);
        EXPECT_EQ(tickCount60(), c.ticks) << c.microseconds << " us";
    }
}

// True when every position of the first `length` bytes was written by at
// least one of six fills of buffers set beforehand to six different values
// (an unwritten byte keeps its run's value in all six; a written one keeps it
// by chance in one run in 256, so a byte written every time passes for
// unwritten once in 2^48 and the test does not fail by chance), and the guard
// bytes after them were left alone.
bool fillsExactly(int length)
{
    constexpr int kGuard = 16;
    constexpr unsigned char kBefore[] = {0x00, 0x55, 0xAA, 0xFF, 0x33, 0xCC};
    std::vector<std::vector<unsigned char>> runs;
    for (unsigned char value : kBefore)
        runs.emplace_back(length + kGuard, value);
    for (auto& run : runs) {
        if (!fillRandomBytes(run.data(), length))
            return false;
    }
    for (int i = 0; i < length; ++i) {
        bool written = false;
        for (size_t r = 0; r < runs.size() && !written; ++r)
            written = runs[r][i] != kBefore[r];
        if (!written)
            return false;
    }
    for (size_t r = 0; r < runs.size(); ++r) {
        for (int i = length; i < length + kGuard; ++i) {
            if (runs[r][i] != kBefore[r])
                return false;
        }
    }
    return true;
}

TEST(RandomBytesTest, FillsEveryRequestedByteAndNoMore)
{
    for (int length : {0, 1, 4096, 100000})
        EXPECT_TRUE(fillsExactly(length)) << length;
    unsigned char untouched = 0xAB;
    EXPECT_TRUE(fillRandomBytes(&untouched, -3));
    EXPECT_EQ(untouched, 0xAB);
}

TEST(RandomBytesTest, TwoDrawsDiffer)
{
    unsigned char a[16];
    unsigned char b[16];
    ASSERT_TRUE(fillRandomBytes(a, sizeof a));
    ASSERT_TRUE(fillRandomBytes(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(MountedVolumeTest, FalseWithoutAReadableVolumesFolder)
{
    if (access("/Volumes/", R_OK) == 0)
        GTEST_SKIP() << "this machine has a /Volumes folder";
    EXPECT_FALSE(pathOnMountedVolume("/Volumes/Disk/file"));
    EXPECT_FALSE(pathOnMountedVolume(""));
    EXPECT_FALSE(pathOnMountedVolumeIn("/nonexistent-volumes-folder/", "x"));
}

TEST(MountedVolumeTest, MatchesEntryNamesIgnoringCaseAndHiddenEntries)
{
    char folder[] = "/tmp/volumesXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string base = std::string(folder) + "/";
    for (const char* name : {"Disk One", ".hidden"})
        ASSERT_EQ(mkdir((base + name).c_str(), 0700), 0);
    struct Case {
        const char* path;
        bool onVolume;
    };
    const Case cases[] = {
        {"Disk One/file", true}, {"disk one", true}, {"DISK ONE/a/b", true},
        {"Disk Two/file", false}, {".hidden/file", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathOnMountedVolumeIn(base.c_str(), c.path), c.onVolume) << c.path;
    EXPECT_FALSE(pathOnMountedVolumeIn(base.c_str(), nullptr));
    for (const char* name : {"Disk One", ".hidden"})
        rmdir((base + name).c_str());
    rmdir(folder);
}

TEST(ClipboardTest, NothingIsCopiedAndNothingCanBePasted)
{
    FakeCorePlayerServices player;
    EXPECT_EQ(clipboardBegin(&player, true), &player);
    const char* text = "copied";
    EXPECT_EQ(clipboardSetText(text), text);
    EXPECT_EQ(clipboardEnd(&player), &player);
    EXPECT_EQ(clipboardGetText(), nullptr);
    EXPECT_FALSE(clipboardHasText());
}

TEST(ReleaseHelpersTest, FreeAndDeleteWhatIsHeldOnce)
{
    void* held = Krgc::systemAlloc(32);
    EXPECT_EQ(freeAndNull(&held), nullptr);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(freeAndNull(&held), nullptr);

    {
        HeldBuffer holder;
        holder.buffer = Krgc::systemAlloc(64);
        freeHeldBuffer(&holder);
        EXPECT_EQ(holder.buffer, nullptr);
        holder.buffer = Krgc::systemAlloc(64);
    }

    struct Counted {
        explicit Counted(int* deleted) : deleted(deleted) {}
        ~Counted() { ++*deleted; }
        int* deleted;
    };
    int deleted = 0;
    auto* object = new Counted(&deleted);
    deleteHeld(&object);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(object, nullptr);
    deleteHeld(&object);
    EXPECT_EQ(deleted, 1);
}

}  // namespace
