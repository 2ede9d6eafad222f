// The player's way to the file system: an abstract file manager, the three
// faces of a file object, and the whole-file helpers every subsystem uses
// (read a whole file, read exactly n bytes, read a text file as UTF-8,
// append to a file, write a log file, resolve a path until it stops
// changing).
//
// Every operation reports failure as false or null and leaves no file
// open. Sizes are 64-bit until int64ToInt32Clamped or int64ToIntSaturated
// narrows them; those two helpers are the only narrowing paths.
#pragma once

#include "player/foundation/text/ZinthFileString.h"

#include <cstdint>
#include <string>
#include <vector>

class CoreFileManager;

class IZinthFileReadOnly {
public:
    virtual ~IZinthFileReadOnly() = default;
    virtual bool getPosition(int64_t* position) = 0;
    virtual bool getSize(int64_t* size) = 0;
    // origin: 0 from the current position, 1 from the start, 2 from the end
    // (any other value counts as 0).
    virtual bool seek(int64_t offset, int origin, int64_t* newPosition) = 0;
    virtual bool read(void* buffer, int32_t count, int32_t* countRead) = 0;
    virtual const ZinthFileString& getPath() const = 0;
    // The player error id of the file's last failed operation (0: none).
    virtual int32_t getLastError() const = 0;
    virtual bool truncateAtPosition() = 0;
};

class IZinthFileReadWriteTemp : public IZinthFileReadOnly {
public:
    virtual bool write(const void* data, int32_t count) = 0;
};

class IZinthFileAppendOnly {
public:
    virtual bool append(const void* data, int32_t count) = 0;
    virtual ~IZinthFileAppendOnly() = default;
};

// A file object of a manager: writes and appends are refused while the
// volume holding the file has one per cent or less of its space free
// (CoreFileManager::hasFreeSpaceFor).
class ZinthFileBase : public IZinthFileReadWriteTemp, public IZinthFileAppendOnly {
public:
    explicit ZinthFileBase(CoreFileManager* manager) : m_manager(manager) {}
    ~ZinthFileBase() override = default;

    bool write(const void* data, int32_t count) final;
    bool append(const void* data, int32_t count) final;

    // The real work, without the space guard.
    virtual bool writeAtPosition(const void* data, int32_t count) = 0;
    virtual bool appendAtEnd(const void* data, int32_t count) = 0;

    CoreFileManager* manager() const { return m_manager; }

private:
    CoreFileManager* m_manager;
};

// One entry an iterator hands out. Directory iteration: kind 1 for a
// directory, 0 for anything else, and the entry's name relative to the
// iterated directory (Unicode form NFC). Volume iteration: kind 1 for the
// root volume, and the volume's path.
struct FileIteratorEntry {
    uint32_t kind = 0;
    ZinthFileString path;
};

// A directory or volume listing, one entry per next until it answers false.
class IFileIterator {
public:
    virtual ~IFileIterator() = default;
    virtual bool next(FileIteratorEntry& entry) = 0;
};

// One entry of a directory listing.
struct CoreDirectoryEntry {
    std::string name;
    bool isDirectory = false;
};

// The one way to local files. Operations answer a success flag and keep the
// reason of a failure as a player error id (getLastError): 2038 "File I/O
// Error." for anything unmapped, 3000 to 3013 for the mapped file-system
// conditions. Every path is used in its UTF-8 form.
class CoreFileManager {
public:
    // Open flags: read, write, create when missing, truncate when present,
    // start at the end, take a fresh temporary name. Every flag from create
    // on needs write; no other bit is allowed.
    static constexpr int kModeRead = 0x01;
    static constexpr int kModeWrite = 0x02;
    static constexpr int kModeCreate = 0x10;
    static constexpr int kModeTruncate = 0x20;
    static constexpr int kModeAppend = 0x40;
    static constexpr int kModeTemporaryName = 0x80;
    static constexpr int kModeFlagBits = 0xF0;
    static constexpr int kModeValidBits = 0xF3;
    // The modes the writing opener uses: 1 replaces the file, any other
    // appends to it.
    static constexpr int kAppendReplaceMode = 0x72;
    static constexpr int kAppendKeepMode = 0x52;
    // The temporary file: read, write, create, fresh temporary name.
    static constexpr int kTemporaryFileMode = 0x93;
    // resolvePathFully gives up after this many steps without a fixed point.
    static constexpr int kMaxPathResolveSteps = 30;
    // The tag worker-thread code gives the manager it makes for itself.
    static constexpr uint32_t kWorkerThreadTag = 0xBDC401CE;

    virtual ~CoreFileManager() = default;

