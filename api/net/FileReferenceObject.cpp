/*
 * Implements the script FileReference: choosing a file, reading its properties, and the load,
 * save, download and upload operations. The script object owns a native FileReference that holds
 * the path, flags and request data, while the file reference manager runs dialogs and transfers on
 * it. An operation first makes its general checks, then takes the reference's operation flag with
 * beginOperation, then makes the remaining checks. From that point on, a path that refuses must
 * give the flag back before it throws, which is what failOperation, operationUrl and
 * checkRequestUrl do. Script byte arrays reach the native side through a counted record.
 */
#include "api/net/FileReferenceObject.h"

#include "api/net/FileFilterObject.h"
#include "api/net/FileReferenceOwnerLink.h"
#include "api/net/URLRequestObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/filereference/FileReference.h"
#include "platform/filereference/FileReferenceManager.h"
#include "platform/files/CTFileManager.h"
#include "platform/files/PlatformFileReference.h"
#include "player/core/CorePlayer.h"
#include "player/core/globals/AdminSettings.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace tolvane {

class FileReferenceOwnerLink final
    : public FileReferenceOwnerLinkOf<FileReferenceObject, FileReferenceScriptOwner, FileReferenceOwnerCell> {
public:
    using FileReferenceOwnerLinkOf::FileReferenceOwnerLinkOf;
};

// A ByteArray as a load fills it and a save drains it. Counted: the last
// release deletes the record, and while it lives its root keeps the array.
class FileReferenceScriptBytes final : public Krgc::GCRoot, public FileReferenceBytes {
public:
    FileReferenceScriptBytes(Krgc::GC* gc, ByteArrayObject* bytes) : Krgc::GCRoot(gc), m_bytes(bytes)
    {
        bytes->incrementRef();
    }
    ~FileReferenceScriptBytes() noexcept override { m_bytes->decrementRef(); }
    FileReferenceScriptBytes(const FileReferenceScriptBytes&) = delete;
    FileReferenceScriptBytes& operator=(const FileReferenceScriptBytes&) = delete;
    using Krgc::GCRoot::operator new;
    using Krgc::GCRoot::operator delete;

    ByteArrayObject* bytes() const { return m_bytes; }
    void retainBytes() override { ++m_count; }
    void releaseBytes() override
    {
        // A release at count zero does nothing, so an unmatched release cannot delete the record a
        // second time through a negative count.
        if (m_count > 0 && --m_count == 0)
            delete this;
    }
    uint32_t length() const override { return m_bytes->byteArray().length(); }
    uint32_t position() const override { return m_bytes->byteArray().position(); }
    void setPosition(uint32_t position) override { m_bytes->byteArray().setPosition(position); }
    // Growing the array can raise a VM exception. It is caught here and turned into text for the
    // caller, so it does not unwind through the native transfer that asked for the space.
    bool reserve(uint32_t count, std::string* error) override
    {
        AvmCore* core = m_bytes->core();
        ExceptionFrame frame;
        return frame.run(
                m_bytes->core(),
                [&] {
                    frame.catchAction = ExceptionFrame::kCatch;
                    m_bytes->byteArray().ensureCapacity(count);
                },
                [&](Exception* thrown) {
                    if (error && core)
                        *error = referenceErrorText(core, thrown);
                });
    }
    // The array's position is visible to script, so it is saved and put back: with position 4, ten
    // bytes written at 100 leave the position at 4.
    void writeAt(uint32_t position, const uint8_t* data, uint32_t count) override
    {
        ByteArray& array = m_bytes->byteArray();
        const uint32_t saved = array.position();
        array.setPosition(position);
        array.write(data, count);
        array.setPosition(saved);
    }
    // Only a load lends, into the new array it made: content reaches that
    // array through data once the load is complete, after the lend ended.
    // Borrowed bytes are another object's, and an array serving as domain
    // memory has subscribers that follow its buffer: neither lends.
    uint8_t* lendStorage(uint32_t count) override
    {
        ByteArray& array = m_bytes->byteArray();
        // This method does not grow the array. The capacity must already cover count, which is
        // what reserve is for.
        if (array.isBorrowed() || array.subscriberEntries() > 0 || array.capacity() < count || !array.buffer())
            return nullptr;
        return array.buffer();
    }
    // Within the capacity the lend started with, so the buffer stays; as
    // with writeAt, the length only grows.
    void setLentLength(uint32_t length) override
    {
        ByteArray& array = m_bytes->byteArray();
        if (length > array.length())
            array.setLength(length);
    }
    uint32_t readAt(uint32_t position, uint8_t* data, uint32_t count) const override
    {
        const ByteArray& array = m_bytes->byteArray();
        // This test also protects the subtraction below, which is unsigned and would wrap for a
        // position past the end. With length 10, position 8 and count 5, two bytes are copied.
        if (position >= array.length())
            return 0;
        const uint32_t n = std::min(count, array.length() - position);
        std::memcpy(data, array.buffer() + position, n);
        return n;
    }

private:
    static std::string referenceErrorText(AvmCore* core, Exception* thrown)
    {
        String* text = thrown ? core->atomToString(thrown->atom) : nullptr;
        // The message may have no text to show, so a fixed word stands in and the error is not
        // left empty.
        if (!text)
            return "Error";
        StringUtf8Buffer buffer(text);
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }

