/*
 * Implements the parts of the file manager that need no platform calls, all built on the virtual
 * operations a concrete manager supplies. Readers and writers open a file object through the
 * manager, hold it in an owning handle and so close it on every return path. Text reading goes
 * through the whole-file reader, and log writing goes through the append helper, whose file object
 * may apply the free-space guard. Buffers handed back come from Krgc::systemAlloc and belong to
 * the caller. The two narrowing helpers return true when they had to clamp, so callers treat true
 * as failure.
 */
#include "player/foundation/platform/CoreFileManager.h"

#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/UtfConversion.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <memory>

namespace {

// The system's 8-bit code page for text without a byte-order mark.
constexpr int kSystemCodePage = 6;

// Deleting the object is what closes the file, so a handle that goes out of scope closes it on
// early returns too.
struct ReadOnlyCloser {
    void operator()(IZinthFileReadOnly* file) const { delete file; }
};
using ReadHandle = std::unique_ptr<IZinthFileReadOnly, ReadOnlyCloser>;

// A separate closer is needed because the append interface does not share a base with the read
// interface; each is deleted through its own virtual destructor.
struct AppendCloser {
    void operator()(IZinthFileAppendOnly* file) const { delete file; }
};
using AppendHandle = std::unique_ptr<IZinthFileAppendOnly, AppendCloser>;

// Copies up to and including the first zero byte, so text with an embedded zero ends there. The
// caller frees the result with Krgc::systemFree.
char* copyOfText(const char* text)
{
    size_t n = std::strlen(text);
    auto* out = static_cast<char*>(Krgc::systemAlloc(n + 1));
    std::memcpy(out, text, n + 1);
    return out;
}

}  // namespace

// ---- File objects

bool ZinthFileBase::write(const void* data, int32_t count)
{
    // The guard runs first and short-circuits, so a refused write never reaches writeAtPosition. A
    // null manager also counts as refused.
    return CoreFileManager::hasFreeSpaceFor(m_manager, getPath()) && writeAtPosition(data, count);
}

bool ZinthFileBase::append(const void* data, int32_t count)
{
    return CoreFileManager::hasFreeSpaceFor(m_manager, getPath()) && appendAtEnd(data, count);
}

// ---- The manager's own operations

bool CoreFileManager::isFlagSetValid(int flags)
{
    if ((flags & (kModeRead | kModeWrite)) == 0)
        return false;
    // Flags from create on change the file, so they need write: 0x11 (read and create) is refused,
    // while 0x72 passes.
    if ((flags & kModeFlagBits) != 0 && (flags & kModeWrite) == 0)
        return false;
    return (flags & ~kModeValidBits) == 0;
}

bool CoreFileManager::hasFreeSpaceFor(CoreFileManager* manager, const ZinthFileString& path)
{
    double freeBytes = 0;
    double totalBytes = 0;
    if (!manager || !manager->getVolumeSpace(path, &freeBytes, &totalBytes))
        return false;
    // Strictly more than one hundredth: on a volume of 1000 bytes, 10 free bytes are refused and
    // 11 pass.
    return freeBytes > totalBytes / 100;
}

bool CoreFileManager::getLogsDirectory(ZinthFileString& path)
{
    path.setEmpty();
    if (!getDataDirectory(path))
        return false;
    path.appendPathCString("Logs");
    // If only this creation fails, the path already names the Logs folder although the answer is
    // false.
    return createDirectory(path);
}

bool CoreFileManager::iteratorNext(IFileIterator* iterator, FileIteratorEntry& entry)
{
    return iterator && iterator->next(entry);
}

bool CoreFileManager::iteratorClose(IFileIterator* iterator)
{
    delete iterator;
    return true;
}

bool CoreFileManager::getFileSize(const ZinthFileString& path, int64_t* size)
{
    // The size goes to a local first, so the caller's value changes only on success. Directories
    // and sizes beyond the signed 64-bit range answer false.
    uint64_t value = 0;
    if (!isDirectory(path) && getSize(path, &value) && value <= static_cast<uint64_t>(INT64_MAX)) {
        *size = static_cast<int64_t>(value);
        return true;
    }
    return false;
}

