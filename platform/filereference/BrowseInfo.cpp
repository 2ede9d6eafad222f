/*
 * Carries a file dialog from its preparation to the news its owner gets. start prepares the dialog
 * and runs it on the dialog thread or in place, and runDialog leaves either kShown or a cancelled
 * state. After kShown, collectResult fetches the answer from the player, writes it to file
 * references through storeSelection and sets the final state; notifyOwner then reports a given
 * outcome to the reference or list. The kinds differ in which player hooks they call and in where
 * their references come from. parseClassicFileFilters stands apart and turns classic filter
 * elements into a filter list.
 */
#include "platform/filereference/BrowseInfo.h"

#include "platform/filereference/FileReference.h"
#include "player/foundation/text/ZinthFileString.h"

BrowseInfo::BrowseInfo(FileReferencePlayerServices* player, SecurityContext* context)
    : m_player(player), m_securityContext(context)
{
}

BrowseInfo::~BrowseInfo()
{
    stopDialogThread(kStopTimeoutMs);
    m_player = nullptr;
    m_securityContext = nullptr;
}

bool BrowseInfo::stopDialogThread(int timeoutMs)
{
    // With dialogs run in place the thread never starts, so this returns at once; that also makes
    // repeated calls from the derived and base destructors harmless.
    if (!dialogThread.isRunning())
        return true;
    return dialogThread.stopAndWait(timeoutMs);
}

void BrowseInfo::start()
{
    // Set before the thread can start: a later store could overwrite the result that runDialog
    // leaves from the dialog thread.
    setState(kStarted);
    prepareDialog();
    if (m_player->fileDialogsRunOnThread()) {
        // Without a thread runDialog never runs, and the state would stay at kStarted for good, so
        // a failed start counts as a cancelled dialog.
        if (!dialogThread.start(&BrowseInfo::dialogThreadMain, this, 0))
            setState(isSave() ? kSaveCancelled : kCancelled);
        return;
    }
    // In place, runDialog blocks the caller until the dialog is answered; the modal section spans
    // exactly that call.
    m_player->enterModal();
    runDialog();
    m_player->leaveModal();
}

void BrowseInfo::dialogThreadMain(void* self)
{
    static_cast<BrowseInfo*>(self)->runDialog();
}

void BrowseInfo::runDialog()
{
    // The release store in setState pairs with the acquire load in state(): a main thread that
    // reads kShown also sees what the dialog thread wrote before it.
    setState(m_player->runOpenDialog() ? kShown : kCancelled);
}

void BrowseInfo::storeSelection(FileReference* ref, const std::string& path, uint8_t flags)
{
    ref->setPath(path);
    ref->setName(fileNameFromPath(path));
    ref->selectionChanged(m_player);
    // Written last, so the caller's flags stand whatever selectionChanged does to them.
    ref->flags = flags;
}

// ---- One file

SingleFileBrowse::SingleFileBrowse(FileReferencePlayerServices* player, SecurityContext* context, FileReference* ref,
                                   std::unique_ptr<FileFilterList> filters)
    : BrowseInfo(player, context), m_fileReference(ref), m_filters(std::move(filters))
{
}

void SingleFileBrowse::prepareDialog()
{
    m_player->prepareOpenDialog(kOpenMode, false, m_securityContext, m_filters.get(), initialPathOrNone(),
                                extraText.get());
}

void SingleFileBrowse::collectResult()
{
    std::optional<std::vector<std::string>> value = m_player->openDialogResult(kOpenMode, m_securityContext, false);
    // No answer and an empty list both count as cancelled, which also keeps front() valid below.
    if (!value || value->empty()) {
        setState(kCancelled);
        return;
    }
    const std::string path = value->front();
    if (m_fileReference) {
        // Clears what the reference held from earlier use before the new selection goes in.
        m_fileReference->reset();
        storeSelection(m_fileReference, path, FileReference::kFlagsBrowsed);
    }
    // Reached without a reference too: the choice stands, it is just stored nowhere.
    setState(kChosen);
}

