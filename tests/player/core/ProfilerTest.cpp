// The profiler's records: nothing at all while profiling is off; names
// defined once and referenced by index; values and indices in as few bytes
// as they need, raising their tags; one announcement per movie change; and
// the chunk in the profile file of the logs folder.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/globals/Profiler.h"
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace profiler_test {

using core_test_files::TempFolder;

// A profiler whose clock is a plain field, so a test can compare exact time bytes and may set
// another time after construction.
class FixedTimeProfiler : public Profiler {
public:
    using Profiler::Profiler;
    uint64_t nowMilliseconds() const override { return now; }
    // Five different bytes, which appear in the records as 05 04 03 02 01 followed by three zeros.
    uint64_t now = 0x0102030405;
};

// Returns a copy, which later records or a close do not change.
std::vector<uint8_t> bytesOf(const Profiler& profiler)
{
    return profiler.recorder().bytes();
}

// Covers only indices that fit in one byte, hence the fixed +1 on the tag; an index of 256 or more
// would need a higher tag and more bytes.
std::vector<uint8_t> nameRecord(uint8_t index, const std::string& name)
{
    std::vector<uint8_t> out{static_cast<uint8_t>(Profiler::kTagName + 1), index};
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return out;
}

// Calls the recording entries, the section switch, flush and close on globals left at their
// defaults, so each of them has to cope with profiling being off.
TEST(ProfilerRecords, NothingIsRecordedWhileProfilingIsOff)
{
    CoreGlobals globals;
    FixedTimeProfiler profiler(&globals);
    EXPECT_FALSE(profiler.profilingWanted());
    EXPECT_EQ(profiler.deliveryMode(), 0);
    profiler.recordMark();
    profiler.recordValue(7);
    profiler.recordMovieChange("movie.swf");
    profiler.recordNamePair("a", "b");
    uint8_t movie[3] = {1, 2, 3};
    profiler.recordMovie("movie.swf", movie, 3);
    profiler.switchScriptSections(true);
    profiler.flush(true);
    profiler.close();
    EXPECT_TRUE(bytesOf(profiler).empty());
    EXPECT_FALSE(profiler.wantsMovies());
}

// Sets the globals before a test constructs its profiler, because the profiler takes its starting
// state from them.
class ProfilerOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        globals.profiling().wanted = true;
        // Decides how the script sections start: with it false they are on at once, while the file
        // tests below, which leave it alone, see them start off.
        globals.profiling().fileOnly = false;
        globals.profiling().frames = true;
    }
    // Each profiler is given this object's address, so it is a fixture member and outlives the
    // profilers local to the tests.
    CoreGlobals globals;
};

TEST_F(ProfilerOn, ANameIsDefinedOnceAndReferencedByItsIndex)
{
    FixedTimeProfiler profiler(&globals);
    EXPECT_TRUE(profiler.mFrameProfilingOn);
    EXPECT_TRUE(profiler.mProfileSwitch) << "sections on unless they are switched explicitly";
    EXPECT_EQ(profiler.internName("alpha"), 0u);
    EXPECT_EQ(profiler.internName("beta"), 1u);
    // The repeated name gets its old index back and adds no bytes, so the expected stream holds
    // just two definitions.
    EXPECT_EQ(profiler.internName("alpha"), 0u);
    std::vector<uint8_t> expected = nameRecord(0, "alpha");
    std::vector<uint8_t> beta = nameRecord(1, "beta");
    expected.insert(expected.end(), beta.begin(), beta.end());
    EXPECT_EQ(bytesOf(profiler), expected);
}

