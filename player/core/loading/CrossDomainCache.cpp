/*
 * Finds shared libraries by content digest in a folder on disk and trims that folder when it
 * outgrows its limit. The constructor settles the folder; an empty m_dir marks a cache that could
 * not be set up, and lookups, recounts and evictions test for it first. Each hit rewrites the
 * entry's information file, whose last-use time evictPass later reads to choose what goes. The
 * size file holds a running total, and deleting it makes getCacheTotalSize recount the folder,
 * which is how the eviction steps bring the total back in line with the disk.
 */
#include "player/core/loading/CrossDomainCache.h"

#include "player/core/globals/AdminSettings.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/globals/SettingsManager.h"
#include "player/foundation/platform/PlatformServices.h"
#include "player/foundation/platform/WallClock.h"
#include "player/security/OSXFileManager.h"
#include "vm/gc/SystemAlloc.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// What eviction takes from one information file. The order of eviction depends on lastUse alone,
// and name is the stem shared by the entry's two files.
struct CacheEntryInfo {
    int64_t lastUse = 0;
    int64_t useCount = 0;
    std::string name;
};

namespace {

// The NUL-ended fields of an information file's bytes.
std::vector<std::string> splitFields(const char* bytes, size_t n)
{
    std::vector<std::string> fields;
    size_t at = 0;
    // Stops at five fields, so the zero fill behind a short file cannot add more than that. A
    // buffer of zeros alone gives five empty fields, and a last field without a NUL ends at n.
    while (at < n && fields.size() < 5) {
        size_t end = at;
        while (end < n && bytes[end] != '\0')
            ++end;
        fields.emplace_back(bytes + at, end - at);
        at = end + 1;
    }
    return fields;
}

int64_t parseDigits(const std::string& text)
{
    int64_t value = 0;
    for (char c : text) {
        // Stops at the first character that is not a digit: "12a7" gives 12, while "-5" and an
        // empty text give 0.
        if (c < '0' || c > '9')
            break;
        // The cap leaves room for the next multiplication by ten, so a long run of digits cannot
        // overflow.
        value = std::min<int64_t>(value * 10 + (c - '0'), INT64_MAX / 16);
    }
    return value;
}

// Reads at most n bytes of the file's start (zero-filled beyond).
bool readPrefix(CoreFileManager* files, const ZinthFileString& path, char* buffer, size_t n)
{
    std::memset(buffer, 0, n);
    std::unique_ptr<IZinthFileReadOnly> file(files ? files->openForRead(path) : nullptr);
    if (!file)
        return false;
    // The count is not examined, since the zero fill above already ends the text of a short file.
    int32_t got = 0;
    return file->read(buffer, static_cast<int32_t>(n), &got);
}

}  // namespace

std::string CrossDomainCache::hexUpper(const uint8_t* bytes, size_t n)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // High half first: the byte 0xA7 becomes "A7".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string CrossDomainCache::sha256Hex(const void* data, size_t length)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // A failed digest gives an empty text, which updateInfoFile tells apart by its length.
    if (EVP_Digest(data, length, digest, &n, EVP_sha256(), nullptr) != 1)
        return {};
    return hexUpper(digest, n);
}