void SingleFileBrowse::notifyOwner(int32_t kind)
{
    if (!m_fileReference)
        return;
    m_fileReference->releaseOwners();
    m_fileReference->notify(kind, 0);
}

// ---- Several files

void ListBrowse::prepareDialog()
{
    m_player->prepareOpenDialog(kOpenMode, true, m_securityContext, m_filters.get(), nullptr, nullptr);
}

void ListBrowse::collectResult()
{
    std::optional<std::vector<std::string>> value = m_player->openDialogResult(kOpenMode, m_securityContext, true);
    // Only a missing answer cancels here. An empty list still gives kChosen, with no references
    // added, unlike the single-file dialog.
    if (!value) {
        setState(kCancelled);
        return;
    }
    // A list that died before the answer gets no references; the choice
    // still stands.
    setState(kChosen);
    for (const std::string& path : *value) {
        if (FileReference* ref = newEntry())
            storeSelection(ref, path, FileReference::kFlagsBrowsed);
    }
}

MultipleSelectionBrowsePlus::MultipleSelectionBrowsePlus(FileReferencePlayerServices* player,
                                                         SecurityContext* context,
                                                         FileReferenceListCell* cell,
                                                         std::unique_ptr<FileFilterList> filters)
    : ListBrowse(player, context, std::move(filters)), listOwnerCell(cell)
{
}

FileReference* MultipleSelectionBrowsePlus::newEntry()
{
    // The list is looked up through its cell on each call and never kept, because it can go away
    // while the dialog is open; a null owner yields no entry.
    FileReferenceListOwner* list = listOwnerCell ? listOwnerCell->owner() : nullptr;
    FileReference* ref = list ? list->appendNewFileReference() : nullptr;
    // A non-null ref implies a non-null list, so list needs no check of its own. The new reference
    // takes over the list's security and code contexts.
    if (ref)
        ref->attachScriptOwner(list->listSecurityContext(), list->listCodeContext());
    return ref;
}

void MultipleSelectionBrowsePlus::notifyOwner(int32_t kind)
{
    FileReferenceListOwner* list = listOwnerCell ? listOwnerCell->owner() : nullptr;
    if (!list)
        return;
    // Kinds other than kSelected and kCancelled dispatch nothing.
    if (kind == FileReference::kSelected)
        list->dispatchEvent("select");
    else if (kind == FileReference::kCancelled)
        list->dispatchEvent("cancel");
}

uint32_t MultipleSelectionBrowsePlus::fileCount() const
{
    FileReferenceListOwner* list = listOwnerCell ? listOwnerCell->owner() : nullptr;
    return list ? list->fileListLength() : 0;
}

FileReference* MultipleSelectionBrowsePlus::fileAt(uint32_t index) const
{
    FileReferenceListOwner* list = listOwnerCell ? listOwnerCell->owner() : nullptr;
    return list ? list->fileListAt(index) : nullptr;
}

MultipleSelectionBrowseClassic::MultipleSelectionBrowseClassic(FileReferencePlayerServices* player,
                                                               FileReferenceClassicHandle* handle,
                                                               std::unique_ptr<FileFilterList> filters)
    : ListBrowse(player, nullptr, std::move(filters)), listHandle(handle)
{
    // The base got a null context because the context comes from the list object, read here. The
    // retain keeps that object until the destructor's matching release; without an object the
    // context stays null.
    listObject = listHandle ? listHandle->object() : nullptr;
    if (listObject) {
        listObject->retainOwner();
        m_securityContext = listObject->securityContext();
    }
}

MultipleSelectionBrowseClassic::~MultipleSelectionBrowseClassic()
{
    // The thread is stopped before the owner is released, as the dialog's security context came
    // from that owner.
    stopDialogThread(kStopTimeoutMs);
    if (listObject)
        listObject->releaseOwner();
    listObject = nullptr;
}

FileReferenceClassicList* MultipleSelectionBrowseClassic::list() const
{
    // Asks the handle again instead of using listObject, so an owner that the handle no longer
    // gives is not called. An owner that is not a list gives null as well.
    FileReferenceClassicOwner* owner = listHandle ? listHandle->object() : nullptr;
    return owner ? dynamic_cast<FileReferenceClassicList*>(owner) : nullptr;
}

