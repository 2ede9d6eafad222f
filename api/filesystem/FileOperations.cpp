// File natives that change the file system on the player's thread, the
// synchronous listing and the temporary files, each through the player's
// API file manager; a failure raises IOError with the manager's error id.
#include "api/filesystem/FileObject.h"

#include "api/filesystem/FileBackgroundWork.h"
#include "api/filesystem/FileTrash.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/files/CTFileManager.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace tolvane {

// An empty directory also gets the slash, so "" and "a" give "/a"; "/" and "a" give "/a" too, and
// "/home" and "a" give "/home/a". The emptiness test must stay first, because back() on an empty
// string is undefined.
std::string FileObject::childPath(const std::string& directory, const std::string& name)
{
    std::string child;
    child.reserve(directory.size() + 1 + name.size());
    child = directory;
    if (child.empty() || child.back() != '/')
        child.push_back('/');
    child += name;
    return child;
}

// With destination "/a/b" and source "/a/b/c/d" the source is cut to "/a/b/c", then "/a/b", and
// matches. With destination "/a/bc" and source "/a/b/cd/e" the cuts give "/a/b/cd", then "/a/b",
// which is shorter than the destination, so the answer is false. Cutting whole components keeps a
// shared name prefix from counting as a folder.
bool FileObject::isSameOrAncestorPath(CoreFileManager* files, const std::string& destination,
                                      const std::string& source)
{
    ZinthFileString canonicalDestination(destination.c_str());
    ZinthFileString canonicalSource(source.c_str());
    // One pass each; a failing pass keeps the text.
    {
        ZinthFileString pass(canonicalDestination);
        if (files->resolvePathStep(pass, true))
            canonicalDestination = pass;
    }
    {
        ZinthFileString pass(canonicalSource);
        if (files->resolvePathStep(pass, true))
            canonicalSource = pass;
    }
    const std::string target = canonicalDestination.utf8();
    std::string cut = canonicalSource.utf8();
    while (cut.size() > target.size()) {
        // The last component goes; a path that stops shrinking ends the test.
        size_t slash = cut.find_last_of('/');
        std::string shorter;
        if (slash == std::string::npos)
            shorter.clear();
        else if (slash == 0)
            shorter = "/";
        else
            shorter = cut.substr(0, slash);
        // This happens for "/" against an empty destination: the cut gives "/" again, and without
        // the return the loop would not end.
        if (shorter.size() >= cut.size())
            return false;
        cut = std::move(shorter);
    }
    return cut.size() == target.size() && cut == target;
}

namespace {

// The path without its last component ("/" stays "/").
std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// False when realpath fails, for example on a missing path or a dangling link, and then out keeps
// its old value. Given a null buffer, realpath allocates the result, so it is freed here once
// copied.
bool resolvedPath(const std::string& path, std::string* out)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    *out = resolved;
    std::free(resolved);
    return true;
}

// Compares text only, so both paths must already be resolved or deliberately unresolved. The
// character after the prefix must be a slash: "/a/b" lies in "/a", but "/ab" does not. The root
// "/" needs its own case because it already ends in the slash that the general test looks for
// after it.
bool liesIn(const std::string& path, const std::string& root)
{
    if (root == "/")
        return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// The destination of a copy or move of the source as the manager takes it:
// IOError 3000 for a path a zero byte would cut short, 3014 when it is the
// source or one of its folders or lies inside the source.
ZinthFileString transferDestination(FileObject* source, FileReferenceObject* newLocation)
{
    newLocation->checkPathSet();
    // This test has to come before the c_str() calls below, which stop at the first zero byte and
    // would check and use a shorter path.
    if (newLocation->nativePath().find('\0') != std::string::npos)
        source->toplevel()->throwIOError(FileObject::kIllegalPath);
    if (FileObject::isContainmentConflict(source->fileManager(), newLocation->nativePath(), source->nativePath()))
        source->toplevel()->throwIOError(FileObject::kContainingDirectory);
    return ZinthFileString(newLocation->nativePath().c_str());
}

}  // namespace

// For root "/app" and path "/app/link/new", where link points to "/etc" and new does not exist,
// the probe backs up to "/app/link", resolves to "/etc" and the answer is false.
bool FileObject::pathStaysWithin(const std::string& root, const std::string& path)
{
    struct stat info {};
    std::string realRoot;
    if (::lstat(root.c_str(), &info) != 0 || !resolvedPath(root, &realRoot))
        return liesIn(path, root);
    // The deepest existing part; what lies below it does not exist, so it
    // holds no link.
    std::string probe = path;
    // lstat looks at a link itself, so a dangling link counts as existing and stops the walk. Its
    // realpath then fails below and the path is refused, instead of being judged by the link's
    // parent folder.
    while (!probe.empty() && ::lstat(probe.c_str(), &info) != 0) {
        if (probe == "/")
            break;
        probe = parentOf(probe);
    }
    std::string realProbe;
    // The probe is empty when a relative path has no existing part; there is nothing to resolve,
    // so the path does not count as inside.
    if (probe.empty() || !resolvedPath(probe, &realProbe))
        return false;
    return liesIn(realProbe, realRoot);
}