CrossDomainCache::CrossDomainCache(CorePlayer* player, const char* subdirectory)
    : m_player(player), m_wallClock(getEpochMilliseconds)
{
    CoreFileManager* manager = files();
    if (!manager || !manager->getPlayerDataDirectory(m_dir)) {
        m_dir.setEmpty();
        return;
    }
    m_dir.appendPathCString(subdirectory ? subdirectory : "");
    if (!manager->createDirectory(m_dir)) {
        m_dir.setEmpty();
        return;
    }
    std::vector<CoreDirectoryEntry> entries;
    manager->listDirectory(m_dir, entries);
    // Any directory with an eight-character name is taken as the cache folder, so a random name is
    // drawn only when none exists yet.
    auto found = std::find_if(entries.begin(), entries.end(),
                              [](const CoreDirectoryEntry& e) { return e.isDirectory && e.name.size() == 8; });
    if (found != entries.end()) {
        m_dir.appendPathCString(found->name.c_str());
    } else {
        uint8_t random[8];
        fillRandomBytes(random, sizeof random);
        char name[9];
        // The alphabet has 32 characters and 256 is a multiple of 32, so masking favours none of
        // them. The byte 37 gives index 5, the letter F.
        for (int i = 0; i < 8; ++i)
            name[i] = kFolderAlphabet[random[i] & 31];
        name[8] = '\0';
        m_dir.appendPathCString(name);
        if (!manager->createDirectory(m_dir)) {
            m_dir.setEmpty();
            return;
        }
    }
    m_sizeFile = m_dir;
    m_sizeFile.appendPathCString(kSizeFileName);
    m_cachedLimit = -1;
}

// Null without a player or a file manager. Methods that use the result unchecked rely on a
// non-empty m_dir, which the constructor leaves only when it had a manager.
CoreFileManager* CrossDomainCache::files() const
{
    return m_player ? m_player->platformFileManager() : nullptr;
}

ZinthFileString CrossDomainCache::entryPath(const std::string& name, const char* extension) const
{
    ZinthFileString path(m_dir);
    path.appendPathCString((name + extension).c_str());
    return path;
}

int64_t CrossDomainCache::getCacheSizeLimit()
{
    CoreGlobals* globals = m_player ? m_player->m_glob : nullptr;
    // The administrator's ban comes first and gives 0, which lookupCachedFile treats as a miss,
    // whatever sizes are configured below.
    if (globals && AdminSettings::isLocalFileReadDisabled(*globals, nullptr))
        return 0;
    if (m_cachedLimit >= 0)
        return m_cachedLimit;
    // The configured size counts in megabytes and the user's setting below in kilobytes: 5 here
    // gives 5242880 bytes, 2048 there gives 2097152. A setting of -1 selects the default.
    if (globals && globals->config().assetCacheSizeSet)
        return static_cast<int64_t>(globals->config().assetCacheSize) * 1048576;
    int32_t kilobytes = -1;
    if (m_player && m_player->settingsManager())
        kilobytes = m_player->settingsManager()->access().getIntSetting("secureCrossDomainCacheSize");
    return kilobytes == -1 ? kDefaultLimit : static_cast<int64_t>(kilobytes) * 1024;
}

bool CrossDomainCache::writeTotal(int64_t total)
{
    std::string text = std::to_string(total);
    // The extra byte writes the closing NUL, so a total of 12288 takes six bytes.
    return appendToFile(files(), m_sizeFile, text.c_str(), static_cast<int32_t>(text.size() + 1), 1);
}

int64_t CrossDomainCache::addToCacheSize(int64_t delta)
{
    char buffer[kTotalReadBytes + 1];
    int64_t total = 0;
    if (readPrefix(files(), m_sizeFile, buffer, kTotalReadBytes))
        total = parseDigits(buffer);
    total += delta;
    writeTotal(total);
    return total;
}

int64_t CrossDomainCache::getCacheTotalSize()
{
    if (m_dir.isEmpty())
        return 0;
    char buffer[kTotalReadBytes + 1];
    if (readPrefix(files(), m_sizeFile, buffer, kTotalReadBytes))
        return parseDigits(buffer);
    // Recount: every library counts its blocks plus one, every information
    // file one block.
    std::vector<CoreDirectoryEntry> entries;
    files()->listDirectory(m_dir, entries);
    int64_t total = 0;
    for (const CoreDirectoryEntry& entry : entries) {
        // Entry names have 44 characters, 40 digits and a four-character extension, so the size
        // file and strays are not counted.
        if (entry.isDirectory || entry.name.size() != kEntryNameLength)
            continue;
        ZinthFileString path(m_dir);
        path.appendPathCString(entry.name.c_str());
        int64_t size = 0;
        // A library of 10000 bytes counts 4096 * (2 + 1) = 12288, and its information file adds
        // 4096. One of exactly 4096 bytes counts 8192.
        if (entry.name.ends_with(".swz") && files()->getFileSize(path, &size))
            total += int64_t{m_blockSize} * (size / m_blockSize + 1);
        else if (entry.name.ends_with(".heu"))
            total += m_blockSize;
    }
    writeTotal(total);
    return total;
}

