// The player's size-limited disk cache of runtime shared libraries. An
// entry is a library file named by the first 20 bytes of its content's
// SHA-256 (40 upper-case hexadecimal digits, ".swz") with an information
// file beside it (".heu"): five NUL-ended fields — the shared flag, the
// last use (epoch milliseconds), the use count, the 64-digit content digest
// and, when known, the 64-digit digest of the requesting URL. The cache
// counts its size in "cacheSize.txt" and evicts the least recently used
// entries, down to 60 per cent of its limit, when it grows past the limit.
//
// The cache lives in an eight-character folder below the player's data
// directory; without it (or while the administrator disables local file
// reading) every lookup misses. Entries are only read, counted and evicted
// here; writing new libraries into the cache is not this class's work.
#pragma once

#include "player/foundation/text/ZinthFileString.h"

#include <cstdint>
#include <string>
#include <vector>

class CoreFileManager;
class CorePlayer;

class CrossDomainCache {
public:
    static constexpr int32_t kBlockSize = 4096;
    static constexpr int64_t kDefaultLimit = 20971520;
    static constexpr size_t kInfoReadBytes = 130;
    static constexpr size_t kTotalReadBytes = 10;
    static constexpr size_t kNameLength = 40;
    static constexpr size_t kEntryNameLength = 44;
    static constexpr const char* kFolderAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr const char* kSizeFileName = "cacheSize.txt";

    CrossDomainCache(CorePlayer* player, const char* subdirectory);
    ~CrossDomainCache() = default;

    const ZinthFileString& directory() const { return m_dir; }
    int64_t getCacheSizeLimit();
    int64_t addToCacheSize(int64_t delta);
    // A new path (Krgc::systemAlloc, UTF-8) of the cached library of a
    // 32-byte content digest, or null; a hit updates the information file.
    char* lookupCachedFile(const uint8_t* digest, const char* url);
    // The whole library at a path lookupCachedFile gave, in a new buffer
    // (Krgc::systemAlloc) of size + 2 bytes; null when it cannot be read
    // whole (it went meanwhile, or changed size while it was read).
    uint8_t* readCachedFile(const char* path, int32_t* size);
    int64_t ensureSpace();
    int64_t evictPass(bool includeShared, int64_t total);
    int64_t removeStrayFiles();
    // The counted total: "cacheSize.txt", or a recount of the entries
    // written back to it when the file is missing.
    int64_t getCacheTotalSize();
    uint32_t lastLimit() const { return m_lastLimit; }
    // The wall clock of the last-use times (epoch milliseconds).
    using WallClockReader = double (*)();
    void setWallClock(WallClockReader reader) { m_wallClock = reader; }

    // The SHA-256 of the bytes as 64 upper-case hexadecimal digits.
    static std::string sha256Hex(const void* data, size_t length);
    static std::string hexUpper(const uint8_t* bytes, size_t n);

private:
    CoreFileManager* files() const;
    ZinthFileString entryPath(const std::string& name, const char* extension) const;
    void updateInfoFile(const ZinthFileString& path, const std::string& contentDigest, const std::string& urlDigest);
    int64_t evict(std::vector<struct CacheEntryInfo>& entries, int64_t total);
    bool writeTotal(int64_t total);

    ZinthFileString m_dir;
    ZinthFileString m_sizeFile;
    CorePlayer* m_player;
    int32_t m_cachedLimit = -1;
    uint32_t m_lastLimit = 0;
    int32_t m_blockSize = kBlockSize;
    WallClockReader m_wallClock;
};

// The asset cache's answer to a load that names a 32-byte content digest:
// the path of the cached library with that digest (a new text,
// Krgc::systemAlloc; the use is counted for the requesting URL), or null
// without a cache or a match.
char* lookupCachedAssetByDigest(CrossDomainCache* cache, const uint8_t* digest, const char* url);