    ByteArrayObject* m_bytes;
    // Starts at zero, not one: whoever makes a record must retain it before passing it on, and the
    // matching release is then able to delete it.
    int m_count = 0;
};

FileReferenceObject::FileReferenceObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
    // The link comes first because the reference is created with it. After this constructor
    // m_fileReference is not null until destruction, which is why the methods below use it without
    // a test.
    m_ownerLink = new FileReferenceOwnerLink(gc(), this);
    m_manager = ensureManager();
    // Without a player (or after its shut-down) the object keeps a reference
    // of its own, so that a File still has somewhere to keep its path.
    m_fileReference = m_manager ? m_manager->createReference(m_ownerLink) : new PlatformFileReference(nullptr);
    if (!m_manager)
        m_fileReference->bindScriptOwnerCell(m_ownerLink);
}

FileReferenceObject::~FileReferenceObject()
{
    // The order matters. The link lets go of this object first, then the manager drops the
    // reference, and only then is the reference deleted, so the manager is not left with a pointer
    // to freed memory. The link goes after the reference that was bound to it.
    m_ownerLink->detach();
    if (m_manager) {
        m_manager->deactivate(m_fileReference);
        m_manager->removeReference(m_fileReference);
    }
    delete m_fileReference;
    m_fileReference = nullptr;
    delete m_ownerLink;
    m_ownerLink = nullptr;
    m_manager = nullptr;
    m_fileInfoValue = 0;
}

// Null when the object has no player or the player has no manager. The operations call this again
// when the constructor found none, since a manager may have become available since then.
FileReferenceManager* FileReferenceObject::ensureManager()
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    return player ? player->fileReferenceManager() : nullptr;
}

uint8_t FileReferenceObject::getSelectionFlags() const
{
    return m_fileReference->flags;
}

bool FileReferenceObject::hasPath() const
{
    return m_fileReference->path.has_value();
}

// The result refers to the reference's own string, or to a shared empty one when there is no path.
// Copy it before anything that can change the path, such as setFileInfo.
const std::string& FileReferenceObject::nativePath() const
{
    static const std::string kNone;
    return m_fileReference->path ? *m_fileReference->path : kNone;
}

const std::string& FileReferenceObject::fileName() const
{
    static const std::string kNone;
    return m_fileReference->name ? *m_fileReference->name : kNone;
}

ScriptObject* FileReferenceClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<FileReferenceObject>(ivtable, prototype);
}

void FileReferenceObject::throwIllegalOperation(int32_t id)
{
    ErrorClass::throwError(playerToplevel()->resolveClassById(kIllegalOperationErrorClassId), id);
}

void FileReferenceObject::requirePrivilege(const char* privilege)
{
    playerCore()->checkCallerPermission(privilege, nullptr);
}

CTFileManager* FileReferenceObject::fileManager()
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    return player ? player->getApiFileManager() : nullptr;
}

