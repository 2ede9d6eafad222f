/*
 * Supplies the player's folders and turns a path into the form in which it is stored on disk.
 * getCanonicalPath either follows a symbolic link at the end of the path by one step, or cleans
 * the text with standardizedPath and then walks it name by name. Where a name is not found as
 * typed, the walk lists the folder and takes an entry that differs only in letter case. Text from
 * links and the walked result pass through NFC normalization, and names outside ASCII are compared
 * in case-folded UTF-16.
 */
#include "platform/files/CTFileManager.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

bool isAsciiText(std::string_view text)
{
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and pass
    // the test.
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

// The text's case-folded UTF-16 form (of its NFC form); empty when the text
// is not valid UTF-8.
std::u16string foldedText(const std::string& text)
{
    std::string normal = OSXFileManager::normalizedNFC(text);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // A first call without a buffer only measures, and reports an overflow as its normal outcome.
    // The status has to be reset before the second call, because ICU functions do nothing when
    // handed a failure status.
    u_strFromUTF8(nullptr, 0, &length, normal.data(), static_cast<int32_t>(normal.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return {};
    status = U_ZERO_ERROR;
    std::u16string units(static_cast<size_t>(length), u'\0');
    u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), length, nullptr, normal.data(),
                  static_cast<int32_t>(normal.size()), &status);
    if (U_FAILURE(status))
        return {};
    int32_t foldedLength = u_strFoldCase(nullptr, 0, reinterpret_cast<const UChar*>(units.data()), length,
                                         U_FOLD_CASE_DEFAULT, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return {};
    status = U_ZERO_ERROR;
    std::u16string folded(static_cast<size_t>(foldedLength), u'\0');
    u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), foldedLength, reinterpret_cast<const UChar*>(units.data()),
                  length, U_FOLD_CASE_DEFAULT, &status);
    return U_FAILURE(status) ? std::u16string() : folded;
}

bool namesEqualIgnoringCase(const std::string& stored, const std::string& wanted, const std::u16string& wantedFolded)
{
    // Plain ASCII pairs skip the Unicode work. An ASCII wanted name arrives with an empty folded
    // form, so a stored name outside ASCII never matches it. Otherwise full folding applies, where
    // lengths may differ: "Straße" equals "STRASSE".
    if (isAsciiText(stored) && isAsciiText(wanted))
        return stored.size() == wanted.size() && strncasecmp(stored.c_str(), wanted.c_str(), stored.size()) == 0;
    if (wantedFolded.empty())
        return false;
    return foldedText(stored) == wantedFolded;
}

