/*
 * Reads the index files of a cache folder into records and measures the folder, both through the
 * cache's file access object. Parsing tolerates damaged content: a number ends at the first
 * character that does not fit, and offsets are held within the bytes read. The measurement prefers
 * the stored figure and walks the folder only when that cannot be read.
 */
#include "storage/sharedobjects/AssetCacheIndex.h"

#include "storage/sharedobjects/SharedObjectFiles.h"
#include "storage/sharedobjects/SharedObjectPaths.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// A decimal integer: an optional "-" and the digits at the start (0 when
// there are none), saturated to 32 bits.
int32_t parseDecimal(const char* text, size_t n) {
    size_t at = 0;
    const bool negative = at < n && text[at] == '-';
    if (negative) {
        ++at;
    }
    int64_t value = 0;
    for (; at < n && text[at] >= '0' && text[at] <= '9'; ++at) {
        // The cap is one above INT32_MAX, so "-2147483648" parses exactly and no run of digits can
        // overflow the 64-bit value. The clamp below brings the positive case down to 2147483647.
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t{INT32_MAX} + 1);
    }
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Digits one by one into a double; an empty or non-digit field gives 0.
double parseDigitsToDouble(const char* text, size_t n) {
    double value = 0;
    // There is no saturation here, and a leading '-' gives 0.
    for (size_t at = 0; at < n && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
    }
    return value;
}

// The field starting at from: its length up to the next NUL or the end.
size_t fieldLength(const char* buffer, size_t from, size_t end) {
    size_t at = from;
    while (at < end && buffer[at] != '\0') {
        ++at;
    }
    return at - from;
}

}  // namespace

int32_t libraryCacheBlockSize() { return assetcache::kBlockSize; }

std::unique_ptr<AssetCacheIndexEntry[]> readLibraryCacheIndex(const AssetCacheAccess& cache, bool all,
                                                              int32_t* count) {
    using namespace assetcache;
    if (!count) {
        return nullptr;
    }
    size_t capacity = kFirstCapacity;
    auto records = std::make_unique<AssetCacheIndexEntry[]>(capacity);
    // Slot 0 keeps its default values, so three files taken give a count of 4.
    size_t used = 1;
    *count = 1;
    std::vector<SharedObjectFiles::Entry> entries;
    if (!cache.files || !cache.files->list(cache.folder, entries)) {
        return records;
    }
    for (const auto& e : entries) {
        // Only the last letter is tested, which passes ".heu" names and leaves out ".swz" files
        // and the size file.
        if (e.isFolder || e.name.empty() || e.name.back() != 'u') {
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!cache.files->readPrefix(sharedobjectpaths::joinPath(cache.folder, e.name), bytes, kIndexReadBytes)) {
            continue;
        }
        char buffer[kIndexBufferBytes] = {};
        std::memcpy(buffer, bytes.data(), std::min(bytes.size(), kIndexReadBytes));
        const size_t length1 = fieldLength(buffer, 0, kIndexReadBytes);
        // Only the low byte matters: "256" is taken and "1" is skipped. An empty first field
        // parses as 0 and is taken too.
        if (!all && (parseDecimal(buffer, length1) & 0xFF) != 0) {
            continue;
        }
        // The added 1 steps over the NUL. When a field runs to the end, the start stays at 130 and
        // the later fields are empty and read as 0.
        const size_t start2 = std::min(length1 + 1, kIndexReadBytes);
        const size_t length2 = fieldLength(buffer, start2, kIndexReadBytes);
        const size_t start3 = std::min(start2 + length2 + 1, kIndexReadBytes);
        const size_t length3 = fieldLength(buffer, start3, kIndexReadBytes);
        const size_t digestStart = std::min(start3 + length3 + 1, kIndexReadBytes);
        if (used == capacity) {
            auto grown = std::make_unique<AssetCacheIndexEntry[]>(capacity * 2);
            // The copy needs the old capacity, so the doubling comes after it.
            std::copy(records.get(), records.get() + capacity, grown.get());
            records = std::move(grown);
            capacity *= 2;
        }
        AssetCacheIndexEntry& record = records[used++];
        record.order = parseDigitsToDouble(buffer + start2, length2);
        record.value = parseDecimal(buffer + start3, length3);
        // A digest that starts late in the bytes read is cut at the
        // buffer's end (its zeroed tail).
        const size_t copied = std::min(kDigestLength, kIndexBufferBytes - digestStart);
        // A digest starting at 115 or earlier is copied whole; at the latest start, 130, only 25
        // bytes are left and the rest of the record's digest stays zero.
        std::memcpy(record.digest, buffer + digestStart, copied);
    }
    *count = static_cast<int32_t>(used);
    return records;
}

int64_t libraryCacheSize(const AssetCacheAccess& cache) {
    using namespace assetcache;
    if (!cache.files) {
        return 0;
    }
    const std::string sizeFile = sharedobjectpaths::joinPath(cache.folder, kSizeFileName);
    std::vector<uint8_t> bytes;
    if (cache.files->exists(sizeFile) && cache.files->readPrefix(sizeFile, bytes, kSizeReadBytes)) {
        // Once read, the file's number stands: text without leading digits gives 0 and causes no
        // recount.
        return parseDecimal(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<SharedObjectFiles::Entry> entries;
    if (!cache.files->list(cache.folder, entries)) {
        return 0;
    }
    // Every file but the size file counts: the libraries and their index
    // files alike.
    int64_t total = 0;
    for (const auto& e : entries) {
        if (e.isFolder || e.name == kSizeFileName) {
            continue;
        }
        // A file of 5000 bytes counts as 4096 * (1 + 2) = 12288, and an empty one as 8192.
        total += int64_t{kBlockSize} * (static_cast<int64_t>(e.size) / kBlockSize + 2);
    }
    // Without a writer the total is not remembered, so the next call may have to count again.
    return cache.addToSize ? cache.addToSize(total) : total;
}
