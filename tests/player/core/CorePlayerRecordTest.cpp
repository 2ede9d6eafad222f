// The player record: its names, its answers to lines declared by two seams,
// the player's own virtual operations, construction while the heap has
// aborted, and the collector hooks with the text scratch surface.
#include "tests/player/core/CoreTest.h"

#include "player/swf/ScriptPlayer.h"
#include "vm/gc/GCHeap.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

class CorePlayerRecordTest : public CoreTest {
protected:
    void setRootVersion(int version)
    {
        if (!player->rootMovie()) {
            auto* movie = new (gc) ScriptPlayer(player.get());
            player->setRootMovie(movie);
        }
        player->rootMovie()->m_version = static_cast<uint8_t>(version);
    }
};

// The number text the GPU's shader constants take from the player: 15
// significant digits, no padding zeros (the translator adds ".0" where the
// text has neither a point nor an exponent).
TEST_F(CorePlayerRecordTest, ShaderConstantsAreWrittenWithFifteenSignificantDigits)
{
    const struct Row {
        double value;
        const char* player;
    } rows[] = {
        {1, "1"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {1.0 / 3.0, "0.333333333333333"},
        {100, "100"},
        {123456789012345678.0, "1.23456789012346e+17"},
        {1e21, "1e+21"},
        {2.5e-7, "0.00000025"},
        {0, "0"},
    };
    const GpuPlayerServices& services = *player;
    for (const Row& row : rows) {
        char16_t units[64];
        const int32_t length = services.formatNumberText(row.value, units, 64);
        const std::string text(units, units + length);
        EXPECT_EQ(text, row.player) << row.value;
    }
    char16_t small[4];
    EXPECT_EQ(services.formatNumberText(1.0 / 3.0, small, 4), 0) << "no room: nothing";
    EXPECT_EQ(services.formatNumberText(std::numeric_limits<double>::quiet_NaN(), small, 4), 0);
}

TEST_F(CorePlayerRecordTest, EventSeventeenNamesNoHandlerAndTheBooleanPairRepeatsFalseAndTrue)
{
    EXPECT_EQ(player->eventName(17).word(), player->emptyName().word());
    EXPECT_EQ(player->eventName(1).word(), player->internName("onEnterFrame").word());
    EXPECT_EQ(player->eventName(25).word(), player->internName("onLoadInit").word());
    EXPECT_EQ(player->booleanName(false).word(), player->constantName(ClassicPlayer::kNameFalse).word());
    EXPECT_EQ(player->booleanName(true).word(), player->constantName(ClassicPlayer::kNameTrue).word());
}

TEST_F(CorePlayerRecordTest, PropertyNumbersRunFromOneAndTheSeamIndexesFromZero)
{
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {
        {"_x", 1}, {"_ymouse", 22}, {"_target", ClassicPlayer::kPropertyTarget + 1},
        {"_name", ClassicPlayer::kPropertyName + 1}, {"_quality", ClassicPlayer::kPropertyQuality + 1},
        {"_X", 1},  // classic names fold case
        {"_foo", 0}, {"x", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptAtom name = player->internName(c.name);
        EXPECT_EQ(player->propertyNumber(name), c.number);
        EXPECT_EQ(player->propertyIndexByName(name), c.number - 1);
    }
    EXPECT_EQ(player->propertyNumber(ScriptAtom::integer(1)), 0) << "not a name";
    for (int i = 0; i < CorePlayer::kPropertyNameCount; ++i)
        EXPECT_EQ(player->propertyIndexByName(player->internName(CorePlayer::kPropertyNames[i])), i);
}

TEST_F(CorePlayerRecordTest, BitmapLimitsFollowTheContentVersion)
{
    struct Case {
        int version;
        int32_t limit;
        bool validAtLimit;
        bool valid4000Square;
    };
    const Case cases[] = {{9, 2880, true, false}, {10, 8192, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        setRootVersion(c.version);
        EXPECT_EQ(player->maxBitmapWidth(), c.limit);
        EXPECT_EQ(player->maxBitmapHeight(), c.limit);
        EXPECT_EQ(player->isValidBitmapSize(c.limit, 1), c.validAtLimit);
        EXPECT_EQ(player->isValidBitmapSize(4000, 4000), c.valid4000Square);
        EXPECT_TRUE(player->isValidBitmapSize(2880, 2880));
        EXPECT_TRUE(player->isValidBitmapSize(0, 10)) << "only a negative side is refused";
        EXPECT_FALSE(player->isValidBitmapSize(-1, 10));
    }
}

TEST_F(CorePlayerRecordTest, BothContentVersionPathsAndBothCodePageSeamsGiveOneAnswer)
{
    for (int version : {6, 8, 10}) {
        setRootVersion(version);
        const RasterPlayerServices* raster = player.get();
        const ClassicPlayer* classic = player.get();
        const IContentVersion* viaRaster = raster;
        const IContentVersion* viaClassic = classic;
        EXPECT_EQ(raster->currentVersion(), version);
        EXPECT_EQ(classic->currentVersion(), version);
        EXPECT_EQ(viaRaster->isVersion8OrLater(), version >= 8);
        EXPECT_EQ(viaClassic->isVersion8OrLater(), version >= 8);
    }
    for (bool on : {true, false}) {
        player->setUseCodePage(on);
        const ClassicPlayer* classic = player.get();
        SwfPlayerServices* swf = player.get();
        EXPECT_EQ(classic->useCodePage(), on);
        EXPECT_EQ(swf->useCodePage(), on);
    }
}

TEST_F(CorePlayerRecordTest, TheBasePlayersVirtualOperations)
{
    // Input modes: nothing is supported, so only mode 0 is taken.
    EXPECT_FALSE(player->setInputMode(CorePlayer::kInputTouch));
    EXPECT_FALSE(player->setInputMode(CorePlayer::kInputGesture));
    EXPECT_EQ(player->getInputMode(), 0);
    EXPECT_TRUE(player->setInputMode(0));
    EXPECT_EQ(player->maxTouchPoints(), 0);
    EXPECT_TRUE(player->isKindSupported(19));
    EXPECT_FALSE(player->isKindSupported(18));
    EXPECT_EQ(std::string(player->getLocalizedString(7)), "");
    int kind = 0;
    const char* url = "x";
    player->hostPageURL(&kind, &url);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(url, nullptr);
    EXPECT_TRUE(player->viewClientQuery(1, 2));
    EXPECT_FALSE(player->viewClientRequest(1, 2));
    EXPECT_EQ(player->handleHostCommand("quit", "", false), 1);
    EXPECT_EQ(player->getWindow(), nullptr);
    auto* window = reinterpret_cast<coreplayer::Window*>(0x1000);
    player->setWindow(window);
    EXPECT_EQ(player->getWindow(), window);
    player->setWindow(nullptr);
    player->requestExit();
    EXPECT_TRUE(player->m_exitRequested);
    EXPECT_EQ(player->createPlatformSoundDecompressor(), nullptr);
    CorePlayer::deleteSelf(nullptr);
}

TEST_F(CorePlayerRecordTest, MemoryStatusChanges)
{
    player->memoryStatusChange(0, 1);
    EXPECT_FALSE(player->m_releaseMemoryPending) << "other statuses do nothing";
    player->pause();
    player->memoryStatusChange(1, CorePlayer::kStatusNormal);
    EXPECT_FALSE(player->m_releaseMemoryPending) << "a paused player keeps its caches";
    player->resume();
    player->memoryStatusChange(1, CorePlayer::kStatusNormal);
    EXPECT_FALSE(player->m_releaseMemoryPending) << "a player that does not play keeps its caches";
    player->m_playing = true;
    player->memoryStatusChange(1, CorePlayer::kStatusNormal);
    EXPECT_TRUE(player->m_releaseMemoryPending);
    EXPECT_FALSE(player->quitRequested());
    player->memoryStatusChange(0, CorePlayer::kStatusAborted);
    EXPECT_TRUE(player->quitRequested());
    EXPECT_TRUE(globals.outOfMemory());
    EXPECT_EQ(player->m_platformQuitRequests, 1) << "the platform is asked to quit after the abort";
}

TEST_F(CorePlayerRecordTest, APlayerBuiltWhileTheHeapHasAbortedIsDestroyedBeforeItEntersTheRuntime)
{
    player.reset();
    const AbortRun run = runExpectingAbort([&] { heap->abortOutOfMemory(); });
    ASSERT_FALSE(run.completed);
    ASSERT_EQ(heap->status(), Krgc::kMemoryAbort);
    EXPECT_EQ(CorePlayer::create(&globals, gc), nullptr);
    EXPECT_EQ(globals.playerCount(), 0u);
}

TEST_F(CorePlayerRecordTest, ThePlayersHookPurgesUnmarkedNamesAtEachCollection)
{
    // A name nobody keeps leaves the intern table and an index name the
    // cache; the names the player keeps stay.
    player->internName("transientNameOfThisTest");
    player->internIndexName(42);
    ASSERT_NE(player->cachedIndexName(42), nullptr);
    const uint32_t count = player->internCount();
    const uint32_t deleted = player->internDeleted();
    const int32_t collections = player->collections();
    collectIgnoringStack();
    EXPECT_EQ(player->collections(), collections + 1);
    EXPECT_EQ(player->cachedIndexName(42), nullptr);
    const uint32_t removed = player->internDeleted() - deleted;
    EXPECT_GE(removed, 1u);
    EXPECT_EQ(player->internCount(), count - removed) << "every removal counted once";
    EXPECT_EQ(player->propertyIndexByName(player->internName("_x")), 0) << "kept names survive";
    EXPECT_EQ(player->pinnedStacks(), 0) << "pins and unpins balance";
    collectIgnoringStack();
    EXPECT_EQ(player->collections(), collections + 2);
}

TEST_F(CorePlayerRecordTest, TheScratchSurfaceIsNotPurgedWhileLent)
{
    uint8_t* lent = player->acquireTextScratchBuffer(4096);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(player->acquireTextScratchBuffer(16), nullptr) << "lent once at a time";
    EXPECT_EQ(player->m_bitmapCache.purgeBytes(UINT64_MAX), 0u);
    EXPECT_EQ(player->textScratchBuffer(), lent);
    player->returnTextScratchBuffer();
    EXPECT_EQ(player->m_bitmapCache.purgeBytes(UINT64_MAX), 4096u);
    EXPECT_EQ(player->textScratchBuffer(), nullptr);
    EXPECT_NE(player->acquireTextScratchBuffer(64), nullptr) << "made again on demand";
    player->returnTextScratchBuffer();
}

}  // namespace
