// BrowseInfo: one file dialog (pick one file, pick several, choose where to
// save, choose where a download goes), owned by the file reference manager,
// which runs at most one at a time. The dialog asks the player's hooks to
// prepare, show and answer it, turns the answer into paths and names on file
// references and reports the outcome through its state, which the manager's
// tick reads.
//
// When the player runs dialogs off the main thread, runDialog runs on the
// dialog thread; the main thread then sees state 1 and leaves the dialog
// alone until the state is 2 or a failure state (the state word is atomic).
#pragma once

#include "platform/filereference/FileReferencePlayerServices.h"
#include "player/foundation/platform/TSafeThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FileReference;

class BrowseInfo {
public:
    enum State : int32_t {
        kNew = 0,
        kStarted = 1,
        kShown = 2,
        kChosen = 3,
        kCancelled = 4,
        kDownloadChosen = 5,
        kDownloadCancelled = 6,
        kSaveChosen = 7,
        kSaveCancelled = 8,
    };
    static constexpr int kDialogThreadType = 117;
    static constexpr int kStopTimeoutMs = 2000;
    // The mode every open dialog is prepared with.
    static constexpr int32_t kOpenMode = 2;

    BrowseInfo(FileReferencePlayerServices* player, SecurityContext* context);
    // Stops the dialog thread (up to 2000 ms) and drops the texts. Each kind
    // stops the thread in its own destructor first, as the thread runs the
    // kind's runDialog.
    virtual ~BrowseInfo();
    BrowseInfo(const BrowseInfo&) = delete;
    BrowseInfo& operator=(const BrowseInfo&) = delete;

    void start();
    virtual void prepareDialog() = 0;
    virtual void runDialog();
    virtual void collectResult() = 0;
    virtual void notifyOwner(int32_t kind) = 0;
    virtual FileReference* fileReference() const { return nullptr; }
    virtual void setFileReference(FileReference*) {}
    virtual uint32_t fileCount() const { return fileReference() ? 1 : 0; }
    virtual FileReference* fileAt(uint32_t) const { return fileReference(); }
    // A save dialog holds its reference's save gate until it is answered.
    virtual bool isSave() const { return false; }

    int32_t state() const { return m_state.load(std::memory_order_acquire); }
    void setState(int32_t state) { m_state.store(state, std::memory_order_release); }
    // Waits for the dialog thread (shut-down, after the dialog was answered
    // as cancelled); true when it ended in time.
    bool stopDialogThread(int timeoutMs);

    FileReferencePlayerServices* player() const { return m_player; }
    SecurityContext* securityContext() const { return m_securityContext; }
    void setInitialPath(const std::string& path) { initialPath = path; }

    std::string initialPath;
    std::unique_ptr<std::string> extraText;

protected:
    const char* initialPathOrNone() const { return initialPath.empty() ? nullptr : initialPath.c_str(); }
    // Stores a chosen path and its name on a reference and tells it.
    void storeSelection(FileReference* ref, const std::string& path, uint8_t flags);

    FileReferencePlayerServices* m_player;
    SecurityContext* m_securityContext;
    TSafeThread dialogThread{kDialogThreadType};

private:
    static void dialogThreadMain(void* self);
    std::atomic<int32_t> m_state{kNew};
};

class SingleFileBrowse final : public BrowseInfo {
public:
    SingleFileBrowse(FileReferencePlayerServices* player, SecurityContext* context, FileReference* ref,
                     std::unique_ptr<FileFilterList> filters);
    ~SingleFileBrowse() override { stopDialogThread(kStopTimeoutMs); }
    void prepareDialog() override;
    void collectResult() override;
    void notifyOwner(int32_t kind) override;
    FileReference* fileReference() const override { return m_fileReference; }
    void setFileReference(FileReference* ref) override { m_fileReference = ref; }

private:
    FileReference* m_fileReference;
    std::unique_ptr<FileFilterList> m_filters;
};