// Guards reading of a file's properties. A file the user selected needs no privilege; otherwise
// the first matching flag decides which one is demanded, in the order temporary, local store,
// application resource. The throw for a missing path does not return, so callers may use
// nativePath afterwards.
void FileReferenceObject::checkFileSelected()
{
    const uint8_t flags = getSelectionFlags();
    if (!hasPath())
        throwIllegalOperation(kInvalidCallError);
    if (flags & kFlagSelected)
        return;
    if (flags & kFlagTemporary) {
        requirePrivilege("fileTemp");
        return;
    }
    if (flags & kFlagLocalStore) {
        requirePrivilege("fileAppstore");
        return;
    }
    if (flags & kFlagAppResource) {
        // Code in the application sandbox reads its own resources without a privilege; other
        // callers fall through to the general "fileRead" demand.
        SecurityContext* caller = playerToplevel()->getActiveSecurityContext();
        if (caller && caller->sandboxType() == kSandboxApplication)
            return;
    }
    requirePrivilege("fileRead");
}

// Guards changes to the file. Unlike the read check, a user's selection does not exempt the caller
// here.
void FileReferenceObject::checkPathSet()
{
    const uint8_t flags = getSelectionFlags();
    if (!hasPath())
        throwIllegalOperation(kInvalidCallError);
    if (!(flags & (kFlagSelected | kFlagFileObject)))
        return;
    // This demand adds to the ones below and does not replace them: a plain application resource
    // needs both "fileWriteResource" and "fileWrite".
    if (flags & kFlagAppResource)
        requirePrivilege("fileWriteResource");
    if (flags & kFlagTemporary)
        requirePrivilege("fileTemp");
    else if (flags & kFlagLocalStore)
        requirePrivilege("fileAppstore");
    else
        requirePrivilege("fileWrite");
}

void FileReferenceObject::checkPathAccess()
{
    if (!hasPath())
        throwIllegalOperation(kInvalidCallError);
    requirePrivilege("filePathAccess");
}

void FileReferenceObject::checkFilePermission()
{
    requirePrivilege("file");
}

// Points the object at another file. The reference is reset first, so nothing of an earlier
// selection mixes with the new one, and a null path sets neither name nor path.
void FileReferenceObject::setFileInfo(String* path, uint32_t flags, uint32_t value)
{
    FileReference* ref = m_fileReference;
    ref->reset();
    ref->rememberCallerContext();
    if (path) {
        StringUtf8Buffer buffer(path);
        std::string text(buffer.c_str(), static_cast<size_t>(buffer.length()));
        // The name is derived before the path is set, because setPath takes the text by move and
        // leaves it unusable.
        ref->setName(fileNameFromPath(text));
        ref->setPath(std::move(text));
    }
    if (FileReferencePlayerServices* player = ref->player())
        ref->selectionChanged(player);
    m_fileInfoValue = value;
    // Replaces all flags instead of adding to them, and keeps the low eight bits only. It follows
    // the reset and the selection notice, so neither can overwrite the new flags.
    ref->flags = static_cast<uint8_t>(flags | kFileInfoFlags);
    if (m_manager)
        m_manager->activate(ref);
}

double FileReferenceObject::get_size()
{
    checkFileSelected();
    CTFileManager* files = fileManager();
    uint64_t size = 0;
    // Opens the file to learn its size, so failure to open it is reported as an IOError with the
    // file manager's last error. Without a file manager there is no such error to ask for, and
    // 2038 is used.
    if (!files || !files->getSizeByOpening(ZinthFileString(nativePath().c_str()), &size))
        toplevel()->throwIOError(files ? files->getLastError() : 2038);
    return static_cast<double>(size);
}

String* FileReferenceObject::get_name()
{
    // Asks only for a name, not for a path or a privilege, so the name stays readable where size
    // and the dates would be refused.
    if (!m_fileReference->name)
        throwIllegalOperation(kInvalidCallError);
    return core()->newStringFromUtf8CString(m_fileReference->name->c_str());
}

// Applies the range of an ECMAScript Date: at most 8.64e15 ms, which is 100 million days, either
// side of 1970. Anything beyond it, or not finite, becomes NaN, an invalid date. Fractions are cut
// towards zero: 1234.9 gives 1234, and -0.5 gives 0.
double FileReferenceObject::clipTime(double ms)
{
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15)
        return std::nan("");
    // + 0.0 turns a negative zero into zero.
    return std::trunc(ms) + 0.0;
}

// Both times come from one query, and the flag picks which of them becomes the Date. The same
// selection check applies to both.
DateObject* FileReferenceObject::fileTime(bool creation)
{
    checkFileSelected();
    CTFileManager* files = fileManager();
    double creationMs = 0;
    double modificationMs = 0;
    if (!files || !files->getFileTimes(ZinthFileString(nativePath().c_str()), &creationMs, &modificationMs))
        toplevel()->throwIOError(files ? files->getLastError() : 2038);
    ClassClosure* dates = toplevel()->dateClass();
    return DateObject::create(dates->ivtable(), dates->prototypePtr(), clipTime(creation ? creationMs : modificationMs));
}