char* CrossDomainCache::lookupCachedFile(const uint8_t* digest, const char* url)
{
    int64_t limit = getCacheSizeLimit();
    // The limit is 64 bits wide and lastLimit reports 32, so larger values are clamped rather than
    // wrapped.
    m_lastLimit = static_cast<uint32_t>(std::clamp<int64_t>(limit, 0, UINT32_MAX));
    if (limit == 0 || m_dir.isEmpty() || !digest)
        return nullptr;
    // Only 20 bytes go into the name, but all 32 are read for the information file below, so the
    // caller must pass a full digest.
    std::string name = hexUpper(digest, 20);
    ZinthFileString library = entryPath(name, ".swz");
    ZinthFileString info = entryPath(name, ".heu");
    // The library alone decides a hit. If its information file is missing, updateInfoFile starts a
    // new one with a use count of 1.
    if (!files()->fileExists(library))
        return nullptr;
    std::string urlDigest = url ? sha256Hex(url, std::strlen(url)) : std::string();
    updateInfoFile(info, hexUpper(digest, 32), urlDigest);
    const char* text = library.utf8();
    size_t n = std::strlen(text);
    // The path's text belongs to the local library object and ends with it, so the caller gets a
    // copy of its own to release.
    auto* copy = static_cast<char*>(Krgc::systemAlloc(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

uint8_t* CrossDomainCache::readCachedFile(const char* path, int32_t* size)
{
    *size = 0;
    CoreFileManager* manager = files();
    if (!manager || !path || !*path)
        return nullptr;
    ZinthFileString file;
    file.assignUtf8(path);
    return CoreFileManager::readWholeFile(manager, file, size);
}

char* lookupCachedAssetByDigest(CrossDomainCache* cache, const uint8_t* digest, const char* url)
{
    return cache && digest ? cache->lookupCachedFile(digest, url) : nullptr;
}

void CrossDomainCache::updateInfoFile(const ZinthFileString& path, const std::string& contentDigest, const std::string& urlDigest)
{
    bool shared = false;
    int64_t count = 0;
    std::string storedDigest;
    if (files()->fileExists(path)) {
        char buffer[kInfoReadBytes];
        // The result is not checked: if the file cannot be opened, the buffer is all zeros and the
        // entry counts as unshared with no earlier uses.
        readPrefix(files(), path, buffer, kInfoReadBytes);
        std::vector<std::string> fields = splitFields(buffer, kInfoReadBytes);
        shared = !fields.empty() && fields[0] == "1";
        count = fields.size() > 2 ? parseDigits(fields[2]) : 0;
        storedDigest = fields.size() > 4 ? fields[4] : std::string();
    }
    if (!shared)
        shared = storedDigest.size() == 64 && urlDigest.size() == 64 && storedDigest != urlDigest;
    std::string text;
    auto field = [&](const std::string& value) {
        text += value;
        text += '\0';
    };
    field(shared ? "1" : "0");
    // The order of the fields must match what evictPass reads: flag, time, count, content digest.
    // A stored count of 3 is written back as 4.
    field(std::to_string(static_cast<long long>(std::llround(m_wallClock()))));
    field(std::to_string(count + 1));
    field(contentDigest);
    // Without a whole URL digest the fifth field is left out, and readers must accept four.
    if (urlDigest.size() == 64)
        field(urlDigest);
    appendToFile(files(), path, text.data(), static_cast<int32_t>(text.size()), 1);
}

// Works from the mildest step to the harshest and stops once the total fits: unshared entries,
// then stray files, then shared entries too. The total returned after the last step may still
// exceed the limit if files could not be deleted.
int64_t CrossDomainCache::ensureSpace()
{
    int64_t limit = getCacheSizeLimit();
    m_lastLimit = static_cast<uint32_t>(std::clamp<int64_t>(limit, 0, UINT32_MAX));
    int64_t total = getCacheTotalSize();
    if (limit >= total)
        return total;
    total = evictPass(false, total);
    if (limit >= total)
        return total;
    total = removeStrayFiles();
    if (limit >= total)
        return total;
    return evictPass(true, getCacheTotalSize());
}

int64_t CrossDomainCache::evictPass(bool includeShared, int64_t total)
{
    if (m_dir.isEmpty())
        return 0;
    std::vector<CoreDirectoryEntry> listing;
    files()->listDirectory(m_dir, listing);
    std::vector<CacheEntryInfo> entries;
    for (const CoreDirectoryEntry& item : listing) {
        if (item.isDirectory || !item.name.ends_with(".heu"))
            continue;
        ZinthFileString path(m_dir);
        path.appendPathCString(item.name.c_str());
        char buffer[kInfoReadBytes];
        if (!readPrefix(files(), path, buffer, kInfoReadBytes))
            continue;
        std::vector<std::string> fields = splitFields(buffer, kInfoReadBytes);
        // The content digest is the fourth field, so a record with fewer cannot name its files.
        // Shared entries are left for the pass that includes them.
        if (fields.size() < 4 || (fields[0] == "1" && !includeShared))
            continue;
        entries.push_back({parseDigits(fields[1]), parseDigits(fields[2]), fields[3].substr(0, kNameLength)});
    }
    if (!entries.empty())
        evict(entries, total);
    // Done even when nothing was evicted, so the total returned is a fresh recount and not the
    // figure passed in.
    files()->deleteFile(m_sizeFile);
    return getCacheTotalSize();
}

int64_t CrossDomainCache::evict(std::vector<CacheEntryInfo>& entries, int64_t total)
{
    int64_t limit = getCacheSizeLimit();
    m_lastLimit = static_cast<uint32_t>(std::clamp<int64_t>(limit, 0, UINT32_MAX));
    // Frees down to 60 per cent of the limit, not just below it, so the next small addition does
    // not start another eviction. With a limit of 20971520 and a total of 22000000, the target is
    // 12582912 and 9417088 bytes must go.
    int64_t toFree = total - static_cast<int64_t>(static_cast<float>(limit) * 0.6f);
    const int64_t wanted = toFree;
    std::sort(entries.begin(), entries.end(),
              [](const CacheEntryInfo& a, const CacheEntryInfo& b) { return a.lastUse < b.lastUse; });
    for (const CacheEntryInfo& entry : entries) {
        if (toFree <= 0)
            break;
        ZinthFileString library = entryPath(entry.name, ".swz");
        int64_t size = 0;
        // The size has to be read before the file is deleted. Only a deletion that succeeded
        // lowers toFree, by the same block formula as the recount.
        if (files()->getFileSize(library, &size) && files()->deleteFile(library))
            toFree -= int64_t{m_blockSize} * (size / m_blockSize + 1);
        if (files()->deleteFile(entryPath(entry.name, ".heu")))
            toFree -= m_blockSize;
    }
    return std::clamp<int64_t>(wanted - toFree, 0, UINT32_MAX);
}

int64_t CrossDomainCache::removeStrayFiles()
{
    if (m_dir.isEmpty())
        return 0;
    std::vector<CoreDirectoryEntry> listing;
    files()->listDirectory(m_dir, listing);
    for (const CoreDirectoryEntry& item : listing) {
        // A stray is any file whose name is not 44 characters long. That includes the size file
        // with its 13, so the call at the end recounts and writes a new one.
        if (item.isDirectory || item.name.size() == kEntryNameLength)
            continue;
        ZinthFileString path(m_dir);
        path.appendPathCString(item.name.c_str());
        files()->deleteFile(path);
    }
    files()->deleteFile(m_sizeFile);
    return getCacheTotalSize();
}