    // True when read or write is asked, every flag from create on comes
    // with write, and no bit outside kModeValidBits is set.
    static bool isFlagSetValid(int flags);
    // True when the volume holding the path has more free bytes than one
    // hundredth of its size (a failed query answers false).
    static bool hasFreeSpaceFor(CoreFileManager* manager, const ZinthFileString& path);

    // The folder "Logs" in the data directory, created when missing.
    virtual bool getLogsDirectory(ZinthFileString& path);
    // Three fixed capability answers: the first and the third are true.
    virtual bool capabilityAnswer(int which) const { return which != 1; }

    // ---- Opening files (the caller owns the file object and deletes it to
    // close the file)
    virtual IZinthFileReadWriteTemp* openTemporaryFile() = 0;
    // mode 1 replaces the file, any other mode appends to it.
    virtual IZinthFileAppendOnly* openForWriting(const ZinthFileString& path, int32_t mode) = 0;
    virtual IZinthFileReadOnly* openForReading(const ZinthFileString& path) = 0;
    // An existing directory fails with 3006; otherwise the general open.
    virtual IZinthFileReadWriteTemp* openFile(const ZinthFileString& path, int32_t flags) = 0;
    virtual bool hasDownloadTarget(const ZinthFileString&) { return false; }
    virtual IZinthFileAppendOnly* openDownloadTarget(int32_t /*token*/, const ZinthFileString&) { return nullptr; }
    virtual bool finishSavedFile(const ZinthFileString&) { return true; }

    // ---- Questions about paths
    virtual bool exists(const ZinthFileString& path) = 0;
    virtual bool isDirectory(const ZinthFileString& path) = 0;
    virtual bool isSymbolicLink(const ZinthFileString& path) = 0;
    virtual bool isHidden(const ZinthFileString& path) = 0;
    virtual bool isPackage(const ZinthFileString& path) = 0;
    virtual bool isBlackListed(const ZinthFileString& path) = 0;
    // Links followed; false without an error when the path has no size.
    virtual bool getSize(const ZinthFileString& path, uint64_t* size) = 0;
    virtual bool getSizeByOpening(const ZinthFileString& path, uint64_t* size) = 0;
    // Milliseconds since 1970; a missing creation time takes the
    // modification time.
    virtual bool getFileTimes(const ZinthFileString& path, double* creationMs, double* modificationMs) = 0;
    // 0 missing, 1 not readable, 2 readable only, 3 readable and writable.
    virtual int32_t getAccess(const ZinthFileString& path) = 0;
    virtual bool getVolumeSpace(const ZinthFileString& path, double* freeBytes, double* totalBytes) = 0;
    virtual bool getFreeSpace(const ZinthFileString& path, double* freeBytes) = 0;
    virtual uint32_t getCreatorCode(const ZinthFileString& path) = 0;
    virtual bool setDownloadedStatus(const ZinthFileString&, const char* /*text*/, const char* /*sourceUrl*/,
                                     bool /*flag*/)
    {
        return true;
    }
    virtual bool getDownloadedStatus(const ZinthFileString&, std::string* /*sourceUrl*/) { return false; }

    // ---- The device's directories
    virtual bool getDataDirectory(ZinthFileString& path) = 0;
    virtual bool getCacheDirectory(ZinthFileString& path) = 0;
    virtual bool getCurrentDirectory(ZinthFileString& path) = 0;
    virtual bool getHomeDirectory(ZinthFileString& path) = 0;
    virtual bool getUserDirectory(ZinthFileString& path) = 0;
    virtual bool getDesktopDirectory(ZinthFileString& path) = 0;
    virtual bool getDocumentsDirectory(ZinthFileString& path) = 0;
    virtual bool getApplicationSupportDirectory(ZinthFileString& path) = 0;
    virtual bool getTemporaryDirectory(ZinthFileString& path) = 0;
    // The player's private data directory (the asset cache lives below it).
    virtual bool getPlayerDataDirectory(ZinthFileString& path) = 0;

    // ---- Changes
    virtual bool deleteFile(const ZinthFileString& path) = 0;
    virtual bool renameFile(const ZinthFileString& newName, const ZinthFileString& path) = 0;
    // Creates the directory and its missing parents; true when it exists
    // afterwards.
    virtual bool createDirectory(const ZinthFileString& path) = 0;
    virtual bool deleteEmptyDirectory(const ZinthFileString& path) = 0;
    // Removes the whole tree; symbolic links inside it are removed, never
    // followed.
    virtual bool deleteDirectoryTree(const ZinthFileString& path) = 0;
    virtual bool moveToTrash(const ZinthFileString& path) = 0;
    virtual bool copyPath(const ZinthFileString& source, const ZinthFileString& destination, bool overwrite) = 0;
    virtual bool movePath(const ZinthFileString& source, const ZinthFileString& destination, bool overwrite) = 0;
    virtual bool createSymbolicLink(const ZinthFileString& linkPath, const ZinthFileString& targetPath) = 0;
    virtual bool readSymbolicLink(const ZinthFileString& linkPath, ZinthFileString& targetPath) = 0;
    virtual bool createTempFile(ZinthFileString& path) = 0;
    virtual bool createTempDirectory(ZinthFileString& path) = 0;
    virtual bool createUniqueFileIn(const ZinthFileString& directory, ZinthFileString& path) = 0;
    virtual bool createUniqueDirectoryIn(const ZinthFileString& directory, ZinthFileString& path) = 0;
    virtual bool makeTemporaryFileName(ZinthFileString& path) = 0;
    virtual bool openWithDefaultApplication(const ZinthFileString& path) = 0;

