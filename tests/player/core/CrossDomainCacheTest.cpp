// The asset cache over a temporary data folder: its limit from the
// configuration, the settings or the default; lookups that count uses,
// rewrite the last use and keep the shared flag; eviction of the oldest
// entries down to 60 per cent of the limit; and stray files.
#include "player/core/loading/CrossDomainCache.h"
#include "player/core/globals/SettingsManager.h"
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/TempFolder.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cross_domain_cache_test {

using core_test_files::TempFolder;

// Runs the asset cache of a headless player against real files and judges it by the bytes left on
// disk. The fixture points the globals at a temporary folder before the player exists, then takes
// the player's cache and its folder. Tests write a library (.swz), its information file (.heu) and
// the stored total by hand, call the cache, and read the files back. Both file names of an entry
// come from the same digest, which ties them together. A path returned by a lookup belongs to the
// caller and is released through the deleter here, since it must go back through Krgc::systemFree,
// not delete.
struct FreeText {
    void operator()(char* p) const { Krgc::systemFree(p); }
};

class CrossDomainCacheTest : public CoreTest {
protected:
    // The resource folder must be set before CoreTest::SetUp creates the player, so that the
    // cache's folder falls inside the temporary one. The cache pointer comes from the player and
    // is not deleted here; dir is a copy of the folder's text.
    void SetUp() override
    {
        globals.setResourceFolder(folder.path().c_str());
        CoreTest::SetUp();
        cache = player->crossDomainCache();
        ASSERT_FALSE(cache->directory().isEmpty());
        dir = cache->directory().utf8();
    }

    // Makes a distinct 32-byte digest for each small n: number 1 gives bytes 7, 8, ... 38, and
    // number 2 starts at 14.
    static std::vector<uint8_t> digestNumber(uint8_t n)
    {
        std::vector<uint8_t> digest(32);
        for (size_t i = 0; i < digest.size(); ++i)
            digest[i] = static_cast<uint8_t>(n * 7 + i);
        return digest;
    }
    // Files are named by the first 20 digest bytes only, as 40 hex digits, while the information
    // file carries all 32.
    std::string name(const std::vector<uint8_t>& digest) const { return CrossDomainCache::hexUpper(digest.data(), 20); }
    std::string path(const std::string& file) const { return dir + "/" + file; }
    void writeFile(const std::string& file, const std::string& bytes) const
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the cache is called next. Embedded NULs are written too, as the string's length counts
        // them.
        std::ofstream(path(file), std::ios::binary) << bytes;
    }
    // A file that can't be opened reads as an empty string, so tests check the number of fields
    // before they index them.
    std::string readFile(const std::string& file) const
    {
        std::ifstream in(path(file), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Splits at the NUL that ends each field, so the final NUL adds no empty item: "0", NUL, "5",
    // NUL gives two fields.
    std::vector<std::string> fields(const std::string& file) const
    {
        std::vector<std::string> out;
        std::string text = readFile(file);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\0', at);
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    // An entry with a library of the size and an information file of the
    // given last use and flag.
    void addEntry(uint8_t n, size_t librarySize, const std::string& lastUse, bool shared)
    {
        std::vector<uint8_t> digest = digestNumber(n);
        writeFile(name(digest) + ".swz", std::string(librarySize, 'L'));
        // The flag is made a std::string first so that each '\0' is appended as a character. The
        // fields are flag, last use, use count and full digest; the fifth one, the URL's digest,
        // is left out.
        std::string info = std::string(shared ? "1" : "0") + '\0' + lastUse + '\0' + "1" + '\0' +
                           CrossDomainCache::hexUpper(digest.data(), 32) + '\0';
        writeFile(name(digest) + ".heu", info);
    }
    bool exists(const std::string& file) const { return std::filesystem::exists(path(file)); }

    TempFolder folder;
    CrossDomainCache* cache = nullptr;
    std::string dir;
};

TEST_F(CrossDomainCacheTest, TheCacheLivesInAnEightCharacterFolderKeptAcrossPlayers)
{
    std::string leaf = std::filesystem::path(dir).filename().string();
    ASSERT_EQ(leaf.size(), 8u);
    for (char c : leaf)
        EXPECT_NE(std::string(CrossDomainCache::kFolderAlphabet).find(c), std::string::npos) << c;
    EXPECT_EQ(std::filesystem::path(dir).parent_path(), std::filesystem::path(folder.file("Library/PlayerData/AssetCache")));
    // A second cache over the same parent folder must find the existing random-looking leaf;
    // choosing a new one would orphan the entries already stored.
    CrossDomainCache again(player.get(), "AssetCache");
    EXPECT_STREQ(again.directory().utf8(), dir.c_str()) << "an existing folder is taken";
}

TEST_F(CrossDomainCacheTest, TheLimitComesFromTheConfigurationTheSettingsOrTheDefault)
{
    EXPECT_EQ(cache->getCacheSizeLimit(), 20971520);
    // The setting counts kilobytes (1024 * 1024 = 1,048,576), while the configuration's size below
    // counts megabytes (3 * 1,048,576 = 3,145,728). Earlier values stay in place at each step, so
    // the results show which source takes precedence.
    player->settingsManager()->access().setIntSetting("secureCrossDomainCacheSize", 1024);
    EXPECT_EQ(cache->getCacheSizeLimit(), 1048576);
    globals.config().assetCacheSizeSet = true;
    globals.config().assetCacheSize = 3;
    EXPECT_EQ(cache->getCacheSizeLimit(), 3145728) << "the configuration wins";
    globals.config().localFileReadDisable = true;
    EXPECT_EQ(cache->getCacheSizeLimit(), 0) << "the cache is off";
}

TEST_F(CrossDomainCacheTest, LookupsCountUsesAndRewriteTheLastUse)
{
    std::vector<uint8_t> missing = digestNumber(9);
    EXPECT_EQ(cache->lookupCachedFile(missing.data(), "http://a.example/lib.swz"), nullptr);
    EXPECT_FALSE(exists(name(missing) + ".heu")) << "a miss writes nothing";

    std::vector<uint8_t> digest = digestNumber(1);
    writeFile(name(digest) + ".swz", "library");
    // Static so that the lambda can read it without a capture.
    static double wallNow = 0;
    cache->setWallClock([] { return wallNow; });
    for (int use = 1; use <= 3; ++use) {
        SCOPED_TRACE(use);
        wallNow = 1700000000000.0 + 1000 * use;
        // No information file exists at the first pass: that lookup creates it with a count of 1,
        // and the later two raise it to 3.
        std::unique_ptr<char, FreeText> hit(cache->lookupCachedFile(digest.data(), "http://a.example/lib.swz"));
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(std::string(hit.get()), path(name(digest) + ".swz"));
        std::vector<std::string> info = fields(name(digest) + ".heu");
        ASSERT_EQ(info.size(), 5u);
        EXPECT_EQ(info[0], "0");
        EXPECT_EQ(info[1], std::to_string(1700000000000 + 1000 * use)) << "the last use is rewritten";
        EXPECT_EQ(info[2], std::to_string(use));
        EXPECT_EQ(info[3], CrossDomainCache::hexUpper(digest.data(), 32));
        EXPECT_EQ(info[4], CrossDomainCache::sha256Hex("http://a.example/lib.swz", 24));
    }
    EXPECT_EQ(CrossDomainCache::sha256Hex("abc", 3), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST_F(CrossDomainCacheTest, TheSharedFlagIsKeptAsItWasAcrossLookupsFromOtherUrls)
{
    // The stored URL digest ends past the 130 bytes that are read (it
    // starts at byte 71 even with a one-digit time), so it counts as
    // incomplete: a lookup from another URL never sets the flag, and a set
    // flag stays set.
    struct Case {
        const char* name;
        const char* flag;
        std::string lastUse;
    };
    const Case cases[] = {
            {"13-digit time, flag clear", "0", "1700000000000"},
            {"one-digit time, flag clear", "0", "5"},
            {"flag set", "1", "1700000000000"},
    };
    uint8_t n = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> digest = digestNumber(n++);
        writeFile(name(digest) + ".swz", "library");
        // With the time "5" the fields before the URL digest take 2 + 2 + 2 + 65 = 71 bytes, and
        // its 64 digits run to byte 135, past the 130 read. A 13-digit time moves the end to 147.
        std::string info = std::string(c.flag) + '\0' + c.lastUse + '\0' + "4" + '\0' +
                           CrossDomainCache::hexUpper(digest.data(), 32) + '\0' + CrossDomainCache::sha256Hex("http://first/", 13) + '\0';
        writeFile(name(digest) + ".heu", info);
        std::unique_ptr<char, FreeText> hit(cache->lookupCachedFile(digest.data(), "http://second/"));
        ASSERT_NE(hit, nullptr);
        std::vector<std::string> after = fields(name(digest) + ".heu");
        ASSERT_EQ(after.size(), 5u);
        EXPECT_EQ(after[0], c.flag);
        EXPECT_EQ(after[2], "5");
        EXPECT_EQ(after[4], CrossDomainCache::sha256Hex("http://second/", 14)) << "the new URL's digest is written";
    }
}

TEST_F(CrossDomainCacheTest, DisabledLocalFileReadingMissesEveryLookup)
{
    std::vector<uint8_t> digest = digestNumber(2);
    writeFile(name(digest) + ".swz", "library");
    // The library is on disk, so the miss can come only from this switch.
    globals.config().localFileReadDisable = true;
    EXPECT_EQ(cache->lookupCachedFile(digest.data(), "http://a.example/"), nullptr);
    EXPECT_FALSE(exists(name(digest) + ".heu"));
}

TEST_F(CrossDomainCacheTest, EvictionTakesTheOldestEntriesDownToSixtyPerCentOfTheLimit)
{
    // 1000 KB: 1,024,000 bytes. Each entry counts 200,704 + 4096 = 204,800.
    player->settingsManager()->access().setIntSetting("secureCrossDomainCacheSize", 1000);
    const size_t librarySize = 200000;
    // The times are out of step with the entry numbers, so eviction in order of number or of
    // writing would remove the wrong entries.
    const std::string times[] = {"1700000000500", "1700000000100", "1700000000400", "1700000000200", "1700000000300"};
    for (uint8_t i = 0; i < 5; ++i)
        addEntry(i, librarySize, times[i], false);

    // The stored total decides whether anything goes: the five entries really count 1,024,000, yet
    // the answer is the 900,000 written here.
    writeFile(CrossDomainCache::kSizeFileName, std::string("900000") + '\0');
    EXPECT_EQ(cache->ensureSpace(), 900000) << "below the limit nothing goes";
    for (uint8_t i = 0; i < 5; ++i)
        EXPECT_TRUE(exists(name(digestNumber(i)) + ".swz"));

    // Two entries would free only 409,600 and three free 614,400. The result is a recount of the
    // remaining files, not the stored total less what was freed, which would be 485,600.
    writeFile(CrossDomainCache::kSizeFileName, std::string("1100000") + '\0');
    // To free: 1,100,000 - 614,400 = 485,600, so three entries (the oldest:
    // numbers 1, 3 and 4) go and two remain.
    EXPECT_EQ(cache->ensureSpace(), 2 * 204800);
    for (uint8_t i : {1, 3, 4})
        EXPECT_FALSE(exists(name(digestNumber(i)) + ".swz")) << int(i);
    for (uint8_t i : {0, 2}) {
        EXPECT_TRUE(exists(name(digestNumber(i)) + ".swz")) << int(i);
        EXPECT_TRUE(exists(name(digestNumber(i)) + ".heu")) << int(i);
    }
    EXPECT_EQ(readFile(CrossDomainCache::kSizeFileName), std::string("409600") + '\0') << "recounted and written back";
}

TEST_F(CrossDomainCacheTest, StrayFilesGoWhenSharedEntriesAloneCannotBeEvicted)
{
    // The limit is 51,200 bytes and the shared entry alone counts 53,248 + 4096 = 57,344, so
    // removing the stray files can't bring the folder under it.
    player->settingsManager()->access().setIntSetting("secureCrossDomainCacheSize", 50);
    addEntry(1, 50000, "1700000000000", true);
    writeFile("junk.txt", "j");
    // The extension is a library's, but the name is not the 40 digits of an entry.
    writeFile("short.swz", "s");
    std::filesystem::create_directory(path("subfolder"));
    writeFile(CrossDomainCache::kSizeFileName, std::string("999999") + '\0');
    cache->ensureSpace();
    EXPECT_FALSE(exists("junk.txt"));
    EXPECT_FALSE(exists("short.swz"));
    EXPECT_TRUE(exists("subfolder")) << "folders are not files";
    EXPECT_FALSE(exists(name(digestNumber(1)) + ".swz")) << "the last pass takes shared entries too";
    EXPECT_EQ(cache->getCacheTotalSize(), 0);
}

TEST_F(CrossDomainCacheTest, TheTotalIsCountedInBlocks)
{
    EXPECT_EQ(cache->getCacheTotalSize(), 0);
    addEntry(1, 0, "1", false);
    addEntry(2, 4096, "1", false);
    // Without the stored total the cache has to count the files again. A file takes one block more
    // than its whole 4096-byte blocks: the empty library counts 4096 and the 4096-byte one 8192.
    std::filesystem::remove(path(CrossDomainCache::kSizeFileName));
    EXPECT_EQ(cache->getCacheTotalSize(), (4096 + 4096) + (8192 + 4096));
    // The change is applied to the stored total without rounding to blocks. The files are
    // untouched and would still count 20,480, so the 20,380 read next comes from the stored value.
    EXPECT_EQ(cache->addToCacheSize(-100), 20480 - 100);
    EXPECT_EQ(cache->getCacheTotalSize(), 20480 - 100);
}

}  // namespace cross_domain_cache_test