DateObject* FileReferenceObject::get_creationDate() { return fileTime(true); }

DateObject* FileReferenceObject::get_modificationDate() { return fileTime(false); }

String* FileReferenceObject::get_creator()
{
    // Passing the check is no promise of a value: a reference without a creator text answers null
    // instead of throwing.
    checkFileSelected();
    const std::optional<std::string> creator = m_fileReference->creatorText();
    return creator ? core()->newStringFromUtf8CString(creator->c_str()) : nullptr;
}

String* FileReferenceObject::get_type()
{
    checkFileSelected();
    const std::string* type = m_fileReference->typeText();
    return type ? core()->newStringFromUtf8CString(type->c_str()) : nullptr;
}

// ---- Checks shared by the operations

namespace {

std::string referenceText(String* text)
{
    if (!text)
        return {};
    StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

std::string upperCasedMethod(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes of non-ASCII UTF-8 text would be where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

const char* callerUrlText(SecurityContext* context)
{
    return context ? context->urlText() : "";
}

const char* callerHostText(SecurityContext* context)
{
    const char* host = context ? context->url().effectiveHost() : nullptr;
    return host ? host : "";
}

}  // namespace

// A caller without a security context counts as version 10 or later, so it is held to one
// operation at a time and may use load, save and data.
bool FileReferenceObject::versionTenOrLater()
{
    SecurityContext* context = playerToplevel()->getActiveSecurityContext();
    return !context || context->contentVersion() >= 10;
}

// Static and given its caller, so that FileReferenceList can share it. Without a player or its
// globals there are no settings to apply and nothing is refused.
void FileReferenceObject::checkSettings(ScriptObject* caller, bool upload, bool download)
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(caller);
    CoreGlobals* globals = player ? player->coreGlobals() : nullptr;
    if (!globals)
        return;
    PlayerToplevel* top = static_cast<PlayerToplevel*>(caller->toplevel());
    SecurityContext* context = top->getActiveSecurityContext();
    // A ban on reading local files refuses all operations that come here, whichever flags are
    // passed. The upload and download bans count only for their own kind, and a caller whose host
    // is on the matching list is exempt from them. An upload with only downloads disabled
    // therefore passes.
    const bool forbidden = AdminSettings::isLocalFileReadDisabled(*globals, context)
            || (upload && AdminSettings::isFileUploadDisabled(*globals, context)
                    && !AdminSettings::isDomainListed(*globals, callerHostText(context)))
            || (download && AdminSettings::isFileDownloadDisabled(*globals, context)
                    && !AdminSettings::isDownloadDomainListed(*globals, callerHostText(context)));
    if (forbidden)
        ErrorClass::throwError(top->resolveClassById(kIllegalOperationErrorClassId), kSettingsForbid);
}

// Raises an error unless the player grants the calling code trusted access at this moment. It has
// to run during the script's own call, not later from a callback.
void FileReferenceObject::checkUserInteraction()
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    if (player && !player->hasTrustedAccess(playerToplevel()->getActiveSecurityContext()))
        throwIllegalOperation(kNeedsUserInteraction);
}

// Takes the reference's single operation flag. Content older than version 10 does not take it, so
// this check does not limit such content to one operation at a time.
void FileReferenceObject::beginOperation(int32_t kind)
{
    if (versionTenOrLater() && !m_fileReference->beginOperation(kind))
        throwIllegalOperation(kOneOperationAtATime);
}

// Ends the operation before throwing, since the throw leaves the caller for good. A flag left set
// would make the next operation on this object fail with kOneOperationAtATime.
void FileReferenceObject::failOperation(int32_t id)
{
    m_fileReference->endOperation();
    throwIllegalOperation(id);
}

std::string FileReferenceObject::operationUrl(URLRequestObject* request)
{
    // Building the URL can throw by itself. The operation has already begun by then, so the flag
    // is given back and the same exception passed on.
    try {
        return request->getURLWithQueryText();
    } catch (...) {
        m_fileReference->endOperation();
        throw;
    }
}

