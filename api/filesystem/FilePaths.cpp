// File natives that answer questions about paths: the separator, the system
// character set, the standard directories, the application's ids, file URLs,
// native paths, flags and redlines, the access checks, the root directories,
// the canonical path, and the queries about what is at a path.
#include "api/filesystem/FileObject.h"

#include "api/desktop/ApplicationObject.h"
#include "api/filesystem/FileBackgroundWork.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/CharsetTable.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstdlib>
#include <span>
#include <strings.h>
#include <cstring>
#include <string>

namespace tolvane {

namespace {

// The code page of a process whose locale names no character set the
// table knows.
constexpr int kMacintoshCodePage = 10000;

// The buffer's length is used, not a search for the end, so zero bytes survive. urlFromPath and
// pathFromUrl depend on this to find and refuse them. Null gives an empty string.
std::string utf8Of(String* text)
{
    if (!text)
        return std::string();
    StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

// The length runs to the first zero byte, so text that may hold one has to be converted with its
// own size instead, as _getCanonicalPath and _getNativePathFor do.
String* stringOfPath(AvmCore* core, const ZinthFileString& path)
{
    const char* text = path.utf8();
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)),
                                   false);
}

// The character-set part of a locale name ("en_US.UTF-8@euro" gives
// "UTF-8"); empty when it has none.
std::string localeCodeset()
{
    // The first variable that is set and not empty decides alone. With LC_ALL=C and
    // LANG=en_US.UTF-8 the result is empty, because LC_ALL has no dot and LANG is not consulted.
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : names) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string locale(value);
        const size_t dot = locale.find('.');
        if (dot == std::string::npos)
            return std::string();
        // The search starts at the dot, so an '@' before it is ignored and the length below cannot
        // go negative. In "en_US.UTF-8@euro" the dot is at 5 and the '@' at 11, which leaves 11 -
        // 5 - 1 = 5 characters.
        const size_t at = locale.find('@', dot);
        return locale.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
    }
    return std::string();
}

}  // namespace

// ---- The object

FileObject::FileObject(VTable* vtable, ScriptObject* delegate) : FileReferenceObject(vtable, delegate)
{
    m_pendingWork = nullptr;
}

FileObject::~FileObject()
{
    // A pending work lets its File go: it finishes without an event.
    if (m_pendingWork)
        m_pendingWork->detach();
    m_pendingWork = nullptr;
}

void FileObject::requirePath()
{
    if (!hasPath())
        throwIllegalOperation(kInvalidCallError);
}

void FileObject::checkDestination(FileReferenceObject* destination)
{
    if (!destination)
        toplevel()->throwTypeErrorWithName(kNullArgument, "destination");
    if (!destination->hasPath())
        throwIllegalOperation(kInvalidCallError);
}

// For "/tmp/a", a zero byte and "b", the conversion alone would hand the manager "/tmp/a". Natives
// that pass their path through here raise before the manager is asked to act on it.
ZinthFileString FileObject::managerPath()
{
    // A zero byte would end the path early and name another file.
    if (nativePath().find('\0') != std::string::npos)
        toplevel()->throwIOError(kIllegalPath);
    return ZinthFileString(nativePath().c_str());
}

// Call this directly after the failing operation, since another manager call may replace the last
// error. Without a manager, or with no error recorded, the general id 2038 is raised. It does not
// return, so callers need no return after it.
void FileObject::raiseManagerError()
{
    CTFileManager* files = fileManager();
    const int32_t error = files ? files->getLastError() : 0;
    toplevel()->throwIOError(error ? error : kFileIOError);
}

String* FileObject::_getCanonicalPath()
{
    // Only the presence of a path is required; unlike the queries below, this does not call
    // checkFileSelected. The early return for a zero byte must stay ahead of managerPath, which
    // would raise 3000 for it.
    requirePath();
    // A path a zero byte would cut has no canonical form: it stays.
    if (nativePath().find('\0') != std::string::npos)
        return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(nativePath().data()),
                                         static_cast<int32_t>(nativePath().size()), false);
    ZinthFileString path = managerPath();
    // The steps work on a local copy, so the File keeps the path it was given.
    resolvePathFully(fileManager(), path);
    return stringOfPath(core(), path);
}

