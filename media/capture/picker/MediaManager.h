// The media library of the camera roll: its manager makes one operation per
// browse or save and answers whether the platform can do them. The
// platform-neutral manager supports neither and makes operations that
// answer 2037; PlatformMediaManager (the one create makes) browses the photo
// library through the host's media picker and saves bitmaps into the photo
// folder, and answers true wherever the photo folder exists.
//
// An operation is a collector root over itself and a receiver of the
// player's message manager. It reports its one result as a message that the
// pump delivers on the main thread to the result function its creator gave
// it; the delivery closes it, so that a second message is dropped. It is
// deletable once closed and let go of by its platform object (the browse
// controller or the save request, which clear the may-delete flag while
// they hold it), and the message manager deletes it then.
#pragma once

#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/RCPtr.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CorePlayer;
class CTMediaStream;
class SBitmapCore;
class MediaManagerOperation;
class browseImageViewController;

class MediaManager {
public:
    explicit MediaManager(CorePlayer* player = nullptr) : m_player(player) {}
    virtual ~MediaManager() = default;
    MediaManager(const MediaManager&) = delete;
    MediaManager& operator=(const MediaManager&) = delete;

    // The platform's manager for the player.
    static std::unique_ptr<MediaManager> create(CorePlayer* player);

    // A new operation (the message manager deletes it once it is done);
    // null without a player.
    virtual MediaManagerOperation* createOperation();
    virtual bool supportsAddBitmapData() { return false; }
    virtual bool supportsBrowseForImage() { return false; }

    CorePlayer* player() const { return m_player; }

protected:
    CorePlayer* m_player;
};

class PlatformMediaManager final : public MediaManager {
public:
    using MediaManager::MediaManager;
    MediaManagerOperation* createOperation() override;
    // Both follow the photo folder's existence.
    bool supportsAddBitmapData() override;
    bool supportsBrowseForImage() override;
};

class MediaManagerOperation : public Krgc::GCRoot, public NetworkASync {
public:
    using SaveCallback = void (*)(Krgc::RCObject* target, int32_t errorId, const char* message);
    using SelectionCallback = void (*)(Krgc::RCObject* target, int32_t errorId, bool selected, const char* uri,
                                       const char* mediaType, const char* relativePath);
    using StreamCallback = void (*)(Krgc::RCObject* target, CTMediaStream* stream, const char* mediaType);

    // The error ids of the results.
    static constexpr int32_t kInvalidSequence = 2037;
    static constexpr int32_t kBrowseInProgress = 2041;
    static constexpr int32_t kFileIOError = 2038;
    static constexpr int32_t kInsufficientSpace = 3004;
    static constexpr int32_t kInvalidBitmapData = 2015;

    // Byte strings are copied (null as empty) and freed with the message.
    struct SelectionMessage : NetworkASyncMessage<SelectionMessage, MediaManagerOperation> {
        SelectionMessage(bool selected, int32_t errorId, const char* uri, const char* mediaType,
                         const char* relativePath);
        ~SelectionMessage() override;
        bool selected;
        int32_t errorId;
        char* uri;
        char* mediaType;
        char* relativePath;
    };
    struct CompletionMessage : NetworkASyncMessage<CompletionMessage, MediaManagerOperation> {
        explicit CompletionMessage(int32_t errorId) : errorId(errorId) {}
        int32_t errorId;
    };
    // The stream is the message's until delivery hands it on.
    struct StreamCreationMessage : NetworkASyncMessage<StreamCreationMessage, MediaManagerOperation> {
        StreamCreationMessage(CTMediaStream* stream, const char* mediaType);
        ~StreamCreationMessage() override;
        CTMediaStream* stream;
        char* mediaType;
    };

    using Krgc::GCRoot::operator new;
    using Krgc::GCRoot::operator delete;

    explicit MediaManagerOperation(CorePlayer* player);
    ~MediaManagerOperation() noexcept override;

    // The platform-neutral operation answers 2037.
    virtual void addBitmapData(SBitmapCore* canvas);
    virtual void browseForImage();

    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }

    // Out of line: the receiver is never null here, which the compiler
    // cannot see through the base-to-owner conversion of the delivery.
    [[gnu::noinline]] void handleMessage(SelectionMessage* message);
    [[gnu::noinline]] void handleMessage(CompletionMessage* message);
    [[gnu::noinline]] void handleMessage(StreamCreationMessage* message);

    // Posting from any thread (a closed operation drops the message).
    void postSelection(bool selected, int32_t errorId);
    void postCompletion(int32_t errorId);

    // The result functions the CameraRoll natives give (their bodies live
    // with the natives); the operation calls whichever is set.
    static void onBrowseResult(Krgc::RCObject* target, int32_t errorId, bool selected, const char* uri,
                               const char* mediaType, const char* relativePath);
    static void onSaveResult(Krgc::RCObject* target, int32_t errorId, const char* message);
    static void createMediaPromiseAndDispatch(Krgc::RCObject* target, CTMediaStream* stream,
                                              const char* mediaType);

    Krgc::RCPtr<Krgc::RCObject*> target;
    SaveCallback saveCallback = nullptr;
    SelectionCallback selectionCallback = nullptr;
    StreamCallback streamCallback = nullptr;

    // ---- For tests: operations not yet destroyed.
    static int32_t liveCount() { return s_live.load(std::memory_order_acquire); }

private:
    // Each delivery ends the operation.
    void finish();

    static std::atomic<int32_t> s_live;
};

// The save's seams. Free memory comes from /proc/meminfo's MemAvailable
// unless a test installs a reader; a test can make one step of the save
// fail, and can hold the album's writer before it writes.
namespace MediaSaveHooks {
enum class Fault { kNone, kLock, kColorSpace, kImage, kEncode };
using FreeMemoryReader = bool (*)(uint64_t* bytes);
using AlbumGate = void (*)(void* context);
void setFreeMemoryReader(FreeMemoryReader reader);
void setFault(Fault fault);
void setAlbumGate(AlbumGate gate, void* context);
// MemAvailable of /proc/meminfo in bytes (the host's reading).
bool readMemAvailable(uint64_t* bytes);
}  // namespace MediaSaveHooks

class PlatformMediaManagerOperation final : public MediaManagerOperation {
public:
    using MediaManagerOperation::MediaManagerOperation;
    ~PlatformMediaManagerOperation() noexcept override;

    void addBitmapData(SBitmapCore* canvas) override;
    void browseForImage() override;
    // A player that shuts down takes a browse's picker down as a cancel.
    void cancelPendingWork() override;

    // True from a browse's picker coming up until its controller reports.
    static bool browseInProgress();

private:
    std::unique_ptr<browseImageViewController> m_controller;
};

// Told by the host when memory runs low: every save under way ends as 3004.
// The application's memory warning notification (which the front ends'
// memory-pressure monitor raises when free memory runs low) calls it.
void mediaSaveMemoryWarning();