// Returns only when the player allows the URL. Any other answer ends the operation first and then
// throws, so callers need no cleanup of their own.
void FileReferenceObject::checkRequestUrl(const std::string& url, const char* operation)
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    if (!player)
        return;
    PlayerToplevel* top = playerToplevel();
    SecurityContext* context = top->getActiveSecurityContext();
    const int answer = player->checkUrlRequest(
            url.c_str(), context, CorePlayer::kUrlRequestData, player->hasTrustedAccess(context));
    if (answer == CorePlayer::kUrlAllowed)
        return;
    m_fileReference->endOperation();
    top->throwSecurityViolation(answer, operation, callerUrlText(context), url.c_str());
    // An answer without a violation of its own still refuses.
    throwIllegalOperation(kInvalidCallError);
}

// ---- Dialogs and transfers

bool FileReferenceObject::browse(ArrayObject* typeFilter)
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    SecurityContext* context = playerToplevel()->getActiveSecurityContext();
    if (player && player->getAllowNetworking() == CorePlayer::kNetworkingNone)
        playerToplevel()->throwSecurityViolation(
                CorePlayer::kUrlNetworkingNone, "FileReference.browse", callerUrlText(context), nullptr);
    // These checks come before beginOperation on purpose: they throw without releasing anything,
    // so no flag may be held yet.
    checkSettings(this, true, false);
    checkUserInteraction();
    FileReferenceManager* manager = m_manager ? m_manager : ensureManager();
    if (manager && manager->activeBrowse())
        throwIllegalOperation(kOneBrowseAtATime);
    beginOperation(kOperationTransfer);
    std::unique_ptr<FileFilterList> filters;
    // A malformed filter array throws ArgumentError after the operation has begun, so the flag
    // must be released on the way out.
    try {
        filters = buildFileFilterList(toplevel(), typeFilter);
    } catch (...) {
        m_fileReference->endOperation();
        throw;
    }
    if (!manager) {
        m_fileReference->endOperation();
        return false;
    }
    return manager->browse(m_fileReference, std::move(filters));
}

void FileReferenceObject::cancel()
{
    FileReference* ref = m_fileReference;
    // Set before the stops below, so that anything they trigger already sees the reference as
    // cancelled.
    ref->cancelled = 1;
    // All kinds of activity are stopped without asking which one is running.
    ref->cancelTransfer();
    ref->cancelDownloadStream();
    ref->stopLoad();
    ref->stopSave();
    // Mirrors beginOperation, which takes the flag only for the same versions.
    if (versionTenOrLater())
        ref->endOperation();
}

void FileReferenceObject::download(URLRequestObject* request, String* defaultFileName)
{
    PlayerToplevel* top = playerToplevel();
    checkSettings(this, false, true);
    // Must precede the first use of request, which is dereferenced a few lines below.
    top->checkNullArgument(request ? request->toAtom() : kNullObjectAtom, "request");
    checkUserInteraction();
    if (dynamic_cast<ByteArrayObject*>(isObjectAtom(request->get_data()) ? atomToObject(request->get_data()) : nullptr))
        toplevel()->throwArgumentErrorArgs1(kByteArrayPostData, nullptr);
    FileReferenceManager* manager = m_manager ? m_manager : ensureManager();
    if (manager && manager->activeBrowse())
        throwIllegalOperation(kOneBrowseAtATime);
    beginOperation(kOperationDownload);
    const std::string url = operationUrl(request);
    std::string name;
    // A name is checked only when the script gave one. Without it the manager receives an empty
    // name.
    if (defaultFileName) {
        name = referenceText(defaultFileName);
        if (!checkDownloadFileName(name).ok)
            failOperation(kBadDownloadName);
    }
    checkRequestUrl(url, "FileReference.download");
    const std::string data = request->dataAsText();
    if (!data.empty())
        m_fileReference->postData = data;
    if (!manager)
        failOperation(kInvalidCallError);
    const int32_t result = manager->download(m_fileReference, url.c_str(), manager->player(), name);
    if (result == FileReferenceManager::kStarted)
        return;
    // The download did not start, so the operation ends before the result is turned into an error.
    // The tests below can then throw directly, without failOperation.
    m_fileReference->endOperation();
    if (result == FileReferenceManager::kDialogRunning)
        throwIllegalOperation(kOneBrowseAtATime);
    if (result == FileReferenceManager::kNotNetworkUrl || result == FileReferenceManager::kNoFileName)
        throwIllegalOperation(kBadProtocol);
    if (result == FileReferenceManager::kBadFileName)
        throwIllegalOperation(kBadDownloadName);
}