FileReference* MultipleSelectionBrowseClassic::newEntry()
{
    FileReferenceClassicList* classic = list();
    return classic ? classic->appendNewClassicFileReference() : nullptr;
}

void MultipleSelectionBrowseClassic::notifyOwner(int32_t kind)
{
    FileReferenceClassicList* classic = list();
    if (!classic)
        return;
    // Every kind but kSelected is reported as onCancel.
    classic->callback(kind == FileReference::kSelected ? "onSelect" : "onCancel", nullptr);
}

// ---- Save and download targets

TargetFileBrowse::TargetFileBrowse(FileReferencePlayerServices* player, SecurityContext* context, FileReference* ref,
                                   std::string defaultName, bool save)
    : BrowseInfo(player, context), m_fileReference(ref), m_defaultName(std::move(defaultName)), m_save(save)
{
}

TargetFileBrowse::~TargetFileBrowse()
{
    stopDialogThread(kStopTimeoutMs);
}

void TargetFileBrowse::prepareDialog()
{
    m_player->prepareSaveDialog(m_securityContext, m_defaultName.c_str(), initialPathOrNone(), extraText.get());
}

void TargetFileBrowse::runDialog()
{
    // Replaces the base version so that a dismissed dialog ends in the state of its own kind: 8
    // for a save, 6 for a download.
    if (m_player->runSaveDialog())
        setState(kShown);
    else
        setState(m_save ? kSaveCancelled : kDownloadCancelled);
}

void TargetFileBrowse::collectResult()
{
    // The dialog owns the returned target from here until takeSaveTarget hands it on.
    saveTarget.reset(m_player->saveDialogResult());
    if (!saveTarget) {
        setState(m_save ? kSaveCancelled : kDownloadCancelled);
        return;
    }
    const char* chosen = saveTarget->path().utf8();
    // A null text becomes an empty path, as a std::string must not be built from null.
    m_chosenPath = chosen ? chosen : "";
    if (m_fileReference) {
        storeSelection(m_fileReference, m_chosenPath, FileReference::kFlagsTarget);
        // Only a save passes the target's token to the reference; a download leaves saveToken
        // untouched.
        if (m_save)
            m_fileReference->saveToken = saveTarget->token();
    }
    setState(m_save ? kSaveChosen : kDownloadChosen);
}

void TargetFileBrowse::notifyOwner(int32_t kind)
{
    if (!m_fileReference)
        return;
    // The owners are released before the outcome is reported, in the same order as for a single
    // file.
    m_fileReference->releaseOwners();
    m_fileReference->notify(kind, 0);
}

// ---- Classic filters

std::unique_ptr<FileFilterList> parseClassicFileFilters(FileReferencePlayerServices*,
                                                        const std::vector<ClassicFilterElement>* array)
{
    if (!array || array->empty())
        return nullptr;
    auto list = std::make_unique<FileFilterList>();
    list->reserve(array->size());
    // The first element decides whether the whole list carries macType. If it is not an object
    // this is false, and the loop's first pass rejects the list anyway.
    const bool withMacType = array->front().isObject && array->front().macType.has_value();
    for (const ClassicFilterElement& element : *array) {
        // One bad element discards the whole list, so a null result can also mean malformed input,
        // not just a missing or empty array.
        if (!element.isObject)
            return nullptr;
        if (!element.description || element.description->empty() || !element.extension ||
            element.extension->empty())
            return nullptr;
        // Mixed lists are refused. With a first element without macType and a second with "TEXT",
        // withMacType is false, the second has_value() is true, and the result is null.
        if (withMacType != element.macType.has_value())
            return nullptr;
        if (withMacType && element.macType->empty())
            return nullptr;
        // An absent macType is stored as an empty string. A present but empty one was refused
        // above, so an empty entry in the list always means absent.
        list->push_back({*element.description, *element.extension, element.macType.value_or(std::string())});
    }
    return list;
}