bool CoreFileManager::listDirectory(const ZinthFileString& path, std::vector<CoreDirectoryEntry>& entries)
{
    // Cleared before any check, so a failed call leaves an empty list rather than old entries.
    entries.clear();
    if (!isDirectory(path))
        return false;
    FileIteratorEntry entry;
    IFileIterator* iterator = openDirectoryIterator(path, entry);
    // No iterator for an existing directory means there is nothing to list, which is a success
    // with no entries.
    if (!iterator)
        return true;
    // Opening the iterator already filled in the first entry, so it is stored before next is
    // asked; a plain while loop would lose it.
    do {
        entries.push_back({entry.path.utf8(), entry.kind == 1});
    } while (iteratorNext(iterator, entry));
    iteratorClose(iterator);
    return true;
}

uint8_t* CoreFileManager::readWholeFile(CoreFileManager* manager, const ZinthFileString& path, int32_t* size)
{
    if (!manager)
        return nullptr;
    ReadHandle file(manager->openForRead(path));
    if (!file)
        return nullptr;
    int64_t fileSize = 0;
    uint32_t size32 = 0;
    if (!file->getSize(&fileSize) || int64ToInt32Clamped(fileSize, &size32))
        return nullptr;
    // The buffer's size and the count read are 32-bit signed: a file of
    // 2 GiB or more fails here as a short read would.
    int32_t dataSize = 0;
    // Adding the two terminator bytes before narrowing makes sure the buffer size fits too:
    // 2147483645 bytes is the largest size that passes, since 2147483645 + 2 is exactly INT32_MAX.
    if (int64ToIntSaturated(static_cast<int64_t>(size32) + 2, &dataSize))
        return nullptr;
    dataSize -= 2;
    auto* buffer = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(dataSize) + 2, Krgc::kSystemAllocCanFail));
    if (!buffer)
        return nullptr;
    int32_t got = 0;
    // An empty file skips the read, leaving got at 0, and still yields a buffer holding just the
    // two zeros.
    bool ok = dataSize == 0 || file->read(buffer, dataSize, &got);
    if (!ok || got != dataSize) {
        Krgc::systemFree(buffer);
        return nullptr;
    }
    // A file that grew since its size was taken is not read whole: one
    // more byte must not come.
    uint8_t extra = 0;
    int32_t extraRead = 0;
    // The file is accepted only if this read at the end succeeds with a count of 0.
    if (!file->read(&extra, 1, &extraRead) || extraRead != 0) {
        Krgc::systemFree(buffer);
        return nullptr;
    }
    // Two zeros end the data whether it is later scanned as bytes or as 16-bit units.
    buffer[dataSize] = 0;
    buffer[dataSize + 1] = 0;
    if (size)
        *size = dataSize;
    return buffer;
}

bool CoreFileManager::readExactly(CoreFileManager* manager, const ZinthFileString& path, void* buffer, int32_t n)
{
    if (!manager || n < 0)
        return false;
    ReadHandle file(manager->openForRead(path));
    if (!file)
        return false;
    int32_t got = 0;
    // A file longer than n still passes; only a short or failed read is refused.
    return file->read(buffer, n, &got) && got == n;
}

// ---- Whole-file helpers

char* readTextFileUtf8(CoreFileManager* manager, const ZinthFileString& path)
{
    int32_t size = 0;
    uint8_t* bytes = CoreFileManager::readWholeFile(manager, path, &size);
    if (!bytes)
        return nullptr;
    char* text = nullptr;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        text = copyOfText(reinterpret_cast<const char*>(bytes + 3));
    } else if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        // The units after the mark, in the file's byte order; the two zero
        // bytes after the data end them (an odd last byte pairs with a zero).
        bool bigEndian = bytes[0] == 0xFE;
        // Rounds up so an odd last byte is kept: with size 5, three bytes follow the mark and (5 -
        // 2 + 1) / 2 gives 2 units, the second taking its missing byte from the terminator.
        int32_t unitCount = (size - 2 + 1) / 2;
        auto* units = static_cast<uint16_t*>(Krgc::systemAlloc((static_cast<size_t>(unitCount) + 1) * sizeof(uint16_t)));
        for (int32_t i = 0; i < unitCount; ++i) {
            uint8_t first = bytes[2 + 2 * i];
            uint8_t second = bytes[2 + 2 * i + 1];
            units[i] = bigEndian ? static_cast<uint16_t>(first << 8 | second) : static_cast<uint16_t>(second << 8 | first);
        }
        units[unitCount] = 0;
        text = utf16ToNewUtf8(units, false);
        Krgc::systemFree(units);
    } else {
        text = newUtf8FromNativeText(reinterpret_cast<const char*>(bytes), kSystemCodePage, false);
    }
    Krgc::systemFree(bytes);
    return text;
}

