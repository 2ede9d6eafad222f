/*
 * Holds the state of one file reference and carries its operations between the player's services
 * and the script or classic object that hears the events. Owners are reached through a handle or
 * cell, and refreshOwners pins them with a retain while an operation needs them. An upload goes
 * from requestUploadPermission to uploadDecision, which starts it or reports the refusal; outcomes
 * pass through notify, which picks the listener and, for a script owner, frees the operation slot.
 * Services come through the manager, so most operations do nothing or fail once the reference is
 * detached. Teardown ends the download stream and the workers before the data they use is
 * released.
 */
#include "platform/filereference/FileReference.h"

#include "player/foundation/platform/CoreFileManager.h"

#include "platform/filereference/DownloadURLStream.h"
#include "platform/filereference/FileReferenceManager.h"
#include "player/foundation/text/ZinthFileString.h"
#include "player/security/SecurityContext.h"

#include <cstdio>
#include <unicode/unistr.h>

FileReference::FileReference(FileReferenceManager* manager, FileReferenceScriptOwner*)
    : m_manager(manager), m_loadWake(this), m_saveWake(this)
{
}

FileReference::~FileReference()
{
    // Comes first because the stream is looked up through the manager and must forget this
    // reference while its members are still intact.
    cancelDownloadStream();
    // The workers must have stopped before the byte arrays below are released.
    stopWorkers();
    reset();
    releaseOwners();
    releaseSaveOwner();
    if (loadData)
        loadData->releaseBytes();
    if (saveData)
        saveData->releaseBytes();
    loadData = nullptr;
    saveData = nullptr;
}

void FileReference::stopWorkers()
{
    stopLoad();
    // A save whose dialog was never answered still holds the gate, and its
    // worker waits on the gate where it cannot see a stop request: answer
    // "stop" first, then wait for it.
    if (m_saveGateHeld)
        releaseSaveGate(false);
    stopSave();
}

void FileReference::detachFromManager()
{
    // Done while the manager is still set; afterwards player() returns null.
    stopWorkers();
    m_manager = nullptr;
}

FileReferencePlayerServices* FileReference::player() const
{
    return m_manager ? m_manager->player() : nullptr;
}

// ---- Owners

void FileReference::attachScriptOwner(SecurityContext* context, void* code)
{
    securityContext = context;
    // Flipping the top bit is its own inverse: on a 64-bit platform 0x1000 is stored as
    // 0x8000000000001000. A null pointer is stored as kHiddenBit, the field's initial value, so
    // codeContext() gives null before anything is attached.
    hiddenCodeContext = reinterpret_cast<uintptr_t>(code) ^ kHiddenBit;
}

void* FileReference::codeContext() const
{
    return reinterpret_cast<void*>(hiddenCodeContext ^ kHiddenBit);
}

FileReferenceScriptOwner* FileReference::scriptOwner() const
{
    // An owner pinned by refreshOwners wins; the cell is asked only when none is pinned.
    if (scriptOwnerObject)
        return scriptOwnerObject;
    return scriptOwnerCell ? scriptOwnerCell->owner() : nullptr;
}

FileReferenceClassicOwner* FileReference::classicOwner() const
{
    if (classicObject)
        return classicObject;
    return classicHandle ? classicHandle->object() : nullptr;
}

void FileReference::refreshOwners()
{
    FileReferenceClassicOwner* classic = classicHandle ? classicHandle->object() : nullptr;
    // The new owner is retained before the old one is released. When both are the same object, the
    // reverse order could drop its last reference.
    if (classic)
        classic->retainOwner();
    if (classicObject)
        classicObject->releaseOwner();
    classicObject = classic;

    FileReferenceScriptOwner* owner = scriptOwnerCell ? scriptOwnerCell->owner() : nullptr;
    if (owner)
        owner->retainOwner();
    if (scriptOwnerHold)
        scriptOwnerHold->releaseOwner();
    // Both fields name the same owner but stand for one retain, so releaseOwners releases it only
    // once.
    scriptOwnerHold = owner;
    scriptOwnerObject = owner;
}

void FileReference::releaseOwners()
{
    if (classicObject)
        classicObject->releaseOwner();
    classicObject = nullptr;
    if (scriptOwnerHold)
        scriptOwnerHold->releaseOwner();
    scriptOwnerHold = nullptr;
    // Dropping the pins does not silence the reference: scriptOwner() and classicOwner() fall back
    // to the cell and the handle.
    scriptOwnerObject = nullptr;
}

