// The capabilities query string (its escaped version and platform parts,
// its flags from the configuration) and the statistics: the sampler's
// intervals on the manual clock, and the statistics line with its average
// frame rate rounded to two decimals.
#include "player/core/globals/CapabilitiesRecord.h"
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

#include <string>

namespace statistics_test {

class PlatformPartPlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    std::string capabilitiesPlatformPart(int) override { return platformPart; }
    uint64_t statisticsHeapBytes() override
    {
        ++heapSamples;
        return heapBytes;
    }
    std::string platformPart = "&M=Zinth Player, Model 2&OS=Linux 6";
    uint64_t heapBytes = 0;
    int heapSamples = 0;
};

class StatisticsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        subject = std::make_unique<PlatformPartPlayer>(&globals, gc);
    }
    void TearDown() override
    {
        subject.reset();
        CoreTest::TearDown();
    }
    std::unique_ptr<PlatformPartPlayer> subject;
};

TEST_F(StatisticsTest, TheQueryStringEscapesItsVersionAndPlatformParts)
{
    subject->buildCapabilitiesQuery();
    const std::string first = subject->capabilitiesQuery();
    EXPECT_EQ(first,
              "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f"
              "&V=IOS%2010%2C2%2C153%2C1&M=Zinth%20Player,%20Model%202&OS=Linux%206"
              "&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=72");
    subject->buildCapabilitiesQuery();
    EXPECT_EQ(std::string(subject->capabilitiesQuery()), first) << "two builds are equal";

    globals.config().avHardwareDisable = true;
    globals.config().screenDPI = 132;
    globals.setDebuggerPlayer(true);
    subject->buildCapabilitiesQuery();
    const std::string changed = subject->capabilitiesQuery();
    EXPECT_NE(changed.find("&DEB=t&"), std::string::npos);
    EXPECT_NE(changed.find("&AVD=t&LFD=f&"), std::string::npos);
    EXPECT_TRUE(changed.ends_with("&DP=132"));
}

TEST_F(StatisticsTest, TheCapabilitiesRecordCarriesTheGlobals)
{
    globals.config().screenDPI = 160;
    CapabilitiesRecord record;
    record.hasAudio = false;
    double number = 0;
    subject->capabilitiesNative(0, false, &record, &number);
    EXPECT_FALSE(record.hasAudio) << "a call without an object fills nothing";
    subject->capabilitiesNative(0, true, &record, &number);
    EXPECT_TRUE(record.hasAudio);
    // This platform's word with the digits of the query string's version.
    EXPECT_EQ(std::string(record.version), "LNX " + std::string(std::string_view(CapabilitiesRecord::kVersionText).substr(4)));
    EXPECT_STREQ(record.playerType, "Desktop");
    EXPECT_EQ(record.screenDPI, 160);
    subject->capabilitiesNative(1, true, &record, &number);
    EXPECT_EQ(number, 160.0);
}

TEST_F(StatisticsTest, TheAverageFrameRateIsRoundedToTwoDecimals)
{
    struct Case {
        int32_t frames;
        int32_t time;
        const char* avgfps;
    };
    const Case cases[] = {{600, 10000, "avgfps=60.000000"}, {601, 10000, "avgfps=60.100000"}, {1, 3, "avgfps=333.330000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        subject->m_statsStart = 5000;
        subject->m_tickTime = 5000 + c.time;
        subject->m_statsFrames = c.frames;
        std::string line = subject->writeStatisticsLine();
        EXPECT_NE(line.find(std::string(",") + c.avgfps + ","), std::string::npos) << line;
        EXPECT_NE(line.find(",time=" + std::to_string(c.time) + ",frames=" + std::to_string(c.frames) + ","), std::string::npos);
        EXPECT_TRUE(line.starts_with("ver=")) << line;
        EXPECT_TRUE(line.ends_with("url=\"\"\r\n")) << line;
    }
    ScriptPlayer* root = rootWithPeriod(1000.0 / 30);
    root->m_frameRate = 30;
    root->m_headerRead = 1;
    root->m_frameRect = SRECT{0, 640 * 20, 0, 480 * 20};
    root->m_isAS3 = 1;
    subject->setRootMovie(root);
    std::string line = subject->writeStatisticsLine();
    EXPECT_NE(line.find("mode=cpu,vm=3,w=640,h=480,expfps=30.000000,"), std::string::npos) << line;
}

TEST_F(StatisticsTest, TheSamplerRequestsALineEveryTenSecondsAndSamplesTheHeapEverySecond)
{
    subject->resetStatistics();
    subject->heapBytes = 3 << 20;
    const int32_t start = getElapsedMilliseconds();
    int requests = 0;
    // One sample per 100 ms frame for 25 seconds.
    for (int frame = 1; frame <= 250; ++frame) {
        clock.advanceMilliseconds(100);
        subject->m_tickTime = getElapsedMilliseconds();
        subject->m_statsMark = subject->m_tickTime;
        subject->sampleStatistics();
        if (frame == 1) {
            EXPECT_EQ(subject->m_statsStart, start + 100) << "the first sample takes the start";
        }
        requests = subject->m_statsRequests;
    }
    // Ticks run from start + 100 to start + 25000 (start is 1000 ms). The
    // heap is sampled once more than 1000 ms have passed since the last
    // sample (from 0): at 1100, 2200, ... 25300, 23 samples. A line is
    // requested once more than 10000 ms have passed since the last request
    // (from 0): at 10100 and 20200.
    ASSERT_EQ(start, 1000);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(subject->heapSamples, 23);
    EXPECT_EQ(subject->m_statsHeapMax, 3u << 20);
    EXPECT_EQ(subject->m_statsScriptTime, 0);
    EXPECT_GE(subject->m_statsRenderTime, 0);
    subject->resetStatistics();
    EXPECT_EQ(subject->m_statsStart, 0);
    EXPECT_EQ(subject->m_statsHeapMax, 0u);
}

}  // namespace statistics_test
