/*
 * Turns dialog answers into file transfers, all paced by the tick. browse, download and save only
 * make a dialog and park it in m_activeBrowse, which refuses a second one until it is cleared. A
 * later service call reads the dialog's state, tells the owner, starts the download or opens the
 * save's gate, and activates the references concerned. The same tick then pumps the active
 * references. The full list runs through next and the active one through nextActive, and
 * m_activeSet must hold exactly the members of the latter.
 */
#include "platform/filereference/FileReferenceManager.h"

#include "platform/filereference/BrowseInfo.h"
#include "platform/filereference/DownloadURLStream.h"
#include "platform/filereference/FileReference.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "platform/url/URLStreamSecurityRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityScopes.h"

#include <vector>

namespace {

// The decision kind of a download's start.
constexpr int32_t kDownloadDecisionKind = 1;

}  // namespace

FileReferenceManager::FileReferenceManager(FileReferencePlayerServices* player) : m_player(player) {}

FileReferenceManager::~FileReferenceManager()
{
    // A dialog still up is answered as cancelled first, and a save's gate is
    // given back with "stop", so neither the dialog thread nor the save
    // worker is left waiting for a user.
    if (BrowseInfo* dialog = m_activeBrowse) {
        m_activeBrowse = nullptr;
        // The cancel is asked again while the thread runs: a dialog that
        // was about to show when the first cancel came is cancelled too.
        for (int waited = 0; m_player; waited += kCancelRoundMs) {
            m_player->cancelRunningDialog();
            // The limit is tested after the round's wait, so at least one cancel goes out. With
            // rounds of 50 ms, a limit of 100 would give three rounds (waited 0, 50, 100) before
            // the loop gives up.
            if (dialog->stopDialogThread(kCancelRoundMs) || waited >= BrowseInfo::kStopTimeoutMs)
                break;
        }
        if (dialog->isSave() && dialog->fileReference())
            dialog->fileReference()->releaseSaveGate(false);
        delete dialog;
    }
    m_active = nullptr;
    m_activeSet.clear();
    // The head is unlinked before it is handled, so the loop moves on whichever branch is taken.
    // Only a reference with a live script owner survives. Classic references and those whose owner
    // was collected are deleted here.
    while (FileReference* ref = m_references) {
        m_references = ref->next;
        ref->next = nullptr;
        ref->nextActive = nullptr;
        if (FileReferenceScriptOwner* owner = ref->scriptOwnerCell ? ref->scriptOwnerCell->owner() : nullptr) {
            // The owner destroys the reference when it dies.
            ref->detachFromManager();
            owner->forgetManager();
            continue;
        }
        delete ref;
    }
}

CoreFileManager* FileReferenceManager::createWorkerFileManager()
{
    // A null answer is allowed for: runLoad reports the load as failed, and runSave leaves without
    // opening a file.
    return m_player ? m_player->createThreadFileManager() : nullptr;
}

// ---- References

FileReference* FileReferenceManager::pushNewReference()
{
    // The reference enters the full list only, at its head. The tick does not visit it until
    // activate is called.
    FileReference* ref = newReference();
    ref->next = m_references;
    m_references = ref;
    return ref;
}

FileReference* FileReferenceManager::createReference(FileReferenceOwnerCell* ownerCell)
{
    FileReference* ref = pushNewReference();
    ref->bindScriptOwnerCell(ownerCell);
    return ref;
}

FileReference* FileReferenceManager::createClassicReference(FileReferenceClassicHandle* object)
{
    FileReference* ref = pushNewReference();
    ref->attachClassicOwner(object);
    return ref;
}

void FileReferenceManager::removeReference(FileReference* ref)
{
    // link is the address of the pointer that leads to the current node, so the head and a middle
    // node are unlinked by the same assignment. A reference that is not listed changes nothing.
    for (FileReference** link = &m_references; *link; link = &(*link)->next) {
        if (*link == ref) {
            *link = ref->next;
            ref->next = nullptr;
            break;
        }
    }
    // The dialog can outlast its reference. Its pointer is cleared here, which is why the dialog's
    // users test fileReference() for null.
    if (m_activeBrowse && m_activeBrowse->fileReference() == ref)
        m_activeBrowse->setFileReference(nullptr);
}