// The name in the folder that equals the wanted one ignoring letter case,
// as it is stored; false when there is none.
bool findStoredName(const std::string& folder, const std::string& wanted, std::string& stored)
{
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return false;
    // Folded once before the loop, since the wanted name is the same for each entry. If several
    // entries match, the first one the listing returns wins.
    std::u16string wantedFolded = isAsciiText(wanted) ? std::u16string() : foldedText(wanted);
    bool found = false;
    while (struct dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (namesEqualIgnoringCase(name, wanted, wantedFolded)) {
            stored = name;
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives an empty string, which findStoredName
// reads as the current folder.
std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

CTFileManager::CTFileManager(int32_t)
{
}

CTFileManager::CTFileManager(int32_t, const char* rootFolder) : OSXFileManager(rootFolder)
{
}

bool CTFileManager::getDataDirectory(ZinthFileString& path)
{
    return getDocumentsDirectory(path);
}

bool CTFileManager::getCacheDirectory(ZinthFileString& path)
{
    if (!getTemporaryDirectory(path))
        return false;
    path.appendPathCString(".telvo");
    path.appendPathCString("Zinth_Player");
    return true;
}

bool CTFileManager::getBundleDirectory(ZinthFileString& path)
{
    std::string text;
    if (!deviceFolder(Folder::Bundle, text))
        return false;
    path.assignUtf8(text.c_str());
    return true;
}

// Works on the text alone and never looks at the disk, so ".." removes the name before it even if
// that name is a link. "/a/./b//../c" becomes "/a/c", "/.." becomes "/", "../x" stays, and "a/.."
// becomes ".". Only "~" alone or before a slash is expanded, and only with a known home.
std::string CTFileManager::standardizedPath(const std::string& path, const std::string& home)
{
    std::string text = path;
    if (!text.empty() && text[0] == '~' && (text.size() == 1 || text[1] == '/') && !home.empty())
        text = home + text.substr(1);
    bool absolute = !text.empty() && text[0] == '/';
    // The names as positions in the text: no copies while it is walked.
    std::vector<std::string_view> names;
    // The collected names point into text, so it must not change from here until out is built.
    std::string_view view(text);
    size_t at = 0;
    while (at <= view.size()) {
        size_t end = view.find('/', at);
        if (end == std::string_view::npos)
            end = view.size();
        std::string_view name = view.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (!names.empty() && names.back() != "..") {
                names.pop_back();
                continue;
            }
            // Above the root is the root; above a relative start stays.
            if (absolute)
                continue;
        }
        names.push_back(name);
    }
    std::string out;
    out.reserve(text.size());
    if (absolute)
        out.push_back('/');
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out.push_back('/');
        out.append(names[i]);
    }
    if (out.empty() && !absolute && !text.empty())
        out = ".";
    return out;
}

// On false the caller's path is left untouched. That includes a path with a name that does not
// exist in any letter case, so a file yet to be created has no canonical form here.
bool CTFileManager::getCanonicalPath(ZinthFileString& path)
{
    std::string text = path.utf8();
    if (text.empty())
        return false;
    struct stat info {};
    if (::lstat(text.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::vector<char> target(PATH_MAX + 1);
        ssize_t n = ::readlink(text.c_str(), target.data(), target.size());
        // A result that fills the whole buffer may have been cut short, so it counts as a failure.
        if (n < 0 || static_cast<size_t>(n) >= target.size())
            return false;
        std::string next = normalizedNFC(std::string(target.data(), static_cast<size_t>(n)));
        // A relative target is meant from the link's own folder: "/a/link" pointing to "c" gives
        // "/a/c". The joined path is returned as it is, with any ".." or further link still in it.
        if (next.empty() || next[0] != '/') {
            std::string folder = folderOf(text);
            if (!folder.empty())
                next = folder == "/" ? "/" + next : folder + "/" + next;
        }
        path.assignUtf8(next.c_str());
        return true;
    }
    std::string home;
    deviceFolder(Folder::Home, home);
    std::string standard = standardizedPath(text, home);
    bool absolute = !standard.empty() && standard[0] == '/';
    std::string built;
    size_t at = 0;
    if (absolute) {
        built = "/";
        at = 1;
    } else {
        size_t end = standard.find('/');
        // The first name of a relative path is taken as typed, without a lookup; the walk starts
        // with the second.
        built = standard.substr(0, end);
        at = end == std::string::npos ? standard.size() : end + 1;
    }
    while (at < standard.size()) {
        size_t end = standard.find('/', at);
        if (end == std::string::npos)
            end = standard.size();
        std::string name = standard.substr(at, end - at);
        at = end + 1;
        std::string folder = built;
        built = built == "/" ? "/" + name : built + "/" + name;
        // A name the file system accepts keeps its typed spelling, and the costlier folder listing
        // is only for names it rejects.
        if (::lstat(built.c_str(), &info) == 0)
            continue;
        std::string stored;
        if (!findStoredName(folder, name, stored))
            return false;
        // The stored spelling replaces the typed one before the walk goes deeper, so the next
        // lookup starts from a folder that exists.
        built = folder == "/" ? "/" + stored : folder + "/" + stored;
    }
    path.assignUtf8(normalizedNFC(built).c_str());
    return true;
}