bool appendToFile(CoreFileManager* manager, const ZinthFileString& path, const void* data, int32_t count, int mode)
{
    if (!manager)
        return false;
    AppendHandle file(manager->openForAppend(path, mode));
    if (!file)
        return false;
    return file->append(data, count);
}

bool writeLogFile(CoreFileManager* manager, const char* fileName, const char* text, int mode)
{
    if (!manager || !fileName || !*fileName || std::strchr(fileName, '/') || std::strcmp(fileName, ".") == 0 ||
        std::strcmp(fileName, "..") == 0)
        return false;
    ZinthFileString path;
    if (!manager->getLogsDirectory(path))
        return false;
    path.appendPathCString(fileName);
    size_t length = text ? std::strlen(text) : 0;
    // Mode 1 goes on with empty text because opening in that mode is itself what empties the file.
    if (length == 0 && mode != 1)
        return false;
    int32_t count = 0;
    if (int64ToIntSaturated(static_cast<int64_t>(length), &count))
        return false;
    return appendToFile(manager, path, text ? text : "", count, mode);
}

bool createParentDirectory(CoreFileManager* manager, const ZinthFileString& path)
{
    // The split works on a copy, so the caller's path stays whole.
    ZinthFileString parent(path);
    if (!manager || !parent.splitLastComponent(nullptr) || parent.isEmpty())
        return false;
    return manager->createDirectory(parent);
}

bool resolvePathFully(CoreFileManager* manager, ZinthFileString& path)
{
    if (!manager)
        return false;
    ZinthFileString working(path);
    ZinthFileString previous(path);
    for (int step = 0; step < CoreFileManager::kMaxPathResolveSteps; ++step) {
        if (!manager->resolvePathStep(working, true))
            return false;
        // A step that changes nothing is the fixed point. A path that changes twice needs three
        // steps, the last one confirming it, and the caller's path is assigned only here.
        if (working.equals(previous)) {
            path = working;
            return true;
        }
        previous = working;
    }
    return false;
}

bool resolvePathWithin(CoreFileManager* manager, const ZinthFileString& base, ZinthFileString& path)
{
    ZinthFileString resolvedBase(base);
    ZinthFileString resolved(path);
    if (!resolvePathFully(manager, resolvedBase) || !resolvePathFully(manager, resolved))
        return false;
    const char* baseText = resolvedBase.utf8();
    const char* text = resolved.utf8();
    size_t baseLength = std::strlen(baseText);
    // Trailing separators are dropped so "/data/app/" also matches "/data/app" itself; a lone "/"
    // is kept.
    while (baseLength > 1 && baseText[baseLength - 1] == '/')
        --baseLength;
    if (baseLength == 0 || std::strncmp(text, baseText, baseLength) != 0)
        return false;
    char next = text[baseLength];
    // A shared prefix is not enough: with base "/data/app", the path "/data/apple" continues with
    // "l" and is refused. The root is exempt because its own separator is already part of the
    // prefix.
    if (next != '\0' && next != '/' && !(baseLength == 1 && baseText[0] == '/'))
        return false;
    path = resolved;
    return true;
}

bool int64ToInt32Clamped(int64_t value, uint32_t* out)
{
    if (value < 0) {
        *out = 0;
        return true;
    }
    if (value > static_cast<int64_t>(UINT32_MAX)) {
        *out = UINT32_MAX;
        return true;
    }
    *out = static_cast<uint32_t>(value);
    return false;
}

// True means the value did not fit and was clamped: 2147483648 stores 2147483647 and answers true,
// while 5 stores 5 and answers false.
bool int64ToIntSaturated(int64_t value, int32_t* out)
{
    if (value < 0) {
        *out = 0;
        return true;
    }
    if (value > INT32_MAX) {
        *out = INT32_MAX;
        return true;
    }
    *out = static_cast<int32_t>(value);
    return false;
}