void FileReferenceManager::deactivate(FileReference* ref)
{
    // erase answers how many entries it removed, so 0 means the reference is not active and the
    // list need not be walked.
    if (m_activeSet.erase(ref) == 0)
        return;
    for (FileReference** link = &m_active; *link; link = &(*link)->nextActive) {
        if (*link == ref) {
            *link = ref->nextActive;
            ref->nextActive = nullptr;
            return;
        }
    }
}

void FileReferenceManager::activate(FileReference* ref)
{
    if (!ref)
        return;
    // Unlinking first moves a reference that is already active to the head. With A then B active,
    // activating B gives B, A; without this step B would point to A while A still pointed to B,
    // and the tick's walk would never end.
    deactivate(ref);
    ref->nextActive = m_active;
    m_active = ref;
    m_activeSet.insert(ref);
}

FileReference* FileReferenceManager::findByRequestId(uint32_t id) const
{
    // The full list is searched, so a reference is found whether or not it is active.
    for (FileReference* ref = m_references; ref; ref = ref->next) {
        if (ref->requestId == id)
            return ref;
    }
    return nullptr;
}

void FileReferenceManager::destroyReference(FileReference* ref)
{
    // Both lists and the set must let go before the delete, since service tells a dead reference
    // from a live one by its address in m_activeSet alone.
    deactivate(ref);
    removeReference(ref);
    delete ref;
}

// ---- Dialogs

void FileReferenceManager::startBrowse(BrowseInfo* dialog)
{
    // Set before start, so whatever runs during the start already finds the manager busy.
    m_activeBrowse = dialog;
    dialog->start();
}

// True means only that the dialog was started. The choice arrives through serviceDialog on a later
// tick.
bool FileReferenceManager::browse(FileReference* ref, std::unique_ptr<FileFilterList> filters)
{
    if (m_activeBrowse || !ref)
        return false;
    ref->refreshOwners();
    ref->rememberCallerContext();
    auto* dialog = new SingleFileBrowse(m_player, ref->securityContext, ref, std::move(filters));
    if (ref->path)
        dialog->setInitialPath(*ref->path);
    startBrowse(dialog);
    return true;
}

bool FileReferenceManager::browseMultiple(FileReferenceListCell* listOwnerCell, std::unique_ptr<FileFilterList> filters)
{
    if (m_activeBrowse)
        return false;
    // A list dialog is given no reference of its own. The chosen files are reached through fileAt
    // when serviceDialog activates them.
    startBrowse(new MultipleSelectionBrowsePlus(m_player, m_player->activeSecurityContext(), listOwnerCell,
                                                std::move(filters)));
    return true;
}

bool FileReferenceManager::browseMultipleClassic(FileReferenceClassicHandle* listObject,
                                                 std::unique_ptr<FileFilterList> filters)
{
    if (m_activeBrowse)
        return false;
    startBrowse(new MultipleSelectionBrowseClassic(m_player, listObject, std::move(filters)));
    return true;
}

