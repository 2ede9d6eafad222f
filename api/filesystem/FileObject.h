// The native side of File: the path questions (separator, character set,
// the standard directories, the application's ids, file URLs, canonical
// paths, root directories and the access checks the compiled class runs
// before it touches a path), the queries and synchronous operations on the
// file system, the asynchronous operations (one pending FileBackgroundWork
// per File), and the operations that have no service on this device (the
// browse dialogs, the downloaded mark, the black list, opening with the
// default application).
//
// Every native works through the player's API file manager (a
// CTFileManager) on the main thread; the asynchronous works use the
// background worker's own manager. Paths travel as UTF-8.
//
// Included by the compiled class library, which sees the generated slot
// structures.
#pragma once

#include "api/net/FileReferenceObject.h"
#include "player/foundation/text/ZinthFileString.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>
#include <string>

class CoreFileManager;

namespace tolvane {

class ArrayObject;
class IconObject;
class FileBackgroundWork;

class FileObject final : public FileReferenceObject {
public:
    // Errors.
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kFeatureUnavailable = 2014;
    static constexpr int32_t kFileIOError = 2038;
    static constexpr int32_t kIllegalPath = 3000;
    static constexpr int32_t kNotFound = 3003;
    static constexpr int32_t kNotADirectory = 3007;
    static constexpr int32_t kContainingDirectory = 3014;
    static constexpr int32_t kBrowseUnsupported = 3230;

    // Entries of these kinds are left out of listings.
    static bool isSkippedEntryKind(uint32_t kind) { return kind == 2 || kind == 3; }

    FileObject(VTable* vtable, ScriptObject* delegate);
    ~FileObject() override;

    // ---- Natives: questions (FilePaths.cpp)
    // IllegalOperationError 2037 without a path; else the path with each
    // link resolved and each name as stored on disk (letter case), repeated
    // until it settles (at most 30 passes; unchanged when it never does).
    String* _getCanonicalPath();
    bool _exists();
    bool _isHidden();
    bool _isDirectory();
    bool _isPackage();
    bool _isSymbolicLink();
    IconObject* get_icon();
    double get_spaceAvailable();
    void _setFileInfo(String* path, uint32_t flags, uint32_t redline) { setFileInfo(path, flags, redline); }

    // ---- Natives: synchronous operations (FileOperations.cpp); failures
    // raise IOError with the file manager's error id.
    void createDirectory();
    void deleteFile();
    void deleteDirectory(bool deleteDirectoryContents);
    // Into the trash folder of the XDG rules (IOError 3003 when nothing is
    // at the path).
    void moveToTrash();
    void copyTo(FileReferenceObject* newLocation, bool overwrite);
    void moveTo(FileReferenceObject* newLocation, bool overwrite);
    ArrayObject* getDirectoryListing();

    // ---- Natives: asynchronous operations (FileBackgroundWork.cpp)
    void copyToAsync(FileReferenceObject* newLocation, bool overwrite);
    void moveToAsync(FileReferenceObject* newLocation, bool overwrite);
    void deleteFileAsync();
    void deleteDirectoryAsync(bool deleteDirectoryContents);
    void moveToTrashAsync();
    void getDirectoryListingAsync();
    // Detaches the pending work: it runs to its end, and no event follows.
    void _cancel();

    // ---- Natives without a service here (FileStubs.cpp)
    // "ioError" 3230 at once, whatever the path.
    void browseForOpen(String* title, ArrayObject* typeFilter);
    void browseForOpenMultiple(String* title, ArrayObject* typeFilter);
    void browseForSave(String* title);
    void browseForDirectory(String* title);
    void _setDownloadedStatus(bool value);
    bool _getDownloadedStatus();
    bool _isBlackListed();
    // IOError always.
    void _openWithDefaultApplication();

    // ---- Guards (checkPathSet is FileReferenceObject's)
    // IllegalOperationError 2037 without a path.
    void requirePath();
    // TypeError 2007 "destination" for null, 2037 for a destination without
    // a path.
    void checkDestination(FileReferenceObject* destination);