void FileReference::holdSaveOwner()
{
    // A hold separate from scriptOwnerHold, so releaseOwners during a save does not end it. The
    // retain again comes before the release of the previous hold.
    FileReferenceScriptOwner* owner = scriptOwner();
    if (owner)
        owner->retainOwner();
    releaseSaveOwner();
    saveOwnerHold = owner;
}

void FileReference::releaseSaveOwner()
{
    if (saveOwnerHold)
        saveOwnerHold->releaseOwner();
    saveOwnerHold = nullptr;
}

void FileReference::rememberCallerContext()
{
    FileReferencePlayerServices* services = player();
    if (!services)
        return;
    // A script owner takes the contexts active at this call, a classic owner those of its own
    // object. With neither, the stored contexts stay as they are.
    if (scriptOwner()) {
        attachScriptOwner(services->activeSecurityContext(), services->activeCodeContext());
        return;
    }
    if (FileReferenceClassicOwner* classic = classicOwner()) {
        SecurityContext* context = classic->securityContext();
        attachScriptOwner(context, services->classicCodeContext(context));
    }
}

// ---- Operations

bool FileReference::beginOperation(int32_t kind)
{
    // Zero means idle, so kind must be non-zero or the slot would not be marked as taken.
    if (activeOperation != 0)
        return false;
    activeOperation = kind;
    return true;
}

void FileReference::reset()
{
    // Forgets only the picked file and its flags; the URL, the owners and the active operation are
    // left alone.
    path.reset();
    name.reset();
    cachedTypeText.reset();
    flags = 0;
    cancelled = 0;
}

bool FileReference::fileSize(int32_t* size)
{
    *size = 0;
    FileReferencePlayerServices* services = player();
    CoreFileManager* files = services ? services->playerFileManager() : nullptr;
    if (!files || !path)
        return false;
    uint64_t bytes = 0;
    // The size must fit a signed 32-bit value: a file of 2147483648 bytes fails, and the caller
    // sees 0.
    if (!files->getSize(ZinthFileString(path->c_str()), &bytes) || bytes > uint64_t(INT32_MAX))
        return false;
    *size = static_cast<int32_t>(bytes);
    return true;
}

std::optional<std::string> FileReference::creatorText()
{
    FileReferencePlayerServices* services = player();
    CoreFileManager* files = services ? services->playerFileManager() : nullptr;
    if (!files || !path)
        return std::nullopt;
    uint32_t code = files->getCreatorCode(ZinthFileString(path->c_str()));
    if (code == 0)
        return std::nullopt;
    std::string text;
    // The highest byte comes first, so 0x54455854 becomes "TEXT".
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>((code >> shift) & 0xFF));
    return text;
}

// Kinds 0 to 8 as the classic owner hears them.
void FileReference::notify(int32_t kind, int32_t code)
{
    // A classic owner takes precedence, and the script owner then hears nothing. This branch does
    // not touch activeOperation.
    if (FileReferenceClassicOwner* classic = classicOwner()) {
        switch (kind) {
        case kCancelled:
            classic->callback("onCancel", nullptr);
            break;
        case kDownloadOpened:
        case kUploadOpened:
            classic->callback("onOpen", nullptr);
            break;
        case kDownloadFailed:
        case kUploadFailed:
            if (code == kCodeSecurity)
                classic->callback("onSecurityError", "securitySandboxError");
            else if (code == kCodeIO)
                classic->callback("onIOError", nullptr);
            break;
        case kCompleted:
        case kUploadCompleted:
            classic->callback("onComplete", nullptr);
            break;
        case kSelected:
        case kTargetChosen:
            classic->callback("onSelect", nullptr);
            break;
        default:
            break;
        }
        return;
    }
    FileReferenceScriptOwner* owner = scriptOwner();
    if (!owner)
        return;
    const char* contextUrl = securityContext ? securityContext->urlText() : "";
    switch (kind) {
    case kSelected:
        // The slot is freed before the event is sent, so a handler can begin a new operation from
        // inside it. The other closing kinds below keep the same order.
        endOperation();
        owner->dispatchEvent("select");
        break;
    case kCancelled:
        endOperation();
        owner->dispatchEvent("cancel");
        break;
    case kTargetChosen:
        // Choosing a target does not end the operation, unlike kSelected, although both send
        // "select".
        owner->dispatchEvent("select");
        break;
    case kDownloadOpened:
    case kUploadOpened:
        owner->dispatchEvent("open");
        break;
    case kDownloadFailed:
        endOperation();
        if (code == kCodeSecurity)
            owner->dispatchSecurityError(2048, contextUrl, url.url());
        else if (code == kCodeIO)
            owner->dispatchIOError(kFileIOError, url.url());
        break;
    case kCompleted:
        endOperation();
        owner->dispatchEvent("complete");
        break;
    case kUploadFailed:
        endOperation();
        if (code == kCodeSecurity)
            owner->dispatchSecurityError(2049, contextUrl, url.url());
        break;
    default:
        break;
    }
}

