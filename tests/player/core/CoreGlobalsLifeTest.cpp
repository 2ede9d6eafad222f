// The globals' process-wide part: built by the first player, shared by the
// second, torn down with the last; read from the resource folder's
// configuration again after a full release; and the globals' output: the
// category logs, the leak report, the local trust lists and the character
// sets.
#include "player/core/classic/CharacterSetHandler.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "player/security/OSXFileManager.h"
#include "tests/player/core/TempFolder.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCHeap.h"

#include <gtest/gtest.h>

#include <string>

namespace core_globals_life_test {

using core_test_files::TempFolder;

class CoreGlobalsLifeTest : public tolvane::CollectorTest {
protected:
    TempFolder folder;
};

TEST_F(CoreGlobalsLifeTest, TwoPlayersShareThePartTheFirstBuiltAndTheLastTearsItDown)
{
    CoreGlobals globals;
    EXPECT_FALSE(globals.isBuilt());
    CorePlayer* first = globals.createPlayer(gc);
    ASSERT_NE(first, nullptr);
    CorePlayer* second = globals.createPlayer(gc);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(globals.buildCount(), 1) << "the second player does not rebuild the managers";
    EXPECT_EQ(globals.users(), 2) << "each player holds one reference; creation's own is given back";
    EXPECT_EQ(globals.playerCount(), 2u);
    VirtualGlobals* platform = globals.virtualGlobals();
    ASSERT_NE(platform, nullptr) << "a default object when the platform gives none";
    CoreFileManager* logs = globals.logFileManager();
    ASSERT_NE(logs, nullptr);

    globals.destroyPlayer(first);
    EXPECT_TRUE(globals.isBuilt());
    EXPECT_EQ(globals.virtualGlobals(), platform) << "destroying the first keeps the managers";
    EXPECT_EQ(globals.logFileManager(), logs);

    globals.destroyPlayer(second);
    EXPECT_FALSE(globals.isBuilt());
    EXPECT_EQ(globals.virtualGlobals(), nullptr);
    EXPECT_EQ(globals.logFileManager(), nullptr);
    EXPECT_EQ(globals.playerCount(), 0u);
}

TEST_F(CoreGlobalsLifeTest, APlayerWithoutACollectorGetsItsOwn)
{
    CoreGlobals globals;
    globals.config().gcSettings.incremental = false;
    CorePlayer* player = globals.createPlayer(nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->m_gc, nullptr);
    EXPECT_NE(player->m_gc, gc);
    globals.destroyPlayer(player);
    EXPECT_EQ(globals.users(), 0);
}

TEST_F(CoreGlobalsLifeTest, TheConfigurationIsReadAgainAfterAFullRelease)
{
    folder.write("krs.cfg", "ScriptStuckTimeout=3\n");
    folder.write("oem.cfg", "ScreenDPI=110\n");
    CoreGlobals globals;
    globals.setResourceFolder(folder.path().c_str());
    globals.acquire();
    EXPECT_EQ(globals.config().scriptStuckTimeout, 3000);
    EXPECT_EQ(globals.virtualGlobals()->getScreenDPI(), 110u);
    EXPECT_STREQ(globals.configFolder().utf8(), folder.path().c_str());
    globals.config().limitFramerate = true;
    globals.release();

    folder.write("krs.cfg", "ScriptStuckTimeout=4\n");
    std::remove(folder.file("oem.cfg").c_str());
    globals.acquire();
    EXPECT_EQ(globals.config().scriptStuckTimeout, 4000);
    EXPECT_EQ(globals.config().screenDPI, 72u) << "fresh defaults where the file is gone";
    EXPECT_FALSE(globals.config().limitFramerate);
    EXPECT_EQ(globals.buildCount(), 2);
    globals.release();
}

TEST_F(CoreGlobalsLifeTest, PlayersAnswerTheConfigurationSeamsFromTheGlobals)
{
    folder.write("oem.cfg", "GPUMinSizePixels=12\n");
    CoreGlobals globals;
    globals.setResourceFolder(folder.path().c_str());
    CorePlayer* player = globals.createPlayer(gc);
    ASSERT_NE(player, nullptr);
    ZinthString where;
    ASSERT_TRUE(player->configurationFolder(where));
    EXPECT_STREQ(where.buffer(), folder.path().c_str());
    EXPECT_EQ(globals.config().gpuMinSizePixels, 12u);
    folder.write("other/oem.cfg", "GPUMinSizePixels=20\n");
    player->readConfigurationFile(folder.file("other/oem.cfg").c_str());
    EXPECT_EQ(globals.config().gpuMinSizePixels, 20u) << "a file named oem.cfg takes the device keys";
    ASSERT_NE(player->fileManager(), nullptr);
    VirtualGlobals* made = player->createVirtualGlobals();
    EXPECT_NE(made, nullptr);
    delete made;
    globals.destroyPlayer(player);
}

TEST(CoreGlobalsOutput, TheLeakReportNamesTheBytesWithoutALineEnd)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {{0, "Leaked bytes: 0"}, {123456789012ull, "Leaked bytes: 123456789012"}};
    TempFolder folder;
    OSXFileManager files(folder.path().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(CoreGlobals::writeLeakReport(&files, c.bytes));
        EXPECT_EQ(folder.read("Documents/Logs/leaks.txt"), c.text);
    }
    OSXFileManager rootless;
    EXPECT_FALSE(CoreGlobals::writeLeakReport(&rootless, 0));
}