// This and the four queries below share one order: checkFileSelected, then managerPath, which may
// raise 3000, then the manager's answer returned unchanged. A new query on the file system should
// keep that order, so that the file system is not asked before the check.
bool FileObject::_exists()
{
    checkFileSelected();
    return fileManager()->exists(managerPath());
}

bool FileObject::_isHidden()
{
    checkFileSelected();
    return fileManager()->isHidden(managerPath());
}

bool FileObject::_isDirectory()
{
    checkFileSelected();
    return fileManager()->isDirectory(managerPath());
}

bool FileObject::_isPackage()
{
    checkFileSelected();
    return fileManager()->isPackage(managerPath());
}

bool FileObject::_isSymbolicLink()
{
    checkFileSelected();
    return fileManager()->isSymbolicLink(managerPath());
}

IconObject* FileObject::get_icon()
{
    // The platform file reference has no icon here.
    checkFileSelected();
    return nullptr;
}

// A failed query gives 0 and raises nothing, so 0 can mean a full volume or one that could not be
// measured.
double FileObject::get_spaceAvailable()
{
    checkFileSelected();
    requirePath();
    double freeBytes = 0;
    if (!fileManager()->getFreeSpace(managerPath(), &freeBytes))
        return 0;
    return freeBytes;
}

// ---- The class

FileClass::FileClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    m_resolvePathName = core()->internConstantCString("resolvePath");
}

FileClass::~FileClass()
{
    m_resolvePathName = nullptr;
}

ScriptObject* FileClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    // The permission to use files comes before the object exists.
    PlayerAvmCore::of(core())->checkCallerPermission("file", nullptr);
    return ClassClosure::createSized<FileObject>(ivtable, prototype);
}

// Null when the class's core has no player. The class natives that use the manager therefore test
// it before the first call.
CTFileManager* FileClass::fileManager()
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(static_cast<ClassClosure*>(this));
    return player ? player->getApiFileManager() : nullptr;
}

void FileClass::throwIllegalOperation(int32_t id)
{
    ErrorClass::throwError(PlayerToplevel::of(toplevel())->resolveClassById(FileObject::kIllegalOperationErrorClassId),
                           id);
}

String* FileClass::initSeparator()
{
    static const char kSeparator[2] = {'/', '\0'};
    return core()->internConstantCString(kSeparator);
}

// The locale's name is turned into a code page, and the page back into the first name the table
// lists for it, so an alias comes out as that first name. No name or an unknown one falls back to
// page 10000; if the table lacks that too, 2014 is raised.
String* FileClass::initSystemCharset()
{
    // The stored table itself, walked in its order: no player's name table
    // is needed, so a core without a player answers too.
    const std::span<const uint8_t> table = storedCharsetTable();
    const auto codePageOfName = [&](const std::string& name) {
        // An entry is a code page in two bytes, high byte first, then a name ended by a zero byte;
        // a page of 0 ends the table. The bytes 0x27 0x10 would read as 0x2710 = 10000. The bound
        // leaves room for the page and at least one byte of name.
        for (size_t at = 0; at + 2 < table.size() && (table[at] | table[at + 1]);) {
            const int codePage = (table[at] << 8) | table[at + 1];
            const char* entry = reinterpret_cast<const char*>(table.data() + at + 2);
            // Letter case is ignored because locales spell the same set differently: "utf-8" and
            // "UTF-8" match the same entry.
            if (::strcasecmp(entry, name.c_str()) == 0)
                return codePage;
            // Moves past the page, the name and its zero byte; a three-letter name takes 2 + 3 + 1
            // = 6 bytes. The walk depends on every name being terminated.
            at += 2 + std::strlen(entry) + 1;
        }
        return -1;
    };
    const auto nameOfCodePage = [&](int codePage) -> const char* {
        for (size_t at = 0; at + 2 < table.size() && (table[at] | table[at + 1]);) {
            const char* entry = reinterpret_cast<const char*>(table.data() + at + 2);
            if (((table[at] << 8) | table[at + 1]) == codePage)
                return entry;
            at += 2 + std::strlen(entry) + 1;
        }
        return nullptr;
    };
    const std::string codeset = localeCodeset();
    int codePage = codeset.empty() ? -1 : codePageOfName(codeset);
    // Both an empty locale part and a name the table does not know arrive here as -1.
    if (codePage <= 0 || !nameOfCodePage(codePage))
        codePage = kMacintoshCodePage;
    const char* name = nameOfCodePage(codePage);
    if (!name)
        throwIllegalOperation(FileObject::kFeatureUnavailable);
    return core()->newStringFromUtf8CString(name);
}