void FileReferenceObject::requireVersionTen()
{
    if (!versionTenOrLater())
        throwIllegalOperation(kNotAvailable);
}

// Shared by load and save, which differ only in the member function passed as start. The local
// count keeps the record alive during the call; if start refuses without keeping a count, the
// release below deletes it.
void FileReferenceObject::startLocalTransfer(ByteArrayObject* array, bool (FileReference::*start)(FileReferenceBytes*))
{
    // The transfer takes its own count; the record goes with its last one.
    auto* bytes = new FileReferenceScriptBytes(gc(), array);
    bytes->retainBytes();
    const bool started = (m_fileReference->*start)(bytes);
    bytes->releaseBytes();
    // Tested after the release because failOperation throws and the local count would otherwise
    // never be given back.
    if (!started)
        failOperation(kInvalidCallError);
}

void FileReferenceObject::_load(ByteArrayObject* dest)
{
    requireVersionTen();
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    CoreGlobals* globals = player ? player->coreGlobals() : nullptr;
    SecurityContext* context = playerToplevel()->getActiveSecurityContext();
    // Differs from checkSettings: a ban on uploads also forbids loading, and no listed host is
    // exempt from it.
    if (globals
            && (AdminSettings::isLocalFileReadDisabled(*globals, context)
                    || AdminSettings::isFileUploadDisabled(*globals, context))) {
        // A refused load also ends a load operation already held by this object, but leaves an
        // operation of another kind alone.
        if (m_fileReference->activeOperation == kOperationLoad)
            m_fileReference->endOperation();
        throwIllegalOperation(kSettingsForbid);
    }
    beginOperation(kOperationLoad);
    FileReference* ref = m_fileReference;
    // Only a reference chosen in a browse can be loaded, and not while a load of it is still
    // running.
    if (!(ref->flags & kFlagBrowsed) || ref->loadState() == FileReference::kRunning)
        failOperation(kInvalidCallError);
    FileReferenceManager* manager = m_manager ? m_manager : ensureManager();
    if (!manager || !dest)
        failOperation(kInvalidCallError);
    startLocalTransfer(dest, &FileReference::startLoad);
    // Reached only after a successful start, since startLocalTransfer throws when the load is
    // refused.
    manager->activate(ref);
}

void FileReferenceObject::_save(ByteArrayObject* data, String* defaultFileName)
{
    requireVersionTen();
    checkSettings(this, false, true);
    checkUserInteraction();
    beginOperation(kOperationSave);
    FileReferenceManager* manager = m_manager ? m_manager : ensureManager();
    std::string name;
    if (defaultFileName) {
        name = referenceText(defaultFileName);
        if (!checkDownloadFileName(name).ok)
            failOperation(kBadDownloadName);
    }
    // Missing data is refused after the operation has begun, so it goes through failOperation like
    // the bad name above.
    if (!manager || !data)
        failOperation(kInvalidCallError);
    FileReference* ref = m_fileReference;
    // The bytes are handed to the reference before the manager is asked to save, so the data is in
    // place when the dialog's result arrives.
    startLocalTransfer(data, &FileReference::startSave);
    const int32_t result = manager->save(ref, manager->player(), name, nullptr);
    if (result == FileReferenceManager::kDialogRunning)
        failOperation(kOneBrowseAtATime);
    manager->activate(ref);
}

ByteArrayObject* FileReferenceObject::get_data()
{
    requireVersionTen();
    // Null until the load is complete, so a script does not see a partly filled array.
    if (m_fileReference->loadState() != FileReference::kDone)
        return nullptr;
    // The reference knows the data only by its abstract type. The cast finds the script array
    // behind it, and the script gets that same array, not a copy.
    auto* bytes = dynamic_cast<FileReferenceScriptBytes*>(m_fileReference->loadedData());
    return bytes ? bytes->bytes() : nullptr;
}

void FileReferenceObject::upload(URLRequestObject* request, String* uploadDataFieldName, bool testUpload)
{
    transfer(request, uploadDataFieldName, testUpload, false);
}