TEST_F(ProfilerOn, ValuesTakeTheBytesTheyNeedAndRaiseTheirTag)
{
    struct Case {
        uint32_t value;
        // The value low byte first; the number of bytes here is also the amount by which the tag
        // is raised.
        std::vector<uint8_t> bytes;
    };
    // The values sit around the width limits: 0 still takes one byte, 255 is the last to fit in
    // one, 65536 is the first to need three and 0x01000000 the first to need four. 300 is 1 * 256
    // + 44, hence 2C 01.
    const Case cases[] = {
            {0, {0x00}},
            {255, {0xFF}},
            {300, {0x2C, 0x01}},
            {65536, {0x00, 0x00, 0x01}},
            {0x01000000, {0x00, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FixedTimeProfiler profiler(&globals);
        profiler.recordValue(c.value);
        // Only the value shrinks; the time before it keeps its eight bytes.
        std::vector<uint8_t> expected{static_cast<uint8_t>(Profiler::kTagValue + c.bytes.size()), 0x05, 0x04, 0x03, 0x02, 0x01, 0, 0, 0};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(bytesOf(profiler), expected);
    }
}

TEST_F(ProfilerOn, AnIndexOf300IsWrittenInTwoBytes)
{
    FixedTimeProfiler profiler(&globals);
    // Indices count from 0, so 301 names are needed for "n300" to get index 300.
    for (int i = 0; i <= 300; ++i)
        profiler.internName(("n" + std::to_string(i)).c_str());
    // Measured after all names are defined, so the tail holds just the reference; "n300" is
    // already known and is not defined again.
    size_t before = bytesOf(profiler).size();
    profiler.recordMovieName("n300");
    const std::vector<uint8_t>& all = profiler.recorder().bytes();
    std::vector<uint8_t> tail(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // A movie name reference has no time. It shares its base tag with the plain mark and differs
    // by the raise, here 2 for a two-byte index.
    EXPECT_EQ(tail, (std::vector<uint8_t>{static_cast<uint8_t>(Profiler::kTagMark + 2), 0x2C, 0x01}));
}

// Only a repeat of the movie announced last is dropped. When "a.swf" returns after "b.swf" it is
// announced again, under its old index 0 and without a new definition.
TEST_F(ProfilerOn, TheSameMovieAnnouncedTwiceIsOneRecord)
{
    FixedTimeProfiler profiler(&globals);
    profiler.recordMovieChange("a.swf");
    profiler.recordMovieChange("a.swf");
    profiler.recordMovieChange("b.swf");
    profiler.recordMovieChange("a.swf");
    std::vector<uint8_t> expected = nameRecord(0, "a.swf");
    expected.insert(expected.end(), {static_cast<uint8_t>(Profiler::kTagMovieChange + 1), 0});
    std::vector<uint8_t> b = nameRecord(1, "b.swf");
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), {static_cast<uint8_t>(Profiler::kTagMovieChange + 1), 1});
    expected.insert(expected.end(), {static_cast<uint8_t>(Profiler::kTagMovieChange + 1), 0});
    EXPECT_EQ(bytesOf(profiler), expected);
}

TEST_F(ProfilerOn, TimesCountFromTheTimeBaseAndFrameTimesFromThePlayerStart)
{
    FixedTimeProfiler profiler(&globals);
    profiler.now = 1000;
    // Set after construction, so the subtraction has to happen when a record is written.
    profiler.mProfilingTime = 100;
    profiler.mPlayerStartTimeMS = 400;
    profiler.recordMark();
    // The caller chooses the tag here, and 41 is written as it stands. The time is 1000 - 100 -
    // 400 = 500, or 0x01F4, whereas the mark before it gives 1000 - 100 = 900, or 0x0384.
    profiler.recordTime(41);
    profiler.recordNamePair("x", "y");
    std::vector<uint8_t> expected{Profiler::kTagMark, 0x84, 0x03, 0, 0, 0, 0, 0, 0};     // 900
    expected.insert(expected.end(), {41, 0xF4, 0x01, 0, 0, 0, 0, 0, 0});                 // 500
    std::vector<uint8_t> x = nameRecord(0, "x");
    std::vector<uint8_t> y = nameRecord(1, "y");
    // Both definitions come before the pair that refers to them, so a reader going forward already
    // knows indices 0 and 1.
    expected.insert(expected.end(), x.begin(), x.end());
    expected.insert(expected.end(), y.begin(), y.end());
    expected.insert(expected.end(), {Profiler::kTagNamePair, 0x84, 0x03, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(bytesOf(profiler), expected);
}

class ProfilerFileTest : public CoreTest {
protected:
    void SetUp() override
    {
        // The folder and the setting must be in place before the base SetUp, since the player's
        // profiler depends on both.
        globals.setResourceFolder(folder.path().c_str());
        globals.profiling().wanted = wanted;
        CoreTest::SetUp();
    }
    std::vector<std::filesystem::path> profileFiles() const
    {
        std::vector<std::filesystem::path> found;
        // With an error code the iterator does not throw for a folder that does not exist; the
        // list is then simply empty, which the test with profiling off relies on.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder.file("Documents/Logs"), ignored))
            found.push_back(entry.path());
        return found;
    }
    TempFolder folder;
    // A member rather than a constant, so that a derived fixture can change it before this SetUp
    // passes it on.
    bool wanted = true;
};

TEST_F(ProfilerFileTest, ACloseWritesOneChunkToTheProfileFile)
{
    Profiler& profiler = *player->profiler();
    ASSERT_TRUE(profiler.profilingWanted());
    EXPECT_EQ(profiler.deliveryMode(), 2);
    EXPECT_FALSE(profiler.mProfileSwitch) << "file-only sections start off";
    EXPECT_TRUE(player->profilerWantsMovies());
    const uint8_t movie[4] = {'F', 'W', 'S', 9};
    player->profileMovie("root.swf", movie, 4);
    // One recorded movie is enough: the profiler asks for no more until it is closed.
    EXPECT_FALSE(player->profilerWantsMovies()) << "the movie was recorded";
    profiler.switchScriptSections(true);
    EXPECT_TRUE(profiler.mProfileSwitch);
    // Copied before the close, because the close empties the recorder and the file has to be
    // compared with what it held.
    std::vector<uint8_t> payload = profiler.recorder().bytes();
    profiler.close();

    std::vector<std::filesystem::path> files = profileFiles();
    ASSERT_EQ(files.size(), 1u);
    std::string name = files[0].filename().string();
    EXPECT_EQ(name.rfind("zinthprof_", 0), 0u);
    EXPECT_TRUE(name.ends_with(".dat"));
    std::string bytes = folder.read("Documents/Logs/" + name);
    // Eight header bytes come before the payload, and the length in the header does not count
    // them.
    ASSERT_EQ(bytes.size(), 8 + payload.size());
    const uint32_t length = static_cast<uint32_t>(payload.size());
    // The length is stored low byte first in four bytes. Only the lower two are worked out here,
    // so the check holds for payloads under 65536 bytes.
    EXPECT_EQ(bytes.substr(0, 8), std::string({static_cast<char>(length), static_cast<char>(length >> 8), 0, 0, 0x1B, 0, 0, 0}));
    EXPECT_EQ(bytes.substr(8), std::string(payload.begin(), payload.end()));
    EXPECT_TRUE(profiler.recorder().bytes().empty());
    EXPECT_TRUE(player->profilerWantsMovies()) << "a close forgets the recorded movie";
}

// Changes the setting before the shared SetUp runs, as a later change would come after the player
// was set up.
class ProfilerOffFileTest : public ProfilerFileTest {
protected:
    void SetUp() override
    {
        wanted = false;
        ProfilerFileTest::SetUp();
    }
};

TEST_F(ProfilerOffFileTest, NoFileIsCreatedWhileProfilingIsOff)
{
    const uint8_t movie[1] = {0};
    EXPECT_FALSE(player->profilerWantsMovies());
    // Handed over although the player has just said it wants none; the call must be harmless, and
    // neither it nor the close may create a file.
    player->profileMovie("root.swf", movie, 1);
    player->profiler()->recordMark();
    player->profiler()->close();
    EXPECT_TRUE(profileFiles().empty());
}

}  // namespace profiler_test
