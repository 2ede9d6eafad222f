// The platform file manager: POSIX files below a root folder (the
// application's home in the product, a temporary folder in tests), and the
// URL-to-path rule that the security code uses to name local content in
// the local-security dialog. The rule for "file://" URLs is the player's
// own; other schemes ("app:/", "app-storage:/") go to the platform's
// resolution, which the platform layer provides by overriding resolveUrl.
//
// Below the root: "Documents" (the documents directory, whose "Logs" folder
// takes the log files) and "Library/PlayerData" (the player's private data).
// Without a root neither directory exists.
#pragma once

#include "player/foundation/platform/CoreFileManager.h"

#include <string>

class ZinthString;

class OSXFileManager : public CoreFileManager {
public:
    OSXFileManager() = default;
    explicit OSXFileManager(const char* rootFolder) : m_root(rootFolder ? rootFolder : "") {}
    ~OSXFileManager() override = default;

    void setRootFolder(const char* rootFolder) { m_root = rootFolder ? rootFolder : ""; }
    const std::string& rootFolder() const { return m_root; }

    // The native path of a URL. False and an empty output for an empty or
    // absent URL. lowerCase lower-cases the text (ASCII); decodeEscapes
    // decodes %XX in file URLs. A trailing '/' is dropped.
    bool urlToPath(const char* url, ZinthString& out, bool lowerCase, bool decodeEscapes);

    IZinthFileAppendOnly* openForAppend(const ZinthFileString& path, int mode) override;
    IZinthFileReadOnly* openForRead(const ZinthFileString& path) override;
    bool getDocumentsDirectory(ZinthFileString& path) override;
    bool getPlayerDataDirectory(ZinthFileString& path) override;
    bool createDirectory(const ZinthFileString& path) override;
    // From statvfs of the path (of its folder while the file does not exist).
    bool getVolumeSpace(const ZinthFileString& path, double* freeBytes, double* totalBytes) override;
    // One step: the path with "//", "." and ".." taken out when that changes
    // it; else, when it names a symbolic link, the link's target (relative
    // targets joined to the link's folder); else the path itself. False for
    // an empty or relative path or an unreadable link.
    bool resolvePathStep(ZinthFileString& path, bool flag) override;
    bool listDirectory(const ZinthFileString& path, std::vector<CoreDirectoryEntry>& entries) override;
    bool fileExists(const ZinthFileString& path) override;
    bool getFileSize(const ZinthFileString& path, int64_t* size) override;
    bool deleteFile(const ZinthFileString& path) override;

protected:
    // The platform's URL-to-path resolution of a non-file URL into a UTF-8
    // path; false when it cannot resolve it (the base resolves nothing).
    virtual bool resolveUrl(const char* url, ZinthString& path);

private:
    bool rootSubfolder(const char* relative, ZinthFileString& path);

    std::string m_root;
};