// The query receives the manager and the path to fill and returns whether it found the directory.
// Sharing this keeps the four directory natives alike: a missing manager and a failed query both
// raise, and script does not receive a null path.
template <class Query>
String* FileClass::standardDirectory(Query query)
{
    CTFileManager* files = fileManager();
    ZinthFileString path;
    if (!files || !query(files, path))
        throwIllegalOperation(FileObject::kFeatureUnavailable);
    return stringOfPath(core(), path);
}

String* FileClass::initUserDir()
{
    return standardDirectory([](CTFileManager* f, ZinthFileString& p) { return f->getUserDirectory(p); });
}

String* FileClass::initDocumentsDir()
{
    return standardDirectory([](CTFileManager* f, ZinthFileString& p) { return f->getDocumentsDirectory(p); });
}

String* FileClass::initDesktopDir()
{
    return standardDirectory([](CTFileManager* f, ZinthFileString& p) { return f->getDesktopDirectory(p); });
}

String* FileClass::initAppDataDirRoot()
{
    return standardDirectory(
        [](CTFileManager* f, ZinthFileString& p) { return f->getApplicationSupportDirectory(p); });
}

String* FileClass::initAppResourceDir()
{
    PlayerAvmCore* c = PlayerAvmCore::of(core());
    c->checkCallerPermission("file", nullptr);
    // The cast gives null when the dispatcher is absent or is not an ApplicationObject. That case
    // and an application without a directory both end in the TypeError 2007 below.
    auto* application = dynamic_cast<ApplicationObject*>(c->applicationDispatcher());
    FileObject* directory = application ? application->getApplicationDirectory() : nullptr;
    if (!directory)
        toplevel()->throwTypeErrorWithName(FileObject::kNullArgument, "fileReference");
    // The general permission above does not cover this particular path, so the directory's own
    // access check runs before its text is handed out.
    directory->checkPathAccess();
    return c->newStringFromUtf8CString(directory->nativePath().c_str());
}

// The callout's id wins over the core's own. If both are null, null is returned, whereas _getPubId
// gives an empty string in that case.
String* FileClass::_getAppId()
{
    PlayerAvmCore* c = PlayerAvmCore::of(core());
    String* id = c->calloutApplicationID();
    return id ? id : c->applicationID();
}

String* FileClass::_getPubId()
{
    PlayerAvmCore* c = PlayerAvmCore::of(core());
    String* id = c->calloutPublisherID();
    if (!id)
        id = c->publisherID();
    return id ? id : core()->kEmptyString;
}

// A null path becomes empty text, and the manager decides on it. A missing manager, a zero byte
// and a failed conversion all raise 2037. The zero byte is tested before c_str(), which would
// otherwise convert only the part in front of it; pathFromUrl works the same way in the other
// direction.
String* FileClass::urlFromPath(String* path)
{
    CTFileManager* files = fileManager();
    const std::string text = utf8Of(path);
    ZinthFileString url;
    if (!files || text.find('\0') != std::string::npos || !files->pathToFileURL(ZinthFileString(text.c_str()), url))
        throwIllegalOperation(FileObject::kInvalidCallError);
    return stringOfPath(core(), url);
}