void FileReference::notifyProgress()
{
    if (FileReferenceClassicOwner* classic = classicOwner()) {
        classic->callbackProgress(bytesDone, bytesTotal);
        return;
    }
    if (FileReferenceScriptOwner* owner = scriptOwner())
        owner->dispatchProgress(bytesDone, bytesTotal);
}

void FileReference::flushProgress()
{
    // Updates made since the last flush merge into one event carrying the current byte counts.
    if (!progressPending)
        return;
    notifyProgress();
    progressPending = 0;
}

void FileReference::requestUploadPermission()
{
    // Pins the owners while the decision is pending; a refusal in uploadDecision releases them.
    refreshOwners();
    FileReferencePlayerServices* services = player();
    if (!services)
        return;
    // Stored before the check starts, so the id is already in place if the decision arrives during
    // the call.
    requestId = services->nextSecurityRequestId();
    const char* contextUrl = securityContext ? securityContext->urlText() : "";
    services->checkUploadSecurity(requestId, securityContext, contextUrl, url.url(), rootUrlString(securityContext));
}

void FileReference::uploadDecision(bool allowed)
{
    if (allowed) {
        startUpload();
        if (m_manager)
            m_manager->activate(this);
        return;
    }
    // The pins go and the slot is freed before the report, which then finds its listener through
    // the handle or cell.
    releaseOwners();
    endOperation();
    notify(kUploadFailed, kCodeSecurity);
}

void FileReference::cancelDownloadStream()
{
    // A stream that has not finished discards its file and forgets this
    // reference before it fails, so it never reports to a cancelled or
    // destroyed reference nor reaches one afterwards.
    const uint32_t id = streamId;
    // Cleared before the stream is abandoned, so a nested or repeated call finds no id and does
    // nothing.
    streamId = 0;
    FileReferencePlayerServices* services = player();
    URLStreamPlayerServices* streams = services && id ? services->urlStreamPlayer() : nullptr;
    DownloadURLStream* stream = streams ? DownloadURLStream::findClientForMessage(streams, static_cast<int32_t>(id))
                                        : nullptr;
    // The id alone is not enough, because the lookup also returns closed streams; only one that
    // still points at this reference is abandoned.
    if (stream && stream->fileReference() == this)
        stream->abandon();
}

// ---- URLs and names

const char* rootUrlString(const SecurityContext* context)
{
    return context ? context->rootUrl().url() : "";
}

void resolveAgainstRoot(URLRecord& url, const char* text, const SecurityContext* context)
{
    // Without a context there is no base, so the text stands on its own. Null text counts as empty
    // either way.
    if (!context) {
        url.set(text ? text : "", nullptr, false);
        return;
    }
    URLRecord root;
    root.set(rootUrlString(context), nullptr, false);
    url.set(text ? text : "", &root, true);
}

std::string fileNameFromPath(const std::string& path)
{
    // The last separator of either kind decides: "disk:dir/a.txt" gives "a.txt" and "dir/a:b"
    // gives "b". A bare "a.txt" gives an empty name.
    size_t separator = path.find_last_of(":/");
    if (separator == std::string::npos || separator + 1 >= path.size())
        return std::string();
    return path.substr(separator + 1);
}

FileNameCheck checkDownloadFileName(const std::string& name)
{
    // The check works on UTF-16 units because the reported character is 16 bits wide.
    icu::UnicodeString units = icu::UnicodeString::fromUTF8(name);
    for (int32_t i = 0; i < units.length(); ++i) {
        if (units.charAt(i) < 32)
            return {false, units.charAt(i)};
    }
    static constexpr char16_t kProhibited[] = u"/\\:*?\"<>%|";
    // Runs after the control character pass and in list order, not name order: "a*b:c" reports the
    // colon, and "a?" followed by a newline reports 10. An empty name passes.
    for (const char16_t* c = kProhibited; *c; ++c) {
        if (units.indexOf(*c) >= 0)
            return {false, static_cast<uint16_t>(*c)};
    }
    return {true, 0};
}

void FileReferenceClassicOwner::callbackNumber(const char* method, double value)
{
    char text[32];
    // At most 15 significant digits are written, so 0.1 stays "0.1". The longest results, such as
    // "-1.23456789012345e-300" with 22 characters, fit the buffer.
    std::snprintf(text, sizeof text, "%.15g", value);
    callback(method, text);
}