int32_t FileReferenceManager::download(FileReference* ref, const char* urlText, FileReferencePlayerServices*,
                                       const std::string& defaultName)
{
    if (!ref)
        return kStarted;
    ref->refreshOwners();
    // Tested before reset, so a refused call leaves the reference's earlier path and URL in place.
    if (m_activeBrowse)
        return kDialogRunning;
    // Copied before reset, because the earlier path is still wanted as the new dialog's starting
    // place.
    const std::optional<std::string> previous = ref->path;
    ref->reset();
    ref->rememberCallerContext();
    const std::string text = urlText ? urlText : "";
    resolveAgainstRoot(ref->url, text.c_str(), ref->securityContext);
    // The reference has been reset by now, so this refusal and the ones below do not bring its
    // earlier state back.
    if (ref->url.m_protocol != UrlResolution::kProtocolWeb)
        return kNotNetworkUrl;
    std::string name = defaultName;
    if (name.empty()) {
        name = fileNameFromPath(text);
        // Cuts off the query: "files/report.pdf?v=2" gives "report.pdf". Without a "?" find
        // answers npos and the whole name stays. "files/?v=2" leaves nothing and ends as
        // kNoFileName.
        name = name.substr(0, name.find('?'));
        if (name.empty())
            return kNoFileName;
        if (!checkDownloadFileName(name).ok)
            return kBadFileName;
    }
    auto* dialog = new DownloadFileBrowse(m_player, ref->securityContext, ref, name);
    if (previous && !previous->empty())
        dialog->setInitialPath(*previous);
    startBrowse(dialog);
    return kStarted;
}

// The bytes parameter is unused because startSave has already taken them. Its worker blocks on
// saveGate until the dialog's answer reaches releaseSaveGate.
int32_t FileReferenceManager::save(FileReference* ref, FileReferencePlayerServices*, const std::string& defaultName,
                                   FileReferenceBytes*)
{
    if (!ref)
        return kStarted;
    ref->refreshOwners();
    if (m_activeBrowse) {
        // The natives started this save's worker first; with no dialog of
        // its own it must not wait for one.
        ref->releaseSaveGate(false);
        return kDialogRunning;
    }
    const std::optional<std::string> previous = ref->path;
    ref->reset();
    ref->rememberCallerContext();
    // The hold outlasts this call: pumpSave gives it back through releaseSaveOwner once the save
    // has failed or completed.
    ref->holdSaveOwner();
    auto* dialog = new SaveFileBrowse(m_player, ref->securityContext, ref, defaultName);
    if (previous && !previous->empty())
        dialog->setInitialPath(*previous);
    startBrowse(dialog);
    return kStarted;
}

void FileReferenceManager::startDownload(FileReference* ref, const std::string& localPath,
                                         std::unique_ptr<SaveTarget> target)
{
    URLStreamPlayerServices* streams = m_player ? m_player->urlStreamPlayer() : nullptr;
    SecurityPlayerServices* security = streams ? streams->streamSecurity() : nullptr;
    if (!streams || !security || !target) {
        ref->endOperation();
        return;
    }
    SecurityContext* context = ref->securityContext;
    SecurityContextScope scope(*security);
    scope.enter(context);
    auto* stream = new DownloadURLStream(streams, ref, localPath, std::move(target));
    URLStream::OpenRequest request;
    request.url = ref->url;
    // The request borrows the reference's buffer rather than owning a copy. Without post data the
    // request keeps its default method.
    if (!ref->postData.empty()) {
        request.postData = ref->postData.data();
        request.postDataLength = static_cast<uint32_t>(ref->postData.size());
        request.method = "POST";
    }
    request.userAgent = PlatformURLStream::kDefaultUserAgent;
    stream->open(request);
    // Two different numbers: requestId is what findByRequestId compares, while the decision below
    // carries the stream's client id and is answered by DownloadURLStream::securityDecision, not
    // by uploadDecision.
    ref->requestId = m_player->nextSecurityRequestId();
    ref->streamId = static_cast<uint32_t>(stream->clientId());
    const char* contextUrl = context && context->urlText() ? context->urlText() : "";
    const char* rootUrl = context && context->rootUrl().url() ? context->rootUrl().url() : "";
    const char* targetUrl = ref->url.url() ? ref->url.url() : "";
    auto* decision = new URLStreamSecurityRequest(security, context, &DownloadURLStream::securityDecision, contextUrl,
                                                  targetUrl, rootUrl, targetUrl, kDownloadDecisionKind, true, false);
    decision->setStreamPlayer(streams);
    decision->setRequestId(stream->clientId());
    // Submitted last, so that even a decision that comes at once finds the ids and the stream
    // player set.
    streams->checkStreamURLSecurity(decision);
}

