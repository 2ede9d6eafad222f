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
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual bool seek(int64_t offset, int origin, int64_t* newPosition) = 0;
    virtual bool read(void* buffer, int32_t count, int32_t* countRead) = 0;
    virtual const ZinthFileString& getPath() const = 0;
    virtual bool isModified() const = 0;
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
// volume holding the file has one per cent or less of its space free.
class ZinthFileBase : public IZinthFileReadWriteTemp, public IZinthFileAppendOnly {
public:
    explicit ZinthFileBase(CoreFileManager* manager) : m_manager(manager) {}
    ~ZinthFileBase() override = default;

    bool write(const void* data, int32_t count) final;
    bool append(const void* data, int32_t count) final;

    // The real work, without the space guard.
    virtual bool writeBytes(const void* data, int32_t count) = 0;
    virtual bool appendBytes(const void* data, int32_t count) = 0;

    CoreFileManager* manager() const { return m_manager; }

private:
    bool volumeHasRoom() const;

    CoreFileManager* m_manager;
};

// One entry of a directory listing.
struct CoreDirectoryEntry {
    std::string name;
    bool isDirectory = false;
};

class CoreFileManager {
public:
    // Open modes: bit 0 read, bit 1 write, bits 4-7 only together with bit 1.
    static constexpr int kModeRead = 0x01;
    static constexpr int kModeWrite = 0x02;
    static constexpr int kModeFlagBits = 0xF0;
    // The modes the appending opener uses: 1 replaces the file, any other
    // appends to it.
    static constexpr int kAppendReplaceMode = 0x72;
    static constexpr int kAppendKeepMode = 0x52;
    // resolvePathFully gives up after this many steps without a fixed point.
    static constexpr int kMaxPathResolveSteps = 30;

    virtual ~CoreFileManager() = default;

    // The folder "Logs" in the documents directory, created when missing.
    virtual bool getLogsDirectory(ZinthFileString& path);
    // Three fixed capability answers: the first and the third are true.
    virtual bool capabilityAnswer(int which) const { return which != 1; }

    // mode 1 replaces the file, any other mode appends to it.
    virtual IZinthFileAppendOnly* openForAppend(const ZinthFileString& path, int mode) = 0;
    virtual IZinthFileReadOnly* openForRead(const ZinthFileString& path) = 0;
    virtual bool getDocumentsDirectory(ZinthFileString& path) = 0;
    // The player's private data directory (the asset cache lives below it).
    virtual bool getPlayerDataDirectory(ZinthFileString& path) = 0;
    // Creates the directory and its missing parents; true when it exists
    // afterwards.
    virtual bool createDirectory(const ZinthFileString& path) = 0;
    virtual bool getVolumeSpace(const ZinthFileString& path, double* freeBytes, double* totalBytes) = 0;
    // Standardises the path by one step; false when it cannot.
    virtual bool resolvePathStep(ZinthFileString& path, bool flag) = 0;
    virtual bool listDirectory(const ZinthFileString& path, std::vector<CoreDirectoryEntry>& entries) = 0;
    virtual bool fileExists(const ZinthFileString& path) = 0;
    virtual bool getFileSize(const ZinthFileString& path, int64_t* size) = 0;
    virtual bool deleteFile(const ZinthFileString& path) = 0;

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