void FileReferenceObject::uploadUnencoded(URLRequestObject* request)
{
    transfer(request, nullptr, false, true);
}

// The common path of upload and uploadUnencoded. Bad arguments throw before the operation begins;
// later refusals must end it first. The request is then copied into the reference piece by piece,
// and asking for permission is the last step.
void FileReferenceObject::transfer(URLRequestObject* request, String* fieldName, bool testUpload, bool unencoded)
{
    PlayerToplevel* top = playerToplevel();
    checkSettings(this, true, false);
    top->checkNullArgument(request ? request->toAtom() : kNullObjectAtom, "request");
    const std::string method = upperCasedMethod(referenceText(request->get_method()));
    if (unencoded) {
        // An unencoded upload accepts any method except none and GET, compared after upper-casing:
        // "put" becomes "PUT" and passes.
        if (method.empty() || method == "GET")
            toplevel()->throwArgumentErrorArgs1(kInvalidParamError, nullptr);
    } else {
        top->checkNullArgument(fieldName ? fieldName->toAtom() : kNullObjectAtom, "uploadDataFieldName");
        if (fieldName->length() == 0)
            toplevel()->throwArgumentErrorWithName(kEmptyString, "uploadDataFieldName");
        if (method != "POST" && method != "GET")
            toplevel()->throwArgumentErrorArgs1(kInvalidParamError, nullptr);
    }
    if (dynamic_cast<ByteArrayObject*>(isObjectAtom(request->get_data()) ? atomToObject(request->get_data()) : nullptr))
        toplevel()->throwArgumentErrorArgs1(kByteArrayPostData, nullptr);
    beginOperation(kOperationTransfer);
    FileReference* ref = m_fileReference;
    if (!(ref->flags & kFlagSelected))
        failOperation(kInvalidCallError);
    FileReferenceManager* manager = m_manager ? m_manager : ensureManager();
    // Must run before the method is changed to POST below, because the query is added for a GET.
    // The local copy in method keeps the script's choice for the later tests.
    const std::string url = operationUrl(request);
    // The data of a GET already travel in the URL's query.
    const bool dataInUrl = method == "GET";
    // A form upload is sent as POST even when the script asked for GET. This changes the script's
    // own request object, so it reads back as POST afterwards.
    if (!unencoded)
        request->setMethod(core()->newStringFromUtf8CString("POST"));
    SecurityContext* context = top->getActiveSecurityContext();
    checkRequestUrl(url, "FileReference.upload");
    URLRecord record;
    resolveAgainstRoot(record, url.c_str(), context);
    // A URL that is not a web address is reported by an ioError event, not by an exception. The
    // operation ends before the dispatch, so a listener can start a new one at once.
    if (record.m_protocol != UrlResolution::kProtocolWeb || !manager) {
        ref->endOperation();
        dispatchIOErrorEvent(core()->internConstantCString("ioError"), false, false, kBadProtocol,
                core()->newStringFromUtf8CString(url.c_str()));
        return;
    }
    if (!unencoded)
        ref->uploadFieldName = referenceText(fieldName);
    if (unencoded || !dataInUrl)
        ref->postData = request->dataAsText();
    ref->testUpload = testUpload ? 1 : 0;
    ref->unencoded = unencoded ? 1 : 0;
    if (unencoded)
        ref->method = method;
    ref->contentType = referenceText(request->get_contentType());
    std::string headers;
    bool contentTypeSet = false;
    // With "text/plain", CR LF, "X-A: 1", CR LF, the part kept starts at the first CR LF and still
    // holds the X-A line. If only the content type line was there, a bare CR LF remains and is
    // cleared. An unencoded upload with contentTypeSet true keeps the block whole.
    if (request->buildHeaders(headers, &contentTypeSet) && !(unencoded && contentTypeSet)) {
        // The block's first line is the content type, which travels on its
        // own; the header lines from its line end on go with the upload.
        const size_t end = headers.find_first_of("\r\n");
        headers = end == std::string::npos ? std::string() : headers.substr(end);
        if (headers == "\r\n")
            headers.clear();
    }
    ref->requestText = headers;
    // Records the calling code while it is still running, because later steps of the upload no
    // longer have it as the active caller.
    ref->rememberCallerContext();
    ref->url = record;
    // Comes last, since the reference must hold the complete request before the upload can go
    // ahead.
    ref->requestUploadPermission();
}

}  // namespace tolvane
