// FileReferenceManager: the player's one owner of its file references. It
// creates them, keeps them in two lists (every reference, and the active
// ones its tick visits), runs at most one file dialog at a time, starts
// downloads and saves, and services every active reference once per tick.
//
// Shut-down (the destructor) first answers a dialog that is still up as
// cancelled and gives a save's gate back with "stop", so no worker is left
// waiting for an answer that will never come.
#pragma once

#include "platform/filereference/FileReferencePlayerServices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class BrowseInfo;
class FileReference;
class SaveTarget;

class FileReferenceManager {
public:
    // Results of download.
    static constexpr int32_t kStarted = 1;
    static constexpr int32_t kNothing = 0;
    static constexpr int32_t kDialogRunning = -1;
    static constexpr int32_t kNotNetworkUrl = -2;
    static constexpr int32_t kNoFileName = -3;
    static constexpr int32_t kBadFileName = -4;
    // Shut-down asks a running dialog to cancel once per round.
    static constexpr int kCancelRoundMs = 50;

    explicit FileReferenceManager(FileReferencePlayerServices* player);
    virtual ~FileReferenceManager();
    FileReferenceManager(const FileReferenceManager&) = delete;
    FileReferenceManager& operator=(const FileReferenceManager&) = delete;

    virtual int32_t download(FileReference* ref, const char* urlText, FileReferencePlayerServices* player,
                             const std::string& defaultName);

    FileReference* createReference(FileReferenceOwnerCell* ownerCell);
    FileReference* createClassicReference(FileReferenceClassicHandle* object);
    void removeReference(FileReference* ref);
    void activate(FileReference* ref);
    void deactivate(FileReference* ref);
    FileReference* findByRequestId(uint32_t id) const;

    bool browse(FileReference* ref, std::unique_ptr<FileFilterList> filters);
    bool browseMultiple(FileReferenceListCell* listOwnerCell, std::unique_ptr<FileFilterList> filters);
    bool browseMultipleClassic(FileReferenceClassicHandle* listObject, std::unique_ptr<FileFilterList> filters);
    int32_t save(FileReference* ref, FileReferencePlayerServices* player, const std::string& defaultName,
                 FileReferenceBytes* data);
    // The decision of an upload's security check.
    void uploadDecision(uint32_t requestId, bool allowed);
    void service(FileReferencePlayerServices* player);

    BrowseInfo* activeBrowse() const { return m_activeBrowse; }
    FileReference* references() const { return m_references; }
    FileReference* active() const { return m_active; }
    FileReferencePlayerServices* player() const { return m_player; }

    // The file manager a worker thread makes for itself (owned by it).
    virtual CoreFileManager* createWorkerFileManager();

protected:
    // A new reference of the platform's class.
    virtual FileReference* newReference() = 0;
    // The transfer of a download whose target was chosen: a download URL
    // stream for the chosen path that takes over the dialog's target, opened
    // with the reference's URL and post data, whose start waits for the
    // security manager's decision on the URL. Without a URL stream player
    // (or a target) the operation ends there.
    virtual void startDownload(FileReference* ref, const std::string& localPath, std::unique_ptr<SaveTarget> target);

private:
    FileReference* pushNewReference();
    void startBrowse(BrowseInfo* dialog);
    void serviceDialog();
    void destroyReference(FileReference* ref);

    BrowseInfo* m_activeBrowse = nullptr;
    FileReference* m_references = nullptr;
    FileReference* m_active = nullptr;
    // The members of the active list, so that activating a reference and
    // the tick's "still active" test do not walk the list: every File with
    // a path is a reference, and content may hold a hundred thousand.
    std::unordered_set<const FileReference*> m_activeSet;
    FileReferencePlayerServices* m_player;
    // The tick's copy of the active list (kept to spare an allocation a tick).
    std::vector<FileReference*> m_visit;
};
