/*
 * Carries out the player's file operations with POSIX calls: finding the device's folders,
 * converting between path and URL forms, opening descriptors for FILEWrapper, and creating,
 * copying, moving and deleting items. The free helpers report failure through errno, and the class
 * methods turn that into a player error id in m_lastError, so errno must survive any clean-up
 * between the two. A non-empty m_root redirects the folders, apart from the bundle's, below
 * itself; otherwise they come from an installed lookup or from the environment. The lookup and the
 * application id are shared by all managers in the process.
 */
#include "player/security/OSXFileManager.h"

#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/FILEWrapper.h"
#include "player/security/OSXFileIterator.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// ---- The device's folders

namespace {

// Read and replaced without a lock; while it is null, deviceFolder uses standInFolder.
std::atomic<OSXFileManager::FolderLookup> g_osxFolderLookup{nullptr};
std::mutex g_osxApplicationIdLock;
std::string g_osxApplicationId;

constexpr const char* kCreatorAttribute = "user.zinth.creator";
constexpr const char* kDownloadedAttribute = "user.zinth.downloaded";

std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void dropTrailingSlashes(std::string& path)
{
    // The size test keeps the root: "/a//" becomes "/a", while "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

bool standInHome(std::string& path)
{
    path = environmentText("HOME");
    // A relative HOME would depend on the current directory, so it is passed over like a missing
    // one and the user database is asked for the real user's folder instead.
    if (path.empty() || path[0] != '/') {
        struct passwd record {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(::getuid(), &record, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir)
            return false;
        path = found->pw_dir;
    }
    dropTrailingSlashes(path);
    return !path.empty();
}

bool standInFolder(OSXFileManager::Folder folder, std::string& path)
{
    using Folder = OSXFileManager::Folder;
    switch (folder) {
    case Folder::Home:
        return standInHome(path);
    case Folder::Temporary:
        path = environmentText("TMPDIR");
        if (path.empty() || path[0] != '/')
            path = P_tmpdir;
        // Unlike the home folder, this one cannot fail: the system's P_tmpdir stands in when
        // TMPDIR is missing or relative.
        dropTrailingSlashes(path);
        return true;
    case Folder::Bundle: {
        char buffer[PATH_MAX + 1];
        // The link names the running program, and the folder holding it is the answer:
        // "/opt/app/player" gives "/opt/app". readlink writes no terminator, so the length it
        // returns has to bound the text.
        ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
        if (n <= 0)
            return false;
        path.assign(buffer, static_cast<size_t>(n));
        size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
        return true;
    }
    default:
        break;
    }
    // The remaining folders belong to one application. With the id "demo", HOME "/home/u" and no
    // XDG_DATA_HOME, Documents is "/home/u/.local/share/zinth/demo/Documents".
    std::string applicationId;
    {
        // The id is copied under the lock, so the path can be built afterwards without holding it
        // against setApplicationId.
        std::lock_guard<std::mutex> guard(g_osxApplicationIdLock);
        applicationId = g_osxApplicationId;
    }
    if (applicationId.empty())
        return false;
    std::string base = environmentText("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        std::string home;
        if (!standInHome(home))
            return false;
        base = home + "/.local/share";
    }
    dropTrailingSlashes(base);
    base += "/zinth/" + applicationId;
    switch (folder) {
    case Folder::Documents:
        path = base + "/Documents";
        return true;
    case Folder::Desktop:
        path = base + "/Desktop";
        return true;
    case Folder::ApplicationSupport:
        path = base + "/Library/Application Support";
        return true;
    case Folder::Caches:
        path = base + "/Library/Caches";
        return true;
    default:
        return false;
    }
}

// "//", "." and ".." taken out of an absolute path; ".." at the root stays
// at the root.
std::string osxNormalisedPath(const std::string& path)
{
    // Each kept name is a start and length in the original text, so ".." just drops the last pair.
    // "/a/./b//../c" keeps a and b, drops b, then adds c, giving "/a/c". The work is purely
    // textual: links are not looked up.
    std::vector<std::pair<size_t, size_t>> parts;
    size_t at = 0;
    // The bound includes the size itself so that the piece after the last '/' is handled; an empty
    // piece there is ignored.
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        size_t length = end - at;
        if (length == 2 && path.compare(at, 2, "..") == 0) {
            if (!parts.empty())
                parts.pop_back();
        } else if (length != 0 && !(length == 1 && path[at] == '.')) {
            parts.emplace_back(at, length);
        }
        at = end + 1;
    }
    std::string out;
    out.reserve(path.size());
    for (const auto& part : parts) {
        out.push_back('/');
        out.append(path, part.first, part.second);
    }
    return out.empty() ? "/" : out;
}

std::string parentOfPath(const std::string& path)
{
    // "/a/b" gives "/a" and "/a" gives "/"; a bare name has no parent here and gives the empty
    // text.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joinedPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// nftw gives its callback no context: the first failure of the walk on
// this thread is kept here.
thread_local int t_osxTreeError = 0;

int removeTreeEntry(const char* path, const struct stat*, int kind, struct FTW*)
{
    // The depth-first walk reports a directory as FTW_DP after its contents, when rmdir can
    // succeed. Links arrive as themselves and are unlinked, leaving their targets alone.
    int result = kind == FTW_DP ? ::rmdir(path) : ::unlink(path);
    if (result != 0) {
        t_osxTreeError = errno;
        // A nonzero result stops nftw at once, so the stored error is that of the first failure.
        return 1;
    }
    return 0;
}

// The permission bits a new directory takes from the one above it: never
// more open than the owner's own rights allow others (no write for group or
// others), so that a folder made below a shared one is not writable by all.
mode_t inheritedMode(mode_t parentMode)
{
    // A parent of 0775 gives 0755. The 0777 mask also drops the set-id and sticky bits.
    return parentMode & 0777 & ~static_cast<mode_t>(022);
}

bool copyFileData(int from, int to)
{
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        if (kernelCopy) {
            // Null offsets make the kernel use and advance both descriptors' own positions. If a
            // later call is refused, the read and write loop below therefore carries on where the
            // kernel copy stopped, not from the start.
            ssize_t done = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
            if (done > 0)
                continue;
            if (done == 0)
                return true;
            if (errno == EINTR)
                continue;
            // The errors listed here mean that the kernel copy does not serve this pair of files,
            // so the copy goes on by hand. Others, such as a full disk, end it.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF)
                return false;
            kernelCopy = false;
            // The buffer of 1 MiB is allocated only once the fallback is needed.
            buffer.resize(size_t{1} << 20);
        }
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        const char* bytes = buffer.data();
        size_t left = static_cast<size_t>(got);
        // A write may take fewer bytes than asked, so the rest is offered again until the block is
        // through.
        while (left > 0) {
            ssize_t written = ::write(to, bytes, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // A write of zero bytes sets no errno; one is supplied so that callers do not map
                // a stale value.
                if (written == 0)
                    errno = ENOSPC;
                return false;
            }
            bytes += written;
            left -= static_cast<size_t>(written);
        }
    }
}

// Copies one regular file to a new file (never over an existing one), with
// its permission bits and modification time.
bool copyRegularFile(const std::string& source, const std::string& destination, const struct stat& info)
{
    int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    // O_EXCL makes an existing destination an error and also ensures that the file unlinked on
    // failure below is one made here. The mode stays 0600 until the contents are complete.
    int to = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) {
        int error = errno;
        ::close(from);
        errno = error;
        return false;
    }
    bool copied = copyFileData(from, to);
    // The close calls that follow may change errno, so the copy's own error is kept and put back
    // before returning.
    int error = errno;
    if (copied) {
        ::fchmod(to, info.st_mode & 0777);
        // The times are set after the last write, which would otherwise move the modification time
        // again.
        struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(to, times);
    }
    ::close(from);
    // Some file systems report a failed write only at close, so a failure here turns a finished
    // copy into a failed one.
    if (::close(to) != 0 && copied) {
        copied = false;
        error = errno;
    }
    if (!copied) {
        ::unlink(destination.c_str());
        errno = error;
    }
    return copied;
}

bool copySymbolicLink(const std::string& source, const std::string& destination)
{
    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = ::readlink(source.c_str(), target.data(), target.size());
    if (n < 0)
        return false;
    // A full buffer may mean a cut-off target, and it leaves no room for the terminator, so it is
    // refused.
    if (static_cast<size_t>(n) >= target.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target[static_cast<size_t>(n)] = '\0';
    // The target text is copied unchanged. A relative link therefore resolves from its new folder
    // and may point somewhere else than the original did.
    return ::symlink(target.data(), destination.c_str()) == 0;
}

// One item of a copy that is not a directory.
bool copyLeaf(const std::string& source, const std::string& destination, const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return copyRegularFile(source, destination, info);
    if (S_ISLNK(info.st_mode))
        return copySymbolicLink(source, destination);
    // Devices, pipes and sockets are not copied.
    errno = ENOTSUP;
    return false;
}

// The copy of a whole item: directories are walked with a stack of their
// own (never the machine's), links are copied as links, and nothing is
// written over an existing entry.
bool copyItemTree(const std::string& source, const std::string& destination)
{
    // lstat rather than stat, so that a link to a folder is copied as a link and not walked.
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return copyLeaf(source, destination, info);
    // A folder copied into itself would grow without end.
    if (destination.size() > source.size() && destination.compare(0, source.size(), source) == 0 &&
        (destination[source.size()] == '/' || source == "/")) {
        errno = EINVAL;
        return false;
    }
    // One folder still to be copied: its source, its already created destination, and the source's
    // mode to apply at the end.
    struct Level {
        std::string from;
        std::string to;
        mode_t mode;
    };
    std::vector<Level> pending;
    std::vector<Level> made;
    // Folders start as 0700 so that they can be filled even when the source is read-only: one of
    // 0555 could not take its files if it had its final mode now.
    if (::mkdir(destination.c_str(), 0700) != 0)
        return false;
    pending.push_back({source, destination, info.st_mode});
    while (!pending.empty()) {
        Level level = std::move(pending.back());
        pending.pop_back();
        DIR* folder = ::opendir(level.from.c_str());
        if (!folder)
            return false;
        bool ok = true;
        while (struct dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            std::string from = joinedPath(level.from, entry->d_name);
            std::string to = joinedPath(level.to, entry->d_name);
            struct stat item {};
            if (::lstat(from.c_str(), &item) != 0) {
                ok = false;
                break;
            }
            if (S_ISDIR(item.st_mode)) {
                // The subfolder is made when it is found and read when it is popped, so a level's
                // destination exists before anything is copied into it.
                if (::mkdir(to.c_str(), 0700) != 0) {
                    ok = false;
                    break;
                }
                pending.push_back({from, to, item.st_mode});
            } else if (!copyLeaf(from, to, item)) {
                ok = false;
                break;
            }
        }
        // closedir may change errno, and the caller needs the error that stopped the loop.
        int error = errno;
        ::closedir(folder);
        if (!ok) {
            errno = error;
            // What has been copied so far stays in place; moveItem and copyOrMove do the removing.
            return false;
        }
        made.push_back(std::move(level));
    }
    // Folders take their permission bits once their contents are in.
    for (const Level& level : made)
        ::chmod(level.to.c_str(), level.mode & 0777);
    return true;
}

bool removeTree(const std::string& path)
{
    // Cleared first, since a value left by an earlier walk on this thread would otherwise be
    // reported for this one.
    t_osxTreeError = 0;
    // FTW_DEPTH visits contents before their folder and FTW_PHYS keeps the walk from following
    // links out of the tree. The walk holds at most 32 directories open at a time.
    if (::nftw(path.c_str(), removeTreeEntry, 32, FTW_PHYS | FTW_DEPTH) != 0) {
        errno = t_osxTreeError ? t_osxTreeError : errno;
        return false;
    }
    return true;
}

// Renames without replacing an existing entry; across file systems the
// item is copied and the original removed.
bool moveItem(const std::string& source, const std::string& destination)
{
    // The kernel checks and renames in one step, so an entry appearing at the destination
    // meanwhile gives EEXIST and is not replaced.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two errors come from a file system or kernel without the no-replace flag; the
    // destination is then looked up first and a plain rename follows.
    if (errno == EINVAL || errno == ENOSYS) {
        struct stat info {};
        if (::lstat(destination.c_str(), &info) == 0) {
            errno = EEXIST;
            return false;
        }
        if (::rename(source.c_str(), destination.c_str()) == 0)
            return true;
    }
    // Only a move between file systems goes on to the copy. errno is still that of whichever
    // rename was tried last.
    if (errno != EXDEV)
        return false;
    if (!copyItemTree(source, destination)) {
        int error = errno;
        removeTree(destination);
        errno = error;
        return false;
    }
    // The original goes only after the whole copy has succeeded. If its removal fails, false is
    // returned and both items exist.
    struct stat info {};
    if (::lstat(source.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return removeTree(source);
    return ::unlink(source.c_str()) == 0;
}

bool isUrlPathCharacter(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminator of its list, so a NUL byte has to be excluded by hand.
    return std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr && c != '\0';
}

// Characters a URL text may hold as they are (everything else is escaped
// when a text is made into a URL).
bool isUrlTextCharacter(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return false;
    // '%' counts as plain text here, so a caller that needs it escaped has to test for it
    // separately, as fileURLToPath does.
    return std::strchr("\"<>\\^`{|}", c) == nullptr;
}

void appendEscaped(std::string& out, unsigned char c)
{
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    // The high half comes first: a space, 0x20, becomes "%20".
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. "%41" gives "A", while a cut-off "%4" or a
        // malformed "%zz" is copied as it stands.
        int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (text[i] == '%' && high >= 0 && low >= 0) {
            out.push_back(static_cast<char>(high << 4 | low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

OSXFileManager::FolderLookup OSXFileManager::setFolderLookup(FolderLookup lookup)
{
    // The previous lookup is returned, so a caller can put it back later; null returns to the
    // environment's folders.
    return g_osxFolderLookup.exchange(lookup);
}

void OSXFileManager::setApplicationId(const char* applicationId)
{
    std::string id = applicationId ? applicationId : "";
    // An id names one folder: no separators, no "." or "..".
    if (id.find('/') != std::string::npos || id == "." || id == "..")
        id.clear();
    std::lock_guard<std::mutex> guard(g_osxApplicationIdLock);
    g_osxApplicationId = id;
}

bool OSXFileManager::deviceFolder(Folder folder, std::string& path)
{
    path.clear();
    FolderLookup lookup = g_osxFolderLookup.load();
    bool found = lookup ? lookup(folder, path) : standInFolder(folder, path);
    // Whichever source answered, only an absolute path is accepted; otherwise the caller gets
    // false and an empty path.
    if (!found || path.empty() || path[0] != '/') {
        path.clear();
        return false;
    }
    dropTrailingSlashes(path);
    return true;
}

int32_t OSXFileManager::errorFromErrno(int error)
{
    // Several causes share one id: a quota that is used up counts as a full disk, and a loop of
    // links or a name that is too long as an illegal path. Anything not listed is a general I/O
    // error.
    switch (error) {
    case EPERM:
        return kErrorNotAFile;
    case ENOENT:
        return kErrorNotFound;
    case EACCES:
        return kErrorAccessDenied;
    case EBUSY:
        return kErrorInUse;
    case EEXIST:
        return kErrorDestinationExists;
    case ENOTDIR:
        return kErrorNotADirectory;
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG:
        return kErrorIllegalPath;
    case ENOSPC:
    case EDQUOT:
        return kErrorNoSpace;
    case EROFS:
        return kErrorReadOnly;
    case ENOTEMPTY:
        return kErrorNotEmpty;
    default:
        return kErrorIO;
    }
}

// Goes from UTF-8 to UTF-16, composes, and goes back, returning the text unchanged if any step
// fails. An "e" followed by U+0301 takes 3 bytes and comes out as U+00E9 in 2.
std::string OSXFileManager::normalizedNFC(const std::string& text)
{
    bool ascii = true;
    for (unsigned char c : text) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    // ASCII needs no work. The size limit keeps the lengths within the 32-bit integers that ICU
    // takes.
    if (ascii || text.size() > static_cast<size_t>(INT32_MAX / 2))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return text;
    int32_t length = 0;
    // Called without a buffer, ICU only measures: it stores the needed length and reports
    // U_BUFFER_OVERFLOW_ERROR, which is the expected result here. Invalid UTF-8 gives another
    // error and returns the text as it is.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text;
    // ICU functions do nothing when they are handed a failed status, so the overflow from
    // measuring has to be cleared before each real call.
    status = U_ZERO_ERROR;
    std::u16string units(static_cast<size_t>(length), u'\0');
    u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), length, nullptr, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return text;
    // Text that is already composed skips the remaining conversions and keeps its exact bytes.
    if (unorm2_isNormalized(nfc, reinterpret_cast<const UChar*>(units.data()), length, &status) && U_SUCCESS(status))
        return text;
    status = U_ZERO_ERROR;
    int32_t normalLength = unorm2_normalize(nfc, reinterpret_cast<const UChar*>(units.data()), length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text;
    status = U_ZERO_ERROR;
    std::u16string normal(static_cast<size_t>(normalLength), u'\0');
    unorm2_normalize(nfc, reinterpret_cast<const UChar*>(units.data()), length, reinterpret_cast<UChar*>(normal.data()),
                     normalLength, &status);
    if (U_FAILURE(status))
        return text;
    int32_t outLength = 0;
    u_strToUTF8(nullptr, 0, &outLength, reinterpret_cast<const UChar*>(normal.data()), normalLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text;
    status = U_ZERO_ERROR;
    std::string out(static_cast<size_t>(outLength), '\0');
    u_strToUTF8(out.data(), outLength, nullptr, reinterpret_cast<const UChar*>(normal.data()), normalLength, &status);
    return U_FAILURE(status) ? text : out;
}

bool OSXFileManager::fail(int32_t error)
{
    // The result is false in every case, so a method can record its error and return in one
    // statement.
    m_lastError = error;
    return false;
}

bool OSXFileManager::failWithErrno()
{
    // Must directly follow the failing call, or a restored errno, because it reads the current
    // value.
    return fail(errorFromErrno(errno));
}

bool OSXFileManager::folderPath(Folder folder, ZinthFileString& path, bool normalise)
{
    std::string text;
    // These four are made on demand. Without a root, the home, temporary and bundle folders are
    // only named, never created.
    bool create = folder == Folder::Documents || folder == Folder::Desktop || folder == Folder::ApplicationSupport ||
                  folder == Folder::Caches;
    if (!m_root.empty() && folder != Folder::Bundle) {
        // Indexed by the folder's enum value, so the order here has to follow the enum's.
        static const char* const kBelowRoot[] = {"", "Documents", "Desktop", "Library/Application Support",
                                                 "Library/Caches", "tmp", ""};
        text = m_root;
        dropTrailingSlashes(text);
        const char* below = kBelowRoot[static_cast<int>(folder)];
        if (*below)
            text = joinedPath(text, below);
        // Below a root the temporary folder is created as well, since nothing else guarantees that
        // it is there: a root of "/r" gives "/r/tmp".
        create = folder != Folder::Home;
    } else if (!deviceFolder(folder, text)) {
        return false;
    }
    path.assignUtf8((normalise ? normalizedNFC(text) : text).c_str());
    // The path is already set when the creation fails, so callers must go by the result and not by
    // the text.
    return !create || createDirectory(path);
}

// ---- URLs to paths

bool OSXFileManager::resolveUrl(const char*, ZinthString&)
{
    // Leaves the URL unresolved, so urlToPath goes on with the text it was given.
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
            // An escaped NUL is left as the text "%00", because decoding it would end the C string
            // early. Testing p[1] first keeps p[2] from being read past the terminator.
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
            // The resolved text is new, so the lowering done above does not cover it.
            if (lowerCase)
                text.toLowerCase();
        }
    }
    if (text.length() > 0 && text.buffer()[text.length() - 1] == '/')
        text.truncate(text.length() - 1);
    out = text;
    return true;
}

bool OSXFileManager::colonPathToPosixPath(const ZinthFileString& path, ZinthFileString& out)
{
    // Whichever of '/' and ':' comes first decides the form. A path with '/' first, or with
    // neither, is passed through unchanged.
    const uint16_t* units = path.utf16();
    bool colonFirst = false;
    for (const uint16_t* u = units; u && *u; ++u) {
        if (*u == '/')
            break;
        if (*u == ':') {
            colonFirst = true;
            break;
        }
    }
    if (!colonFirst) {
        out = path;
        return true;
    }
    std::string text = path.utf8();
    // A leading ':' means relative to the current directory: ":a:b" in "/w" gives "/w/a/b".
    // Without it the first name is a volume, so "Disk:a:b" gives "/a/b".
    bool relative = !text.empty() && text[0] == ':';
    // A trailing ':' marks a folder.
    if (text.size() > 1 && text.back() == ':')
        text.pop_back();
    std::vector<std::string> names;
    size_t at = relative ? 1 : 0;
    while (at <= text.size()) {
        size_t end = text.find(':', at);
        if (end == std::string::npos)
            end = text.size();
        std::string name = text.substr(at, end - at);
        // A '/' inside a name is the POSIX form's ':'.
        for (char& c : name) {
            if (c == '/')
                c = ':';
        }
        names.push_back(std::move(name));
        at = end + 1;
    }
    std::string posix;
    if (relative) {
        char* current = ::getcwd(nullptr, 0);
        if (!current) {
            out.setEmpty();
            return false;
        }
        posix = current;
        std::free(current);
        dropTrailingSlashes(posix);
        // The root is emptied because each name below brings its own '/', which would otherwise
        // give "//a".
        if (posix == "/")
            posix.clear();
    } else {
        // The first name is the volume; the device has one, the root.
        names.erase(names.begin());
    }
    for (const std::string& name : names) {
        // Names that are empty or would change level are refused, so "Disk:a::b" fails instead of
        // meaning a parent folder.
        if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
            out.setEmpty();
            return false;
        }
        posix += "/" + name;
    }
    // A volume name alone, as in "Disk:", leaves no names and stands for the root.
    if (posix.empty())
        posix = "/";
    out.assignUtf8(normalizedNFC(posix).c_str());
    return true;
}

// ---- Opening files

FILEWrapper* OSXFileManager::openWithFlags(const ZinthFileString& path, int32_t flags)
{
    if (!isFlagSetValid(flags))
        return nullptr;
    ZinthFileString target(path);
    // The path passed in is replaced by a new file in the temporary folder, which already exists
    // when the checks below run.
    if ((flags & kModeTemporaryName) && !makeTemporaryFileName(target))
        return nullptr;
    const char* text = target.utf8();
    struct stat info {};
    bool existed = !target.isEmpty() && ::stat(text, &info) == 0;
    // Truncating and creating are done with descriptors of their own, so the final open needs just
    // the access mode. A failed truncation is not reported at this point.
    if ((flags & kModeTruncate) && existed) {
        int fd = ::open(text, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    if ((flags & kModeCreate) && !existed) {
        // O_EXCL is absent, so a file that appears after the check above is accepted. The
        // process's umask narrows the 0666.
        int fd = target.isEmpty() ? -1 : ::open(text, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            fail(kErrorIO);
            return nullptr;
        }
        ::close(fd);
    }
    if (target.isEmpty() || ::stat(text, &info) != 0) {
        // Missing (3003), or a path the system cannot take: too long, a
        // file used as a folder, a loop of links.
        fail(target.isEmpty() || errno == ENOENT ? kErrorNotFound : errorFromErrno(errno));
        return nullptr;
    }
    bool reading = flags & kModeRead;
    bool writing = flags & kModeWrite;
    int mode = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    int fd = ::open(text, mode | O_CLOEXEC);
    // Checked on the open descriptor, so the answer concerns the very file that will be used.
    // Opening a directory for reading succeeds, hence the explicit test.
    if (fd >= 0 && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
        // A directory is not a file to read.
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        // The error is set only when a requested right is missing; for other causes lastError
        // keeps its earlier value.
        if ((reading && ::access(text, R_OK) != 0) || (writing && ::access(text, W_OK) != 0))
            fail(kErrorAccessDenied);
        return nullptr;
    }
    // The wrapper now owns the descriptor and closes it, and the caller owns the wrapper.
    return new FILEWrapper(this, fd, target);
}

IZinthFileReadWriteTemp* OSXFileManager::openTemporaryFile()
{
    // The flags make openWithFlags choose the name itself, so the path given here is a
    // placeholder. The file is removed when the wrapper is destroyed.
    FILEWrapper* file = openWithFlags(ZinthFileString(), kTemporaryFileMode);
    if (file)
        file->setDeleteOnClose(true);
    return file;
}

IZinthFileAppendOnly* OSXFileManager::openForWriting(const ZinthFileString& path, int32_t mode)
{
    FILEWrapper* file = openWithFlags(path, mode == 1 ? kAppendReplaceMode : kAppendKeepMode);
    return file ? static_cast<IZinthFileAppendOnly*>(file) : nullptr;
}

IZinthFileReadOnly* OSXFileManager::openForReading(const ZinthFileString& path)
{
    return openWithFlags(path, kModeRead);
}

IZinthFileReadWriteTemp* OSXFileManager::openFile(const ZinthFileString& path, int32_t flags)
{
    // Caught here so that a directory gets an error of its own, which openWithFlags does not set.
    if (isDirectory(path)) {
        fail(kErrorNotAFile);
        return nullptr;
    }
    return openWithFlags(path, flags);
}

// ---- Questions about paths

bool OSXFileManager::exists(const ZinthFileString& path)
{
    struct stat info {};
    // stat follows links, so a link whose target is missing does not exist for this method.
    return !path.isEmpty() && ::stat(path.utf8(), &info) == 0;
}

bool OSXFileManager::isDirectory(const ZinthFileString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(path.utf8(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool OSXFileManager::isSymbolicLink(const ZinthFileString& path)
{
    struct stat info {};
    // lstat looks at the entry itself, so a dangling link is recognised too.
    return !path.isEmpty() && ::lstat(path.utf8(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool OSXFileManager::isHidden(const ZinthFileString& path)
{
    if (!exists(path))
        return fail(kErrorNotFound);
    std::string text = path.utf8();
    // "/a/.b/" has to give ".b"; with the slash left on, the last name would be empty. Only that
    // name counts, so a plain file inside a hidden folder is not hidden.
    dropTrailingSlashes(text);
    size_t slash = text.rfind('/');
    std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    return !last.empty() && last[0] == '.';
}

bool OSXFileManager::getSize(const ZinthFileString& path, uint64_t* size)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(path.utf8(), &info) != 0)
        return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool OSXFileManager::getSizeByOpening(const ZinthFileString& path, uint64_t* size)
{
    // Needs the right to read the file, unlike getSize, which only asks for its status.
    if (IZinthFileReadOnly* file = openForReading(path)) {
        int64_t measured = 0;
        bool ok = file->getSize(&measured);
        delete file;
        *size = static_cast<uint64_t>(measured);
        return ok;
    }
    // A directory cannot be opened as a file and is reported with size 0, as a success.
    if (isDirectory(path)) {
        *size = 0;
        return true;
    }
    return false;
}

bool OSXFileManager::getFileTimes(const ZinthFileString& path, double* creationMs, double* modificationMs)
{
    struct statx info {};
    if (path.isEmpty() || ::statx(AT_FDCWD, path.utf8(), 0, STATX_MTIME | STATX_BTIME, &info) != 0 ||
        !(info.stx_mask & STATX_MTIME))
        return fail(kErrorNotFound);
    auto toMs = [](const struct statx_timestamp& t) {
        // The nanoseconds are cut to whole milliseconds by the integer division: 1 s and 1,999,999
        // ns give 1001.
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec / 1000000);
    };
    *modificationMs = toMs(info.stx_mtime);
    *creationMs = (info.stx_mask & STATX_BTIME) ? toMs(info.stx_btime) : *modificationMs;
    return true;
}

int32_t OSXFileManager::getAccess(const ZinthFileString& path)
{
    if (!exists(path))
        return 0;
    // The levels are 0 for missing, 1 for not readable, 2 for readable only and 3 for readable and
    // writable. A file that can be written but not read still gives 1.
    if (::access(path.utf8(), R_OK) != 0)
        return 1;
    return ::access(path.utf8(), W_OK) != 0 ? 2 : 3;
}

bool OSXFileManager::getVolumeSpace(const ZinthFileString& path, double* freeBytes, double* totalBytes)
{
    std::string text = path.utf8();
    struct statvfs info {};
    // A path that is not there yet is judged by the folder above it, one level up and no further.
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

bool OSXFileManager::getFreeSpace(const ZinthFileString& path, double* freeBytes)
{
    double totalBytes = 0;
    return getVolumeSpace(path, freeBytes, &totalBytes);
}

uint32_t OSXFileManager::getCreatorCode(const ZinthFileString& path)
{
    if (!exists(path)) {
        fail(kErrorNotFound);
        return 0;
    }
    unsigned char code[4] = {};
    // Anything but exactly four bytes counts as no code. The result 0 therefore covers a missing
    // file, a missing attribute and a stored zero; only the first sets lastError.
    if (::getxattr(path.utf8(), kCreatorAttribute, code, sizeof code) != static_cast<ssize_t>(sizeof code))
        return 0;
    // The first byte is the highest: 01 02 03 04 gives 0x01020304, whatever the machine's byte
    // order.
    return static_cast<uint32_t>(code[0]) << 24 | static_cast<uint32_t>(code[1]) << 16 |
           static_cast<uint32_t>(code[2]) << 8 | code[3];
}

bool OSXFileManager::setDownloadedStatus(const ZinthFileString& path, const char*, const char* sourceUrl, bool flag)
{
    if (!exists(path))
        return fail(kErrorNotFound);
    const char* text = sourceUrl ? sourceUrl : "";
    int result = flag ? ::setxattr(path.utf8(), kDownloadedAttribute, text, std::strlen(text), 0)
                      : ::removexattr(path.utf8(), kDownloadedAttribute);
    // A file system without extended attributes is no failure, so true does not prove that the
    // mark was stored. Removing a mark that was never there succeeds as well.
    if (result == 0 || errno == ENOTSUP || (!flag && errno == ENODATA))
        return true;
    return failWithErrno();
}

bool OSXFileManager::getDownloadedStatus(const ZinthFileString& path, std::string* sourceUrl)
{
    if (path.isEmpty())
        return false;
    // The first call only measures. A mark with an empty URL has length 0 and still counts as set.
    ssize_t length = ::getxattr(path.utf8(), kDownloadedAttribute, nullptr, 0);
    if (length < 0)
        return false;
    std::string text(static_cast<size_t>(length), '\0');
    length = ::getxattr(path.utf8(), kDownloadedAttribute, text.data(), text.size());
    if (length < 0)
        return false;
    // The value may have become shorter between the two calls; one that grew beyond the buffer
    // makes the second call fail.
    text.resize(static_cast<size_t>(length));
    if (sourceUrl)
        *sourceUrl = text;
    return true;
}

// ---- The device's directories

bool OSXFileManager::getCacheDirectory(ZinthFileString& path)
{
    return folderPath(Folder::Caches, path);
}

bool OSXFileManager::getCurrentDirectory(ZinthFileString& path)
{
    // With a null buffer getcwd allocates the result, which has to be freed here.
    char* current = ::getcwd(nullptr, 0);
    if (!current)
        return failWithErrno();
    std::string text = current;
    std::free(current);
    // A process started at the root gets the home folder as its current directory instead.
    if (text == "/")
        return getHomeDirectory(path);
    path.assignUtf8(normalizedNFC(text).c_str());
    return true;
}

bool OSXFileManager::getHomeDirectory(ZinthFileString& path)
{
    return folderPath(Folder::Home, path);
}

bool OSXFileManager::getDesktopDirectory(ZinthFileString& path)
{
    return folderPath(Folder::Desktop, path);
}

bool OSXFileManager::getDocumentsDirectory(ZinthFileString& path)
{
    return folderPath(Folder::Documents, path);
}

bool OSXFileManager::getApplicationSupportDirectory(ZinthFileString& path)
{
    return folderPath(Folder::ApplicationSupport, path);
}

bool OSXFileManager::getTemporaryDirectory(ZinthFileString& path)
{
    // The text is not brought to NFC, so the path keeps the spelling the system gave.
    return folderPath(Folder::Temporary, path, false);
}

bool OSXFileManager::getPlayerDataDirectory(ZinthFileString& path)
{
    if (!m_root.empty()) {
        std::string text = m_root;
        dropTrailingSlashes(text);
        // Below a root the folder sits directly in Library, not inside Application Support as it
        // does otherwise.
        path.assignUtf8(joinedPath(text, "Library/PlayerData").c_str());
        return createDirectory(path);
    }
    if (!getApplicationSupportDirectory(path))
        return false;
    path.appendPathCString("PlayerData");
    return createDirectory(path);
}

// ---- Changes

bool OSXFileManager::deleteFile(const ZinthFileString& path)
{
    if (::unlink(path.utf8()) != 0)
        return failWithErrno();
    return true;
}

bool OSXFileManager::renameFile(const ZinthFileString& newName, const ZinthFileString& path)
{
    if (newName.isEmpty() || path.isEmpty())
        return false;
    std::string name = newName.utf8();
    std::string from = path.utf8();
    std::string to = name;
    // A bare name stays in the item's folder: "/a/b" renamed to "c" becomes "/a/c". A name with a
    // '/' is used as the whole new path.
    if (name.find('/') == std::string::npos) {
        std::string folder = parentOfPath(from);
        if (!folder.empty())
            to = joinedPath(folder, name);
    }
    // moveItem does not replace an entry, so a taken name fails with the id for an existing
    // destination.
    if (!moveItem(from, to))
        return failWithErrno();
    return true;
}

bool OSXFileManager::createDirectory(const ZinthFileString& path)
{
    if (path.isEmpty())
        return false;
    std::string text = path.utf8();
    struct stat info {};
    // An existing directory is a success, while another kind of entry fails without setting
    // lastError.
    if (::stat(text.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    std::string built;
    size_t at = 0;
    if (text[0] == '/') {
        built = "/";
        at = 1;
    }
    // Builds the path one name at a time and makes what is missing. For "/a/b/c" with only "/a"
    // present, "/a/b" and then "/a/b/c" are created. Folders made before a failure are left in
    // place.
    while (at < text.size()) {
        size_t end = text.find('/', at);
        if (end == std::string::npos)
            end = text.size();
        // Doubled and trailing slashes give an empty name, which is stepped over.
        if (end == at) {
            ++at;
            continue;
        }
        // Kept before the name is added, since the new folder copies its owner and mode from this
        // one. It is empty for the first name of a relative path, where "." stands in.
        std::string above = built;
        built = built.empty() || built.back() == '/' ? built + text.substr(at, end - at)
                                                     : built + "/" + text.substr(at, end - at);
        at = end + 1;
        if (::stat(built.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
            continue;
        }
        if (::mkdir(built.c_str(), 0700) != 0) {
            // Made meanwhile by someone else: go on.
            if (errno == EEXIST && ::stat(built.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                continue;
            return failWithErrno();
        }
        // The new folder takes its owner, group and permissions from the
        // folder above it.
        struct stat parent {};
        if (::stat(above.empty() ? "." : above.c_str(), &parent) == 0) {
            if (::chown(built.c_str(), parent.st_uid, parent.st_gid) != 0) {
                // Not allowed to give it away: it stays the process's own.
            }
            ::chmod(built.c_str(), inheritedMode(parent.st_mode) | S_IRWXU);
        }
    }
    return true;
}

bool OSXFileManager::deleteEmptyDirectory(const ZinthFileString& path)
{
    struct stat info {};
    if (::lstat(path.utf8(), &info) != 0)
        return failWithErrno();
    // A link to a directory is removed itself and its target stays. rmdir refuses a folder that
    // has contents, which is reported as not empty.
    int result = S_ISLNK(info.st_mode) ? ::unlink(path.utf8()) : ::rmdir(path.utf8());
    if (result != 0)
        return failWithErrno();
    return true;
}

bool OSXFileManager::removeItem(const std::string& path)
{
    struct stat info {};
    // Leaves errno rather than lastError, so the callers decide how the failure is reported.
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return removeTree(path);
    return ::unlink(path.c_str()) == 0;
}

bool OSXFileManager::deleteDirectoryTree(const ZinthFileString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::lstat(path.utf8(), &info) != 0)
        return fail(kErrorNotFound);
    if (!removeItem(path.utf8()))
        return failWithErrno();
    return true;
}

bool OSXFileManager::moveToTrash(const ZinthFileString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::lstat(path.utf8(), &info) != 0)
        return fail(kErrorNotFound);
    // The device has no trash: the item goes.
    if (!removeItem(path.utf8()))
        failWithErrno();
    // Success is judged by the item being gone, not by the removal's result: if something else
    // removed it meanwhile, that is a success as well.
    return ::lstat(path.utf8(), &info) != 0;
}

bool OSXFileManager::copyOrMove(const ZinthFileString& source, const ZinthFileString& destination, bool overwrite,
                                bool move)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    std::string from = source.utf8();
    std::string to = destination.utf8();
    struct stat info {};
    // The source is checked before anything at the destination is deleted, so a missing source
    // costs nothing.
    if (::lstat(from.c_str(), &info) != 0)
        return fail(kErrorNotFound);
    // The results of the removals are not looked at here; the test that follows finds whatever is
    // still there.
    if (overwrite && ::lstat(to.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            removeTree(to);
        else
            deleteFile(destination);
    }
    // Reached with an entry in place either because overwriting was not asked for or because the
    // removal failed; both give the same error.
    if (::lstat(to.c_str(), &info) == 0)
        return fail(kErrorCannotDelete);
    // Its result is not used: if the folder is still missing, the move or copy below fails and
    // reports why.
    createParentDirectory(this, destination);
    if (move) {
        if (!moveItem(from, to))
            return failWithErrno();
        return true;
    }
    if (::access(from.c_str(), R_OK) != 0)
        return fail(kErrorAccessDenied);
    if (!copyItemTree(from, to)) {
        // Removing the partial copy changes errno, so the copy's own error is kept for
        // failWithErrno.
        int error = errno;
        // Nothing is left half copied.
        if (::lstat(to.c_str(), &info) == 0)
            removeItem(to);
        errno = error;
        return failWithErrno();
    }
    return true;
}

bool OSXFileManager::copyPath(const ZinthFileString& source, const ZinthFileString& destination, bool overwrite)
{
    return copyOrMove(source, destination, overwrite, false);
}

bool OSXFileManager::movePath(const ZinthFileString& source, const ZinthFileString& destination, bool overwrite)
{
    return copyOrMove(source, destination, overwrite, true);
}

bool OSXFileManager::createSymbolicLink(const ZinthFileString& linkPath, const ZinthFileString& targetPath)
{
    // symlink takes the target first, the reverse of this method's order. The target is stored as
    // text and need not exist.
    if (::symlink(targetPath.utf8(), linkPath.utf8()) != 0)
        return failWithErrno();
    return true;
}

bool OSXFileManager::readSymbolicLink(const ZinthFileString& linkPath, ZinthFileString& targetPath)
{
    char buffer[kLinkTargetLimit + 1];
    // The extra byte serves twice: a result that fills it shows a target over the limit, and
    // otherwise it holds the terminator.
    ssize_t n = ::readlink(linkPath.utf8(), buffer, sizeof buffer);
    if (n < 0)
        return failWithErrno();
    if (static_cast<size_t>(n) > kLinkTargetLimit)
        return fail(errorFromErrno(ENAMETOOLONG));
    buffer[n] = '\0';
    targetPath.assignUtf8(buffer);
    return true;
}

bool OSXFileManager::createUniqueEntry(const ZinthFileString& directory, ZinthFileString& path, bool asDirectory)
{
    std::string folder = directory.utf8();
    if (folder.empty())
        return fail(kErrorNotFound);
    for (uint64_t n = 0;; ++n) {
        std::string candidate = joinedPath(folder, "ZinthTmp" + std::to_string(n));
        struct stat info {};
        // lstat makes a dangling link count as a taken name too. With ZinthTmp0 and ZinthTmp1
        // present, ZinthTmp2 is tried next.
        if (::lstat(candidate.c_str(), &info) == 0)
            continue;
        if (asDirectory) {
            path.assignUtf8(candidate.c_str());
            if (::mkdir(candidate.c_str(), 0700) != 0) {
                // The name was taken between the check and mkdir, so the search moves on. Other
                // errors end it, since a missing or read-only folder would fail for each number.
                if (errno == EEXIST)
                    continue;
                return failWithErrno();
            }
            struct stat parent {};
            if (::stat(folder.c_str(), &parent) == 0)
                ::chmod(candidate.c_str(), inheritedMode(parent.st_mode) | S_IRWXU);
            return true;
        }
        // Never an existing file: a name taken meanwhile moves the search on.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            // Any other cause becomes the general I/O error here, whereas the directory branch
            // maps errno.
            return fail(kErrorIO);
        }
        ::close(fd);
        path.assignUtf8(candidate.c_str());
        return true;
    }
}

bool OSXFileManager::createTempFile(ZinthFileString& path)
{
    ZinthFileString folder;
    // The file is left empty and closed; nothing here removes it later, so that falls to the
    // caller.
    return getTemporaryDirectory(folder) && createUniqueEntry(folder, path, false);
}

bool OSXFileManager::createTempDirectory(ZinthFileString& path)
{
    ZinthFileString folder;
    return getTemporaryDirectory(folder) && createUniqueEntry(folder, path, true);
}

bool OSXFileManager::createUniqueFileIn(const ZinthFileString& directory, ZinthFileString& path)
{
    return createUniqueEntry(directory, path, false);
}

bool OSXFileManager::createUniqueDirectoryIn(const ZinthFileString& directory, ZinthFileString& path)
{
    return createUniqueEntry(directory, path, true);
}

bool OSXFileManager::makeTemporaryFileName(ZinthFileString& path)
{
    ZinthFileString folder;
    if (!getTemporaryDirectory(folder))
        return false;
    std::string pattern = joinedPath(folder.utf8(), "temp.XXXXXX");
    // The name is made in a buffer of 1,024 bytes and its terminator.
    if (pattern.size() > kLinkTargetLimit)
        return false;
    char buffer[kLinkTargetLimit + 1] = {};
    std::memcpy(buffer, pattern.c_str(), pattern.size());
    // mkstemp creates the file as it picks the name and writes the name into the buffer. The file
    // stays after the close, which keeps the name reserved until openWithFlags opens it.
    int fd = ::mkstemp(buffer);
    if (fd < 0)
        return false;
    ::close(fd);
    path.assignUtf8(buffer);
    return true;
}

// ---- Paths and URLs

bool OSXFileManager::getCanonicalPath(ZinthFileString& path)
{
    std::string text = path.utf8();
    if (text.empty() || text[0] != '/')
        return false;
    std::string normal = osxNormalisedPath(text);
    // Does one step per call: a text that needs tidying is tidied and returned, and only a tidy
    // one has its link looked up. "/a/../l" first gives "/l"; a second call follows l if it is a
    // link.
    if (normal != text) {
        path.assignUtf8(normal.c_str());
        return true;
    }
    struct stat info {};
    // A missing entry or one that is no link is already final, and the path stays as it is.
    if (::lstat(text.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return true;
    char target[PATH_MAX];
    ssize_t n = ::readlink(text.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    std::string next = target;
    // A relative target counts from the link's own folder: "/a/l" pointing to "t" gives "/a/t".
    // Any ".." in it is left for the next call.
    if (next[0] != '/')
        next = text.substr(0, text.rfind('/') + 1) + next;
    path.assignUtf8(next.c_str());
    return true;
}

bool OSXFileManager::pathToFileURL(const ZinthFileString& path, ZinthFileString& url)
{
    std::string text = path.utf8();
    // Only "~" alone or before a '/' means the home folder; "~name" is an ordinary relative name.
    if (!text.empty() && text[0] == '~' && (text.size() == 1 || text[1] == '/')) {
        ZinthFileString home;
        if (getHomeDirectory(home))
            text = std::string(home.utf8()) + text.substr(1);
    }
    if (text.empty() || text[0] != '/') {
        ZinthFileString current;
        if (!getCurrentDirectory(current))
            return false;
        text = joinedPath(current.utf8(), text);
    }
    std::string out = "file://";
    out.reserve(text.size() + 16);
    for (unsigned char c : text) {
        // Works byte by byte, so a non-ASCII character becomes one escape per UTF-8 byte: U+00E9
        // gives "%C3%A9".
        if (isUrlPathCharacter(c))
            out.push_back(static_cast<char>(c));
        else
            appendEscaped(out, c);
    }
    if (out != "file://localhost/" && out != "file://" && out.size() > 7 && out.back() == '/')
        out.pop_back();
    url.assignUtf8(out.c_str());
    return true;
}

bool OSXFileManager::fileURLToPath(const ZinthFileString& url, ZinthFileString& path)
{
    std::string text = url.utf8();
    // A literal '#' starts the fragment; an escaped one ("%23") is part of
    // a name and stays one after the decoding below.
    const size_t fragment = text.find('#');
    if (fragment != std::string::npos)
        text.erase(fragment);
    // Decoding and then escaping again gives one uniform spelling, whether the URL came escaped,
    // plain or mixed.
    if (text.find('%') != std::string::npos)
        text = percentDecoded(text);
    // Escaped again as a URL text, with '?' and '#' kept in the name.
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 4);
    for (unsigned char c : text) {
        // '%' is escaped so that the last decoding restores it: "%2523" becomes "%23" here, goes
        // back to "%2523", and ends as the name "%23".
        if (c == '?' || c == '%' || c == '#' || !isUrlTextCharacter(c))
            appendEscaped(escaped, c);
        else
            escaped.push_back(static_cast<char>(c));
    }
    // The URL's path: after the scheme and the authority, up to a fragment.
    size_t at = 0;
    size_t colon = escaped.find(':');
    // A colon counts as the end of a scheme only after a letter followed by letters, digits, '+',
    // '-' or '.'. In "/a:b" it is therefore part of a name.
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(escaped[0]))) {
        bool scheme = true;
        for (size_t i = 1; i < colon; ++i) {
            char c = escaped[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
                scheme = false;
        }
        if (scheme)
            at = colon + 1;
    }
    if (escaped.compare(at, 2, "//") == 0) {
        size_t slash = escaped.find('/', at + 2);
        at = slash == std::string::npos ? escaped.size() : slash;
    }
    size_t end = escaped.find('#', at);
    std::string decoded = percentDecoded(escaped.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // A path holding a NUL would name another file than the text says.
    if (decoded.find('\0') != std::string::npos)
        return false;
    path.assignUtf8(decoded.c_str());
    return true;
}

// ---- Iterators

IFileIterator* OSXFileManager::openDirectoryIterator(const ZinthFileString& path, FileIteratorEntry& first)
{
    if (!exists(path))
        return nullptr;
    OSXFileIterator* iterator = OSXFileIterator::open(path.utf8());
    if (!iterator)
        return nullptr;
    // The first entry is handed out here, so the caller uses it before calling next. An empty
    // directory gives null just like one that cannot be opened.
    if (!iterator->next(first)) {
        delete iterator;
        return nullptr;
    }
    return iterator;
}

IFileIterator* OSXFileManager::openVolumeIterator(FileIteratorEntry& first)
{
    first.kind = 1;
    first.path.assignUtf8("/");
    // The root has already been delivered through the first entry, and the caller owns the
    // iterator that ends the list.
    return new TrivialVolumeIterator;
}
