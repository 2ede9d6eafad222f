/*
 * Takes a file-system item out of its folder and puts it in the user's trash. The path is checked
 * and a name derived from it, the folders are made, then a loop looks for a free name. Creating
 * the description file claims a name, and the item is moved only after its description is written.
 * A failed write or move gives the claim back by deleting that file.
 */
#include "api/filesystem/FileTrash.h"

#include "host/found/Paths.h"
#include "player/foundation/platform/CoreFileManager.h"
#include "player/security/OSXFileManager.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {

namespace {

// Names tried before the trash is taken as full.
constexpr int kTrashNameAttempts = 10000;
constexpr mode_t kTrashFolderMode = 0700;
constexpr mode_t kTrashInfoMode = 0600;

bool makeFolder(const std::string& path)
{
    // mkdir makes a single level, so callers must go from the parent down. A folder that is
    // already there counts as made.
    return ::mkdir(path.c_str(), kTrashFolderMode) == 0 || errno == EEXIST;
}

// The deletion time in local time, as the rules write it.
std::string deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int descriptor, const std::string& text)
{
    size_t written = 0;
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string FileTrash::trashFolder()
{
    return host::Paths::appendingPathComponent(host::Paths::applicationSupportDirectory(), "Trash");
}

bool FileTrash::moveToTrash(CoreFileManager* files, const ZinthFileString& path)
{
    const std::string item = path.utf8();
    struct stat info {};
    // lstat looks at a link itself, so a link whose target is gone can still be trashed.
    if (item.empty() || ::lstat(item.c_str(), &info) != 0) {
        files->setLastError(OSXFileManager::kErrorNotFound);
        return false;
    }
    const std::string standard = host::Paths::standardizePath(item);
    const std::string name = host::Paths::lastPathComponent(standard);
    if (name.empty() || name == "/") {
        // The root is no item to remove.
        files->setLastError(OSXFileManager::kErrorAccessDenied);
        return false;
    }
    const std::string trash = trashFolder();
    const std::string filesFolder = trash + "/files";
    const std::string infoFolder = trash + "/info";
    // The chain stops at the first folder that fails, so errno still belongs to that mkdir.
    if (!makeFolder(host::Paths::deletingLastPathComponent(trash)) || !makeFolder(trash) ||
        !makeFolder(filesFolder) || !makeFolder(infoFolder)) {
        files->setLastError(OSXFileManager::errorFromErrno(errno));
        return false;
    }
    const std::string description = "[Trash Info]\nPath=" + host::Paths::addingPercentEscapes(standard) +
                                     "\nDeletionDate=" + deletionDate() + "\n";
    for (int attempt = 1; attempt <= kTrashNameAttempts; ++attempt) {
        // For "a.txt" the names are "a.txt", "a.txt.2", "a.txt.3" and so on; the number follows
        // the extension.
        const std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
        const std::string infoPath = infoFolder + "/" + candidate + ".trashinfo";
        const std::string target = filesFolder + "/" + candidate;
        // O_EXCL makes the test and the claim one step: if the description exists, open fails with
        // EEXIST and the next name is tried.
        const int descriptor = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kTrashInfoMode);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            files->setLastError(OSXFileManager::errorFromErrno(errno));
            return false;
        }
        struct stat taken {};
        if (::lstat(target.c_str(), &taken) == 0) {
            // An item without its description holds the name.
            ::close(descriptor);
            ::unlink(infoPath.c_str());
            continue;
        }
        const bool described = writeAll(descriptor, description);
        // Saved at once, because close and unlink may overwrite errno.
        const int writeError = errno;
        ::close(descriptor);
        if (!described) {
            ::unlink(infoPath.c_str());
            files->setLastError(OSXFileManager::errorFromErrno(writeError));
            return false;
        }
        // No error is set here, so the one movePath left stands.
        if (!files->movePath(path, ZinthFileString(target.c_str()), false)) {
            ::unlink(infoPath.c_str());
            return false;
        }
        return ::lstat(item.c_str(), &info) != 0;
    }
    files->setLastError(OSXFileManager::kErrorIO);
    return false;
}

}  // namespace tolvane
