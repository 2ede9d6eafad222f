// The index scan and the size count of the cache of runtime shared
// libraries: each library is a file named by its 40-character digest
// (".swz") with an index file of the same digest (".heu") beside it, and the
// cache's total size is remembered in "cacheSize.txt" of the cache folder.
// The cache itself (folder, limit, eviction order) is the core player's; these
// are the operations its eviction uses to list the index files and measure
// the folder.
//
// Index files are outside input: only their first 130 bytes are read, into
// a zeroed buffer with room for a digest after the last field.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class SharedObjectFiles;

// One taken index file: its ordering value for eviction (field 2), field 3,
// and the 40 digest characters that name the entry's files (no terminator).
struct AssetCacheIndexEntry {
    double order = 0;
    int32_t value = 0;
    char digest[40] = {};
};

// What the operations need of the cache object.
struct AssetCacheAccess {
    std::string folder;
    SharedObjectFiles* files = nullptr;
    // The cache's size-file writer: adds a value to the stored size, writes
    // the sum to "cacheSize.txt" as decimal text and returns it.
    std::function<int64_t(int64_t)> addToSize;
};

namespace assetcache {
constexpr int32_t kBlockSize = 4096;
constexpr size_t kFirstCapacity = 2000;
constexpr size_t kIndexReadBytes = 130;
constexpr size_t kIndexBufferBytes = 155;
constexpr size_t kDigestLength = 40;
constexpr size_t kSizeReadBytes = 10;
constexpr const char* kSizeFileName = "cacheSize.txt";
}  // namespace assetcache

int32_t libraryCacheBlockSize();

// The index records of the cache's ".heu"-like files (names ending in "u"):
// those whose first field has 0 in its low byte, or all with the all flag.
// Records start at index 1; *count is their number plus one (1 when the
// folder cannot be listed). Null without a count cell.
std::unique_ptr<AssetCacheIndexEntry[]> readLibraryCacheIndex(const AssetCacheAccess& cache, bool all,
                                                              int32_t* count);

// The cache's size in bytes: "cacheSize.txt" when it exists, else a recount
// of the folder's files (each of size s counts blocks of (s / 4096 + 2))
// handed to the size-file writer.
int64_t libraryCacheSize(const AssetCacheAccess& cache);
