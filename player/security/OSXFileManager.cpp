#include "player/security/OSXFileManager.h"

#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/ZinthString.h"

#include <cstring>

bool OSXFileManager::resolveUrl(const char*, ZinthString&)
{
    return false;
}

bool OSXFileManager::urlToPath(const char* url, ZinthString& out, bool lowerCase, bool decodeEscapes)
{
    if (!url || !*url) {
        out.clear();
        return false;
    }
    ZinthString text(url);
    if (lowerCase)
        text.toLowerCase();
    if (const char* rest = matchPrefixNoCase(text.buffer(), "file://")) {
        const char* path = std::strchr(rest, '/');
        ZinthString result("");
        for (const char* p = path ? path : ""; *p;) {
            uint8_t byte = 0;
            if (decodeEscapes && *p == '%' && p[1] != '\0' && decodeHexPair(p[1], p[2], &byte) == 2 && byte != 0) {
                result.appendChar(static_cast<char>(byte));
                p += 3;
            } else {
                result.appendChar(*p++);
            }
        }
        text = result;
    } else {
        ZinthString resolved;
        if (resolveUrl(text.buffer(), resolved)) {
            text = resolved;
            if (lowerCase)
                text.toLowerCase();
        }
    }
    if (text.length() > 0 && text.buffer()[text.length() - 1] == '/')
        text.truncate(text.length() - 1);
    out = text;
    return true;
}

// ---- POSIX files below the root folder

#include "player/foundation/platform/PosixFile.h"

#include <cerrno>
#include <dirent.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// "//", "." and ".." taken out of an absolute path; ".." at the root stays
// at the root.
std::string normalisedPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

}  // namespace

bool OSXFileManager::rootSubfolder(const char* relative, ZinthFileString& path)
{
    if (m_root.empty())
        return false;
    path.assignUtf8(m_root.c_str());
    path.appendPathCString(relative);
    return createDirectory(path);
}

IZinthFileAppendOnly* OSXFileManager::openForAppend(const ZinthFileString& path, int mode)
{
    PosixFile* file = PosixFile::openAppend(this, path, mode == 1);
    return file ? static_cast<IZinthFileAppendOnly*>(file) : nullptr;
}

IZinthFileReadOnly* OSXFileManager::openForRead(const ZinthFileString& path)
{
    return PosixFile::openRead(this, path);
}

bool OSXFileManager::getDocumentsDirectory(ZinthFileString& path)
{
    return rootSubfolder("Documents", path);
}

bool OSXFileManager::getPlayerDataDirectory(ZinthFileString& path)
{
    return rootSubfolder("Library/PlayerData", path);
}

bool OSXFileManager::createDirectory(const ZinthFileString& path)
{
    std::string text = path.utf8();
    if (text.empty())
        return false;
    // Each missing folder from the top down; one that exists is fine.
    for (size_t at = 1; at <= text.size(); ++at) {
        if (at != text.size() && text[at] != '/')
            continue;
        std::string prefix = text.substr(0, at);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return ::stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool OSXFileManager::getVolumeSpace(const ZinthFileString& path, double* freeBytes, double* totalBytes)
{
    std::string text = path.utf8();
    struct statvfs info {};
    if (::statvfs(text.c_str(), &info) != 0) {
        size_t slash = text.rfind('/');
        if (slash == std::string::npos)
            return false;
        text = slash == 0 ? "/" : text.substr(0, slash);
        if (::statvfs(text.c_str(), &info) != 0)
            return false;
    }
    *freeBytes = static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
    *totalBytes = static_cast<double>(info.f_blocks) * static_cast<double>(info.f_frsize);
    return true;
}

bool OSXFileManager::resolvePathStep(ZinthFileString& path, bool)
{
    std::string text = path.utf8();
    if (text.empty() || text[0] != '/')
        return false;
    std::string normal = normalisedPath(text);
    if (normal != text) {
        path.assignUtf8(normal.c_str());
        return true;
    }
    struct stat info {};
    if (::lstat(text.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return true;
    char target[PATH_MAX];
    ssize_t n = ::readlink(text.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    std::string next = target;
    if (next[0] != '/')
        next = text.substr(0, text.rfind('/') + 1) + next;
    path.assignUtf8(next.c_str());
    return true;
}

bool OSXFileManager::listDirectory(const ZinthFileString& path, std::vector<CoreDirectoryEntry>& entries)
{
    entries.clear();
    DIR* dir = ::opendir(path.utf8());
    if (!dir)
        return false;
    std::string base = path.utf8();
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        bool isDirectory = ::stat((base + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        entries.push_back({name, isDirectory});
    }
    ::closedir(dir);
    return true;
}

bool OSXFileManager::fileExists(const ZinthFileString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(path.utf8(), &info) == 0;
}

bool OSXFileManager::getFileSize(const ZinthFileString& path, int64_t* size)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(path.utf8(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    *size = info.st_size;
    return true;
}

bool OSXFileManager::deleteFile(const ZinthFileString& path)
{
    return !path.isEmpty() && ::unlink(path.utf8()) == 0;
}
