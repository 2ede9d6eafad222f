/*
 * Runs File's copy, move, delete, trash and listing operations off the player's thread and reports
 * each outcome as an event. An async method of FileObject checks its arguments, refuses if a work
 * is already pending, and builds a record whose constructor registers it with the File;
 * queueFileWork then passes it on. On the worker, run calls the record's work, which leaves only
 * plain data behind: an error id and, for a listing, names. Script objects and events are made
 * later, in complete, which detaches the record first. An error id of 0 means success throughout.
 */
#include "api/filesystem/FileBackgroundWork.h"

#include "api/events/EventObject.h"
#include "api/filesystem/FileObject.h"
#include "api/filesystem/FileTrash.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/background/BackgroundWorkManager.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringBuffer.h"

namespace tolvane {

// ---- The record

FileBackgroundWork::FileBackgroundWork(Krgc::GC* gc, FileObject* owner) : Krgc::GCRoot(gc)
{
    m_owner = owner;
    // The path is copied into the record so that the worker can use it without touching the File,
    // which belongs to the player's thread.
    m_path = owner->nativePath();
    owner->setPendingWork(this);
}

FileBackgroundWork::~FileBackgroundWork() noexcept(false)
{
    // Clears the File's pending work as well, so a record destroyed before it completed leaves no
    // dangling pointer there.
    detach();
    m_errorId = 0;
}

void FileBackgroundWork::detach()
{
    // Raised before the owner is looked at, so the flag is set even when the File was already
    // released. The release store pairs with the acquire load in cancelled().
    m_cancelled.store(true, std::memory_order_release);
    FileObject* owner = m_owner;
    if (!owner)
        return;
    // The File is updated before m_owner is cleared, because dropping that counted reference may
    // be what lets the File go. A second call finds no owner and returns above, so complete and
    // the destructor can both detach.
    if (owner->pendingWork() == this)
        owner->setPendingWork(nullptr);
    m_owner = nullptr;
}

void FileBackgroundWork::run(BackgroundServices& services)
{
    // Looked at once, before the start: a detach during the operation does not stop it, it only
    // keeps complete from dispatching.
    if (cancelled())
        return;
    work(services.getFileManager());
}

void FileBackgroundWork::failWith(CoreFileManager* files)
{
    // Never leaves m_errorId at 0, which complete would take for success: a last error of 0, or no
    // file manager, becomes kFileIOError.
    const int32_t error = files ? files->getLastError() : 0;
    m_errorId = error ? error : FileObject::kFileIOError;
}

void FileBackgroundWork::complete(CorePlayer*)
{
    // The File stays alive for the dispatch, after the detach lets it go.
    RCPtr<FileObject*> owner = m_owner.value();
    // The flag is tested besides the owner because cancel() raises it without releasing the File.
    if (!owner || cancelled())
        return;
    // Detached before the dispatch, so a listener can start the next operation on the same File;
    // with the work still pending that call would throw.
    detach();
    PlayerAvmCore* core = PlayerAvmCore::of(owner->core());
    if (!core->isEventDispatchAllowed())
        return;
    if (m_errorId != 0)
        owner->dispatchFileIOErrorEvent(core->internConstantCString("ioError"), false, false, m_errorId,
                                        m_path.c_str());
    else
        owner->dispatchBasicEvent(core->internConstantCString("complete"), false, false);
}

void FileBackgroundWork::listNames(CoreFileManager* files, const ZinthFileString& directory,
                                   std::vector<std::string>& names)
{
    FileIteratorEntry entry;
    IFileIterator* iterator = files->openDirectoryIterator(directory, entry);
    // Names are appended and nothing is reported on failure: a directory that can't be opened
    // looks like an empty one to the caller.
    if (!iterator)
        return;
    // Opening already filled entry with the first item, so it is handled before the first
    // iteratorNext.
    do {
        if (!FileObject::isSkippedEntryKind(entry.kind))
            names.emplace_back(entry.path.utf8());
    } while (files->iteratorNext(iterator, entry));
    files->iteratorClose(iterator);
}

// ---- The works

void TransferBackgroundWork::transfer(CoreFileManager* files, bool move)
{
    // Found on the worker, so the conflict reaches script as an "ioError" event and not as an
    // exception from the call. It sets its own id, since no file operation has failed that
    // failWith could ask about.
    if (FileObject::isContainmentConflict(files, m_destination, m_path)) {
        m_errorId = FileObject::kContainingDirectory;
        return;
    }
    const ZinthFileString source(m_path.c_str());
    const ZinthFileString destination(m_destination.c_str());
    const bool done = move ? files->movePath(source, destination, m_overwrite)
                           : files->copyPath(source, destination, m_overwrite);
    if (!done)
        failWith(files);
}

void FileDeleteBackgroundWork::work(CoreFileManager* files)
{
    if (!FileObject::deleteFileOnly(files, ZinthFileString(m_path.c_str())))
        failWith(files);
}

void DirectoryDeleteBackgroundWork::work(CoreFileManager* files)
{
    const ZinthFileString path(m_path.c_str());
    // The flag picks the call: the whole tree, or only a directory that is empty.
    const bool done = m_deleteContents ? files->deleteDirectoryTree(path) : files->deleteEmptyDirectory(path);
    if (!done)
        failWith(files);
}

void MoveToTrashBackgroundWork::work(CoreFileManager* files)
{
    if (!FileTrash::moveToTrash(files, ZinthFileString(m_path.c_str())))
        failWith(files);
}

DirectoryListBackgroundWork::DirectoryListBackgroundWork(Krgc::GC* gc, FileObject* owner, uint32_t childFlags,
                                                         uint32_t childRedline, FileObject* directory)
    : FileBackgroundWork(gc, owner), m_childFlags(childFlags), m_childRedline(childRedline)
{
    m_directory = directory;
}

DirectoryListBackgroundWork::~DirectoryListBackgroundWork() noexcept(false)
{
    m_directory = nullptr;
    m_names.clear();
}

void DirectoryListBackgroundWork::work(CoreFileManager* files)
{
    // A plain file lists nothing; only a missing path fails.
    const ZinthFileString path(m_path.c_str());
    // Tested apart from the listing because listNames gives the same empty list for a missing
    // directory and an empty one.
    if (!files->exists(path)) {
        m_errorId = FileObject::kNotFound;
        return;
    }
    listNames(files, path, m_names);
}

void DirectoryListBackgroundWork::complete(CorePlayer*)
{
    RCPtr<FileObject*> owner = m_owner.value();
    if (!owner || cancelled())
        return;
    PlayerAvmCore* core = PlayerAvmCore::of(owner->core());
    // What is made below belongs to the File's security domain.
    MethodFrameGuard context(core, owner->getCreatorCodeContext());
    // Done before the early return below, so the File is free for new work even when events are
    // not allowed.
    detach();
    if (!core->isEventDispatchAllowed())
        return;
    if (m_errorId != 0) {
        owner->dispatchFileIOErrorEvent(core->internConstantCString("ioError"), false, false, m_errorId,
                                        m_path.c_str());
        return;
    }
    PlayerToplevel* top = PlayerToplevel::of(owner->toplevel());
    ExceptionFrame frame;
    frame.run(
        core,
        [&] {
            // Covers the building of the array and the event as well as the dispatch; whatever is
            // thrown there goes to the handler below and is reported, not passed on to the caller
            // of complete.
            frame.catchAction = ExceptionFrame::kCatch;
            ArrayObject* files =
                static_cast<ArrayClass*>(top->arrayClass.value())->newArray(static_cast<uint32_t>(m_names.size()));
            for (const std::string& name : m_names) {
                // Flags and redline are the values taken when the listing was queued, so later
                // changes to the File don't reach its children.
                FileObject* child = owner->newFileWithInfo(FileObject::childPath(m_path, name), m_childFlags,
                                                           m_childRedline);
                const Atom value = child->toAtom();
                files->push(&value, 1);
            }
            ClassClosure* eventClass = top->resolveClassById(FileClass::kFileListEventClassId);
            const Atom type = top->getPublicProperty(eventClass, "DIRECTORY_LISTING");
            // The signature has one letter per argument: the type as an atom, two booleans, both
            // false, and the array as an object.
            ScriptObject* event = top->constructWithSignature(eventClass, "abbo", type, 0, 0, files);
            owner->dispatchEventFunction(static_cast<EventObject*>(event));
        },
        [&](Exception* thrown) {
            core->reportUncaughtErrorInContext(thrown, owner->getCreatorSecurityContext(), top);
        });
}

// ---- The natives that queue

namespace {

// Hands the record to the player's manager (made on first use); a player
// that takes no more work destroys it, and the File is left without it.
void queueFileWork(FileObject* file, FileBackgroundWork* work)
{
    // The constructor has already made the record the File's pending work; deleting it here
    // detaches it, so the File does not stay blocked.
    CorePlayer* player = PlayerAvmCore::corePlayerOf(file);
    if (!player) {
        delete work;
        return;
    }
    queueBackgroundWork(work, player);
}

}  // namespace

void FileObject::copyToAsync(FileReferenceObject* newLocation, bool overwrite)
{
    checkDestination(newLocation);
    checkFileSelected();
    newLocation->checkPathSet();
    // Must come before the record is built, because its constructor replaces the File's pending
    // work without looking at the old one.
    if (m_pendingWork)
        throwIllegalOperation(kInvalidCallError);
    // The destination goes in as a path string, so the record does not depend on newLocation
    // afterwards.
    queueFileWork(this, new CopyBackgroundWork(Krgc::GC::GetGC(this), this, newLocation->nativePath(), overwrite));
}

void FileObject::moveToAsync(FileReferenceObject* newLocation, bool overwrite)
{
    checkDestination(newLocation);
    checkPathSet();
    newLocation->checkPathSet();
    if (m_pendingWork)
        throwIllegalOperation(kInvalidCallError);
    queueFileWork(this, new MoveBackgroundWork(Krgc::GC::GetGC(this), this, newLocation->nativePath(), overwrite));
}

void FileObject::deleteFileAsync()
{
    checkPathSet();
    if (m_pendingWork)
        throwIllegalOperation(kInvalidCallError);
    queueFileWork(this, new FileDeleteBackgroundWork(Krgc::GC::GetGC(this), this));
}

void FileObject::deleteDirectoryAsync(bool deleteDirectoryContents)
{
    checkPathSet();
    if (m_pendingWork)
        throwIllegalOperation(kInvalidCallError);
    queueFileWork(this, new DirectoryDeleteBackgroundWork(Krgc::GC::GetGC(this), this, deleteDirectoryContents));
}

void FileObject::moveToTrashAsync()
{
    checkPathSet();
    if (m_pendingWork)
        throwIllegalOperation(kInvalidCallError);
    queueFileWork(this, new MoveToTrashBackgroundWork(Krgc::GC::GetGC(this), this));
}

void FileObject::getDirectoryListingAsync()
{
    checkFileSelected();
    if (m_pendingWork)
        throwIllegalOperation(kInvalidCallError);
    // The directory as the File's own "resolvePath" gives it; an error it
    // raises goes on before anything is queued.
    PlayerToplevel* top = playerToplevel();
    auto* fileClass = static_cast<FileClass*>(top->resolveClassById(FileClass::kFileClassId));
    StringBuffer name(core());
    name.writeString(fileClass->resolvePathName());
    const Atom directory = top->callMethodWithSignature(this, name.c_str(), "s", ".");
    // The method is looked up by name and its result is not taken on trust: null, a non-object or
    // an object of another type gives a null directoryFile.
    auto* directoryFile = isNonNullObject(directory) ? dynamic_cast<FileObject*>(atomToObject(directory)) : nullptr;
    // The children carry this File's flags and redline, as the synchronous
    // listing gives them.
    queueFileWork(this, new DirectoryListBackgroundWork(Krgc::GC::GetGC(this), this, getSelectionFlags(), getFileInfoValue(),
                                                        directoryFile));
}

// The record is not deleted, as it has been handed to the manager. detach clears m_pendingWork, so
// a new operation may be queued at once, even while the worker is still busy with the old one.
void FileObject::_cancel()
{
    // FileReference's own cancel has no transfer to stop for a File here.
    if (m_pendingWork)
        m_pendingWork->detach();
}

}  // namespace tolvane