void FileReferenceManager::uploadDecision(uint32_t requestId, bool allowed)
{
    // An id that no longer matches is ignored, as the reference may have been destroyed while the
    // check was pending.
    if (FileReference* ref = findByRequestId(requestId))
        ref->uploadDecision(allowed);
}

// ---- The tick

void FileReferenceManager::serviceDialog()
{
    BrowseInfo* dialog = m_activeBrowse;
    if (!dialog)
        return;
    const int32_t state = dialog->state();
    // The result is only collected here. The state was read before that, so the outcome is handled
    // by a later call.
    if (state == BrowseInfo::kShown) {
        dialog->collectResult();
        return;
    }
    // Relies on the order of the state values: all those below kChosen count as still pending, and
    // a new state must be placed accordingly.
    if (state < BrowseInfo::kChosen)
        return;
    // Detached before the owner hears of it, so that the owner may start
    // another dialog from its handler.
    m_activeBrowse = nullptr;
    FileReference* ref = dialog->fileReference();
    switch (state) {
    case BrowseInfo::kChosen: {
        dialog->notifyOwner(FileReference::kSelected);
        // Counted after the owner was told, so entries added by that notification are included.
        // Each activation goes to the head, so files 0, 1, 2 are visited as 2, 1, 0; null entries
        // are ignored by activate.
        const uint32_t count = dialog->fileCount();
        for (uint32_t i = 0; i < count; ++i)
            activate(dialog->fileAt(i));
        break;
    }
    case BrowseInfo::kCancelled:
    case BrowseInfo::kDownloadCancelled:
        dialog->notifyOwner(FileReference::kCancelled);
        break;
    case BrowseInfo::kDownloadChosen: {
        // The cast relies on this state being reported by a TargetFileBrowse only.
        const std::string chosen = static_cast<TargetFileBrowse*>(dialog)->chosenPath();
        dialog->notifyOwner(FileReference::kTargetChosen);
        if (ref) {
            startDownload(ref, chosen, static_cast<TargetFileBrowse*>(dialog)->takeSaveTarget());
            activate(ref);
        }
        break;
    }
    case BrowseInfo::kSaveChosen:
        if (ref) {
            // Opening the gate copies the path, the token and the source URL for the worker, so
            // the reference must already hold the dialog's answer.
            ref->releaseSaveGate(true);
            activate(ref);
        }
        dialog->notifyOwner(FileReference::kTargetChosen);
        break;
    case BrowseInfo::kSaveCancelled:
        // The worker then gets the gate, finds saveGo at 0 and leaves without opening a file.
        if (ref)
            ref->releaseSaveGate(false);
        dialog->notifyOwner(FileReference::kCancelled);
        break;
    default:
        break;
    }
    delete dialog;
}

void FileReferenceManager::service(FileReferencePlayerServices*)
{
    // Runs before the active list is copied, so a reference activated by a dialog is served in the
    // same tick.
    serviceDialog();
    // A handler may start, end or drop references while the list is walked:
    // walk a copy and skip what has left the active list meanwhile.
    std::vector<FileReference*>& visit = m_visit;
    visit.clear();
    for (FileReference* ref = m_active; ref; ref = ref->nextActive)
        visit.push_back(ref);
    for (FileReference* ref : visit) {
        // By address only: a reference that left may be gone already.
        if (m_activeSet.count(ref) == 0)
            continue;
        // With both owners gone nobody is left to hear of the transfer. Only active references are
        // tested here; an inactive one stays listed.
        if (!ref->classicOwner() && !ref->scriptOwner()) {
            destroyReference(ref);
            continue;
        }
        ref->serviceTransfer();
        ref->flushProgress();
        // Takes at most one load chunk and fills at most one save chunk per call. As a load's
        // first hand-over is empty, a file of three chunks needs at least four ticks.
        ref->pumpTransfers();
    }
}