    // ---- The pending asynchronous work (not counted: the work holds this
    // object).
    FileBackgroundWork* pendingWork() const { return m_pendingWork; }
    void setPendingWork(FileBackgroundWork* work) { m_pendingWork = work; }

    // The path as the file manager takes it; IOError 3000 for a path that a
    // zero byte would cut short.
    ZinthFileString managerPath();
    // The manager's deleteFile, refusing a folder (not a link to one) as
    // "Not a file." (3006) before it is tried.
    static bool deleteFileOnly(CoreFileManager* files, const ZinthFileString& path);
    // The child path of a listing: the directory, a '/' unless it ends with
    // one, the name.
    static std::string childPath(const std::string& directory, const std::string& name);
    // Whether the destination is the source or one of its folders: each
    // path passed once through the manager's canonical step (a failing one
    // keeps its text), the source cut back a component at a time to the
    // destination's length, then compared.
    static bool isSameOrAncestorPath(CoreFileManager* files, const std::string& destination,
                                     const std::string& source);
    // The containment rule of copies and moves: the destination is the
    // source, one of its folders, or lies inside the source (links
    // followed), where a copy would keep finding its own new entries.
    static bool isContainmentConflict(CoreFileManager* files, const std::string& destination,
                                      const std::string& source);
    // Whether the normalised path stays inside the root folder once links
    // are followed: the deepest part of the path that exists is resolved and
    // must lie in the resolved root (a root that does not exist is compared
    // as text).
    static bool pathStaysWithin(const std::string& root, const std::string& path);
    // A new File of the path (no constructor argument) carrying the flags
    // and the redline.
    FileObject* newFileWithInfo(const std::string& path, uint32_t flags, uint32_t redline);

private:
    // Raises IOError with the API manager's last error.
    [[noreturn]] void raiseManagerError();

    FileBackgroundWork* m_pendingWork = nullptr;
};

class FileClass final : public ClassClosure {
public:
    static constexpr int32_t kFileClassId = 405;
    static constexpr int32_t kFileListEventClassId = 261;

    explicit FileClass(VTable* cvtable);
    ~FileClass() override;

    // Content must hold "file" to make a File.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // ---- Natives (FilePaths.cpp)
    String* initSeparator();
    // The character set of the process's locale (LC_ALL, LC_CTYPE, LANG),
    // by the player's character-set table; "macintosh" when it names none.
    String* initSystemCharset();
    String* initUserDir();
    String* initDocumentsDir();
    String* initDesktopDir();
    String* initAppDataDirRoot();
    // "file", then the native path of the application object's directory.
    String* initAppResourceDir();
    String* _getAppId();
    String* _getPubId();
    String* urlFromPath(String* path);
    String* pathFromUrl(String* url);
    String* _getNativePathFor(FileReferenceObject* file);
    String* _getNativePath(FileReferenceObject* file);
    uint32_t _getRedlineFor(FileReferenceObject* file);
    uint32_t _getFlagsFor(FileReferenceObject* file);
    Atom _checkAccessFor(FileReferenceObject* file);
    Atom _checkPathAccessFor(FileReferenceObject* file);
    Atom _checkUpdateFor(FileReferenceObject* file);
    ArrayObject* getRootDirectories();
    // ---- (FileOperations.cpp)
    String* _createTempFile();
    String* _createTempDirectory();

    // The interned "resolvePath", the method the asynchronous listing calls.
    String* resolvePathName() const { return m_resolvePathName; }
    // The file manager of the class's player.
    CTFileManager* fileManager();

private:
    // A standard directory through the manager; 2014 when it has none.
    template <class Query>
    String* standardDirectory(Query query);
    [[noreturn]] void throwIllegalOperation(int32_t id);

    Krgc::WriteBarrierRC<String*> m_resolvePathName;

public:
    // Last: the class's declared slots.
    aot::api::FileClassSlots slots;
};

}  // namespace tolvane