TEST(CoreGlobalsOutput, CategoryLogsAreWrittenOnlyWhenTheirBitIsSet)
{
    TempFolder folder;
    folder.write("krs.cfg", "EnableFileLogging=5\n");
    CoreGlobals globals;
    globals.setResourceFolder(folder.path().c_str());
    globals.acquire();
    EXPECT_TRUE(globals.formatMessage(0, "frames=%d\n", 60));
    EXPECT_TRUE(globals.formatMessage(2, "%s", "start"));
    EXPECT_FALSE(globals.formatMessage(1, "video"));
    EXPECT_FALSE(globals.formatMessage(6, "no such category"));
    EXPECT_FALSE(globals.formatMessage(-1, "no such category"));
    EXPECT_EQ(folder.read("Documents/Logs/playerstats.txt"), "frames=60\n");
    EXPECT_EQ(folder.read("Documents/Logs/playerlifeevents.txt"), "start");
    EXPECT_FALSE(folder.exists("Documents/Logs/extvideo.txt"));
    std::string longLine(5000, 'x');
    EXPECT_TRUE(globals.formatMessage(0, "%s", longLine.c_str()));
    EXPECT_EQ(folder.read("Documents/Logs/playerstats.txt").size(), std::string("frames=60\n").size() + 2047)
            << "a line is cut to its 2048-byte buffer";
    globals.release();
    EXPECT_FALSE(globals.formatMessage(0, "after release")) << "the mask is cleared with the log manager";
}

TEST(CoreGlobalsOutput, LocalTrustMatchesWholePathComponents)
{
    struct Case {
        const char* url;
        bool userTrustAllowed;
        int32_t level;
    };
    const Case cases[] = {
            {"file:///admin/dir/movie.swf", true, 3},
            {"file:///admin/dir", true, 3},
            {"file:///admin/directory/movie.swf", true, 0},
            {"file:///user/dir/movie.swf", true, 3},
            {"file:///user/dir/movie.swf", false, 0},
            {"file:///ADMIN/dir/movie.swf", true, 0},
            {"", true, 0},
    };
    OSXFileManager files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CoreGlobals globals;
        globals.adminTrustList().push_back("/admin/dir");
        globals.userTrustList().push_back("/user/dir");
        globals.config().allowUserLocalTrust = c.userTrustAllowed;
        EXPECT_EQ(globals.localTrustLevel(&files, c.url), c.level);
        EXPECT_FALSE(globals.trustFlag());
    }
}

TEST(CoreGlobalsOutput, CharacterSetsAreLookedUpByNameAndByCodePage)
{
    CoreGlobals globals;
    CharacterSetHandler* sets = globals.getCharacterSetHandler();
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(globals.getCharacterSetHandler(), sets) << "made once";
    const int latin1 = sets->codePageForName("iso-8859-1");
    EXPECT_GT(latin1, 0);
    EXPECT_EQ(sets->codePageForName("ISO-8859-1"), latin1) << "names ignore ASCII case";
    ASSERT_NE(sets->nameForCodePage(latin1), nullptr);
    EXPECT_EQ(sets->codePageForName(sets->nameForCodePage(latin1)), latin1);
    EXPECT_EQ(sets->codePageForName("no-such-charset"), -1);
    EXPECT_EQ(sets->codePageForName(nullptr), -1);
    EXPECT_EQ(sets->nameForCodePage(-7), nullptr);
}

}  // namespace core_globals_life_test

namespace core_globals_life_test {

// Globals whose player construction runs out of memory.
class AbortingGlobals : public CoreGlobals {
public:
    CorePlayer* newPlayer(Krgc::GC*) override
    {
        ++attempts;
        Krgc::GCHeap::instance()->abortOutOfMemory();
    }
    int attempts = 0;
};

TEST_F(CoreGlobalsLifeTest, CreationAnswersNullWhenTheHeapAbortsAndGivesItsReferenceBack)
{
    AbortingGlobals globals;
    // The heap outlives the abort so that the fixture can tear it down.
    heap->setDestructionGate(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(globals.createPlayer(gc), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("out of memory"), std::string::npos);
    EXPECT_EQ(globals.attempts, 1);
    EXPECT_EQ(globals.users(), 0) << "the abort does not keep the globals built";
    EXPECT_FALSE(globals.isBuilt());
    EXPECT_EQ(heap->status(), Krgc::kMemoryAbort);
    EXPECT_EQ(globals.createPlayer(gc), nullptr) << "no entry while the heap has aborted";
    EXPECT_EQ(globals.attempts, 1);
}

}  // namespace core_globals_life_test
