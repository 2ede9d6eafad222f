// The platform part of the player's globals: construction, initialisation
// with the configuration files, and release.
#include "player/core/globals/CTGlobals.h"

#include "vm/core/ElapsedClock.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test gets a temporary folder of its own and a fake set of player services, which records
// the configuration paths read and the virtual globals created and deleted. The tests pass that
// fake to platformInit, then compare its record with the fields of the globals object. The pointer
// s_platformGlobals is static and so shared by all tests: each one has to end with its globals
// released, by platformRelease or by destruction, or the check for null after construction would
// depend on test order.
class CTGlobalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's final name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ctglobalsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // rmdir removes only an empty folder, so the files have to go first.
        for (const std::string& file : written)
            std::remove(file.c_str());
        rmdir(folder.c_str());
    }

    void writeFile(const std::string& name, const std::string& content)
    {
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the content is on file
        // before platformInit reads it.
        std::ofstream(path) << content;
        written.push_back(path);
    }

    std::string folder;
    std::vector<std::string> written;
    // As a fixture member it outlives the globals local to a test body, whose destruction still
    // counts in it.
    FakeCorePlayerServices player;
};

TEST_F(CTGlobalsTest, ConstructionSetsThePlatformDefaults)
{
    CTGlobals globals;
    EXPECT_FALSE(globals.m_localSecurityEnforcement.m_enforce);
    EXPECT_FALSE(globals.m_localSecurityEnforcement.m_set);
    EXPECT_FALSE(globals.m_localSecurityEnforcement.m_locked);
    EXPECT_EQ(globals.m_vmSettings.cacheSizes.bindings, 32);
    EXPECT_EQ(globals.m_vmSettings.cacheSizes.metadata, 1);
    EXPECT_EQ(globals.m_vmSettings.cacheSizes.methods, 32);
    for (const GCThreadLocal<long>* word : {&globals.m_globalLockCount, &globals.m_userLockCount}) {
        EXPECT_TRUE(word->valid);
        EXPECT_EQ(word->get(), 0);
    }
    EXPECT_FALSE(globals.m_criticalSections[0].has_value());
    EXPECT_EQ(globals.m_virtualGlobals, nullptr);
    EXPECT_EQ(CTGlobals::s_platformGlobals, nullptr);
}

TEST_F(CTGlobalsTest, KrsIsReadBeforeOemSoOemWins)
{
    writeFile("krs.cfg", "Shared=krs\nOnlyKrs=1\n");
    writeFile("oem.cfg", "Shared=oem\n");
    player.hasFolder = true;
    player.folder = folder;
    CTGlobals globals;
    globals.platformInit(player);
    // Comparing whole vectors checks the order as well as the number of reads.
    EXPECT_EQ(player.configurationPathsRead, (std::vector<std::string>{folder + "/krs.cfg", folder + "/oem.cfg"}));
    EXPECT_EQ(player.configuration["Shared"], "oem");
    EXPECT_EQ(player.configuration["OnlyKrs"], "1");
    EXPECT_TRUE(globals.m_configurationFolder.equalsCString(folder.c_str()));
    EXPECT_EQ(CTGlobals::s_platformGlobals, &globals);
    for (const auto& section : globals.m_criticalSections) {
        ASSERT_TRUE(section.has_value());
        EXPECT_TRUE(section->isValid());
    }
    EXPECT_EQ(player.virtualGlobalsCreated, 1);
    EXPECT_NE(globals.m_virtualGlobals, nullptr);
    globals.platformRelease();
    EXPECT_EQ(CTGlobals::s_platformGlobals, nullptr);
    EXPECT_EQ(globals.m_virtualGlobals, nullptr);
    EXPECT_EQ(player.virtualGlobalsDeleted->load(), 1);
}

TEST_F(CTGlobalsTest, NoFolderOrAnEmptyOneReadsNothing)
{
    CTGlobals globals;
    globals.platformInit(player);
    EXPECT_TRUE(player.configurationPathsRead.empty());
    globals.platformRelease();

    player.hasFolder = true;
    // A folder that is present but empty counts as none; simply joined, it would give "/krs.cfg"
    // at the file system's root.
    player.folder = "";
    globals.platformInit(player);
    EXPECT_TRUE(player.configurationPathsRead.empty());
    globals.platformRelease();

    // A folder without the files: the reader is asked and finds nothing.
    player.folder = folder + "/";
    globals.platformInit(player);
    EXPECT_EQ(player.configurationPathsRead.size(), 2u);
    // The slash already ending the folder is not doubled.
    EXPECT_EQ(player.configurationPathsRead[0], folder + "/krs.cfg");
    EXPECT_TRUE(player.configuration.empty());
    globals.platformRelease();
}

TEST_F(CTGlobalsTest, InitReleaseInitSetsTheGlobalsAgainWithoutMovingTheClock)
{
    CTGlobals globals;
    globals.platformInit(player);
    const uint64_t clockStart = ElapsedClock::process().startMicroseconds();
    EXPECT_NE(clockStart, 0u);
    globals.platformRelease();
    EXPECT_EQ(CTGlobals::s_platformGlobals, nullptr);
    EXPECT_FALSE(globals.m_criticalSections[1].has_value());
    // Two milliseconds pass so that a clock started again would show a different start in
    // microseconds.
    usleep(2000);
    globals.platformInit(player);
    EXPECT_EQ(CTGlobals::s_platformGlobals, &globals);
    EXPECT_EQ(ElapsedClock::process().startMicroseconds(), clockStart);
    EXPECT_EQ(player.virtualGlobalsCreated, 2);
    // Only the explicit release has counted so far; the second set lives until globals leaves
    // scope.
    EXPECT_EQ(player.virtualGlobalsDeleted->load(), 1);
}

TEST_F(CTGlobalsTest, DestroyingInitialisedGlobalsReleasesThem)
{
    {
        // The inner scope makes the destructor run before the checks, with no call to
        // platformRelease.
        CTGlobals globals;
        globals.platformInit(player);
    }
    EXPECT_EQ(CTGlobals::s_platformGlobals, nullptr);
    EXPECT_EQ(player.virtualGlobalsDeleted->load(), 1);
}

}  // namespace