// The first test covers a destination at or above the source, the second one below it. For source
// "/a" and destination "/a/b/new" the first finds no match, while the second resolves the deepest
// existing part and finds it inside "/a".
bool FileObject::isContainmentConflict(CoreFileManager* files, const std::string& destination,
                                       const std::string& source)
{
    return isSameOrAncestorPath(files, destination, source) || pathStaysWithin(source, destination);
}

FileObject* FileObject::newFileWithInfo(const std::string& path, uint32_t flags, uint32_t redline)
{
    PlayerToplevel* top = playerToplevel();
    auto* made = static_cast<FileObject*>(top->constructWithSignature(top->resolveClassById(FileClass::kFileClassId), ""));
    String* text = core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(path.data()),
                                             static_cast<int32_t>(path.size()), false);
    // The path is set after construction because the empty signature passes the constructor
    // nothing.
    made->setFileInfo(text, flags, redline);
    return made;
}

void FileObject::createDirectory()
{
    checkPathSet();
    if (!fileManager()->createDirectory(managerPath()))
        raiseManagerError();
}

bool FileObject::deleteFileOnly(CoreFileManager* files, const ZinthFileString& path)
{
    // Linux refuses to unlink a folder with EISDIR, which the manager does
    // not map; a folder is not a file.
    if (files->isDirectory(path) && !files->isSymbolicLink(path)) {
        // Callers learn the reason from the manager's last error, which raiseManagerError reads.
        // Without this line they would report whatever an earlier call left there.
        files->setLastError(OSXFileManager::kErrorNotAFile);
        return false;
    }
    return files->deleteFile(path);
}

void FileObject::deleteFile()
{
    checkPathSet();
    if (!deleteFileOnly(fileManager(), managerPath()))
        raiseManagerError();
}

void FileObject::deleteDirectory(bool deleteDirectoryContents)
{
    checkPathSet();
    CTFileManager* files = fileManager();
    // The path is taken before either deletion is chosen, so a zero byte raises 3000 with nothing
    // removed.
    const ZinthFileString path = managerPath();
    const bool done = deleteDirectoryContents ? files->deleteDirectoryTree(path) : files->deleteEmptyDirectory(path);
    if (!done)
        raiseManagerError();
}

void FileObject::moveToTrash()
{
    checkPathSet();
    if (!FileTrash::moveToTrash(fileManager(), managerPath()))
        raiseManagerError();
}

// The destination is checked before the source, so a null destination is reported first. The
// source goes through checkFileSelected, as in the queries that only read; moveTo, which changes
// the source, uses checkPathSet like the deletions.
void FileObject::copyTo(FileReferenceObject* newLocation, bool overwrite)
{
    checkDestination(newLocation);
    checkFileSelected();
    const ZinthFileString destination = transferDestination(this, newLocation);
    if (!fileManager()->copyPath(managerPath(), destination, overwrite))
        raiseManagerError();
}

void FileObject::moveTo(FileReferenceObject* newLocation, bool overwrite)
{
    checkDestination(newLocation);
    checkPathSet();
    const ZinthFileString destination = transferDestination(this, newLocation);
    if (!fileManager()->movePath(managerPath(), destination, overwrite))
        raiseManagerError();
}

ArrayObject* FileObject::getDirectoryListing()
{
    checkFileSelected();
    CTFileManager* files = fileManager();
    const ZinthFileString path = managerPath();
    // Existence is tested first so that a missing path raises 3003 and not the 3007 meant for
    // something that is there but is no folder.
    if (!files->exists(path))
        toplevel()->throwIOError(kNotFound);
    if (!files->isDirectory(path))
        toplevel()->throwIOError(kNotADirectory);
    std::vector<std::string> names;
    FileBackgroundWork::listNames(files, path, names);
    ArrayObject* listing =
        static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray(static_cast<uint32_t>(names.size()));
    // Read once from the listed folder and handed to every child, so the entries carry the same
    // flags and redline as their parent.
    const uint32_t flags = getSelectionFlags();
    const uint32_t redline = getFileInfoValue();
    for (const std::string& name : names) {
        const Atom child = newFileWithInfo(childPath(nativePath(), name), flags, redline)->toAtom();
        listing->push(&child, 1);
    }
    return listing;
}

String* FileClass::_createTempFile()
{
    PlayerAvmCore::of(core())->checkCallerPermission("fileWrite", nullptr);
    CTFileManager* files = fileManager();
    ZinthFileString path;
    // A missing manager and a failed creation both end as IllegalOperationError 2014; the
    // manager's own error id is not passed on, unlike in the instance operations.
    if (!files || !files->createTempFile(path))
        throwIllegalOperation(FileObject::kFeatureUnavailable);
    return core()->newStringFromUtf8CString(path.utf8());
}

String* FileClass::_createTempDirectory()
{
    PlayerAvmCore::of(core())->checkCallerPermission("fileWrite", nullptr);
    CTFileManager* files = fileManager();
    ZinthFileString path;
    if (!files || !files->createTempDirectory(path))
        throwIllegalOperation(FileObject::kFeatureUnavailable);
    return core()->newStringFromUtf8CString(path.utf8());
}

}  // namespace tolvane