String* FileClass::pathFromUrl(String* url)
{
    CTFileManager* files = fileManager();
    const std::string text = utf8Of(url);
    ZinthFileString path;
    if (!files || text.find('\0') != std::string::npos || !files->fileURLToPath(ZinthFileString(text.c_str()), path))
        throwIllegalOperation(FileObject::kInvalidCallError);
    return stringOfPath(core(), path);
}

// Gives the stored path as it is, with its full length. _getNativePath sends the path through the
// manager's getNativePath first. Both return null for a null file or one without a path, where the
// flag and redline natives raise for a null file.
String* FileClass::_getNativePathFor(FileReferenceObject* file)
{
    if (!file || !file->hasPath())
        return nullptr;
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(file->nativePath().data()),
                                     static_cast<int32_t>(file->nativePath().size()), false);
}

String* FileClass::_getNativePath(FileReferenceObject* file)
{
    if (!file || !file->hasPath())
        return nullptr;
    CTFileManager* files = fileManager();
    if (!files)
        return nullptr;
    const ZinthFileString native = files->getNativePath(ZinthFileString(file->nativePath().c_str()));
    return stringOfPath(core(), native);
}

uint32_t FileClass::_getRedlineFor(FileReferenceObject* file)
{
    // A null file raises, because a returned 0 could not be told from a real value.
    if (!file)
        toplevel()->throwTypeErrorWithName(FileObject::kNullArgument, "fileReference");
    return file->getFileInfoValue();
}

uint32_t FileClass::_getFlagsFor(FileReferenceObject* file)
{
    if (!file)
        toplevel()->throwTypeErrorWithName(FileObject::kNullArgument, "fileReference");
    return file->getSelectionFlags();
}

// The outcome is whether a check raises; the returned value is always undefined. Null is allowed
// here, unlike in the two checks below, and asks for the general "fileRead" permission instead of
// access to one file.
Atom FileClass::_checkAccessFor(FileReferenceObject* file)
{
    if (file)
        file->checkFileSelected();
    else
        PlayerAvmCore::of(core())->checkCallerPermission("fileRead", nullptr);
    return kUndefinedAtom;
}

Atom FileClass::_checkPathAccessFor(FileReferenceObject* file)
{
    if (!file)
        toplevel()->throwTypeErrorWithName(FileObject::kNullArgument, "fileReference");
    file->checkPathAccess();
    return kUndefinedAtom;
}

Atom FileClass::_checkUpdateFor(FileReferenceObject* file)
{
    if (!file)
        toplevel()->throwTypeErrorWithName(FileObject::kNullArgument, "fileReference");
    // The same check that the deletions and moveTo run on a path before they change it.
    file->checkPathSet();
    return kUndefinedAtom;
}

ArrayObject* FileClass::getRootDirectories()
{
    PlayerAvmCore* c = PlayerAvmCore::of(core());
    c->checkCallerPermission("fileRead", nullptr);
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    // Made before the manager is looked up, so that without a manager or a volume iterator the
    // caller gets an empty array and not null.
    ArrayObject* roots = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
    CTFileManager* files = fileManager();
    if (!files)
        return roots;
    FileIteratorEntry entry;
    IFileIterator* iterator = files->openVolumeIterator(entry);
    if (!iterator)
        return roots;
    // The iterator is closed on every way out (a construction may raise).
    struct Closer {
        CTFileManager* files;
        IFileIterator* iterator;
        ~Closer() { files->iteratorClose(iterator); }
    } closer{files, iterator};
    // Opening the iterator already fills the first entry, so the body runs before the first
    // iteratorNext; a plain while loop would lose that entry. The continue for a skipped kind
    // jumps to the loop's condition, so the iterator still advances.
    do {
        if (FileObject::isSkippedEntryKind(entry.kind))
            continue;
        // The path goes through the constructor as its one string argument, unlike
        // newFileWithInfo, which constructs without arguments and sets the path, flags and redline
        // afterwards.
        ScriptObject* root = top->constructWithSignature(this, "s", entry.path.utf8());
        const Atom value = root->toAtom();
        roots->push(&value, 1);
    } while (files->iteratorNext(iterator, entry));
    return roots;
}

}  // namespace tolvane