// The two list kinds share their dialog and their answer: each chosen path
// becomes a new file reference of the list (newEntry).
class ListBrowse : public BrowseInfo {
public:
    ListBrowse(FileReferencePlayerServices* player, SecurityContext* context, std::unique_ptr<FileFilterList> filters)
        : BrowseInfo(player, context), m_filters(std::move(filters))
    {
    }
    void prepareDialog() override;
    void collectResult() override;

protected:
    // A new reference appended to the list (null when the list is gone).
    virtual FileReference* newEntry() = 0;

private:
    std::unique_ptr<FileFilterList> m_filters;
};

class MultipleSelectionBrowsePlus final : public ListBrowse {
public:
    MultipleSelectionBrowsePlus(FileReferencePlayerServices* player, SecurityContext* context,
                                FileReferenceListCell* listOwnerCell, std::unique_ptr<FileFilterList> filters);
    ~MultipleSelectionBrowsePlus() override { stopDialogThread(kStopTimeoutMs); }
    void notifyOwner(int32_t kind) override;
    uint32_t fileCount() const override;
    FileReference* fileAt(uint32_t index) const override;

    FileReferenceListCell* listOwnerCell;

protected:
    FileReference* newEntry() override;
};

class MultipleSelectionBrowseClassic final : public ListBrowse {
public:
    MultipleSelectionBrowseClassic(FileReferencePlayerServices* player, FileReferenceClassicHandle* listHandle,
                                   std::unique_ptr<FileFilterList> filters);
    ~MultipleSelectionBrowseClassic() override;
    void notifyOwner(int32_t kind) override;

    FileReferenceClassicHandle* listHandle;
    FileReferenceClassicOwner* listObject = nullptr;

protected:
    FileReference* newEntry() override;

private:
    FileReferenceClassicList* list() const;
};

// The save and download dialogs share their target handling.
class TargetFileBrowse : public BrowseInfo {
public:
    TargetFileBrowse(FileReferencePlayerServices* player, SecurityContext* context, FileReference* ref,
                     std::string defaultName, bool save);
    ~TargetFileBrowse() override;
    void prepareDialog() override;
    void runDialog() override;
    void collectResult() override;
    void notifyOwner(int32_t kind) override;
    FileReference* fileReference() const override { return m_fileReference; }
    void setFileReference(FileReference* ref) override { m_fileReference = ref; }
    bool isSave() const override { return m_save; }

    const std::string& defaultName() const { return m_defaultName; }
    const std::string& chosenPath() const { return m_chosenPath; }
    // The chosen target passes to the download's stream; the dialog forgets it.
    std::unique_ptr<SaveTarget> takeSaveTarget() { return std::move(saveTarget); }

private:
    FileReference* m_fileReference;
    std::string m_defaultName;
    std::string m_chosenPath;
    std::unique_ptr<SaveTarget> saveTarget;
    bool m_save;
};

class SaveFileBrowse final : public TargetFileBrowse {
public:
    SaveFileBrowse(FileReferencePlayerServices* player, SecurityContext* context, FileReference* ref,
                   std::string defaultName)
        : TargetFileBrowse(player, context, ref, std::move(defaultName), true)
    {
    }
};

class DownloadFileBrowse final : public TargetFileBrowse {
public:
    DownloadFileBrowse(FileReferencePlayerServices* player, SecurityContext* context, FileReference* ref,
                       std::string defaultName)
        : TargetFileBrowse(player, context, ref, std::move(defaultName), false)
    {
    }
};

// The filter list of a classic browse, from the elements of its array.
// Each element as the classic natives read it: whether it is an object and
// its "description", "extension" and "macType" properties as text (none
// when absent). Null for an array that is missing or empty.
struct ClassicFilterElement {
    bool isObject = true;
    std::optional<std::string> description;
    std::optional<std::string> extension;
    std::optional<std::string> macType;
};
std::unique_ptr<FileFilterList> parseClassicFileFilters(FileReferencePlayerServices* player,
                                                        const std::vector<ClassicFilterElement>* array);
