// The platform file manager over POSIX calls: opening files (FILEWrapper),
// questions about paths, changes to the file system, directory and volume
// iterators, path and file-URL conversion, and the device's directories.
//
// The device's directories come from one lookup (setFolderLookup): the
// platform layer installs the host's paths there, tests a folder of their
// own. Without one, the stand-in answers the home directory ($HOME), the
// temporary directory ($TMPDIR, else the system's) and the executable's
// folder as the bundle; the application's own folders (documents,
// application support, caches, desktop) exist only once an application id is
// set, under $XDG_DATA_HOME/zinth/<application id>/.
//
// A manager made with a root folder keeps every application folder below
// that root instead, as an application's home: "Documents" (whose "Logs"
// folder takes the log files), "Library/Application Support",
// "Library/Caches", "Library/PlayerData" (the player's private data) and
// "tmp". Tests and the player's own services use a root of their own.
//
// Paths handed back from the system (directories, listings, canonical paths)
// are stored in Unicode normalisation form NFC; a name that is not valid
// UTF-8 is kept byte for byte, so that it still names the same file.
//
// The device layer (CTFileManager) adds the device's own rules on top: its
// cache directory, canonical paths that take stored names, the bundle.
#pragma once

#include "player/foundation/platform/CoreFileManager.h"

#include <string>

class FILEWrapper;
class ZinthString;

class OSXFileManager : public CoreFileManager {
public:
    // The player error ids of file operations.
    static constexpr int32_t kErrorIO = 2038;
    static constexpr int32_t kErrorIllegalPath = 3000;
    static constexpr int32_t kErrorAccessDenied = 3001;
    static constexpr int32_t kErrorNotFound = 3003;
    static constexpr int32_t kErrorNoSpace = 3004;
    static constexpr int32_t kErrorNotAFile = 3006;
    static constexpr int32_t kErrorNotADirectory = 3007;
    static constexpr int32_t kErrorReadOnly = 3008;
    static constexpr int32_t kErrorNotEmpty = 3010;
    static constexpr int32_t kErrorDestinationExists = 3011;
    static constexpr int32_t kErrorCannotDelete = 3012;
    static constexpr int32_t kErrorInUse = 3013;
    // readSymbolicLink reads targets up to this many bytes.
    static constexpr size_t kLinkTargetLimit = 1024;

    // The device's well-known folders.
    enum class Folder { Home, Documents, Desktop, ApplicationSupport, Caches, Temporary, Bundle };
    // Writes the folder's absolute UTF-8 path; false when the device has none.
    using FolderLookup = bool (*)(Folder folder, std::string& path);
    // Installs the process's lookup (null: the stand-in); answers the one
    // it replaces. Set it before managers are used on other threads.
    static FolderLookup setFolderLookup(FolderLookup lookup);
    static bool deviceFolder(Folder folder, std::string& path);
    // The stand-in's application id (none: no application folders).
    static void setApplicationId(const char* applicationId);

    // The player error id of a system error number.
    static int32_t errorFromErrno(int error);
    // The text in Unicode normalisation form NFC; text that is not valid
    // UTF-8 comes back unchanged.
    static std::string normalizedNFC(const std::string& text);

    OSXFileManager() = default;
    explicit OSXFileManager(const char* rootFolder) : m_root(rootFolder ? rootFolder : "") {}
    ~OSXFileManager() override = default;

    void setRootFolder(const char* rootFolder) { m_root = rootFolder ? rootFolder : ""; }
    const std::string& rootFolder() const { return m_root; }

    // The native path of a URL. False and an empty output for an empty or
    // absent URL. lowerCase lower-cases the text (ASCII); decodeEscapes
    // decodes %XX in file URLs. A text that is not a file URL is a colon path
    // (colonPathToPosixPath) unless the platform resolves it (resolveUrl). A
    // trailing '/' is dropped.
    bool urlToPath(const char* url, ZinthString& out, bool lowerCase, bool decodeEscapes);

    // The general open (flags as CoreFileManager's kMode bits); none on
    // failure, with the reason in getLastError.
    FILEWrapper* openWithFlags(const ZinthFileString& path, int32_t flags);
    // A path with a ':' before any '/' is a colon-separated path, the volume
    // first ("Volume:folder:file"; a leading ':' is relative to the current
    // directory): it becomes the POSIX path (NFC), with a '/' inside a name
    // turned into ':'. A colon path with an empty, "." or ".." name or a NUL
    // does not convert: the output is cleared and the answer is false. Any
    // other path is copied unchanged.
    static bool colonPathToPosixPath(const ZinthFileString& path, ZinthFileString& out);
    // The first free "ZinthTmp<N>" in the directory, made as an empty file
    // or a directory.
    bool createUniqueEntry(const ZinthFileString& directory, ZinthFileString& path, bool asDirectory);

    // ---- CoreFileManager
    IZinthFileReadWriteTemp* openTemporaryFile() override;
    IZinthFileAppendOnly* openForWriting(const ZinthFileString& path, int32_t mode) override;
    IZinthFileReadOnly* openForReading(const ZinthFileString& path) override;
    IZinthFileReadWriteTemp* openFile(const ZinthFileString& path, int32_t flags) override;