    // ---- Paths and URLs
    // Rewrites the path in place into its canonical form (one step; see
    // resolvePathFully).
    virtual bool getCanonicalPath(ZinthFileString& path) = 0;
    virtual ZinthFileString getNativePath(const ZinthFileString& path) { return path; }
    virtual bool pathToFileURL(const ZinthFileString& path, ZinthFileString& url) = 0;
    virtual bool fileURLToPath(const ZinthFileString& url, ZinthFileString& path) = 0;

    // ---- Iterators (none: nothing to list)
    virtual IFileIterator* openDirectoryIterator(const ZinthFileString& path, FileIteratorEntry& first) = 0;
    virtual bool iteratorNext(IFileIterator* iterator, FileIteratorEntry& entry);
    virtual bool iteratorClose(IFileIterator* iterator);
    virtual IFileIterator* openVolumeIterator(FileIteratorEntry& first) = 0;

    // ---- Errors and threads
    virtual int32_t getLastError() const = 0;
    virtual void setLastError(int32_t error) = 0;
    virtual void setThreadTag(uint32_t) {}

    // ---- Names the whole-file helpers and the player's services use
    IZinthFileAppendOnly* openForAppend(const ZinthFileString& path, int mode) { return openForWriting(path, mode); }
    virtual IZinthFileReadOnly* openForRead(const ZinthFileString& path) { return openForReading(path); }
    virtual bool resolvePathStep(ZinthFileString& path, bool /*flag*/) { return getCanonicalPath(path); }
    bool fileExists(const ZinthFileString& path) { return exists(path); }
    bool getFileSize(const ZinthFileString& path, int64_t* size);
    // One level of the directory through the iterator.
    bool listDirectory(const ZinthFileString& path, std::vector<CoreDirectoryEntry>& entries);

    // The whole file in a new buffer (Krgc::systemAlloc) of size + 2 bytes,
    // the last two 0; null when the file cannot be read whole, is too large
    // or changes size while it is read.
    static uint8_t* readWholeFile(CoreFileManager* manager, const ZinthFileString& path, int32_t* size);
    // True when exactly n bytes were read from the start of the file.
    static bool readExactly(CoreFileManager* manager, const ZinthFileString& path, void* buffer, int32_t n);
};

// A new UTF-8 text (Krgc::systemAlloc) of a text file: a UTF-8 mark is
// dropped, UTF-16 with a mark (either order) is converted, other text is
// taken as the system code page. Null when the file cannot be read.
char* readTextFileUtf8(CoreFileManager* manager, const ZinthFileString& path);
// Opens with openForAppend(path, mode), appends, closes: the append's result.
bool appendToFile(CoreFileManager* manager, const ZinthFileString& path, const void* data, int32_t count, int mode);
// Appends the text to the named file of the logs directory; an empty text
// writes only with mode 1 (which creates or empties the file). A name that
// is not a plain file name (a separator, "." or "..") is refused.
bool writeLogFile(CoreFileManager* manager, const char* fileName, const char* text, int mode);
// Creates the path's parent directory; false when the path has none.
bool createParentDirectory(CoreFileManager* manager, const ZinthFileString& path);
// Repeats resolvePathStep until the path stops changing, at most 30 times;
// false (path unchanged) when it fails or never settles.
bool resolvePathFully(CoreFileManager* manager, ZinthFileString& path);
// resolvePathFully, then true only when the result is the base folder or
// lies inside it (a ".." or a link that leaves the base is refused, with
// the path unchanged). The base is resolved the same way first.
bool resolvePathWithin(CoreFileManager* manager, const ZinthFileString& base, ZinthFileString& path);

// Negative: 0, clamped; above 32 bits: 0xFFFFFFFF, clamped; else the low word.
bool int64ToInt32Clamped(int64_t value, uint32_t* out);
// Negative: 0; above 0x7FFFFFFF: 0x7FFFFFFF (both clamped); else the value.
bool int64ToIntSaturated(int64_t value, int32_t* out);
