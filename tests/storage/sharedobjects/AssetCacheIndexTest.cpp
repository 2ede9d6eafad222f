// The asset cache's index scan and size: the size file, the recount of
// block-rounded files handed to the size writer, the first and the all pass of
// the scan, records beyond the first capacity, and index files without
// separators.
#include "storage/sharedobjects/AssetCacheIndex.h"
#include "storage/sharedobjects/SharedObjectFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class AssetCacheIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zinth-assetcache-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        cache.folder = folder;
        cache.files = &files;
        // The size writer: the stored value plus the delta, written back.
        cache.addToSize = [this](int64_t delta) {
            int64_t stored = 0;
            std::ifstream in(folder + "/cacheSize.txt");
            in >> stored;
            const int64_t sum = stored + delta;
            std::ofstream(folder + "/cacheSize.txt", std::ios::trunc) << sum;
            ++writes;
            return sum;
        };
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string index(const std::string& shared, const std::string& order, const std::string& value,
                             const std::string& digest) {
        return shared + std::string(1, '\0') + order + std::string(1, '\0') + value + std::string(1, '\0') + digest +
               std::string(1, '\0');
    }

    std::string folder;
    SharedObjectFiles files;
    AssetCacheAccess cache;
    int writes = 0;
};

TEST_F(AssetCacheIndexTest, SizeFromTheFileOrARecount) {
    EXPECT_EQ(libraryCacheBlockSize(), 4096);
    // An empty folder without a size file: 0, and the file is written.
    EXPECT_EQ(libraryCacheSize(cache), 0);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(std::filesystem::exists(folder + "/cacheSize.txt"));
    std::filesystem::remove(folder + "/cacheSize.txt");
    // 1 byte: two blocks; 4096 bytes: three; a folder counts nothing.
    write("A.swz", "x");
    write("B.heu", std::string(4096, 'y'));
    std::filesystem::create_directory(folder + "/sub");
    EXPECT_EQ(libraryCacheSize(cache), 8192 + 12288);
    // Now the size file answers (its first 10 bytes).
    write("A.swz", std::string(100000, 'x'));
    EXPECT_EQ(libraryCacheSize(cache), 8192 + 12288);
    write("cacheSize.txt", "123456789012345");
    EXPECT_EQ(libraryCacheSize(cache), 1234567890);
    // A folder that cannot be listed counts 0.
    cache.folder = folder + "/missing";
    EXPECT_EQ(libraryCacheSize(cache), 0);
}

TEST_F(AssetCacheIndexTest, IndexScanPasses) {
    const std::string d1(40, 'A');
    const std::string d2(40, 'B');
    write(d1 + ".heu", index("0", "1700000000123", "7", d1));
    write(d2 + ".heu", index("1", "42", "3", d2));
    write(d1 + ".swz", "library");
    write("other.txt", index("0", "1", "1", d1));
    int32_t count = 0;
    auto first = readLibraryCacheIndex(cache, false, &count);
    ASSERT_EQ(count, 2) << "one record, from index 1";
    EXPECT_EQ(first[1].order, 1700000000123.0);
    EXPECT_EQ(first[1].value, 7);
    EXPECT_EQ(std::string(first[1].digest, 40), d1);
    auto everything = readLibraryCacheIndex(cache, true, &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::string(everything[1].digest, 40) + std::string(everything[2].digest, 40) == d1 + d2 ||
                  std::string(everything[1].digest, 40) + std::string(everything[2].digest, 40) == d2 + d1,
              true);
    EXPECT_EQ(readLibraryCacheIndex(cache, true, nullptr), nullptr);
    cache.folder = folder + "/missing";
    ASSERT_NE(readLibraryCacheIndex(cache, true, &count), nullptr);
    EXPECT_EQ(count, 1);
}

TEST_F(AssetCacheIndexTest, HostileAndManyIndexFiles) {
    // No separators at all, a non-digit order, a first field whose low byte is 0 (256).
    write("a.heu", std::string(400, '9'));
    write("b.heu", index("256", "x12", "-5", "short"));
    int32_t count = 0;
    auto records = readLibraryCacheIndex(cache, false, &count);
    ASSERT_EQ(count, 2) << "256 has 0 in its low byte; all nines does not";
    EXPECT_EQ(records[1].order, 0);
    EXPECT_EQ(records[1].value, -5);
    EXPECT_EQ(std::string(records[1].digest, 5), "short");
    records = readLibraryCacheIndex(cache, true, &count);
    ASSERT_EQ(count, 3);
    // Past the first capacity of 2000 records.
    std::filesystem::remove(folder + "/a.heu");
    std::filesystem::remove(folder + "/b.heu");
    for (int i = 0; i < 2100; ++i) {
        write("i" + std::to_string(i) + ".heu", index("0", std::to_string(i), "1", std::string(40, 'C')));
    }
    records = readLibraryCacheIndex(cache, false, &count);
    ASSERT_EQ(count, 2101);
    double sum = 0;
    for (int i = 1; i < count; ++i) {
        sum += records[static_cast<size_t>(i)].order;
    }
    EXPECT_EQ(sum, 2099.0 * 2100 / 2);
}

}  // namespace