    bool exists(const ZinthFileString& path) override;
    bool isDirectory(const ZinthFileString& path) override;
    bool isSymbolicLink(const ZinthFileString& path) override;
    bool isHidden(const ZinthFileString& path) override;
    bool isPackage(const ZinthFileString&) override { return false; }
    bool isBlackListed(const ZinthFileString&) override { return false; }
    bool getSize(const ZinthFileString& path, uint64_t* size) override;
    bool getSizeByOpening(const ZinthFileString& path, uint64_t* size) override;
    bool getFileTimes(const ZinthFileString& path, double* creationMs, double* modificationMs) override;
    int32_t getAccess(const ZinthFileString& path) override;
    // From statvfs of the path (of its folder while the file does not exist).
    bool getVolumeSpace(const ZinthFileString& path, double* freeBytes, double* totalBytes) override;
    bool getFreeSpace(const ZinthFileString& path, double* freeBytes) override;
    // The creator code kept in the extended attribute "user.zinth.creator"
    // (four bytes, the first the most significant); 0 without one.
    uint32_t getCreatorCode(const ZinthFileString& path) override;
    // The downloaded mark, the extended attribute "user.zinth.downloaded"
    // holding the source URL; a file system without extended attributes
    // keeps no mark (setting answers true, reading answers false).
    bool setDownloadedStatus(const ZinthFileString& path, const char* text, const char* sourceUrl, bool flag) override;
    bool getDownloadedStatus(const ZinthFileString& path, std::string* sourceUrl) override;

    bool getDataDirectory(ZinthFileString& path) override { return getDocumentsDirectory(path); }
    bool getCacheDirectory(ZinthFileString& path) override;
    bool getCurrentDirectory(ZinthFileString& path) override;
    bool getHomeDirectory(ZinthFileString& path) override;
    bool getUserDirectory(ZinthFileString& path) override { return getHomeDirectory(path); }
    bool getDesktopDirectory(ZinthFileString& path) override;
    bool getDocumentsDirectory(ZinthFileString& path) override;
    bool getApplicationSupportDirectory(ZinthFileString& path) override;
    bool getTemporaryDirectory(ZinthFileString& path) override;
    bool getPlayerDataDirectory(ZinthFileString& path) override;

    bool deleteFile(const ZinthFileString& path) override;
    bool renameFile(const ZinthFileString& newName, const ZinthFileString& path) override;
    bool createDirectory(const ZinthFileString& path) override;
    bool deleteEmptyDirectory(const ZinthFileString& path) override;
    bool deleteDirectoryTree(const ZinthFileString& path) override;
    bool moveToTrash(const ZinthFileString& path) override;
    bool copyPath(const ZinthFileString& source, const ZinthFileString& destination, bool overwrite) override;
    bool movePath(const ZinthFileString& source, const ZinthFileString& destination, bool overwrite) override;
    bool createSymbolicLink(const ZinthFileString& linkPath, const ZinthFileString& targetPath) override;
    bool readSymbolicLink(const ZinthFileString& linkPath, ZinthFileString& targetPath) override;
    bool createTempFile(ZinthFileString& path) override;
    bool createTempDirectory(ZinthFileString& path) override;
    bool createUniqueFileIn(const ZinthFileString& directory, ZinthFileString& path) override;
    bool createUniqueDirectoryIn(const ZinthFileString& directory, ZinthFileString& path) override;
    // A fresh empty file "temp.XXXXXX" in the temporary directory.
    bool makeTemporaryFileName(ZinthFileString& path) override;
    bool openWithDefaultApplication(const ZinthFileString&) override { return false; }

    // One step: the path with "//", "." and ".." taken out when that changes
    // it; else, when it names a symbolic link, the link's target (relative
    // targets joined to the link's folder); else the path itself. False for
    // an empty or relative path or an unreadable link.
    bool getCanonicalPath(ZinthFileString& path) override;
    bool pathToFileURL(const ZinthFileString& path, ZinthFileString& url) override;
    bool fileURLToPath(const ZinthFileString& url, ZinthFileString& path) override;

    IFileIterator* openDirectoryIterator(const ZinthFileString& path, FileIteratorEntry& first) override;
    IFileIterator* openVolumeIterator(FileIteratorEntry& first) override;

    int32_t getLastError() const override { return m_lastError; }
    void setLastError(int32_t error) override { m_lastError = error; }

protected:
    // The platform's URL-to-path resolution of a non-file URL into a UTF-8
    // path; false when it cannot resolve it (the base resolves nothing).
    virtual bool resolveUrl(const char* url, ZinthString& path);
    // A folder of the device, below the root when there is one (created
    // there), else from the lookup; NFC unless asked raw.
    bool folderPath(Folder folder, ZinthFileString& path, bool normalise = true);
    // Stores the error id of errno and answers false.
    bool failWithErrno();
    bool fail(int32_t error);

private:
    bool copyOrMove(const ZinthFileString& source, const ZinthFileString& destination, bool overwrite, bool move);
    // Removes a file with unlink and a directory with its tree; false with
    // errno set when something stays.
    bool removeItem(const std::string& path);

    int32_t m_lastError = 0;
    std::string m_root;
};
