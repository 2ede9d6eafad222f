// FileReference: the player's record behind one ActionScript FileReference
// (or one classic FileReference): the file the user picked (full path and
// name), the URL and request details of an upload or download, the state of
// a local load or save and who hears about progress. The manager creates
// and destroys references; everything here runs on the main thread except
// the load and save workers, which touch only the fields their locks guard.
//
// Local load and save (LocalTransfer.cpp): each has a worker thread of its
// own that moves the file in 512 KiB chunks through a double buffer, while
// the main thread's pump copies each handed-over chunk into or out of the
// ByteArray and raises the events, one chunk per tick.
#pragma once

#include "platform/filereference/FileReferencePlayerServices.h"
#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/TMutex.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/security/UrlResolution.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CoreFileManager;
class IZinthFileReadOnly;
class FileReferenceManager;
class SecurityContext;

// The URL record of an upload or a download.
using URLRecord = UrlResolution;

// One chunk of a transfer's double buffer.
struct TransferChunk {
    static constexpr int32_t kCapacity = 524288;
    int32_t capacity = kCapacity;
    std::unique_ptr<uint8_t[]> data{new uint8_t[kCapacity]};
    int32_t length = 0;
};

class FileReference {
public:
    static constexpr int kLoadThreadType = 100;
    static constexpr int kSaveThreadType = 101;
    // How long a stop waits for a worker.
    static constexpr int kStopTimeoutMs = 5000;
    // The longest a worker waits between looks at the hand-over.
    static constexpr int kHandOverPollMs = 10;
    // The top bit of the hidden code-context pointer.
    static constexpr uintptr_t kHiddenBit = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);

    // Notification kinds and failure codes.
    enum Notification : int32_t {
        kSelected = 0,
        kCancelled = 1,
        kTargetChosen = 2,
        kDownloadOpened = 3,
        kDownloadFailed = 4,
        kCompleted = 5,
        kUploadOpened = 6,
        kUploadFailed = 7,
        kUploadCompleted = 8,
    };
    static constexpr int32_t kCodeSecurity = -6;
    static constexpr int32_t kCodeIO = -7;
    // flags
    static constexpr uint8_t kFlagSelected = 1;
    static constexpr uint8_t kFlagsBrowsed = 3;
    static constexpr uint8_t kFlagsTarget = 4;
    // Load and save states.
    enum TransferState : int32_t { kIdle = 0, kRunning = 1, kDone = 2, kFailed = 3 };

    static constexpr int32_t kFileIOError = 2038;

    FileReference(FileReferenceManager* manager, FileReferenceScriptOwner* unusedOwner = nullptr);
    // cancelDownloadStream, stop both workers (the save gate answered
    // "stop" first), reset and release everything.
    virtual ~FileReference();
    FileReference(const FileReference&) = delete;
    FileReference& operator=(const FileReference&) = delete;

    // ---- Platform operations
    // The file type text (none without one).
    virtual const std::string* typeText() = 0;
    virtual void startUpload() = 0;
    virtual void serviceTransfer() = 0;
    virtual void cancelTransfer() = 0;
    virtual void selectionChanged(FileReferencePlayerServices* player) = 0;
    virtual int32_t platformValue() = 0;

    // ---- Owners
    void attachScriptOwner(SecurityContext* context, void* codeContext);
    void attachClassicOwner(FileReferenceClassicHandle* handle) { classicHandle = handle; }
    void bindScriptOwnerCell(FileReferenceOwnerCell* cell) { scriptOwnerCell = cell; }
    FileReferenceScriptOwner* scriptOwner() const;
    FileReferenceClassicOwner* classicOwner() const;
    void refreshOwners();
    void releaseOwners();
    void rememberCallerContext();
    void* codeContext() const;
    void holdSaveOwner();
    void releaseSaveOwner();

    // ---- Operations
    bool beginOperation(int32_t kind);
    void endOperation() { activeOperation = 0; }
    void reset();
    void setPath(std::optional<std::string> text) { path = std::move(text); }
    void setName(std::optional<std::string> text) { name = std::move(text); }
    bool fileSize(int32_t* size);
    std::optional<std::string> creatorText();
    void notify(int32_t kind, int32_t code);
    void notifyProgress();
    void flushProgress();
    void requestUploadPermission();
    void uploadDecision(bool allowed);
    void cancelDownloadStream();

    // ---- Local load and save (LocalTransfer.cpp)
    bool startLoad(FileReferenceBytes* byteArray);
    int32_t loadState();
    FileReferenceBytes* loadedData();
    void stopLoad();
    bool startSave(FileReferenceBytes* byteArray);
    void releaseSaveGate(bool go);
    void stopSave();
    void pumpTransfers();
    // True while the main thread holds the save gate for an unanswered save
    // dialog.
    bool saveGateHeld() const { return m_saveGateHeld; }

    FileReferencePlayerServices* player() const;
    FileReferenceManager* manager() const { return m_manager; }
    // The manager went away and left this reference to its owner: the
    // workers are stopped (a save's gate answered "stop" first).
    void detachFromManager();

    // ---- Data
    uint8_t progressPending = 0;
    SecurityContext* securityContext = nullptr;
    uintptr_t hiddenCodeContext = kHiddenBit;
    FileReferenceClassicHandle* classicHandle = nullptr;
    // The classic owner's handle when the reference owns it (the classic
    // natives make one per object).
    std::unique_ptr<FileReferenceClassicHandle> ownedClassicHandle;
    FileReferenceClassicOwner* classicObject = nullptr;
    FileReferenceOwnerCell* scriptOwnerCell = nullptr;
    FileReferenceScriptOwner* scriptOwnerObject = nullptr;
    FileReferenceScriptOwner* scriptOwnerHold = nullptr;
    FileReferenceScriptOwner* saveOwnerHold = nullptr;
    URLRecord url;
    uint32_t requestId = 0;
    uint32_t streamId = 0;
    std::optional<std::string> path;
    std::optional<std::string> name;
    std::optional<std::string> cachedTypeText;
    int32_t saveToken = 0;
    std::string method;
    std::string contentType;
    std::string requestText;
    uint8_t requestFlag = 1;
    void* connection = nullptr;
    FileReference* next = nullptr;
    FileReference* nextActive = nullptr;
    int32_t bytesTotal = 0;
    int32_t bytesRemaining = 0;
    int32_t bytesDone = 0;
    uint8_t transferFlags[4] = {0, 0, 0, 0};
    uint8_t cancelled = 0;
    std::string uploadFieldName;
    std::string postData;
    uint8_t testUpload = 0;
    std::string responseText;

    // Load state.
    // A worker's thread record is made anew for each run, so that a stop
    // that reaches a thread just as it ends never blocks the next start.
    std::unique_ptr<TSafeThread> loadThread;
    FileReferenceBytes* loadData = nullptr;
    TMutex loadLock;
    int32_t loadStateWord = kIdle;
    TransferChunk* loadChunk = nullptr;
    uint32_t loadTotal = 0;
    uint32_t loadDone = 0;
    // The end of the bytes the worker has read straight into the byte
    // array's lent storage (0: none); the main thread takes them after the
    // handed chunks, up to loadDone.
    uint64_t loadPlaced = 0;
    bool loadFirstPending = false;

    // Save state.
    std::unique_ptr<TSafeThread> saveThread;
    FileReferenceBytes* saveData = nullptr;
    TMutex saveLock;
    TMutex saveGate;
    uint8_t saveGo = 0;
    int32_t saveState = kIdle;
    TransferChunk* saveChunk = nullptr;
    int32_t saveTotal = 0;
    int32_t saveDone = 0;

    uint8_t flags = 0;
    int32_t activeOperation = 0;
    int32_t unencoded = 0;

private:
    static void loadWorker(void* self);
    static void saveWorker(void* self);
    void runLoad();
    void runSave();
    void pumpLoad(FileReferenceScriptOwner* owner);
    // Reads the next part of the file for the load's worker: into the lent
    // storage at its place when there is one, else into the chunk.
    enum class ChunkRead { kFailed, kIntoChunk, kInPlace };
    ChunkRead readLoadChunk(IZinthFileReadOnly* file, TransferChunk* chunk, uint64_t position, int32_t want);
    // Takes the lent storage back from the worker (waiting for a read into
    // it to end) and gives it back to the byte array.
    void endLoadLend();
    // Mirrors, under loadLock, whether the main thread has anything to take
    // from the load: a handed chunk or a failure.
    void noteLoadNews();
    void pumpSave(FileReferenceScriptOwner* owner);
    void stopWorkers();

    FileReferenceManager* m_manager;
    // Wakes a worker that waits for the main thread to take (load) or fill
    // (save) its chunk.
    PlatformAutoResetEvent m_loadWake;
    PlatformAutoResetEvent m_saveWake;
    // The main thread holds saveGate (from startSave until the dialog is
    // answered); a TMutex is recursive, so this flag tells whether the hold
    // is still to be given back.
    bool m_saveGateHeld = false;
    // What a worker reads of the reference, copied on the main thread before
    // the worker may run: the load's path; the save's path, token and the
    // URL of the content that saves (empty: no security context).
    std::string m_loadPath;
    // The byte array's storage lent to the load's worker (null: none). The
    // worker holds m_lendLock for each read into it, so once the main thread
    // has cleared it under the lock no write into the storage is left.
    TMutex m_lendLock;
    uint8_t* m_lentStorage = nullptr;
    bool m_lending = false;
    std::atomic<bool> m_loadNews{false};
    // Each worker's own file manager, made on the main thread before the
    // worker starts and used only by it; the save's player file manager for
    // download targets.
    std::unique_ptr<CoreFileManager> m_loadFiles;
    std::unique_ptr<CoreFileManager> m_saveFiles;
    CoreFileManager* m_savePlayerFiles = nullptr;
    std::string m_savePath;
    int32_t m_saveTokenCopy = 0;
    std::optional<std::string> m_saveSourceUrl;
};

// The part of a path after its last ":" or "/"; empty when the path ends in
// a separator or has none before its last character.
std::string fileNameFromPath(const std::string& path);

// The root URL of the content of a security context (empty without one).
const char* rootUrlString(const SecurityContext* context);
// A URL text resolved against the root URL of the context.
void resolveAgainstRoot(URLRecord& url, const char* text, const SecurityContext* context);

// The name check of download and save names: ok, or the first offending
// code unit.
struct FileNameCheck {
    bool ok;
    uint16_t character;
};
FileNameCheck checkDownloadFileName(const std::string& name);
